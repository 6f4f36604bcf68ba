#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal::Testing {

// A JSON value as a strict parser read it: object members keep their order, strings are UTF-8.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // a string's value, or a number as written
    std::vector<JsonValue> items;       // an array's elements, or an object's member values
    std::vector<std::string> keys;      // an object's member names, one per value in items

    bool IsNull() const { return kind == Kind::Null; }
    // The member called key; throws std::out_of_range when there is none.
    const JsonValue& operator[](std::string_view key) const;
    const std::vector<std::string>& Keys() const { return keys; }
};

// Parses exactly one JSON text (RFC 8259): no trailing commas, no comments, no unescaped control
// characters, strings of well-formed UTF-8 only, \u escapes of paired surrogates only. Null with the reason
// in *error when the text is not such JSON.
std::optional<JsonValue> ParseStrictJson(std::string_view text, std::string* error);

} // namespace Orvendal::Testing
