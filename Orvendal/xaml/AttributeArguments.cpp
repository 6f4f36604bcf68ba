/*
 * Decodes the blob of a custom attribute into fixed arguments, taken in the order of the
 * constructor's parameters, and named arguments that describe themselves. The blob does not state
 * the types of fixed arguments, so these come from the constructor's signature, with two callbacks
 * giving the kinds of class, value and enum types. One cursor is shared by all steps and moves
 * only forward, so even a value that is not kept has to be read at its exact width. Malformed data
 * yields CLDB_E_FILE_CORRUPT, while a type whose width cannot be determined yields E_FAIL; either
 * one ends the decoding.
 */
#include "Orvendal/xaml/AttributeArguments.h"

#include "Orvendal/blob/PropertySignature.h"
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/support/Utf8.h"

#include <cstring>

namespace Orvendal::Xaml {
namespace {

constexpr std::uint8_t kNamedField = 0x53;
constexpr std::uint8_t kNamedProperty = 0x54;
constexpr std::uint8_t kTypeArgument = 0x50;
constexpr std::uint8_t kBoxedArgument = 0x51;
constexpr std::uint8_t kEnumArgument = 0x55;
constexpr std::uint32_t kNullArray = 0xFFFFFFFF;
// A boxed value names its own type and may box an array of boxed values.
constexpr int kMaxDepth = 16;

// The longest attribute string kept, in bytes. Attribute strings name namespaces, properties and types
// (assembly-qualified, with type arguments), far shorter in every real file; a crafted file whose rows all
// share one huge string must not cost each row its whole length.
constexpr std::size_t kMaxAttributeText = 4096;

// Attribute strings are UTF-8; malformed bytes become U+FFFD and U+0000 stays. A longer string is cut
// before the character that would pass the limit.
std::string SanitizedUtf8(std::string_view bytes)
{
    if (bytes.size() > kMaxAttributeText) {
        // A character takes four bytes at most: back up over at most three continuation bytes.
        std::size_t cut = kMaxAttributeText;
        // bytes[cut] exists because the text is longer than the limit. A four-byte character at
        // 4094..4097 has continuation bytes at 4096 and 4095, so cut stops at 4094 and the whole
        // character goes. The lower bound keeps a run of stray continuation bytes from pulling cut
        // back further than 4093.
        while (cut > kMaxAttributeText - 3 && (static_cast<std::uint8_t>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        bytes = bytes.substr(0, cut);
    }
    // Well-formed text is copied as it is; only malformed text pays for the round trip through
    // UTF-16 that puts in the replacements.
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return Utf16ToUtf8(Utf8ToUtf16(bytes));
}

// A forward-only view of the blob, which it does not own. A null blob counts as empty whatever its
// stated size, so m_pb is not dereferenced then. m_cbLeft is the number of bytes from m_pb to the
// end, and the two change together in Bytes alone.
class BlobCursor {
public:
    BlobCursor(const void* pBlob, ULONG cbBlob)
        : m_pb(static_cast<const std::uint8_t*>(pBlob)),
          m_cbLeft(pBlob ? cbBlob : 0)
    {
    }

    // Hands out a pointer into the blob, without copying, and steps past those bytes. When fewer
    // than count are left, neither the position nor at changes.
    bool Bytes(std::size_t count, const std::uint8_t*& at) noexcept
    {
        if (count > m_cbLeft)
            return false;
        at = m_pb;
        m_pb += count;
        m_cbLeft -= static_cast<ULONG>(count);
        return true;
    }

    template <class T>
    bool Fixed(T& value) noexcept
    {
        const std::uint8_t* at = nullptr;
        if (!Bytes(sizeof(T), at))
            return false;
        // Blobs are little-endian, as is every platform the reader runs on.
        std::memcpy(&value, at, sizeof(T));
        return true;
    }

    // A serialized string: 0xFF for null, else a compressed length and that many UTF-8 bytes.
    bool String(std::optional<std::string>& text)
    {
        const std::uint8_t* first = nullptr;
        if (m_cbLeft == 0)
            return false;
        // 0xFF cannot begin a compressed length, so it is free to mark null. Null resets text,
        // while a length of 0 gives an empty string that is present.
        if (*m_pb == 0xFF) {
            Bytes(1, first);
            text.reset();
            return true;
        }
        // The first byte tells how many bytes the length itself takes; that many must be left
        // before CorSigUncompressData reads them, as it is given no end. The bytes 03 41 42 43
        // give size 1, length 3 and the text "ABC".
        const ULONG size = CompressedIntegerSize(*m_pb);
        if (size == 0 || size > m_cbLeft)
            return false;
        ULONG length = 0;
        CorSigUncompressData(m_pb, &length);
        Bytes(size, first);
        const std::uint8_t* bytes = nullptr;
        if (!Bytes(length, bytes))
            return false;
        text = SanitizedUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length));
        return true;
    }

private:
    const std::uint8_t* m_pb;
    ULONG m_cbLeft;
};

// Reads types and values through the caller's cursor, so both see one position. It keeps
// references to the cursor and the callback, which must outlive it.
class ArgumentReader {
public:
    ArgumentReader(BlobCursor& cursor, const EnumKindOf& enumKind)
        : m_Cursor(cursor),
          m_EnumKind(enumKind)
    {
    }

