#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/TypeState.h"

#include <algorithm>

namespace Orvendal::Xaml {
namespace {

constexpr std::string_view kEnumerable = "System.Collections.IEnumerable";
constexpr std::string_view kEnumerator = "System.Collections.IEnumerator";
constexpr std::string_view kIterable = "Windows.Foundation.Collections.IIterable`1";
constexpr std::string_view kDictionary = "System.Collections.IDictionary";
constexpr std::string_view kList = "System.Collections.IList";
constexpr std::string_view kObject = "System.Object";
constexpr std::string_view kGenericDictionaries[] = {"System.Collections.Generic.IDictionary`2",
                                                     "Windows.Foundation.Collections.IMap`2"};
constexpr std::string_view kGenericCollections[] = {"System.Collections.Generic.ICollection`1",
                                                    "Windows.Foundation.Collections.IVector`1"};

// The type and each base that can be found, with the arguments its parameters stand for.
struct Level {
    const XamlType* type;
    std::span<const std::string_view> arguments;
};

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
    levels.reserve(TypeFacts::Chain(type).size + 1);
    ForEachLevel(type, [&](const Level& level) { levels.push_back(level); });
    return levels;
}

bool Has(const InterfaceSet& set, std::string_view definition)
{
    return set.Any([&](const ReachedType& reached) { return reached.Definition() == definition; });
}

// The instantiations among the interfaces (distinct, as the set holds each text once) of any of the given
// generic definitions, each with its arguments (a generic definition standing for itself has its parameters as
// arguments).
std::vector<std::vector<std::string>> Instantiations(const InterfaceSet& set,
                                                     std::span<const std::string_view> definitions, std::size_t arity)
{
    std::vector<std::vector<std::string>> found;
    set.Any([&](const ReachedType& reached) {
        if (std::find(definitions.begin(), definitions.end(), reached.Definition()) == definitions.end())
            return false;
        std::vector<std::string> arguments(reached.arguments.begin(), reached.arguments.end());
        if (arguments.empty() && reached.type != nullptr)
            arguments = TypeFacts::Own(*reached.type).shape.genericParameters;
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
        if (found)
            return;
        for (const MethodView method : TypeFacts::Methods(*level.type)) {
            if (found || method.role != MethodRole::GetEnumerator)
                continue;
            ReachedType returned;
            if (FAILED(Reach(*level.type, level.arguments, method.ReturnType(), returned)))
                continue;
            found = returned.Definition() == kEnumerator ||
                    (returned.type != nullptr && Has(TypeFacts::Interfaces(*returned.type), kEnumerator));
        }
    });
    return found;
}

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
    if (!Has(interfaces, kEnumerable) && !Has(interfaces, kIterable) && !HasEnumerator(type))
        return;
    const std::vector<Level> levels = TypeAndChain(type);

    const auto dictionaries = Instantiations(interfaces, kGenericDictionaries, 2);
    const auto collections = Instantiations(interfaces, kGenericCollections, 1);
    const auto adds = AddMethods(levels, errors);
    const auto twoParameters = WithArity(adds, 2);
    const auto oneParameter = WithArity(adds, 1);
    const std::string object(kObject);

    if (Has(interfaces, kDictionary) || !dictionaries.empty())
        out.kind = CollectionKind::Dictionary;
    else if (Has(interfaces, kList) || !collections.empty())
        out.kind = CollectionKind::Collection;
    else if (twoParameters.size() == 1)
        out.kind = CollectionKind::Dictionary;
    else if (oneParameter.size() == 1)
        out.kind = CollectionKind::Collection;

    if (out.kind == CollectionKind::Dictionary) {
        if (dictionaries.size() == 1) {
            out.keyType = dictionaries[0][0];
            out.itemType = dictionaries[0][1];
        } else if (twoParameters.size() == 1) {
            out.keyType = (*twoParameters[0])[0];
            out.itemType = (*twoParameters[0])[1];
        } else if (Has(interfaces, kDictionary) || HasAdd(adds, {object, object})) {
            out.keyType = object;
            out.itemType = object;
        }
    } else if (out.kind == CollectionKind::Collection) {
        if (collections.size() == 1)
            out.itemType = collections[0][0];
        else if (oneParameter.size() == 1)
            out.itemType = (*oneParameter[0])[0];
        else if (Has(interfaces, kList) || HasAdd(adds, {object}))
            out.itemType = object;
    }
}

} // namespace Orvendal::Xaml
