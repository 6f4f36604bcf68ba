/*
 * Turns raw bytes into text that can be printed: ValidUtf8 repairs the encoding first, and
 * Printable relies on that when it escapes control characters byte by byte.
 */
#include "Text.h"

#include <cstdio>

#include "Orvendal/support/Utf8.h"

namespace Orvendal::Dump {

std::string ValidUtf8(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return Utf16ToUtf8(Utf8ToUtf16(bytes));
}

std::string Printable(std::string_view bytes)
{
    const std::string text = ValidUtf8(bytes);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The longest escape has six characters and a terminator.
        char escape[8];
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // U+0080..U+009F, the C1 controls, some of which terminals obey as well.
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
            out += escape;
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

} // namespace Orvendal::Dump
