#pragma once

#include "Orvendal/support/Export.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Orvendal {

// File names between the platform and the UTF-16 of the metadata interfaces, losslessly.
//
// A POSIX name is bytes in no promised encoding. Its UTF-16 form decodes the well-formed UTF-8 in it and
// writes each other byte (0x80 to 0xFF) as the lone surrogate U+DC80 to U+DCFF, so that every name on
// disk has exactly one UTF-16 form and the form gives back the same bytes. On Windows a path already is
// UTF-16 and passes unchanged.
ORVENDAL_API std::u16string PathToUtf16(const std::filesystem::path& path);

// The platform path a UTF-16 form names; none when the text is the form of no name: it holds U+0000, an
// unpaired surrogate that stands for no byte, or escaped bytes that together would be well-formed UTF-8
// (they name the file that the decoded characters name, which has its own form).
ORVENDAL_API std::optional<std::filesystem::path> PathFromUtf16(std::u16string_view text);

} // namespace Orvendal
