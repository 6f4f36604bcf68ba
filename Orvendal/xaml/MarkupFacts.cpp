#include "Orvendal/xaml/TypeState.h"

namespace Orvendal::Xaml {
namespace {

const std::optional<std::string>& FixedText(const AttributeArguments& arguments)
{
    static const std::optional<std::string> none;
    const AttributeValue* value = arguments.Fixed(0);
    return value != nullptr && value->kind == AttributeValue::Kind::Text ? value->text : none;
}

const std::optional<std::string>& NamedText(const AttributeArguments& arguments, std::string_view name)
{
    static const std::optional<std::string> none;
    const AttributeValue* value = arguments.Named(name);
    return value != nullptr && value->kind == AttributeValue::Kind::Text ? value->text : none;
}

bool FirstParameterIsString(const MethodSig& constructor)
{
    return !constructor.parameters.empty() && constructor.parameters[0].size() == 1 &&
           constructor.parameters[0][0].type == ELEMENT_TYPE_STRING;
}

void Apply(const RecognisedAttribute& attribute, OwnMarkup& out)
{
    const AttributeArguments& arguments = attribute.arguments;
    if (!attribute.role) {
        out.flags = true;
        return;
    }
    switch (*attribute.role) {
    case DialectRole::ContentProperty:
        // The .NET form takes the name in its constructor; the Windows Runtime form sets a field.
        out.Take(DialectRole::ContentProperty,
                 FirstParameterIsString(attribute.constructor) ? FixedText(arguments) : NamedText(arguments, "Name"));
        break;
    case DialectRole::RuntimeNameProperty:
    case DialectRole::XmlLangProperty:
    case DialectRole::UidProperty:
    case DialectRole::DictionaryKeyProperty:
    case DialectRole::TypeConverter:
    case DialectRole::ValueSerializer: out.Take(*attribute.role, FixedText(arguments)); break;
    case DialectRole::CreateFromString:
        out.Take(DialectRole::CreateFromString, NamedText(arguments, "MethodName"));
        break;
    case DialectRole::MarkupExtensionReturnType:
        out.Take(DialectRole::MarkupExtensionReturnType,
                 FixedText(arguments) ? FixedText(arguments) : NamedText(arguments, "ReturnType"));
        break;
    case DialectRole::WhitespaceSignificantCollection: out.whitespaceSignificantCollection = true; break;
    case DialectRole::TrimSurroundingWhitespace: out.trimSurroundingWhitespace = true; break;
    case DialectRole::UsableDuringInitialization:
        if (const AttributeValue* value = arguments.Fixed(0); value && value->kind == AttributeValue::Kind::Boolean)
            out.usableDuringInitialization = value->boolean;
        break;
    case DialectRole::ContentWrapper:
        if (const AttributeValue* value = arguments.Fixed(0); value && value->kind == AttributeValue::Kind::Text)
            out.contentWrappers.push_back(value->text);
        break;
    default: break;
    }
}

void Inherit(std::optional<bool>& fact, const std::optional<bool>& own)
{
    if (!fact && own)
        fact = own;
}

void Inherit(std::optional<std::string>& fact, const OwnMarkup& own, DialectRole role)
{
    if (fact)
        return;
    if (const std::string* text = own.Text(role))
        fact = *text;
}

} // namespace

void TypeFacts::ComputeOwnMarkup(const XamlType& type, OwnMarkup& out, std::vector<TypeError>& errors)
{
    ForEachRecognisedAttribute(
        type, type.Token(), [&](const RecognisedAttribute& attribute) { Apply(attribute, out); }, errors);
    // A dialect that marks the content property itself is read after the type's own attributes.
    out.Take(DialectRole::ContentProperty, TypeFacts::Properties(type).contentProperty);
}

void TypeFacts::ComputeMarkup(const XamlType& type, std::unique_ptr<const MarkupAttributes>& result,
                              std::vector<TypeError>&)
{
    MarkupAttributes out;
    bool any = false;
    std::vector<const XamlType*> nearestFirst{&type};
    TypeFacts::Chain(type).ForEachLink([&](const ReachedType& link, const std::string&) {
        if (link.type != nullptr)
            nearestFirst.push_back(link.type);
    });

    std::optional<bool> whitespaceSignificant, trim, usable;
    for (const XamlType* each : nearestFirst) {
        const OwnMarkup& own = TypeFacts::OwnMarkupOf(*each);
        any = any || !own.texts.empty() || own.whitespaceSignificantCollection || own.trimSurroundingWhitespace ||
              own.usableDuringInitialization || !own.contentWrappers.empty();
        Inherit(out.contentProperty, own, DialectRole::ContentProperty);
        Inherit(out.runtimeNameProperty, own, DialectRole::RuntimeNameProperty);
        Inherit(out.xmlLangProperty, own, DialectRole::XmlLangProperty);
        Inherit(out.uidProperty, own, DialectRole::UidProperty);
        Inherit(out.dictionaryKeyProperty, own, DialectRole::DictionaryKeyProperty);
        Inherit(out.typeConverter, own, DialectRole::TypeConverter);
        Inherit(out.valueSerializer, own, DialectRole::ValueSerializer);
        Inherit(out.createFromString, own, DialectRole::CreateFromString);
        Inherit(out.markupExtensionReturnType, own, DialectRole::MarkupExtensionReturnType);
        Inherit(whitespaceSignificant, own.whitespaceSignificantCollection);
        Inherit(trim, own.trimSurroundingWhitespace);
        Inherit(usable, own.usableDuringInitialization);
        out.contentWrappers.insert(out.contentWrappers.end(), own.contentWrappers.begin(), own.contentWrappers.end());
    }
    out.whitespaceSignificantCollection = whitespaceSignificant.value_or(false);
    out.trimSurroundingWhitespace = trim.value_or(false);
    out.usableDuringInitialization = usable.value_or(false);
    if (any)
        result = std::make_unique<const MarkupAttributes>(std::move(out));
}

void TypeFacts::ComputeMarkupExtension(const XamlType& type, bool& out, std::vector<TypeError>&)
{
    out = TypeFacts::Interfaces(type).Any([](const ReachedType& reached) {
        const std::optional<DialectRole> role = DialectRoleOf(reached.Definition());
        return role == DialectRole::MarkupExtensionBase || role == DialectRole::MarkupExtensionInterface;
    });
}

} // namespace Orvendal::Xaml
