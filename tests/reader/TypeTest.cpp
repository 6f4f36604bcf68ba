// Types, type references, methods and member references on writer-made images: names qualified by their
// namespace, flags, base types, resolution scopes, owners and signatures.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/writer/ImageWriter.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One row gives the namespace and name as the writer takes them apart, and the one string the
// reader must give back: both joined by a dot, or the bare name when the namespace is empty.
struct TypeDefCase {
    const char* what;
    DWORD flags;
    const char* ns;
    const char* name;
    int base; // index into the bases of the test
    const char* fullName;
};

TEST(GetTypeDefProps, GivesQualifiedNameFlagsAndBase)
{
    const TypeDefCase cases[] = {
        {"in a namespace, based on a type reference", tdPublic, "Demo.Controls", "Button", 0, "Demo.Controls.Button"},
        {"without namespace, no base", tdNotPublic, "", "Global", 1, "Global"},
        {"interface", tdPublic | tdInterface | 0x80, "Demo", "IThing", 1, "Demo.IThing"},
        {"based on a type of the file", tdPublic, "Demo", "Derived", 2, "Demo.Derived"},
        {"based on a TypeSpec", tdPublic, "Demo", "Closed", 3, "Demo.Closed"},
        {"malformed UTF-8 becomes U+FFFD", tdPublic, "Bad\xC3", "N\xFF" "me", 1, "Bad\xEF\xBF\xBD.N\xEF\xBF\xBDme"},
    };
    ImageWriter w;
    const auto object = w.TypeRef(w.AssemblyRef("mscorlib"), "System", "Object");
    const auto local = w.TypeDef(tdPublic, "Demo", "Base", object);
    // Only the token of this TypeSpec matters to the test, which compares it with the base read
    // back and does not decode the blob.
    const auto typeSpec = w.TypeSpec({ELEMENT_TYPE_GENERICINST, ELEMENT_TYPE_CLASS, 0x08, 0x01, ELEMENT_TYPE_STRING});
    // The order is fixed by the base field of the cases: 0 is the type reference, 1 no base, 2 the
    // type of the file, 3 the TypeSpec. The cases hold an index because these tokens exist only
    // once the writer has made them.
    const mdToken bases[] = {object, mdTokenNil, local, typeSpec};
    std::vector<mdTypeDef> tokens;
    for (const auto& c : cases)
        tokens.push_back(w.TypeDef(c.flags, c.ns, c.name, bases[c.base]));
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        DWORD flags = 0;
        // Starts at a value no case expects, so that the rows without a base prove that the call
        // wrote mdTokenNil.
        mdToken extends = 0xFFFFFFFF;
        WCHAR name[64];
        ULONG length = 0;
        ASSERT_EQ(S_OK, s.import->GetTypeDefProps(tokens[i], name, 64, &length, &flags, &extends));
        EXPECT_EQ(cases[i].fullName, Utf16ToUtf8(name));
        // The length counts the terminating null: "Demo.Controls.Button" has 20 units, so 21 is
        // expected.
        EXPECT_EQ(std::char_traits<char16_t>::length(name) + 1, length);
        EXPECT_EQ(cases[i].flags, flags);
        EXPECT_EQ(bases[cases[i].base], extends);
    }
    // The test adds no such type itself, yet row 1 of the type table is <Module>, and the types
    // above come after it.
    EXPECT_EQ("<Module>", TypeDefName(s.import.get(), TokenFromRid(1, mdtTypeDef)));
}

TEST(GetTypeRefProps, GivesQualifiedNameAndResolutionScope)
{
    ImageWriter w;
    const auto mscorlib = w.AssemblyRef("mscorlib");
    const auto module = w.ModuleRef("other.netmodule");
    const auto outer = w.TypeRef(mscorlib, "System", "Environment");
    struct Case {
        const char* what;
        mdToken scope;
        const char* ns;
        const char* name;
        const char* fullName;
    };
    // The scopes cover an assembly, this module, another module, an enclosing type and none at
    // all. A nested reference gives only its own name, "SpecialFolder"; its encloser shows in the
    // scope alone and is not put before the name.
    const Case cases[] = {
        {"another assembly", mscorlib, "System", "Object", "System.Object"},
        {"this module", mdModuleSelf, "Demo", "Local", "Demo.Local"},
        {"another module", module, "", "Elsewhere", "Elsewhere"},
        {"nested in a type reference", outer, "", "SpecialFolder", "SpecialFolder"},
        {"no scope", mdTokenNil, "Lost", "Type", "Lost.Type"},
    };
    std::vector<mdTypeRef> tokens;
    for (const auto& c : cases)
        tokens.push_back(w.TypeRef(c.scope, c.ns, c.name));
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        // Not zero, so that the row without a scope shows a nil token that was really written.
        mdToken scope = 0xFFFFFFFF;
        WCHAR name[64];
        ULONG length = 0;
        ASSERT_EQ(S_OK, s.import->GetTypeRefProps(tokens[i], &scope, name, 64, &length));
        EXPECT_EQ(cases[i].fullName, Utf16ToUtf8(name));
        EXPECT_EQ(cases[i].scope, scope);
    }
}

struct MemberLayout {
    const char* what;
    bool uncompressed; // #- with MethodPtr, listing the methods through the Ptr table
};

