#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/xaml/MetadataCalls.h"
#include "Orvendal/xaml/TypeState.h"
#include "Orvendal/xaml/XamlAssembly.h"

namespace Orvendal::Xaml {
namespace {

constexpr std::string_view kFlagsAttribute = "System.FlagsAttribute";

// The class and signature of an attribute's constructor, a MemberRef or a MethodDef.
HRESULT ConstructorOf(const XamlAssembly& assembly, mdToken constructor, std::string& className,
                      PCCOR_SIGNATURE& pbSig, ULONG& cbSig)
{
    IMetaDataImport2* pImport = assembly.Import();
    className.clear();
    if (TypeFromToken(constructor) == mdtMemberRef) {
        mdToken parent = mdTokenNil;
        HRESULT hr = pImport->GetMemberRefProps(constructor, &parent, nullptr, 0, nullptr, &pbSig, &cbSig);
        if (FAILED(hr))
            return hr;
        // A generic attribute's class is a TypeSpec: no dialect names one.
        if (TypeFromToken(parent) != mdtTypeRef && TypeFromToken(parent) != mdtTypeDef)
            return S_OK;
        return AppendTokenText(assembly, parent, GenericContext{}, className);
    }
    if (TypeFromToken(constructor) == mdtMethodDef) {
        mdTypeDef owner = mdTokenNil;
        HRESULT hr = pImport->GetMethodProps(constructor, &owner, nullptr, 0, nullptr, nullptr, &pbSig, &cbSig,
                                             nullptr, nullptr);
        if (FAILED(hr))
            return hr;
        const XamlType* ownerType = assembly.TypeAt(owner);
        if (ownerType == nullptr)
            return CLDB_E_RECORD_NOTFOUND;
        className = ownerType->FullName();
        return S_OK;
    }
    return E_INVALIDARG;
}

CorElementType EnumKind(const XamlType* type)
{
    if (type == nullptr || TypeFacts::Own(*type).shape.kind != TypeKind::Enum)
        return ELEMENT_TYPE_END;
    return TypeFacts::Fields(*type).underlying;
}

} // namespace

void ForEachRecognisedAttribute(const XamlType& owner, mdToken parent,
                                const std::function<void(const RecognisedAttribute&)>& visit,
                                std::vector<TypeError>& errors)
{
    const XamlAssembly& assembly = owner.Assembly();
    IMetaDataImport2* pImport = assembly.Import();
    std::vector<mdToken> attributes;
    HRESULT hr = CollectTokens(
        pImport,
        [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pc) {
            return pImport->EnumCustomAttributes(phEnum, parent, mdTokenNil, rTokens, cMax, pc);
        },
        attributes);
    if (FAILED(hr))
        AddError(errors, hr, "the custom attributes cannot be listed");
    if (attributes.empty())
        return;

    // A constructor parameter of a class or value type is a System.Type (stored as its name) or an enum,
    // stored as its underlying integer.
    const ParameterKindOf parameterKind = [&](const SigNode& node) {
        std::string text;
        if (SUCCEEDED(AppendTokenText(assembly, node.value, GenericContext{}, text)) && text == "System.Type")
            return ELEMENT_TYPE_STRING;
        return EnumKind(ResolveSigType(assembly, std::span(&node, 1)));
    };
    // A named enum argument names its type as serialized text, "Ns.Outer+Inner, Assembly...".
    const EnumKindOf enumKind = [&](std::string_view serialized) {
        std::string name(serialized.substr(0, serialized.find(',')));
        for (char& c : name)
            if (c == '+')
                c = '/';
        return EnumKind(assembly.FindType(name));
    };

    std::string className;
    for (const mdToken attribute : attributes) {
        mdToken constructor = mdTokenNil;
        const void* pBlob = nullptr;
        ULONG cbBlob = 0;
        PCCOR_SIGNATURE pbSig = nullptr;
        ULONG cbSig = 0;
        hr = pImport->GetCustomAttributeProps(attribute, nullptr, &constructor, &pBlob, &cbBlob);
        if (SUCCEEDED(hr))
            hr = ConstructorOf(assembly, constructor, className, pbSig, cbSig);
        if (FAILED(hr)) {
            AddError(errors, hr, "a custom attribute cannot be read");
            continue;
        }
        const std::optional<DialectRole> role = DialectRoleOf(className);
        if (!role && className != kFlagsAttribute)
            continue;
        MethodSig signature;
        AttributeArguments arguments;
        if (!DecodeMethodSig(pbSig, cbSig, signature)) {
            AddError(errors, CLDB_E_FILE_CORRUPT, "the constructor signature of " + className + " is damaged");
            continue;
        }
        hr = DecodeAttributeArguments(pBlob, cbBlob, signature, parameterKind, enumKind, arguments);
        if (FAILED(hr)) {
            AddError(errors, hr,
                     hr == E_FAIL ? "an argument of " + className + " has a type whose size is not known"
                                  : "the arguments of " + className + " are damaged");
            continue;
        }
        visit(RecognisedAttribute{role, signature, arguments});
    }
}

} // namespace Orvendal::Xaml
