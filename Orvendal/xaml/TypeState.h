#pragma once

// The facts of a XamlType, in groups computed once each. A group reads other types only through groups
// below it, so no computation ever waits on a group of its own kind, also where a damaged file makes the
// base types a cycle:
//   level 0, from the type's own rows: Own (shape), OwnMarkup, OwnMethods, OwnFields, OwnProperties,
//            and Construction and Enum, which need nothing else;
//   level 1: Chain, from the Own groups of each base in turn;
//   level 2: Interfaces (the chain and every interface reached, after substitution), Markup;
//   level 3: IsMarkupExtension, Collection, Members.

#include "Orvendal/xaml/AssemblyMemos.h"
#include "Orvendal/xaml/AttributeArguments.h"
#include "Orvendal/xaml/Dialects.h"
#include "Orvendal/xaml/Signature.h"
#include "Orvendal/xaml/TypeNames.h"
#include "Orvendal/xaml/XamlType.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Orvendal::Xaml {

// A group of facts and the errors met computing it. Computed once: the first thread to ask computes it, the
// others wait for it. Not std::call_once, which costs a system call for every first run, and a schema
// runs hundreds of thousands of them.
template <class T>
struct Group {
    enum : std::uint8_t { kEmpty, kComputing, kDone };

    template <class Compute>
    const T& Get(Compute compute)
    {
        std::uint8_t seen = state.load(std::memory_order_acquire);
        while (seen != kDone) {
            if (seen == kEmpty && state.compare_exchange_strong(seen, kComputing, std::memory_order_acquire)) {
                try {
                    compute(value, errors);
                } catch (...) {
                    state.store(kEmpty, std::memory_order_release);
                    state.notify_all();
                    throw;
                }
                state.store(kDone, std::memory_order_release);
                state.notify_all();
                break;
            }
            if (seen == kComputing)
                state.wait(kComputing, std::memory_order_acquire);
            seen = state.load(std::memory_order_acquire);
        }
        return value;
    }

    std::atomic<std::uint8_t> state{kEmpty};
    T value{};
    std::vector<TypeError> errors;
};

struct OwnShape {
    TypeShape shape;
    std::vector<GenericParameterName> genericParameters;
    TypeSig base; // empty without a base
    std::vector<TypeSig> interfaces;
};

// A type reached along the chain or through an interface, with the arguments its own generic parameters
// stand for there.
struct ReachedType {
    const XamlType* type = nullptr; // null where it cannot be found
    std::vector<std::string> arguments;
    std::string text;       // as an answer writes it, arguments substituted
    std::string definition; // the generic definition's text (the text itself for a type that is not generic)
};

struct ChainFacts {
    BaseChain chain;
    std::vector<ReachedType> links; // each base, nearest first; the last may be one that cannot be found
};

// The values the type's own attributes give; null where none gives one, so that the chain may.
struct OwnMarkup {
    std::optional<std::string> contentProperty;
    std::optional<std::string> runtimeNameProperty;
    std::optional<std::string> xmlLangProperty;
    std::optional<std::string> uidProperty;
    std::optional<std::string> dictionaryKeyProperty;
    std::optional<std::string> typeConverter;
    std::optional<std::string> valueSerializer;
    std::optional<std::string> createFromString;
    std::optional<std::string> markupExtensionReturnType;
    std::optional<bool> whitespaceSignificantCollection;
    std::optional<bool> trimSurroundingWhitespace;
    std::optional<bool> usableDuringInitialization;
    std::vector<std::optional<std::string>> contentWrappers;
    bool flags = false;
};

enum class MethodRole : std::uint8_t { Constructor, Add, GetEnumerator, Static };

// The public methods the facts look at: instance constructors, Add and GetEnumerator(), and the static
// non-generic candidates for attached members.
struct MethodInfo {
    MethodRole role = MethodRole::Static;
    std::string name;
    MethodSig sig;
};

struct OwnMethods {
    std::vector<MethodInfo> methods; // in table order
};

struct OwnFields {
    EnumFacts enumValues;                                    // flags left for Enum to fill
    CorElementType underlying = ELEMENT_TYPE_END;            // an enum's value__ type
    std::unordered_set<std::string> dependencyPropertyNames; // public static fields of a dependency-property type
};

struct OwnProperties {
    std::vector<XamlProperty> listed; // the ones markup sees, in table order; dependencyProperty left for Members
    std::unordered_set<std::string> dependencyPropertyNames; // public static properties of such a type
    std::optional<std::string> contentProperty;              // the last property that carries a content attribute
};

// "Among its interfaces": the type, its chain and every interface reached, each text once. Where the base
// is not an instantiation and the chain is whole, the base's own set is the same read through this type,
// so it is shared rather than walked again.
struct InterfaceSet {
    std::vector<ReachedType> types; // those not in the inherited set
    const InterfaceSet* inherited = nullptr;

    bool Contains(std::string_view text) const
    {
        for (const InterfaceSet* set = this; set != nullptr; set = set->inherited)
            for (const ReachedType& reached : set->types)
                if (reached.text == text)
                    return true;
        return false;
    }

