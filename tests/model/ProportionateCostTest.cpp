// Files whose tables point many rows at one long string or blob: the model's cost follows the rows and the
// bytes of the file, never rows times what the blob says. The answers show how: long texts arrive cut to
// the length of a name, rows sharing a definition's blob share its record, a deep signature is read to a
// fixed depth, and a base type's reference is found by token.
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

constexpr std::size_t kCut = 1023;

// A SerString of any length, with the four-byte compressed length that strings of 16 KB and more take.
std::vector<std::uint8_t> LongSerString(std::size_t length, char fill)
{
    std::vector<std::uint8_t> bytes(4 + length, static_cast<std::uint8_t>(fill));
    bytes[0] = static_cast<std::uint8_t>(0xC0 | length >> 24);
    bytes[1] = static_cast<std::uint8_t>(length >> 16);
    bytes[2] = static_cast<std::uint8_t>(length >> 8);
    bytes[3] = static_cast<std::uint8_t>(length);
    return bytes;
}

TEST(ProportionateCost, XmlnsDefinitionsSharingOneBlobShareOneRecordOfCutStrings)
{
    ImageWriter writer;
    const mdAssembly assembly = writer.Assembly("Shared");
    const mdMemberRef xmlns =
        writer.AttributeConstructor(writer.AssemblyRef("Markup"), "System.Windows.Markup", "XmlnsDefinitionAttribute");
    // The writer shares equal blobs: every row points at the same 128 KB.
    const auto blob = Join({{0x01, 0x00}, LongSerString(65536, 'x'), LongSerString(65536, 'c'), {0x00, 0x00}});
    for (int i = 0; i < 1000; ++i)
        writer.CustomAttribute(assembly, xmlns, blob);
    writer.CustomAttribute(assembly, xmlns, Join({{0x01, 0x00}, SerString("urn:own"), SerString("Own"), {0x00, 0x00}}));

    const auto scope = OpenWritten(writer);
    const auto& definitions = scope->XmlnsAttributes();
    ASSERT_EQ(definitions.size(), 1001u);
    EXPECT_EQ(definitions[0]->XmlNamespace(), std::u16string(kCut, u'x'));
    EXPECT_EQ(definitions[0]->ClrNamespace(), std::u16string(kCut, u'c'));
    for (std::size_t i = 1; i < 1000; ++i)
        ASSERT_EQ(definitions[i], definitions[0]) << "row " << i;
    EXPECT_EQ(definitions[1000]->XmlNamespace(), u"urn:own");
    EXPECT_EQ(definitions[1000]->ClrNamespace(), u"Own");
}

TEST(ProportionateCost, ContentPropertiesSharingOneLongStringAreCutLikeNames)
{
    ImageWriter writer;
    writer.Assembly("Content");
    const mdAssemblyRef framework = writer.AssemblyRef("Framework");
    const mdMemberRef wpf = writer.AttributeConstructor(framework, "System.Windows.Markup", "ContentPropertyAttribute",
                                                        {0x20, 0x01, 0x01, ELEMENT_TYPE_STRING});
    const mdMemberRef winRt = writer.AttributeConstructor(framework, "Windows.UI.Xaml.Markup", "ContentPropertyAttribute");
    const auto wpfBlob = Join({{0x01, 0x00}, LongSerString(65536, 'w'), {0x00, 0x00}});
    const auto winRtBlob = Join({{0x01, 0x00, 0x01, 0x00, 0x54, 0x0E}, SerString("Name"), LongSerString(65536, 'r')});
    for (int i = 0; i < 500; ++i) {
        writer.CustomAttribute(writer.TypeDef(tdPublic, "N", Numbered("Wpf", i)), wpf, wpfBlob);
        writer.CustomAttribute(writer.TypeDef(tdPublic, "N", Numbered("WinRt", i)), winRt, winRtBlob);
    }
    const mdTypeDef exact = writer.TypeDef(tdPublic, "N", "Exact");
    writer.CustomAttribute(exact, wpf, Join({{0x01, 0x00}, LongSerString(kCut, 'e'), {0x00, 0x00}}));

    const auto scope = OpenWritten(writer);
    ASSERT_EQ(scope->TypeDefs().size(), 1001u);
    for (const auto& type : scope->TypeDefValues()) {
        SCOPED_TRACE(testing::Message() << std::string(type->Name()->begin(), type->Name()->end()));
        const char16_t fill = type->Name()->starts_with(u"Wpf") ? u'w' : type->Name()->starts_with(u"WinRt") ? u'r' : u'e';
        ASSERT_EQ(type->ContentProperty(), std::u16string(kCut, fill));
    }
}

