#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/xaml/MetadataCalls.h"
#include "Orvendal/xaml/TypeState.h"
#include "Orvendal/xaml/XamlAssembly.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Orvendal::Xaml {
namespace {

// The field flag of a compile-time constant, by which ComputeFields tells an enum's values from
// its other static fields.
constexpr DWORD kLiteral = 0x0040;

// Which public method a fact looks at, by name and flags; none for the rest.
// Looked at before the name is converted: most methods are none of these.
std::optional<MethodRole> RoleOf(std::u16string_view name, DWORD flags)
{
    using namespace std::string_view_literals;
    if (!IsPublicMember(flags))
        return std::nullopt;
    if (IsStaticMember(flags)) {
        if (name.starts_with(u"Get"sv) || name.starts_with(u"Set"sv) || name.starts_with(u"Add"sv))
            return MethodRole::Static;
        return std::nullopt;
    }
    if (name == u".ctor"sv)
        return MethodRole::Constructor;
    if (name == u"Add"sv)
        return MethodRole::Add;
    if (name == u"GetEnumerator"sv)
        return MethodRole::GetEnumerator;
    return std::nullopt;
}

// The definition a field or property type names, for the dependency-property test.
bool IsDependencyPropertyType(const XamlAssembly& assembly, std::span<const SigNode> sig)
{
    // A signature without a named type, or a name that cannot be produced, answers false and
    // leaves no error entry.
    const SigNode* named = NamedTypeNode(sig);
    std::string text;
    return named != nullptr && SUCCEEDED(AppendTokenText(assembly, named->value, GenericContext{}, text)) &&
           HasDialectRole(text, DialectRole::DependencyPropertyType);
}

template <class T>
std::string Decimal(T value)
{
    // The longest 64-bit values take 20 characters, sign included, so the conversion cannot run
    // out of room. No terminator is written; the end pointer gives the length.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

// Copies the bytes instead of dereferencing a cast pointer, since a constant inside metadata need
// not be aligned for its type.
template <class T>
T Load(const void* pValue)
{
    T value{};
    std::memcpy(&value, pValue, sizeof value);
    return value;
}

// A constant as decimal text by its element type; none for a null reference and for non-integral kinds.
std::optional<std::string> ConstantText(DWORD elementType, const void* pValue)
{
    if (pValue == nullptr)
        return std::nullopt;
    // The element type sets both width and sign: the byte 0xFF gives -1 as I1 and 255 as U1. A
    // character gives its code unit, so A becomes 65, and any non-zero boolean byte becomes 1.
    switch (elementType) {
    case ELEMENT_TYPE_BOOLEAN: return Load<std::uint8_t>(pValue) != 0 ? "1" : "0";
    case ELEMENT_TYPE_CHAR: return Decimal(Load<std::uint16_t>(pValue));
    case ELEMENT_TYPE_I1: return Decimal(Load<std::int8_t>(pValue));
    case ELEMENT_TYPE_U1: return Decimal(Load<std::uint8_t>(pValue));
    case ELEMENT_TYPE_I2: return Decimal(Load<std::int16_t>(pValue));
    case ELEMENT_TYPE_U2: return Decimal(Load<std::uint16_t>(pValue));
    case ELEMENT_TYPE_I4: return Decimal(Load<std::int32_t>(pValue));
    case ELEMENT_TYPE_U4: return Decimal(Load<std::uint32_t>(pValue));
    case ELEMENT_TYPE_I8: return Decimal(Load<std::int64_t>(pValue));
    case ELEMENT_TYPE_U8: return Decimal(Load<std::uint64_t>(pValue));
    default: return std::nullopt;
    }
}

// An accessor is nearly always one of the type's own rows, read already with its methods.
bool IsPublicMethod(IMetaDataImport2* pImport, const OwnMethods& methods, mdMethodDef method)
{
    if (const std::optional<bool> known = methods.IsPublic(method))
        return *known;
    DWORD flags = 0;
    return method != mdTokenNil &&
           SUCCEEDED(pImport->GetMethodProps(method, nullptr, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr,
                                             nullptr)) &&
           IsPublicMember(flags);
}

} // namespace

void OwnMethods::Assign(std::span<const Method> methods, std::span<const std::uint32_t> starts,
                        std::span<const SigNode> nodes, std::string_view names, Rows rows)
{
    m_pBlock.reset();
    m_MethodCount = m_StartCount = m_NodeCount = m_NameSize = m_FirstRow = m_RowCount = 0;
    const std::size_t size =
        methods.size_bytes() + starts.size_bytes() + nodes.size_bytes() + names.size() + rows.publicRows.size();
    if (size == 0)
        return;
    // Each part's alignment is at most the one before it: no padding between them.
    static_assert(alignof(Method) >= alignof(std::uint32_t) && alignof(std::uint32_t) >= alignof(SigNode));
    m_pBlock = std::make_unique_for_overwrite<std::byte[]>(size);
    std::byte* at = m_pBlock.get();
    const auto copy = [&](const void* pData, std::size_t cb) {
        if (cb != 0)
            std::memcpy(at, pData, cb);
        at += cb;
    };
    copy(methods.data(), methods.size_bytes());
    copy(starts.data(), starts.size_bytes());
    copy(nodes.data(), nodes.size_bytes());
    copy(names.data(), names.size());
    copy(rows.publicRows.data(), rows.publicRows.size());
    m_MethodCount = static_cast<std::uint32_t>(methods.size());
    m_StartCount = static_cast<std::uint32_t>(starts.size());
    m_NodeCount = static_cast<std::uint32_t>(nodes.size());
    m_NameSize = static_cast<std::uint32_t>(names.size());
    m_FirstRow = rows.firstRow;
    m_RowCount = rows.count;
}

std::optional<bool> OwnMethods::IsPublic(mdMethodDef method) const noexcept
{
    const std::uint32_t row = RidFromToken(method);
    if (TypeFromToken(method) != mdtMethodDef || row < m_FirstRow || row - m_FirstRow >= m_RowCount)
        return std::nullopt;
    const std::size_t bit = row - m_FirstRow;
    const std::size_t bitsAt = sizeof(Method) * m_MethodCount + sizeof(std::uint32_t) * m_StartCount +
                               sizeof(SigNode) * m_NodeCount + m_NameSize;
    const auto byte = static_cast<std::uint8_t>(m_pBlock[bitsAt + bit / 8]);
    return (byte >> (bit % 8) & 1u) != 0;
}

// The index must be below the method count; it is not checked. The views point into the block, so
// they are valid only until the next Assign or the end of this object.
MethodView OwnMethods::operator[](std::size_t index) const
{
    // The block holds objects of these trivially copyable kinds, copied in by Assign.
    const std::byte* at = m_pBlock.get();
    // Walks the parts in the order Assign copied them: methods, starts, nodes, names. A change to
    // one order must be made in the other.
    const auto* methods = reinterpret_cast<const Method*>(at);
    at += sizeof(Method) * m_MethodCount;
    const auto* starts = reinterpret_cast<const std::uint32_t*>(at);
    at += sizeof(std::uint32_t) * m_StartCount;
    const auto* nodes = reinterpret_cast<const SigNode*>(at);
    at += sizeof(SigNode) * m_NodeCount;
    const std::string_view names(reinterpret_cast<const char*>(at), m_NameSize);
    const Method& method = methods[index];
    // The starts are offsets into the whole node list, which is why all nodes are passed. A method
    // has one start for the return type, one for each parameter and one closing end, hence the two
    // extra.
    return MethodView{method.role, names.substr(method.nameAt, method.nameSize), std::span(nodes, m_NodeCount),
                      std::span(starts + method.startsAt, method.parameterCount + std::size_t{2})};
}

void TypeFacts::ComputeMethods(const XamlType& type, OwnMethods& out, std::vector<TypeError>& errors)
{
    // Read into lists, then copied into one block: the facts keep a type's methods for its life, and most
    // types have a few. The lists are not kept per thread: a thread-local object's first use registers its
    // destructor, which glibc cannot do without memory and then aborts the process.
    struct Lists {
        std::vector<OwnMethods::Method> methods;
        std::vector<std::uint32_t> starts;
        TypeSig nodes;
        std::string names;
    };
    Lists read;
    TokenList methodTokens;
    MethodSig sig;

    IMetaDataImport2* pImport = type.Assembly().Import();
    HRESULT hr = methodTokens.Collect(pImport, [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pc) {
        return pImport->EnumMethods(phEnum, type.Token(), rTokens, cMax, pc);
    });
    if (FAILED(hr))
        AddError(errors, hr, "the methods cannot be listed");
    const std::span<const mdToken> methods = methodTokens.Tokens();
    // The rows' bits only where the rows are one run, as they are but in a file with indirection tables.
    const bool oneRun =
        !methods.empty() && std::adjacent_find(methods.begin(), methods.end(),
                                               [](mdToken a, mdToken b) { return b != a + 1; }) == methods.end();
    std::uint8_t fewRows[64]{};
    std::vector<std::uint8_t> moreRows;
    std::span<std::uint8_t> publicRows;
    if (const std::size_t bytes = (methods.size() + 7) / 8; oneRun && bytes <= sizeof fewRows) {
        publicRows = std::span(fewRows, bytes);
    } else if (oneRun) {
        moreRows.assign(bytes, 0);
        publicRows = moreRows;
    }
    NameReader names;
    for (std::size_t index = 0; index < methods.size(); ++index) {
        const mdToken method = methods[index];
        DWORD flags = 0;
        PCCOR_SIGNATURE pbSig = nullptr;
        ULONG cbSig = 0;
        std::u16string_view name;
        hr = names.Read(
            [&](WCHAR* sz, ULONG cch, ULONG* pch) {
                return pImport->GetMethodProps(method, nullptr, sz, cch, pch, &flags, &pbSig, &cbSig, nullptr, nullptr);
            },
            name);
        if (FAILED(hr)) {
            AddError(errors, hr, "a method cannot be read");
            continue;
        }
        if (oneRun && IsPublicMember(flags))
            publicRows[index / 8] = static_cast<std::uint8_t>(publicRows[index / 8] | 1u << (index % 8));
        const std::optional<MethodRole> role = RoleOf(name, flags);
        if (!role)
            continue;
        if (!DecodeMethodSig(pbSig, cbSig, sig)) {
            AddError(errors, CLDB_E_FILE_CORRUPT, "the signature of method " + Utf16ToUtf8(name) + " is damaged");
            continue;
        }
        const bool generic = (sig.callingConvention & kCallConvGeneric) != 0;
        if ((*role == MethodRole::Add || *role == MethodRole::Static) && generic)
            continue;
        if (*role == MethodRole::GetEnumerator && !sig.parameters.empty())
            continue;
        // Room at the first one kept for a type's usual few, rather than lists grown a unit at a time.
        if (read.methods.empty()) {
            read.methods.reserve(4);
            read.starts.reserve(16);
            read.nodes.reserve(32);
        }
        const std::size_t nameAt = read.names.size();
        read.names += Utf16ToUtf8(name);
        read.methods.push_back(OwnMethods::Method{
            *role, static_cast<std::uint32_t>(nameAt), static_cast<std::uint32_t>(read.names.size() - nameAt),
            static_cast<std::uint32_t>(read.starts.size()), static_cast<std::uint32_t>(sig.parameters.size())});
        const auto append = [&](const TypeSig& nodes) {
            read.starts.push_back(static_cast<std::uint32_t>(read.nodes.size()));
            read.nodes.insert(read.nodes.end(), nodes.begin(), nodes.end());
        };
        append(sig.returnType);
        for (const TypeSig& parameter : sig.parameters)
            append(parameter);
        read.starts.push_back(static_cast<std::uint32_t>(read.nodes.size()));
    }
    const OwnMethods::Rows rows{oneRun ? RidFromToken(methods.front()) : 0,
                                oneRun ? static_cast<std::uint32_t>(methods.size()) : 0, publicRows};
    out.Assign(read.methods, read.starts, read.nodes, read.names, rows);
}

void TypeFacts::ComputeFields(const XamlType& type, OwnFields& out, std::vector<TypeError>& errors)
{
    const XamlAssembly& assembly = type.Assembly();
    IMetaDataImport2* pImport = assembly.Import();
    const bool isEnum = TypeFacts::Own(type).shape.kind == TypeKind::Enum;
    TokenList fieldTokens;
    HRESULT hr = fieldTokens.Collect(pImport, [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pc) {
        return pImport->EnumFields(phEnum, type.Token(), rTokens, cMax, pc);
    });
    if (FAILED(hr))
        AddError(errors, hr, "the fields cannot be listed");
    const std::span<const mdToken> fields = fieldTokens.Tokens();
    // An enum's fields are nearly all values, whose names are kept: their names are read with the rest of
    // the row. Another type's fields are read without, and a name read again only for one a fact keeps.
    NameReader names;
    std::u16string_view name;
    TypeSig sig;
    if (isEnum)
        out.enumValues.values.reserve(fields.size());
    for (const mdToken field : fields) {
        DWORD flags = 0, constantType = 0;
        PCCOR_SIGNATURE pbSig = nullptr;
        ULONG cbSig = 0, cchValue = 0;
        UVCP_CONSTANT pValue = nullptr;
        const auto read = [&](WCHAR* sz, ULONG cch, ULONG* pch) {
            return pImport->GetFieldProps(field, nullptr, sz, cch, pch, &flags, &pbSig, &cbSig, &constantType, &pValue,
                                          &cchValue);
        };
        hr = isEnum ? names.Read(read, name) : read(nullptr, 0, nullptr);
        if (FAILED(hr)) {
            AddError(errors, hr, "a field cannot be read");
            continue;
        }
        const bool isStatic = IsStaticMember(flags);
        if (isStatic && (flags & kLiteral) != 0 && isEnum) {
            if (std::optional<std::string> value = ConstantText(constantType, pValue))
                out.enumValues.values.push_back(EnumValue{Utf16ToUtf8(name), std::move(*value)});
            continue;
        }
        if (isStatic ? !IsPublicMember(flags) : !isEnum)
            continue;
        if (!DecodeFieldSig(pbSig, cbSig, sig)) {
            AddError(errors, CLDB_E_FILE_CORRUPT, "the signature of a field is damaged");
            continue;
        }
        if (!isStatic) {
            // An enum's one instance field holds its underlying type.
            if (out.underlying == ELEMENT_TYPE_END && sig.size() == 1)
                out.underlying = sig[0].type;
        } else if (IsDependencyPropertyType(assembly, sig)) {
            if (!isEnum)
                hr = names.Read(
                    [&](WCHAR* sz, ULONG cch, ULONG* pch) {
                        return pImport->GetFieldProps(field, nullptr, sz, cch, pch, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr);
                    },
                    name);
            if (FAILED(hr)) {
                AddError(errors, hr, "a field cannot be read");
                continue;
            }
            out.dependencyPropertyNames.Add(Utf16ToUtf8(name));
        }
    }
}

void TypeFacts::ComputeProperties(const XamlType& type, OwnProperties& out, std::vector<TypeError>& errors)
{
    const XamlAssembly& assembly = type.Assembly();
    IMetaDataImport2* pImport = assembly.Import();
    TokenList propertyTokens;
    HRESULT hr = propertyTokens.Collect(pImport, [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pc) {
        return pImport->EnumProperties(phEnum, type.Token(), rTokens, cMax, pc);
    });
    if (FAILED(hr))
        AddError(errors, hr, "the properties cannot be listed");
    const std::span<const mdToken> properties = propertyTokens.Tokens();
    const OwnMethods& methods = TypeFacts::Methods(type);
    // The name is made UTF-8 only for what keeps it or reports it: a property without a public accessor
    // needs none.
    NameReader names;
    TypeSig sig;
    for (std::size_t index = 0; index < properties.size(); ++index) {
        const mdToken property = properties[index];
        PCCOR_SIGNATURE pbSig = nullptr;
        ULONG cbSig = 0;
        mdMethodDef setter = mdTokenNil, getter = mdTokenNil;
        std::u16string_view name;
        hr = names.Read(
            [&](WCHAR* sz, ULONG cch, ULONG* pch) {
                return pImport->GetPropertyProps(property, nullptr, sz, cch, pch, nullptr, &pbSig, &cbSig, nullptr,
                                                 nullptr, nullptr, &setter, &getter, nullptr, 0, nullptr);
            },
            name);
        if (FAILED(hr)) {
            AddError(errors, hr, "a property cannot be read");
            continue;
        }
        std::optional<std::string> typeConverter;
        ForEachRecognisedAttribute(
            type, property,
            [&](const RecognisedAttribute& attribute) {
                if (attribute.role == DialectRole::ContentOnProperty) {
                    out.contentProperty = std::make_unique<const std::string>(Utf16ToUtf8(name));
                } else if (attribute.role == DialectRole::TypeConverter) {
                    const AttributeValue* value = attribute.arguments.Fixed(0);
                    if (value != nullptr && value->kind == AttributeValue::Kind::Text && value->text)
                        typeConverter = value->text;
                }
            },
            errors);

        std::uint8_t callingConvention = 0;
        std::uint32_t parameterCount = 0;
        if (!DecodePropertySig(pbSig, cbSig, callingConvention, sig, parameterCount)) {
            AddError(errors, CLDB_E_FILE_CORRUPT, "the signature of property " + Utf16ToUtf8(name) + " is damaged");
            continue;
        }
        const bool canRead = IsPublicMethod(pImport, methods, getter);
        const bool canWrite = IsPublicMethod(pImport, methods, setter);
        if (!canRead && !canWrite)
            continue;
        if ((callingConvention & kCallConvHasThis) == 0) {
            if (IsDependencyPropertyType(assembly, sig))
                out.dependencyPropertyNames.Add(Utf16ToUtf8(name));
            continue;
        }
        // Indexers are not markup members.
        if (parameterCount != 0)
            continue;
        XamlProperty listed{Utf16ToUtf8(name), {}, canRead, canWrite, false, std::move(typeConverter)};
        if (!OwnTypeText(type, sig, listed.type, errors, "property ", listed.name))
            continue;
        // Room for the rest at the first one listed: nearly every property of a type with one is listed.
        if (out.listed.empty())
            out.listed.reserve(properties.size() - index);
        out.listed.push_back(std::move(listed));
    }
}

} // namespace Orvendal::Xaml
