// The assembly interface: the manifest row, its name, and the assembly references.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/writer/ImageWriter.h"
#include "testing/writer/Signatures.h"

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
    // An image has at most one manifest row, so the token is known in advance: row 1 of the
    // assembly table.
    ASSERT_EQ(S_OK, s.assembly->GetAssemblyFromScope(&assembly));
    EXPECT_EQ(TokenFromRid(1, mdtAssembly), assembly);
    WCHAR name[64];
    ULONG length = 0;
    // The name buffer starts without a value, so the test must stop here on failure instead of
    // reading it below.
    ASSERT_EQ(S_OK,
              s.assembly->GetAssemblyProps(assembly, nullptr, nullptr, nullptr, name, 64, &length, nullptr, nullptr));
    EXPECT_EQ(u"Demo.Controls", std::u16string(name));
    // Thirteen characters and the terminating null.
    EXPECT_EQ(14u, length);
}

TEST(Assembly, OfAModuleWithoutManifestIsNotFound)
{
    ImageWriter w;
    // The image still has a type, so it opens as an ordinary module and only the manifest is
    // absent.
    w.TypeDef(tdPublic, "N", "T");
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
    mdAssembly assembly = 0x12345678;
    EXPECT_EQ(CLDB_E_RECORD_NOTFOUND, s.assembly->GetAssemblyFromScope(&assembly));
    // The token has the right kind but no row behind it, so it is reported as not found and not as
    // an invalid argument.
    EXPECT_EQ(CLDB_E_RECORD_NOTFOUND,
              s.assembly->GetAssemblyProps(TokenFromRid(1, mdtAssembly), nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                           nullptr, nullptr));
}

TEST(AssemblyRefs, EnumerateInRowOrderWithTheirNames)
{
    ImageWriter w;
    std::vector<std::string> names;
    // Thirteen names with plain numbers tell row order from name order: sorted as text,
    // Reference10 would come before Reference2.
    for (int i = 0; i < 13; ++i) {
        names.push_back(Numbered("Reference", i));
        w.AssemblyRef(names.back());
    }
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
    auto refs = AssemblyRefs(s.assembly.get());
    // Checked before the loop, which uses positions in refs to index names.
    ASSERT_EQ(names.size(), refs.size());
    for (std::size_t i = 0; i < refs.size(); ++i) {
        // Rows count from 1 and the vector from 0.
        EXPECT_EQ(TokenFromRid(static_cast<std::uint32_t>(i + 1), mdtAssemblyRef), refs[i]);
        EXPECT_EQ(names[i], AssemblyRefName(s.assembly.get(), refs[i]));
    }
}

} // namespace

