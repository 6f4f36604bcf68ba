#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Orvendal::Xaml {

// What a class that a XAML dialect names means to markup.
enum class DialectRole : std::uint8_t {
    ContentProperty,     // on a type: its fixed string argument, else its named Name
    ContentOnProperty,   // on a property: that property is the type's content
    RuntimeNameProperty, // on a type: its string argument
    XmlLangProperty,
    UidProperty,
    DictionaryKeyProperty,
    TypeConverter,                   // on a type or property: its System.Type or string argument, as stored
    ValueSerializer,                 // its argument, as stored
    CreateFromString,                // its named MethodName
    MarkupExtensionReturnType,       // its first fixed argument, else its named ReturnType
    WhitespaceSignificantCollection, // presence
    TrimSurroundingWhitespace,       // presence
    UsableDuringInitialization,      // its boolean argument
    ContentWrapper,                  // its argument, as stored; every one along the chain
    XmlnsDefinition,                 // on an assembly: xmlNamespace, clrNamespace, named AssemblyName
    XmlnsPrefix,                     // on an assembly: xmlNamespace, prefix
    XmlnsCompatibleWith,             // on an assembly: oldNamespace, newNamespace
    MarkupExtensionBase,             // a class whose subclasses are markup extensions
    MarkupExtensionInterface,        // an interface whose implementers are markup extensions
    DependencyPropertyType,          // the type of a static XProperty field or property that backs X
};

// One row of the table: a class a dialect names by its full name (generic types with their arity suffix,
// matched on their definition), and the role it plays there.
struct DialectRow {
    std::string_view dialect;
    DialectRole role;
    std::string_view fullName;
};

// Every row, grouped by dialect. Adding a dialect is adding rows here.
std::span<const DialectRow> DialectRows() noexcept;

// The role of a class by its full name; none when no dialect names it. A name plays one role in every
// dialect that names it.
std::optional<DialectRole> DialectRoleOf(std::string_view fullName) noexcept;

inline bool HasDialectRole(std::string_view fullName, DialectRole role) noexcept
{
    return DialectRoleOf(fullName) == role;
}

} // namespace Orvendal::Xaml
