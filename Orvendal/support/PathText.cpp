/*
 * Converts path names between bytes and UTF-16 so that a round trip is exact. Going out, each
 * well-formed UTF-8 sequence is decoded and any other byte becomes an escape unit of its own;
 * coming back, units are encoded or unescaped in turn. The way back ends by running the way out on
 * its result when it met an escape, so a change to what counts as well-formed or escaped must hold
 * for both directions.
 */
#include "Orvendal/support/PathText.h"

#include <cstdint>
#include <type_traits>

namespace Orvendal {
namespace {

// Added to the byte itself, so 0xFF becomes U+DCFF; bytes below 0x80 decode as ASCII and are never
// escaped.
constexpr char16_t kEscapeBase = 0xDC00;

bool IsContinuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of bytes, and its code point; 0 for none.
std::size_t WellFormedSequence(std::string_view bytes, char32_t& codePoint) noexcept
{
    // Reads without a bounds check: bytes must not be empty, and later indexes wait for the length
    // test below.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    // Bounds for the second byte, narrowed for some leads: after 0xE0, anything below 0xA0 would
    // spell a code point under 0x800 in three bytes, and after 0xF4, anything above 0x8F would
    // pass U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin two-byte forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high)
        return 0;
    // Keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For C3 A9 that
    // gives 3, then (3 << 6) | 0x29 = U+00E9.
    char32_t value = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(at(i)))
            return 0;
        value = (value << 6) | (at(i) & 0x3Fu);
    }
    codePoint = value;
    return length;
}

void AppendUtf16(std::u16string& out, char32_t c)
{
    // Escape units take this branch too and pass through unchanged as lone surrogates.
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
        return;
    }
    // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200: D83D DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

[[maybe_unused]] std::u16string BytesToUtf16(std::string_view bytes)
{
    std::u16string text;
    // Enough for the whole result, since no sequence yields more units than it has bytes.
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        std::size_t length = WellFormedSequence(bytes, c);
        if (length == 0) {
            c = kEscapeBase + static_cast<unsigned char>(bytes[0]);
            // Only one byte is given up, so a valid sequence starting at the next one is still
            // decoded.
            length = 1;
        }
        AppendUtf16(text, c);
        bytes.remove_prefix(length);
    }
    return text;
}

[[maybe_unused]] std::optional<std::string> Utf16ToBytes(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A POSIX path ends at its first NUL, so the rest of the name would be lost.
        if (unit == 0)
            return std::nullopt;
        // Pairs are tested before escapes, because a low half may lie in the escape range: D800
        // DC80 is U+10080, not an escaped 0x80.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(bytes, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes.push_back(static_cast<char>(unit - kEscapeBase));
            escaped = true;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            return std::nullopt;
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    // Escapes stand only for bytes that are no UTF-8: "\xDCC3\xDCA9" would name the file of "é" a second
    // time.
    if (escaped && BytesToUtf16(bytes) != text)
        return std::nullopt;
    return bytes;
}

} // namespace

std::u16string PathToUtf16(const std::filesystem::path& path)
{
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>)
        return BytesToUtf16(path.native());
    else
        return std::u16string(path.native().begin(), path.native().end());
}

std::optional<std::filesystem::path> PathFromUtf16(std::u16string_view text)
{
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        auto bytes = Utf16ToBytes(text);
        if (!bytes)
            return std::nullopt;
        return std::filesystem::path(std::move(*bytes));
    } else {
        if (text.find(u'\0') != text.npos)
            return std::nullopt;
        return std::filesystem::path(std::filesystem::path::string_type(text.begin(), text.end()));
    }
}

} // namespace Orvendal
