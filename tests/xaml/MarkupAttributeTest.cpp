/*
 * Writes small metadata images with hand-made attribute blobs and checks which markup facts are
 * read back, whether a type counts as a markup extension, and which role the dialect table gives a
 * name. The tests that open files share one path: a TestLibrary collects rows, Save writes it
 * under a file name, Open names the files to load, and Type finds a type by its full name. Rows
 * added after Save would not be in the file, so each library is finished first. The dialect table
 * is checked without any file.
 */
#include "tests/xaml/TypeFixture.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/Dialects.h"
#include "Orvendal/xaml/XamlType.h"

#include <gtest/gtest.h>

#include <functional>

namespace Orvendal::Testing {
namespace {

using Xaml::MarkupAttributes;
using Xaml::XamlType;
using Fact = std::function<std::optional<std::string>(const MarkupAttributes&)>;

const Fact kContent = [](const MarkupAttributes& m) { return m.contentProperty; };
// Gives a yes-or-no fact the text form that AttributeCase compares. It never yields nullopt, so a
// row about an unset flag would have to expect "false".
std::optional<std::string> Flag(bool value)
{
    return value ? "true" : "false";
}

// One attribute on one type and the fact it should give. The parameters and the blob must fit
// together: a blob stores constructor arguments without their types, so only the signature tells
// the reader where each one ends. An expected nullopt means no value, which is not the same as an
// empty string.
struct AttributeCase {
    const char* what;
    const char* ns;
    const char* name;
    std::vector<Bytes> parameters; // of the constructor; {} for none
    Bytes blob;
    Fact fact;
    std::optional<std::string> expected;
};

constexpr const char* kWpf = "System.Windows.Markup";
constexpr const char* kUwp = "Windows.UI.Xaml.Markup";
const Bytes kString{ELEMENT_TYPE_STRING};

// Each markup attribute of each dialect on a type of its own, read by its constructor's signature and by
// name; the type System.Type of the constructors is the core's.
TEST(MarkupAttributes, EachDialectsAttributesGiveTheirFacts)
{
    TypeScene scene;
    TestLibrary lib("Marked");
    // The signature names the class System.Type, but the blob holds a type argument as a string
    // with the type's name.
    const Bytes type = Class(lib.Core("System", "Type"));
    const mdTypeDef kind = lib.Class("N", "Kind", lib.Core("System", "Enum"), kSealedType);
    // An enum argument is as wide as its value__ field, here two bytes. The hand-written blob
    // below is 01 00, then 07 00 for the enum, 01 00 for one named argument and 53 for a field,
    // followed by the string Name. Reading four bytes for the enum would swallow the count, and
    // "Sized" would not be found.
    lib.Field(kind, "value__", {ELEMENT_TYPE_I2}, kPublicMember);
    // Expected back unchanged, version included: the fact is the stored text, and the file defines
    // no type N.Converter.
    const std::string converter = "N.Converter, Marked, Version=1.0.0.0";

    // Two rows turn on exact bytes. The malformed string has length 5: A, FF, B, 00, C. FF is not
    // valid UTF-8 and becomes EF BF BD, while the zero byte stays a character. The expected
    // literal is split before B, which would otherwise be read as another hex digit of the escape.
    // The long string has 4,095 letters before a two-byte character that would fill bytes 4,096
    // and 4,097, so the result ends at 4,095.
    const std::vector<AttributeCase> cases = {
        {"WPF content by its constructor",
         kWpf,
         "ContentPropertyAttribute",
         {kString},
         AttributeBlob({StringArg("Child")}),
         kContent,
         "Child"},
        {"an empty name is a value",
         kWpf,
         "ContentPropertyAttribute",
         {kString},
         AttributeBlob({StringArg("")}),
         kContent,
         ""},
        {"WPF content without its argument",
         kWpf,
         "ContentPropertyAttribute",
         {},
         AttributeBlob(),
         kContent,
         std::nullopt},
        {"Windows Runtime content by name",
         kUwp,
         "ContentPropertyAttribute",
         {},
         AttributeBlob({}, {NamedField("Name", StringArg("Content"))}),
         kContent,
         "Content"},
        {"WinUI content by name",
         "Microsoft.UI.Xaml.Markup",
         "ContentPropertyAttribute",
         {},
         AttributeBlob({}, {NamedField("Name", StringArg("Items"))}),
         kContent,
         "Items"},
        {"MAUI content",
         "Microsoft.Maui.Controls",
         "ContentPropertyAttribute",
         {kString},
         AttributeBlob({StringArg("Children")}),
         kContent,
         "Children"},
        {"Xamarin.Forms content",
         "Xamarin.Forms",
         "ContentPropertyAttribute",
         {kString},
         AttributeBlob({StringArg("View")}),
         kContent,
         "View"},
        {"an enum argument sized by its type, before the name",
         kUwp,
         "ContentPropertyAttribute",
         {ValueType(kind)},
         Join({{0x01, 0x00, 0x07, 0x00, 0x01, 0x00, 0x53, ELEMENT_TYPE_STRING}, SerString("Name"), SerString("Sized")}),
         kContent,
         "Sized"},
        {"a named enum argument before the name",
         kUwp,
         "ContentPropertyAttribute",
         {},
         AttributeBlob({}, {NamedField("Mode", EnumArg("N.Wide, Marked", 3)), NamedField("Name", StringArg("After"))}),
         kContent,
         "After"},
        {"malformed UTF-8 and U+0000 in a string",
         kWpf,
         "ContentPropertyAttribute",
         {kString},
         Join({{0x01, 0x00, 0x05, 'A', 0xFF, 'B', 0x00, 'C'}, {0x00, 0x00}}),
         kContent,
         std::string("A\xEF\xBF\xBD"
                     "B") +
             std::string(1, '\0') + "C"},
        {"a string past 4,096 bytes, cut before the character that would cross the limit",
         kWpf,
         "ContentPropertyAttribute",
         {kString},
         AttributeBlob({StringArg(std::string(4095, 'a') + "\xC3\xA9" + std::string(70000, 'b'))}),
         kContent,
         std::string(4095, 'a')},
        {"runtime name",
         kWpf,
         "RuntimeNamePropertyAttribute",
         {kString},
         AttributeBlob({StringArg("Name")}),
         [](const MarkupAttributes& m) { return m.runtimeNameProperty; },
         "Name"},
        {"xml:lang",
         kWpf,
         "XmlLangPropertyAttribute",
         {kString},
         AttributeBlob({StringArg("Language")}),
         [](const MarkupAttributes& m) { return m.xmlLangProperty; },
         "Language"},
        {"uid",
         kWpf,
         "UidPropertyAttribute",
         {kString},
         AttributeBlob({StringArg("Uid")}),
         [](const MarkupAttributes& m) { return m.uidProperty; },
         "Uid"},
        {"dictionary key",
         kWpf,
         "DictionaryKeyPropertyAttribute",
         {kString},
         AttributeBlob({StringArg("Key")}),
         [](const MarkupAttributes& m) { return m.dictionaryKeyProperty; },
         "Key"},
        {"converter by type, as stored",
         "System.ComponentModel",
         "TypeConverterAttribute",
         {type},
         AttributeBlob({TypeArg(converter)}),
         [](const MarkupAttributes& m) { return m.typeConverter; },
         converter},
        {"converter by string",
         "System.ComponentModel",
         "TypeConverterAttribute",
         {kString},
         AttributeBlob({StringArg("N.Other")}),
         [](const MarkupAttributes& m) { return m.typeConverter; },
         "N.Other"},
        {"converter without argument",
         "System.ComponentModel",
         "TypeConverterAttribute",
         {},
         AttributeBlob(),
         [](const MarkupAttributes& m) { return m.typeConverter; },
         std::nullopt},
        {"value serializer",
         kWpf,
         "ValueSerializerAttribute",
         {type},
         AttributeBlob({TypeArg("N.Serializer")}),
         [](const MarkupAttributes& m) { return m.valueSerializer; },
         "N.Serializer"},
        {"create from string",
         "Windows.Foundation.Metadata",
         "CreateFromStringAttribute",
         {},
         AttributeBlob({}, {NamedField("MethodName", StringArg("N.Parser.Parse"))}),
         [](const MarkupAttributes& m) { return m.createFromString; },
         "N.Parser.Parse"},
        {"return type by constructor",
         kWpf,
         "MarkupExtensionReturnTypeAttribute",
         {type},
         AttributeBlob({TypeArg("N.Result")}),
         [](const MarkupAttributes& m) { return m.markupExtensionReturnType; },
         "N.Result"},
        {"return type null, then by name",
         kWpf,
         "MarkupExtensionReturnTypeAttribute",
         {type},
         AttributeBlob({NullStringArg()}, {NamedProperty("ReturnType", TypeArg("N.Named"))}),
         [](const MarkupAttributes& m) { return m.markupExtensionReturnType; },
         "N.Named"},
        {"Windows Runtime return type by name",
         kUwp,
         "MarkupExtensionReturnTypeAttribute",
         {},
         AttributeBlob({}, {NamedField("ReturnType", TypeArg("N.WinRt"))}),
         [](const MarkupAttributes& m) { return m.markupExtensionReturnType; },
         "N.WinRt"},
        {"whitespace significant",
         kWpf,
         "WhitespaceSignificantCollectionAttribute",
         {},
         AttributeBlob(),
         [](const MarkupAttributes& m) { return Flag(m.whitespaceSignificantCollection); },
         "true"},
        {"trim surrounding whitespace, Avalonia",
         "Avalonia.Metadata",
         "TrimSurroundingWhitespaceAttribute",
         {},
         AttributeBlob(),
         [](const MarkupAttributes& m) { return Flag(m.trimSurroundingWhitespace); },
         "true"},
        {"usable during initialization",
         kWpf,
         "UsableDuringInitializationAttribute",
         {{ELEMENT_TYPE_BOOLEAN}},
         AttributeBlob({BoolArg(true)}),
         [](const MarkupAttributes& m) { return Flag(m.usableDuringInitialization); },
         "true"},
        {"an attribute of no dialect",
         "Other.Markup",
         "ContentPropertyAttribute",
         {kString},
         AttributeBlob({StringArg("Ignored")}),
         kContent,
         std::nullopt},
    };
    // Each case gets a type of its own, since attributes on one type could override each other;
    // the index ties the type to its row in the loop below. Every attribute type is referenced
    // through the core's scope, whatever its dialect, so it has to be recognised by namespace and
    // name, not by assembly.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const mdTypeDef owner = lib.ObjectClass("Cases", "Case" + std::to_string(i));
        lib.Attribute(owner, lib.CoreScope(), cases[i].ns, cases[i].name, cases[i].parameters, cases[i].blob);
    }
    // The named enum argument refers to this type only by the text "N.Wide, Marked", so the type
    // can follow the blob but must be added before Save. Its four-byte value__ tells the reader
    // how far to step over the 3 to reach Name.
    const mdTypeDef wide = lib.Class("N", "Wide", lib.Core("System", "Enum"), kSealedType);
    lib.Field(wide, "value__", {ELEMENT_TYPE_I4}, kPublicMember);
    scene.Save(lib, "Marked.dll");
    scene.Open({"Marked.dll"});

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const XamlType& owner = scene.Type("Cases.Case" + std::to_string(i));
        EXPECT_EQ(cases[i].fact(owner.Markup()), cases[i].expected);
        // Holds for the rows that expect nullopt too: a missing argument or an unknown attribute
        // is not an error.
        EXPECT_TRUE(owner.Errors().empty());
    }
}

