// What every operation does with a short name buffer, a token of the wrong kind or of a missing row, and
// outputs the caller leaves null.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/writer/ImageWriter.h"
#include "testing/writer/Signatures.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// One image with one row of each kind the operations read, with names of known lengths.
struct Fixture {
    // Rows go in after the rows they refer to, since each call takes tokens returned by earlier
    // ones: the TypeRef needs the AssemblyRef, the MemberRef needs the TypeRef, and the attribute
    // needs both its owner and its constructor. The row counts in the Tokens test depend on this
    // list, so a row added here changes the matching number there.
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
        field = w.Field(typeDef, "IsPressed", FieldSig({ELEMENT_TYPE_BOOLEAN}));
        param = w.Param(method, 1, "sender");
        event = w.Event(typeDef, "Clicked", typeRef);
        interfaceImpl = w.InterfaceImpl(typeDef, typeRef);
        typeSpec = w.TypeSpec(SzArray({ELEMENT_TYPE_STRING}));
        genericParam = w.GenericParam(typeDef, 0, "TItem");
        // A second GenericParam row, owned by the method instead of the type, which is why the
        // GetGenericParamProps case counts two rows.
        methodGenericParam = w.GenericParam(method, 0, "TArg");
        // The last TypeDef is nested, so that each TypeDef case finds its last row.
        nested = w.TypeDef(kNestedPublic, "", "Part");
        // Without this row the nested type would have no enclosing type on record, and
        // GetNestedClassProps is asked about exactly that type.
        w.NestedClass(nested, typeDef);
        exportedType = w.ExportedType(tdPublic, "Demo.Forwarded", "Thing", ref);
        // Build comes before FinalToken: the seven tokens in the list below are provisional until
        // the image is laid out and are then replaced by their final values. The other members are
        // used as first returned.
        image = w.Build();
        for (mdToken* token : {&attribute, &field, &param, &event, &interfaceImpl, &genericParam, &methodGenericParam})
            *token = w.FinalToken(*token);
    }
    // A type's visibility is a number in the low bits of its flags, where 1 is public and 2 is
    // nested public.
    static constexpr DWORD kNestedPublic = 0x2;
    ImageWriter w;
    // None of these has a value until the constructor assigns it. The TypeDef cases count three
    // rows although only two are added here, so one row comes from the writer itself.
    mdToken ref, typeRef, typeDef, method, memberRef, property, attribute, field, param, event, interfaceImpl,
        typeSpec, genericParam, methodGenericParam, nested, exportedType;
    // Taken once at the end of the constructor, so rows added to w afterwards would not appear in
    // it.
    std::vector<std::uint8_t> image;
};

using NameCall = std::function<HRESULT(WCHAR*, ULONG, ULONG*)>;

// Both import interfaces of a scope, the second asked of the first.
Ref<IMetaDataImport2> Import2(const Scope& s)
{
    // An ASSERT cannot be used in a function that returns a value, so a failed query is recorded
    // here and the calling test goes on.
    Ref<IMetaDataImport2> i2;
    EXPECT_EQ(S_OK, s.import->QueryInterface(IID_IMetaDataImport2, i2.OutVoid()));
    return i2;
}

// One operation reduced to the three arguments that concern its name, so that a single loop can
// check them all alike.
struct NameCase {
    const char* what;
    // The whole name without its terminating null, which the test adds when it works out the
    // expected length.
    std::u16string full;
    NameCall call;
};

