// What every operation does with a short name buffer, a token of the wrong kind or of a missing row, and
// outputs the caller leaves null.
#include "ReaderTestSupport.h"
#include "writer/ImageWriter.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// One image with one row of each kind the operations read, with names of known lengths.
struct Fixture {
    Fixture()
    {
        w.Assembly("Fixture.Assembly");
        ref = w.AssemblyRef("Referenced.Assembly");
        typeRef = w.TypeRef(ref, "System", "Attribute");
        typeDef = w.TypeDef(tdPublic, "Demo.Controls", "Button", typeRef);
        method = w.MethodDef(typeDef, "OnClick", {0x20, 0x00, 0x01});
        memberRef = w.MemberRef(typeRef, ".ctor", {0x20, 0x00, 0x01});
        property = w.Property(typeDef, "Content", {0x28, 0x00, ELEMENT_TYPE_OBJECT});
        attribute = w.CustomAttribute(typeDef, memberRef, {0x01, 0x00, 0x00, 0x00});
        image = w.Build();
    }
    ImageWriter w;
    mdToken ref, typeRef, typeDef, method, memberRef, property, attribute;
    std::vector<std::uint8_t> image;
};

using NameCall = std::function<HRESULT(WCHAR*, ULONG, ULONG*)>;

struct NameCase {
    const char* what;
    std::u16string full;
    NameCall call;
};

std::vector<NameCase> NameCases(const Scope& s, const Fixture& f)
{
    auto* i = s.import.get();
    auto* a = s.assembly.get();
    const mdToken typeDef = f.typeDef, typeRef = f.typeRef, method = f.method, memberRef = f.memberRef,
                  property = f.property, ref = f.ref;
    return {
        {"GetTypeDefProps", u"Demo.Controls.Button",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) { return i->GetTypeDefProps(typeDef, sz, cch, pch, nullptr, nullptr); }},
        {"GetTypeRefProps", u"System.Attribute",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) { return i->GetTypeRefProps(typeRef, nullptr, sz, cch, pch); }},
        {"GetMethodProps", u"OnClick",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) {
             return i->GetMethodProps(method, nullptr, sz, cch, pch, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"GetMemberRefProps", u".ctor",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) {
             return i->GetMemberRefProps(memberRef, nullptr, sz, cch, pch, nullptr, nullptr);
         }},
        {"GetPropertyProps", u"Content",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) {
             return i->GetPropertyProps(property, nullptr, sz, cch, pch, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, 0, nullptr);
         }},
        {"GetAssemblyProps", u"Fixture.Assembly",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) {
             return a->GetAssemblyProps(TokenFromRid(1, mdtAssembly), nullptr, nullptr, nullptr, sz, cch, pch, nullptr,
                                        nullptr);
         }},
        {"GetAssemblyRefProps", u"Referenced.Assembly",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) {
             return a->GetAssemblyRefProps(ref, nullptr, nullptr, sz, cch, pch, nullptr, nullptr, nullptr, nullptr);
         }},
    };
}

TEST(Names, AreCutToTheBufferWithTruncationAndTheFullLength)
{
    Fixture f;
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(f.image, s));
    for (const auto& c : NameCases(s, f)) {
        SCOPED_TRACE(c.what);
        const ULONG full = static_cast<ULONG>(c.full.size() + 1);
        for (ULONG cch : {full + 5, full, full - 1, ULONG{4}, ULONG{1}, ULONG{0}}) {
            SCOPED_TRACE(cch);
            std::u16string buffer(64, u'#');
            ULONG length = 0;
            HRESULT hr = c.call(buffer.data(), cch, &length);
            EXPECT_EQ(cch >= full ? S_OK : CLDB_S_TRUNCATION, hr);
            EXPECT_EQ(full, length);
            if (cch > 0) {
                EXPECT_EQ(c.full.substr(0, std::min(cch - 1, full - 1)), std::u16string(buffer.c_str()));
            }
            EXPECT_EQ(u'#', buffer[cch]) << "nothing is written past the buffer";
        }
        ULONG length = 0;
        EXPECT_EQ(S_OK, c.call(nullptr, 0, &length)) << "no buffer asks for the length";
        EXPECT_EQ(full, length);
        EXPECT_EQ(S_OK, c.call(nullptr, 0, nullptr));
    }
}

struct TokenCase {
    const char* what;
    mdToken kind;
    ULONG rows; // of that kind in the fixture
    mdToken wrongKind;
    std::function<HRESULT(mdToken)> call;
};

