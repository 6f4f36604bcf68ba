#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/xaml/MetadataCalls.h"
#include "Orvendal/xaml/TypeState.h"
#include "Orvendal/xaml/XamlAssembly.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Orvendal::Xaml {
namespace {

constexpr DWORD kAbstract = 0x00000080;
constexpr DWORD kSealed = 0x00000100;

// An absent base equals none of the names, so a type without a base, or with one that could not be
// read, is a Class unless its flags say Interface.
TypeKind KindOf(const XamlType& type, const std::optional<std::string>& base)
{
    if ((type.Row().flags & tdInterface) != 0)
        return TypeKind::Interface;
    if (base == "System.Enum")
        return TypeKind::Enum;
    // System.Enum itself extends System.ValueType but is a class, hence the exception.
    if (base == "System.ValueType" && type.FullName() != "System.Enum")
        return TypeKind::Struct;
    if (base == "System.MulticastDelegate")
        return TypeKind::Delegate;
    return TypeKind::Class;
}

// Appends the signature type a base or interface token stands for (a TypeDef or TypeRef as the one node a
// signature would hold) to nodes; typeSpecNodes is room for a TypeSpec's own nodes. Nodes is left as it was on failure.
HRESULT AppendTokenSig(IMetaDataImport2* pImport, mdToken token, TypeSig& nodes, TypeSig& typeSpecNodes)
{
    if (TypeFromToken(token) != mdtTypeSpec) {
        nodes.push_back(SigNode{ELEMENT_TYPE_CLASS, token});
        return S_OK;
    }
    PCCOR_SIGNATURE pbSig = nullptr;
    ULONG cbSig = 0;
    const HRESULT hr = pImport->GetTypeSpecFromToken(token, &pbSig, &cbSig);
    if (FAILED(hr))
        return hr;
    if (!DecodeTypeSpecSig(pbSig, cbSig, typeSpecNodes))
        return CLDB_E_FILE_CORRUPT;
    nodes.insert(nodes.end(), typeSpecNodes.begin(), typeSpecNodes.end());
    return S_OK;
}

void ReadGenericParameters(const XamlType& type, OwnShape& out, std::vector<TypeError>& errors)
{
    IMetaDataImport2* pImport = type.Assembly().Import();
    TokenList parameterTokens;
    HRESULT hr = parameterTokens.Collect(pImport, [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pc) {
        return pImport->EnumGenericParams(phEnum, type.Token(), rTokens, cMax, pc);
    });
    if (FAILED(hr))
        AddError(errors, hr, "the generic parameters cannot be listed");
    const std::span<const mdToken> tokens = parameterTokens.Tokens();
    std::vector<std::uint32_t> numbers;
    for (const mdToken token : tokens) {
        std::string name;
        ULONG number = 0;
        hr = ReadName(
            [&](WCHAR* sz, ULONG cch, ULONG* pch) {
                return pImport->GetGenericParamProps(token, &number, nullptr, nullptr, nullptr, sz, cch, pch);
            },
            name);
        if (FAILED(hr)) {
            AddError(errors, hr, "a generic parameter cannot be read");
            continue;
        }
        numbers.push_back(number);
        out.shape.genericParameters.push_back(std::move(name));
    }
    if (numbers.empty())
        return;
    out.parameterNumbers = std::make_unique<std::uint32_t[]>(numbers.size());
    std::copy(numbers.begin(), numbers.end(), out.parameterNumbers.get());
}

} // namespace

void TypeFacts::ComputeOwn(const XamlType& type, OwnShape& out, std::vector<TypeError>& errors)
{
    const XamlAssembly& assembly = type.Assembly();
    IMetaDataImport2* pImport = assembly.Import();
    TypeShape& shape = out.shape;
    shape.isAbstract = (type.Row().flags & kAbstract) != 0;
    shape.isSealed = (type.Row().flags & kSealed) != 0;
    ReadGenericParameters(type, out, errors);
    // Not through OwnContext: that would wait on this very group.
    const GenericContext context = out.Context();

    if (type.Row().enclosing != mdTokenNil) {
        if (const XamlType* enclosing = assembly.TypeAt(type.Row().enclosing))
            shape.declaringType = enclosing->FullName();
        else
            AddError(errors, CLDB_E_RECORD_NOTFOUND, "the declaring type cannot be found");
    }

    TokenList implTokens;
    HRESULT hr = implTokens.Collect(pImport, [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pc) {
        return pImport->EnumInterfaceImpls(phEnum, type.Token(), rTokens, cMax, pc);
    });
    const HRESULT listed = hr;
    const std::span<const mdToken> impls = implTokens.Tokens();

    // Read into lists, then copied into one block (not lists kept per thread: a thread-local object's first
    // use registers its destructor, which glibc cannot do without memory and then aborts the process). A
    // base or interface is nearly always one node: the lists have room for that from the start.
    TypeSig typeSpecNodes, nodes;
    nodes.reserve(impls.size() + 1);
    std::vector<std::uint32_t> starts;
    starts.reserve(impls.size() + 2);
    starts.push_back(0);
    const auto keep = [&] { starts.push_back(static_cast<std::uint32_t>(nodes.size())); };
    // The text of the type appended last, from its first node on; on failure the nodes are cut back there.
    const auto textOf = [&](std::size_t first, std::string& text) {
        const HRESULT read = AppendTypeText(assembly, std::span<const SigNode>(nodes).subspan(first), context, text);
        if (FAILED(read))
            nodes.resize(first);
        return read;
    };
    if (type.Row().extends != mdTokenNil) {
        std::string text;
        hr = AppendTokenSig(pImport, type.Row().extends, nodes, typeSpecNodes);
        if (SUCCEEDED(hr))
            hr = textOf(0, text);
        if (SUCCEEDED(hr))
            shape.base = std::move(text);
        else
            AddError(errors, hr, "the base type cannot be read");
    }
    keep();
    shape.kind = KindOf(type, shape.base);

    if (FAILED(listed))
        AddError(errors, listed, "the interfaces cannot be listed");
    shape.interfaces.reserve(impls.size());
    for (const mdToken impl : impls) {
        mdToken iface = mdTokenNil;
        std::string text;
        const std::size_t first = nodes.size();
        hr = pImport->GetInterfaceImplProps(impl, nullptr, &iface);
        if (SUCCEEDED(hr))
            hr = AppendTokenSig(pImport, iface, nodes, typeSpecNodes);
        if (SUCCEEDED(hr))
            hr = textOf(first, text);
        if (FAILED(hr)) {
            AddError(errors, hr, "an interface cannot be read");
            continue;
        }
        shape.interfaces.push_back(std::move(text));
        keep();
    }
    out.types.Assign(nodes, starts);
}

} // namespace Orvendal::Xaml