// Avalonia marks the property itself, of any visibility; that is read after the type's own attributes.
TEST(MarkupAttributes, ContentOnAPropertyComesAfterTheTypesOwnAttribute)
{
    TypeScene scene;
    TestLibrary lib("Avalonia.Test");
    const mdTypeDef panel = lib.ObjectClass("N", "Panel");
    lib.Attribute(panel, lib.CoreScope(), kWpf, "ContentPropertyAttribute", {kString},
                  AttributeBlob({StringArg("Other")}));
    lib.Property(panel, "Visible", {ELEMENT_TYPE_STRING});
    // A private getter and no setter, since the 0 leaves that accessor out.
    const mdProperty hidden = lib.Property(panel, "Children", {ELEMENT_TYPE_OBJECT}, kPrivateMember, 0);
    // Has no argument: the value is the name of the property that carries it, "Children", and it
    // replaces the type's "Other".
    lib.Attribute(hidden, lib.CoreScope(), "Avalonia.Metadata", "ContentAttribute", {}, AttributeBlob());
    scene.Save(lib, "Avalonia.Test.dll");
    scene.Open({"Avalonia.Test.dll"});
    EXPECT_EQ(scene.Type("N.Panel").Markup().contentProperty, std::optional<std::string>("Children"));
}

// On one type the last attribute that yields a value wins; where the type has none, the nearest type of its
// chain that has one, across files. Content wrappers gather along the chain, nearest first, null kept.
TEST(MarkupAttributes, AreInheritedAlongTheChain)
{
    TypeScene scene;
    TestLibrary lib("Lib");
    // This signature holds a token of Lib's own tables, which is why App builds appType for itself
    // below.
    const Bytes type = Class(lib.Core("System", "Type"));
    const mdTypeDef base = lib.ObjectClass("Lib", "ItemsBase");
    lib.Attribute(base, lib.CoreScope(), kWpf, "ContentPropertyAttribute", {kString},
                  AttributeBlob({StringArg("Items")}));
    // Unlike the single-valued facts, both wrappers of one type are kept, in the order added; the
    // null type name becomes a nullopt entry in the list.
    lib.Attribute(base, lib.CoreScope(), kWpf, "ContentWrapperAttribute", {type}, AttributeBlob({TypeArg("Lib.Run")}));
    lib.Attribute(base, lib.CoreScope(), kWpf, "ContentWrapperAttribute", {type}, AttributeBlob({NullStringArg()}));
    // True here and false on App.Derived, to tell a flag set to false from one that is not set.
    lib.Attribute(base, lib.CoreScope(), kWpf, "UsableDuringInitializationAttribute", {{ELEMENT_TYPE_BOOLEAN}},
                  AttributeBlob({BoolArg(true)}));
    lib.Attribute(base, lib.CoreScope(), kWpf, "WhitespaceSignificantCollectionAttribute", {}, AttributeBlob());
    lib.Attribute(base, lib.CoreScope(), kWpf, "RuntimeNamePropertyAttribute", {kString},
                  AttributeBlob({StringArg("First")}));
    lib.Attribute(base, lib.CoreScope(), kWpf, "RuntimeNamePropertyAttribute", {kString},
                  AttributeBlob({StringArg("Last")}));
    scene.Save(lib, "Lib.dll");

    TestLibrary app("App");
    const Bytes appType = Class(app.Core("System", "Type"));
    const mdTypeDef derived = app.Class("App", "Derived", app.Ref(app.Writer().AssemblyRef("Lib"), "Lib", "ItemsBase"));
    // Yields no value, so hides nothing.
    app.Attribute(derived, app.CoreScope(), kUwp, "ContentPropertyAttribute", {}, AttributeBlob());
    app.Attribute(derived, app.CoreScope(), kWpf, "ContentWrapperAttribute", {appType},
                  AttributeBlob({TypeArg("App.Span")}));
    // An explicit false is a value and ends the search, so the base's true is hidden.
    app.Attribute(derived, app.CoreScope(), kWpf, "UsableDuringInitializationAttribute", {{ELEMENT_TYPE_BOOLEAN}},
                  AttributeBlob({BoolArg(false)}));
    scene.Save(app, "App.dll");
    // Only App.dll is named; Lib.dll has to be reached through App's reference when the chain is
    // followed.
    scene.Open({"App.dll"});

    const MarkupAttributes& markup = scene.Type("App.Derived").Markup();
    EXPECT_EQ(markup.contentProperty, std::optional<std::string>("Items"));
    EXPECT_EQ(markup.runtimeNameProperty, std::optional<std::string>("Last"));
    EXPECT_EQ(markup.contentWrappers, (std::vector<std::optional<std::string>>{"App.Span", "Lib.Run", std::nullopt}));
    EXPECT_FALSE(markup.usableDuringInitialization);
    EXPECT_TRUE(markup.whitespaceSignificantCollection);
    // Neither type has these last two attributes, so the flag stays false and the converter stays
    // empty.
    EXPECT_FALSE(markup.trimSurroundingWhitespace);
    EXPECT_EQ(markup.typeConverter, std::nullopt);
}

