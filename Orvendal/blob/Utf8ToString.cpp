#include "Orvendal/blob/Utf8ToString.h"

#include "Orvendal/support/Utf8.h"

namespace Orvendal {

std::optional<std::u16string> Utf8ToString(const char* pBytes, ULONG cbLength)
{
    constexpr ULONG kNullLength = 0xFFFFFFFF;
    if (cbLength == kNullLength)
        return std::nullopt;
    if (cbLength == 0)
        return std::u16string();
    // Bytes announced but not given: there is no text to decode.
    if (pBytes == nullptr)
        return std::nullopt;
    std::u16string text = Utf8ToUtf16(std::string_view(pBytes, cbLength));
    if (const auto nul = text.find(u'\0'); nul != std::u16string::npos)
        text.resize(nul);
    return text;
}

} // namespace Orvendal
