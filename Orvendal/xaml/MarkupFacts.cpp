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

// An attribute that yields no value hides nothing: only a value replaces what an earlier one gave.
void Take(std::optional<std::string>& fact, const std::optional<std::string>& value)
{
    if (value)
        fact = value;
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
        Take(out.contentProperty,
             FirstParameterIsString(attribute.constructor) ? FixedText(arguments) : NamedText(arguments, "Name"));
        break;
    case DialectRole::RuntimeNameProperty: Take(out.runtimeNameProperty, FixedText(arguments)); break;
    case DialectRole::XmlLangProperty: Take(out.xmlLangProperty, FixedText(arguments)); break;
    case DialectRole::UidProperty: Take(out.uidProperty, FixedText(arguments)); break;
    case DialectRole::DictionaryKeyProperty: Take(out.dictionaryKeyProperty, FixedText(arguments)); break;
    case DialectRole::TypeConverter: Take(out.typeConverter, FixedText(arguments)); break;
    case DialectRole::ValueSerializer: Take(out.valueSerializer, FixedText(arguments)); break;
    case DialectRole::CreateFromString: Take(out.createFromString, NamedText(arguments, "MethodName")); break;
    case DialectRole::MarkupExtensionReturnType:
        Take(out.markupExtensionReturnType,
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

template <class T>
void Inherit(T& fact, const T& own)
{
    if (!fact && own)
        fact = own;
}

} // namespace

void TypeFacts::ComputeOwnMarkup(const XamlType& type, OwnMarkup& out, std::vector<TypeError>& errors)
{
    ForEachRecognisedAttribute(
        type, type.Token(), [&](const RecognisedAttribute& attribute) { Apply(attribute, out); }, errors);
    // A dialect that marks the content property itself is read after the type's own attributes.
    Take(out.contentProperty, TypeFacts::Properties(type).contentProperty);
}

void TypeFacts::ComputeMarkup(const XamlType& type, MarkupAttributes& out, std::vector<TypeError>&)
{
    std::vector<const XamlType*> nearestFirst{&type};
    for (const ReachedType& link : TypeFacts::Chain(type).links)
        if (link.type != nullptr)
            nearestFirst.push_back(link.type);

    std::optional<bool> whitespaceSignificant, trim, usable;
    for (const XamlType* each : nearestFirst) {
        const OwnMarkup& own = TypeFacts::OwnMarkupOf(*each);
        Inherit(out.contentProperty, own.contentProperty);
        Inherit(out.runtimeNameProperty, own.runtimeNameProperty);
        Inherit(out.xmlLangProperty, own.xmlLangProperty);
        Inherit(out.uidProperty, own.uidProperty);
        Inherit(out.dictionaryKeyProperty, own.dictionaryKeyProperty);
        Inherit(out.typeConverter, own.typeConverter);
        Inherit(out.valueSerializer, own.valueSerializer);
        Inherit(out.createFromString, own.createFromString);
        Inherit(out.markupExtensionReturnType, own.markupExtensionReturnType);
        Inherit(whitespaceSignificant, own.whitespaceSignificantCollection);
        Inherit(trim, own.trimSurroundingWhitespace);
        Inherit(usable, own.usableDuringInitialization);
        out.contentWrappers.insert(out.contentWrappers.end(), own.contentWrappers.begin(), own.contentWrappers.end());
    }
    out.whitespaceSignificantCollection = whitespaceSignificant.value_or(false);
    out.trimSurroundingWhitespace = trim.value_or(false);
    out.usableDuringInitialization = usable.value_or(false);
}

void TypeFacts::ComputeMarkupExtension(const XamlType& type, bool& out, std::vector<TypeError>&)
{
    out = TypeFacts::Interfaces(type).Any([](const ReachedType& reached) {
        const std::optional<DialectRole> role = DialectRoleOf(reached.definition);
        return role == DialectRole::MarkupExtensionBase || role == DialectRole::MarkupExtensionInterface;
    });
}

} // namespace Orvendal::Xaml
