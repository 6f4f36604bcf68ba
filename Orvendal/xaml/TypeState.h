#pragma once

// The facts of a XamlType, in groups computed once each. A group reads other types only through groups
// below it, or through the same group of its base where the walk from that base never comes back to the
// type, so no computation ever waits on a group that its own thread is computing, also where a damaged file
// makes the base types a cycle:
//   level 0, from the type's own rows: Own (shape), OwnMethods, OwnFields, OwnProperties, then OwnMarkup,
//            Construction and Enum; an attribute argument of an enum type reads that enum's Own and
//            OwnFields, which read no attributes;
//   level 1: Chain, from the Own group of each base in turn and the Chain of a base it shares; BaseChain,
//            the chain's texts laid out for Chain();
//   level 2: Interfaces (the type, its chain and every interface reached, after substitution) and Markup,
//            each sharing the base's where the chain allows (see InterfaceSet and ComputeMarkup);
//   level 3: IsMarkupExtension, Collection, Members.
// A group shared with the base is made for the bases first, the farthest first (FarthestFirst), so that
// no computation recurses down a long chain.

#include "Orvendal/support/FunctionRef.h"
#include "Orvendal/xaml/AssemblyMemos.h"
#include "Orvendal/xaml/AttributeArguments.h"
#include "Orvendal/xaml/Dialects.h"
#include "Orvendal/xaml/InterfaceMarks.h"
#include "Orvendal/xaml/Signature.h"
#include "Orvendal/xaml/TypeNames.h"
#include "Orvendal/xaml/XamlType.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal::Xaml {

// Runs a group's computation once: the first thread to ask runs it, the others wait for it. Not
// std::call_once, which costs a system call for every first run, and a schema runs hundreds of thousands of
// them; and one byte, as every type holds one per group.
class OnceState {
public:
    // A run that threw is made again on the next call.
    template <class Run>
    void Ensure(Run run)
    {
        std::uint8_t seen = m_State.load(std::memory_order_acquire);
        while (seen != kDone) {
            if (seen == kEmpty && m_State.compare_exchange_strong(seen, kComputing, std::memory_order_acquire)) {
                try {
                    run();
                } catch (...) {
                    m_State.store(kEmpty, std::memory_order_release);
                    m_State.notify_all();
                    throw;
                }
                m_State.store(kDone, std::memory_order_release);
                m_State.notify_all();
                return;
            }
            if (seen == kComputing)
                m_State.wait(kComputing, std::memory_order_acquire);
            seen = m_State.load(std::memory_order_acquire);
        }
    }

    bool Done() const noexcept { return m_State.load(std::memory_order_acquire) == kDone; }

private:
    enum : std::uint8_t { kEmpty, kComputing, kDone };
    std::atomic<std::uint8_t> m_State{kEmpty};
};

// A group's value made for the type, or the very object of another type (a base) that lives as long as it;
// null for none.
template <class T>
struct Held {
    const T* value = nullptr;
    std::unique_ptr<const T> owned;
};

struct OwnShape {
    TypeShape shape;
    // The number of each of shape.genericParameters in the GenericParam table; null for a type without any.
    std::unique_ptr<std::uint32_t[]> parameterNumbers;
    // The base's type (empty without a base) and then each interface's, kept for the type's life in one block.
    SigList types;

    std::span<const SigNode> Base() const noexcept { return types.size() != 0 ? types[0] : std::span<const SigNode>(); }
    std::size_t InterfaceCount() const noexcept { return types.size() != 0 ? types.size() - 1 : 0; }
    std::span<const SigNode> Interface(std::size_t index) const noexcept { return types[index + 1]; }
    // Its own signatures, read where its parameters stand for these arguments (by position).
    GenericContext Context(std::span<const std::string_view> arguments = {}) const noexcept
    {
        return {arguments, shape.genericParameters, parameterNumbers.get()};
    }
};

// A type reached along the chain or through an interface, with the arguments its own generic parameters
// stand for there. The texts are kept by a file's TextPool (or are a type's full name) and never move.
struct ReachedType {
    const XamlType* type = nullptr; // null where it cannot be found
    std::vector<std::string_view> arguments;
    std::string_view text;       // as an answer writes it, arguments substituted
    std::string_view definition; // of an instantiation, the generic definition's text; empty for any other type

    std::string_view Definition() const noexcept { return definition.empty() ? text : definition; }
};