// Each lambda puts buffer, size and length output where its operation expects them and passes null
// for the other outputs. The lambdas hold raw interface pointers, so the scope and the owner of i2
// must outlive the returned vector.
std::vector<NameCase> NameCases(const Scope& s, IMetaDataImport2* i2, const Fixture& f)
{
    auto* i = s.import.get();
    auto* a = s.assembly.get();
    // Copied into plain locals so that [=] stores only a token in each lambda. Naming f inside one
    // would copy the whole Fixture, writer and image included.
    const mdToken typeDef = f.typeDef, typeRef = f.typeRef, method = f.method, memberRef = f.memberRef,
                  property = f.property, ref = f.ref, field = f.field, param = f.param, event = f.event,
                  genericParam = f.genericParam, nested = f.nested, exportedType = f.exportedType;
    // The cases cover names kept whole in one column, names joined from namespace and name with a
    // dot (System and Attribute give System.Attribute), and a nested type whose empty namespace
    // adds no dot.
    return {
        {"GetTypeDefProps of a nested type", u"Part",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) { return i->GetTypeDefProps(nested, sz, cch, pch, nullptr, nullptr); }},
        {"GetFieldProps", u"IsPressed",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) {
             return i->GetFieldProps(field, nullptr, sz, cch, pch, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"GetParamProps", u"sender",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) {
             return i->GetParamProps(param, nullptr, nullptr, sz, cch, pch, nullptr, nullptr, nullptr, nullptr);
         }},
        {"GetEventProps", u"Clicked",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) {
             // The closing 0 and null say there is no room for other methods. With any room
             // claimed, the null array would be refused and the name never checked.
             return i->GetEventProps(event, nullptr, sz, cch, pch, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     0, nullptr);
         }},
        {"GetGenericParamProps", u"TItem",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) {
             return i2->GetGenericParamProps(genericParam, nullptr, nullptr, nullptr, nullptr, sz, cch, pch);
         }},
        {"GetExportedTypeProps", u"Demo.Forwarded.Thing",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) {
             return a->GetExportedTypeProps(exportedType, sz, cch, pch, nullptr, nullptr, nullptr);
         }},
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
             // The Fixture keeps no token for the assembly, so it is made here: the manifest is a
             // single row, number 1.
             return a->GetAssemblyProps(TokenFromRid(1, mdtAssembly), nullptr, nullptr, nullptr, sz, cch, pch, nullptr,
                                        nullptr);
         }},
        {"GetAssemblyRefProps", u"Referenced.Assembly",
         [=](WCHAR* sz, ULONG cch, ULONG* pch) {
             return a->GetAssemblyRefProps(ref, nullptr, nullptr, sz, cch, pch, nullptr, nullptr, nullptr, nullptr);
         }},
    };
}

// Runs each operation with sizes above, at and below what its name needs. For OnClick, 8 units
// with the null, the sizes are 13, 8, 7, 4, 1 and 0, and the text expected for the first five is
// OnClick, OnClick, OnClic, OnC and nothing.
TEST(Names, AreCutToTheBufferWithTruncationAndTheFullLength)
{
    Fixture f;
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(f.image, s));
    // Held for the whole test because the lambdas keep only the raw pointer.
    auto i2 = Import2(s);
    for (const auto& c : NameCases(s, i2.get(), f)) {
        SCOPED_TRACE(c.what);
        // Lengths are counted in UTF-16 units and include the terminating null, so Part needs 5.
        const ULONG full = static_cast<ULONG>(c.full.size() + 1);
        for (ULONG cch : {full + 5, full, full - 1, ULONG{4}, ULONG{1}, ULONG{0}}) {
            SCOPED_TRACE(cch);
            // The filler shows which units were written. 64 leaves room for the unit checked after
            // the largest size: the longest names here need 21, so the largest size is 26. A name
            // of more than 57 characters would need a larger buffer.
            std::u16string buffer(64, u'#');
            ULONG length = 0;
            HRESULT hr = c.call(buffer.data(), cch, &length);
            // Truncation is a success code, so FAILED does not catch it and the exact value is
            // compared. A real buffer with size 0 counts as truncated too.
            EXPECT_EQ(cch >= full ? S_OK : CLDB_S_TRUNCATION, hr);
            EXPECT_EQ(full, length);
            // With size 0 not even the null may be written, so there is no text to compare and
            // only the filler check below applies.
            if (cch > 0) {
                // The string ends at the first null found, so this checks the terminator as well:
                // if it were missing, the filler would be read as part of the name. A size of 4
                // leaves three characters and the null.
                EXPECT_EQ(c.full.substr(0, std::min(cch - 1, full - 1)), std::u16string(buffer.c_str()));
            }
            EXPECT_EQ(u'#', buffer[cch]) << "nothing is written past the buffer";
        }
        ULONG length = 0;
        // A null buffer of size 0 is a question and gets S_OK, while a real buffer of size 0 got
        // the truncation code in the loop above.
        EXPECT_EQ(S_OK, c.call(nullptr, 0, &length)) << "no buffer asks for the length";
        EXPECT_EQ(full, length);
        // The length output is optional as well, even when nothing else is asked for.
        EXPECT_EQ(S_OK, c.call(nullptr, 0, nullptr));
    }
}

