#include "Orvendal/blob/Utf8ToString.h"

#include "Orvendal/support/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace Orvendal {

std::optional<std::u16string> Utf8ToString(const char* pBytes, ULONG cbLength, std::size_t maxUnits)
{
    constexpr ULONG kNullLength = 0xFFFFFFFF;
    if (cbLength == kNullLength)
        return std::nullopt;
    if (cbLength == 0)
        return std::u16string();
    // Bytes announced but not given: there is no text to decode.
    if (pBytes == nullptr)
        return std::nullopt;
    // A byte gives at most one unit, so the smaller of the two is room enough.
    std::u16string text(std::min<std::size_t>(cbLength, maxUnits), u'\0');
    bool complete = false;
    text.resize(Utf8ToUtf16(std::span(reinterpret_cast<const std::uint8_t*>(pBytes), cbLength), text.data(),
                            text.size(), complete));
    if (const auto nul = text.find(u'\0'); nul != std::u16string::npos)
        text.resize(nul);
    return text;
}

} // namespace Orvendal
