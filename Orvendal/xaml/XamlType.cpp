#include "Orvendal/xaml/XamlType.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/AssemblyState.h"
#include "Orvendal/xaml/TypeState.h"
#include "Orvendal/xaml/XamlAssembly.h"

namespace Orvendal::Xaml {
namespace {

template <class T, class Compute>
const T& Once(const XamlType& type, Group<T>& group, Compute compute)
{
    return group.Get([&](T& value, std::vector<TypeError>& errors) { compute(type, value, errors); });
}

template <class T>
void AppendErrors(const Group<T>& group, std::vector<TypeError>& out)
{
    out.insert(out.end(), group.errors.begin(), group.errors.end());
}

} // namespace

std::string_view ToString(TypeKind kind) noexcept
{
    switch (kind) {
    case TypeKind::Class: return "class";
    case TypeKind::Struct: return "struct";
    case TypeKind::Enum: return "enum";
    case TypeKind::Interface: return "interface";
    case TypeKind::Delegate: return "delegate";
    }
    return "class";
}

std::string_view ToString(CollectionKind kind) noexcept
{
    switch (kind) {
    case CollectionKind::None: return "none";
    case CollectionKind::Collection: return "collection";
    case CollectionKind::Dictionary: return "dictionary";
    }
    return "none";
}

XamlType::XamlType(const XamlAssembly& assembly, XamlTypeRow row)
    : m_pAssembly(&assembly),
      m_Row(std::move(row)),
      m_pState(std::make_unique<State>())
{
}

XamlType::~XamlType() = default;

const TypeShape& XamlType::Shape() const
{
    return TypeFacts::Own(*this).shape;
}

const BaseChain& XamlType::Chain() const
{
    return TypeFacts::Chain(*this).chain;
}

const MarkupAttributes& XamlType::Markup() const
{
    return Once(*this, m_pState->markup, TypeFacts::ComputeMarkup);
}

bool XamlType::IsMarkupExtension() const
{
    return Once(*this, m_pState->markupExtension, TypeFacts::ComputeMarkupExtension);
}

const CollectionFacts& XamlType::Collection() const
{
    return Once(*this, m_pState->collection, TypeFacts::ComputeCollection);
}

const ConstructionFacts& XamlType::Construction() const
{
    return Once(*this, m_pState->construction, TypeFacts::ComputeConstruction);
}

const EnumFacts& XamlType::Enum() const
{
    return Once(*this, m_pState->enumFacts, TypeFacts::ComputeEnum);
}

const MemberLists& XamlType::Members() const
{
    return Once(*this, m_pState->members, TypeFacts::ComputeMembers);
}

std::vector<TypeError> XamlType::Errors() const
{
    Shape();
    Chain();
    Markup();
    IsMarkupExtension();
    Collection();
    Construction();
    Enum();
    Members();
    const State& state = *m_pState;
    std::vector<TypeError> errors;
    AppendErrors(state.own, errors);
    AppendErrors(state.chain, errors);
    AppendErrors(state.ownMarkup, errors);
    AppendErrors(state.markup, errors);
    AppendErrors(state.markupExtension, errors);
    AppendErrors(state.interfaces, errors);
    AppendErrors(state.methods, errors);
    AppendErrors(state.fields, errors);
    AppendErrors(state.properties, errors);
    AppendErrors(state.collection, errors);
    AppendErrors(state.construction, errors);
    AppendErrors(state.enumFacts, errors);
    AppendErrors(state.members, errors);
    return errors;
}

const OwnShape& TypeFacts::Own(const XamlType& type)
{
    return Once(type, type.m_pState->own, ComputeOwn);
}

const ChainFacts& TypeFacts::Chain(const XamlType& type)
{
    return Once(type, type.m_pState->chain, ComputeChain);
}

const OwnMarkup& TypeFacts::OwnMarkupOf(const XamlType& type)
{
    return Once(type, type.m_pState->ownMarkup, ComputeOwnMarkup);
}

const OwnMethods& TypeFacts::Methods(const XamlType& type)
{
    return Once(type, type.m_pState->methods, ComputeMethods);
}

const OwnFields& TypeFacts::Fields(const XamlType& type)
{
    return Once(type, type.m_pState->fields, ComputeFields);
}

const OwnProperties& TypeFacts::Properties(const XamlType& type)
{
    return Once(type, type.m_pState->properties, ComputeProperties);
}

const InterfaceSet& TypeFacts::Interfaces(const XamlType& type)
{
    return Once(type, type.m_pState->interfaces, ComputeInterfaces);
}

AssemblyMemos& TypeFacts::Memos(const XamlAssembly& assembly)
{
    return assembly.m_pState->memos;
}

void AddError(std::vector<TypeError>& errors, HRESULT hr, std::string message)
{
    errors.push_back(TypeError{hr, std::move(message)});
}

GenericContext OwnContext(const XamlType& type)
{
    return GenericContext{{}, TypeFacts::Own(type).genericParameters};
}

bool OwnTypeText(const XamlType& type, std::span<const SigNode> sig, std::string& out, std::vector<TypeError>& errors,
                 std::string_view what)
{
    out.clear();
    const HRESULT hr = AppendTypeText(type.Assembly(), sig, OwnContext(type), out);
    if (SUCCEEDED(hr))
        return true;
    AddError(errors, hr, "the type of " + std::string(what) + " cannot be read");
    out.clear();
    return false;
}

const XamlType* ResolveSigType(const XamlAssembly& assembly, std::span<const SigNode> sig)
{
    const SigNode* named = NamedTypeNode(sig);
    if (named == nullptr)
        return nullptr;
    const mdToken token = named->value;
    if (TypeFromToken(token) != mdtTypeDef && TypeFromToken(token) != mdtTypeRef)
        return nullptr;
    return assembly.ResolveType(token);
}

HRESULT Reach(const XamlType& from, std::span<const std::string> arguments, std::span<const SigNode> sig,
              ReachedType& out)
{
    const GenericContext context{arguments, TypeFacts::Own(from).genericParameters};
    const XamlAssembly& assembly = from.Assembly();
    out = ReachedType{};
    HRESULT hr = AppendTypeText(assembly, sig, context, out.text);
    if (FAILED(hr))
        return hr;
    const SigNode* named = NamedTypeNode(sig);
    if (named == nullptr) {
        out.definition = out.text;
        return S_OK;
    }
    hr = AppendTokenText(assembly, named->value, context, out.definition);
    if (FAILED(hr))
        return hr;
    if (sig[0].type == ELEMENT_TYPE_GENERICINST) {
        // The arguments follow the generic type's node, one whole type each.
        std::span<const SigNode> rest = sig.subspan(2);
        for (std::uint32_t i = 0; i < sig[0].value && !rest.empty(); ++i) {
            const std::size_t length = TypeSigLength(rest);
            if (length == 0)
                return CLDB_E_FILE_CORRUPT;
            std::string argument;
            hr = AppendTypeText(assembly, rest.first(length), context, argument);
            if (FAILED(hr))
                return hr;
            out.arguments.push_back(std::move(argument));
            rest = rest.subspan(length);
        }
    }
    out.type = ResolveSigType(assembly, sig);
    return S_OK;
}

} // namespace Orvendal::Xaml
