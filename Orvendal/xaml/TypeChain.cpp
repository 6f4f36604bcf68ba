#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/TypeState.h"
#include "Orvendal/xaml/XamlAssembly.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace Orvendal::Xaml {
namespace {

// Real types implement a few dozen interfaces at most; a damaged file can make a generic interface derive
// from ever larger instantiations of itself.
constexpr std::size_t kMaxInterfaces = 512;
// Real chains are a dozen or two long. Along an open chain longer than this a type reads its set on its
// own, as a set shared there may have to be read again: the bases' sets made first for it would then cost
// the whole chain's length each.
constexpr std::size_t kMaxSharedOpenChain = 64;

// The type a type's base names, where it can be found: the chain's next step without its text.
const XamlType* BaseOf(const XamlType& type)
{
    const OwnShape& own = TypeFacts::Own(type);
    return own.Base().empty() ? nullptr : ResolveSigType(type.Assembly(), own.Base());
}

// Whether the walk from the type's base comes back to the type. If not, lists the bases whose chains the
// walk shares and are not known yet (those reached through a base that is not an instantiation), nearest
// first, as far as one whose chain is known and does not come back: the chain of each is then the rest of
// the type's own.
bool ComesBack(const XamlType& type, std::vector<const XamlType*>& unknown)
{
    // A cycle that the walk only leads into is found as the walk meets the type it last marked again, marked
    // at steps 1, 2, 4, 8...: it ends within twice the walk's length, with nothing kept per step.
    const XamlType* marked = &type;
    std::size_t steps = 0, nextMark = 1;
    for (const XamlType *current = &type, *next = BaseOf(type); next != nullptr; current = next, next = BaseOf(*next)) {
        if (next == &type)
            return true;
        if (next == marked)
            return false;
        if (!TypeFacts::ChainKnown(*next)) {
            if (TypeFacts::Own(*current).Base()[0].type != ELEMENT_TYPE_GENERICINST)
                unknown.push_back(next);
        } else if (!TypeFacts::Chain(*next).comesBack) {
            return false;
        }
        if (++steps == nextMark) {
            marked = next;
            nextMark *= 2;
            steps = 0;
        }
    }
    return false;
}

// The types a walk has reached: a few, looked through in place; a long damaged chain switches to a set.
class Reached {
public:
    explicit Reached(const XamlType* first)
        : m_Few{first}
    {
    }

    // False if the type was reached before.
    bool Add(const XamlType* type)
    {
        if (m_Count < m_Few.size()) {
            const auto end = m_Few.begin() + static_cast<std::ptrdiff_t>(m_Count);
            if (std::find(m_Few.begin(), end, type) != end)
                return false;
            m_Few[m_Count++] = type;
            return true;
        }
        if (m_Many.empty())
            m_Many.insert(m_Few.begin(), m_Few.end());
        return m_Many.insert(type).second;
    }

private:
    std::array<const XamlType*, 16> m_Few;
    std::size_t m_Count = 1;
    std::unordered_set<const XamlType*> m_Many;
};

// Reads the chain's links base by base from the type's own shape and those of its bases. Where `share` and
// a base is reached that is not an instantiation and not on a cycle, the rest is that base's own chain.
void ReadLinks(const XamlType& type, ChainFacts& out, std::vector<TypeError>& errors, bool share)
{
    Reached reached(&type);
    const XamlType* current = &type;
    std::vector<std::string_view> arguments;
    for (;;) {
        const OwnShape& own = TypeFacts::Own(*current);
        if (own.Base().empty()) {
            // A base that is there but cannot be read leaves the chain open.
            if (current->Row().extends != mdTokenNil)
                out.complete = false;
            return;
        }
        ReachedType link;
        const HRESULT hr = Reach(*current, arguments, own.Base(), link);
        if (FAILED(hr)) {
            AddError(errors, hr, "a base type of " + current->FullName() + " cannot be read");
            out.complete = false;
            return;
        }
        if (link.type != nullptr && !reached.Add(link.type)) {
            out.complete = false;
            return;
        }
        const XamlType* next = link.type;
        arguments = link.arguments;
        out.links.push_back(std::move(link));
        if (next == nullptr) {
            out.complete = false;
            return;
        }
        // A base whose own walk comes back to it is on a cycle, which may hold a type this walk has
        // already reached: its chain is not the rest of this one.
        if (share && arguments.empty()) {
            const ChainFacts& rest = TypeFacts::Chain(*next);
            if (!rest.comesBack) {
                out.rest = &rest;
                out.complete = rest.complete;
                // What its walk could not read is this walk's failure too.
                TypeFacts::CopyChainErrors(*next, errors);
                return;
            }
        }
        current = next;
    }
}

} // namespace

const XamlType* ChainBase(const ChainFacts& chain)
{
    return chain.comesBack || chain.links.empty() ? nullptr : chain.links[0].type;
}

bool TypeFacts::ChainKnown(const XamlType& type)
{
    return Known(type, XamlType::State::kChain);
}

