// Properties of a type: the run its PropertyMap row gives, in both table layouts, with the owner, flags
// and signature of each.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/writer/ImageWriter.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Layout {
    const char* what;
    bool uncompressed; // #- with PropertyPtr, listing the properties through the Ptr table
};

const Layout kLayouts[] = {{"#~", false}, {"#- with PropertyPtr", true}};

// Sixteen properties are spread over two types, with i = 3, 7, 11 and 15 going to B and the other
// twelve to A. Both directions are then checked: type to properties, and each property back to its
// owner, name, flags and signature.
TEST(EnumProperties, GivesTheTypesOwnPropertiesInOrderWithTheirProps)
{
    for (const auto& layout : kLayouts) {
        SCOPED_TRACE(layout.what);
        ImageWriter w;
        if (layout.uncompressed)
            w.UseUncompressedTables();
        const mdTypeDef types[] = {w.TypeDef(tdPublic, "N", "A"), w.TypeDef(tdPublic, "N", "None"),
                                   w.TypeDef(tdPublic, "N", "B")};
        struct Added {
            mdTypeDef owner;
            std::string name;
            Bytes signature;
            std::uint16_t flags;
            mdProperty token;
        };
        // A has more than one batch; the two types' properties are added interleaved, so that the writer has
        // to group them; None has no PropertyMap row at all.
        std::vector<Added> added;
        for (int i = 0; i < 16; ++i) {
            mdTypeDef owner = i % 4 == 3 ? types[2] : types[0];
            // The last byte alternates between object for even i and string for odd i, so a
            // signature read from a neighbouring row does not compare equal.
            Bytes signature = {0x28, 0x00, static_cast<std::uint8_t>(i % 2 ? ELEMENT_TYPE_STRING : ELEMENT_TYPE_OBJECT)};
            // Shifting i gives every property its own flags, from 0 for P0 to 0x1E00 for P15,
            // which still fits the 16-bit column.
            Added p{owner, Numbered("P", i), signature, static_cast<std::uint16_t>(i << 9), 0};
            // This is the token the row was added as. Grouping by owner can move the row, so every
            // later use goes through FinalToken, after Build.
            p.token = w.Property(owner, p.name, p.signature, p.flags);
            added.push_back(p);
        }
        Scope s;
        ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));

        for (mdTypeDef type : types) {
            SCOPED_TRACE(TypeDefName(s.import.get(), type));
            std::vector<mdProperty> expected;
            for (const auto& p : added)
                if (p.owner == type)
                    expected.push_back(w.FinalToken(p.token));
            // The comparison covers order as well as membership: B must give P3, P7, P11, P15. For
            // None both lists are empty, and Properties itself still expects the enumeration to
            // end with S_OK.
            EXPECT_EQ(expected, Properties(s.import.get(), type));
        }
        for (const auto& p : added) {
            SCOPED_TRACE(p.name);
            mdTypeDef owner = 0;
            WCHAR name[64];
            ULONG length = 0;
            DWORD flags = 0;
            PCCOR_SIGNATURE signature = nullptr;
            ULONG size = 0;
            ASSERT_EQ(S_OK,
                      s.import->GetPropertyProps(w.FinalToken(p.token), &owner, name, 64, &length, &flags, &signature,
                                                 &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                                 nullptr));
            EXPECT_EQ(p.owner, owner);
            EXPECT_EQ(p.name, Utf16ToUtf8(name));
            EXPECT_EQ(p.flags, flags);
            EXPECT_EQ(p.signature, Bytes(signature, signature + size));
        }
    }
}

TEST(EnumProperties, OfATypeWithoutPropertiesEndsAtOnce)
{
    ImageWriter w;
    const auto type = w.TypeDef(tdPublic, "N", "Empty");
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
    HCORENUM hEnum = nullptr;
    mdProperty properties[10];
    // The count starts at a value other than zero, so the check below shows that the call wrote
    // it.
    ULONG count = 7;
    EXPECT_EQ(S_FALSE, s.import->EnumProperties(&hEnum, type, properties, 10, &count));
    EXPECT_EQ(0u, count);
    s.import->CloseEnum(hEnum);
}

TEST(EnumProperties, FollowsPropertyMapRowsInAnyOrderOfParents)
{
    // PropertyMap need not be sorted by Parent: give the second type's run to the first row.
    ImageWriter w;
    const auto first = w.TypeDef(tdPublic, "N", "First");
    const auto second = w.TypeDef(tdPublic, "N", "Second");
    w.Property(first, "OfFirst", {0x28, 0x00, ELEMENT_TYPE_STRING});
    w.Property(second, "OfSecond", {0x28, 0x00, ELEMENT_TYPE_STRING});
    // Only the Parent cells are exchanged and each row keeps its own list of properties. Second
    // therefore owns OfFirst and First owns OfSecond, which a search relying on sorted parents
    // could miss.
    w.SetColumn(TokenOf(Table::PropertyMap, 1), "Parent", RidFromToken(second));
    w.SetColumn(TokenOf(Table::PropertyMap, 2), "Parent", RidFromToken(first));
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));

    auto ofSecond = Properties(s.import.get(), second);
    ASSERT_EQ(1u, ofSecond.size());
    EXPECT_EQ("OfFirst", PropertyName(s.import.get(), ofSecond[0]));
    mdTypeDef owner = 0;
    // The way back from property to owner has to read the same changed Parent cell, so OfFirst
    // must now name Second.
    ASSERT_EQ(S_OK,
              s.import->GetPropertyProps(ofSecond[0], &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(second, owner);
    auto ofFirst = Properties(s.import.get(), first);
    ASSERT_EQ(1u, ofFirst.size());
    EXPECT_EQ("OfSecond", PropertyName(s.import.get(), ofFirst[0]));
}

} // namespace
