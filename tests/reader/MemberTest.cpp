// The members of a type through their enumerations and back to their owners: fields, methods, parameters,
// events, interface implementations and generic parameters, in #~ and in #- with the Ptr tables.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/writer/ImageWriter.h"
#include "testing/writer/Signatures.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// An enumeration of one owner's rows, and the owner one of those rows names.
using OwnedEnumeration = std::function<HRESULT(HCORENUM*, mdToken, mdToken*, ULONG, ULONG*)>;
using OwnerOf = std::function<HRESULT(mdToken, mdToken&)>;

struct MemberKind {
    const char* what;
    OwnedEnumeration enumerate;
    OwnerOf owner;
};

std::vector<MemberKind> MemberKinds(IMetaDataImport* i, IMetaDataImport2* i2)
{
    return {
        {"fields", [=](HCORENUM* e, mdToken o, mdToken* t, ULONG c, ULONG* n) { return i->EnumFields(e, o, t, c, n); },
         [=](mdToken tk, mdToken& owner) {
             return i->GetFieldProps(tk, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
         }},
        {"methods", [=](HCORENUM* e, mdToken o, mdToken* t, ULONG c, ULONG* n) { return i->EnumMethods(e, o, t, c, n); },
         [=](mdToken tk, mdToken& owner) {
             return i->GetMethodProps(tk, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"parameters",
         [=](HCORENUM* e, mdToken o, mdToken* t, ULONG c, ULONG* n) { return i->EnumParams(e, o, t, c, n); },
         [=](mdToken tk, mdToken& owner) {
             return i->GetParamProps(tk, &owner, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"events", [=](HCORENUM* e, mdToken o, mdToken* t, ULONG c, ULONG* n) { return i->EnumEvents(e, o, t, c, n); },
         [=](mdToken tk, mdToken& owner) {
             return i->GetEventProps(tk, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 0, nullptr);
         }},
        {"interface implementations",
         [=](HCORENUM* e, mdToken o, mdToken* t, ULONG c, ULONG* n) { return i->EnumInterfaceImpls(e, o, t, c, n); },
         [=](mdToken tk, mdToken& owner) { return i->GetInterfaceImplProps(tk, &owner, nullptr); }},
        {"generic parameters",
         [=](HCORENUM* e, mdToken o, mdToken* t, ULONG c, ULONG* n) { return i2->EnumGenericParams(e, o, t, c, n); },
         [=](mdToken tk, mdToken& owner) {
             return i2->GetGenericParamProps(tk, nullptr, nullptr, &owner, nullptr, nullptr, 0, nullptr);
         }},
    };
}

// Every token of one owner, in batches of 10.
HRESULT EnumerateOwned(IMetaDataImport* i, const OwnedEnumeration& enumerate, mdToken owner,
                       std::vector<mdToken>& tokens)
{
    return EnumerateAll(i, [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return enumerate(e, owner, t, c, n); },
                        tokens);
}

Ref<IMetaDataImport2> Import2(const Scope& s)
{
    Ref<IMetaDataImport2> i2;
    EXPECT_EQ(S_OK, s.import->QueryInterface(IID_IMetaDataImport2, i2.OutVoid()));
    return i2;
}

// Rows of each kind added to three types, one of them without any, out of owner order and more than a
// batch for one owner; the kind's index in MemberKinds, then owner, then the rows in the order added.
struct Members {
    ImageWriter w;
    std::vector<mdToken> owners;
    std::vector<std::map<mdToken, std::vector<mdToken>>> rows{6};
};

void AddMembers(Members& m)
{
    ImageWriter& w = m.w;
    w.Assembly("Members");
    const auto corlib = w.AssemblyRef("mscorlib");
    const auto object = w.TypeRef(corlib, "System", "Object");
    const auto handler = w.TypeRef(corlib, "System", "EventHandler");
    const auto a = w.TypeDef(tdPublic, "Demo", "A", object);
    const auto empty = w.TypeDef(tdPublic, "Demo", "Empty", object);
    const auto b = w.TypeDef(tdPublic, "Demo", "B", object);
    m.owners = {a, empty, b};
    std::map<mdToken, std::uint16_t> generics;
    for (int i = 0; i < 25; ++i) {
        const mdTypeDef owner = i % 3 == 0 ? a : b;
        const std::string n = std::to_string(i);
        m.rows[0][owner].push_back(w.Field(owner, "F" + n, FieldSig({ELEMENT_TYPE_I4})));
        m.rows[1][owner].push_back(w.MethodDef(owner, "M" + n, MethodSig(true, {ELEMENT_TYPE_VOID})));
        m.rows[3][owner].push_back(w.Event(owner, "E" + n, handler));
        m.rows[4][owner].push_back(w.InterfaceImpl(owner, w.TypeRef(corlib, "System", "I" + n)));
        m.rows[5][owner].push_back(w.GenericParam(owner, generics[owner]++, "T" + n));
    }
    // Parameters of two methods, interleaved, twelve for one of them; a method's generic parameters too.
    const mdMethodDef first = m.rows[1][a][0], second = m.rows[1][b][1];
    for (std::uint16_t i = 0; i < 12; ++i) {
        m.rows[2][second].push_back(w.Param(second, i, Numbered("p", i)));
        if (i < 3)
            m.rows[2][first].push_back(w.Param(first, static_cast<std::uint16_t>(i + 1), Numbered("q", i)));
    }
    m.rows[5][second].push_back(w.GenericParam(second, 0, "TMethod"));
    m.owners.push_back(first);
    m.owners.push_back(second);
}

TEST(Members, AreEnumeratedPerOwnerAndLeadBackToIt)
{
    for (bool uncompressed : {false, true}) {
        SCOPED_TRACE(uncompressed ? "#- with Ptr tables" : "#~");
        Members m;
        if (uncompressed)
            m.w.UseUncompressedTables();
        AddMembers(m);
        Scope s;
        ASSERT_EQ(S_OK, OpenBytes(m.w.Build(), s));
        auto i2 = Import2(s);
        const auto kinds = MemberKinds(s.import.get(), i2.get());
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            SCOPED_TRACE(kinds[k].what);
            for (mdToken owner : m.owners) {
                const bool ownsThisKind = (TypeFromToken(owner) == mdtMethodDef) == (k == 2) || k == 5;
                if (!ownsThisKind)
                    continue;
                const mdToken final = m.w.FinalToken(owner);
                SCOPED_TRACE(final);
                std::vector<mdToken> expected;
                for (mdToken added : m.rows[k][owner])
                    expected.push_back(m.w.FinalToken(added));
                std::vector<mdToken> tokens;
                ASSERT_EQ(S_OK, EnumerateOwned(s.import.get(), kinds[k].enumerate, final, tokens));
                EXPECT_EQ(expected, tokens);
                for (mdToken token : tokens) {
                    mdToken back = 0;
                    ASSERT_EQ(S_OK, kinds[k].owner(token, back));
                    EXPECT_EQ(final, back);
                }
            }
        }
    }
}

TEST(Members, OfTheModuleAreThoseOfItsPseudoType)
{
    ImageWriter w;
    const auto type = w.TypeDef(tdPublic, "Demo", "A");
    w.MethodDef(type, "Member", MethodSig(true, {ELEMENT_TYPE_VOID}));
    const auto global = w.MethodDef(TokenFromRid(1, mdtTypeDef), "GlobalFunction", MethodSig(false, {ELEMENT_TYPE_VOID}));
    const auto field = w.Field(TokenFromRid(1, mdtTypeDef), "GlobalField", FieldSig({ELEMENT_TYPE_I4}));
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
    auto* i = s.import.get();
    for (mdToken nil : {mdTokenNil, mdToken{mdtTypeDef}}) {
        std::vector<mdToken> methods, fields;
        ASSERT_EQ(S_OK, EnumerateAll(i, [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
                      return i->EnumMethods(e, nil, t, c, n);
                  }, methods));
        ASSERT_EQ(S_OK, EnumerateAll(i, [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
                      return i->EnumFields(e, nil, t, c, n);
                  }, fields));
        EXPECT_EQ(std::vector<mdToken>{w.FinalToken(global)}, methods);
        EXPECT_EQ(std::vector<mdToken>{w.FinalToken(field)}, fields);
    }
    WCHAR name[16];
    ULONG length = 0;
    DWORD flags = 1;
    ASSERT_EQ(S_OK, i->GetTypeDefProps(TokenFromRid(1, mdtTypeDef), name, 16, &length, &flags, nullptr));
    EXPECT_EQ(u"<Module>", std::u16string(name));
    EXPECT_EQ(0u, flags);
}

// A list column set past the end of its list on the last row of its table: that row's run is empty, the
// runs before it end with the list, and every row still lies in the run of the owner it names.
struct PastTheList {
    const char* what;
    std::size_t kind; // in MemberKinds
    mdToken patched;  // the last row of the table holding the list column, as the image has it
    const char* column;
    mdToken ownerKind;
    ULONG owners;  // rows of the owners' table
    ULONG members; // rows the lists hold
};

TEST(Members, OfAListColumnPastTheTableAreClampedToIt)
{
    // Module, A, Empty, B; 25 methods, fields and events; 15 parameters.
    const PastTheList cases[] = {
        {"TypeDef.FieldList", 0, TokenFromRid(4, mdtTypeDef), "FieldList", mdtTypeDef, 4, 25},
        {"TypeDef.MethodList", 1, TokenFromRid(4, mdtTypeDef), "MethodList", mdtTypeDef, 4, 25},
        {"MethodDef.ParamList", 2, TokenFromRid(25, mdtMethodDef), "ParamList", mdtMethodDef, 25, 15},
        {"EventMap.EventList", 3, TokenOf(Table::EventMap, 2), "EventList", mdtTypeDef, 4, 25},
    };
    for (bool uncompressed : {false, true}) {
        SCOPED_TRACE(uncompressed ? "#- with Ptr tables" : "#~");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            Members m;
            if (uncompressed)
                m.w.UseUncompressedTables();
            AddMembers(m);
            // SetColumn takes the token a row was added as.
            mdToken patched = c.patched;
            for (const auto& [owner, methods] : m.rows[1])
                for (mdToken added : methods)
                    if (m.w.FinalToken(added) == c.patched)
                        patched = added;
            m.w.SetColumn(patched, c.column, 0x7FFF);
            Scope s;
            ASSERT_EQ(S_OK, OpenBytes(m.w.Build(), s));
            auto i2 = Import2(s);
            const auto kind = MemberKinds(s.import.get(), i2.get())[c.kind];
            std::size_t seen = 0;
            for (ULONG row = 1; row <= c.owners; ++row) {
                const mdToken owner = TokenFromRid(row, c.ownerKind);
                std::vector<mdToken> tokens;
                ASSERT_EQ(S_OK, EnumerateOwned(s.import.get(), kind.enumerate, owner, tokens));
                if (row == c.owners || owner == m.owners[2]) {
                    EXPECT_TRUE(tokens.empty()) << "the run of the patched row, or of its type";
                }
                for (mdToken token : tokens) {
                    mdToken back = 0;
                    ASSERT_EQ(S_OK, kind.owner(token, back));
                    EXPECT_EQ(owner, back);
                }
                seen += tokens.size();
            }
            EXPECT_EQ(c.members, seen) << "every row in one run";
        }
    }
}

} // namespace
