// Real compiler output: every file opens, everything it enumerates reads without failure, and a few facts
// known of the files hold.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/corpus/Corpus.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// Looks only at the top level of the folder. Tests skip before calling it when no corpus is set,
// because iterating an empty path throws.
std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusDir()))
        if (entry.path().extension() == ".dll" || entry.path().extension() == ".winmd")
            files.push_back(entry.path());
    // A directory is listed in no fixed order; sorting makes each run visit the files alike.
    std::sort(files.begin(), files.end());
    return files;
}

// The skip returns from the function it stands in, so this belongs in the test body itself, before
// anything touches the folder. The caller supplies the closing semicolon.
#define SKIP_WITHOUT_CORPUS()                                                                                          \
    if (CorpusDir().empty())                                                                                           \
    GTEST_SKIP() << CorpusMissing()

TEST(Corpus, EveryFileOpensAndEverythingItEnumeratesReads)
{
    SKIP_WITHOUT_CORPUS();
    const auto files = CorpusFiles();
    // Without this, a folder with no matching files would let the test pass having checked
    // nothing.
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        Scope s;
        // Stops at the first file that does not open, as there is no scope to read from. The trace
        // above names it.
        ASSERT_EQ(S_OK, OpenFile(path, s));
        WalkCounts counts;
        EXPECT_EQ(S_OK, WalkEverything(s, counts));
        // A reader that wrongly found empty tables would report no failure, so a walk without
        // errors must also have met some rows.
        EXPECT_GT(counts.typeDefs, 0u);
        EXPECT_GT(counts.publicTypes, 0u);
        EXPECT_GT(counts.assemblyRefs, 0u);
        // Each of these files is an assembly named as the file is.
        mdAssembly assembly = 0;
        // The name check needs a manifest token, so a file without one ends the test here.
        ASSERT_EQ(S_OK, s.assembly->GetAssemblyFromScope(&assembly));
        WCHAR name[1024];
        ASSERT_EQ(
            S_OK,
            s.assembly->GetAssemblyProps(assembly, nullptr, nullptr, nullptr, name, 1024, nullptr, nullptr, nullptr));
        // The stem drops just the last extension: System.Xaml.dll gives System.Xaml, dots within
        // the name included.
        EXPECT_EQ(path.stem().string(), Utf16ToUtf8(name));
    }
}

// Rows of the member tables in a few of the files, every one of them reached once through its owner's
// enumeration: methods, fields, parameters, events, interface implementations, generic parameters,
// constants, exported types and nested types.
struct MemberFacts {
    // Looked up by name in the corpus folder, so a corpus without this file fails the test instead
    // of skipping it.
    const char* file;
    // The table below fills these by position, so their order must not change on its own.
    std::size_t methods, fields, params, events, interfaceImpls, genericParams, constants, exportedTypes, nested;
};

// The expected counts are those of whole tables while the walk goes owner by owner, so a wrong
// member range for one type shows up as a total too low or too high.
TEST(Corpus, EveryMemberRowIsReachedThroughItsOwner)
{
    SKIP_WITHOUT_CORPUS();
    // The numbers belong to these exact files. Another build of the same library may have other
    // counts and would need new ones. In the first line, 2 is the events and 150 the interface
    // implementations.
    const MemberFacts facts[] = {
        {"System.Xaml.dll", 1538, 747, 1070, 2, 150, 9, 73, 1, 57},
        {"WindowsBase.dll", 1665, 771, 1814, 28, 31, 0, 465, 7, 6},
        {"Windows.Foundation.winmd", 794, 207, 1543, 12, 71, 33, 133, 0, 0},
        {"Windows.UI.Xaml.winmd", 17701, 3496, 20682, 676, 1292, 0, 3212, 0, 0},
    };
    for (const auto& f : facts) {
        SCOPED_TRACE(f.file);
        Scope s;
        ASSERT_EQ(S_OK, OpenFile(CorpusDir() / f.file, s));
        WalkCounts c;
        // The counts mean something only after a complete walk, so a failed one ends the test
        // before they are compared.
        ASSERT_EQ(S_OK, WalkEverything(s, c));
        EXPECT_EQ(f.methods, c.methods);
        EXPECT_EQ(f.fields, c.fields);
        EXPECT_EQ(f.params, c.params);
        EXPECT_EQ(f.events, c.events);
        EXPECT_EQ(f.interfaceImpls, c.interfaceImpls);
        EXPECT_EQ(f.genericParams, c.genericParams);
        EXPECT_EQ(f.constants, c.constants);
        EXPECT_EQ(f.exportedTypes, c.exportedTypes);
        EXPECT_EQ(f.nested, c.nestedTypes);
    }
}

