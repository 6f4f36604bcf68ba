#include "Json.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Orvendal/support/Utf8.h"
#include "Text.h"

namespace Orvendal::Dump {

namespace {

bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Whether text goes out as it is: ASCII without a quote, a backslash or a control character, as nearly every
// name and type text is. Looked at eight bytes at a time, the last eight overlapping the ones before, since
// the output is mostly such text; a shorter text is padded with spaces.
bool IsPlainAsciiByWords(std::string_view text)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    const auto hasByteBelow = [](std::uint64_t word, std::uint64_t n) { return (word - kOnes * n) & ~word & kHighs; };
    const auto hasByte = [&](std::uint64_t word, std::uint64_t b) { return hasByteBelow(word ^ (kOnes * b), 1); };
    const auto plain = [&](std::uint64_t word) {
        return ((word & kHighs) | hasByteBelow(word, 0x20) | hasByte(word, '"') | hasByte(word, '\\')) == 0;
    };
    std::uint64_t word = kOnes * ' ';
    if (text.size() < 8) {
        if (!text.empty())
            std::memcpy(&word, text.data(), text.size());
        return plain(word);
    }
    for (std::size_t i = 0; i + 8 < text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        if (!plain(word))
            return false;
    }
    std::memcpy(&word, text.data() + text.size() - 8, 8);
    return plain(word);
}

#if defined(__SSE2__)
// The same for sixteen bytes.
bool IsPlainSixteen(__m128i bytes)
{
    // Compared as signed bytes, one of 0x80 or more is below 0x20 as a control character is.
    const __m128i bad = _mm_or_si128(
        _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
    return _mm_movemask_epi8(bad) == 0;
}

__m128i Sixteen(const char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
#endif

// The same, sixteen bytes at a time where the text has that many (most full names and type texts do), the
// last sixteen overlapping the ones before.
bool IsPlainAscii(std::string_view text)
{
#if defined(__SSE2__)
    if (text.size() >= 16) {
        for (std::size_t i = 0; i + 16 < text.size(); i += 16)
            if (!IsPlainSixteen(Sixteen(text.data() + i)))
                return false;
        return IsPlainSixteen(Sixteen(text.data() + text.size() - 16));
    }
#endif
    return IsPlainAsciiByWords(text);
}

// Copies fewer than sixteen bytes in at most two overlapping loads and stores of each width, as a copy of a
// size known only when the tool runs would not be.
void CopyShort(std::string_view text, char* to)
{
    const std::size_t size = text.size();
    const char* from = text.data();
    const auto copyTwo = [&](auto word) {
        constexpr std::size_t width = sizeof word;
        decltype(word) last;
        std::memcpy(&word, from, width);
        std::memcpy(&last, from + size - width, width);
        std::memcpy(to, &word, width);
        std::memcpy(to + size - width, &last, width);
    };
    if (size >= 8)
        copyTwo(std::uint64_t{});
    else if (size >= 4)
        copyTwo(std::uint32_t{});
    else
        for (std::size_t i = 0; i < size; ++i)
            to[i] = from[i];
}

// Copies text to `to` (room for all of it) when IsPlainAscii holds for it, else returns false, what was
// copied so far left there: where the text has sixteen bytes, looked at as it is copied.
bool CopyIfPlainAscii(std::string_view text, char* to)
{
#if defined(__SSE2__)
    if (text.size() >= 16) {
        const auto copyPlain = [&](std::size_t at) {
            const __m128i bytes = Sixteen(text.data() + at);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), bytes);
            return IsPlainSixteen(bytes);
        };
        for (std::size_t i = 0; i + 16 < text.size(); i += 16)
            if (!copyPlain(i))
                return false;
        return copyPlain(text.size() - 16);
    }
#endif
    if (!IsPlainAscii(text))
        return false;
    CopyShort(text, to);
    return true;
}

void AppendEscaped(std::string& out, std::string_view text)
{
    std::size_t run = 0;  // start of the bytes that go out as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!NeedsEscape(c))
            continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            // A control character: \u00XX, in upper-case hex.
            constexpr char kHex[] = "0123456789ABCDEF";
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(text, run, text.size() - run);
}

} // namespace

