// The assembly interface: the manifest row, its name, and the assembly references.
#include "ReaderTestSupport.h"
#include "writer/ImageWriter.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

TEST(Assembly, GivesTheManifestRowAndItsName)
{
    ImageWriter w;
    w.Assembly("Demo.Controls");
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
    mdAssembly assembly = 0;
    ASSERT_EQ(S_OK, s.assembly->GetAssemblyFromScope(&assembly));
    EXPECT_EQ(TokenFromRid(1, mdtAssembly), assembly);
    WCHAR name[64];
    ULONG length = 0;
    ASSERT_EQ(S_OK,
              s.assembly->GetAssemblyProps(assembly, nullptr, nullptr, nullptr, name, 64, &length, nullptr, nullptr));
    EXPECT_EQ(u"Demo.Controls", std::u16string(name));
    EXPECT_EQ(14u, length);
}

TEST(Assembly, OfAModuleWithoutManifestIsNotFound)
{
    ImageWriter w;
    w.TypeDef(tdPublic, "N", "T");
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
    mdAssembly assembly = 0x12345678;
    EXPECT_EQ(CLDB_E_RECORD_NOTFOUND, s.assembly->GetAssemblyFromScope(&assembly));
    EXPECT_EQ(CLDB_E_RECORD_NOTFOUND,
              s.assembly->GetAssemblyProps(TokenFromRid(1, mdtAssembly), nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                           nullptr, nullptr));
}

TEST(AssemblyRefs, EnumerateInRowOrderWithTheirNames)
{
    ImageWriter w;
    std::vector<std::string> names;
    for (int i = 0; i < 13; ++i) {
        names.push_back("Reference" + std::to_string(i));
        w.AssemblyRef(names.back());
    }
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
    auto refs = AssemblyRefs(s.assembly.get());
    ASSERT_EQ(names.size(), refs.size());
    for (std::size_t i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(TokenFromRid(static_cast<std::uint32_t>(i + 1), mdtAssemblyRef), refs[i]);
        EXPECT_EQ(names[i], AssemblyRefName(s.assembly.get(), refs[i]));
    }
}

} // namespace
