#pragma once

#include "Orvendal/support/Export.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Orvendal {

// Decodes UTF-8 to UTF-16. Each maximal subpart of an ill-formed sequence becomes one U+FFFD; nothing is
// dropped, and U+0000 is kept as a character.
ORVENDAL_API std::u16string Utf8ToUtf16(std::span<const std::uint8_t> bytes);
ORVENDAL_API std::u16string Utf8ToUtf16(std::string_view text);

// Whether the bytes are well-formed UTF-8: what Utf8ToUtf16 decodes without a replacement of its own.
ORVENDAL_API bool IsValidUtf8(std::string_view text) noexcept;

// Encodes UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
ORVENDAL_API std::string Utf16ToUtf8(std::u16string_view text);

} // namespace Orvendal
