/*
 * Checks which property name a type reports from the ContentPropertyAttribute applied to it, in
 * the WPF form with a constructor argument and the Windows Runtime form with a named one. The main
 * test writes one type per case into a single assembly, applies the listed attributes in order,
 * reopens it and finds the types by token. The order matters, since the last attribute that yields
 * a value decides. A second test checks that the answer goes away with the scope.
 */
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

// The attribute classes a case applies, by how the attribute names its constructor.
enum class Attribute {
    WpfMemberRef,   // System.Windows.Markup.ContentPropertyAttribute of another assembly
    WpfMethodDef,   // the same class declared in the assembly itself
    WinRtMemberRef, // Windows.UI.Xaml.Markup.ContentPropertyAttribute of another assembly
    // The Windows Runtime class declared in the assembly itself.
    WinRtMethodDef,
    OtherNamespace, // a ContentPropertyAttribute in a namespace of its own
    Generic,        // an attribute whose constructor's parent is a TypeSpec
};

// One attribute on a type: which constructor it names, and the raw value stored with it. The two
// are chosen apart, so a case can pair a constructor with a value that does not suit it.
struct Applied {
    Attribute attribute;
    std::vector<std::uint8_t> blob;
};

// The prolog 01 00, the length 5, the five letters of Child, and a count of zero named arguments.
const std::vector<std::uint8_t> kWpfChild = {0x01, 0x00, 0x05, 'C', 'h', 'i', 'l', 'd', 0x00, 0x00};
// The prolog and two zero bytes. Read as the WPF form, the first zero is the length of an empty
// string, so the result is an empty name; read as the Windows Runtime form, both are a count of no
// named arguments, so the result is null.
const std::vector<std::uint8_t> kNoArgument = {0x01, 0x00, 0x00, 0x00};
// After the prolog comes the count 01 00 for one named argument, then two bytes on its kind and
// type, its name with length 4, and its value with length 7. The value is the result, whatever the
// argument is called.
const std::vector<std::uint8_t> kWinRtContent = {0x01, 0x00, 0x01, 0x00, 0x53, 0x0E, 0x04, 'N', 'a', 'm', 'e',
                                                 0x07, 'C', 'o', 'n', 't', 'e', 'n', 't'};

