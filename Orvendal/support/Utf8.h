#pragma once

#include "Orvendal/support/Export.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Orvendal {

// Decodes UTF-8 to UTF-16. Each maximal subpart of an ill-formed sequence becomes one U+FFFD; nothing is
// dropped, and U+0000 is kept as a character.
ORVENDAL_API std::u16string Utf8ToUtf16(std::span<const std::uint8_t> bytes);
ORVENDAL_API std::u16string Utf8ToUtf16(std::string_view text);

// The same decoding written straight into out: its first units, at most capacity of them (a surrogate pair
// may be cut after its first half). Returns how many were written; complete tells whether that was all.
ORVENDAL_API std::size_t Utf8ToUtf16(std::span<const std::uint8_t> bytes, char16_t* out, std::size_t capacity,
                                     bool& complete) noexcept;

// The number of UTF-16 units the decoding of bytes has, without writing them.
ORVENDAL_API std::size_t Utf16Length(std::span<const std::uint8_t> bytes) noexcept;

// Whether the bytes are well-formed UTF-8: what Utf8ToUtf16 decodes without a replacement of its own.
ORVENDAL_API bool IsValidUtf8(std::string_view text) noexcept;

// Encodes UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
ORVENDAL_API std::string Utf16ToUtf8(std::u16string_view text);

} // namespace Orvendal
