#include "Orvendal/xaml/TypeNames.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/xaml/MetadataCalls.h"
#include "Orvendal/xaml/TypeState.h"
#include "Orvendal/xaml/XamlAssembly.h"
#include "Orvendal/xaml/XamlType.h"

#include <algorithm>

namespace Orvendal::Xaml {
namespace {

// The full name of a System element type ("System.Int32"); empty for a node of another kind.
std::string_view ElementTypeName(CorElementType type) noexcept
{
    // The empty result is a signal, not a failure: Node and KeptTypeText both take it to mean that
    // the node's kind must be looked at further. The views are of literals, so they can be kept
    // for as long as the program runs.
    switch (type) {
    case ELEMENT_TYPE_VOID: return "System.Void";
    case ELEMENT_TYPE_BOOLEAN: return "System.Boolean";
    case ELEMENT_TYPE_CHAR: return "System.Char";
    case ELEMENT_TYPE_I1: return "System.SByte";
    case ELEMENT_TYPE_U1: return "System.Byte";
    case ELEMENT_TYPE_I2: return "System.Int16";
    case ELEMENT_TYPE_U2: return "System.UInt16";
    case ELEMENT_TYPE_I4: return "System.Int32";
    case ELEMENT_TYPE_U4: return "System.UInt32";
    case ELEMENT_TYPE_I8: return "System.Int64";
    case ELEMENT_TYPE_U8: return "System.UInt64";
    case ELEMENT_TYPE_R4: return "System.Single";
    case ELEMENT_TYPE_R8: return "System.Double";
    case ELEMENT_TYPE_STRING: return "System.String";
    case ELEMENT_TYPE_OBJECT: return "System.Object";
    case ELEMENT_TYPE_I: return "System.IntPtr";
    case ELEMENT_TYPE_U: return "System.UIntPtr";
    case ELEMENT_TYPE_TYPEDBYREF: return "System.TypedReference";
    default: return {};
    }
}

// Type references nest and type specifications refer to tokens; a damaged file can make either a loop.
constexpr int kMaxDepth = 96;

class TypeTextWriter {
public:
    TypeTextWriter(const XamlAssembly& assembly, const GenericContext& context, std::string& out)
        : m_Assembly(assembly),
          m_Context(context),
          m_Out(out)
    {
    }

    HRESULT Type(std::span<const SigNode> nodes, int depth)
    {
        // The cursor starts at the first node and is dropped afterwards; nodes after the first
        // complete type are not looked at.
        std::size_t at = 0;
        return Node(nodes, at, depth);
    }

    HRESULT Token(mdToken token, int depth)
    {
        // Ends a TypeSpec that leads back to itself: each round adds two levels, one here and one
        // in Node, so Token is entered at 0, 2, up to 96, and the Node at 97 then reports a
        // corrupt file.
        if (depth > kMaxDepth)
            return CLDB_E_FILE_CORRUPT;
        switch (TypeFromToken(token)) {
        case mdtTypeDef: {
            const XamlType* type = m_Assembly.TypeAt(token);
            if (type == nullptr)
                return CLDB_E_RECORD_NOTFOUND;
            m_Out += type->FullName();
            return S_OK;
        }
        case mdtTypeRef: return TypeRef(token, depth);
        case mdtTypeSpec: {
            PCCOR_SIGNATURE pbSig = nullptr;
            ULONG cbSig = 0;
            const HRESULT hr = m_Assembly.Import()->GetTypeSpecFromToken(token, &pbSig, &cbSig);
            if (FAILED(hr))
                return hr;
            // A list of its own, because a caller further up may still be walking another one. The
            // context stays the same, so generic parameters inside the specification print as they
            // do around it.
            TypeSig nodes;
            if (!DecodeTypeSpecSig(pbSig, cbSig, nodes))
                return CLDB_E_FILE_CORRUPT;
            return Type(nodes, depth + 1);
        }
        default: return E_INVALIDARG;
        }
    }

    // Read once per file: the same references recur in every signature.
    static const TypeRefText& KnownTypeRef(const XamlAssembly& assembly, mdTypeRef token, int depth)
    {
        // For a nested reference the reader asks the same memos for the enclosing one, through
        // outer.Token, while it is still running itself.
        return TypeFacts::Memos(assembly).typeRefs.Get(token, [&] {
            TypeRefText read;
            mdToken scope = mdTokenNil;
            std::string name;
            read.hr =
                ReadName([&](WCHAR* sz, ULONG cch,
                             ULONG* pch) { return assembly.Import()->GetTypeRefProps(token, &scope, sz, cch, pch); },
                         name);
            // A scope that is itself a reference means a nested type: Inner scoped to Outer writes
            // "Outer", then the slash, then "Inner". With any other scope the text is the name
            // alone.
            if (SUCCEEDED(read.hr) && TypeFromToken(scope) == mdtTypeRef) {
                // An enclosing reference names no generic parameter.
                const GenericContext none;
                TypeTextWriter outer(assembly, none, read.text);
                read.hr = outer.Token(scope, depth + 1);
                read.text += '/';
            }
            // This also runs after a failure, so the text may be partial; both users of the record
            // test its hr before they touch the text.
            read.text += name;
            return read;
        });
    }

private:
    HRESULT TypeRef(mdTypeRef token, int depth)
    {
        const TypeRefText& known = KnownTypeRef(m_Assembly, token, depth);
        if (FAILED(known.hr))
            return known.hr;
        m_Out += known.text;
        return S_OK;
    }

