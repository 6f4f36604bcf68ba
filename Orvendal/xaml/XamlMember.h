#pragma once

#include <optional>
#include <string>

namespace Orvendal::Xaml {

// The members a type declares itself, as markup sees them. Types are canonical type texts.

struct XamlProperty {
    std::string name;
    std::string type;
    bool canRead = false;
    bool canWrite = false;
    bool dependencyProperty = false;
    std::optional<std::string> typeConverter; // the property's own TypeConverterAttribute, as stored

    friend bool operator==(const XamlProperty&, const XamlProperty&) = default;
};

struct XamlEvent {
    std::string name;
    std::string type; // the delegate

    friend bool operator==(const XamlEvent&, const XamlEvent&) = default;
};

// A pair of static GetX/SetX methods, or one of them.
struct XamlAttachedProperty {
    std::string name;
    std::string type;
    std::string targetType;
    bool canRead = false;
    bool canWrite = false;
    bool dependencyProperty = false;

    friend bool operator==(const XamlAttachedProperty&, const XamlAttachedProperty&) = default;
};

// A static AddXHandler method.
struct XamlAttachedEvent {
    std::string name;
    std::string handlerType;
    std::string targetType;

    friend bool operator==(const XamlAttachedEvent&, const XamlAttachedEvent&) = default;
};

} // namespace Orvendal::Xaml