// A damaged attribute costs only its own fact: the others on the type are still read, and the
// damage is reported on the type.
TEST(MarkupAttributes, DamagedArgumentsAreAnErrorOfTheType)
{
    TypeScene scene;
    TestLibrary lib("Damaged");
    const mdTypeDef owner = lib.ObjectClass("N", "Owner");
    // The length byte promises 5 bytes of text and only one follows, so the string runs past the
    // end of the blob.
    lib.Attribute(owner, lib.CoreScope(), kWpf, "ContentPropertyAttribute", {kString}, {0x01, 0x00, 0x05, 'a'});
    // The string is whole, but the blob starts with 02 00 where the prolog 01 00 is required.
    lib.Attribute(owner, lib.CoreScope(), kWpf, "UidPropertyAttribute", {kString}, {0x02, 0x00, 0x01, 'u', 0, 0});
    lib.Attribute(owner, lib.CoreScope(), kWpf, "XmlLangPropertyAttribute", {kString},
                  AttributeBlob({StringArg("Lang")}));
    scene.Save(lib, "Damaged.dll");
    scene.Open({"Damaged.dll"});

    const XamlType& type = scene.Type("N.Owner");
    EXPECT_EQ(type.Markup().contentProperty, std::nullopt);
    EXPECT_EQ(type.Markup().uidProperty, std::nullopt);
    EXPECT_EQ(type.Markup().xmlLangProperty, std::optional<std::string>("Lang"));
    const auto errors = type.Errors();
    // One error for each damaged blob. The assertion ends the test on a mismatch, since the next
    // lines index the list.
    ASSERT_EQ(errors.size(), 2u);
    // The errors come in the order of the attributes, so the first is about the content property,
    // and its message gives the attribute's full name.
    EXPECT_EQ(errors[0].hresult, CLDB_E_FILE_CORRUPT);
    EXPECT_NE(errors[0].message.find("System.Windows.Markup.ContentPropertyAttribute"), std::string::npos);
}

