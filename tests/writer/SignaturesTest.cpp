// The blob helpers against byte strings written out by hand from the format.
#include "testing/writer/Signatures.h"

#include "testing/writer/Table.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// One row of a table test: the label, the bytes a helper produced and the bytes expected. The
// helper calls run while the list is being built, so if one throws, the test ends before any row
// is compared.
struct BlobCase {
    const char* what;
    Bytes built, expected;
};

void ExpectEach(std::initializer_list<BlobCase> cases)
{
    // EXPECT_EQ lets the later rows run after a mismatch. Every failure reports this same source
    // line, so the label is what tells the rows apart.
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.what;
}

// In signatures a type token is its row shifted left by two, with the table in the low two bits: 0
// for TypeDef, 1 for TypeRef, 2 for TypeSpec. This token therefore becomes 1 * 4 + 1 = 0x05 in the
// expected bytes below, and the next one 2 * 4 + 0 = 0x08.
const mdToken kTypeRef1 = TokenOf(Table::TypeRef, 1);
const mdToken kTypeDef2 = TokenOf(Table::TypeDef, 2);

TEST(Signatures, CompressIntegersAtEachWidth)
{
    // The leading bits give the width: 0 for one byte, 10 for two, 110 for four, high byte first,
    // so 0x2E57 becomes 0xAE 0x57. Signed values are rotated left by one within 7, 14 or 29 bits,
    // which puts the sign in bit 0: -3 is 1111101 in 7 bits and becomes 1111011, or 0x7B. One byte
    // holds only -64 to 63, so 64 needs two.
    ExpectEach({
        {"1 byte", Compressed(0x03), {0x03}},
        {"1 byte, largest", Compressed(0x7F), {0x7F}},
        {"2 bytes, smallest", Compressed(0x80), {0x80, 0x80}},
        {"2 bytes", Compressed(0x2E57), {0xAE, 0x57}},
        {"4 bytes, smallest", Compressed(0x4000), {0xC0, 0x00, 0x40, 0x00}},
        {"4 bytes, largest", Compressed(0x1FFFFFFF), {0xDF, 0xFF, 0xFF, 0xFF}},
        {"signed 3", CompressedSigned(3), {0x06}},
        {"signed -3", CompressedSigned(-3), {0x7B}},
        {"signed 64, 2 bytes", CompressedSigned(64), {0x80, 0x80}},
        {"signed -8192", CompressedSigned(-8192), {0x80, 0x01}},
        {"signed 2^28 - 1", CompressedSigned(268435455), {0xDF, 0xFF, 0xFF, 0xFE}},
        {"signed -2^28", CompressedSigned(-268435456), {0xC0, 0x00, 0x00, 0x01}},
        {"TypeDef row 2", EncodedType(kTypeDef2), {0x08}},
        {"TypeRef row 18", EncodedType(TokenOf(Table::TypeRef, 18)), {0x49}},
        {"TypeSpec row 3", EncodedType(TokenOf(Table::TypeSpec, 3)), {0x0E}},
        {"TypeRef row 300", EncodedType(TokenOf(Table::TypeRef, 300)), {0x84, 0xB1}},
        {"SerString of 200 bytes", SerString(std::string(200, 'a')), Join({{0x80, 0xC8}, Bytes(200, 'a')})},
    });
    // The first two values are one past the largest that 29 bits can hold, unsigned and signed.
    // MemberRef has no tag in the two-bit table code.
    EXPECT_THROW(Compressed(0x20000000), std::invalid_argument);
    EXPECT_THROW(CompressedSigned(0x10000000), std::invalid_argument);
    EXPECT_THROW(EncodedType(TokenOf(Table::MemberRef, 1)), std::invalid_argument);
}

