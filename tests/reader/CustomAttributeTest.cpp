// Custom attributes of an owner, found through the Parent-ordered view whether or not the file keeps
// the table sorted, with the filter by constructor or by the constructor's type.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/writer/ImageWriter.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

#include <map>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Order {
    const char* what;
    bool keepOrder; // attributes written in the order added, so the table is not sorted by Parent
};

// Fixture shared by both tests. It builds one image and records, while adding, which values each
// owner must show and which constructor goes with each value, so the tests compare against these
// records rather than against hand-written counts.
struct Attributes {
    ImageWriter w;
    // These are the tokens the writer returned while rows were being added. A test passes them
    // through Final before comparing them with what the reader gives.
    mdToken assembly, type, other, property, method, obsolete, described, local;
    // The values expected per owner, in the order they were added.
    std::map<mdToken, std::vector<Bytes>> values;
    // The key is the serial, stored at index 2 of the value when counting from 0, so a blob read
    // back is enough to find the constructor expected for it.
    std::map<mdToken, mdToken> constructorOf; // by the value's second byte

    explicit Attributes(bool keepOrder)
    {
        if (keepOrder)
            w.KeepCustomAttributeOrder();
        assembly = w.Assembly("Demo");
        const auto mscorlib = w.AssemblyRef("mscorlib");
        obsolete = w.AttributeConstructor(mscorlib, "System", "ObsoleteAttribute");
        described = w.AttributeConstructor(mscorlib, "System.ComponentModel", "DescriptionAttribute");
        type = w.TypeDef(tdPublic, "Demo", "Annotated");
        other = w.TypeDef(tdPublic, "Demo", "LocalAttribute");
        local = w.MethodDef(other, ".ctor", {0x20, 0x00, 0x01});
        property = w.Property(type, "Value", {0x28, 0x00, ELEMENT_TYPE_STRING});
        method = w.MethodDef(type, "Run", {0x20, 0x00, 0x01});
        // Owners interleaved, so that a file that keeps this order is far from sorted; type gets 13.
        const mdToken owners[] = {type, assembly, type, method, type, property, type, type, other};
        // The serial runs through all rounds without restarting, so it ends at 27 after 3 rounds
        // of 9 owners and each value stays distinct.
        std::uint8_t serial = 0;
        for (int round = 0; round < 3; ++round)
            for (mdToken owner : owners) {
                const mdToken constructors[] = {obsolete, described, local};
                // With 9 owners per round and 3 constructors, each position in the owner list gets
                // the same constructor every round. The first owner, type, has serials 0, 9 and
                // 18, which all pick obsolete.
                mdToken constructor = constructors[serial % 3];
                Bytes value = {0x01, 0x00, serial, 0x00, 0x00};
                w.CustomAttribute(owner, constructor, value);
                // Recorded in the order added, since the test compares whole lists and a changed
                // order within one owner would fail.
                values[owner].push_back(value);
                constructorOf[serial] = constructor;
                ++serial;
            }
        // Type stands 5 times in the owner list, so 3 rounds give it 15 attributes and this one
        // makes 16: 7 with obsolete, 6 with described and 3 with local.
        w.CustomAttribute(type, obsolete, {0x01, 0x00, serial, 0x00, 0x00});
        values[type].push_back({0x01, 0x00, serial, 0x00, 0x00});
        constructorOf[serial] = obsolete;
    }

    // Maps a token from adding time to the one the row has in the built image.
    mdToken Final(mdToken token) const { return w.FinalToken(token); }
};

