// What each Get...Props of the members gives: flags, signatures, constants, accessors, interfaces, nesting,
// TypeSpecs and generic parameters.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/writer/ImageWriter.h"
#include "testing/writer/Signatures.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// Copies size bytes out of memory the reader points to, so that blobs compare by content. A null
// pointer gives an empty result whatever the size, which is how an absent constant matches an
// empty expected value.
Bytes BytesOf(const void* data, ULONG size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    return p ? Bytes(p, p + size) : Bytes();
}

// What a constant comes out as.
struct ConstantOut {
    // The type and character count start at 0xFFFF, which no case expects, so an output left
    // unwritten shows up as a mismatch.
    DWORD type = 0xFFFF;
    UVCP_CONSTANT value = nullptr;
    ULONG chars = 0xFFFF;
    // The caller supplies the byte size, because chars is filled for strings only: an int32
    // reports 0 although its value takes four bytes.
    Bytes Value(ULONG size) const { return BytesOf(value, size); }
};

// 42 as a little-endian int32: 0x2A is the lowest byte and comes first.
const Bytes kInt32{0x2A, 0x00, 0x00, 0x00};
// Two UTF-16 code units in four bytes, low byte first, with no terminator. Readers should report 2
// characters for it.
const Bytes kHi{'H', 0x00, 'i', 0x00};

// Builds one small image in memory that holds the rows all the tests below read. The tokens kept
// here are those the writer gave out while rows were being added. Tests pass field, method,
// parameter, event, property and generic parameter tokens through Final before use, while TypeDef,
// TypeRef and TypeSpec tokens are used as they are.
struct Fixture {
    Fixture()
    {
        w.Assembly("Props");
        const auto corlib = w.AssemblyRef("mscorlib");
        object = w.TypeRef(corlib, "System", "Object");
        handler = w.TypeRef(corlib, "System", "EventHandler");
        list = w.TypeRef(corlib, "System.Collections.Generic", "IList`1");
        type = w.TypeDef(tdPublic, "Demo", "Control", object);
        other = w.TypeDef(tdPublic, "Demo", "Other", object);
        nested = w.TypeDef(0x2 /* nested public */, "", "Part", object);
        // This row is what ties Part to Control; the TypeDef row itself carries only the nested
        // visibility flag and an empty namespace.
        w.NestedClass(nested, type);

        plain = w.Field(type, "Plain", FieldSig({ELEMENT_TYPE_OBJECT}), 0x0001);
        // One field has no constant, one a fixed-size constant and one a string. Text belongs to
        // the other type, so the owner check cannot pass by always answering Control.
        number = w.Field(type, "Number", FieldSig({ELEMENT_TYPE_I4}), 0x8056);
        text = w.Field(other, "Text", FieldSig({ELEMENT_TYPE_STRING}), 0x8053);
        w.Constant(number, ELEMENT_TYPE_I4, kInt32);
        w.Constant(text, ELEMENT_TYPE_STRING, kHi);

        method = w.MethodDef(type, "Run", MethodSig(true, {ELEMENT_TYPE_VOID}, {{ELEMENT_TYPE_I4}}), 0x0086);
        // These columns are not arguments of MethodDef, so they are set on the finished row. The
        // tests read the address back as a plain number.
        w.SetColumn(method, "RVA", 0x2050);
        w.SetColumn(method, "ImplFlags", 0x0020);
        // Sequence 0 is the row for the return value and 1 is the first real parameter.
        result = w.Param(method, 0, "", 0x0000);
        argument = w.Param(method, 1, "count", 0x1010);
        w.Constant(argument, ELEMENT_TYPE_I4, kInt32);

        add = w.MethodDef(type, "add_Clicked", MethodSig(true, {ELEMENT_TYPE_VOID}));
        remove = w.MethodDef(type, "remove_Clicked", MethodSig(true, {ELEMENT_TYPE_VOID}));
        fire = w.MethodDef(type, "raise_Clicked", MethodSig(true, {ELEMENT_TYPE_VOID}));
        get = w.MethodDef(type, "get_Title", MethodSig(true, {ELEMENT_TYPE_STRING}));
        set = w.MethodDef(type, "set_Title", MethodSig(true, {ELEMENT_TYPE_VOID}, {{ELEMENT_TYPE_STRING}}));
        // Three methods let the event test try an array with room to spare, five slots, and one
        // that is too short, two slots.
        for (int i = 0; i < 3; ++i)
            others.push_back(w.MethodDef(type, Numbered("other", i), MethodSig(true, {ELEMENT_TYPE_VOID})));

        event = w.Event(type, "Clicked", handler, 0x0200);
        quiet = w.Event(other, "Quiet", handler);
        title = w.Property(type, "Title", PropertySig({ELEMENT_TYPE_STRING}), 0x1000);
        w.Constant(title, ELEMENT_TYPE_STRING, kHi);
        // Semantics added out of association order, which the writer sorts.
        w.MethodSemantics(0x04, others[0], title);
        // The first argument picks the role: 0x01 setter, 0x02 getter, 0x04 other, 0x08 add, 0x10
        // remove, 0x20 raise. Rows of the event and the property are interleaved, so a reader has
        // to find accessors by association.
        w.MethodSemantics(0x08, add, event);
        w.MethodSemantics(0x02, get, title);
        w.MethodSemantics(0x10, remove, event);
        w.MethodSemantics(0x01, set, title);
        w.MethodSemantics(0x20, fire, event);
        // others[0] is already tied to Title, so it now serves two associations: the property must
        // report one other method and the event three, in the order of this loop.
        for (mdMethodDef m : others)
            w.MethodSemantics(0x04, m, event);

        listOfString = w.TypeSpec(GenericInst(Class(list), {{ELEMENT_TYPE_STRING}}));
        // The same type implements one interface through a TypeRef and one through a TypeSpec. The
        // interface test expects them back in this order.
        implByRef = w.InterfaceImpl(type, handler);
        implBySpec = w.InterfaceImpl(type, listOfString);

        // Parameter numbers start again for each owner, so T and U are both number 0 and only the
        // owner tells them apart.
        typeParam = w.GenericParam(type, 0, "T", 0x0004);
        methodParam = w.GenericParam(method, 0, "U", 0x0010);
        // Comes last, since the image holds what has been added by then.
        image = w.Build();
    }

