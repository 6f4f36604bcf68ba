#include "Orvendal/support/Utf8.h"

#include <cstring>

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

// One code point read at p, or U+FFFD for the maximal subpart of an ill-formed sequence there; left >= 1.
struct CodePoint {
    std::uint32_t value;
    std::size_t length;
};

CodePoint NextCodePoint(const std::uint8_t* p, std::size_t left) noexcept
{
    const std::uint8_t b0 = p[0];
    const Lead lead = LeadOf(b0);
    if (lead.length <= 1)
        return {lead.length == 1 ? std::uint32_t{b0} : std::uint32_t{kReplacement}, 1};
    std::uint32_t cp = b0 & (0xFFu >> (lead.length + 1));
    std::size_t taken = 1;
    for (; taken < lead.length && taken < left; ++taken) {
        const std::uint8_t b = p[taken];
        const std::uint8_t low = taken == 1 ? lead.secondLow : 0x80;
        const std::uint8_t high = taken == 1 ? lead.secondHigh : 0xBF;
        if (b < low || b > high)
            break;
        cp = (cp << 6) | (b & 0x3F);
    }
    // A sequence cut short is the maximal subpart read so far; the next byte starts anew.
    return {taken == lead.length ? cp : kReplacement, taken};
}

// Names are nearly always ASCII: eight bytes are tested at once and widened in a loop the compiler vectorizes.
bool IsAscii8(const std::uint8_t* p) noexcept
{
    std::uint64_t chunk;
    std::memcpy(&chunk, p, sizeof chunk);
    return (chunk & 0x8080808080808080ull) == 0;
}

} // namespace

std::size_t Utf8ToUtf16(std::span<const std::uint8_t> bytes, char16_t* out, std::size_t capacity,
                        bool& complete) noexcept
{
    const std::uint8_t* const p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    std::size_t w = 0;
    complete = false;
    while (i < n) {
        while (n - i >= 8 && capacity - w >= 8 && IsAscii8(p + i)) {
            for (std::size_t k = 0; k < 8; ++k)
                out[w + k] = p[i + k];
            i += 8;
            w += 8;
        }
        if (i == n)
            break;
        // The last few bytes of an ASCII run as one more step that overlaps the one before: the bytes it
        // repeats are ASCII too, so their units are the ones just written, written again.
        const std::size_t rest = n - i;
        if (rest < 8 && n >= 8 && capacity - w >= rest && IsAscii8(p + n - 8)) {
            for (std::size_t k = 0; k < 8; ++k)
                out[w + rest - 8 + k] = p[n - 8 + k];
            w += rest;
            break;
        }
        if (w == capacity)
            return w;
        if (p[i] < 0x80) {
            out[w++] = p[i++];
            continue;
        }
        const CodePoint c = NextCodePoint(p + i, n - i);
        i += c.length;
        if (c.value < 0x10000) {
            out[w++] = static_cast<char16_t>(c.value);
            continue;
        }
        // A pair without room for its second half is cut after the first, as a cut of the whole text would.
        out[w++] = static_cast<char16_t>(0xD800 + ((c.value - 0x10000) >> 10));
        if (w == capacity)
            return w;
        out[w++] = static_cast<char16_t>(0xDC00 + ((c.value - 0x10000) & 0x3FF));
    }
    complete = true;
    return w;
}

std::size_t Utf16Length(std::span<const std::uint8_t> bytes) noexcept
{
    const std::uint8_t* const p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    std::size_t units = 0;
    while (i < n) {
        while (n - i >= 8 && IsAscii8(p + i)) {
            i += 8;
            units += 8;
        }
        if (i == n)
            break;
        const CodePoint c = NextCodePoint(p + i, n - i);
        i += c.length;
        units += c.value < 0x10000 ? 1 : 2;
    }
    return units;
}

std::u16string Utf8ToUtf16(std::span<const std::uint8_t> bytes)
{
    // Every byte gives at most one unit (four give two), so the byte count is room enough.
    std::u16string out(bytes.size(), u'\0');
    bool complete = false;
    out.resize(Utf8ToUtf16(bytes, out.data(), out.size(), complete));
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
    // Names are nearly always ASCII: their leading ASCII run is found four units at a time and narrowed in one
    // loop the compiler vectorises, the rest (if any) encoded unit by unit.
    std::size_t ascii = 0;
    for (std::uint64_t units = 0; text.size() - ascii >= 4; ascii += 4) {
        std::memcpy(&units, text.data() + ascii, sizeof units);
        if ((units & 0xFF80FF80FF80FF80ull) != 0)
            break;
    }
    while (ascii < text.size() && text[ascii] < 0x80)
        ++ascii;
    std::string out(ascii, '\0');
    for (std::size_t i = 0; i < ascii; ++i)
        out[i] = static_cast<char>(text[i]);
    if (ascii == text.size())
        return out;
    out.reserve(text.size() + (text.size() - ascii) * 2);
    for (std::size_t i = ascii; i < text.size(); ++i) {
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