    // A value of a serialization type: an element type code, STRING also for System.Type, SZARRAY with
    // its element's code in elementOfArray, OBJECT for a boxed value.
    HRESULT Value(CorElementType type, CorElementType elementOfArray, AttributeValue& value, int depth)
    {
        // Boxes can nest in boxes for as long as the blob goes on, so the recursion is bounded
        // here: depth 16 is still read, 17 is refused.
        if (depth > kMaxDepth)
            return CLDB_E_FILE_CORRUPT;
        switch (type) {
        case ELEMENT_TYPE_BOOLEAN: {
            std::uint8_t raw = 0;
            if (!m_Cursor.Fixed(raw))
                return CLDB_E_FILE_CORRUPT;
            value.kind = AttributeValue::Kind::Boolean;
            value.boolean = raw != 0;
            value.integer = raw != 0 ? 1 : 0;
            return S_OK;
        }
        case ELEMENT_TYPE_CHAR: return Integer<std::uint16_t>(value);
        case ELEMENT_TYPE_I1: return Integer<std::int8_t>(value);
        case ELEMENT_TYPE_U1: return Integer<std::uint8_t>(value);
        case ELEMENT_TYPE_I2: return Integer<std::int16_t>(value);
        case ELEMENT_TYPE_U2: return Integer<std::uint16_t>(value);
        case ELEMENT_TYPE_I4: return Integer<std::int32_t>(value);
        case ELEMENT_TYPE_U4: return Integer<std::uint32_t>(value);
        case ELEMENT_TYPE_I8: return Integer<std::int64_t>(value);
        case ELEMENT_TYPE_U8: return Integer<std::uint64_t>(value);
        // Floating-point values are not kept, only stepped over, so that the next argument is read
        // from its own first byte.
        case ELEMENT_TYPE_R4: return Skip(4, value);
        case ELEMENT_TYPE_R8: return Skip(8, value);
        case ELEMENT_TYPE_STRING:
            value.kind = AttributeValue::Kind::Text;
            return m_Cursor.String(value.text) ? S_OK : CLDB_E_FILE_CORRUPT;
        case ELEMENT_TYPE_OBJECT: {
            CorElementType boxed = ELEMENT_TYPE_END, element = ELEMENT_TYPE_END;
            // The value's type precedes it in the blob. The bytes 08 05 00 00 00 read as
            // ELEMENT_TYPE_I4, then the integer 5. The result goes into the same value, so a
            // caller sees no trace of the box.
            const HRESULT hr = SerializationType(boxed, element, depth);
            return FAILED(hr) ? hr : Value(boxed, element, value, depth + 1);
        }
        case ELEMENT_TYPE_SZARRAY: {
            std::uint32_t count = 0;
            if (!m_Cursor.Fixed(count))
                return CLDB_E_FILE_CORRUPT;
            // Null, empty and filled arrays all end up as Other; the elements are decoded only to
            // move the cursor past them.
            value.kind = AttributeValue::Kind::Other;
            if (count == kNullArray)
                return S_OK;
            // Each element takes a byte at least, so the count is bounded by the blob before anything loops.
            for (std::uint32_t i = 0; i < count; ++i) {
                AttributeValue ignored;
                const HRESULT hr = Value(elementOfArray, ELEMENT_TYPE_END, ignored, depth + 1);
                if (FAILED(hr))
                    return hr;
            }
            return S_OK;
        }
        // Reached when an array's element type is itself an array: the inner array comes without
        // an element type, so its elements have no known width.
        case ELEMENT_TYPE_END: return E_FAIL;
        default: return CLDB_E_FILE_CORRUPT;
        }
    }

