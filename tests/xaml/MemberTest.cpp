/*
 * Writes small .NET assemblies row by row, opens them through a TypeScene and compares what
 * XamlType answers about properties, events, constructors and enum values with literal lists. The
 * Members fixture builds one pair of files that two tests query; every other test builds its own
 * scene. Each follows the same order: create the types, add rows through the returned tokens,
 * Save, Open, then ask by full type name. Lists are compared as whole vectors, so an extra,
 * missing or misplaced entry fails just as a wrong value does.
 */
#include "tests/xaml/TypeFixture.h"

#include "Orvendal/xaml/XamlType.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

using Xaml::XamlEvent;
using Xaml::XamlProperty;
using Xaml::XamlType;
using Strings = std::vector<std::string>;

// App.Control derives from Lib.Element of another file, which holds one dependency-property field.
class Members : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each TEST_F, so both files are written afresh for the
    // property test and for the event test.
    void SetUp() override
    {
        TestLibrary lib("Lib");
        // No WindowsBase file is written here, so the reference's scope, namespace and name are
        // what this scene supplies about the property type.
        const mdTypeRef wpfProperty =
            lib.Ref(lib.Writer().AssemblyRef("WindowsBase"), "System.Windows", "DependencyProperty");
        const mdTypeDef element = lib.ObjectClass("Lib", "Element");
        lib.Field(element, "WidthProperty", Class(wpfProperty));
        lib.Class("Lib", "Handler", lib.Core("System", "MulticastDelegate"), kSealedType);
        scene.Save(lib, "Lib.dll");

        // A property counts as a dependency property through a member named after it plus
        // "Property": "Text" goes with "TextProperty". The pairs below vary that member's kind,
        // type, access or owner one at a time.
        TestLibrary app("App");
        ImageWriter& w = app.Writer();
        // Must name the library written above, since Control's base and the handlers of three of
        // its events are reached through this reference.
        const mdAssemblyRef libScope = w.AssemblyRef("Lib");
        const mdTypeRef dependencyProperty =
            app.Ref(w.AssemblyRef("WindowsBase"), "System.Windows", "DependencyProperty");
        const mdTypeRef bindable =
            app.Ref(w.AssemblyRef("Microsoft.Maui.Controls"), "Microsoft.Maui.Controls", "BindableProperty");
        const mdTypeRef styled = app.Ref(w.AssemblyRef("Avalonia.Base"), "Avalonia", "StyledProperty`1");
        const Bytes string{ELEMENT_TYPE_STRING}, r8{ELEMENT_TYPE_R8};
        const mdTypeDef control = app.Class("App", "Control", app.Ref(libScope, "Lib", "Element"));

        app.Property(control, "Text", string);
        app.Field(control, "TextProperty", Class(dependencyProperty));
        // App.dll adds no WidthProperty, so the expected answer depends on following the base into
        // Lib.dll.
        app.Property(control, "Width", r8);
        app.Property(control, "Height", r8);
        // The last argument makes this a static property, so it has two effects: it identifies
        // Height, and it must not itself appear among Control's markup members.
        app.Property(control, "HeightProperty", Class(bindable), kPublicMember, 0, false);
        app.Property(control, "Depth", r8);
        app.Field(control, "DepthProperty", {ELEMENT_TYPE_OBJECT});
        app.Property(control, "Hidden", r8);
        app.Field(control, "HiddenProperty", Class(dependencyProperty), kPrivateMember | kStaticMember);
        app.Property(control, "Opacity", r8);
        // The field's signature is an instantiation over double, not the bare type, so recognising
        // it means looking at the generic type inside.
        app.Field(control, "OpacityProperty", GenericInst(Class(styled), {r8}));
        app.Property(control, "Instance", r8);
        // Passing kPublicMember without kStaticMember is what makes this an instance field; its
        // name and type are otherwise those of a valid identifier.
        app.Field(control, "InstanceProperty", Class(dependencyProperty), kPublicMember);
        app.Property(control, "ReadOnly", string, kPublicMember, 0);
        app.Property(control, "WriteOnly", string, 0, kPublicMember);
        // The setter exists but is private, and the expected result is the same as for ReadOnly:
        // readable, not writable.
        app.Property(control, "PrivateSetter", string, kPublicMember, kPrivateMember);
        const mdProperty converted = app.Property(control, "Converted", string);
        // SetUp defines no App.Converter type; the expected converter is the attribute's text as
        // written, assembly part included.
        app.Attribute(converted, app.CoreScope(), "System.ComponentModel", "TypeConverterAttribute",
                      {Class(app.Core("System", "Type"))}, AttributeBlob({TypeArg("App.Converter, App")}));
        // Not markup members: an indexer, a static property, an explicit interface implementation and a
        // property without accessors.
        app.Property(control, "Item", string, kPublicMember, kPublicMember, true, {{ELEMENT_TYPE_I4}});
        app.Property(control, "Shared", string, kPublicMember, 0, false);
        app.Property(control, "System.Collections.IList.IsFixedSize", {ELEMENT_TYPE_BOOLEAN}, kPrivateMember, 0);
        w.Property(control, "Bare", PropertySig(string));

        app.Event(control, "Click", app.Ref(libScope, "Lib", "Handler"));
        app.Event(control, "Changed",
                  app.Instantiation(app.Core("System", "EventHandler`1"), {Class(app.ObjectClass("App", "Args"))}));
        // Its add method is public but static, and the next event's is private: each fails one
        // half of the rule, so neither is expected in the list.
        app.Event(control, "Shared", app.Ref(libScope, "Lib", "Handler"), kPublicStatic);
        app.Event(control, "Internal", app.Ref(libScope, "Lib", "Handler"), kPrivateMember);
        scene.Save(app, "App.dll");
        // Lib.dll is not named here although it was saved; it comes in as the file App.dll refers
        // to.
        scene.Open({"App.dll"});
    }

    TypeScene scene;
};