struct ExtensionCase {
    const char* type;
    bool markupExtension;
};

// A markup extension derives from a dialect's MarkupExtension class or implements its interface; the
// classes are known by name, so a base in a file that is not there still counts.
TEST(MarkupExtensions, ByBaseClassOrInterfaceAlongTheChain)
{
    TypeScene scene;
    TestLibrary lib("Ext");
    ImageWriter& w = lib.Writer();
    // None of the dialect assemblies referenced here is saved into the scene. The chain ends at a
    // name that cannot be opened, and that name alone has to decide.
    const mdAssemblyRef xaml = w.AssemblyRef("System.Xaml");
    const mdTypeDef wpf = lib.Class("N", "WpfExtension", lib.Ref(xaml, "System.Windows.Markup", "MarkupExtension"));
    lib.Class("N", "Derived", wpf);
    const mdTypeDef maui = lib.ObjectClass("N", "MauiExtension");
    // The interface is generic, so the row points at an instantiation over string; the name to
    // recognise is that of the generic type inside it.
    w.InterfaceImpl(maui, lib.Instantiation(lib.Ref(w.AssemblyRef("Microsoft.Maui.Controls"),
                                                    "Microsoft.Maui.Controls.Xaml", "IMarkupExtension`1"),
                                            {{ELEMENT_TYPE_STRING}}));
    // Implements nothing itself; the interface sits on its base.
    lib.Class("N", "OnMaui", maui);
    // Defined in this very file under the dialect's full name: the interface itself counts as an
    // extension, with no base and nothing implemented.
    lib.Class("Xamarin.Forms.Xaml", "IMarkupExtension", mdTokenNil, kInterfaceType);
    lib.Class("N", "Avalonia",
              lib.Ref(w.AssemblyRef("Avalonia.Markup.Xaml"), "Avalonia.Markup.Xaml", "MarkupExtension"));
    lib.Class("N", "Uwp", lib.Ref(w.AssemblyRef("Windows"), "Windows.UI.Xaml.Markup", "MarkupExtension"));
    lib.ObjectClass("N", "Plain");
    scene.Save(lib, "Ext.dll");
    scene.Open({"Ext.dll"});

    const std::vector<ExtensionCase> cases = {
        {"N.WpfExtension", true},
        {"N.Derived", true},
        {"N.MauiExtension", true},
        {"N.OnMaui", true},
        {"Xamarin.Forms.Xaml.IMarkupExtension", true},
        {"N.Avalonia", true},
        {"N.Uwp", true},
        {"N.Plain", false},
    };
    for (const ExtensionCase& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(scene.Type(c.type).IsMarkupExtension(), c.markupExtension);
    }
}

