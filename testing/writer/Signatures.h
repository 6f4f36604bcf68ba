#pragma once

// Signature and attribute-value blobs built from readable pieces, for the rows a test adds.
// Types are byte strings: an element type alone is {ELEMENT_TYPE_STRING}, and the functions below wrap
// or join them, so SzArray(GenericInst(Class(list), {{ELEMENT_TYPE_STRING}})) reads as List<string>[].
#include "Orvendal/metadata/Types.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal::Testing {

using Bytes = std::vector<std::uint8_t>;

// The parts one after the other.
Bytes Join(std::initializer_list<Bytes> parts);

// A compressed unsigned integer: 1, 2 or 4 bytes for values below 2^7, 2^14 and 2^29.
Bytes Compressed(std::uint32_t value);
// A compressed signed integer, as array lower bounds carry it.
Bytes CompressedSigned(std::int32_t value);
// The compressed TypeDefOrRef encoding of a TypeDef, TypeRef or TypeSpec token; nil gives {0}.
// Throws std::invalid_argument for a token of another table.
Bytes EncodedType(mdToken token);

// Types.
Bytes Class(mdToken type);     // CLASS and the type
Bytes ValueType(mdToken type); // VALUETYPE and the type
// genericType is Class(...) or ValueType(...) of the generic type definition.
Bytes GenericInst(const Bytes& genericType, const std::vector<Bytes>& arguments);
Bytes SzArray(const Bytes& element);
// A general array: rank, then the sizes and lower bounds given for the first dimensions.
Bytes Array(const Bytes& element, std::uint32_t rank, const std::vector<std::uint32_t>& sizes = {},
            const std::vector<std::int32_t>& lowerBounds = {});
Bytes Ptr(const Bytes& type);
Bytes ByRef(const Bytes& type);
Bytes Var(std::uint32_t number);  // a type's generic parameter
Bytes MVar(std::uint32_t number); // a method's generic parameter
Bytes CModReqd(mdToken modifier, const Bytes& type);
Bytes CModOpt(mdToken modifier, const Bytes& type);

// Member signatures.
Bytes MethodSig(bool hasThis, const Bytes& returnType, const std::vector<Bytes>& params = {},
                std::uint32_t genericArity = 0);
Bytes FieldSig(const Bytes& type);
Bytes PropertySig(const Bytes& type); // an instance property without parameters
// The third argument is not defaulted, so that the call cannot be taken for the one above.
Bytes PropertySig(bool hasThis, const Bytes& type, const std::vector<Bytes>& params);

// Custom attribute values.
// A SerString: compressed length and the UTF-8 bytes.
Bytes SerString(std::string_view text);

// One argument: its type as a named argument states it, and its value.
struct AttributeArg {
    Bytes type;
    Bytes value;
};
AttributeArg StringArg(std::string_view text);
AttributeArg NullStringArg(); // a null string: 0xFF in place of the length
AttributeArg BoolArg(bool value);
AttributeArg Int32Arg(std::int32_t value);
// An enum whose underlying type is int32; enumType is its serialized name, such as "N.Kind, Lib".
AttributeArg EnumArg(std::string_view enumType, std::int32_t value);
AttributeArg TypeArg(std::string_view typeName); // a System.Type, by its serialized name

struct NamedArg {
    std::uint8_t kind; // 0x53 field, 0x54 property
    std::string name;
    AttributeArg argument;
};
NamedArg NamedField(std::string_view name, AttributeArg argument);
NamedArg NamedProperty(std::string_view name, AttributeArg argument);

// The prolog 0x0001, the fixed arguments' values, the count of named arguments and each of them.
Bytes AttributeBlob(const std::vector<AttributeArg>& fixed = {}, const std::vector<NamedArg>& named = {});

} // namespace Orvendal::Testing