TEST_F(Members, PropertiesWithTheirAccessDependencyPropertiesAndConverters)
{
    // After name and type the columns are readable, writable, dependency property and converter
    // text. Rows stand in the order SetUp adds the properties.
    const std::vector<XamlProperty> expected = {
        {"Text", "System.String", true, true, true, {}},
        {"Width", "System.Double", true, true, true, {}},     // its identifier is on the base, in Lib.dll
        {"Height", "System.Double", true, true, true, {}},    // a static property identifies it
        {"Depth", "System.Double", true, true, false, {}},    // of no dependency-property type
        {"Hidden", "System.Double", true, true, false, {}},   // a private identifier
        {"Opacity", "System.Double", true, true, true, {}},   // a generic kind of the property type
        {"Instance", "System.Double", true, true, false, {}}, // an instance field identifies nothing
        {"ReadOnly", "System.String", true, false, false, {}},
        {"WriteOnly", "System.String", false, true, false, {}},
        {"PrivateSetter", "System.String", true, false, false, {}},
        {"Converted", "System.String", true, true, false, "App.Converter, App"},
    };
    const XamlType& control = scene.Type("App.Control");
    EXPECT_EQ(control.Members().properties, expected);
    // The members left out, Bare with no accessors among them, must be skipped without an error
    // being recorded on the type.
    EXPECT_TRUE(control.Errors().empty());
}

TEST_F(Members, EventsWithAPublicInstanceAddMethod)
{
    const std::vector<XamlEvent> expected = {
        {"Click", "Lib.Handler"},
        {"Changed", "System.EventHandler`1<App.Args>"},
    };
    // The generic handler's name keeps its arity mark and adds the arguments in angle brackets, as
    // in "EventHandler`1<App.Args>".
    EXPECT_EQ(scene.Type("App.Control").Members().events, expected);
}

// A property's access is its accessors' own, also where a type's methods are not one run of rows: added
// out of owner order, listed through MethodPtr in #-.
TEST(MemberAccess, AccessorsOfMethodsOutOfOwnerOrderAreReadAsThemselves)
{
    for (const bool uncompressed : {false, true}) {
        SCOPED_TRACE(uncompressed ? "#- with MethodPtr" : "#~");
        TypeScene scene;
        TestLibrary app("App");
        // Chosen before the first type is added, so that every row goes into the same table form.
        if (uncompressed)
            app.Writer().UseUncompressedTables();
        const Bytes string{ELEMENT_TYPE_STRING};
        const mdTypeDef first = app.ObjectClass("App", "First"), second = app.ObjectClass("App", "Second");
        // Looping over the owners inside each property makes ownership alternate: First's
        // accessors are added in three groups with Second's in between. Finishing one type before
        // the other would give each a single run and lose the case.
        for (const mdTypeDef owner : {first, second})
            app.Property(owner, "ReadOnly", string, kPublicMember, 0);
        for (const mdTypeDef owner : {first, second})
            app.Property(owner, "WriteOnly", string, 0, kPublicMember);
        for (const mdTypeDef owner : {first, second})
            app.Property(owner, "PrivateSetter", string, kPublicMember, kPrivateMember);
        scene.Save(app, "App.dll");
        scene.Open({"App.dll"});

        // The three access patterns differ in which accessor is public, so an accessor taken from
        // a neighbouring row tends to show as a wrong flag.
        const std::vector<XamlProperty> expected = {
            {"ReadOnly", "System.String", true, false, false, {}},
            {"WriteOnly", "System.String", false, true, false, {}},
            {"PrivateSetter", "System.String", true, false, false, {}},
        };
        for (const char* type : {"App.First", "App.Second"}) {
            SCOPED_TRACE(type);
            EXPECT_EQ(scene.Type(type).Members().properties, expected);
            EXPECT_TRUE(scene.Type(type).Errors().empty());
        }
    }
}

