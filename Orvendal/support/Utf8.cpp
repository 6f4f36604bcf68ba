#include "Orvendal/support/Utf8.h"

namespace Orvendal {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The range the second byte of a sequence must lie in; every later byte is 0x80..0xBF.
struct Lead {
    std::uint32_t length;
    std::uint8_t secondLow;
    std::uint8_t secondHigh;
};

constexpr Lead LeadOf(std::uint8_t b) noexcept
{
    if (b < 0x80) return {1, 0, 0};
    if (b < 0xC2) return {0, 0, 0};
    if (b < 0xE0) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b < 0xF0) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b < 0xF4) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

void AppendCodePoint(std::u16string& out, std::uint32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::span<const std::uint8_t> bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b0 = bytes[i];
        const Lead lead = LeadOf(b0);
        if (lead.length == 1) {
            out.push_back(b0);
            ++i;
            continue;
        }
        if (lead.length == 0) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::uint32_t cp = b0 & (0xFFu >> (lead.length + 1));
        std::size_t taken = 1;
        for (; taken < lead.length && i + taken < bytes.size(); ++taken) {
            const std::uint8_t b = bytes[i + taken];
            const std::uint8_t low = taken == 1 ? lead.secondLow : 0x80;
            const std::uint8_t high = taken == 1 ? lead.secondHigh : 0xBF;
            if (b < low || b > high)
                break;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (taken == lead.length)
            AppendCodePoint(out, cp);
        else
            out.push_back(kReplacement); // the maximal subpart read so far; the next byte starts anew
        i += taken;
    }
    return out;
}

bool IsValidUtf8(std::string_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size()) {
        const Lead lead = LeadOf(static_cast<std::uint8_t>(text[i]));
        if (lead.length == 0 || text.size() - i < lead.length)
            return false;
        for (std::size_t k = 1; k < lead.length; ++k) {
            const auto b = static_cast<std::uint8_t>(text[i + k]);
            if (b < (k == 1 ? lead.secondLow : 0x80) || b > (k == 1 ? lead.secondHigh : 0xBF))
                return false;
        }
        i += lead.length;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    return Utf8ToUtf16(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace Orvendal
