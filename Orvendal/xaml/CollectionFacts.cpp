/*
 * Decides whether markup can treat a type as a dictionary or a collection, and which key and item
 * types it takes. ComputeCollection first requires that the type can be enumerated, then gathers
 * evidence from two sources: the type's interface set and the Add methods of the type and its
 * chain. Interfaces outrank Add methods when the kind is chosen; the key and item types are
 * settled in a second step that weighs the same evidence again. An Add method that cannot be read
 * is noted in the errors and the work goes on without it.
 */
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/TypeState.h"

#include <algorithm>

namespace Orvendal::Xaml {
namespace {

constexpr std::string_view kObject = "System.Object";

// The type and each base that can be found, with the arguments its parameters stand for.
struct Level {
    // Not null: ForEachLevel skips the links whose type was not found, and its visitors
    // dereference this.
    const XamlType* type;
    // A view, not a copy. TypeAndChain keeps levels after the walk has ended, so the strings have
    // to belong to the chain and not to the visit.
    std::span<const std::string_view> arguments;
};

// The type itself comes first, with no arguments, then its links in chain order.
template <class Visit>
void ForEachLevel(const XamlType& type, Visit visit)
{
    visit(Level{&type, {}});
    TypeFacts::Chain(type).ForEachLink([&](const ReachedType& link, std::string_view) {
        if (link.type != nullptr)
            visit(Level{link.type, link.arguments});
    });
}

std::vector<Level> TypeAndChain(const XamlType& type)
{
    std::vector<Level> levels;
    // One more than the chain for the type itself; links that are skipped only leave room over.
    levels.reserve(TypeFacts::Chain(type).size + 1);
    ForEachLevel(type, [&](const Level& level) { levels.push_back(level); });
    return levels;
}

// The instantiations among the interfaces (distinct, as the set holds each text once) of any of the given
// generic definitions, each with its arguments (a generic definition standing for itself has its parameters as
// arguments).
std::vector<std::vector<std::string>> Instantiations(const InterfaceSet& set, InterfaceMark mark,
                                                     std::span<const std::string_view> definitions, std::size_t arity)
{
    std::vector<std::vector<std::string>> found;
    // The mark answers without a walk, so a type with no such interface costs one bit test.
    if (!set.Has(mark))
        return found;
    // The visitor answers false even after a match, so that the walk goes on and a second
    // instantiation is found too: callers depend on knowing whether there is exactly one.
    set.Any([&](const ReachedType& reached) {
        if (std::find(definitions.begin(), definitions.end(), reached.Definition()) == definitions.end())
            return false;
        std::vector<std::string> arguments(reached.arguments.begin(), reached.arguments.end());
        if (arguments.empty() && reached.type != nullptr)
            arguments = TypeFacts::Own(*reached.type).shape.genericParameters;
        // Gives each entry exactly `arity` texts, so callers can index them unchecked. With arity
        // 2, a lone "System.String" becomes "System.String", "System.Object".
        arguments.resize(arity, std::string(kObject));
        found.push_back(std::move(arguments));
        return false;
    });
    return found;
}

// The parameter types of the Add methods of the type and its chain, one per list of parameter types: an
// override or a hiding method counts once.
std::vector<std::vector<std::string>> AddMethods(const std::vector<Level>& levels, std::vector<TypeError>& errors)
{
    std::vector<std::vector<std::string>> found;
    for (const Level& level : levels) {
        // Puts a base's arguments in place of its parameters: Add(T) on a generic base reached
        // with System.String reads as Add(System.String).
        const GenericContext context = TypeFacts::Own(*level.type).Context(level.arguments);
        for (const MethodView method : TypeFacts::Methods(*level.type)) {
            if (method.role != MethodRole::Add)
                continue;
            std::vector<std::string> parameters;
            HRESULT hr = S_OK;
            for (std::size_t i = 0; i < method.ParameterCount(); ++i) {
                std::string text;
                hr = AppendTypeText(level.type->Assembly(), method.Parameter(i), context, text);
                if (FAILED(hr))
                    break;
                parameters.push_back(std::move(text));
            }
            if (FAILED(hr)) {
                AddError(errors, hr, "a parameter of Add on " + level.type->FullName() + " cannot be read");
                // Drops only this overload. It does not count towards the number of Add methods
                // either, so it cannot make a single one look ambiguous.
                continue;
            }
            if (std::find(found.begin(), found.end(), parameters) == found.end())
                found.push_back(std::move(parameters));
        }
    }
    return found;
}

// A public instance GetEnumerator() along the chain whose return type is, or implements, IEnumerator.
bool HasEnumerator(const XamlType& type)
{
    bool found = false;
    ForEachLevel(type, [&](const Level& level) {
        // ForEachLevel cannot be stopped, so once a match is known the remaining levels return at
        // once.
        if (found)
            return;
        for (const MethodView method : TypeFacts::Methods(*level.type)) {
            if (found || method.role != MethodRole::GetEnumerator)
                continue;
            ReachedType returned;
            // A return type that cannot be reached is no match and is not reported.
            if (FAILED(Reach(*level.type, level.arguments, method.ReturnType(), returned)))
                continue;
            // The name is compared first, so IEnumerator itself matches even when its type was not
            // found.
            found = returned.Definition() == kEnumeratorName ||
                    (returned.type != nullptr && TypeFacts::Interfaces(*returned.type).Has(InterfaceMark::Enumerator));
        }
    });
    return found;
}

// The pointers lead into `adds`, which must outlive the result and stay unchanged.
std::vector<const std::vector<std::string>*> WithArity(const std::vector<std::vector<std::string>>& adds,
                                                       std::size_t arity)
{
    std::vector<const std::vector<std::string>*> found;
    for (const std::vector<std::string>& parameters : adds)
        if (parameters.size() == arity)
            found.push_back(&parameters);
    return found;
}

bool HasAdd(const std::vector<std::vector<std::string>>& adds, const std::vector<std::string>& parameters)
{
    return std::find(adds.begin(), adds.end(), parameters) != adds.end();
}

} // namespace

void TypeFacts::ComputeCollection(const XamlType& type, CollectionFacts& out, std::vector<TypeError>& errors)
{
    const InterfaceSet& interfaces = TypeFacts::Interfaces(type);
    // The two bit tests come first; methods are searched only when neither interface is there. A
    // type that fails all three leaves `out` as it came.
    if (!interfaces.Has(InterfaceMark::Enumerable) && !interfaces.Has(InterfaceMark::Iterable) && !HasEnumerator(type))
        return;
    const std::vector<Level> levels = TypeAndChain(type);

    const auto dictionaries = Instantiations(interfaces, InterfaceMark::GenericDictionary, kGenericDictionaryNames, 2);
    const auto collections = Instantiations(interfaces, InterfaceMark::GenericCollection, kGenericCollectionNames, 1);
    const auto adds = AddMethods(levels, errors);
    const auto twoParameters = WithArity(adds, 2);
    const auto oneParameter = WithArity(adds, 1);
    const std::string object(kObject);

    // Order decides here: a type with IList and a single Add(key, value) is a collection. Without
    // interfaces only an unambiguous Add counts: Add(String) beside Add(Int32) makes two
    // one-parameter lists, so they give no kind.
    if (interfaces.Has(InterfaceMark::Dictionary) || !dictionaries.empty())
        out.kind = CollectionKind::Dictionary;
    else if (interfaces.Has(InterfaceMark::List) || !collections.empty())
        out.kind = CollectionKind::Collection;
    else if (twoParameters.size() == 1)
        out.kind = CollectionKind::Dictionary;
    else if (oneParameter.size() == 1)
        out.kind = CollectionKind::Collection;

    if (out.kind == CollectionKind::Dictionary) {
        // Several instantiations are ambiguous, so the types then come from a single two-parameter
        // Add, and failing that from object. If none of these applies, both types stay unset
        // although the kind is known.
        if (dictionaries.size() == 1) {
            out.keyType = dictionaries[0][0];
            out.itemType = dictionaries[0][1];
        } else if (twoParameters.size() == 1) {
            out.keyType = (*twoParameters[0])[0];
            out.itemType = (*twoParameters[0])[1];
        } else if (interfaces.Has(InterfaceMark::Dictionary) || HasAdd(adds, {object, object})) {
            out.keyType = object;
            out.itemType = object;
        }
    } else if (out.kind == CollectionKind::Collection) {
        // The same order for one type: a class with IList and a single Add(Button) takes Button,
        // not object.
        if (collections.size() == 1)
            out.itemType = collections[0][0];
        else if (oneParameter.size() == 1)
            out.itemType = (*oneParameter[0])[0];
        else if (interfaces.Has(InterfaceMark::List) || HasAdd(adds, {object}))
            out.itemType = object;
    }
}

} // namespace Orvendal::Xaml