// A name longer than the first buffer is read again whole, up to the model's 1,023 units; a longer one is
// cut there, as the model cuts it, so that rows sharing one huge name cost no more than real names.
TEST(MemberNames, LongNamesAreReadWholeUpToTheModelsNameLength)
{
    TypeScene scene;
    TestLibrary app("App");
    const mdTypeDef owner = app.Class("App", "Long", app.Core("System", "Object"));
    // The lengths are one past a first buffer, one exactly at the limit and one far over it;
    // 70,000 also exceeds what 16 bits can count. The letters are ASCII, so one char is one UTF-16
    // unit and substr(0, 1023) below cuts where the model does.
    const std::string longer(300, 'p'), longest(1023, 'q'), huge(70000, 'r');
    for (const std::string* name : {&longer, &longest, &huge})
        app.Property(owner, *name, {ELEMENT_TYPE_STRING});
    scene.Save(app, "App.dll");
    scene.Open({"App.dll"});

    Strings names;
    for (const XamlProperty& property : scene.Type("App.Long").Members().properties)
        names.push_back(property.name);
    EXPECT_EQ(names, (Strings{longer, longest, huge.substr(0, 1023)}));
    // Cutting a name is not an error of the type.
    EXPECT_TRUE(scene.Type("App.Long").Errors().empty());
}

struct ConstructionCase {
    const char* type;
    bool constructible;
    // One list of parameter type names per public instance constructor: {{}} is a single
    // constructor without parameters, {} is no constructor at all.
    std::vector<Strings> constructors;
};

TEST(Construction, PublicInstanceConstructorsAndWhetherMarkupCanMakeOne)
{
    TypeScene scene;
    TestLibrary app("App");
    const Bytes none{ELEMENT_TYPE_VOID}, string{ELEMENT_TYPE_STRING}, int32{ELEMENT_TYPE_I4};
    const mdTypeRef object = app.Core("System", "Object");
    const mdTypeRef valueType = app.Core("System", "ValueType");
    const auto ctor = [&](mdTypeDef owner, std::vector<Bytes> parameters, std::uint16_t flags = kPublicMember) {
        app.Method(owner, ".ctor", MethodSig(true, none, parameters), flags);
    };
    const mdTypeDef item = app.Class("App", "Item", object);
    ctor(item, {});
    const mdTypeDef arguments = app.Class("App", "NeedsArguments", object);
    ctor(arguments, {string});
    ctor(arguments, {int32, Class(item)});
    // A private parameterless constructor must neither be listed nor make the type constructible.
    ctor(arguments, {}, kPrivateMember);
    const mdTypeDef shape = app.Class("App", "Shape", object, kAbstractType);
    // The constructor is still listed, but the abstract flag alone keeps the type from being
    // constructible.
    ctor(shape, {});
    // A value type needs no constructor to be created: Point has none, and Size below has just one
    // with a parameter, yet both are expected to be constructible.
    app.Class("App", "Point", valueType, kSealedType);
    const mdTypeDef size = app.Class("App", "Size", valueType, kSealedType);
    ctor(size, {int32});
    const mdTypeDef onlyStatic = app.Class("App", "OnlyStatic", object);
    // A type initializer is not an instance constructor, so this class ends up with an empty list
    // and is not constructible.
    app.Method(onlyStatic, ".cctor", MethodSig(false, none), kPublicStatic);
    app.Class("App", "IThing", mdTokenNil, kInterfaceType);
    const mdTypeDef box = app.Class("App", "Box`1", object);
    app.Writer().GenericParam(box, 0, "T");
    ctor(box, {});
    // Var(0) is the type's first generic parameter, reported by the name its GenericParam row
    // gives, "T".
    ctor(box, {Var(0)});
    scene.Save(app, "App.dll");
    scene.Open({"App.dll"});

    const std::vector<ConstructionCase> cases = {
        {"App.Item", true, {{}}},
        {"App.NeedsArguments", false, {{"System.String"}, {"System.Int32", "App.Item"}}},
        {"App.Shape", false, {{}}},
        {"App.Point", true, {}},
        {"App.Size", true, {{"System.Int32"}}},
        {"App.OnlyStatic", false, {}},
        {"App.IThing", false, {}},
        {"App.Box`1", true, {{}, {"T"}}},
    };
    for (const ConstructionCase& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(scene.Type(c.type).Construction().constructible, c.constructible);
        EXPECT_EQ(scene.Type(c.type).Construction().constructors, c.constructors);
    }
}

