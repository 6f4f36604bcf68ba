#pragma once

#include <cstring>
#include <string_view>

namespace Orvendal {

// Whether two texts hold the same units. The standard comparison of char16_t text goes unit by unit;
// equal texts are equal bytes, which memcmp compares many at a time.
inline bool SameText(std::u16string_view a, std::u16string_view b) noexcept
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

} // namespace Orvendal