void TypeFacts::ComputeChain(const XamlType& type, ChainFacts& out, std::vector<TypeError>& errors)
{
    // Iterative and from the bases' own shapes where the walk comes back (a damaged file): no type's chain may
    // wait on its own. Else the bases' chains are made first, the farthest first, so that none recurses down a
    // long chain, and shared.
    std::vector<const XamlType*> unknown;
    out.comesBack = ComesBack(type, unknown);
    if (!out.comesBack)
        for (auto base = unknown.rbegin(); base != unknown.rend(); ++base)
            TypeFacts::Chain(**base);
    ReadLinks(type, out, errors, !out.comesBack);
    Trim(out.links);
    out.size = static_cast<std::uint32_t>(out.links.size() + (out.rest != nullptr ? out.rest->size : 0));
}

void TypeFacts::ComputeBaseChain(const XamlType& type, BaseChain& out, std::vector<TypeError>&)
{
    const ChainFacts& chain = TypeFacts::Chain(type);
    out.types.reserve(chain.size);
    chain.ForEachLink([&](const ReachedType&, std::string_view text) { out.types.push_back(text); });
    out.complete = chain.complete;
}

bool TypeFacts::InterfacesKnown(const XamlType& type)
{
    return Known(type, XamlType::State::kInterfaces);
}

namespace {

// The base whose interface set a type's own is made from, where there is one: see InterfaceSet.
const XamlType* SharedBase(const ChainFacts& chain)
{
    const XamlType* base = ChainBase(chain);
    if (base == nullptr || !chain.links[0].arguments.empty())
        return nullptr;
    return chain.complete || chain.size <= kMaxSharedOpenChain ? base : nullptr;
}

const InterfaceSet& BaseInterfaces(const XamlType& base)
{
    return FarthestFirst(
        base, TypeFacts::InterfacesKnown, [](const XamlType& each) { return SharedBase(TypeFacts::Chain(each)); },
        TypeFacts::Interfaces);
}

// Adds the interfaces of each type of the set, read where its parameters stand for its arguments; the list
// grows as it is walked, so every interface reached is walked too. False if the set was cut.
bool AddInterfaces(InterfaceSet& out, std::vector<TypeError>& errors)
{
    bool whole = true;
    const auto walk = [&](const XamlType& reached, std::span<const std::string_view> arguments) {
        const OwnShape& own = TypeFacts::Own(reached);
        for (std::size_t i = 0; i < own.InterfaceCount(); ++i) {
            const std::span<const SigNode> sig = own.Interface(i);
            ReachedType next;
            const HRESULT hr = Reach(reached, arguments, sig, next);
            if (FAILED(hr)) {
                AddError(errors, hr, "an interface of " + reached.FullName() + " cannot be read");
                continue;
            }
            if (out.Contains(next.text))
                continue;
            if (out.types.size() + 1 >= kMaxInterfaces) {
                whole = false;
                continue;
            }
            out.types.push_back(std::move(next));
        }
    };
    walk(*out.self, {});
    for (std::size_t i = 0; i < out.types.size(); ++i) {
        if (out.types[i].type == nullptr)
            continue;
        const std::vector<std::string_view> arguments = out.types[i].arguments;
        walk(*out.types[i].type, arguments);
    }
    return whole;
}

// The set read from the type and each of its bases, without sharing.
bool ReadInterfaces(const XamlType& type, const ChainFacts& chain, InterfaceSet& out, std::vector<TypeError>& errors)
{
    out = InterfaceSet{&type, {}, nullptr, 0, false};
    bool whole = true;
    chain.ForEachLink([&](const ReachedType& link, std::string_view text) {
        if (out.Contains(text))
            return;
        if (out.types.size() + 1 >= kMaxInterfaces) {
            whole = false;
            return;
        }
        ReachedType copy = link;
        copy.text = text;
        out.types.push_back(std::move(copy));
    });
    return AddInterfaces(out, errors) && whole;
}

} // namespace

void TypeFacts::ComputeInterfaces(const XamlType& type, InterfaceSet& out, std::vector<TypeError>& errors)
{
    const ChainFacts& chain = TypeFacts::Chain(type);
    const XamlType* base = SharedBase(chain);
    bool whole = true;
    if (base == nullptr) {
        whole = ReadInterfaces(type, chain, out, errors);
    } else {
        out.self = &type;
        out.inherited = &BaseInterfaces(*base);
        whole = AddInterfaces(out, errors);
        // Where the chain is open, the set read without sharing is the answer: sharing gives the same only
        // where nothing inherited failed or was cut. (A whole chain shares as it always did.)
        const bool same = out.inherited->clean && whole && out.types.size() + 1 + out.inherited->size <= kMaxInterfaces;
        if (!chain.complete && !same) {
            errors.clear();
            whole = ReadInterfaces(type, chain, out, errors);
        }
    }
    out.size = static_cast<std::uint32_t>(out.types.size() + 1 + (out.inherited ? out.inherited->size : 0));
    out.clean = whole && errors.empty() && (out.inherited == nullptr || out.inherited->clean);
    out.marks =
        static_cast<std::uint16_t>((out.inherited ? out.inherited->marks : 0) | InterfaceMarksOf(type.FullName()));
    for (const ReachedType& reached : out.types)
        out.marks |= InterfaceMarksOf(reached.Definition());
    Trim(out.types);
}

} // namespace Orvendal::Xaml
