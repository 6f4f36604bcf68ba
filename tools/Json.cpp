#include "Json.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Orvendal/support/Utf8.h"
#include "Text.h"

namespace Orvendal::Dump {

namespace {

// The literals that follow a key, each kept in kLiteralRoom bytes so that a copy of one has a size known
// when the tool is compiled.
constexpr std::size_t kLiteralRoom = 5;
constexpr char kTrue[kLiteralRoom] = {'t', 'r', 'u', 'e', ' '};
constexpr char kFalse[kLiteralRoom] = {'f', 'a', 'l', 's', 'e'};
constexpr char kNull[kLiteralRoom] = {'n', 'u', 'l', 'l', ' '};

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
// The same, sixteen bytes at a time where the text has that many (most full names and type texts do).
bool IsPlainAscii(std::string_view text)
{
    if (text.size() < 16)
        return IsPlainAsciiByWords(text);
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const auto plain = [&](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Compared as signed bytes, one of 0x80 or more is below 0x20 as a control character is.
        const __m128i bad = _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                                         _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        return _mm_movemask_epi8(bad) == 0;
    };
    for (std::size_t i = 0; i + 16 < text.size(); i += 16)
        if (!plain(text.data() + i))
            return false;
    return plain(text.data() + text.size() - 16);
}
#else
bool IsPlainAscii(std::string_view text)
{
    return IsPlainAsciiByWords(text);
}
#endif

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

bool JsonWriter::NeedsSeparator()
{
    if (m_AfterKey) {
        m_AfterKey = false;
        return false;
    }
    if (m_HasValue.empty())
        return false;
    const bool written = m_HasValue.back() != 0;
    m_HasValue.back() = 1;
    return written;
}

void JsonWriter::BeforeValue()
{
    if (NeedsSeparator())
        m_Out.append(", ", 2);
}

void JsonWriter::Quoted(std::string_view bytes)
{
    // Room to copy as far as a key's text may be, so that both go through PrefixedString.
    static constexpr char kSeparator[JsonKey::kCopyable] = {',', ' '};
    PrefixedString(std::string_view(kSeparator, NeedsSeparator() ? 2 : 0), bytes);
}

void JsonWriter::PrefixedString(std::string_view prefix, std::string_view bytes)
{
    // Most values are short plain text: put together here with what goes before them and appended once.
    constexpr std::size_t kShort = 192;
    if (bytes.size() > kShort || !IsPlainAscii(bytes)) {
        m_Out.append(prefix);
        AppendJsonString(m_Out, bytes);
        return;
    }
    char text[JsonKey::kCopyable + kShort + 2];
    std::size_t length = prefix.size();
    std::memcpy(text, prefix.data(), JsonKey::kCopyable);
    text[length++] = '"';
    if (!bytes.empty())
        std::memcpy(text + length, bytes.data(), bytes.size());
    length += bytes.size();
    text[length++] = '"';
    m_Out.append(text, length);
}

void JsonWriter::BeginObject()
{
    BeforeValue();
    m_Out.push_back('{');
    m_HasValue.push_back(0);
}

void JsonWriter::EndObject()
{
    m_HasValue.pop_back();
    m_Out.push_back('}');
}

void JsonWriter::BeginArray()
{
    BeforeValue();
    m_Out.push_back('[');
    m_HasValue.push_back(0);
}

void JsonWriter::EndArray()
{
    m_HasValue.pop_back();
    m_Out.push_back(']');
}

void JsonWriter::Key(const JsonKey& key)
{
    m_Out.append(key.Rendered(NeedsSeparator()));
    m_AfterKey = true;
}

void JsonWriter::KeyLiteral(const JsonKey& key, std::string_view literal)
{
    const std::string_view rendered = key.Rendered(NeedsSeparator());
    char text[JsonKey::kCopyable + kLiteralRoom];
    std::memcpy(text, rendered.data(), JsonKey::kCopyable);
    std::memcpy(text + rendered.size(), literal.data(), kLiteralRoom);
    m_Out.append(text, rendered.size() + literal.size());
}

void JsonWriter::KeyBool(const JsonKey& key, bool value)
{
    KeyLiteral(key, value ? std::string_view(kTrue, 4) : std::string_view(kFalse, 5));
}

void JsonWriter::KeyString(const JsonKey& key, std::string_view bytes)
{
    PrefixedString(key.Rendered(NeedsSeparator()), bytes);
}

void JsonWriter::KeyStringOrNull(const JsonKey& key, const std::optional<std::string>& bytes)
{
    if (bytes)
        KeyString(key, *bytes);
    else
        KeyLiteral(key, std::string_view(kNull, 4));
}

void JsonWriter::String(std::string_view bytes)
{
    Quoted(bytes);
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
    BeforeValue();
    m_Out += "null";
}

void JsonWriter::Bool(bool value)
{
    BeforeValue();
    m_Out += value ? "true" : "false";
}

void JsonWriter::Number(std::uint64_t value)
{
    BeforeValue();
    m_Out += std::to_string(value);
}

} // namespace Orvendal::Dump
