/*
 * Compares parsed JSON lines with the answers of the library's own objects and records every
 * difference as a GoogleTest failure. A line's key list is checked first, in order, and then its
 * values go down through one helper per shape: text, truth value, list of texts, list of objects.
 * A fatal check ends only the function it stands in, so the caller carries on with the next type
 * or member. A new member in the output therefore needs two changes here: its name at the right
 * place in the key list, and a line that compares its value.
 */
#include "tests/tools/SchemaCheck.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

using namespace Orvendal::Xaml;

using Keys = std::vector<std::string>;

// An absent text must be JSON null and a present one a JSON string, so an empty but present text
// matches "" and not null.
void ExpectText(const JsonValue& json, const std::optional<std::string>& text)
{
    if (!text) {
        EXPECT_TRUE(json.IsNull());
        return;
    }
    // The kind is checked as well because a number also fills the text field: the number 5 and the
    // string "5" both hold "5" there.
    EXPECT_EQ(json.kind, JsonValue::Kind::String);
    EXPECT_EQ(json.text, *text);
}

void ExpectBool(const JsonValue& json, bool value)
{
    // A JsonValue that is not a boolean keeps its default of false, so without this check null
    // would pass wherever false is expected.
    EXPECT_EQ(json.kind, JsonValue::Kind::Bool);
    EXPECT_EQ(json.boolean, value);
}

// Takes any container with begin and end whose elements convert to std::string. The order of the
// elements counts.
template <class Texts>
void ExpectTexts(const JsonValue& json, const Texts& texts)
{
    // Null has no items and would otherwise equal an empty list; an empty list has to be written
    // as [].
    EXPECT_EQ(json.kind, JsonValue::Kind::Array);
    EXPECT_EQ(TextsOf(json), std::vector<std::string>(texts.begin(), texts.end()));
}

