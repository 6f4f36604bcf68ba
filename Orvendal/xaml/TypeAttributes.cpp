#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/xaml/MetadataCalls.h"
#include "Orvendal/xaml/TypeState.h"
#include "Orvendal/xaml/XamlAssembly.h"

#include <span>
#include <vector>

namespace Orvendal::Xaml {
namespace {

constexpr std::string_view kFlagsAttribute = "System.FlagsAttribute";

// The class, role and signature of an attribute's constructor, a MemberRef or a MethodDef.
AttributeConstructor ReadConstructor(const XamlAssembly& assembly, mdToken constructor)
{
    IMetaDataImport2* pImport = assembly.Import();
    AttributeConstructor read;
    PCCOR_SIGNATURE pbSig = nullptr;
    ULONG cbSig = 0;
    if (TypeFromToken(constructor) == mdtMemberRef) {
        mdToken parent = mdTokenNil;
        read.hr = pImport->GetMemberRefProps(constructor, &parent, nullptr, 0, nullptr, &pbSig, &cbSig);
        // A generic attribute's class is a TypeSpec: no dialect names one.
        if (SUCCEEDED(read.hr) && (TypeFromToken(parent) == mdtTypeRef || TypeFromToken(parent) == mdtTypeDef))
            read.hr = AppendTokenText(assembly, parent, GenericContext{}, read.className);
    } else if (TypeFromToken(constructor) == mdtMethodDef) {
        mdTypeDef owner = mdTokenNil;
        read.hr = pImport->GetMethodProps(constructor, &owner, nullptr, 0, nullptr, nullptr, &pbSig, &cbSig, nullptr,
                                          nullptr);
        const XamlType* ownerType = SUCCEEDED(read.hr) ? assembly.TypeAt(owner) : nullptr;
        if (ownerType != nullptr)
            read.className = ownerType->FullName();
        else if (SUCCEEDED(read.hr))
            read.hr = CLDB_E_RECORD_NOTFOUND;
    } else {
        read.hr = E_INVALIDARG;
    }
    read.role = DialectRoleOf(read.className);
    read.isFlags = read.className == kFlagsAttribute;
    // The signature is decoded only for an attribute that can be visited, so a damaged one on any
    // other attribute raises no error.
    if (read.role || read.isFlags)
        read.signatureRead = DecodeMethodSig(pbSig, cbSig, read.signature);
    return read;
}

// ELEMENT_TYPE_END is the answer both for a type that was not found and for one that is not an
// enum.
CorElementType EnumKind(const XamlType* type)
{
    if (type == nullptr || TypeFacts::Own(*type).shape.kind != TypeKind::Enum)
        return ELEMENT_TYPE_END;
    return TypeFacts::Fields(*type).underlying;
}

} // namespace

void ForEachRecognisedAttribute(const XamlType& owner, mdToken parent,
                                FunctionRef<void(const RecognisedAttribute&)> visit, std::vector<TypeError>& errors)
{
    const XamlAssembly& assembly = owner.Assembly();
    IMetaDataImport2* pImport = assembly.Import();
    TokenList read;
    HRESULT hr = read.Collect(pImport, [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
        return pImport->EnumCustomAttributes(phEnum, parent, mdTokenNil, rTokens, cMax, pcTokens);
    });
    if (FAILED(hr))
        AddError(errors, hr, "the custom attributes cannot be listed");
    const std::span<const mdToken> attributes = read.Tokens();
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

    AssemblyMemos& memos = TypeFacts::Memos(assembly);
    for (const mdToken attribute : attributes) {
        mdToken constructor = mdTokenNil;
        const void* pBlob = nullptr;
        ULONG cbBlob = 0;
        hr = pImport->GetCustomAttributeProps(attribute, nullptr, &constructor, &pBlob, &cbBlob);
        const AttributeConstructor* known = nullptr;
        if (SUCCEEDED(hr)) {
            known =
                &memos.attributeConstructors.Get(constructor, [&] { return ReadConstructor(assembly, constructor); });
            hr = known->hr;
        }
        if (FAILED(hr)) {
            AddError(errors, hr, "a custom attribute cannot be read");
            continue;
        }
        if (!known->role && !known->isFlags)
            continue;
        const std::string& className = known->className;
        const MethodSig& signature = known->signature;
        AttributeArguments arguments;
        if (!known->signatureRead) {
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
        visit(RecognisedAttribute{known->role, signature, arguments});
    }
}

} // namespace Orvendal::Xaml
