#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Orvendal::Dump {

// A key of the output format: plain ASCII, checked when the program is compiled, and rendered then as
// `, "key": `, so that writing it is one append of that text, with or without its leading separator.
// Keys are template arguments of the writer's calls (`json.Key<"name">()`): each is then one object in the
// program's constant data, where a key made for each call was written to the stack just before the call
// read it back, and the reads stalled on those writes.
struct JsonKey {
    static constexpr std::size_t kLongest = 48;
    // The longest literal a key may be followed by: "false".
    static constexpr std::size_t kLongestValue = 5;

    consteval JsonKey(const char* key)
    {
        const std::string_view text = key;
        if (text.empty() || text.size() > kLongest)
            throw "a key that is empty or longer than kLongest";
        for (const char c : text)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80 || c == '"' || c == '\\')
                throw "a key that would need an escape";
        std::size_t length = 0;
        for (const char c : std::string_view(", \""))
            rendered[length++] = c;
        for (const char c : text)
            rendered[length++] = c;
        for (const char c : std::string_view("\": "))
            rendered[length++] = c;
        renderedLength = static_cast<std::uint8_t>(length);
    }

    // What Rendered's text starts may always be copied this far (the rest of the key's room), so that a copy
    // of it has a size known when the tool is compiled.
    static constexpr std::size_t kCopyable = kLongest + 4 + kLongestValue;

    // The key and a literal value after it, as one text: `, "key": true`.
    constexpr JsonKey Followed(std::string_view value) const
    {
        if (value.size() > kLongestValue)
            throw "a value longer than kLongestValue";
        JsonKey followed = *this;
        for (const char c : value)
            followed.rendered[followed.renderedLength++] = c;
        return followed;
    }

    // `, "key": `, or `"key": ` without the separator.
    std::string_view Rendered(bool separator) const noexcept
    {
        const std::size_t skip = separator ? 0 : 2;
        return {rendered + skip, renderedLength - skip};
    }

    // Public only as a template argument's members must be.
    char rendered[kLongest + 6 + kLongestValue] = {};
    std::uint8_t renderedLength = 0;
};

// Appends JSON text to a string. Every string it writes is valid UTF-8 with quotes, backslashes and
// control characters escaped, whatever bytes it is given. Separators are ", " and ": ", as the output
// format shows them.
//
// The text is put together in the writer and appended to the string by Flush, at most kHeld bytes at a time:
// one append per type of a line, where one per key and value cost more than writing them. The string holds
// what was written only once flushed; what the writer holds when it goes is dropped.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : m_Out(out) {}
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void Flush();

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    template <JsonKey key>
    void Key()
    {
        Key(key);
    }
    // A key and its value, as Key and then Bool, String or StringOrNull write them.
    template <JsonKey key>
    void KeyBool(bool value)
    {
        static constexpr JsonKey kTrue = key.Followed("true");
        static constexpr JsonKey kFalse = key.Followed("false");
        KeyAndValue(value ? kTrue : kFalse);
    }
    template <JsonKey key>
    void KeyString(std::string_view bytes)
    {
        KeyString(key, bytes);
    }
    template <JsonKey key>
    void KeyStringOrNull(const std::optional<std::string>& bytes)
    {
        static constexpr JsonKey kNull = key.Followed("null");
        if (bytes)
            KeyString(key, *bytes);
        else
            KeyAndValue(kNull);
    }

    void String(std::string_view bytes);
    void StringOrNull(const std::optional<std::string>& bytes);
    void Null();
    void Bool(bool value);
    void Number(std::uint64_t value);

private:
    static constexpr std::size_t kHeld = 4096;
    // Strings up to this long go into the held text; longer ones are appended to the string on their own.
    static constexpr std::size_t kShort = 192;

    void Key(const JsonKey& key);
    void KeyString(const JsonKey& key, std::string_view bytes);
    // A key with its value in its text (JsonKey::Followed).
    void KeyAndValue(const JsonKey& keyAndValue);
    // Whether ", " goes before the value about to be written; marks the open object or array as holding one.
    bool NeedsSeparator();
    void Open();
    void Close();
    // Where `size` more bytes go in the held text (size at most kHeld), flushed first if they do not fit.
    char* Room(std::size_t size);
    // The separator where one is due, then text (a bracket, a literal or a number).
    void Punctuation(std::string_view text);
    // prefix (readable for JsonKey::kCopyable bytes from its start) and then the JSON string literal of bytes.
    void PrefixedString(std::string_view prefix, std::string_view bytes);

    std::string& m_Out;
    char m_Held[kHeld];
    std::size_t m_HeldSize = 0;
    // One bit per open object or array, the innermost lowest: whether a value has been written in it yet
    // (a vector of them cost more than the rest of a key). The output nests four deep.
    static constexpr std::size_t kDeepest = 64;
    std::uint64_t m_HasValue = 0;
    std::size_t m_Depth = 0;
    bool m_AfterKey = false;
};

// The JSON string literal of bytes, quotes included.
void AppendJsonString(std::string& out, std::string_view bytes);

} // namespace Orvendal::Dump