// Gives full names in row order. With publicOnly, nested types are left out even when they are
// public, because their visibility has a different value.
std::vector<std::string> TypeNames(IMetaDataImport* import, bool publicOnly)
{
    std::vector<std::string> names;
    for (mdTypeDef td : TypeDefs(import)) {
        DWORD flags = 0;
        WCHAR name[1024];
        EXPECT_EQ(S_OK, import->GetTypeDefProps(td, name, 1024, nullptr, &flags, nullptr));
        // Visibility is a number and not a set of separate bits, so it is masked before comparing.
        // Nested private is 3 and shares a bit with public, which is 1; testing that bit alone
        // would let it through.
        if (!publicOnly || (flags & tdVisibilityMask) == tdPublic)
            names.push_back(Utf16ToUtf8(name));
    }
    return names;
}

TEST(Corpus, WindowsUiXamlDefinesContentControlWithItsProperties)
{
    SKIP_WITHOUT_CORPUS();
    Scope s;
    ASSERT_EQ(S_OK, OpenFile(CorpusDir() / "Windows.UI.Xaml.winmd", s));
    const auto names = TypeNames(s.import.get(), true);
    // These lookups also guard the loop below, which would check nothing if no type had the name.
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "Windows.UI.Xaml.Controls.ContentControl"));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "Windows.UI.Xaml.Documents.InlineCollection"));

    for (mdTypeDef td : TypeDefs(s.import.get())) {
        // Matches on the full name and does not stop at a hit, so the checks would run for each
        // type so named.
        if (TypeDefName(s.import.get(), td) != "Windows.UI.Xaml.Controls.ContentControl")
            continue;
        std::vector<std::string> properties;
        for (mdProperty prop : Properties(s.import.get(), td))
            properties.push_back(PropertyName(s.import.get(), prop));
        EXPECT_NE(properties.end(), std::find(properties.begin(), properties.end(), "Content"));
        EXPECT_FALSE(CustomAttributes(s.import.get(), td).empty());
    }
}

// Follows each attribute of the assembly from its constructor to the type that declares it,
// because an attribute row does not name its type directly.
TEST(Corpus, SystemXamlReferencesMscorlibAndDeclaresXmlNamespaces)
{
    SKIP_WITHOUT_CORPUS();
    Scope s;
    ASSERT_EQ(S_OK, OpenFile(CorpusDir() / "System.Xaml.dll", s));
    std::vector<std::string> refs;
    for (mdAssemblyRef ref : AssemblyRefs(s.assembly.get()))
        refs.push_back(AssemblyRefName(s.assembly.get(), ref));
    EXPECT_NE(refs.end(), std::find(refs.begin(), refs.end(), "mscorlib"));

    // The assembly carries XmlnsDefinitionAttribute, made by a constructor referenced from another assembly.
    mdAssembly assembly = 0;
    // The assembly's token serves as the owner when its attributes are enumerated below.
    ASSERT_EQ(S_OK, s.assembly->GetAssemblyFromScope(&assembly));
    std::size_t xmlnsDefinitions = 0;
    for (mdCustomAttribute attribute : CustomAttributes(s.import.get(), assembly)) {
        mdToken constructor = 0, type = 0;
        ASSERT_EQ(S_OK, s.import->GetCustomAttributeProps(attribute, nullptr, &constructor, nullptr, nullptr));
        // An attribute's constructor is either a reference to a member elsewhere or a method of
        // this module. Each is read by its own operation, and both give the declaring type through
        // the same output.
        if (TypeFromToken(constructor) == mdtMemberRef) {
            ASSERT_EQ(S_OK, s.import->GetMemberRefProps(constructor, &type, nullptr, 0, nullptr, nullptr, nullptr));
        } else {
            ASSERT_EQ(S_OK,
                      s.import->GetMethodProps(constructor, &type, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr));
        }
        // The declaring type again comes from one of two tables, and the kind of its token picks
        // the reader for the name.
        std::string typeName = TypeFromToken(type) == mdtTypeRef ? TypeRefName(s.import.get(), type)
                                                                 : TypeDefName(s.import.get(), type);
        // The comparison adds 1 for a match and 0 otherwise.
        xmlnsDefinitions += typeName == "System.Windows.Markup.XmlnsDefinitionAttribute";
    }
    // An assembly may carry this attribute several times, so the test asks for at least one and
    // fixes no number.
    EXPECT_GT(xmlnsDefinitions, 0u);
}

} // namespace
