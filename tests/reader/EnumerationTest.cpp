// The enumeration protocol, shown on the type enumeration: a handle made on the first call, batches into
// the caller's array, S_FALSE with a count of 0 at the end, CloseEnum freeing the handle.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/writer/ImageWriter.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// One run of the type enumeration: types counts the rows added beside the module's pseudo-type,
// and batches holds the count expected from each call that returns S_OK, so the closing S_FALSE
// has no entry.
struct BatchCase {
    const char* what;
    int types;
    ULONG cMax;
    std::vector<ULONG> batches;
};

TEST(Enumeration, HandsOutBatchesOnOneHandleThenSFalseWithZero)
{
    // A full last batch still returns S_OK: with 10 types and cMax 10 the first call gives 10, and
    // only the second gives S_FALSE with 0. No cMax here may exceed 10, the size of the batch
    // array below.
    const BatchCase cases[] = {
        {"more than one batch of 10", 23, 10, {10, 10, 3}},
        {"exactly one batch", 10, 10, {10}},
        {"batches of 3", 7, 3, {3, 3, 1}},
        {"only the module's pseudo-type", 0, 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageWriter w;
        std::vector<mdToken> added;
        for (int i = 0; i < c.types; ++i)
            added.push_back(w.TypeDef(tdPublic, "N", Numbered("T", i)));
        Scope s;
        ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));

        HCORENUM hEnum = nullptr;
        mdToken batch[10];
        // Starts at a value no call reports, so that with no types added the 0 checked after the
        // loop must have been written by the call.
        ULONG count = 99;
        std::vector<ULONG> sizes;
        std::vector<mdToken> seen;
        HRESULT hr;
        while ((hr = s.import->EnumTypeDefs(&hEnum, batch, c.cMax, &count)) == S_OK) {
            sizes.push_back(count);
            seen.insert(seen.end(), batch, batch + count);
        }
        EXPECT_EQ(S_FALSE, hr);
        EXPECT_EQ(0u, count);
        // Holds for the case without added types too: an enumeration with nothing to hand out
        // still makes a handle, which has to be closed.
        ASSERT_NE(nullptr, hEnum);
        HCORENUM first = hEnum;
        // Asking again at the end keeps saying so, on the same handle.
        EXPECT_EQ(S_FALSE, s.import->EnumTypeDefs(&hEnum, batch, c.cMax, &count));
        EXPECT_EQ(first, hEnum);
        s.import->CloseEnum(hEnum);
        EXPECT_EQ(c.batches, sizes);
        // Tokens come in the order the types were added, and the pseudo-type is not among them.
        EXPECT_EQ(added, seen);
    }
}

TEST(Enumeration, ClosedOrForeignHandlesAreRefusedAndNullOutputsChecked)
{
    ImageWriter w;
    w.TypeDef(tdPublic, "N", "A");
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
    mdToken batch[10];
    ULONG count = 0;

    HCORENUM hEnum = nullptr;
    ASSERT_EQ(S_OK, s.import->EnumTypeDefs(&hEnum, batch, 10, nullptr)); // the count may be left out
    s.import->CloseEnum(hEnum);
    // CloseEnum takes the handle by value, so hEnum still holds the old one here; it is refused
    // rather than taken as a request for a new enumeration, which only a null handle makes.
    EXPECT_EQ(E_INVALIDARG, s.import->EnumTypeDefs(&hEnum, batch, 10, &count));

    int notAHandle = 0;
    HCORENUM foreign = &notAHandle;
    EXPECT_EQ(E_INVALIDARG, s.import->EnumTypeDefs(&foreign, batch, 10, &count));
    s.import->CloseEnum(foreign); // not ours: nothing to free
    s.import->CloseEnum(nullptr);

    EXPECT_EQ(E_POINTER, s.import->EnumTypeDefs(nullptr, batch, 10, &count));
    HCORENUM fresh = nullptr;
    EXPECT_EQ(E_POINTER, s.import->EnumTypeDefs(&fresh, nullptr, 10, &count));
    // The refused call made no handle, so there is nothing to close.
    EXPECT_EQ(nullptr, fresh);
    EXPECT_EQ(E_POINTER, s.assembly->EnumAssemblyRefs(nullptr, batch, 10, &count));
}