struct ChainFacts {
    // The bases this type reached itself, nearest first. Where the last of them is not an instantiation,
    // what follows it is its own chain, read the same way through this type: `rest`, shared rather than
    // read again. (The list of every base's text, BaseChain, is laid out only for a type whose Chain() is
    // asked: a long chain's bases reached on the way keep a link each.)
    std::vector<ReachedType> links;
    const ChainFacts* rest = nullptr;
    std::uint32_t size = 0; // of the whole chain, rest included
    bool complete = true;
    // The walk from the type's base comes back to the type (a damaged file): then the chain was read on its
    // own, without rest.
    bool comesBack = false;

    // Calls visit(link, text) for each base, nearest first.
    template <class Visit>
    void ForEachLink(Visit visit) const
    {
        for (const ChainFacts* facts = this; facts != nullptr; facts = facts->rest)
            for (const ReachedType& link : facts->links)
                visit(link, link.text);
    }
};

// The values the type's own attributes give; a role without one is absent, so that the chain may give it.
// Most types carry no markup attribute: the texts are a short list rather than a field per fact.
struct OwnMarkup {
    std::vector<std::pair<DialectRole, std::string>> texts; // each role once, with the last value given
    std::optional<bool> whitespaceSignificantCollection;
    std::optional<bool> trimSurroundingWhitespace;
    std::optional<bool> usableDuringInitialization;
    std::vector<std::optional<std::string>> contentWrappers;
    bool flags = false;

    // An attribute that yields no value hides nothing: only a value replaces what an earlier one gave.
    void Take(DialectRole role, const std::optional<std::string>& value)
    {
        if (!value)
            return;
        for (auto& [known, text] : texts)
            if (known == role) {
                text = *value;
                return;
            }
        texts.emplace_back(role, *value);
    }

    const std::string* Text(DialectRole role) const
    {
        for (const auto& [known, text] : texts)
            if (known == role)
                return &text;
        return nullptr;
    }
};

enum class MethodRole : std::uint8_t { Constructor, Add, GetEnumerator, Static };

// One of the public methods the facts look at: instance constructors, Add and GetEnumerator(), and the
// static non-generic candidates for attached members. Its texts and types are its OwnMethods'.
struct MethodView {
    MethodRole role = MethodRole::Static;
    std::string_view name;
    std::span<const SigNode> nodes;        // those of every method of the type
    std::span<const std::uint32_t> starts; // where its return type starts, then each parameter, then the end

    std::span<const SigNode> ReturnType() const { return Type(0); }
    std::size_t ParameterCount() const { return starts.size() - 2; }
    std::span<const SigNode> Parameter(std::size_t index) const { return Type(index + 1); }

private:
    std::span<const SigNode> Type(std::size_t index) const
    {
        return nodes.subspan(starts[index], starts[index + 1] - starts[index]);
    }
};

// A type's methods that the facts look at, in table order. Kept for the type's life (a derived type reads
// its bases' Add methods), so held in one block for the whole type: the methods, where each of their types
// starts, every type's nodes, the names, then a bit for each of the type's rows telling whether it is
// public, which its property accessors are looked up in.
class OwnMethods {
public:
    struct Method {
        MethodRole role = MethodRole::Static;
        std::uint32_t nameAt = 0, nameSize = 0; // in the names
        std::uint32_t startsAt = 0;             // in the starts
        std::uint32_t parameterCount = 0;
    };

    // The type's rows, firstRow and on, where they are one run; publicRows holds a bit for each, lowest
    // first, set for a row read as public.
    struct Rows {
        std::uint32_t firstRow = 0, count = 0;
        std::span<const std::uint8_t> publicRows;
    };

    // Copies the lists into one block; the counts fit in 32 bits, as a file's rows and blobs do.
    void Assign(std::span<const Method> methods, std::span<const std::uint32_t> starts, std::span<const SigNode> nodes,
                std::string_view names, Rows rows);

    std::size_t size() const noexcept { return m_MethodCount; }
    MethodView operator[](std::size_t index) const;
    // Whether a method is one of the type's rows read as public; none for a method outside them.
    std::optional<bool> IsPublic(mdMethodDef method) const noexcept;

    struct Iterator {
        const OwnMethods* methods;
        std::size_t index;

        MethodView operator*() const { return (*methods)[index]; }
        Iterator& operator++()
        {
            ++index;
            return *this;
        }
        bool operator==(const Iterator&) const = default;
    };
    Iterator begin() const noexcept { return {this, 0}; }
    Iterator end() const noexcept { return {this, m_MethodCount}; }

private:
    std::unique_ptr<std::byte[]> m_pBlock;
    std::uint32_t m_MethodCount = 0, m_StartCount = 0, m_NodeCount = 0, m_NameSize = 0;
    std::uint32_t m_FirstRow = 0, m_RowCount = 0;
};

