/*
 * Works out the markup attributes in force for a type from its own and those of its base chain.
 * ComputeOwnMarkup collects what the type itself declares, and ComputeMarkup lays that over the
 * finished result of the base. The outcome is either the base's object, shared, or a new one held
 * by the type; a null value means that nothing along the chain gives any. When ChainBase yields no
 * base, ReadMarkup walks the chain itself. For single values the nearest type wins, while content
 * wrappers add up.
 */
#include "Orvendal/xaml/TypeState.h"

namespace Orvendal::Xaml {
namespace {

// Gives a reference in every case: into `arguments`, which must outlive it, or to the static empty
// text. An absent argument, one of another kind and a null string all read as none.
const std::optional<std::string>& FixedText(const AttributeArguments& arguments)
{
    static const std::optional<std::string> none;
    const AttributeValue* value = arguments.Fixed(0);
    return value != nullptr && value->kind == AttributeValue::Kind::Text ? value->text : none;
}

// The same for a named argument, with the same lifetime rule.
const std::optional<std::string>& NamedText(const AttributeArguments& arguments, std::string_view name)
{
    static const std::optional<std::string> none;
    const AttributeValue* value = arguments.Named(name);
    return value != nullptr && value->kind == AttributeValue::Kind::Text ? value->text : none;
}

// True only for a first parameter made of the single node STRING. A constructor without parameters
// gives false, which sends a content property to its named Name.
bool FirstParameterIsString(const MethodSig& constructor)
{
    return !constructor.parameters.empty() && constructor.parameters[0].size() == 1 &&
           constructor.parameters[0][0].type == ELEMENT_TYPE_STRING;
}

void Apply(const RecognisedAttribute& attribute, OwnMarkup& out)
{
    const AttributeArguments& arguments = attribute.arguments;
    // An attribute without a role only sets `flags`; returning here also keeps the switch from
    // reading an empty optional.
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
        // The named argument is used also when the fixed one is there but is a null string or no
        // text.
        out.Take(DialectRole::MarkupExtensionReturnType,
                 FixedText(arguments) ? FixedText(arguments) : NamedText(arguments, "ReturnType"));
        break;
    case DialectRole::WhitespaceSignificantCollection: out.whitespaceSignificantCollection = true; break;
    case DialectRole::TrimSurroundingWhitespace: out.trimSurroundingWhitespace = true; break;
    case DialectRole::UsableDuringInitialization:
        // Without a boolean argument the fact stays unset, so a base can still supply it. An
        // explicit false is stored and hides a base's true.
        if (const AttributeValue* value = arguments.Fixed(0); value && value->kind == AttributeValue::Kind::Boolean)
            out.usableDuringInitialization = value->boolean;
        break;
    case DialectRole::ContentWrapper:
        // Appended, not replaced, so a type may declare several; a null string is passed on as it
        // is.
        if (const AttributeValue* value = arguments.Fixed(0); value && value->kind == AttributeValue::Kind::Text)
            out.contentWrappers.push_back(value->text);
        break;
    // Roles that say nothing about the type itself, such as those on assemblies, are ignored.
    default: break;
    }
}

// Keeps the first value set, so callers must go from the nearest type outwards. A nearer false
// counts as set and blocks a farther true.
void Inherit(std::optional<bool>& fact, const std::optional<bool>& own)
{
    if (!fact && own)
        fact = own;
}

// The same rule for texts, copied only while the fact is still empty.
void Inherit(std::optional<std::string>& fact, const OwnMarkup& own, DialectRole role)
{
    if (fact)
        return;
    if (const std::string* text = own.Text(role))
        fact = *text;
}

// The type's own attributes before those of the rest of its chain, already in out.
void Prefer(MarkupAttributes& out, const OwnMarkup& own)
{
    // The reverse of Inherit: `out` already holds the farther values, so an own text overwrites
    // and a missing one leaves them.
    const auto take = [&](std::optional<std::string>& fact, DialectRole role) {
        if (const std::string* text = own.Text(role))
            fact = *text;
    };
    take(out.contentProperty, DialectRole::ContentProperty);
    take(out.runtimeNameProperty, DialectRole::RuntimeNameProperty);
    take(out.xmlLangProperty, DialectRole::XmlLangProperty);
    take(out.uidProperty, DialectRole::UidProperty);
    take(out.dictionaryKeyProperty, DialectRole::DictionaryKeyProperty);
    take(out.typeConverter, DialectRole::TypeConverter);
    take(out.valueSerializer, DialectRole::ValueSerializer);
    take(out.createFromString, DialectRole::CreateFromString);
    take(out.markupExtensionReturnType, DialectRole::MarkupExtensionReturnType);
    // An unset flag keeps the inherited value: over an inherited true, unset gives true and an
    // explicit false gives false.
    out.whitespaceSignificantCollection =
        own.whitespaceSignificantCollection.value_or(out.whitespaceSignificantCollection);
    out.trimSurroundingWhitespace = own.trimSurroundingWhitespace.value_or(out.trimSurroundingWhitespace);
    out.usableDuringInitialization = own.usableDuringInitialization.value_or(out.usableDuringInitialization);
    // Inserted in front, so the list runs nearest first, the same order ReadMarkup gets by
    // appending.
    out.contentWrappers.insert(out.contentWrappers.begin(), own.contentWrappers.begin(), own.contentWrappers.end());
}

// The attributes read type by type along the whole chain, nearest first: where the chain comes back to the
// type (a damaged file), no base's attributes are the rest of it.
void ReadMarkup(const XamlType& type, Held<MarkupAttributes>& result)
{
    MarkupAttributes out;
    bool any = false;
    std::vector<const XamlType*> nearestFirst{&type};
    TypeFacts::Chain(type).ForEachLink([&](const ReachedType& link, std::string_view) {
        if (link.type != nullptr)
            nearestFirst.push_back(link.type);
    });

    // Kept apart from the plain flags in `out`, which could not tell "not said" from an explicit
    // false during the walk.
    std::optional<bool> whitespaceSignificant, trim, usable;
    for (const XamlType* each : nearestFirst) {
        const OwnMarkup& own = TypeFacts::OwnMarkupOf(*each);
        // An explicit false counts as well: it makes an object, though its values equal the
        // defaults.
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
    // Only after the whole chain has been read does a flag nobody set become false.
    out.whitespaceSignificantCollection = whitespaceSignificant.value_or(false);
    out.trimSurroundingWhitespace = trim.value_or(false);
    out.usableDuringInitialization = usable.value_or(false);
    // With no attribute on any level no object is made, and the result keeps its empty value.
    if (any) {
        result.owned = std::make_unique<const MarkupAttributes>(std::move(out));
        result.value = result.owned.get();
    }
}

} // namespace

// Apply handles the attributes on the type itself; a content property known from the type's
// properties joins them here, so that later steps find both in one place.
void TypeFacts::ComputeOwnMarkup(const XamlType& type, OwnMarkup& out, std::vector<TypeError>& errors)
{
    ForEachRecognisedAttribute(
        type, type.Token(), [&](const RecognisedAttribute& attribute) { Apply(attribute, out); }, errors);
    // A dialect that marks the content property itself is read after the type's own attributes.
    if (const std::string* marked = TypeFacts::Properties(type).contentProperty.get())
        out.Take(DialectRole::ContentProperty, *marked);
}

void TypeFacts::ComputeMarkup(const XamlType& type, Held<MarkupAttributes>& result, std::vector<TypeError>&)
{
    // The base's attributes are those of the rest of the chain: the type's own come first. Most types add
    // nothing to them and share the base's object.
    const OwnMarkup& own = TypeFacts::OwnMarkupOf(type);
    const XamlType* base = ChainBase(TypeFacts::Chain(type));
    // Null both without a base and for a base whose chain gives nothing; the test for sharing
    // below has to tell these apart.
    const MarkupAttributes* inherited =
        base == nullptr
            ? nullptr
            : FarthestFirst(
                  *base, TypeFacts::MarkupKnown, [](const XamlType& each) { return ChainBase(TypeFacts::Chain(each)); },
                  TypeFacts::Markup);
    // Static, so that `rest` refers to a lasting object and the comparisons need no null check.
    static const MarkupAttributes kNone;
    const MarkupAttributes& rest = inherited != nullptr ? *inherited : kNone;
    // An own text equal to the inherited one adds nothing: "Content" over "Content" still lets the
    // type share the base's object.
    const auto same = [&](const std::optional<std::string>& fact, DialectRole role) {
        const std::string* text = own.Text(role);
        return text == nullptr || fact == *text;
    };
    const auto sameFlag = [](bool fact, const std::optional<bool>& mine) { return !mine || fact == *mine; };
    // Wrappers must be absent, not merely equal, because each level's are added to the list.
    const bool addsNothing =
        same(rest.contentProperty, DialectRole::ContentProperty) &&
        same(rest.runtimeNameProperty, DialectRole::RuntimeNameProperty) &&
        same(rest.xmlLangProperty, DialectRole::XmlLangProperty) && same(rest.uidProperty, DialectRole::UidProperty) &&
        same(rest.dictionaryKeyProperty, DialectRole::DictionaryKeyProperty) &&
        same(rest.typeConverter, DialectRole::TypeConverter) &&
        same(rest.valueSerializer, DialectRole::ValueSerializer) &&
        same(rest.createFromString, DialectRole::CreateFromString) &&
        same(rest.markupExtensionReturnType, DialectRole::MarkupExtensionReturnType) &&
        sameFlag(rest.whitespaceSignificantCollection, own.whitespaceSignificantCollection) &&
        sameFlag(rest.trimSurroundingWhitespace, own.trimSurroundingWhitespace) &&
        sameFlag(rest.usableDuringInitialization, own.usableDuringInitialization) && own.contentWrappers.empty();
    // With nothing along the chain, the type's own attributes that yield no value leave it at none too.
    const bool ownGivesAny = !own.texts.empty() || own.whitespaceSignificantCollection ||
                             own.trimSurroundingWhitespace || own.usableDuringInitialization ||
                             !own.contentWrappers.empty();
    // Over a base with nothing, an own explicit false matches the defaults, so `addsNothing`
    // holds, yet ownGivesAny is true and an object is made. Only a type that declares nothing
    // passes on the null.
    if (base != nullptr && addsNothing && (inherited != nullptr || !ownGivesAny)) {
        // Borrowed, with `owned` left empty: the base's object must live as long as this type,
        // which holds as a generation keeps its types together.
        result.value = inherited;
        return;
    }
    if (base != nullptr) {
        // A copy of the inherited values, since other types may share the base's object and it
        // must not change. It stays modifiable until Prefer is done.
        auto made = std::make_unique<MarkupAttributes>(rest);
        Prefer(*made, own);
        result.owned = std::move(made);
        result.value = result.owned.get();
        return;
    }
    // Reached only without a base from ChainBase; the chain may still have links, so ReadMarkup
    // goes through them all.
    ReadMarkup(type, result);
}

void TypeFacts::ComputeMarkupExtension(const XamlType& type, bool& out, std::vector<TypeError>&)
{
    // One bit covers both a markup-extension base class and an interface, since InterfaceMarksOf
    // gives the two roles the same mark.
    out = TypeFacts::Interfaces(type).Has(InterfaceMark::MarkupExtension);
}

} // namespace Orvendal::Xaml