    // The FieldOrPropType of a named argument or a boxed value.
    HRESULT SerializationType(CorElementType& type, CorElementType& elementOfArray, int depth)
    {
        std::uint8_t code = 0;
        if (!m_Cursor.Fixed(code))
            return CLDB_E_FILE_CORRUPT;
        elementOfArray = ELEMENT_TYPE_END;
        // The code after this one is the element's, so the recursive call writes its type into
        // elementOfArray. The bytes 1D 0E give SZARRAY with STRING elements. The depth check stops
        // a long run of array codes.
        if (code == ELEMENT_TYPE_SZARRAY) {
            CorElementType nested = ELEMENT_TYPE_END;
            type = ELEMENT_TYPE_SZARRAY;
            return depth > kMaxDepth ? CLDB_E_FILE_CORRUPT : SerializationType(elementOfArray, nested, depth + 1);
        }
        if (code == kTypeArgument) {
            type = ELEMENT_TYPE_STRING;
            return S_OK;
        }
        if (code == kBoxedArgument) {
            type = ELEMENT_TYPE_OBJECT;
            return S_OK;
        }
        // An enum is named in the blob but its width is not, so the callback has to supply the
        // underlying type. Without a callback, or with an unknown enum, the value's length is
        // unknown and nothing after it could be located.
        if (code == kEnumArgument) {
            std::optional<std::string> enumName;
            if (!m_Cursor.String(enumName) || !enumName)
                return CLDB_E_FILE_CORRUPT;
            type = m_EnumKind ? m_EnumKind(*enumName) : ELEMENT_TYPE_END;
            return type == ELEMENT_TYPE_END ? E_FAIL : S_OK;
        }
        if (code >= ELEMENT_TYPE_BOOLEAN && code <= ELEMENT_TYPE_STRING) {
            type = static_cast<CorElementType>(code);
            return S_OK;
        }
        return CLDB_E_FILE_CORRUPT;
    }

private:
    // The width read is that of T, and its signedness decides the widening: the byte FF gives -1
    // as I1 but 255 as U1. A U8 above the int64 maximum keeps its bits and shows as negative.
    template <class T>
    HRESULT Integer(AttributeValue& value)
    {
        T raw{};
        if (!m_Cursor.Fixed(raw))
            return CLDB_E_FILE_CORRUPT;
        value.kind = AttributeValue::Kind::Integer;
        value.integer = static_cast<std::int64_t>(raw);
        return S_OK;
    }

    HRESULT Skip(std::size_t count, AttributeValue& value)
    {
        const std::uint8_t* ignored = nullptr;
        value.kind = AttributeValue::Kind::Other;
        return m_Cursor.Bytes(count, ignored) ? S_OK : CLDB_E_FILE_CORRUPT;
    }

