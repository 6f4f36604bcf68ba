#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/TypeState.h"
#include "Orvendal/xaml/XamlAssembly.h"

#include <unordered_set>

namespace Orvendal::Xaml {
namespace {

// Real types implement a few dozen interfaces at most; a damaged file can make a generic interface derive
// from ever larger instantiations of itself.
constexpr std::size_t kMaxInterfaces = 512;

} // namespace

void TypeFacts::ComputeChain(const XamlType& type, ChainFacts& out, std::vector<TypeError>& errors)
{
    ReadChain(type, out, errors);
    Trim(out.chain.types);
    Trim(out.links);
}

void TypeFacts::ReadChain(const XamlType& type, ChainFacts& out, std::vector<TypeError>& errors)
{
    // Iterative, from each base's own shape only: a damaged file may make the chain a cycle, and no type's
    // chain may wait on another's.
    std::unordered_set<const XamlType*> visited{&type};
    const XamlType* current = &type;
    std::vector<std::string> arguments;
    for (;;) {
        const OwnShape& own = TypeFacts::Own(*current);
        if (own.base.empty()) {
            // A base that is there but cannot be read leaves the chain open.
            if (current->Row().extends != mdTokenNil)
                out.chain.complete = false;
            return;
        }
        ReachedType link;
        const HRESULT hr = Reach(*current, arguments, own.base, link);
        if (FAILED(hr)) {
            AddError(errors, hr, "a base type of " + current->FullName() + " cannot be read");
            out.chain.complete = false;
            return;
        }
        if (link.type != nullptr && !visited.insert(link.type).second) {
            out.chain.complete = false;
            return;
        }
        out.chain.types.push_back(std::move(link.text));
        link.text.clear();
        const XamlType* next = link.type;
        arguments = link.arguments;
        out.links.push_back(std::move(link));
        if (next == nullptr) {
            out.chain.complete = false;
            return;
        }
        current = next;
    }
}

void TypeFacts::ComputeInterfaces(const XamlType& type, InterfaceSet& out, std::vector<TypeError>& errors)
{
    const auto add = [&](ReachedType reached) {
        if (out.types.size() < kMaxInterfaces && !out.Contains(reached.text))
            out.types.push_back(std::move(reached));
    };
    add(ReachedType{&type, {}, type.FullName(), {}});
    // A whole chain holds no cycle, so the base's set never waits on this one.
    const ChainFacts& chain = TypeFacts::Chain(type);
    if (chain.chain.complete && !chain.links.empty() && chain.links[0].type != nullptr &&
        chain.links[0].arguments.empty()) {
        out.inherited = &TypeFacts::Interfaces(*chain.links[0].type);
    } else {
        for (std::size_t i = 0; i < chain.links.size(); ++i) {
            ReachedType link = chain.links[i];
            link.text = chain.chain.types[i];
            add(std::move(link));
        }
    }
    // Each entry's interfaces, read where its parameters stand for its arguments; the list grows as it is
    // walked, so every interface reached is walked too.
    for (std::size_t i = 0; i < out.types.size(); ++i) {
        const XamlType* reached = out.types[i].type;
        if (reached == nullptr)
            continue;
        const std::vector<std::string> arguments = out.types[i].arguments;
        for (const TypeSig& sig : TypeFacts::Own(*reached).interfaces) {
            ReachedType next;
            const HRESULT hr = Reach(*reached, arguments, sig, next);
            if (FAILED(hr)) {
                AddError(errors, hr, "an interface of " + reached->FullName() + " cannot be read");
                continue;
            }
            add(std::move(next));
        }
    }
    Trim(out.types);
}

} // namespace Orvendal::Xaml