TEST(GetMethodProps, GivesOwnerNameFlagsAndSignature)
{
    // The whole test runs once for each layout, with the same expectations, since a caller must
    // not notice how the methods are listed.
    for (const MemberLayout layout : {MemberLayout{"#~", false}, MemberLayout{"#- with MethodPtr", true}}) {
        SCOPED_TRACE(layout.what);
        ImageWriter w;
        if (layout.uncompressed)
            w.UseUncompressedTables();
        const auto a = w.TypeDef(tdPublic, "N", "A");
        // An empty type starts its method list at the same row as the type after it, so a lookup
        // that stops at the first matching start would give B's first method to Empty.
        w.TypeDef(tdPublic, "N", "Empty"); // a type without methods between two with some
        const auto b = w.TypeDef(tdPublic, "N", "B");
        // Added out of owner order, so that the writer has to group them (through MethodPtr in #-).
        struct Added {
            mdTypeDef owner;
            std::string name;
            Bytes signature;
            std::uint16_t flags;
            mdMethodDef token;
        };
        std::vector<Added> added;
        for (int i = 0; i < 6; ++i) {
            // Odd numbers go to A and even ones to B, so the owners alternate: M0 is B's, M1 is
            // A's, M2 is B's again. Grouped by owner, M1, M3 and M5 come before M0, M2 and M4.
            mdTypeDef owner = i % 2 ? a : b;
            // The last signature byte and the flags both grow with i (M0 has 0x01 and 0x0006, M5
            // has 0x06 and 0x000B), so an answer taken from a neighbouring row fails on more than
            // the name.
            Added m{owner, Numbered("M", i), {0x20, 0x00, static_cast<std::uint8_t>(0x01 + i)},
                    static_cast<std::uint16_t>(0x0006 + i), 0};
            m.token = w.MethodDef(m.owner, m.name, m.signature, m.flags);
            added.push_back(m);
        }
        // Added last, though its owner is the first row of the type table, so it too is out of
        // owner order.
        const auto global = w.MethodDef(TokenFromRid(1, mdtTypeDef), "GlobalFunction", {0x00, 0x00, 0x01});
        Scope s;
        ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));

        for (const auto& m : added) {
            SCOPED_TRACE(m.name);
            mdTypeDef owner = 0;
            WCHAR name[64];
            ULONG length = 0;
            DWORD flags = 0;
            PCCOR_SIGNATURE signature = nullptr;
            ULONG size = 0;
            // Grouping can move a method to another row, so the token given when it was added has
            // to go through FinalToken, after Build, before the reader is asked.
            ASSERT_EQ(S_OK,
                      s.import->GetMethodProps(w.FinalToken(m.token), &owner, name, 64, &length, &flags, &signature,
                                               &size, nullptr, nullptr));
            EXPECT_EQ(m.owner, owner);
            EXPECT_EQ(m.name, Utf16ToUtf8(name));
            EXPECT_EQ(m.flags, flags);
            // Building the bytes from pointer and size checks the reported size as well as the
            // content.
            EXPECT_EQ(m.signature, Bytes(signature, signature + size));
        }
        mdTypeDef owner = 0;
        // Every output but the owner is null, with a name capacity of 0: a caller may ask for one
        // fact alone and still get S_OK.
        ASSERT_EQ(S_OK,
                  s.import->GetMethodProps(w.FinalToken(global), &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr));
        EXPECT_EQ(TokenFromRid(1, mdtTypeDef), owner);
    }
}

TEST(GetMemberRefProps, GivesParentNameAndSignature)
{
    ImageWriter w;
    const auto mscorlib = w.AssemblyRef("mscorlib");
    const auto typeRef = w.TypeRef(mscorlib, "System", "Attribute");
    const auto typeDef = w.TypeDef(tdPublic, "N", "Local");
    const auto moduleRef = w.ModuleRef("native.dll");
    const auto typeSpec = w.TypeSpec({ELEMENT_TYPE_SZARRAY, ELEMENT_TYPE_STRING});
    struct Case {
        const char* what;
        mdToken parent;
        const char* name;
        Bytes signature;
    };
    // Each parent lies in a different table, so the kind of the parent has to survive along with
    // its row number.
    const Case cases[] = {
        {"on a type reference", typeRef, ".ctor", {0x20, 0x00, 0x01}},
        {"on a type of the file", typeDef, "Method", {0x20, 0x01, 0x01, 0x0E}},
        {"on a module reference", moduleRef, "Function", {0x00, 0x00, 0x08}},
        {"on a TypeSpec", typeSpec, "Get", {0x20, 0x01, 0x0E, 0x08}},
    };
    std::vector<mdMemberRef> tokens;
    for (const auto& c : cases)
        tokens.push_back(w.MemberRef(c.parent, c.name, c.signature));
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        mdToken parent = 0;
        WCHAR name[64];
        ULONG length = 0;
        PCCOR_SIGNATURE signature = nullptr;
        ULONG size = 0;
        // Like methods, member references are looked up by their final token, while the parents,
        // which are types, modules and TypeSpecs, are compared as the writer first gave them.
        ASSERT_EQ(S_OK, s.import->GetMemberRefProps(w.FinalToken(tokens[i]), &parent, name, 64, &length, &signature, &size));
        EXPECT_EQ(cases[i].parent, parent);
        EXPECT_EQ(cases[i].name, Utf16ToUtf8(name));
        EXPECT_EQ(cases[i].signature, Bytes(signature, signature + size));
    }
}

} // namespace