// An array of objects with these keys, one per item, each checked by expect.
template <class Item, class Expect>
void ExpectObjects(const JsonValue& json, const std::vector<Item>& items, const Keys& keys, Expect expect)
{
    ASSERT_EQ(json.kind, JsonValue::Kind::Array);
    // Fatal, since the loop below indexes both lists with one counter.
    ASSERT_EQ(json.items.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Compares names, order and number at once: {"type", "name"} fails against {"name",
        // "type"}. It does not stop the loop, so if a key is missing, this failure is recorded
        // before the lookup in expect throws std::out_of_range.
        EXPECT_EQ(json.items[i].Keys(), keys);
        expect(json.items[i], items[i]);
    }
}

// Takes the whole type object, not a part of it: the four member lists are keys of the type
// itself. Each list is checked on its own, so a wrong length in one still lets the others be
// compared.
void ExpectMembers(const JsonValue& json, const MemberLists& members)
{
    ExpectObjects(json["properties"], members.properties,
                  Keys{"name", "type", "canRead", "canWrite", "dependencyProperty", "typeConverter"},
                  [](const JsonValue& j, const XamlProperty& p) {
                      ExpectText(j["name"], p.name);
                      ExpectText(j["type"], p.type);
                      ExpectBool(j["canRead"], p.canRead);
                      ExpectBool(j["canWrite"], p.canWrite);
                      ExpectBool(j["dependencyProperty"], p.dependencyProperty);
                      ExpectText(j["typeConverter"], p.typeConverter);
                  });
    ExpectObjects(json["events"], members.events, Keys{"name", "type"}, [](const JsonValue& j, const XamlEvent& e) {
        ExpectText(j["name"], e.name);
        ExpectText(j["type"], e.type);
    });
    ExpectObjects(json["attachedProperties"], members.attachedProperties,
                  Keys{"name", "type", "targetType", "canRead", "canWrite", "dependencyProperty"},
                  [](const JsonValue& j, const XamlAttachedProperty& p) {
                      ExpectText(j["name"], p.name);
                      ExpectText(j["type"], p.type);
                      ExpectText(j["targetType"], p.targetType);
                      ExpectBool(j["canRead"], p.canRead);
                      ExpectBool(j["canWrite"], p.canWrite);
                      ExpectBool(j["dependencyProperty"], p.dependencyProperty);
                  });
    ExpectObjects(json["attachedEvents"], members.attachedEvents, Keys{"name", "handlerType", "targetType"},
                  [](const JsonValue& j, const XamlAttachedEvent& e) {
                      ExpectText(j["name"], e.name);
                      ExpectText(j["handlerType"], e.handlerType);
                      ExpectText(j["targetType"], e.targetType);
                  });
}

void ExpectTypeMatches(const JsonValue& json, const XamlType& type)
{
    // Names the type in each failure below, inside the trace of the file that the caller has set.
    SCOPED_TRACE(type.FullName());
    const std::vector<TypeError> errors = type.Errors();
    Keys keys = kSchemaTypeKeys;
    // The key is expected only when there are errors, and then last: 37 keys without errors, 38
    // with them. An empty "errors" array on a type without errors fails the comparison that
    // follows.
    if (!errors.empty())
        keys.push_back("errors");
    // Fatal because the lookups below throw on a missing key, which would end the whole test;
    // returning here lets the caller go on to the next type.
    ASSERT_EQ(json.Keys(), keys);

    const TypeShape& shape = type.Shape();
    ExpectText(json["fullName"], type.FullName());
    ExpectText(json["namespace"], type.Namespace());
    ExpectText(json["name"], std::string(type.Name()));
    ExpectText(json["kind"], std::string(ToString(shape.kind)));
    ExpectBool(json["abstract"], shape.isAbstract);
    ExpectBool(json["sealed"], shape.isSealed);
    ExpectTexts(json["genericParameters"], shape.genericParameters);
    ExpectText(json["declaringType"], shape.declaringType);
    ExpectText(json["base"], shape.base);
    ExpectTexts(json["interfaces"], shape.interfaces);
    ExpectTexts(json["baseChain"], type.Chain().types);
    ExpectBool(json["baseChainComplete"], type.Chain().complete);

    const MarkupAttributes& markup = type.Markup();
    ExpectText(json["contentProperty"], markup.contentProperty);
    ExpectText(json["collectionKind"], std::string(ToString(type.Collection().kind)));
    ExpectText(json["itemType"], type.Collection().itemType);
    ExpectText(json["keyType"], type.Collection().keyType);
    ExpectBool(json["markupExtension"], type.IsMarkupExtension());
    ExpectText(json["markupExtensionReturnType"], markup.markupExtensionReturnType);
    ExpectText(json["typeConverter"], markup.typeConverter);
    ExpectText(json["valueSerializer"], markup.valueSerializer);
    ExpectText(json["createFromString"], markup.createFromString);
    ExpectText(json["runtimeNameProperty"], markup.runtimeNameProperty);
    ExpectText(json["xmlLangProperty"], markup.xmlLangProperty);
    ExpectText(json["uidProperty"], markup.uidProperty);
    ExpectText(json["dictionaryKeyProperty"], markup.dictionaryKeyProperty);
    ExpectBool(json["whitespaceSignificantCollection"], markup.whitespaceSignificantCollection);
    ExpectBool(json["trimSurroundingWhitespace"], markup.trimSurroundingWhitespace);
    ExpectBool(json["usableDuringInitialization"], markup.usableDuringInitialization);
    const auto& wrappers = json["contentWrappers"];
    // Keeps the index into contentWrappers within range, as the loop counts by the JSON array. A
    // mismatch also skips the rest of this type's checks.
    ASSERT_EQ(wrappers.items.size(), markup.contentWrappers.size());
    for (std::size_t i = 0; i < wrappers.items.size(); ++i)
        ExpectText(wrappers.items[i], markup.contentWrappers[i]);

    ExpectBool(json["constructible"], type.Construction().constructible);
    const auto& constructors = json["constructors"];
    ASSERT_EQ(constructors.items.size(), type.Construction().constructors.size());
    // An array of arrays: each constructor is itself a list of texts, and one with an empty list
    // must still appear, as [].
    for (std::size_t i = 0; i < constructors.items.size(); ++i)
        ExpectTexts(constructors.items[i], type.Construction().constructors[i]);
    ExpectObjects(json["enumValues"], type.Enum().values, Keys{"name", "value"},
                  [](const JsonValue& j, const EnumValue& v) {
                      ExpectText(j["name"], v.name);
                      // Compared as text, so a value such as 9007199254740993 keeps all its
                      // digits; the parser's double could not hold it exactly.
                      ExpectText(j["value"], v.value);
                  });
    ExpectBool(json["flags"], type.Enum().flags);
    ExpectMembers(json, type.Members());

    if (!errors.empty())
        ExpectObjects(json["errors"], errors, Keys{"hresult", "error"}, [](const JsonValue& j, const TypeError& e) {
            // The cast gives the unsigned decimal form: -2147024882 (0x8007000E) is expected as
            // 2147942414. Comparing the number as written also rules out forms such as
            // 2147942414.0.
            EXPECT_EQ(j["hresult"].text, std::to_string(static_cast<std::uint32_t>(e.hresult)));
            ExpectText(j["error"], e.message);
        });
}

} // namespace

// The extern declarations in the header give these lists external linkage; a const at namespace
// scope would otherwise be visible in this file only.
const std::vector<std::string> kSchemaFileKeys{"file",          "name",          "version",
                                               "culture",       "assemblyRefs",  "xmlns",
                                               "xmlnsPrefixes", "xmlnsCompatibleWith", "forwardedTypes",
                                               "types"};