TEST(Tokens, OfTheWrongKindAreInvalidAndMissingRowsNotFound)
{
    Fixture f;
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(f.image, s));
    auto* i = s.import.get();
    auto* a = s.assembly.get();
    const mdToken owner = f.typeDef;
    auto enumerate = [i](auto batch) {
        HCORENUM hEnum = nullptr;
        mdToken tokens[10];
        ULONG count = 0;
        HRESULT hr = batch(&hEnum, tokens, ULONG{10}, &count);
        if (FAILED(hr)) {
            EXPECT_EQ(nullptr, hEnum) << "a refused enumeration makes no handle";
        }
        i->CloseEnum(hEnum);
        return hr;
    };
    const TokenCase cases[] = {
        {"GetTypeDefProps", mdtTypeDef, 2, mdtTypeRef,
         [=](mdToken tk) { return i->GetTypeDefProps(tk, nullptr, 0, nullptr, nullptr, nullptr); }},
        {"GetTypeRefProps", mdtTypeRef, 1, mdtTypeDef,
         [=](mdToken tk) { return i->GetTypeRefProps(tk, nullptr, nullptr, 0, nullptr); }},
        {"GetMethodProps", mdtMethodDef, 1, mdtMemberRef,
         [=](mdToken tk) {
             return i->GetMethodProps(tk, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"GetMemberRefProps", mdtMemberRef, 1, mdtMethodDef,
         [=](mdToken tk) { return i->GetMemberRefProps(tk, nullptr, nullptr, 0, nullptr, nullptr, nullptr); }},
        {"GetPropertyProps", mdtProperty, 1, mdtFieldDef,
         [=](mdToken tk) {
             return i->GetPropertyProps(tk, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, 0, nullptr);
         }},
        {"GetCustomAttributeProps", mdtCustomAttribute, 1, mdtTypeDef,
         [=](mdToken tk) { return i->GetCustomAttributeProps(tk, nullptr, nullptr, nullptr, nullptr); }},
        {"GetAssemblyProps", mdtAssembly, 1, mdtAssemblyRef,
         [=](mdToken tk) {
             return a->GetAssemblyProps(tk, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
         }},
        {"GetAssemblyRefProps", mdtAssemblyRef, 1, mdtAssembly,
         [=](mdToken tk) {
             return a->GetAssemblyRefProps(tk, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                           nullptr);
         }},
        {"EnumProperties", mdtTypeDef, 2, mdtProperty,
         [=](mdToken tk) {
             return enumerate([&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return i->EnumProperties(e, tk, t, c, n); });
         }},
        {"EnumCustomAttributes of an owner", mdtTypeDef, 2, mdtCustomAttribute,
         [=](mdToken tk) {
             return enumerate([&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
                 return i->EnumCustomAttributes(e, tk, mdTokenNil, t, c, n);
             });
         }},
        {"EnumCustomAttributes by type", mdtMemberRef, 1, mdtProperty,
         [=](mdToken tk) {
             return enumerate([&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
                 return i->EnumCustomAttributes(e, owner, tk, t, c, n);
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LE(0, c.call(TokenFromRid(c.rows, c.kind))) << "the last row is there";
        EXPECT_EQ(E_INVALIDARG, c.call(TokenFromRid(1, c.wrongKind)));
        EXPECT_EQ(E_INVALIDARG, c.call(TokenFromRid(1, 0x7F000000))) << "no table has this number";
        if (std::string_view(c.what) != "EnumCustomAttributes by type") {
            EXPECT_EQ(CLDB_E_RECORD_NOTFOUND, c.call(TokenFromRid(0, c.kind)));
            EXPECT_EQ(CLDB_E_RECORD_NOTFOUND, c.call(TokenFromRid(c.rows + 1, c.kind)));
            EXPECT_EQ(CLDB_E_RECORD_NOTFOUND, c.call(TokenFromRid(0xFFFFFF, c.kind)));
        }
    }
}

TEST(Outputs, MayAllBeNullButTheRequiredOnes)
{
    Fixture f;
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(f.image, s));
    auto* i = s.import.get();
    EXPECT_EQ(S_OK, i->GetTypeDefProps(f.typeDef, nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK, i->GetTypeRefProps(f.typeRef, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(S_OK,
              i->GetMethodProps(f.method, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK, i->GetMemberRefProps(f.memberRef, nullptr, nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK,
              i->GetPropertyProps(f.property, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(S_OK, i->GetCustomAttributeProps(f.w.FinalToken(f.attribute), nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, s.assembly->GetAssemblyFromScope(nullptr));
}

} // namespace