TEST(EnumCustomAttributes, GivesTheOwnersAttributesSortedOrNot)
{
    for (const Order order : {Order{"sorted by Parent", false}, Order{"in no order", true}}) {
        SCOPED_TRACE(order.what);
        Attributes f(order.keepOrder);
        Scope s;
        ASSERT_EQ(S_OK, OpenBytes(f.w.Build(), s));
        std::size_t total = 0;
        // The map is keyed by the writer's tokens, so the owner goes through Final for each
        // question to the reader.
        for (const auto& [owner, values] : f.values) {
            SCOPED_TRACE(owner);
            std::vector<Bytes> seen;
            for (mdToken attribute : CustomAttributes(s.import.get(), f.Final(owner))) {
                mdToken parent = 0, constructor = 0;
                const void* blob = nullptr;
                ULONG size = 0;
                ASSERT_EQ(S_OK, s.import->GetCustomAttributeProps(attribute, &parent, &constructor, &blob, &size));
                EXPECT_EQ(f.Final(owner), parent);
                const auto* bytes = static_cast<const std::uint8_t*>(blob);
                seen.emplace_back(bytes, bytes + size);
                // The serial in the blob leads back to the constructor it was written with. Using
                // at makes a blob of fewer than 3 bytes throw instead of reading past its end.
                EXPECT_EQ(f.Final(f.constructorOf[seen.back().at(2)]), constructor);
            }
            // Equality covers order as well: an owner's attributes must come in the order added in
            // both forms of the file.
            EXPECT_EQ(values, seen);
            total += values.size();
        }
        EXPECT_EQ(total, CustomAttributes(s.import.get(), mdTokenNil).size()) << "a nil owner takes them all";
        // The fixture gives the module no attribute, so an owner without rows must yield an empty
        // list and not its neighbours' rows.
        EXPECT_TRUE(CustomAttributes(s.import.get(), TokenFromRid(1, mdtModule)).empty());
    }
}

TEST(EnumCustomAttributes, FiltersByConstructorOrByItsType)
{
    for (const Order order : {Order{"sorted by Parent", false}, Order{"in no order", true}}) {
        SCOPED_TRACE(order.what);
        Attributes f(order.keepOrder);
        Scope s;
        ASSERT_EQ(S_OK, OpenBytes(f.w.Build(), s));
        // The types are asked of the reader, so they are already tokens of the built image. The
        // first belongs to a constructor in another assembly, the second to one defined here.
        mdToken obsoleteType = 0, localType = 0;
        ASSERT_EQ(S_OK, s.import->GetMemberRefProps(f.Final(f.obsolete), &obsoleteType, nullptr, 0, nullptr, nullptr, nullptr));
        ASSERT_EQ(S_OK,
                  s.import->GetMethodProps(f.Final(f.local), &localType, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr));
        struct Case {
            const char* what;
            // Either a constructor token from the writer or a type token from the reader; the loop
            // below tells them apart by their table.
            mdToken filter;
            mdToken constructor;
        };
        const Case cases[] = {
            {"a member reference constructor", f.obsolete, f.obsolete},
            {"the type of a member reference constructor", obsoleteType, f.obsolete},
            {"a method constructor", f.local, f.local},
            {"the type of a method constructor", localType, f.local},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // Only constructor tokens still need mapping to the built image. The two type tokens
            // came from the reader and are passed on unchanged.
            mdToken filter = TypeFromToken(c.filter) == mdtMethodDef || TypeFromToken(c.filter) == mdtMemberRef
                                 ? f.Final(c.filter)
                                 : c.filter;
            auto kept = CustomAttributes(s.import.get(), f.Final(f.type), filter);
            // Counted from the fixture's records by adding a bool per value: 7 for the obsolete
            // cases and 3 for the local ones.
            std::size_t expected = 0;
            for (const auto& value : f.values[f.type])
                expected += f.constructorOf[value[2]] == c.constructor;
            EXPECT_EQ(expected, kept.size());
            for (mdToken attribute : kept) {
                mdToken constructor = 0;
                ASSERT_EQ(S_OK, s.import->GetCustomAttributeProps(attribute, nullptr, &constructor, nullptr, nullptr));
                EXPECT_EQ(f.Final(c.constructor), constructor);
            }
        }
    }
}

} // namespace