// The names of a type's dependency-property identifiers, sorted: usually none or a few, so a vector.
struct DependencyPropertyNames {
    std::vector<std::string> names;

    void Add(std::string name) { names.insert(std::upper_bound(names.begin(), names.end(), name), std::move(name)); }
    bool Contains(const std::string& name) const { return std::binary_search(names.begin(), names.end(), name); }
};

struct OwnFields {
    EnumFacts enumValues;                                    // flags left for Enum to fill
    CorElementType underlying = ELEMENT_TYPE_END;            // an enum's value__ type
    DependencyPropertyNames dependencyPropertyNames; // public static fields of a dependency-property type
};

struct OwnProperties {
    // The ones markup sees, in table order, dependencyProperty left open: handed over to Members, their one
    // reader, rather than kept twice.
    mutable std::vector<XamlProperty> listed;
    DependencyPropertyNames dependencyPropertyNames; // public static properties of such a type
    // The last property that carries a content attribute, in a dialect that marks it so: rare, held apart.
    std::unique_ptr<const std::string> contentProperty;
};

// "Among its interfaces": the type, its chain and every interface reached, each text once. Where the base
// is not an instantiation and the chain does not come back to the type, the base's own set is the same read
// through this type, so it is shared rather than walked again.
struct InterfaceSet {
    const XamlType* self = nullptr;
    std::vector<ReachedType> types; // the others, those not in the inherited set
    const InterfaceSet* inherited = nullptr;
    std::uint32_t size = 0; // of the whole set, the inherited ones included
    bool clean = false;     // read without an error and without a cut, as was every inherited set
    std::uint16_t marks = 0; // of the whole set

    bool Has(InterfaceMark mark) const noexcept { return (marks & static_cast<std::uint16_t>(mark)) != 0; }

    bool Contains(std::string_view text) const
    {
        return Any([&](const ReachedType& reached) { return reached.text == text; });
    }

    // Whether pred holds for any type of the set.
    template <class Pred>
    bool Any(Pred pred) const
    {
        for (const InterfaceSet* set = this; set != nullptr; set = set->inherited) {
            if (set->self != nullptr && pred(ReachedType{set->self, {}, set->self->FullName(), {}}))
                return true;
            for (const ReachedType& reached : set->types)
                if (pred(reached))
                    return true;
        }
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
    template <class T, class Compute>
    static const T& Once(const XamlType& type, T XamlType::State::*group, std::uint8_t index, Compute compute);
    // As Once, for a group held only where it is not empty; an empty one reads as T{}.
    template <class T, class Compute>
    static const T& OnceSparse(const XamlType& type, std::unique_ptr<const T> XamlType::State::*group,
                               std::uint8_t index, Compute compute);
    // What is read once for a whole file.
    static AssemblyMemos& Memos(const XamlAssembly& assembly);

    // The computations, each given its group's value and error list.
    static void ComputeOwn(const XamlType& type, OwnShape& out, std::vector<TypeError>& errors);
    static void ComputeChain(const XamlType& type, ChainFacts& out, std::vector<TypeError>& errors);
    static void ComputeBaseChain(const XamlType& type, BaseChain& out, std::vector<TypeError>& errors);
    // Whether the group is computed (false for a type not asked anything yet).
    static bool Known(const XamlType& type, std::uint8_t group);
    static bool ChainKnown(const XamlType& type);
    static bool InterfacesKnown(const XamlType& type);
    static bool MarkupKnown(const XamlType& type);
    // The markup attributes as the type and its chain give them; null where nothing gives any.
    static const MarkupAttributes* Markup(const XamlType& type);
    // Appends what the chain of another type could not read, as it listed it.
    static void CopyChainErrors(const XamlType& from, std::vector<TypeError>& errors);
    static void ComputeOwnMarkup(const XamlType& type, OwnMarkup& out, std::vector<TypeError>& errors);
    static void ComputeMarkup(const XamlType& type, Held<MarkupAttributes>& out, std::vector<TypeError>& errors);
    static void ComputeMethods(const XamlType& type, OwnMethods& out, std::vector<TypeError>& errors);
    static void ComputeFields(const XamlType& type, OwnFields& out, std::vector<TypeError>& errors);
    static void ComputeProperties(const XamlType& type, OwnProperties& out, std::vector<TypeError>& errors);
    static void ComputeInterfaces(const XamlType& type, InterfaceSet& out, std::vector<TypeError>& errors);
    static void ComputeMarkupExtension(const XamlType& type, bool& out, std::vector<TypeError>& errors);
    static void ComputeCollection(const XamlType& type, CollectionFacts& out, std::vector<TypeError>& errors);
    static void ComputeConstruction(const XamlType& type, ConstructionFacts& out, std::vector<TypeError>& errors);
    static void ComputeEnum(const XamlType& type, Held<EnumFacts>& out, std::vector<TypeError>& errors);
    static void ComputeMembers(const XamlType& type, MemberLists& out, std::vector<TypeError>& errors);
};

struct XamlType::State {
    // The groups in the order Errors() lists their failures.
    enum GroupIndex : std::uint8_t {
        kOwn,
        kChain,
        kOwnMarkup,
        kMarkup,
        kMarkupExtension,
        kInterfaces,
        kMethods,
        kFields,
        kProperties,
        kCollection,
        kConstruction,
        kEnum,
        kMembers,
        kBaseChain,
        kGroupCount
    };