TEST(Signatures, EncodeTypesAndMemberSignatures)
{
    // Type helpers take finished blobs and put their prefix in front, so they nest. In an array,
    // the rank is followed by a counted list of sizes and a counted list of lower bounds; either
    // may be shorter than the rank, and bounds use the signed form, so -1 is 0x7F. A generic
    // method sets 0x10 and writes its type parameter count before the parameter count.
    ExpectEach({
        {"class", Class(kTypeRef1), {ELEMENT_TYPE_CLASS, 0x05}},
        {"value type", ValueType(kTypeDef2), {ELEMENT_TYPE_VALUETYPE, 0x08}},
        {"generic instance", GenericInst(Class(kTypeRef1), {{ELEMENT_TYPE_I4}, {ELEMENT_TYPE_STRING}}),
         {ELEMENT_TYPE_GENERICINST, ELEMENT_TYPE_CLASS, 0x05, 0x02, ELEMENT_TYPE_I4, ELEMENT_TYPE_STRING}},
        {"vector", SzArray({ELEMENT_TYPE_STRING}), {ELEMENT_TYPE_SZARRAY, ELEMENT_TYPE_STRING}},
        {"array with a size and a lower bound", Array({ELEMENT_TYPE_I4}, 2, {3}, {-1}),
         {ELEMENT_TYPE_ARRAY, ELEMENT_TYPE_I4, 0x02, 0x01, 0x03, 0x01, 0x7F}},
        {"array of rank alone", Array({ELEMENT_TYPE_I4}, 1), {ELEMENT_TYPE_ARRAY, ELEMENT_TYPE_I4, 0x01, 0x00, 0x00}},
        {"pointer", Ptr({ELEMENT_TYPE_VOID}), {ELEMENT_TYPE_PTR, ELEMENT_TYPE_VOID}},
        {"by-ref", ByRef({ELEMENT_TYPE_I4}), {ELEMENT_TYPE_BYREF, ELEMENT_TYPE_I4}},
        {"type parameter", Var(1), {ELEMENT_TYPE_VAR, 0x01}},
        {"method type parameter", MVar(0), {ELEMENT_TYPE_MVAR, 0x00}},
        {"required modifier", CModReqd(kTypeRef1, {ELEMENT_TYPE_I4}), {ELEMENT_TYPE_CMOD_REQD, 0x05, ELEMENT_TYPE_I4}},
        {"optional modifier", CModOpt(kTypeRef1, {ELEMENT_TYPE_OBJECT}),
         {ELEMENT_TYPE_CMOD_OPT, 0x05, ELEMENT_TYPE_OBJECT}},
        {"instance method", MethodSig(true, {ELEMENT_TYPE_VOID}, {{ELEMENT_TYPE_I4}, {ELEMENT_TYPE_STRING}}),
         {0x20, 0x02, ELEMENT_TYPE_VOID, ELEMENT_TYPE_I4, ELEMENT_TYPE_STRING}},
        {"static generic method", MethodSig(false, MVar(0), {MVar(0)}, 1),
         {0x10, 0x01, 0x01, ELEMENT_TYPE_MVAR, 0x00, ELEMENT_TYPE_MVAR, 0x00}},
        {"field", FieldSig({ELEMENT_TYPE_STRING}), {0x06, ELEMENT_TYPE_STRING}},
        {"instance property", PropertySig({ELEMENT_TYPE_STRING}), {0x28, 0x00, ELEMENT_TYPE_STRING}},
        {"static indexed property", PropertySig(false, {ELEMENT_TYPE_I4}, {{ELEMENT_TYPE_STRING}}),
         {0x08, 0x01, ELEMENT_TYPE_I4, ELEMENT_TYPE_STRING}},
    });
}

TEST(Signatures, EncodeAttributeValues)
{
    // Fixed arguments carry no type, so the enum's name is absent there and only its four-byte
    // value appears. Named ones start with 0x53 for a field or 0x54 for a property, then type,
    // name and value, and there the enum's name follows 0x55. A null string is the single byte
    // 0xFF, unlike an empty one, which has length 0x00.
    ExpectEach({
        {"no arguments", AttributeBlob(), {0x01, 0x00, 0x00, 0x00}},
        {"fixed arguments",
         AttributeBlob({StringArg("ab"), NullStringArg(), BoolArg(true), Int32Arg(-2), EnumArg("N.E, L", 5),
                        TypeArg("System.Int32")}),
         {0x01, 0x00, 0x02, 'a', 'b', 0xFF, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0x00,
          0x0C, 'S', 'y', 's', 't', 'e', 'm', '.', 'I', 'n', 't', '3', '2', 0x00, 0x00}},
        {"named arguments",
         AttributeBlob({BoolArg(false)}, {NamedField("F", Int32Arg(1)), NamedProperty("P", EnumArg("N.E", 2)),
                                          NamedProperty("T", TypeArg("X")), NamedProperty("S", NullStringArg())}),
         {0x01, 0x00, 0x00, 0x04, 0x00,
          0x53, ELEMENT_TYPE_I4, 0x01, 'F', 0x01, 0x00, 0x00, 0x00,
          0x54, 0x55, 0x03, 'N', '.', 'E', 0x01, 'P', 0x02, 0x00, 0x00, 0x00,
          0x54, 0x50, 0x01, 'T', 0x01, 'X',
          0x54, ELEMENT_TYPE_STRING, 0x01, 'S', 0xFF}},
    });
}

} // namespace
