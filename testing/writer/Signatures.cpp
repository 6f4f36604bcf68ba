/*
 * Composes signature and custom attribute blobs by joining byte strings, each function returning a
 * complete piece that others can nest. Join and Append do the concatenation, and Compressed
 * supplies the variable-length numbers used for counts, lengths and type tokens. Type tokens take
 * their tags from the schema through EncodeCoded. Signature numbers are big-endian and compressed,
 * whereas the int32 values and the named-argument count in attribute blobs are little-endian and
 * of fixed width.
 */
#include "testing/writer/Signatures.h"

#include "testing/writer/Schema.h"

#include "Orvendal/metadata/CorElementType.h"

#include <stdexcept>
#include <utility>

namespace Orvendal::Testing {
namespace {

// These two are flag bits that are combined into the first byte of a signature; the next two are
// base values for that byte.
constexpr std::uint8_t kHasThis = 0x20;
constexpr std::uint8_t kGeneric = 0x10;
constexpr std::uint8_t kField = 0x06;
constexpr std::uint8_t kProperty = 0x08;
constexpr std::uint8_t kNamedField = 0x53;
constexpr std::uint8_t kNamedProperty = 0x54;
constexpr std::uint8_t kSerializedType = 0x50;
constexpr std::uint8_t kSerializedEnum = 0x55;
constexpr std::uint8_t kNullString = 0xFF;

std::uint8_t Byte(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

// The most significant byte goes first because the top bits of the first byte tell a reader how
// long the number is.
Bytes BigEndian(std::uint32_t value, unsigned size)
{
    Bytes bytes;
    for (unsigned i = size; i-- > 0;)
        bytes.push_back(Byte(value >> (8 * i)));
    return bytes;
}

void Append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

Bytes Wrapped(std::uint8_t elementType, const Bytes& inner) { return Join({{elementType}, inner}); }

// Writes no count, since callers place it themselves: in a method signature the return type stands
// between the count and the parameters.
Bytes Listed(const std::vector<Bytes>& parts)
{
    Bytes bytes;
    for (const auto& part : parts)
        Append(bytes, part);
    return bytes;
}

Bytes Count(std::size_t count) { return Compressed(static_cast<std::uint32_t>(count)); }

Bytes Int32Bytes(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    return {Byte(bits), Byte(bits >> 8), Byte(bits >> 16), Byte(bits >> 24)};
}

} // namespace

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes bytes;
    for (const auto& part : parts)
        Append(bytes, part);
    return bytes;
}

// Picks the shortest form and marks it in the top bits: 0x7F stays one byte, 0x80 becomes 80 80,
// and 0x4000 becomes C0 00 40 00.
Bytes Compressed(std::uint32_t value)
{
    if (value < 0x80)
        return {Byte(value)};
    if (value < 0x4000)
        return BigEndian(0x8000 | value, 2);
    if (value < 0x20000000)
        return BigEndian(0xC0000000 | value, 4);
    throw std::invalid_argument("too large for a compressed integer");
}

Bytes CompressedSigned(std::int32_t value)
{
    // The value's two's-complement bits of the chosen width, rotated left by one so the sign is last.
    const auto bits = static_cast<std::uint32_t>(value);
    // The masks below drop the sign bit, which returns as the lowest bit. In one byte, 3 gives
    // 0x06, -3 gives 0x7B and -64 gives 0x01; -65 needs two bytes, BF 7F.
    const std::uint32_t sign = value < 0 ? 1u : 0u;
    if (value >= -0x40 && value < 0x40)
        return {Byte(((bits & 0x3F) << 1) | sign)};
    if (value >= -0x2000 && value < 0x2000)
        return BigEndian(0x8000 | ((bits & 0x1FFF) << 1) | sign, 2);
    if (value >= -0x10000000 && value < 0x10000000)
        return BigEndian(0xC0000000 | ((bits & 0x0FFFFFFF) << 1) | sign, 4);
    throw std::invalid_argument("too large for a compressed signed integer");
}

// TypeRef row 18 gives the single byte 0x49. From row 32 on the tagged value exceeds 0x7F and
// takes two bytes.
Bytes EncodedType(mdToken token) { return Compressed(EncodeCoded(CodedIndex::TypeDefOrRef, token)); }

Bytes Class(mdToken type) { return Wrapped(ELEMENT_TYPE_CLASS, EncodedType(type)); }
Bytes ValueType(mdToken type) { return Wrapped(ELEMENT_TYPE_VALUETYPE, EncodedType(type)); }

Bytes GenericInst(const Bytes& genericType, const std::vector<Bytes>& arguments)
{
    return Join({{ELEMENT_TYPE_GENERICINST}, genericType, Count(arguments.size()), Listed(arguments)});
}

Bytes SzArray(const Bytes& element) { return Wrapped(ELEMENT_TYPE_SZARRAY, element); }

// Sizes and lower bounds have separate counts, both written even when zero, so a two-dimensional
// array without either ends in 02 00 00.
Bytes Array(const Bytes& element, std::uint32_t rank, const std::vector<std::uint32_t>& sizes,
            const std::vector<std::int32_t>& lowerBounds)
{
    auto bytes = Join({{ELEMENT_TYPE_ARRAY}, element, Compressed(rank), Count(sizes.size())});
    for (const auto size : sizes)
        Append(bytes, Compressed(size));
    Append(bytes, Count(lowerBounds.size()));
    for (const auto bound : lowerBounds)
        Append(bytes, CompressedSigned(bound));
    return bytes;
}

Bytes Ptr(const Bytes& type) { return Wrapped(ELEMENT_TYPE_PTR, type); }
Bytes ByRef(const Bytes& type) { return Wrapped(ELEMENT_TYPE_BYREF, type); }
Bytes Var(std::uint32_t number) { return Wrapped(ELEMENT_TYPE_VAR, Compressed(number)); }
Bytes MVar(std::uint32_t number) { return Wrapped(ELEMENT_TYPE_MVAR, Compressed(number)); }

// The modifier precedes the type it modifies, so nested calls put the outermost modifier first.
Bytes CModReqd(mdToken modifier, const Bytes& type)
{
    return Join({{ELEMENT_TYPE_CMOD_REQD}, EncodedType(modifier), type});
}

Bytes CModOpt(mdToken modifier, const Bytes& type)
{
    return Join({{ELEMENT_TYPE_CMOD_OPT}, EncodedType(modifier), type});
}

Bytes MethodSig(bool hasThis, const Bytes& returnType, const std::vector<Bytes>& params, std::uint32_t genericArity)
{
    // The generic flag and the arity that follows it must appear together, so both depend on
    // genericArity. An instance method with one type parameter starts with 30 01.
    const std::uint8_t convention = (hasThis ? kHasThis : 0) | (genericArity != 0 ? kGeneric : 0);
    // The count covers the params only; neither the return type nor the implicit this is included.
    return Join({{convention}, genericArity != 0 ? Compressed(genericArity) : Bytes{}, Count(params.size()), returnType,
                 Listed(params)});
}

Bytes FieldSig(const Bytes& type) { return Wrapped(kField, type); }

Bytes PropertySig(const Bytes& type) { return PropertySig(true, type, {}); }

Bytes PropertySig(bool hasThis, const Bytes& type, const std::vector<Bytes>& params)
{
    const std::uint8_t convention = kProperty | (hasThis ? kHasThis : 0);
    return Join({{convention}, Count(params.size()), type, Listed(params)});
}

// The length counts bytes, not characters. Empty text gives a single zero byte, which differs from
// the null string's 0xFF.
Bytes SerString(std::string_view text)
{
    return Join({Count(text.size()), Bytes(text.begin(), text.end())});
}

AttributeArg StringArg(std::string_view text) { return {{ELEMENT_TYPE_STRING}, SerString(text)}; }
AttributeArg NullStringArg() { return {{ELEMENT_TYPE_STRING}, {kNullString}}; }
AttributeArg BoolArg(bool value) { return {{ELEMENT_TYPE_BOOLEAN}, {Byte(value ? 1 : 0)}}; }
AttributeArg Int32Arg(std::int32_t value) { return {{ELEMENT_TYPE_I4}, Int32Bytes(value)}; }

// The type part carries the enum's name, which a named argument needs; the value is the plain four
// bytes.
AttributeArg EnumArg(std::string_view enumType, std::int32_t value)
{
    return {Wrapped(kSerializedEnum, SerString(enumType)), Int32Bytes(value)};
}

AttributeArg TypeArg(std::string_view typeName) { return {{kSerializedType}, SerString(typeName)}; }

NamedArg NamedField(std::string_view name, AttributeArg argument)
{
    return {kNamedField, std::string(name), std::move(argument)};
}

NamedArg NamedProperty(std::string_view name, AttributeArg argument)
{
    return {kNamedProperty, std::string(name), std::move(argument)};
}

Bytes AttributeBlob(const std::vector<AttributeArg>& fixed, const std::vector<NamedArg>& named)
{
    Bytes bytes = {0x01, 0x00};
    // Fixed arguments contribute only their values, because a reader takes their types from the
    // constructor's signature.
    for (const auto& argument : fixed)
        Append(bytes, argument.value);
    const auto count = static_cast<std::uint32_t>(named.size());
    // This count is two plain bytes, not a compressed number. Without any arguments the blob is 01
    // 00 00 00.
    Append(bytes, {Byte(count), Byte(count >> 8)});
    // Each named argument states its own type, which goes before the name, with the value last.
    for (const auto& n : named)
        Append(bytes, Join({{n.kind}, n.argument.type, SerString(n.name), n.argument.value}));
    return bytes;
}

} // namespace Orvendal::Testing
