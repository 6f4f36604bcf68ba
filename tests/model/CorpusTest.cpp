/*
 * Runs the model on real assemblies and Windows Runtime metadata files, where the other model
 * tests write their own. A parameterized test loads and disposes each listed file; the rest pin
 * known facts, such as property kinds, content properties, XML namespace definitions and base
 * chains. The Windows.UI.Xaml tests share one open scope, and the last test links two scopes by
 * hand with ExternalParent and the Parent setter.
 */
#include "tests/model/ModelTestSupport.h"

#include "Orvendal/blob/PropertySignature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace Orvendal::Testing {
namespace {

// The parameter is the file name within the corpus, extension included.
class CorpusLoad : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusLoad, LoadsAndDisposesCompletely)
{
    ORVENDAL_CORPUS_FILE(path, GetParam());
    const auto scope = MetaData().OpenScope(path);
    ASSERT_NE(scope, nullptr);
    // Ties the assembly's name to its file: System.Xaml plus .dll must give System.Xaml.dll. A
    // corpus file saved under another name fails here.
    EXPECT_EQ(scope->Name() + (path.extension() == ".winmd" ? u".winmd" : u".dll"), path.filename().u16string());
    EXPECT_GT(scope->TypeDefs().size(), 0u);
    for (const auto& [fullName, type] : scope->TypeDefs()) {
        EXPECT_EQ(type->FullName(), fullName);
        const auto& ns = *type->Namespace();
        // The key is the namespace, a dot and the name, but the bare name for a type without a
        // namespace, with no leading dot.
        EXPECT_EQ(ns.empty() ? *type->Name() : ns + u"." + *type->Name(), fullName);
    }
    scope->Dispose();
    // The scope object outlives Dispose but gives up its types, so the loop over them has to come
    // first.
    EXPECT_EQ(scope->TypeDefs().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusLoad,
                         ::testing::Values("System.Xaml.dll", "WindowsBase.dll", "Windows.AI.winmd",
                                           "Windows.ApplicationModel.winmd", "Windows.Data.winmd",
                                           "Windows.Devices.winmd", "Windows.Foundation.winmd",
                                           "Windows.Gaming.winmd", "Windows.Globalization.winmd",
                                           "Windows.Graphics.winmd", "Windows.Management.winmd",
                                           "Windows.Media.winmd", "Windows.Networking.winmd",
                                           "Windows.Perception.winmd", "Windows.Security.winmd",
                                           "Windows.Services.winmd", "Windows.Storage.winmd",
                                           "Windows.System.winmd", "Windows.UI.winmd", "Windows.UI.Xaml.winmd",
                                           "Windows.Web.winmd"),
                         [](const auto& test) {
                             std::string name = test.param;
                             // GoogleTest takes only letters, digits and underscores in the name
                             // of a parameterized test, so System.Xaml.dll becomes
                             // System_Xaml_dll.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Opens the file once for the whole suite. As the tests share the scope, none of them may dispose
// it or set a parent that another would then see. With no file the scope stays null and SetUp
// skips the test.
class WindowsUIXaml : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const auto path = CorpusFile("Windows.UI.Xaml.winmd");
        if (!path.empty())
            s_Scope = MetaData().OpenScope(path);
    }
    // Releases the scope when the suite ends instead of leaving it to the destruction of statics
    // at exit.
    static void TearDownTestSuite() { s_Scope.reset(); }

    void SetUp() override
    {
        if (!s_Scope)
            GTEST_SKIP() << CorpusMissing("Windows.UI.Xaml.winmd");
    }

    static std::shared_ptr<MetaDataScope> s_Scope;
};

std::shared_ptr<MetaDataScope> WindowsUIXaml::s_Scope;

TEST_F(WindowsUIXaml, ClassifiesTheKnownProperties)
{
    const auto textBlock = s_Scope->TypeDefs().at(u"Windows.UI.Xaml.Controls.TextBlock");
    ASSERT_NE(textBlock->GetProperty(u"Inlines"), nullptr);
    // The two properties are checked against each other's kind as well, so a classifier that says
    // yes to everything would fail.
    EXPECT_TRUE(textBlock->GetProperty(u"Inlines")->IsInlineCollection());
    EXPECT_FALSE(textBlock->GetProperty(u"Inlines")->IsString());
    ASSERT_NE(textBlock->GetProperty(u"Text"), nullptr);
    EXPECT_TRUE(textBlock->GetProperty(u"Text")->IsString());
    EXPECT_FALSE(textBlock->GetProperty(u"Text")->IsInlineCollection());
    const auto contentControl = s_Scope->TypeDefs().at(u"Windows.UI.Xaml.Controls.ContentControl");
    ASSERT_NE(contentControl->GetProperty(u"Content"), nullptr);
    EXPECT_TRUE(contentControl->GetProperty(u"Content")->IsObject());
    // The class is public in this very file.
    EXPECT_NE(s_Scope->TypeDefs().GetByName(u"Windows.UI.Xaml.Documents.InlineCollection"), nullptr);
}

TEST_F(WindowsUIXaml, ReadsTheWindowsRuntimeContentProperties)
{
    EXPECT_EQ(s_Scope->TypeDefs().at(u"Windows.UI.Xaml.Controls.ContentControl")->ContentProperty(), u"Content");
    EXPECT_EQ(s_Scope->TypeDefs().at(u"Windows.UI.Xaml.Controls.TextBlock")->ContentProperty(), u"Inlines");
}

// The file's one type reference to InlineCollection (TypeRef 0x01000895, scoped by the module itself) is the
// type of ITextBlock.Inlines, property 0x17000C1E, as mono's monodis shows them. ITextBlock is not public, so
// the scope holds no TypeDef for it; the property is made here from its real signature, and the class is
// then named through the TypeRef, not found among the scope's types.
TEST_F(WindowsUIXaml, NamesAnInlineCollectionThroughATypeReference)
{
    // The top byte of a token names its table, here 0x17 for properties and 0x01 for type
    // references, and the rest is the row. Rows belong to one build of the file, so another copy
    // of it may need new numbers.
    constexpr mdProperty kITextBlockInlines = 0x17000C1E;
    constexpr mdTypeRef kInlineCollectionRef = 0x01000895;
    IMetaDataImport* const import = s_Scope->Import();
    // Room for the seven characters of Inlines and the terminating null; a property with a longer
    // name would need a larger buffer.
    WCHAR name[16] = {};
    mdTypeDef owner = mdTokenNil;
    PCCOR_SIGNATURE signature = nullptr;
    ULONG signatureSize = 0;
    ASSERT_EQ(import->GetPropertyProps(kITextBlockInlines, &owner, name, 16, nullptr, nullptr, &signature,
                                       &signatureSize, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                       nullptr),
              S_OK);
    EXPECT_EQ(std::u16string(name), u"Inlines");
    // The owner's token is real but has no entry in the collection, so the property cannot be
    // reached through a TypeDef and is built by hand below.
    EXPECT_EQ(s_Scope->TypeDefs().GetByToken(owner), nullptr) << "ITextBlock is not public";
    ULONG elementType = 0;
    mdToken type = mdTokenNil;
    // Reads the property's type from the signature into the last two arguments: the element type
    // says it is a class, and the token says which one.
    GetReturnType(signature, signatureSize, elementType, type);
    EXPECT_EQ(elementType, ULONG{ELEMENT_TYPE_CLASS});
    EXPECT_EQ(type, kInlineCollectionRef);

    // Gets the import interface along with the token, since a TypeRef token means nothing without
    // the metadata it comes from. That interface belongs to s_Scope, which stays open throughout.
    PropertyDef inlines(name, import, elementType, type, {});
    EXPECT_TRUE(inlines.IsInlineCollection());
    EXPECT_FALSE(inlines.IsObject());
}

TEST_F(WindowsUIXaml, ButtonsChainReachesABaseInAnotherFile)
{
    auto type = s_Scope->TypeDefs().at(u"Windows.UI.Xaml.Controls.Button");
    ASSERT_NE(type->Parent(), nullptr);
    std::vector<std::u16string> chain;
    // type follows one step behind parent, so after the loop it is the topmost class that this
    // file holds, the one whose own Parent is null.
    for (auto parent = type->Parent(); parent; parent = type->Parent()) {
        chain.push_back(*parent->FullName());
        type = parent;
        // Base chains are short, so reaching 50 means that the links run in a circle; without the
        // limit the loop would not end.
        ASSERT_LT(chain.size(), 50u) << "a cycle";
    }
    EXPECT_EQ(chain.front(), u"Windows.UI.Xaml.Controls.Primitives.ButtonBase");
    EXPECT_NE(std::find(chain.begin(), chain.end(), u"Windows.UI.Xaml.Controls.ContentControl"), chain.end());
    std::optional<std::u16string> name;
    std::shared_ptr<AssemblyRef> assemblyRef;
    type->ExternalParent(name, assemblyRef);
    ASSERT_NE(assemblyRef, nullptr) << Utf16ToUtf8(*type->FullName());
    EXPECT_TRUE(name.has_value());
    // The name is missing from this scope, which is why the chain stopped here and the base has to
    // be sought in the assembly named.
    EXPECT_EQ(s_Scope->TypeDefs().GetByName(name), nullptr);
}

TEST(SystemXaml, NameAndXmlNamespace)
{
    ORVENDAL_CORPUS_FILE(path, "System.Xaml.dll");
    const auto scope = MetaData().OpenScope(path);
    EXPECT_EQ(scope->Name(), u"System.Xaml");
    // A file can hold many definitions, and one CLR namespace may share its XML namespace with
    // others, so the test looks for one pair and leaves order and count open.
    const auto& definitions = scope->XmlnsAttributes();
    EXPECT_NE(std::find_if(definitions.begin(), definitions.end(), [](const auto& d) {
                  return d->XmlNamespace() == u"http://schemas.microsoft.com/winfx/2006/xaml" &&
                         d->ClrNamespace() == u"System.Windows.Markup";
              }),
              definitions.end());
    // The attribute class is the assembly's own.
    EXPECT_NE(scope->TypeDefs().GetByName(u"System.Windows.Markup.XmlnsDefinitionAttribute"), nullptr);
}

// System.Xaml applies the WPF ContentPropertyAttribute to exactly three of its types, as mono's monodis
// lists the file's custom attributes.
TEST(SystemXaml, WpfContentProperties)
{
    ORVENDAL_CORPUS_FILE(path, "System.Xaml.dll");
    const auto scope = MetaData().OpenScope(path);
    const std::map<std::u16string, std::u16string> expected = {
        {u"System.Windows.Markup.ArrayExtension", u"Items"},
        {u"System.Windows.Markup.Reference", u"Name"},
        {u"System.Windows.Markup.XData", u"Text"},
    };
    std::map<std::u16string, std::u16string> found;
    for (const auto& [fullName, type] : scope->TypeDefs())
        if (type->ContentProperty())
            found.emplace(fullName, *type->ContentProperty());
    // Comparing whole maps catches a type that wrongly reports a content property as well as one
    // that is missing.
    EXPECT_EQ(found, expected);
    // The attribute merely stores a name; this checks for one of the three that the type really
    // has such a property.
    ASSERT_NE(scope->TypeDefs().at(u"System.Windows.Markup.ArrayExtension")->GetProperty(u"Items"), nullptr);
}

TEST(WindowsBase, ReadsDefinitionsOfAnotherAssemblysAttributeClass)
{
    ORVENDAL_CORPUS_FILE(path, "WindowsBase.dll");
    const auto scope = MetaData().OpenScope(path);
    // Unlike System.Xaml, this file does not hold the attribute class itself, so its definitions
    // must be recognized through a reference to another assembly.
    EXPECT_EQ(scope->TypeDefs().GetByName(u"System.Windows.Markup.XmlnsDefinitionAttribute"), nullptr);
    const auto& definitions = scope->XmlnsAttributes();
    EXPECT_NE(std::find_if(definitions.begin(), definitions.end(), [](const auto& d) {
                  return d->XmlNamespace() == u"http://schemas.microsoft.com/winfx/2006/xaml/presentation" &&
                         d->ClrNamespace() == u"System.Windows";
              }),
              definitions.end());
}

// Two real scopes side by side: a WindowsBase type whose base is System.Xaml's, linked with the setter.
TEST(CrossScope, LinksWindowsBaseToSystemXaml)
{
    ORVENDAL_CORPUS_FILE(windowsBasePath, "WindowsBase.dll");
    ORVENDAL_CORPUS_FILE(systemXamlPath, "System.Xaml.dll");
    const MetaData metaData;
    const auto windowsBase = metaData.OpenScope(windowsBasePath);
    auto type = windowsBase->TypeDefs().at(u"System.Windows.Converters.PointValueSerializer");
    // The base is in another file, so there is no parent until the setter below supplies one.
    EXPECT_EQ(type->Parent(), nullptr);

    std::optional<std::u16string> name;
    std::shared_ptr<AssemblyRef> assemblyRef;
    type->ExternalParent(name, assemblyRef);
    ASSERT_NE(assemblyRef, nullptr);
    ASSERT_EQ(assemblyRef->Name(), u"System.Xaml");
    const auto systemXaml = metaData.OpenScope(systemXamlPath);
    const auto base = systemXaml->TypeDefs().GetByName(name);
    ASSERT_NE(base, nullptr) << Utf16ToUtf8(*name);
    // Joins the two scopes for this object. Both stay open to the end of the test, so the names
    // along the chain can still be read.
    type->Parent(base);

    std::vector<std::u16string> chain = {*type->FullName()};
    // From here the getter is enough: PointValueSerializer leads to ValueSerializer through the
    // link just set. The walk ends there, as that type's base is System.Object in mscorlib, which
    // is not opened.
    for (auto parent = type->Parent(); parent; parent = parent->Parent())
        chain.push_back(*parent->FullName());
    const std::vector<std::u16string> expected = {u"System.Windows.Converters.PointValueSerializer",
                                                  u"System.Windows.Markup.ValueSerializer"};
    EXPECT_EQ(chain, expected);
    // Uses the same two variables again; their earlier values, the serializer's base and
    // System.Xaml, are replaced.
    base->ExternalParent(name, assemblyRef);
    EXPECT_EQ(name, u"System.Object");
    ASSERT_NE(assemblyRef, nullptr);
    EXPECT_EQ(assemblyRef->Name(), u"mscorlib");
}

} // namespace
} // namespace Orvendal::Testing