// One operation reduced to the token it is given, with what the loop needs to build good, foreign
// and missing tokens for it.
struct TokenCase {
    const char* what;
    mdToken kind;
    // Used twice: this row must be found and the one after it must not, so the number has to match
    // the fixture exactly.
    ULONG rows; // of that kind in the fixture
    // Row 1 of each kind named here exists in the fixture, so a refusal can only come from the
    // kind and not from a missing row.
    mdToken wrongKind;
    std::function<HRESULT(mdToken)> call;
    // Cases that leave it out get false and are also tried with row 0.
    bool rowZeroNamesSomething = false; // a nil owner that names the module, or a filter of no type
};

// Separates two failures: a token whose kind the operation does not take is an invalid argument,
// while one of the right kind without a row is a record not found.
TEST(Tokens, OfTheWrongKindAreInvalidAndMissingRowsNotFound)
{
    Fixture f;
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(f.image, s));
    auto* i = s.import.get();
    auto* a = s.assembly.get();
    // The holder keeps the reference and the lambdas copy the raw pointer, so the holder must stay
    // alive until the loop is done.
    auto i2holder = Import2(s);
    auto* i2 = i2holder.get();
    const mdToken owner = f.typeDef;
    // Makes an enumeration look like a plain call: it starts from a null handle, fetches one
    // batch, closes the handle and returns the result of the fetch. Each batch lambda only adds
    // the operation and its token.
    auto enumerate = [i](auto batch) {
        HCORENUM hEnum = nullptr;
        mdToken tokens[10];
        ULONG count = 0;
        HRESULT hr = batch(&hEnum, tokens, ULONG{10}, &count);
        // An enumeration that finds nothing reports S_FALSE, which is not a failure, so it passes
        // this test and its handle is closed like any other.
        if (FAILED(hr)) {
            EXPECT_EQ(nullptr, hEnum) << "a refused enumeration makes no handle";
        }
        i->CloseEnum(hEnum);
        return hr;
    };
    // The outer lambdas are stored and run later, so they capture by value. The inner ones run at
    // once inside enumerate and may capture by reference.
    const TokenCase cases[] = {
        {"GetTypeDefProps", mdtTypeDef, 3, mdtTypeRef,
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
        {"EnumProperties", mdtTypeDef, 3, mdtProperty,
         [=](mdToken tk) {
             // The token under test is the owner. Its last row, the nested type, has no
             // properties, so the call succeeds with an empty result.
             return enumerate([&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return i->EnumProperties(e, tk, t, c, n); });
         }},
        {"EnumCustomAttributes of an owner", mdtTypeDef, 3, mdtCustomAttribute,
         [=](mdToken tk) {
             return enumerate([&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
                 // The nil token sets no filter by type, so only the owner decides the outcome.
                 return i->EnumCustomAttributes(e, tk, mdTokenNil, t, c, n);
             });
         }},
        {"EnumCustomAttributes by type", mdtMemberRef, 1, mdtProperty,
         [=](mdToken tk) {
             return enumerate([&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
                 // Here the owner is fixed and valid, and the token under test is the filter on
                 // the attribute's constructor.
                 return i->EnumCustomAttributes(e, owner, tk, t, c, n);
             });
         },
         true},
        {"GetFieldProps", mdtFieldDef, 1, mdtMethodDef,
         [=](mdToken tk) {
             // No output of this call is required. One is lent so that a refusal is also seen when
             // the caller wants a value.
             DWORD type = 0;
             return i->GetFieldProps(tk, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, &type, nullptr, nullptr);
         }},
        {"GetParamProps", mdtParamDef, 1, mdtFieldDef,
         [=](mdToken tk) {
             mdMethodDef method = 0;
             return i->GetParamProps(tk, &method, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"GetEventProps", mdtEvent, 1, mdtProperty,
         [=](mdToken tk) {
             mdTypeDef type = 0;
             return i->GetEventProps(tk, &type, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 0, nullptr);
         }},
        {"GetInterfaceImplProps", mdtInterfaceImpl, 1, mdtTypeDef,
         [=](mdToken tk) { return i->GetInterfaceImplProps(tk, nullptr, nullptr); }},
        {"GetTypeSpecFromToken", mdtTypeSpec, 1, mdtTypeRef,
         [=](mdToken tk) {
             // Both outputs are required by this operation. With null in either, the pointer would
             // be refused and the token would not decide the result.
             PCCOR_SIGNATURE signature = nullptr;
             ULONG size = 0;
             return i->GetTypeSpecFromToken(tk, &signature, &size);
         }},
        {"GetNestedClassProps", mdtTypeDef, 3, mdtTypeRef,
         [=](mdToken tk) {
             // The enclosing type is a required output, so a real one is lent to let the token
             // decide.
             mdTypeDef enclosing = 0;
             return i->GetNestedClassProps(tk, &enclosing);
         }},
        {"GetGenericParamProps", mdtGenericParam, 2, mdtTypeDef,
         [=](mdToken tk) { return i2->GetGenericParamProps(tk, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr); }},
        {"GetExportedTypeProps", mdtExportedType, 1, mdtTypeDef,
         [=](mdToken tk) { return a->GetExportedTypeProps(tk, nullptr, 0, nullptr, nullptr, nullptr, nullptr); }},
        {"EnumMethods", mdtTypeDef, 3, mdtMethodDef,
         [=](mdToken tk) {
             return enumerate([&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return i->EnumMethods(e, tk, t, c, n); });
         },
         true},
        {"EnumFields", mdtTypeDef, 3, mdtFieldDef,
         [=](mdToken tk) {
             return enumerate([&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return i->EnumFields(e, tk, t, c, n); });
         },
         true},
        {"EnumParams", mdtMethodDef, 1, mdtParamDef,
         [=](mdToken tk) {
             return enumerate([&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return i->EnumParams(e, tk, t, c, n); });
         }},
        {"EnumEvents", mdtTypeDef, 3, mdtEvent,
         [=](mdToken tk) {
             return enumerate([&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return i->EnumEvents(e, tk, t, c, n); });
         }},
        {"EnumInterfaceImpls", mdtTypeDef, 3, mdtInterfaceImpl,
         [=](mdToken tk) {
             return enumerate(
                 [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return i->EnumInterfaceImpls(e, tk, t, c, n); });
         }},
        {"EnumGenericParams of a type", mdtTypeDef, 3, mdtGenericParam,
         [=](mdToken tk) {
             // One operation serves two kinds of owner, hence two cases. Their wrong kinds are
             // neither a type nor a method, because each would accept the other's kind.
             return enumerate(
                 [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return i2->EnumGenericParams(e, tk, t, c, n); });
         }},
        {"EnumGenericParams of a method", mdtMethodDef, 1, mdtMemberRef,
         [=](mdToken tk) {
             return enumerate(
                 [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return i2->EnumGenericParams(e, tk, t, c, n); });
         }},
    };
    // A token holds the table in its high byte and the row in the lower 24 bits. With three
    // TypeDef rows the tokens tried are 0x02000003, 0x02000000, 0x02000004 and 0x02FFFFFF, besides
    // the two of a foreign table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Any code from 0 up is a success. S_OK alone would be too strict, because an owner
        // without members gives S_FALSE.
        EXPECT_LE(0, c.call(TokenFromRid(c.rows, c.kind))) << "the last row is there";
        EXPECT_EQ(E_INVALIDARG, c.call(TokenFromRid(1, c.wrongKind)));
        EXPECT_EQ(E_INVALIDARG, c.call(TokenFromRid(1, 0x7F000000))) << "no table has this number";
        if (!c.rowZeroNamesSomething) {
            // Rows are numbered from 1, so row 0 is the nil token of a valid kind: a missing row
            // and not a bad argument.
            EXPECT_EQ(CLDB_E_RECORD_NOTFOUND, c.call(TokenFromRid(0, c.kind)));
        }
        // A filter is not held to the rule for missing rows, so that case is left out here. It
        // still has to refuse a foreign kind.
        if (std::string_view(c.what) != "EnumCustomAttributes by type") {
            EXPECT_EQ(CLDB_E_RECORD_NOTFOUND, c.call(TokenFromRid(c.rows + 1, c.kind)));
            // The largest row number a token can hold, far beyond the table, where the check above
            // takes the first row after its end.
            EXPECT_EQ(CLDB_E_RECORD_NOTFOUND, c.call(TokenFromRid(0xFFFFFF, c.kind)));
        }
    }
}

// First each operation is called on a good token with all its optional outputs null, then each
// required output is left out in turn.
TEST(Outputs, MayAllBeNullButTheRequiredOnes)
{
    Fixture f;
    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(f.image, s));
    auto* i = s.import.get();
    // A null name buffer goes with size 0 here and below, which asks for no name, so the result is
    // S_OK and not truncation.
    EXPECT_EQ(S_OK, i->GetTypeDefProps(f.typeDef, nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK, i->GetTypeRefProps(f.typeRef, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(S_OK,
              i->GetMethodProps(f.method, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK, i->GetMemberRefProps(f.memberRef, nullptr, nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK,
              i->GetPropertyProps(f.property, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(S_OK, i->GetCustomAttributeProps(f.attribute, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK, i->GetFieldProps(f.field, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr));
    EXPECT_EQ(S_OK,
              i->GetParamProps(f.param, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK, i->GetEventProps(f.event, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 0, nullptr));
    EXPECT_EQ(S_OK, i->GetInterfaceImplProps(f.interfaceImpl, nullptr, nullptr));
    // The temporary reference lives until the call has returned, so no holder is needed.
    EXPECT_EQ(S_OK, Import2(s)->GetGenericParamProps(f.genericParam, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                                     nullptr));
    EXPECT_EQ(S_OK, s.assembly->GetAssemblyProps(TokenFromRid(1, mdtAssembly), nullptr, nullptr, nullptr, nullptr, 0,
                                                 nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK, s.assembly->GetAssemblyRefProps(f.ref, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr));
    EXPECT_EQ(S_OK, s.assembly->GetExportedTypeProps(f.exportedType, nullptr, 0, nullptr, nullptr, nullptr, nullptr));

    EXPECT_EQ(E_POINTER, s.assembly->GetAssemblyFromScope(nullptr));
    PCCOR_SIGNATURE signature = nullptr;
    ULONG size = 0;
    // The two outputs are left out one at a time, with the other one valid, so each refusal
    // belongs to a single pointer.
    EXPECT_EQ(E_POINTER, i->GetTypeSpecFromToken(f.typeSpec, nullptr, &size));
    EXPECT_EQ(E_POINTER, i->GetTypeSpecFromToken(f.typeSpec, &signature, nullptr));
    // The nested type does have an enclosing one, so the refusal can only be about the pointer.
    EXPECT_EQ(E_POINTER, i->GetNestedClassProps(f.nested, nullptr));
    // An array of other methods is required when its length says there is room.
    EXPECT_EQ(E_POINTER, i->GetEventProps(f.event, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, 1, nullptr));
    // The same call with length 0 succeeded above; only the length of 1 makes the null array an
    // error.
    EXPECT_EQ(E_POINTER, i->GetPropertyProps(f.property, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr));
}

} // namespace