    // Every type asked anything has one of these: the groups most types leave empty are held as a pointer
    // that stays null for them (see TypeFacts::OnceSparse).
    std::array<OnceState, kGroupCount> once;
    bool markupExtension = false;
    OwnShape own;
    ChainFacts chain;
    BaseChain baseChain;
    std::unique_ptr<const OwnMarkup> ownMarkup;
    Held<MarkupAttributes> markup;
    OwnMethods methods;
    std::unique_ptr<const OwnFields> fields;
    std::unique_ptr<const OwnProperties> properties;
    InterfaceSet interfaces;
    std::unique_ptr<const CollectionFacts> collection;
    std::unique_ptr<const ConstructionFacts> construction;
    Held<EnumFacts> enumFacts;
    std::unique_ptr<const MemberLists> members;

    // Failures are rare: one list for every group, each failure marked with its group, made at the first.
    struct ErrorList {
        std::mutex mutex;
        std::vector<std::pair<GroupIndex, TypeError>> errors;
    };
    std::atomic<ErrorList*> errorList{nullptr};

    State() = default;
    ~State() { delete errorList.load(std::memory_order_acquire); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ErrorList& Errors();
};

// Helpers the computations share.

// The group of a base that a type's own is made from, made after those of the base's own bases it is made
// from in turn (next gives each one's, or null), the farthest first, so that none recurses down a long chain.
template <class Known, class Next, class Get>
decltype(auto) FarthestFirst(const XamlType& base, Known known, Next next, Get get)
{
    std::vector<const XamlType*> unknown;
    for (const XamlType* each = &base; each != nullptr && !known(*each); each = next(*each))
        unknown.push_back(each);
    for (auto each = unknown.rbegin(); each != unknown.rend(); ++each)
        get(**each);
    return get(base);
}

// The base a type's chain continues with where that base's own chain is the rest of it: the chain does not
// come back to the type and the base can be found; null otherwise.
const XamlType* ChainBase(const ChainFacts& chain);

// Every type keeps its lists for the workspace's life: they are cut to their length once complete rather
// than keep the room their growth left.
template <class T>
void Trim(std::vector<T>& list)
{
    if (list.capacity() > list.size())
        list.shrink_to_fit();
}

// Records a failure of the group being computed.
void AddError(std::vector<TypeError>& errors, HRESULT hr, std::string message);

// The context in which a type's own signatures print: its own generic parameters by name.
GenericContext OwnContext(const XamlType& type);

// The canonical text of one of the type's own signature types; on failure, an error naming what (what, then
// name: "property " and its name) and false.
bool OwnTypeText(const XamlType& type, std::span<const SigNode> sig, std::string& out, std::vector<TypeError>& errors,
                 std::string_view what, std::string_view name = {});

// The type a signature type names (through an instantiation, its generic definition), found from the
// assembly whose signature it is; null for other forms and for types that cannot be found.
const XamlType* ResolveSigType(const XamlAssembly& assembly, std::span<const SigNode> sig);

// Reaches the type a signature of `from` names, read where from's parameters stand for `arguments`: its
// text, definition, type and its own arguments. False when a token cannot be read.
HRESULT Reach(const XamlType& from, std::span<const std::string_view> arguments, std::span<const SigNode> sig,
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
                                FunctionRef<void(const RecognisedAttribute&)> visit, std::vector<TypeError>& errors);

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
