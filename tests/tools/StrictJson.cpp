/*
 * Parses text by recursive descent into a tree of JsonValue. All methods share one position, which
 * only moves forward, and each leaves it just after what it read. Value chooses by the first byte
 * and comes back to itself through ObjectBody and ArrayBody, and Document then demands that
 * nothing but space follows. Fail throws from any depth, and ParseStrictJson turns that into an
 * empty result with a message.
 */
#include "tests/tools/StrictJson.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace Orvendal::Testing {
namespace {

struct ParseError {
    std::string what;
};

// Holds a view and not a copy, so the text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : m_Text(text) {}

    JsonValue Document()
    {
        JsonValue value = Value();
        SkipSpace();
        if (m_At != m_Text.size())
            Fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw ParseError{what + " at byte " + std::to_string(m_At)};
    }

    bool AtEnd() const { return m_At >= m_Text.size(); }
    // Gives 0 at the end, so callers can compare without a bounds check. The unsigned type keeps
    // bytes from 0x80 up positive in range comparisons.
    unsigned char Peek() const { return AtEnd() ? 0 : static_cast<unsigned char>(m_Text[m_At]); }

    void SkipSpace()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++m_At;
    }

    void Expect(char c)
    {
        if (Peek() != static_cast<unsigned char>(c))
            Fail(std::string("expected '") + c + "'");
        ++m_At;
    }

    void Literal(std::string_view word)
    {
        // substr stops at the end of the text, so a cut-off "tru" simply compares unequal.
        if (m_Text.substr(m_At, word.size()) != word)
            Fail("unknown literal");
        m_At += word.size();
    }

    JsonValue Value()
    {
        SkipSpace();
        JsonValue value;
        switch (Peek()) {
        case '{': value.kind = JsonValue::Kind::Object; ObjectBody(value); break;
        case '[': value.kind = JsonValue::Kind::Array; ArrayBody(value); break;
        case '"': value.kind = JsonValue::Kind::String; value.text = String(); break;
        case 't': Literal("true"); value.kind = JsonValue::Kind::Bool; value.boolean = true; break;
        case 'f': Literal("false"); value.kind = JsonValue::Kind::Bool; break;
        case 'n': Literal("null"); break;
        // Everything else is tried as a number, so an empty text or a stray letter fails in Digits
        // with "expected a digit".
        default: value.kind = JsonValue::Kind::Number; Number(value); break;
        }
        return value;
    }

    void ObjectBody(JsonValue& value)
    {
        Expect('{');
        SkipSpace();
        // The empty object is accepted only here. Inside the loop a comma must be followed by
        // another member, so {"a":1,} fails where String expects a quote.
        if (Peek() == '}') {
            ++m_At;
            return;
        }
        for (;;) {
            SkipSpace();
            std::string key = String();
            SkipSpace();
            Expect(':');
            // Key and value are added in pairs, which keeps both vectors the same length. Repeated
            // names are all kept.
            value.keys.push_back(std::move(key));
            value.items.push_back(Value());
            SkipSpace();
            if (Peek() == '}') {
                ++m_At;
                return;
            }
            Expect(',');
        }
    }

    void ArrayBody(JsonValue& value)
    {
        Expect('[');
        SkipSpace();
        if (Peek() == ']') {
            ++m_At;
            return;
        }
        for (;;) {
            // After a comma a closing bracket is read as a value, which makes [1,] fail.
            value.items.push_back(Value());
            SkipSpace();
            if (Peek() == ']') {
                ++m_At;
                return;
            }
            Expect(',');
        }
    }

    void Digits()
    {
        if (!(Peek() >= '0' && Peek() <= '9'))
            Fail("expected a digit");
        while (Peek() >= '0' && Peek() <= '9')
            ++m_At;
    }

    void Number(JsonValue& value)
    {
        const std::size_t start = m_At;
        if (Peek() == '-')
            ++m_At;
        // A leading zero ends the integer part. For 01 the number is 0, and the caller then
        // rejects the remaining 1.
        if (Peek() == '0')
            ++m_At;
        else
            Digits();
        if (Peek() == '.') {
            ++m_At;
            Digits();
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_At;
            if (Peek() == '+' || Peek() == '-')
                ++m_At;
            Digits();
        }
        // The spelling is kept because a double cannot hold every integer: 9007199254740993
        // becomes 9007199254740992 in number.
        value.text = std::string(m_Text.substr(start, m_At - start));
        value.number = std::strtod(value.text.c_str(), nullptr);
    }

    unsigned Hex4()
    {
        unsigned value = 0;
        // Each digit moves the earlier ones up four bits, so 00e9 gives 0xE9. At the end of the
        // text Peek's 0 is no hex digit and fails.
        for (int i = 0; i < 4; ++i, ++m_At) {
            const unsigned char c = Peek();
            value <<= 4;
            if (c >= '0' && c <= '9') value |= c - '0';
            else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
            else Fail("bad \\u escape");
        }
        return value;
    }

    // Packs six bits into each trailing byte: 0xE9 becomes C3 A9. Escape rejects lone surrogates,
    // so none arrives here.
    static void AppendUtf8(std::string& out, std::uint32_t cp)
    {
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

    std::uint32_t Escape()
    {
        const unsigned char c = Peek();
        ++m_At;
        switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'u': break;
        default: Fail("bad escape");
        }
        const unsigned unit = Hex4();
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            Fail("lone low surrogate");
        if (unit < 0xD800 || unit > 0xDBFF)
            return unit;
        if (m_Text.substr(m_At, 2) != "\\u")
            Fail("lone high surrogate");
        m_At += 2;
        const unsigned low = Hex4();
        if (low < 0xDC00 || low > 0xDFFF)
            Fail("high surrogate without a low one");
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }

    // One well-formed UTF-8 sequence, copied as it is.
    void Utf8Sequence(std::string& out)
    {
        const unsigned char lead = Peek();
        std::size_t length;
        // These bounds apply to the second byte only. After E0 and F0 the raised minimum excludes
        // overlong forms, after ED the lowered maximum excludes surrogates, and after F4 it
        // excludes values above 10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead == 0xE0) { length = 3; low = 0xA0; }
        else if (lead == 0xED) { length = 3; high = 0x9F; }
        else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
        else if (lead == 0xF0) { length = 4; low = 0x90; }
        else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
        else if (lead == 0xF4) { length = 4; high = 0x8F; }
        else Fail("ill-formed UTF-8");
        for (std::size_t i = 1; i < length; ++i) {
            if (m_At + i >= m_Text.size())
                Fail("truncated UTF-8");
            const auto b = static_cast<unsigned char>(m_Text[m_At + i]);
            if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
                Fail("ill-formed UTF-8");
        }
        out.append(m_Text.substr(m_At, length));
        m_At += length;
    }

    std::string String()
    {
        Expect('"');
        std::string out;
        for (;;) {
            // Tested before Peek, whose 0 at the end would otherwise be reported as a control
            // character.
            if (AtEnd())
                Fail("unterminated string");
            const unsigned char c = Peek();
            if (c == '"') {
                ++m_At;
                return out;
            }
            if (c < 0x20)
                Fail("unescaped control character");
            if (c == '\\') {
                ++m_At;
                AppendUtf8(out, Escape());
            } else if (c < 0x80) {
                out.push_back(static_cast<char>(c));
                ++m_At;
            } else {
                Utf8Sequence(out);
            }
        }
    }

    std::string_view m_Text;
    std::size_t m_At = 0;
};

} // namespace

const JsonValue& JsonValue::operator[](std::string_view key) const
{
    // The first match wins when a name is repeated. Values other than objects have no keys, so for
    // them this always throws.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key)
            return items[i];
    throw std::out_of_range("no member " + std::string(key));
}

std::optional<JsonValue> ParseStrictJson(std::string_view text, std::string* error)
{
    try {
        return Parser(text).Document();
    } catch (const ParseError& failure) {
        // The caller may pass null for error, and on success *error keeps its earlier content.
        if (error)
            *error = failure.what;
        return std::nullopt;
    }
}

} // namespace Orvendal::Testing
