// The members of real files: everything a type's enumerations give leads back to that type.
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// Tallies shared by the whole corpus walk. One instance is passed through each file and only added
// to, so a kind of member that one file lacks can still be met in another. nested counts types
// that have an enclosing type; the other fields count enumerated tokens.
struct MemberCounts {
    std::size_t methods = 0, params = 0, fields = 0, events = 0, interfaceImpls = 0, genericParams = 0, nested = 0;
};

// Goes down from each type to its members, then asks each member for its owner and compares that
// with where the walk started. An ASSERT that fails here leaves only this function, so the caller
// still goes on to the next file.
void ExpectOwnersRoundTrip(const Scope& s, MemberCounts& counts)
{
    IMetaDataImport* i = s.import.get();
    Ref<IMetaDataImport2> i2;
    ASSERT_EQ(S_OK, i->QueryInterface(IID_IMetaDataImport2, i2.OutVoid()));
    std::vector<mdToken> types = TypeDefs(i);
    // Row 1 of the TypeDef table is the module's own pseudo-type, which owns global methods and
    // fields. It is appended by hand so that these take part too.
    types.push_back(TokenFromRid(1, mdtTypeDef));
    for (mdTypeDef type : types) {
        std::vector<mdToken> methods, fields, events, impls, generics;
        // The lambda binds the type and leaves the handle, buffer, capacity and count to
        // EnumerateAll, so one helper can drive enumerations with different parents.
        ASSERT_EQ(S_OK,
                  EnumerateAll(
                      i, [&](auto h, auto r, auto c, auto n) { return i->EnumMethods(h, type, r, c, n); }, methods));
        ASSERT_EQ(S_OK,
                  EnumerateAll(
                      i, [&](auto h, auto r, auto c, auto n) { return i->EnumFields(h, type, r, c, n); }, fields));
        ASSERT_EQ(S_OK,
                  EnumerateAll(
                      i, [&](auto h, auto r, auto c, auto n) { return i->EnumEvents(h, type, r, c, n); }, events));
        ASSERT_EQ(
            S_OK,
            EnumerateAll(
                i, [&](auto h, auto r, auto c, auto n) { return i->EnumInterfaceImpls(h, type, r, c, n); }, impls));
        ASSERT_EQ(S_OK,
                  EnumerateAll(
                      i2.get(), [&](auto h, auto r, auto c, auto n) { return i2->EnumGenericParams(h, type, r, c, n); },
                      generics));
        for (mdMethodDef method : methods) {
            // Zero is no TypeDef token, so a getter that returns S_OK without writing the owner
            // fails the comparison.
            mdTypeDef owner = 0;
            ASSERT_EQ(
                S_OK,
                i->GetMethodProps(method, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
            EXPECT_EQ(type, owner);
            std::vector<mdToken> params;
            ASSERT_EQ(
                S_OK,
                EnumerateAll(
                    i, [&](auto h, auto r, auto c, auto n) { return i->EnumParams(h, method, r, c, n); }, params));
            for (mdParamDef param : params) {
                mdMethodDef of = 0;
                ASSERT_EQ(
                    S_OK,
                    i->GetParamProps(param, &of, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
                EXPECT_EQ(method, of);
            }
            // Added here because params lives for one method only; the other kinds are gathered
            // per type and added at the end of the pass.
            counts.params += params.size();
        }
        for (mdFieldDef field : fields) {
            mdTypeDef owner = 0;
            DWORD constantType = 0;
            ASSERT_EQ(S_OK,
                      i->GetFieldProps(field, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, &constantType,
                                       nullptr, nullptr));
            EXPECT_EQ(type, owner);
        }
        for (mdEvent event : events) {
            mdTypeDef owner = 0;
            mdMethodDef addOn = 0, removeOn = 0;
            ASSERT_EQ(S_OK,
                      i->GetEventProps(event, &owner, nullptr, 0, nullptr, nullptr, nullptr, &addOn, &removeOn, nullptr,
                                       nullptr, 0, nullptr));
            EXPECT_EQ(type, owner);
            // Both accessors start at zero, which equals mdTokenNil, so one left unwritten fails
            // as well.
            EXPECT_NE(mdTokenNil, addOn);
            EXPECT_NE(mdTokenNil, removeOn);
        }
        for (mdInterfaceImpl impl : impls) {
            mdTypeDef owner = 0;
            mdToken iface = 0;
            ASSERT_EQ(S_OK, i->GetInterfaceImplProps(impl, &owner, &iface));
            EXPECT_EQ(type, owner);
            // An interface can be named by a TypeDef, TypeRef or TypeSpec token, so just nil is
            // ruled out.
            EXPECT_NE(mdTokenNil, iface);
        }
        for (mdGenericParam generic : generics) {
            mdToken owner = 0;
            ASSERT_EQ(S_OK, i2->GetGenericParamProps(generic, nullptr, nullptr, &owner, nullptr, nullptr, 0, nullptr));
            EXPECT_EQ(type, owner);
        }
        mdTypeDef enclosing = 0;
        HRESULT nested = i->GetNestedClassProps(type, &enclosing);
        // Having no enclosing type is an ordinary answer, given as a failure code; any other
        // result stops the walk.
        ASSERT_TRUE(nested == S_OK || nested == CLDB_E_RECORD_NOTFOUND);
        counts.nested += nested == S_OK;
        counts.methods += methods.size();
        counts.fields += fields.size();
        counts.events += events.size();
        counts.interfaceImpls += impls.size();
        counts.genericParams += generics.size();
    }
}

TEST(Corpus, MembersLeadBackToTheirOwners)
{
    const auto corpus = CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "no folder of real files at " << ORVENDAL_CORPUS_DIR;
    // The totals keep the test from passing on nothing: if an enumeration gave no tokens, its loop
    // would compare nothing and no owner check could fail.
    MemberCounts counts;
    for (const char* name : {"System.Xaml.dll", "WindowsBase.dll", "Windows.Foundation.winmd"}) {
        SCOPED_TRACE(name);
        Scope s;
        ASSERT_EQ(S_OK, OpenFile(corpus / name, s));
        ExpectOwnersRoundTrip(s, counts);
    }
    // Every kind of member was met somewhere.
    EXPECT_GT(counts.methods, 0u);
    EXPECT_GT(counts.params, 0u);
    EXPECT_GT(counts.fields, 0u);
    EXPECT_GT(counts.events, 0u);
    EXPECT_GT(counts.interfaceImpls, 0u);
    EXPECT_GT(counts.genericParams, 0u);
    EXPECT_GT(counts.nested, 0u);
}

} // namespace
