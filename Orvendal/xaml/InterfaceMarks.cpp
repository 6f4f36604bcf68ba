/*
 * Turns the full name of a type definition into its InterfaceMark bits. A sorted index, built
 * once, joins the fixed names below with the markup-extension names of the dialect table. A lookup
 * first rejects by length and only then searches the index.
 */
#include "Orvendal/xaml/InterfaceMarks.h"

#include "Orvendal/xaml/Dialects.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Orvendal::Xaml {
namespace {

struct MarkedName {
    std::string_view name;
    std::uint16_t marks;
};

constexpr MarkedName kMarkedNames[] = {
    {kEnumerableName, static_cast<std::uint16_t>(InterfaceMark::Enumerable)},
    {kEnumeratorName, static_cast<std::uint16_t>(InterfaceMark::Enumerator)},
    {kIterableName, static_cast<std::uint16_t>(InterfaceMark::Iterable)},
    {kDictionaryName, static_cast<std::uint16_t>(InterfaceMark::Dictionary)},
    {kListName, static_cast<std::uint16_t>(InterfaceMark::List)},
    {kGenericDictionaryNames[0], static_cast<std::uint16_t>(InterfaceMark::GenericDictionary)},
    {kGenericDictionaryNames[1], static_cast<std::uint16_t>(InterfaceMark::GenericDictionary)},
    {kGenericCollectionNames[0], static_cast<std::uint16_t>(InterfaceMark::GenericCollection)},
    {kGenericCollectionNames[1], static_cast<std::uint16_t>(InterfaceMark::GenericCollection)},
};

// Every marked name, the dialects' markup-extension classes included, ordered by length and then text: the
// name of every type and interface a set holds is looked up, and nearly all are found absent by their length.
struct MarkIndex {
    // Lengths are indexes into lengthUsed, so a name in the index must be shorter than this.
    static constexpr std::size_t kLengthLimit = 128;
    std::vector<MarkedName> names;
    std::array<bool, kLengthLimit> lengthUsed{};

    MarkIndex()
    {
        names.assign(std::begin(kMarkedNames), std::end(kMarkedNames));
        for (const DialectRow& row : DialectRows())
            if (row.role == DialectRole::MarkupExtensionBase || row.role == DialectRole::MarkupExtensionInterface)
                names.push_back({row.fullName, static_cast<std::uint16_t>(InterfaceMark::MarkupExtension)});
        std::sort(names.begin(), names.end(), Before);
        for (const MarkedName& marked : names)
            lengthUsed[marked.name.size()] = true;
    }

    // Sorting and searching must share this order. Length comes first, so "b" stands before "ab".
    static bool Before(const MarkedName& a, const MarkedName& b) noexcept
    {
        return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    }
};

// Checks the fixed names at compile time.
static_assert(std::all_of(std::begin(kMarkedNames), std::end(kMarkedNames),
                          [](const MarkedName& marked) { return marked.name.size() < MarkIndex::kLengthLimit; }));

} // namespace

std::uint16_t InterfaceMarksOf(std::string_view definition)
{
    // Built on the first call; the language makes that initialisation happen once even with
    // several threads.
    static const MarkIndex index;
    // The limit is tested first because the second test uses the length as an index.
    if (definition.size() >= MarkIndex::kLengthLimit || !index.lengthUsed[definition.size()])
        return 0;
    const MarkedName key{definition, 0};
    const auto found = std::lower_bound(index.names.begin(), index.names.end(), key, MarkIndex::Before);
    // lower_bound gives the first name not before the key, which may be another one. Only that
    // entry is read, so a name that needs two marks must carry both bits in one entry.
    return found != index.names.end() && found->name == definition ? found->marks : 0;
}

} // namespace Orvendal::Xaml