void AppendJsonString(std::string& out, std::string_view bytes)
{
    out.push_back('"');
    if (IsPlainAscii(bytes))
        out.append(bytes);
    else if (IsValidUtf8(bytes))
        AppendEscaped(out, bytes);
    else
        AppendEscaped(out, ValidUtf8(bytes));
    out.push_back('"');
}

void JsonWriter::Flush()
{
    m_Out.append(m_Held, m_HeldSize);
    m_HeldSize = 0;
}

char* JsonWriter::Room(std::size_t size)
{
    if (kHeld - m_HeldSize < size)
        Flush();
    return m_Held + m_HeldSize;
}

bool JsonWriter::NeedsSeparator()
{
    if (m_AfterKey) {
        m_AfterKey = false;
        return false;
    }
    if (m_Depth == 0)
        return false;
    const bool written = (m_HasValue & 1) != 0;
    m_HasValue |= 1;
    return written;
}

void JsonWriter::Open()
{
    if (m_Depth == kDeepest)
        throw std::length_error("JSON nested deeper than the writer keeps");
    ++m_Depth;
    m_HasValue <<= 1;
}

void JsonWriter::Close()
{
    --m_Depth;
    m_HasValue >>= 1;
}

void JsonWriter::Punctuation(std::string_view text)
{
    const bool separator = NeedsSeparator();
    char* at = Room(2 + text.size());
    if (separator) {
        *at++ = ',';
        *at++ = ' ';
    }
    if (text.size() < 16)
        CopyShort(text, at);
    else
        std::memcpy(at, text.data(), text.size());
    m_HeldSize = static_cast<std::size_t>(at - m_Held) + text.size();
}

void JsonWriter::PrefixedString(std::string_view prefix, std::string_view bytes)
{
    // Most values are short plain text: copied with what goes before them, and looked at as they are copied.
    if (bytes.size() <= kShort) {
        char* at = Room(JsonKey::kCopyable + kShort + 2);
        std::memcpy(at, prefix.data(), JsonKey::kCopyable);
        char* quoted = at + prefix.size();
        *quoted = '"';
        if (CopyIfPlainAscii(bytes, quoted + 1)) {
            quoted[bytes.size() + 1] = '"';
            m_HeldSize += prefix.size() + bytes.size() + 2;
            return;
        }
    }
    Flush();
    m_Out.append(prefix);
    AppendJsonString(m_Out, bytes);
}

void JsonWriter::BeginObject()
{
    Punctuation("{");
    Open();
}

void JsonWriter::EndObject()
{
    Close();
    *Room(1) = '}';
    ++m_HeldSize;
}

void JsonWriter::BeginArray()
{
    Punctuation("[");
    Open();
}

void JsonWriter::EndArray()
{
    Close();
    *Room(1) = ']';
    ++m_HeldSize;
}

void JsonWriter::Key(const JsonKey& key)
{
    KeyAndValue(key);
    m_AfterKey = true;
}

void JsonWriter::KeyAndValue(const JsonKey& keyAndValue)
{
    const std::string_view rendered = keyAndValue.Rendered(NeedsSeparator());
    std::memcpy(Room(JsonKey::kCopyable), rendered.data(), JsonKey::kCopyable);
    m_HeldSize += rendered.size();
}

void JsonWriter::KeyString(const JsonKey& key, std::string_view bytes)
{
    PrefixedString(key.Rendered(NeedsSeparator()), bytes);
}

void JsonWriter::String(std::string_view bytes)
{
    // Room to copy as far as a key's text may be, so that both go through PrefixedString.
    static constexpr char kSeparator[JsonKey::kCopyable] = {',', ' '};
    PrefixedString(std::string_view(kSeparator, NeedsSeparator() ? 2 : 0), bytes);
}

void JsonWriter::StringOrNull(const std::optional<std::string>& bytes)
{
    if (bytes)
        String(*bytes);
    else
        Null();
}

void JsonWriter::Null()
{
    Punctuation("null");
}

void JsonWriter::Bool(bool value)
{
    Punctuation(value ? "true" : "false");
}

void JsonWriter::Number(std::uint64_t value)
{
    char digits[20];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    Punctuation(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
}

} // namespace Orvendal::Dump