// The table is data: a name plays one role wherever it appears, and every role the facts read has rows.
TEST(Dialects, EachNamePlaysOneRole)
{
    // If one name stood in two rows with different roles, the lookup could agree with only one of
    // them, and the other row would fail here.
    for (const Xaml::DialectRow& row : Xaml::DialectRows()) {
        SCOPED_TRACE(std::string(row.fullName));
        EXPECT_EQ(Xaml::DialectRoleOf(row.fullName), row.role);
    }
    // Fixed examples, since the loop above would also pass on an empty table. The arity suffix is
    // part of a generic type's name.
    EXPECT_EQ(Xaml::DialectRoleOf("System.Windows.Markup.XmlnsDefinitionAttribute"),
              Xaml::DialectRole::XmlnsDefinition);
    EXPECT_EQ(Xaml::DialectRoleOf("Avalonia.StyledProperty`1"), Xaml::DialectRole::DependencyPropertyType);
    EXPECT_EQ(Xaml::DialectRoleOf("Xamarin.Forms.BindableProperty"), Xaml::DialectRole::DependencyPropertyType);
    // The whole name must match: one letter more gives no role, and neither does the empty name.
    EXPECT_EQ(Xaml::DialectRoleOf("System.Windows.Markup.ContentPropertyAttributeX"), std::nullopt);
    EXPECT_EQ(Xaml::DialectRoleOf(""), std::nullopt);
}

} // namespace
} // namespace Orvendal::Testing