TEST(ContentProperty, ReadsTheAttributeFormsAndTheLastYieldingWins)
{
    // Null and an empty name differ here. Child followed by a Windows Runtime attribute without
    // argument stays Child, as the second yields nothing; followed by a WPF attribute without
    // argument it becomes empty, as an empty name counts as a value.
    const struct {
        const char* what;
        std::vector<Applied> attributes;
        std::optional<std::u16string> expected;
    } cases[] = {
        {"no attribute", {}, std::nullopt},
        {"WPF with an argument", {{Attribute::WpfMemberRef, kWpfChild}}, u"Child"},
        {"WPF without an argument", {{Attribute::WpfMemberRef, kNoArgument}}, u""},
        {"WPF through a MethodDef", {{Attribute::WpfMethodDef, kWpfChild}}, u"Child"},
        {"WPF of only the prolog", {{Attribute::WpfMemberRef, {0x01, 0x00}}}, std::nullopt},
        {"WPF with a null string", {{Attribute::WpfMemberRef, {0x01, 0x00, 0xFF, 0x00, 0x00}}}, std::nullopt},
        {"WPF with a UTF-8 name", {{Attribute::WpfMemberRef, {0x01, 0x00, 0x02, 0xC3, 0xA4, 0x00, 0x00}}}, u"\u00E4"},
        {"Windows Runtime named form", {{Attribute::WinRtMemberRef, kWinRtContent}}, u"Content"},
        {"Windows Runtime through a MethodDef", {{Attribute::WinRtMethodDef, kWinRtContent}}, u"Content"},
        {"Windows Runtime without a named argument", {{Attribute::WinRtMemberRef, kNoArgument}}, std::nullopt},
        {"Windows Runtime with another argument name",
         {{Attribute::WinRtMemberRef, Join({{0x01, 0x00, 0x01, 0x00, 0x54, 0x0E}, SerString("Other"), SerString("Body")})}},
         u"Body"},
        {"WPF, then Windows Runtime", {{Attribute::WpfMemberRef, kWpfChild}, {Attribute::WinRtMemberRef, kWinRtContent}},
         u"Content"},
        {"Windows Runtime, then WPF", {{Attribute::WinRtMemberRef, kWinRtContent}, {Attribute::WpfMemberRef, kWpfChild}},
         u"Child"},
        {"WPF, then Windows Runtime without argument",
         {{Attribute::WpfMemberRef, kWpfChild}, {Attribute::WinRtMemberRef, kNoArgument}}, u"Child"},
        {"WPF, then WPF without argument", {{Attribute::WpfMemberRef, kWpfChild}, {Attribute::WpfMemberRef, kNoArgument}},
         u""},
        {"same simple name in another namespace", {{Attribute::OtherNamespace, kWpfChild}}, std::nullopt},
        {"a generic attribute", {{Attribute::Generic, kWpfChild}}, std::nullopt},
    };

    ImageWriter writer;
    writer.Assembly("Content");
    const mdAssemblyRef markup = writer.AssemblyRef("Markup");
    // Local classes with the full names of the real ones, so that constructors given as MethodDefs
    // have a class in this assembly to belong to.
    const mdTypeDef localWpf = writer.TypeDef(tdPublic, "System.Windows.Markup", "ContentPropertyAttribute");
    const mdTypeDef localWinRt = writer.TypeDef(tdPublic, "Windows.UI.Xaml.Markup", "ContentPropertyAttribute");
    const mdToken genericSpec =
        writer.TypeSpec(Join({{0x15, 0x12}, EncodedType(writer.TypeRef(markup, "My", "ContentPropertyAttribute`1")),
                              {0x01, 0x0E}}));
    // Every attribute kind used in the table needs an entry, or at() throws below. The local WPF
    // constructor takes a string, the Windows Runtime one no parameter, because its value travels
    // as a named argument.
    const std::map<Attribute, mdToken> constructors = {
        {Attribute::WpfMemberRef, writer.AttributeConstructor(markup, "System.Windows.Markup", "ContentPropertyAttribute")},
        {Attribute::WpfMethodDef, writer.MethodDef(localWpf, ".ctor", {0x20, 0x01, 0x01, 0x0E})},
        {Attribute::WinRtMemberRef,
         writer.AttributeConstructor(markup, "Windows.UI.Xaml.Markup", "ContentPropertyAttribute")},
        {Attribute::WinRtMethodDef, writer.MethodDef(localWinRt, ".ctor", {0x20, 0x00, 0x01})},
        {Attribute::OtherNamespace, writer.AttributeConstructor(markup, "My.Markup", "ContentPropertyAttribute")},
        {Attribute::Generic, writer.MemberRef(genericSpec, ".ctor", {0x20, 0x01, 0x01, 0x0E})},
    };
    // Filled in the order of cases, so types[i] belongs to cases[i].
    std::vector<mdTypeDef> types;
    for (const auto& c : cases) {
        types.push_back(writer.TypeDef(tdPublic, "Cases", c.what));
        for (const auto& applied : c.attributes)
            writer.CustomAttribute(types.back(), constructors.at(applied.attribute), applied.blob);
    }

    const auto scope = OpenWritten(writer);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto type = scope->TypeDefs().GetByToken(types[i]);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->ContentProperty(), cases[i].expected);
    }
}

TEST(ContentProperty, IsNullOnceDisposed)
{
    ImageWriter writer;
    writer.Assembly("Disposed");
    const mdTypeDef type = writer.TypeDef(tdPublic, "D", "T");
    writer.CustomAttribute(type, writer.AttributeConstructor(writer.AssemblyRef("Markup"), "System.Windows.Markup",
                                                             "ContentPropertyAttribute"),
                           kWpfChild);
    const auto scope = OpenWritten(writer);
    const auto typeDef = scope->TypeDefs().at(u"D.T");
    // Read once while the scope is open, so the null below shows that a value already read is not
    // given out after disposal.
    EXPECT_EQ(typeDef->ContentProperty(), u"Child");
    scope->Dispose();
    EXPECT_EQ(typeDef->ContentProperty(), std::nullopt);
}

} // namespace
} // namespace Orvendal::Testing