TEST(ProportionateCost, PropertyNamesSharingOneLongStringArriveCut)
{
    ImageWriter writer;
    writer.Assembly("Names");
    const mdTypeDef type = writer.TypeDef(tdPublic, "N", "Wide");
    const std::string name(1 << 20, 'p');
    for (int i = 0; i < 1000; ++i)
        writer.Property(type, name, PropertySig({ELEMENT_TYPE_STRING}));

    const auto scope = OpenWritten(writer);
    const auto& properties = scope->TypeDefs().at(u"N.Wide")->PropertyDefs();
    ASSERT_EQ(properties.size(), 1000u);
    for (const auto& property : properties) {
        ASSERT_EQ(property->Name(), std::u16string(kCut, u'p'));
        ASSERT_TRUE(property->IsString());
    }
}

// 64 pointers and by-references are looked through; the 65th is where the reading stops.
TEST(ProportionateCost, SignaturesAreReadToAFixedDepthOfWrappers)
{
    struct DepthCase {
        const char* what;
        std::size_t wrappers;
        bool isString;
    };
    const DepthCase kDepths[] = {{"one by-reference", 1, true}, {"64 wrappers", 64, true}, {"65 wrappers", 65, false},
                                 {"a megabyte of them", 1 << 20, false}};
    ImageWriter writer;
    writer.Assembly("Deep");
    const mdTypeDef type = writer.TypeDef(tdPublic, "N", "Deep");
    for (const auto& c : kDepths) {
        std::vector<std::uint8_t> wrapped(c.wrappers, ELEMENT_TYPE_BYREF);
        wrapped.back() = ELEMENT_TYPE_PTR;
        wrapped.push_back(ELEMENT_TYPE_STRING);
        // The deepest signature is shared by many properties, each reading no more of it than the others.
        const auto signature = PropertySig(wrapped);
        for (int i = 0; i < (c.wrappers > 65 ? 1000 : 1); ++i)
            writer.Property(type, c.what, signature);
    }

    const auto scope = OpenWritten(writer);
    for (const auto& property : scope->TypeDefs().at(u"N.Deep")->PropertyDefs()) {
        const auto& c = *std::find_if(std::begin(kDepths), std::end(kDepths),
                                      [&](const DepthCase& d) { return U16(d.what) == property->Name(); });
        SCOPED_TRACE(c.what);
        EXPECT_EQ(property->IsString(), c.isString);
        EXPECT_FALSE(property->IsObject());
    }
}

// A type of many properties answers each lookup by name through an index, with the same answers as a
// search in turn: the first property of a name, and null for a name it does not have.
TEST(ProportionateCost, ATypeOfManyPropertiesFindsTheFirstOfEachName)
{
    ImageWriter writer;
    writer.Assembly("Many");
    const mdTypeDef type = writer.TypeDef(tdPublic, "N", "Many");
    for (const auto elementType : {ELEMENT_TYPE_STRING, ELEMENT_TYPE_OBJECT})
        for (int i = 0; i < 1000; ++i)
            writer.Property(type, Numbered("P", i), PropertySig({static_cast<std::uint8_t>(elementType)}));

    const auto scope = OpenWritten(writer);
    const auto& many = scope->TypeDefs().at(u"N.Many");
    ASSERT_EQ(many->PropertyDefs().size(), 2000u);
    for (int i = 0; i < 1000; ++i) {
        const auto property = many->GetProperty(U16(Numbered("P", i)));
        ASSERT_EQ(property, many->PropertyDefs()[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(property->IsString());
    }
    EXPECT_EQ(many->GetProperty(u"P1000"), nullptr);
    EXPECT_EQ(many->GetProperty(u""), nullptr);
    EXPECT_EQ(many->GetProperty(std::nullopt), nullptr);
}

TEST(ProportionateCost, BaseTypesScopedByTheLastOfManyReferencesFindIt)
{
    ImageWriter writer;
    writer.Assembly("Many");
    mdAssemblyRef last = mdTokenNil;
    for (int i = 0; i < 2000; ++i)
        last = writer.AssemblyRef(Numbered("Ref", i));
    const mdTypeRef base = writer.TypeRef(last, "Far", "Base");
    const mdTypeRef nearBase = writer.TypeRef(TokenFromRid(1, mdtAssemblyRef), "Near", "Base");
    for (int i = 0; i < 2000; ++i)
        writer.TypeDef(tdPublic, "N", Numbered("T", i), i % 2 ? base : nearBase);

    const auto scope = OpenWritten(writer);
    ASSERT_EQ(scope->AssemblyRefs().size(), 2000u);
    int i = 0;
    for (const auto& type : scope->TypeDefValues()) {
        std::optional<std::u16string> name;
        std::shared_ptr<AssemblyRef> reference;
        type->ExternalParent(name, reference);
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference, scope->AssemblyRefs()[i % 2 ? 1999 : 0]);
        EXPECT_EQ(name, i % 2 ? u"Far.Base" : u"Near.Base");
        ++i;
    }
}

} // namespace
} // namespace Orvendal::Testing
