#pragma once

#include <string>
#include <string_view>

namespace Orvendal::Dump {

// Names come from untrusted files and paths are raw bytes: both are made valid UTF-8 before they are
// printed, each ill-formed sequence becoming U+FFFD as the library's own decoder does.
std::string ValidUtf8(std::string_view bytes);

// Text for a terminal: valid UTF-8 with control characters shown as escapes, so that a name cannot move
// the cursor or change colours.
std::string Printable(std::string_view bytes);

} // namespace Orvendal::Dump
