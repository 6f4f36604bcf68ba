#pragma once

#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/Types.h"
#include "Orvendal/xaml/Signature.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal::Xaml {

// One argument of a custom attribute as markup reads it: strings and type names as text (null for a null
// string), integers, booleans and characters as numbers; the rest (floats, arrays, boxed values) is only
// skipped over.
struct AttributeValue {
    enum class Kind : std::uint8_t { Text, Integer, Boolean, Other };

    Kind kind = Kind::Other;
    std::optional<std::string> text;
    std::int64_t integer = 0;
    bool boolean = false;
};

struct NamedAttributeValue {
    std::string name;
    AttributeValue value;
};

struct AttributeArguments {
    std::vector<AttributeValue> fixed;
    std::vector<NamedAttributeValue> named;

    // The first fixed argument, and a named one by name (the last of that name); null if absent.
    const AttributeValue* Fixed(std::size_t index) const noexcept;
    const AttributeValue* Named(std::string_view name) const noexcept;
};

// How to read a constructor parameter whose signature names a class or value type (the node of its type):
// STRING for System.Type (stored as its name), an enum's underlying integer type, END when unknown.
using ParameterKindOf = std::function<CorElementType(const SigNode& type)>;
// The same for a named argument of an enum type given by its serialized name.
using EnumKindOf = std::function<CorElementType(std::string_view enumTypeName)>;

// Decodes a custom-attribute value blob by its constructor's signature: the prolog 0x0001, the fixed
// arguments, then the count and each named argument. What was read before a failure stays in out; the
// result says why the rest could not be read: CLDB_E_FILE_CORRUPT for a damaged blob, E_FAIL for an
// argument whose size depends on an enum that cannot be found.
HRESULT DecodeAttributeArguments(const void* pBlob, ULONG cbBlob, const MethodSig& constructor,
                                 const ParameterKindOf& parameterKind, const EnumKindOf& enumKind,
                                 AttributeArguments& out);

} // namespace Orvendal::Xaml