    // Whether pred holds for any type of the set.
    template <class Pred>
    bool Any(Pred pred) const
    {
        for (const InterfaceSet* set = this; set != nullptr; set = set->inherited)
            for (const ReachedType& reached : set->types)
                if (pred(reached))
                    return true;
        return false;
    }
};

// Reads the groups of any type; XamlType's public accessors are built on it.
struct TypeFacts {
    static const OwnShape& Own(const XamlType& type);
    static const ChainFacts& Chain(const XamlType& type);
    static const OwnMarkup& OwnMarkupOf(const XamlType& type);
    static const OwnMethods& Methods(const XamlType& type);
    static const OwnFields& Fields(const XamlType& type);
    static const OwnProperties& Properties(const XamlType& type);
    static const InterfaceSet& Interfaces(const XamlType& type);
    // What is read once for a whole file.
    static AssemblyMemos& Memos(const XamlAssembly& assembly);

    // The computations, each given its group's value and error list.
    static void ComputeOwn(const XamlType& type, OwnShape& out, std::vector<TypeError>& errors);
    static void ComputeChain(const XamlType& type, ChainFacts& out, std::vector<TypeError>& errors);
    static void ComputeOwnMarkup(const XamlType& type, OwnMarkup& out, std::vector<TypeError>& errors);
    static void ComputeMarkup(const XamlType& type, MarkupAttributes& out, std::vector<TypeError>& errors);
    static void ComputeMethods(const XamlType& type, OwnMethods& out, std::vector<TypeError>& errors);
    static void ComputeFields(const XamlType& type, OwnFields& out, std::vector<TypeError>& errors);
    static void ComputeProperties(const XamlType& type, OwnProperties& out, std::vector<TypeError>& errors);
    static void ComputeInterfaces(const XamlType& type, InterfaceSet& out, std::vector<TypeError>& errors);
    static void ComputeMarkupExtension(const XamlType& type, bool& out, std::vector<TypeError>& errors);
    static void ComputeCollection(const XamlType& type, CollectionFacts& out, std::vector<TypeError>& errors);
    static void ComputeConstruction(const XamlType& type, ConstructionFacts& out, std::vector<TypeError>& errors);
    static void ComputeEnum(const XamlType& type, EnumFacts& out, std::vector<TypeError>& errors);
    static void ComputeMembers(const XamlType& type, MemberLists& out, std::vector<TypeError>& errors);
};

struct XamlType::State {
    Group<OwnShape> own;
    Group<ChainFacts> chain;
    Group<OwnMarkup> ownMarkup;
    Group<MarkupAttributes> markup;
    Group<bool> markupExtension;
    Group<OwnMethods> methods;
    Group<OwnFields> fields;
    Group<OwnProperties> properties;
    Group<InterfaceSet> interfaces;
    Group<CollectionFacts> collection;
    Group<ConstructionFacts> construction;
    Group<EnumFacts> enumFacts;
    Group<MemberLists> members;
};

// Helpers the computations share.

// Records a failure of the group being computed.
void AddError(std::vector<TypeError>& errors, HRESULT hr, std::string message);

// The context in which a type's own signatures print: its own generic parameters by name.
GenericContext OwnContext(const XamlType& type);

// The canonical text of one of the type's own signature types; on failure, an error and false.
bool OwnTypeText(const XamlType& type, std::span<const SigNode> sig, std::string& out, std::vector<TypeError>& errors,
                 std::string_view what);

// The type a signature type names (through an instantiation, its generic definition), found from the
// assembly whose signature it is; null for other forms and for types that cannot be found.
const XamlType* ResolveSigType(const XamlAssembly& assembly, std::span<const SigNode> sig);

// Reaches the type a signature of `from` names, read where from's parameters stand for `arguments`: its
// text, definition, type and its own arguments. False when a token cannot be read.
HRESULT Reach(const XamlType& from, std::span<const std::string> arguments, std::span<const SigNode> sig,
              ReachedType& out);

// An attribute of one of the type's rows whose class a dialect names (or System.FlagsAttribute, which has
// no role), with its arguments read by its constructor's signature.
struct RecognisedAttribute {
    std::optional<DialectRole> role;
    const MethodSig& constructor;
    const AttributeArguments& arguments;
};

// Calls visit for each recognised attribute of parent (the type itself or one of its members), in table
// order. An attribute whose arguments cannot be read is an error and is not visited.
void ForEachRecognisedAttribute(const XamlType& owner, mdToken parent,
                                const std::function<void(const RecognisedAttribute&)>& visit,
                                std::vector<TypeError>& errors);

// True for a public method, field or accessor (the access bits of their flags).
constexpr bool IsPublicMember(DWORD flags) noexcept
{
    return (flags & 0x0007u) == 0x0006u;
}
constexpr bool IsStaticMember(DWORD flags) noexcept
{
    return (flags & 0x0010u) != 0;
}

} // namespace Orvendal::Xaml
