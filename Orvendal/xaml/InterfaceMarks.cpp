#include "Orvendal/xaml/InterfaceMarks.h"

#include "Orvendal/xaml/Dialects.h"

namespace Orvendal::Xaml {
namespace {

struct MarkedName {
    std::string_view name;
    InterfaceMark mark;
};

constexpr MarkedName kMarkedNames[] = {
    {kEnumerableName, InterfaceMark::Enumerable},
    {kEnumeratorName, InterfaceMark::Enumerator},
    {kIterableName, InterfaceMark::Iterable},
    {kDictionaryName, InterfaceMark::Dictionary},
    {kListName, InterfaceMark::List},
    {kGenericDictionaryNames[0], InterfaceMark::GenericDictionary},
    {kGenericDictionaryNames[1], InterfaceMark::GenericDictionary},
    {kGenericCollectionNames[0], InterfaceMark::GenericCollection},
    {kGenericCollectionNames[1], InterfaceMark::GenericCollection},
};

} // namespace

std::uint16_t InterfaceMarksOf(std::string_view definition) noexcept
{
    for (const MarkedName& marked : kMarkedNames)
        if (marked.name == definition)
            return static_cast<std::uint16_t>(marked.mark);
    const std::optional<DialectRole> role = DialectRoleOf(definition);
    if (role == DialectRole::MarkupExtensionBase || role == DialectRole::MarkupExtensionInterface)
        return static_cast<std::uint16_t>(InterfaceMark::MarkupExtension);
    return 0;
}

} // namespace Orvendal::Xaml
