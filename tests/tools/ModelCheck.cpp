/*
 * Checks JSON output against the metadata model by opening the same assembly file again and
 * comparing field by field. ParseLines turns output text into JSON values, ExpectFileMatchesModel
 * compares one of them with its file, and TypeNamed picks out a single type for closer tests.
 * Lists are compared by position, so the JSON must keep the model's order.
 */
#include "tests/tools/ModelCheck.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "Orvendal/Orvendal.h"
#include "tests/tools/RunTool.h"

namespace Orvendal::Testing {
namespace {

void ExpectStringOrNull(const JsonValue& json, const std::optional<std::u16string>& model)
{
    // Absent and empty differ: nullopt needs JSON null, while an optional holding u"" needs a JSON
    // string with empty text.
    if (!model) {
        EXPECT_TRUE(json.IsNull());
        return;
    }
    ASSERT_EQ(json.kind, JsonValue::Kind::String);
    EXPECT_EQ(json.text, Utf16ToUtf8(*model));
}

void ExpectAssemblyRef(const JsonValue& json, const AssemblyRef& reference)
{
    EXPECT_EQ(json.Keys(), (std::vector<std::string>{"name", "token"}));
    EXPECT_EQ(json["name"].text, Utf16ToUtf8(reference.Name()));
    // Tokens are compared as decimal text, so 0x23000001 must appear as 587202561.
    EXPECT_EQ(json["token"].text, std::to_string(reference.Token()));
}

void ExpectTypeMatchesModel(const JsonValue& json, TypeDef& type)
{
    SCOPED_TRACE(Utf16ToUtf8(type.FullName().value_or(u"")));
    const auto keys = json.Keys();
    // Either key list passes, in exactly its order. The three extra keys of the linked form are
    // accepted here, but their values are not compared.
    EXPECT_TRUE(keys == kTypeKeys || keys == kLinkedTypeKeys);
    ExpectStringOrNull(json["fullName"], type.FullName());
    ExpectStringOrNull(json["namespace"], type.Namespace());
    ExpectStringOrNull(json["name"], type.Name());
    ExpectStringOrNull(json["contentProperty"], type.ContentProperty());
    const auto parent = type.Parent();
    // JSON null is expected both when there is no parent and when the parent has no full name.
    ExpectStringOrNull(json["parent"], parent ? parent->FullName() : std::nullopt);

    std::optional<std::u16string> externalName;
    std::shared_ptr<AssemblyRef> externalAssembly;
    // Fills both out parameters; whichever stays empty must be null in the JSON, though the
    // externalParent object itself keeps both keys.
    type.ExternalParent(externalName, externalAssembly);
    const JsonValue& external = json["externalParent"];
    EXPECT_EQ(external.Keys(), (std::vector<std::string>{"name", "assemblyRef"}));
    ExpectStringOrNull(external["name"], externalName);
    if (externalAssembly)
        ExpectAssemblyRef(external["assemblyRef"], *externalAssembly);
    else
        EXPECT_TRUE(external["assemblyRef"].IsNull());

    const auto& properties = json["properties"].items;
    // Sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
    // function, so the caller goes on to the next type.
    ASSERT_EQ(properties.size(), type.PropertyDefs().size());
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const auto& property = *type.PropertyDefs()[i];
        const JsonValue& object = properties[i];
        EXPECT_EQ(object.Keys(), kPropertyKeys);
        EXPECT_EQ(object["name"].text, Utf16ToUtf8(property.Name()));
        EXPECT_EQ(object["isString"].boolean, property.IsString());
        EXPECT_EQ(object["isObject"].boolean, property.IsObject());
        EXPECT_EQ(object["isInlineCollection"].boolean, property.IsInlineCollection());
    }
}

} // namespace

const std::vector<std::string> kFileKeys{"file", "name", "assemblyRefs", "xmlns", "types"};
const std::vector<std::string> kTypeKeys{"fullName", "namespace",      "name",       "contentProperty",
                                         "parent",   "externalParent", "properties"};
const std::vector<std::string> kLinkedTypeKeys{"fullName",       "namespace",  "name",      "contentProperty",
                                               "parent",         "externalParent", "properties", "baseChain",
                                               "effectiveContentProperty", "baseChainComplete"};
const std::vector<std::string> kPropertyKeys{"name", "isString", "isObject", "isInlineCollection"};

void ExpectFileMatchesModel(const JsonValue& line, const std::filesystem::path& file)
{
    SCOPED_TRACE(file.string());
    const auto scope = MetaData().OpenScope(file);
    // Stops here if the file can't be opened, as everything below dereferences scope.
    ASSERT_TRUE(scope);
    EXPECT_EQ(line.Keys(), kFileKeys);
    EXPECT_EQ(line["file"].text, file.string());
    EXPECT_EQ(line["name"].text, Utf16ToUtf8(scope->Name()));

    const auto& references = line["assemblyRefs"].items;
    ASSERT_EQ(references.size(), scope->AssemblyRefs().size());
    for (std::size_t i = 0; i < references.size(); ++i)
        ExpectAssemblyRef(references[i], *scope->AssemblyRefs()[i]);

    const auto& xmlns = line["xmlns"].items;
    ASSERT_EQ(xmlns.size(), scope->XmlnsAttributes().size());
    for (std::size_t i = 0; i < xmlns.size(); ++i) {
        EXPECT_EQ(xmlns[i].Keys(), (std::vector<std::string>{"xmlNamespace", "clrNamespace"}));
        EXPECT_EQ(xmlns[i]["xmlNamespace"].text, Utf16ToUtf8(scope->XmlnsAttributes()[i]->XmlNamespace()));
        EXPECT_EQ(xmlns[i]["clrNamespace"].text, Utf16ToUtf8(scope->XmlnsAttributes()[i]->ClrNamespace()));
    }

    const auto& types = line["types"].items;
    ASSERT_EQ(types.size(), scope->TypeDefs().size());
    // Advances in step with TypeDefValues, so the JSON types must follow that iteration order.
    std::size_t index = 0;
    for (const auto& type : scope->TypeDefValues())
        ExpectTypeMatchesModel(types[index++], *type);
}

std::vector<JsonValue> ParseLines(const std::string& out)
{
    std::vector<JsonValue> values;
    for (const auto& line : Lines(out)) {
        std::string error;
        auto value = ParseStrictJson(line, &error);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function
        // returning a value. A bad line fails the test and is left out, which shifts later
        // indexes: if the second of three lines is bad, element 1 holds the third.
        EXPECT_TRUE(value) << error << " in: " << line.substr(0, 200);
        if (value)
            values.push_back(std::move(*value));
    }
    return values;
}

// Returns the first match as a reference into line, so line must outlive the result. A missing
// type throws, since there is no value to refer to.
const JsonValue& TypeNamed(const JsonValue& line, const std::string& fullName)
{
    for (const auto& type : line["types"].items)
        if (type["fullName"].text == fullName)
            return type;
    throw std::out_of_range("no type " + fullName);
}

} // namespace Orvendal::Testing