// Each static literal field with its constant, as decimal text by the constant's own element type.
TEST(EnumValues, EveryWidthAsDecimalTextInTableOrder)
{
    TypeScene scene;
    TestLibrary app("App");
    ImageWriter& w = app.Writer();
    const mdTypeRef enumType = app.Core("System", "Enum");
    const mdTypeDef mixed = app.Class("App", "Mixed", enumType, kSealedType);
    // The instance field holding an enum's underlying value is not one of its values, so it is
    // absent from the expected list.
    app.Field(mixed, "value__", {ELEMENT_TYPE_I4}, kPublicMember);
    const std::uint16_t literal = kPublicStatic | kLiteralField;
    // Constants are given as little-endian bytes with their own element type, which need not match
    // the four-byte value__ field: {0x00, 0x80} as I2 is 0x8000, so "-32768".
    const auto value = [&](std::string_view name, std::uint8_t elementType, Bytes bytes) {
        w.Constant(app.Field(mixed, name, ValueType(mixed), literal), elementType, bytes);
    };
    value("SByte", ELEMENT_TYPE_I1, {0x80});
    value("Byte", ELEMENT_TYPE_U1, {0xFF});
    value("Int16", ELEMENT_TYPE_I2, {0x00, 0x80});
    value("UInt16", ELEMENT_TYPE_U2, {0xFF, 0xFF});
    // The same four bytes give "-1" here and "4294967295" as U4 on the next line, so signedness
    // has to come from the element type.
    value("Int32", ELEMENT_TYPE_I4, {0xFF, 0xFF, 0xFF, 0xFF});
    value("UInt32", ELEMENT_TYPE_U4, {0xFF, 0xFF, 0xFF, 0xFF});
    value("Int64", ELEMENT_TYPE_I8, {0, 0, 0, 0, 0, 0, 0, 0x80});
    value("UInt64", ELEMENT_TYPE_U8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // A nonzero byte other than 1 is still expected as "1", not "2".
    value("True", ELEMENT_TYPE_BOOLEAN, {0x02});
    value("False", ELEMENT_TYPE_BOOLEAN, {0x00});
    value("Char", ELEMENT_TYPE_CHAR, {0x41, 0x00});
    // A null reference constant has no decimal text, so this field is left out of the values.
    value("Null", ELEMENT_TYPE_CLASS, {0, 0, 0, 0});
    app.Field(mixed, "WithoutConstant", {ELEMENT_TYPE_I4}, literal);
    // Has a constant but lacks the literal flag, the reverse of WithoutConstant above; a value
    // needs both.
    w.Constant(app.Field(mixed, "NotLiteral", {ELEMENT_TYPE_I4}), ELEMENT_TYPE_I4, {1, 0, 0, 0});

    const mdTypeDef flags = app.Class("App", "Options", enumType, kSealedType);
    app.Field(flags, "value__", {ELEMENT_TYPE_U1}, kPublicMember);
    w.Constant(app.Field(flags, "None", {ELEMENT_TYPE_U1}, literal), ELEMENT_TYPE_U1, {0});
    w.Constant(app.Field(flags, "Bold", {ELEMENT_TYPE_U1}, literal), ELEMENT_TYPE_U1, {1});
    app.Attribute(flags, app.CoreScope(), "System", "FlagsAttribute", {}, AttributeBlob());
    scene.Save(app, "App.dll");
    scene.Open({"App.dll"});

    const std::vector<Xaml::EnumValue> expected = {
        {"SByte", "-128"},
        {"Byte", "255"},
        {"Int16", "-32768"},
        {"UInt16", "65535"},
        {"Int32", "-1"},
        {"UInt32", "4294967295"},
        {"Int64", "-9223372036854775808"},
        {"UInt64", "18446744073709551615"},
        {"True", "1"},
        {"False", "0"},
        {"Char", "65"},
    };
    const XamlType& mixedType = scene.Type("App.Mixed");
    EXPECT_EQ(mixedType.Enum().values, expected);
    EXPECT_FALSE(mixedType.Enum().flags);
    // The fields left out are skipped quietly, not reported as errors.
    EXPECT_TRUE(mixedType.Errors().empty());
    const XamlType& options = scene.Type("App.Options");
    EXPECT_EQ(options.Enum().values, (std::vector<Xaml::EnumValue>{{"None", "0"}, {"Bold", "1"}}));
    // Options carries FlagsAttribute and Mixed does not; the values themselves, 0 and 1, play no
    // part in the answer expected here.
    EXPECT_TRUE(options.Enum().flags);
}

} // namespace
} // namespace Orvendal::Testing
