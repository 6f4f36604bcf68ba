#include "Orvendal/xaml/XamlType.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/AssemblyState.h"
#include "Orvendal/xaml/TypeState.h"
#include "Orvendal/xaml/XamlAssembly.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace Orvendal::Xaml {
namespace {

// The object slot points at, made by the first thread to ask; a thread that loses the race frees its own.
template <class T>
T& MadeOnce(std::atomic<T*>& slot)
{
    T* held = slot.load(std::memory_order_acquire);
    if (held != nullptr)
        return *held;
    auto made = std::make_unique<T>();
    if (slot.compare_exchange_strong(held, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *held;
}

} // namespace

// A group's value, computed on first use; what it meets that cannot be read is kept under its index.
template <class T, class Compute>
const T& TypeFacts::Once(const XamlType& type, T XamlType::State::*group, std::uint8_t index, Compute compute)
{
    XamlType::State& state = type.Facts();
    T& value = state.*group;
    state.once[index].Ensure([&] {
        // A computation that threw is made again from nothing rather than from what the failed one left.
        value = T{};
        std::vector<TypeError> errors;
        compute(type, value, errors);
        if (errors.empty())
            return;
        XamlType::State::ErrorList& list = state.Errors();
        std::lock_guard lock(list.mutex);
        for (TypeError& error : errors)
            list.errors.emplace_back(static_cast<XamlType::State::GroupIndex>(index), std::move(error));
    });
    return value;
}

namespace {

// These tests decide what OnceSparse throws away. A field added to the struct needs a test here
// too, or a value in which only that field is set would read back as the default.
bool IsEmpty(const OwnMarkup& markup)
{
    return markup.texts.empty() && !markup.whitespaceSignificantCollection && !markup.trimSurroundingWhitespace &&
           !markup.usableDuringInitialization && markup.contentWrappers.empty() && !markup.flags;
}

// ELEMENT_TYPE_END stands for no underlying type, so an enum without values is still kept once its
// underlying type is known.
bool IsEmpty(const OwnFields& fields)
{
    return fields.enumValues.values.empty() && !fields.enumValues.flags && fields.underlying == ELEMENT_TYPE_END &&
           fields.dependencyPropertyNames.names.empty();
}

bool IsEmpty(const OwnProperties& properties)
{
    return properties.listed.empty() && properties.dependencyPropertyNames.names.empty() && !properties.contentProperty;
}

bool IsEmpty(const CollectionFacts& collection)
{
    return collection.kind == CollectionKind::None && !collection.itemType && !collection.keyType;
}

bool IsEmpty(const ConstructionFacts& construction)
{
    return !construction.constructible && construction.constructors.empty();
}

bool IsEmpty(const MemberLists& members)
{
    return members.properties.empty() && members.events.empty() && members.attachedProperties.empty() &&
           members.attachedEvents.empty();
}

} // namespace

// For groups that are empty on many types: the state holds a null pointer in place of an empty
// value, and callers get a shared static default. A type whose collection kind is None, with no
// item or key type, costs one pointer. The null is not mistaken for "not computed yet", because
// the once slot records that separately.
template <class T, class Compute>
const T& TypeFacts::OnceSparse(const XamlType& type, std::unique_ptr<const T> XamlType::State::*group,
                               std::uint8_t index, Compute compute)
{
    static const T kEmpty{};
    const auto& held = Once(type, group, index,
                            [&](const XamlType& of, std::unique_ptr<const T>& out, std::vector<TypeError>& errors) {
                                T value{};
                                compute(of, value, errors);
                                if (!IsEmpty(value))
                                    out = std::make_unique<const T>(std::move(value));
                            });
    return held ? *held : kEmpty;
}

XamlType::State::ErrorList& XamlType::State::Errors()
{
    return MadeOnce(errorList);
}

std::string_view ToString(TypeKind kind) noexcept
{
    switch (kind) {
    case TypeKind::Class: return "class";
    case TypeKind::Struct: return "struct";
    case TypeKind::Enum: return "enum";
    case TypeKind::Interface: return "interface";
    case TypeKind::Delegate: return "delegate";
    }
    // Reached only by a value outside the enumerators, such as a bad cast. With no default label
    // in the switch, a compiler can warn when a new enumerator is not handled.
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

XamlType::XamlType(const XamlAssembly& assembly, const XamlTypeRow& row)
    : m_pAssembly(&assembly),
      m_pRow(&row)
{
}

XamlType::~XamlType()
{
    delete m_pState.load(std::memory_order_acquire);
}

XamlType::State& XamlType::Facts() const
{
    return MadeOnce(m_pState);
}

const TypeShape& XamlType::Shape() const
{
    return TypeFacts::Own(*this).shape;
}

// A separate group from the ChainFacts behind TypeFacts::Chain: it has its own slot, and its
// errors carry kBaseChain, not kChain.
const BaseChain& XamlType::Chain() const
{
    return TypeFacts::Once(*this, &State::baseChain, State::kBaseChain, TypeFacts::ComputeBaseChain);
}

// The group's value is a pointer, and null means there is nothing to report; callers get an empty
// static object, so they need no null check.
const MarkupAttributes& XamlType::Markup() const
{
    static const MarkupAttributes kNone;
    const MarkupAttributes* markup = TypeFacts::Markup(*this);
    return markup ? *markup : kNone;
}

bool XamlType::IsMarkupExtension() const
{
    return TypeFacts::Once(*this, &State::markupExtension, State::kMarkupExtension, TypeFacts::ComputeMarkupExtension);
}

const CollectionFacts& XamlType::Collection() const
{
    return TypeFacts::OnceSparse(*this, &State::collection, State::kCollection, TypeFacts::ComputeCollection);
}

const ConstructionFacts& XamlType::Construction() const
{
    return TypeFacts::OnceSparse(*this, &State::construction, State::kConstruction, TypeFacts::ComputeConstruction);
}

const EnumFacts& XamlType::Enum() const
{
    static const EnumFacts kNone;
    const EnumFacts* facts = TypeFacts::Once(*this, &State::enumFacts, State::kEnum, TypeFacts::ComputeEnum).value;
    return facts ? *facts : kNone;
}

const MemberLists& XamlType::Members() const
{
    return TypeFacts::OnceSparse(*this, &State::members, State::kMembers, TypeFacts::ComputeMembers);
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
    State& state = Facts();
    std::vector<std::pair<State::GroupIndex, TypeError>> marked;
    if (State::ErrorList* list = state.errorList.load(std::memory_order_acquire)) {
        std::lock_guard lock(list->mutex);
        marked = list->errors;
    }
    // By group, so that the list does not depend on which query came first or on which thread.
    std::stable_sort(marked.begin(), marked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TypeError> errors;
    for (auto& [group, error] : marked)
        errors.push_back(std::move(error));
    return errors;
}

const OwnShape& TypeFacts::Own(const XamlType& type)
{
    return TypeFacts::Once(type, &XamlType::State::own, XamlType::State::kOwn, ComputeOwn);
}

const ChainFacts& TypeFacts::Chain(const XamlType& type)
{
    return TypeFacts::Once(type, &XamlType::State::chain, XamlType::State::kChain, ComputeChain);
}

const MarkupAttributes* TypeFacts::Markup(const XamlType& type)
{
    return TypeFacts::Once(type, &XamlType::State::markup, XamlType::State::kMarkup, ComputeMarkup).value;
}

bool TypeFacts::Known(const XamlType& type, std::uint8_t group)
{
    const XamlType::State* state = type.m_pState.load(std::memory_order_acquire);
    return state != nullptr && state->once[group].Done();
}

bool TypeFacts::MarkupKnown(const XamlType& type)
{
    return Known(type, XamlType::State::kMarkup);
}

const OwnMarkup& TypeFacts::OwnMarkupOf(const XamlType& type)
{
    return TypeFacts::OnceSparse(type, &XamlType::State::ownMarkup, XamlType::State::kOwnMarkup, ComputeOwnMarkup);
}

const OwnMethods& TypeFacts::Methods(const XamlType& type)
{
    return TypeFacts::Once(type, &XamlType::State::methods, XamlType::State::kMethods, ComputeMethods);
}

const OwnFields& TypeFacts::Fields(const XamlType& type)
{
    return TypeFacts::OnceSparse(type, &XamlType::State::fields, XamlType::State::kFields, ComputeFields);
}

const OwnProperties& TypeFacts::Properties(const XamlType& type)
{
    return TypeFacts::OnceSparse(type, &XamlType::State::properties, XamlType::State::kProperties, ComputeProperties);
}

void TypeFacts::CopyChainErrors(const XamlType& from, std::vector<TypeError>& errors)
{
    const XamlType::State* state = from.m_pState.load(std::memory_order_acquire);
    XamlType::State::ErrorList* list = state != nullptr ? state->errorList.load(std::memory_order_acquire) : nullptr;
    if (list == nullptr)
        return;
    std::lock_guard lock(list->mutex);
    for (const auto& [index, error] : list->errors)
        if (index == XamlType::State::kChain)
            errors.push_back(error);
}

const InterfaceSet& TypeFacts::Interfaces(const XamlType& type)
{
    return TypeFacts::Once(type, &XamlType::State::interfaces, XamlType::State::kInterfaces, ComputeInterfaces);
}

// The memos are shared by the types of the assembly and can be changed through a const assembly,
// since constness does not pass through its state pointer.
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
    return TypeFacts::Own(type).Context();
}

// On failure out is left empty, even if part of the text had been appended, and one error is
// added. The message joins what and name directly, so what must end in a space: "property " and
// "Title" give "the type of property Title cannot be read".
bool OwnTypeText(const XamlType& type, std::span<const SigNode> sig, std::string& out, std::vector<TypeError>& errors,
                 std::string_view what, std::string_view name)
{
    out.clear();
    const HRESULT hr = AppendTypeText(type.Assembly(), sig, OwnContext(type), out);
    if (SUCCEEDED(hr))
        return true;
    AddError(errors, hr, "the type of " + std::string(what) + std::string(name) + " cannot be read");
    out.clear();
    return false;
}

// Null covers three cases: the signature names no type, its token is neither a TypeDef nor a
// TypeRef, or the type cannot be found.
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

HRESULT Reach(const XamlType& from, std::span<const std::string_view> arguments, std::span<const SigNode> sig,
              ReachedType& out)
{
    const GenericContext context = TypeFacts::Own(from).Context(arguments);
    const XamlAssembly& assembly = from.Assembly();
    out = ReachedType{};
    // Most bases and interfaces are plain types whose text the file keeps: nothing to make or keep again.
    if (const std::optional<std::string_view> kept = KeptTypeText(assembly, sig)) {
        out.text = *kept;
        out.type = ResolveSigType(assembly, sig);
        return S_OK;
    }
    TextPool& texts = TypeFacts::Memos(assembly).texts;
    std::string text;
    HRESULT hr = AppendTypeText(assembly, sig, context, text);
    if (FAILED(hr))
        return hr;
    out.text = texts.Intern(text);
    const SigNode* named = NamedTypeNode(sig);
    if (named != nullptr && sig[0].type == ELEMENT_TYPE_GENERICINST) {
        text.clear();
        hr = AppendTokenText(assembly, named->value, context, text);
        if (FAILED(hr))
            return hr;
        out.definition = texts.Intern(text);
        // The arguments follow the generic type's node, one whole type each.
        std::span<const SigNode> rest = sig.subspan(2);
        for (std::uint32_t i = 0; i < sig[0].value && !rest.empty(); ++i) {
            const std::size_t length = TypeSigLength(rest);
            if (length == 0)
                return CLDB_E_FILE_CORRUPT;
            text.clear();
            hr = AppendTypeText(assembly, rest.first(length), context, text);
            if (FAILED(hr))
                return hr;
            out.arguments.push_back(texts.Intern(text));
            rest = rest.subspan(length);
        }
    }
    out.type = ResolveSigType(assembly, sig);
    return S_OK;
}

} // namespace Orvendal::Xaml