namespace {

// An identity with room for a locale of lengthOf units; the processor and system arrays the caller lends
// stay untouched and their counts come back 0.
struct Identity {
    // The metadata points into this object's own string and arrays, so an Identity must not be
    // copied: the copy would still point at the original's buffers. The string holds 16 units, the
    // largest room a test asks for.
    explicit Identity(ULONG lengthOf) : locale(16, u'#')
    {
        // Room of 0 becomes a null pointer, which asks for the length alone.
        metaData.szLocale = lengthOf ? locale.data() : nullptr;
        // Goes in as the room available and comes back as the length of the locale with its null,
        // so each call needs a fresh Identity.
        metaData.cbLocale = lengthOf;
        metaData.rProcessor = processors;
        metaData.ulProcessor = 2;
        metaData.rOS = systems;
        metaData.ulOS = 2;
    }
    std::u16string Locale() const { return locale.c_str(); }
    std::u16string locale;
    DWORD processors[2] = {};
    OSINFO systems[2] = {};
    ASSEMBLYMETADATA metaData{};
};

// Meant for metadata set up by Identity, which lends both arrays with a count of 2: the zeros
// below show that the reader overwrote the counts.
void ExpectVersion(const ASSEMBLYMETADATA& m, AssemblyVersion v)
{
    EXPECT_EQ(v.major, m.usMajorVersion);
    EXPECT_EQ(v.minor, m.usMinorVersion);
    EXPECT_EQ(v.build, m.usBuildNumber);
    EXPECT_EQ(v.revision, m.usRevisionNumber);
    EXPECT_EQ(0u, m.ulProcessor);
    EXPECT_EQ(0u, m.ulOS);
}

const Bytes kPublicKey{0x00, 0x24, 0x00, 0x00, 0x04, 0x80};
const Bytes kToken{0xB7, 0x7A, 0x5C, 0x56, 0x19, 0x34, 0xE0, 0x89};
const Bytes kHash{0x01, 0x02, 0x03};

TEST(Assembly, GivesItsIdentity)
{
    ImageWriter w;
    const auto assembly = w.Assembly("Demo.Controls", {4, 1, 2, 3}, "de-DE");
    w.SetColumn(assembly, "PublicKey", w.Blob(kPublicKey));
    w.SetColumn(assembly, "HashAlgId", 0x8004);
    // This value lacks the lowest bit on purpose, so that the reader's own addition shows.
    w.SetColumn(assembly, "Flags", 0x0100);
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
    const void* key = nullptr;
    ULONG keySize = 0, hashAlgorithm = 0;
    DWORD flags = 0;
    Identity identity(16);
    ASSERT_EQ(S_OK, s.assembly->GetAssemblyProps(assembly, &key, &keySize, &hashAlgorithm, nullptr, 0, nullptr,
                                                 &identity.metaData, &flags));
    // The key comes back as a pointer and a size with no terminator, so the bytes are compared
    // over exactly that range.
    EXPECT_EQ(kPublicKey, Bytes(static_cast<const std::uint8_t*>(key), static_cast<const std::uint8_t*>(key) + keySize));
    EXPECT_EQ(0x8004u, hashAlgorithm);
    // 0x0100 as stored, joined with 0x0001 because the row has a key, gives 0x0101.
    EXPECT_EQ(0x0101u, flags) << "the stored flags, and a public key said to be there";
    ExpectVersion(identity.metaData, {4, 1, 2, 3});
    EXPECT_EQ(u"de-DE", identity.Locale());
    EXPECT_EQ(6u, identity.metaData.cbLocale);
}

TEST(Assembly, CutsItsLocaleLikeAName)
{
    ImageWriter w;
    const auto assembly = w.Assembly("A", {}, "de-DE");
    const auto neutral = w.AssemblyRef("Neutral");
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
    // de-DE needs 6 units with its null, so these are one to spare, an exact fit, two cuts and no
    // buffer.
    for (ULONG room : {ULONG{7}, ULONG{6}, ULONG{3}, ULONG{1}, ULONG{0}}) {
        SCOPED_TRACE(room);
        Identity identity(room);
        // Ample for the one-letter name, so a truncation code can only come from the locale.
        WCHAR name[8];
        HRESULT hr = s.assembly->GetAssemblyProps(assembly, nullptr, nullptr, nullptr, name, 8, nullptr,
                                                  &identity.metaData, nullptr);
        EXPECT_EQ(room == 0 || room >= 6 ? S_OK : CLDB_S_TRUNCATION, hr) << "no buffer asks for the length";
        // The full length is reported even when the text was cut, so a caller can allocate and ask
        // again.
        EXPECT_EQ(6u, identity.metaData.cbLocale);
        if (room > 0) {
            // Room for 3 gives de and the null, room for 1 just the null, and room for 7 no more
            // than the five characters there are.
            EXPECT_EQ(std::u16string(u"de-DE").substr(0, std::min<ULONG>(room, 6) - 1), identity.Locale());
            EXPECT_EQ(u'#', identity.locale[room]) << "nothing is written past the buffer";
        }
    }
    // A culture-neutral reference has the empty locale.
    Identity identity(4);
    ASSERT_EQ(S_OK, s.assembly->GetAssemblyRefProps(neutral, nullptr, nullptr, nullptr, 0, nullptr, &identity.metaData,
                                                    nullptr, nullptr, nullptr));
    EXPECT_EQ(u"", identity.Locale());
    // An empty locale still counts its terminating null.
    EXPECT_EQ(1u, identity.metaData.cbLocale);
}

TEST(AssemblyRefs, GiveTheirIdentity)
{
    ImageWriter w;
    const auto ref = w.AssemblyRef("System.Runtime", {6, 0, 0, 1}, kToken, "fr", 0x0100);
    w.SetColumn(ref, "HashValue", w.Blob(kHash));
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
    const void* token = nullptr;
    const void* hash = nullptr;
    ULONG tokenSize = 0, hashSize = 0;
    DWORD flags = 0;
    Identity identity(8);
    WCHAR name[32];
    ASSERT_EQ(S_OK, s.assembly->GetAssemblyRefProps(ref, &token, &tokenSize, name, 32, nullptr, &identity.metaData,
                                                    &hash, &hashSize, &flags));
    EXPECT_EQ(u"System.Runtime", std::u16string(name));
    auto bytes = [](const void* p, ULONG n) {
        return Bytes(static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + n);
    };
    EXPECT_EQ(kToken, bytes(token, tokenSize));
    EXPECT_EQ(kHash, bytes(hash, hashSize));
    // Unlike the assembly above, no bit is added although the row carries key bytes.
    EXPECT_EQ(0x0100u, flags) << "a reference's flags as stored";
    ExpectVersion(identity.metaData, {6, 0, 0, 1});
    EXPECT_EQ(u"fr", identity.Locale());
}

TEST(ExportedTypes, EnumerateInRowOrderWithNamesAndWhereTheyLive)
{
    ImageWriter w;
    const auto corlib = w.AssemblyRef("System.Runtime");
    std::vector<mdToken> added;
    // Twelve top-level types, each with its own type token from 0x02000010 up. This image does not
    // define those types, so the reader can only hand the numbers back.
    for (std::uint32_t i = 0; i < 12; ++i)
        added.push_back(w.ExportedType(tdPublic, "System", Numbered("Forwarded", i), corlib, 0x02000010 + i));
    // A nested exported type names its enclosing exported type as the implementation, in place of
    // an assembly, and has no namespace.
    const auto nested = w.ExportedType(0x2, "", "Inner", added[3]);
    added.push_back(nested);
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
    std::vector<mdToken> tokens;
    ASSERT_EQ(S_OK, EnumerateAll(s.assembly.get(), [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
                  return s.assembly->EnumExportedTypes(e, t, c, n);
              }, tokens));
    // Equality also fixes the order and rules out duplicates, which lets the loop below use i to
    // work out what each row should hold.
    ASSERT_EQ(added, tokens);
    for (std::uint32_t i = 0; i < tokens.size(); ++i) {
        SCOPED_TRACE(i);
        WCHAR name[32];
        mdToken implementation = 0;
        // Starts at a value no row has, so the 0 expected for the nested type must really have
        // been written.
        mdTypeDef typeDef = 0x77;
        DWORD flags = 0;
        ASSERT_EQ(S_OK, s.assembly->GetExportedTypeProps(tokens[i], name, 32, nullptr, &implementation, &typeDef,
                                                         &flags));
        const bool inner = tokens[i] == nested;
        EXPECT_EQ(inner ? u"Inner" : u"System.Forwarded" + Utf8ToUtf16(std::to_string(i)), std::u16string(name));
        EXPECT_EQ(inner ? added[3] : corlib, implementation);
        // The fourth type, with i at 3, gives 0x02000013. The nested one was added without a type
        // token and gives 0.
        EXPECT_EQ(inner ? 0u : 0x02000010 + i, typeDef);
        EXPECT_EQ(inner ? 0x2u : DWORD{tdPublic}, flags);
    }
}

} // namespace