    // Turns the token given when a row was added into the one the built image uses for it.
    mdToken Final(mdToken added) const { return w.FinalToken(added); }

    ImageWriter w;
    mdToken object, handler, list, type, other, nested, plain, number, text, method, result, argument, add, remove,
        fire, get, set, event, quiet, title, listOfString, implByRef, implBySpec, typeParam, methodParam;
    std::vector<mdToken> others;
    std::vector<std::uint8_t> image;
};

class MemberProps : public ::testing::Test {
protected:
    // Runs before each test on a newly built fixture, so no test sees another's state.
    // IMetaDataImport2 is fetched as well because the generic parameter calls exist only there.
    void SetUp() override
    {
        ASSERT_EQ(S_OK, OpenBytes(f.image, s));
        ASSERT_EQ(S_OK, s.import->QueryInterface(IID_IMetaDataImport2, i2.OutVoid()));
    }
    // Declared before the scope and the interface, hence destroyed after them: the image bytes
    // last as long as anything opened on them.
    Fixture f;
    Scope s;
    Ref<IMetaDataImport2> i2;
};

TEST_F(MemberProps, FieldsGiveOwnerFlagsSignatureAndConstant)
{
    struct Case {
        const char* what;
        mdToken field, owner;
        DWORD flags;
        Bytes signature;
        DWORD constantType;
        Bytes value;
        ULONG chars;
    };
    // Without a constant the reader gives ELEMENT_TYPE_VOID, a null pointer and 0 characters. The
    // string's four bytes give 2 characters, and the int32's four bytes give 0.
    const Case cases[] = {
        {"no constant", f.plain, f.type, 0x0001, FieldSig({ELEMENT_TYPE_OBJECT}), ELEMENT_TYPE_VOID, {}, 0},
        {"an int32 constant", f.number, f.type, 0x8056, FieldSig({ELEMENT_TYPE_I4}), ELEMENT_TYPE_I4, kInt32, 0},
        {"a string constant", f.text, f.other, 0x8053, FieldSig({ELEMENT_TYPE_STRING}), ELEMENT_TYPE_STRING, kHi, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mdTypeDef owner = 0;
        DWORD flags = 0;
        PCCOR_SIGNATURE signature = nullptr;
        ULONG size = 0;
        ConstantOut constant;
        ASSERT_EQ(S_OK, s.import->GetFieldProps(f.Final(c.field), &owner, nullptr, 0, nullptr, &flags, &signature,
                                                &size, &constant.type, &constant.value, &constant.chars));
        EXPECT_EQ(c.owner, owner);
        EXPECT_EQ(c.flags, flags);
        EXPECT_EQ(c.signature, BytesOf(signature, size));
        EXPECT_EQ(c.constantType, constant.type);
        // The length to read comes from the expected value. With no constant it is 0 and would
        // match for any pointer, which is why the next check looks at the pointer itself.
        EXPECT_EQ(c.value, constant.Value(static_cast<ULONG>(c.value.size())));
        EXPECT_EQ(c.value.empty(), constant.value == nullptr);
        EXPECT_EQ(c.chars, constant.chars);
    }
}

TEST_F(MemberProps, MethodsGiveTheirCodeAddressAndImplementationFlags)
{
    mdTypeDef owner = 0;
    WCHAR name[16];
    DWORD flags = 0, implFlags = 0;
    ULONG rva = 0, size = 0;
    PCCOR_SIGNATURE signature = nullptr;
    ASSERT_EQ(S_OK, s.import->GetMethodProps(f.Final(f.method), &owner, name, 16, nullptr, &flags, &signature, &size,
                                             &rva, &implFlags));
    EXPECT_EQ(f.type, owner);
    EXPECT_EQ(u"Run", std::u16string(name));
    EXPECT_EQ(0x0086u, flags);
    // The expected blob is encoded again by the same helper, so the whole signature is compared,
    // not just its length.
    EXPECT_EQ(MethodSig(true, {ELEMENT_TYPE_VOID}, {{ELEMENT_TYPE_I4}}), BytesOf(signature, size));
    EXPECT_EQ(0x2050u, rva);
    EXPECT_EQ(0x0020u, implFlags);
}

TEST_F(MemberProps, ParametersGiveMethodSequenceFlagsAndConstant)
{
    struct Case {
        mdToken param;
        ULONG sequence;
        std::u16string name;
        DWORD flags, constantType;
        Bytes value;
    };
    // The return value's row has an empty name and no constant, yet must still succeed and name
    // its method.
    const Case cases[] = {
        {f.result, 0, u"", 0x0000, ELEMENT_TYPE_VOID, {}},
        {f.argument, 1, u"count", 0x1010, ELEMENT_TYPE_I4, kInt32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence);
        mdMethodDef method = 0;
        // 99 is not a sequence used here, so the expected 0 of the return value has to be written
        // by the call.
        ULONG sequence = 99, length = 0;
        WCHAR name[16];
        DWORD flags = 0;
        ConstantOut constant;
        ASSERT_EQ(S_OK, s.import->GetParamProps(f.Final(c.param), &method, &sequence, name, 16, &length, &flags,
                                                &constant.type, &constant.value, &constant.chars));
        EXPECT_EQ(f.Final(f.method), method);
        EXPECT_EQ(c.sequence, sequence);
        EXPECT_EQ(c.name, std::u16string(name));
        // The reported length includes the terminator: 6 for "count" and 1 for the empty name.
        EXPECT_EQ(c.name.size() + 1, length);
        EXPECT_EQ(c.flags, flags);
        EXPECT_EQ(c.constantType, constant.type);
        // Four bytes suit both cases: the int32 fills them, and the null pointer of the return
        // value gives an empty result.
        EXPECT_EQ(c.value, constant.Value(4));
        EXPECT_EQ(0u, constant.chars);
    }
}

TEST_F(MemberProps, EventsGiveTheirTypeAndAccessors)
{
    mdTypeDef owner = 0;
    WCHAR name[16];
    DWORD flags = 0;
    mdToken type = 0;
    mdMethodDef add = 0, remove = 0, fire = 0, others[5] = {};
    ULONG count = 99;
    ASSERT_EQ(S_OK, s.import->GetEventProps(f.Final(f.event), &owner, name, 16, nullptr, &flags, &type, &add, &remove,
                                            &fire, others, 5, &count));
    EXPECT_EQ(f.type, owner);
    EXPECT_EQ(u"Clicked", std::u16string(name));
    EXPECT_EQ(0x0200u, flags);
    EXPECT_EQ(f.handler, type);
    EXPECT_EQ(f.Final(f.add), add);
    EXPECT_EQ(f.Final(f.remove), remove);
    EXPECT_EQ(f.Final(f.fire), fire);
    // An ASSERT, because the loop below reads that many entries. Five slots were offered, so the
    // count is the number found and not the capacity.
    ASSERT_EQ(3u, count);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(f.Final(f.others[i]), others[i]);

    // Room for fewer other methods than there are: the array is filled and the count says how far.
    mdMethodDef two[3] = {0, 0, 0x77};
    // A short array still gives S_OK, and the count is the 2 written rather than the 3 that exist.
    // The other outputs are null, as none of them is needed.
    ASSERT_EQ(S_OK, s.import->GetEventProps(f.Final(f.event), nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, two, 2, &count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(f.Final(f.others[1]), two[1]);
    EXPECT_EQ(0x77u, two[2]) << "nothing is written past the array";

    // An event without semantics rows has no accessors.
    add = remove = fire = 1;
    ASSERT_EQ(S_OK, s.import->GetEventProps(f.Final(f.quiet), &owner, nullptr, 0, nullptr, nullptr, nullptr, &add,
                                            &remove, &fire, others, 5, &count));
    EXPECT_EQ(f.other, owner);
    // mdTokenNil is zero, so the combined value equals it only when all three accessors are nil.
    EXPECT_EQ(mdTokenNil, add | remove | fire);
    EXPECT_EQ(0u, count);
}

TEST_F(MemberProps, PropertiesGiveTheirAccessorsAndDefault)
{
    mdTypeDef owner = 0;
    mdMethodDef setter = 0, getter = 0, others[2] = {};
    ULONG count = 0;
    ConstantOut constant;
    // The setter comes before the getter in this call. Both have the same type, so swapping them
    // would compile and only the comparisons below would catch it.
    ASSERT_EQ(S_OK, s.import->GetPropertyProps(f.Final(f.title), &owner, nullptr, 0, nullptr, nullptr, nullptr,
                                               nullptr, &constant.type, &constant.value, &constant.chars, &setter,
                                               &getter, others, 2, &count));
    EXPECT_EQ(f.type, owner);
    EXPECT_EQ(f.Final(f.set), setter);
    EXPECT_EQ(f.Final(f.get), getter);
    // Only the first other method belongs to the property; the rows that tie the same method and
    // its two siblings to the event must not be counted.
    ASSERT_EQ(1u, count);
    EXPECT_EQ(f.Final(f.others[0]), others[0]);
    EXPECT_EQ(ELEMENT_TYPE_STRING, constant.type);
    EXPECT_EQ(kHi, constant.Value(4));
    EXPECT_EQ(2u, constant.chars);
}

TEST_F(MemberProps, InterfaceImplementationsGiveTheirTypeAndInterface)
{
    std::vector<mdToken> impls;
    ASSERT_EQ(S_OK, EnumerateAll(s.import.get(), [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
                  return s.import->EnumInterfaceImpls(e, f.type, t, c, n);
              }, impls));
    ASSERT_EQ(2u, impls.size());
    // Neither token goes through Final. The second is a TypeSpec, which has no name of its own, so
    // its signature is fetched below to show that it means the list of strings.
    const mdToken interfaces[] = {f.handler, f.listOfString};
    for (std::size_t i = 0; i < 2; ++i) {
        mdTypeDef owner = 0;
        mdToken iface = 0;
        ASSERT_EQ(S_OK, s.import->GetInterfaceImplProps(impls[i], &owner, &iface));
        EXPECT_EQ(f.type, owner);
        EXPECT_EQ(interfaces[i], iface);
    }
    PCCOR_SIGNATURE signature = nullptr;
    ULONG size = 0;
    ASSERT_EQ(S_OK, s.import->GetTypeSpecFromToken(f.listOfString, &signature, &size));
    EXPECT_EQ(GenericInst(Class(f.list), {{ELEMENT_TYPE_STRING}}), BytesOf(signature, size));
}

TEST_F(MemberProps, NestedTypesGiveTheirEnclosingTypeAndOthersAreNotFound)
{
    mdTypeDef enclosing = 0;
    ASSERT_EQ(S_OK, s.import->GetNestedClassProps(f.nested, &enclosing));
    EXPECT_EQ(f.type, enclosing);
    enclosing = 0x77;
    // A top-level type has no nesting row, and neither has the module's pseudo-type in row 1. Both
    // report not found rather than S_OK with a nil token.
    EXPECT_EQ(CLDB_E_RECORD_NOTFOUND, s.import->GetNestedClassProps(f.type, &enclosing));
    EXPECT_EQ(CLDB_E_RECORD_NOTFOUND, s.import->GetNestedClassProps(TokenFromRid(1, mdtTypeDef), &enclosing));
    WCHAR name[16];
    DWORD flags = 0;
    mdToken extends = 0;
    ASSERT_EQ(S_OK, s.import->GetTypeDefProps(f.nested, name, 16, nullptr, &flags, &extends));
    // The name is the simple one; the enclosing type is not part of it and has to be asked for
    // separately, as above.
    EXPECT_EQ(u"Part", std::u16string(name));
    EXPECT_EQ(0x2u, flags);
    EXPECT_EQ(f.object, extends);
}

TEST_F(MemberProps, GenericParametersGiveNumberFlagsOwnerAndName)
{
    struct Case {
        mdToken owner, param;
        DWORD flags;
        std::u16string name;
    };
    // The owner may be a type or a method. The method's token needs Final even as an owner, while
    // the type's does not.
    const Case cases[] = {
        {f.type, f.typeParam, 0x0004, u"T"},
        {f.Final(f.method), f.methodParam, 0x0010, u"U"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        std::vector<mdToken> params;
        ASSERT_EQ(S_OK, EnumerateAll(i2.get(), [&](HCORENUM* e, mdToken* t, ULONG cMax, ULONG* n) {
                      return i2->EnumGenericParams(e, c.owner, t, cMax, n);
                  }, params));
        // Comparing the whole list also shows that the parameter of the other owner is not
        // returned.
        ASSERT_EQ(std::vector<mdToken>{f.Final(c.param)}, params);
        ULONG number = 99;
        // Starts non-zero so that the check for 0 below proves the call clears it.
        DWORD flags = 0, reserved = 0x77;
        mdToken owner = 0;
        WCHAR name[8];
        ASSERT_EQ(S_OK, i2->GetGenericParamProps(params[0], &number, &flags, &owner, &reserved, name, 8, nullptr));
        EXPECT_EQ(0u, number);
        EXPECT_EQ(c.flags, flags);
        EXPECT_EQ(c.owner, owner);
        EXPECT_EQ(0u, reserved);
        EXPECT_EQ(c.name, std::u16string(name));
    }
}

} // namespace