    BlobCursor& m_Cursor;
    const EnumKindOf& m_EnumKind;
};

// The serialization type of a constructor parameter, from its signature type.
HRESULT ParameterType(const TypeSig& parameter, const ParameterKindOf& parameterKind, CorElementType& type,
                      CorElementType& elementOfArray)
{
    elementOfArray = ELEMENT_TYPE_END;
    // Looks at the first node alone. Primitives, strings and object stand for themselves; classes
    // and value types, such as System.Type or an enum, are left to the callback. Anything else
    // gives END, including an array within an array.
    const auto kindOf = [&](std::span<const SigNode> nodes) -> CorElementType {
        if (nodes.empty())
            return ELEMENT_TYPE_END;
        const SigNode& node = nodes[0];
        if (node.type == ELEMENT_TYPE_CLASS || node.type == ELEMENT_TYPE_VALUETYPE)
            return parameterKind ? parameterKind(node) : ELEMENT_TYPE_END;
        if ((node.type >= ELEMENT_TYPE_BOOLEAN && node.type <= ELEMENT_TYPE_STRING) || node.type == ELEMENT_TYPE_OBJECT)
            return node.type;
        return ELEMENT_TYPE_END;
    };
    // The element's nodes follow the array's own node, so string[] gives SZARRAY with STRING from
    // the second node.
    if (!parameter.empty() && parameter[0].type == ELEMENT_TYPE_SZARRAY) {
        type = ELEMENT_TYPE_SZARRAY;
        elementOfArray = kindOf(std::span(parameter).subspan(1));
        return elementOfArray == ELEMENT_TYPE_END ? E_FAIL : S_OK;
    }
    type = kindOf(parameter);
    return type == ELEMENT_TYPE_END ? E_FAIL : S_OK;
}

} // namespace

const AttributeValue* AttributeArguments::Fixed(std::size_t index) const noexcept
{
    return index < fixed.size() ? &fixed[index] : nullptr;
}

const AttributeValue* AttributeArguments::Named(std::string_view name) const noexcept
{
    // The search runs to the end, so the last of several arguments with one name wins.
    const AttributeValue* found = nullptr;
    for (const NamedAttributeValue& argument : named)
        if (argument.name == name)
            found = &argument.value;
    return found;
}

// With one string parameter, the blob 01 00 01 58 00 00 reads as prolog 1, the text "X" and no
// named arguments. Earlier contents of out are dropped first; after a failure it holds the
// arguments completed before the one that failed.
HRESULT DecodeAttributeArguments(const void* pBlob, ULONG cbBlob, const MethodSig& constructor,
                                 const ParameterKindOf& parameterKind, const EnumKindOf& enumKind,
                                 AttributeArguments& out)
{
    out = AttributeArguments{};
    BlobCursor cursor(pBlob, cbBlob);
    ArgumentReader reader(cursor, enumKind);
    std::uint16_t prolog = 0;
    if (!cursor.Fixed(prolog) || prolog != 0x0001)
        return CLDB_E_FILE_CORRUPT;
    for (const TypeSig& parameter : constructor.parameters) {
        CorElementType type = ELEMENT_TYPE_END, element = ELEMENT_TYPE_END;
        HRESULT hr = ParameterType(parameter, parameterKind, type, element);
        if (FAILED(hr))
            return hr;
        AttributeValue value;
        hr = reader.Value(type, element, value, 0);
        if (FAILED(hr))
            return hr;
        out.fixed.push_back(std::move(value));
    }
    // The count is present even when there are no named arguments, so a blob that ends after the
    // fixed ones is corrupt.
    std::uint16_t count = 0;
    if (!cursor.Fixed(count))
        return CLDB_E_FILE_CORRUPT;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint8_t kind = 0;
        if (!cursor.Fixed(kind) || (kind != kNamedField && kind != kNamedProperty))
            return CLDB_E_FILE_CORRUPT;
        // The order is fixed: type, then name, then value. The type has to be held until the name
        // has been read. Whether a field or a property was named is checked above but not
        // recorded.
        CorElementType type = ELEMENT_TYPE_END, element = ELEMENT_TYPE_END;
        HRESULT hr = reader.SerializationType(type, element, 0);
        if (FAILED(hr))
            return hr;
        std::optional<std::string> name;
        if (!cursor.String(name) || !name)
            return CLDB_E_FILE_CORRUPT;
        NamedAttributeValue argument{std::move(*name), {}};
        hr = reader.Value(type, element, argument.value, 0);
        if (FAILED(hr))
            return hr;
        out.named.push_back(std::move(argument));
    }
    return S_OK;
}

} // namespace Orvendal::Xaml