    // Writes the one type that starts at the cursor and leaves the cursor just past it and its
    // parts. That is how a generic instantiation finds its next argument without knowing how many
    // nodes the previous one took.
    HRESULT Node(std::span<const SigNode> nodes, std::size_t& at, int depth)
    {
        // Running out of nodes means that an earlier node promised more parts than the list holds.
        if (at >= nodes.size() || depth > kMaxDepth)
            return CLDB_E_FILE_CORRUPT;
        const SigNode node = nodes[at++];
        const std::string_view element = ElementTypeName(node.type);
        if (!element.empty()) {
            m_Out += element;
            return S_OK;
        }
        switch (node.type) {
        case ELEMENT_TYPE_CLASS:
        case ELEMENT_TYPE_VALUETYPE: return Token(node.value, depth + 1);
        case ELEMENT_TYPE_VAR: Parameter(node.value); return S_OK;
        // The context describes a type's parameters only, so a method's parameter prints by
        // number.
        case ELEMENT_TYPE_MVAR:
            m_Out += "!!";
            m_Out += std::to_string(node.value);
            return S_OK;
        // No further node is consumed here, so the list must not hold the function's own signature
        // after this node.
        case ELEMENT_TYPE_FNPTR: m_Out += "method"; return S_OK;
        case ELEMENT_TYPE_PTR:
        case ELEMENT_TYPE_BYREF:
        case ELEMENT_TYPE_SZARRAY: {
            // The inner type is written first and the suffix after it: a PTR node, an SZARRAY node
            // and an I4 node give "System.Int32[]*".
            const HRESULT hr = Node(nodes, at, depth + 1);
            m_Out += node.type == ELEMENT_TYPE_PTR ? "*" : node.type == ELEMENT_TYPE_BYREF ? "&" : "[]";
            return hr;
        }
        case ELEMENT_TYPE_ARRAY: {
            const HRESULT hr = Node(nodes, at, depth + 1);
            m_Out += '[';
            // The value is the rank, and one comma fewer is written: 3 gives "[,,]", 1 gives "[]".
            // The test keeps a rank of 0 from wrapping to a huge count.
            m_Out.append(node.value > 1 ? node.value - 1 : 0, ',');
            m_Out += ']';
            return hr;
        }
        // The definition comes first, then as many arguments as the value says. A value of 2
        // followed by a class, I4 and STRING prints the class name, then
        // "<System.Int32,System.String>". The loop stops at the first argument that fails.
        case ELEMENT_TYPE_GENERICINST: {
            HRESULT hr = Node(nodes, at, depth + 1);
            m_Out += '<';
            for (std::uint32_t i = 0; i < node.value && SUCCEEDED(hr); ++i) {
                if (i != 0)
                    m_Out += ',';
                hr = Node(nodes, at, depth + 1);
            }
            m_Out += '>';
            return hr;
        }
        default: return CLDB_E_FILE_CORRUPT;
        }
    }

    void Parameter(std::uint32_t number)
    {
        if (number < m_Context.arguments.size()) {
            m_Out += m_Context.arguments[number];
            return;
        }
        for (std::size_t i = 0; i < m_Context.names.size(); ++i)
            if (m_Context.numbers[i] == number) {
                m_Out += m_Context.names[i];
                return;
            }
        m_Out += '!';
        m_Out += std::to_string(number);
    }

    const XamlAssembly& m_Assembly;
    const GenericContext& m_Context;
    std::string& m_Out;
};

} // namespace

HRESULT AppendTypeText(const XamlAssembly& assembly, std::span<const SigNode> type, const GenericContext& context,
                       std::string& out)
{
    return TypeTextWriter(assembly, context, out).Type(type, 0);
}

HRESULT AppendTokenText(const XamlAssembly& assembly, mdToken token, const GenericContext& context, std::string& out)
{
    return TypeTextWriter(assembly, context, out).Token(token, 0);
}

std::optional<std::string_view> KeptTypeText(const XamlAssembly& assembly, std::span<const SigNode> type)
{
    // A type of several nodes has no text of its own to point at and would have to be put
    // together.
    if (type.size() != 1)
        return std::nullopt;
    if (const std::string_view element = ElementTypeName(type[0].type); !element.empty())
        return element;
    if (type[0].type != ELEMENT_TYPE_CLASS && type[0].type != ELEMENT_TYPE_VALUETYPE)
        return std::nullopt;
    const mdToken token = type[0].value;
    if (TypeFromToken(token) == mdtTypeDef) {
        const XamlType* defined = assembly.TypeAt(token);
        return defined != nullptr ? std::optional<std::string_view>(defined->FullName()) : std::nullopt;
    }
    if (TypeFromToken(token) == mdtTypeRef) {
        // Depth 1 is where AppendTypeText would arrive with the same token: Type and Node at 0,
        // then Token at 1.
        const TypeRefText& known = TypeTextWriter::KnownTypeRef(assembly, token, 1);
        return SUCCEEDED(known.hr) ? std::optional<std::string_view>(known.text) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace Orvendal::Xaml
