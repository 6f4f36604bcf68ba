/*
 * Checks which custom attributes a scope reports as XML namespace mappings. Blobs are written byte
 * by byte through the writer and attached to the assembly, the module or a type, and the records
 * are then read back as pairs. To be kept, an attribute must sit on the assembly, name the right
 * class in the right namespace, and give two strings that are not empty.
 */
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

using Mapping = std::pair<std::u16string, std::u16string>;

// The zero bytes close a blob without named arguments. The test below writes its own blob where it
// needs named ones or a broken ending.
std::vector<std::uint8_t> Definition(std::string_view xml, std::string_view clr)
{
    return Join({{0x01, 0x00}, SerString(xml), SerString(clr), {0x00, 0x00}});
}

// Fourteen attributes are written and five come back. The rest are skipped one by one without
// failing the load, so the local definition written after the damaged blobs is still found.
TEST(XmlnsAttributes, KeepsEachDefinitionWithTwoNonEmptyStringsInOrder)
{
    ImageWriter writer;
    const mdAssembly assembly = writer.Assembly("Xmlns");
    const mdAssemblyRef markup = writer.AssemblyRef("Markup");
    const mdMemberRef remote = writer.AttributeConstructor(markup, "System.Windows.Markup", "XmlnsDefinitionAttribute");
    // The attribute class may also be defined in the assembly itself; its constructor is then a
    // method definition rather than a member reference, and both kinds must be recognised.
    const mdTypeDef localClass = writer.TypeDef(tdPublic, "System.Windows.Markup", "XmlnsDefinitionAttribute");
    const mdMethodDef local = writer.MethodDef(localClass, ".ctor", {0x20, 0x02, 0x01, 0x0E, 0x0E});
    // Each of these two differs in one part only, the namespace here and the class name in the
    // next, so matching on either part alone would let one through.
    const mdMemberRef otherClass = writer.AttributeConstructor(markup, "Other.Markup", "XmlnsDefinitionAttribute");
    const mdMemberRef prefix = writer.AttributeConstructor(markup, "System.Windows.Markup", "XmlnsPrefixAttribute");

    writer.CustomAttribute(assembly, remote, Definition("urn:one", "First.Namespace"));
    // A repeated XML namespace is not merged: each row gives its own record.
    writer.CustomAttribute(assembly, remote, Definition("urn:one", "Second.Namespace"));
    writer.CustomAttribute(assembly, remote, Definition("urn:empty-clr", ""));
    writer.CustomAttribute(assembly, remote, Definition("", "Empty.Xml"));
    // Only an empty string rules a definition out; a single space counts as a value and is kept.
    writer.CustomAttribute(assembly, remote, Definition("urn:blank", " "));
    // Named arguments after the two strings neither change the mapping nor rule it out.
    writer.CustomAttribute(assembly, remote,
                           Join({{0x01, 0x00}, SerString("urn:named"), SerString("With.Named"),
                                 {0x01, 0x00, 0x54, 0x0E}, SerString("AssemblyName"), SerString("Elsewhere")}));
    writer.CustomAttribute(assembly, remote, {0x01, 0x00});
    writer.CustomAttribute(assembly, remote, Join({{0x01, 0x00, 0xFF}, SerString("Null.Xml")}));
    // The second string announces nine bytes but only three follow, so the definition is dropped
    // rather than kept with a shortened name.
    writer.CustomAttribute(assembly, remote, Join({{0x01, 0x00}, SerString("urn:cut"), {0x09, 'S', 'h', 'o'}}));
    writer.CustomAttribute(assembly, local, Definition("urn:local", "Local.Class"));
    writer.CustomAttribute(assembly, otherClass, Definition("urn:other-class", "Ignored"));
    writer.CustomAttribute(assembly, prefix, Definition("urn:prefix", "ignored"));
    // A module-level definition is not the assembly's.
    writer.CustomAttribute(mdModuleSelf, remote, Definition("urn:module", "Module.Level"));
    writer.CustomAttribute(localClass, remote, Definition("urn:type", "Type.Level"));

    const auto scope = OpenWritten(writer);
    std::vector<Mapping> actual;
    for (const auto& definition : scope->XmlnsAttributes())
        actual.emplace_back(definition->XmlNamespace(), definition->ClrNamespace());
    const std::vector<Mapping> expected = {
        {u"urn:one", u"First.Namespace"}, {u"urn:one", u"Second.Namespace"}, {u"urn:blank", u" "},
        {u"urn:named", u"With.Named"},    {u"urn:local", u"Local.Class"},
    };
    EXPECT_EQ(actual, expected);
}

TEST(XmlnsAttributes, RecordsKeepTheirValuesAfterTheScopeIsDisposed)
{
    ImageWriter writer;
    const mdAssembly assembly = writer.Assembly("Kept");
    writer.CustomAttribute(
        assembly, writer.AttributeConstructor(writer.AssemblyRef("M"), "System.Windows.Markup", "XmlnsDefinitionAttribute"),
        Definition("urn:kept", "Kept.Namespace"));
    const auto scope = OpenWritten(writer);
    // Dispose empties the list, so the record is taken first; its strings must not depend on the
    // closed scope.
    const auto definition = scope->XmlnsAttributes().at(0);
    scope->Dispose();
    EXPECT_TRUE(scope->XmlnsAttributes().empty());
    EXPECT_EQ(definition->XmlNamespace(), u"urn:kept");
    EXPECT_EQ(definition->ClrNamespace(), u"Kept.Namespace");
}

} // namespace
} // namespace Orvendal::Testing