const std::vector<std::string> kSchemaTypeKeys{
    "fullName",       "namespace",          "name",
    "kind",           "abstract",           "sealed",
    "genericParameters", "declaringType",   "base",
    "interfaces",     "baseChain",          "baseChainComplete",
    "contentProperty", "collectionKind",    "itemType",
    "keyType",        "markupExtension",    "markupExtensionReturnType",
    "typeConverter",  "valueSerializer",    "createFromString",
    "runtimeNameProperty", "xmlLangProperty", "uidProperty",
    "dictionaryKeyProperty", "whitespaceSignificantCollection", "trimSurroundingWhitespace",
    "usableDuringInitialization", "contentWrappers", "constructible",
    "constructors",   "enumValues",         "flags",
    "properties",     "events",             "attachedProperties",
    "attachedEvents"};
const std::vector<std::string> kXmlnsLineKeys{"xmlNamespace", "prefixes", "compatibleWith", "clrNamespaces",
                                              "types"};

std::vector<std::string> TextsOf(const JsonValue& array)
{
    std::vector<std::string> texts;
    for (const auto& item : array.items) {
        EXPECT_EQ(item.kind, JsonValue::Kind::String);
        // Added even after a failed kind check, so the result keeps one entry per element and
        // later positions do not shift.
        texts.push_back(item.text);
    }
    return texts;
}

void ExpectSchemaLineMatches(const JsonValue& line, const std::string& file, const XamlAssembly& assembly)
{
    SCOPED_TRACE(file);
    ASSERT_EQ(line.Keys(), kSchemaFileKeys);
    // Compared with the caller's string exactly, so the caller must pass the path in the form in
    // which the tool prints it.
    ExpectText(line["file"], file);
    ExpectText(line["name"], assembly.Name());
    ExpectText(line["version"], assembly.Version());
    ExpectText(line["culture"], assembly.Culture());
    ExpectObjects(line["assemblyRefs"], assembly.AssemblyRefs(), Keys{"name", "version", "resolved"},
                  [](const JsonValue& j, const XamlAssemblyReference& r) {
                      ExpectText(j["name"], r.name);
                      ExpectText(j["version"], r.version);
                      ExpectText(j["resolved"], r.resolved);
                  });
    ExpectObjects(line["xmlns"], assembly.XmlnsDefinitions(), Keys{"xmlNamespace", "clrNamespace", "assemblyName"},
                  [](const JsonValue& j, const XmlnsDefinition& d) {
                      ExpectText(j["xmlNamespace"], d.xmlNamespace);
                      ExpectText(j["clrNamespace"], d.clrNamespace);
                      ExpectText(j["assemblyName"], d.assemblyName);
                  });
    ExpectObjects(line["xmlnsPrefixes"], assembly.XmlnsPrefixes(), Keys{"xmlNamespace", "prefix"},
                  [](const JsonValue& j, const XmlnsPrefix& p) {
                      ExpectText(j["xmlNamespace"], p.xmlNamespace);
                      ExpectText(j["prefix"], p.prefix);
                  });
    ExpectObjects(line["xmlnsCompatibleWith"], assembly.XmlnsCompatibleWith(), Keys{"oldNamespace", "newNamespace"},
                  [](const JsonValue& j, const XmlnsCompatibility& c) {
                      ExpectText(j["oldNamespace"], c.oldNamespace);
                      ExpectText(j["newNamespace"], c.newNamespace);
                  });
    ExpectObjects(line["forwardedTypes"], assembly.ForwardedTypes(), Keys{"fullName", "assembly"},
                  [](const JsonValue& j, const ForwardedType& f) {
                      ExpectText(j["fullName"], f.fullName);
                      ExpectText(j["assembly"], f.assembly);
                  });
    const auto& types = line["types"].items;
    ASSERT_EQ(types.size(), assembly.Types().size());
    // Types are paired by position and not looked up by name, so the same types in another order
    // fail.
    for (std::size_t i = 0; i < types.size(); ++i)
        ExpectTypeMatches(types[i], *assembly.Types()[i]);
}

void ExpectXmlnsLineMatches(const JsonValue& line, const XmlNamespaceEntry& entry)
{
    SCOPED_TRACE(entry.xmlNamespace);
    // Fatal for the same reason as in the other line check: a missing key would make the lookups
    // below throw.
    ASSERT_EQ(line.Keys(), kXmlnsLineKeys);
    ExpectText(line["xmlNamespace"], entry.xmlNamespace);
    ExpectTexts(line["prefixes"], entry.prefixes);
    ExpectTexts(line["compatibleWith"], entry.compatibleWith);
    ExpectObjects(line["clrNamespaces"], entry.clrNamespaces, Keys{"assembly", "clrNamespace"},
                  [](const JsonValue& j, const XmlNamespaceEntry::ClrNamespace& c) {
                      ExpectText(j["assembly"], c.assembly);
                      ExpectText(j["clrNamespace"], c.clrNamespace);
                  });
    ExpectTexts(line["types"], entry.types);
}

} // namespace Orvendal::Testing