// Each handle keeps its own position. Row 1 is the pseudo-type, so the 12 types are rows 2 to 13:
// the first batch of one takes 2 to 11, two starts again at 2, and one then goes on with 12 and
// 13.
TEST(Enumeration, HandlesAreIndependentOfEachOther)
{
    ImageWriter w;
    for (int i = 0; i < 12; ++i)
        w.TypeDef(tdPublic, "N", Numbered("T", i));
    w.AssemblyRef("mscorlib");
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));

    HCORENUM one = nullptr, two = nullptr;
    mdToken a[10], b[10];
    ULONG countA = 0, countB = 0;
    ASSERT_EQ(S_OK, s.import->EnumTypeDefs(&one, a, 10, &countA));
    ASSERT_EQ(S_OK, s.import->EnumTypeDefs(&two, b, 4, &countB));
    EXPECT_NE(one, two);
    EXPECT_EQ(TokenFromRid(2, mdtTypeDef), b[0]);
    ASSERT_EQ(S_OK, s.import->EnumTypeDefs(&one, a, 10, &countA));
    EXPECT_EQ(2u, countA);
    EXPECT_EQ(TokenFromRid(12, mdtTypeDef), a[0]);
    s.import->CloseEnum(one);
    s.import->CloseEnum(two);

    HCORENUM refs = nullptr;
    ASSERT_EQ(S_OK, s.assembly->EnumAssemblyRefs(&refs, a, 10, &countA));
    EXPECT_EQ(1u, countA);
    s.assembly->CloseEnum(refs);
}

TEST(Enumeration, AnEmptyEnumerationEndsAtOnceAndLeavesOtherHandlesAlone)
{
    ImageWriter w;
    for (int i = 0; i < 12; ++i)
        w.TypeDef(tdPublic, "N", Numbered("T", i));
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));

    HCORENUM types = nullptr;
    mdToken batch[10];
    ULONG count = 0;
    // Takes 10 of the 12 types, leaving this enumeration half done while the empty ones come and
    // go. The batch also supplies the owners for them, and batch[1] is read after a call that was
    // given the same array for output.
    ASSERT_EQ(S_OK, s.import->EnumTypeDefs(&types, batch, 10, &count));
    // Two empty lists at once, each closed while the other and the type enumeration go on.
    HCORENUM none = nullptr, noneEither = nullptr;
    count = 99;
    EXPECT_EQ(S_FALSE, s.import->EnumCustomAttributes(&none, batch[0], mdTokenNil, batch, 10, &count));
    EXPECT_EQ(0u, count);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(S_FALSE, s.import->EnumInterfaceImpls(&noneEither, batch[1], batch, 10, &count));
    s.import->CloseEnum(none);
    // Asked again after the other empty list was closed, this one must still answer as a live
    // handle would, not with E_INVALIDARG.
    EXPECT_EQ(S_FALSE, s.import->EnumInterfaceImpls(&noneEither, batch[1], batch, 10, &count));
    EXPECT_EQ(0u, count);
    s.import->CloseEnum(noneEither);

    ASSERT_EQ(S_OK, s.import->EnumTypeDefs(&types, batch, 10, &count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(TokenFromRid(12, mdtTypeDef), batch[0]);
    EXPECT_EQ(S_FALSE, s.import->EnumTypeDefs(&types, batch, 10, &count));
    s.import->CloseEnum(types);
    // A handle run to its end is refused after closing just as one closed midway is.
    EXPECT_EQ(E_INVALIDARG, s.import->EnumTypeDefs(&types, batch, 10, &count));
}

} // namespace
