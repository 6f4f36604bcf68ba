/*
 * Sorts an attribute class by comparing its full name, exact in case and namespace, with three
 * known names.
 */
#pragma once

#include <string_view>

namespace Orvendal {

// The attribute classes the model reads; every other class is Other.
enum class AttributeKind : unsigned char { Other, WpfContentProperty, WinRtContentProperty, XmlnsDefinition };

constexpr AttributeKind KindOfAttributeClass(std::u16string_view className) noexcept
{
    if (className == u"System.Windows.Markup.ContentPropertyAttribute")
        return AttributeKind::WpfContentProperty;
    // Shares its simple name with the class above, so className must include the namespace to tell
    // them apart.
    if (className == u"Windows.UI.Xaml.Markup.ContentPropertyAttribute")
        return AttributeKind::WinRtContentProperty;
    if (className == u"System.Windows.Markup.XmlnsDefinitionAttribute")
        return AttributeKind::XmlnsDefinition;
    return AttributeKind::Other;
}

} // namespace Orvendal
