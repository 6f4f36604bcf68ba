#pragma once

#include <cstdint>
#include <string_view>

namespace Orvendal::Xaml {

constexpr std::string_view kEnumerableName = "System.Collections.IEnumerable";
constexpr std::string_view kEnumeratorName = "System.Collections.IEnumerator";
constexpr std::string_view kIterableName = "Windows.Foundation.Collections.IIterable`1";
constexpr std::string_view kDictionaryName = "System.Collections.IDictionary";
constexpr std::string_view kListName = "System.Collections.IList";
constexpr std::string_view kGenericDictionaryNames[] = {"System.Collections.Generic.IDictionary`2",
                                                        "Windows.Foundation.Collections.IMap`2"};
constexpr std::string_view kGenericCollectionNames[] = {"System.Collections.Generic.ICollection`1",
                                                        "Windows.Foundation.Collections.IVector`1"};

// The definitions the facts look for among a type's interfaces, one bit each, so that a set answers
// whether it holds one without a walk over its types.
enum class InterfaceMark : std::uint16_t {
    Enumerable = 1 << 0,
    Enumerator = 1 << 1,
    Iterable = 1 << 2,
    Dictionary = 1 << 3,
    List = 1 << 4,
    GenericDictionary = 1 << 5,
    GenericCollection = 1 << 6,
    MarkupExtension = 1 << 7, // a dialect's markup-extension base class or interface
};

// The marks of one type's text (of an instantiation, its generic definition's); 0 for most.
std::uint16_t InterfaceMarksOf(std::string_view definition);

} // namespace Orvendal::Xaml
