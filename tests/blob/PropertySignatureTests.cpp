/*
 * Checks the decoding of property signatures from the bottom up: compressed integers, then the
 * type tokens coded in them, then GetReturnType, which reads the calling convention, the parameter
 * count and the return type with both. The first two take a bare pointer and report the bytes
 * used, while GetReturnType also gets a length and must stop there. It reports no error; its two
 * outputs keep what was read before the signature ended or turned invalid. Tables give the bytes
 * and the expected outputs for this.
 */
#include "Orvendal/blob/PropertySignature.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Orvendal {
namespace {

// The type output when the return type carries no token or the token could not be read.
constexpr mdToken kNoToken = 0xFFFFFFFF;
constexpr ULONG kInvalidCount = 0xFFFFFFFF;

struct CompressedCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    ULONG value;
    ULONG count;
};

// The top bits of the first byte choose the form: 0x84 0xB1 is the two-byte form, and (0x84 &
// 0x3F) << 8 | 0xB1 gives 0x04B1. First bytes from 0xE0 up have no form.
const CompressedCase kCompressed[] = {
    {"1 byte, zero", {0x00}, 0x00, 1},
    {"1 byte, largest", {0x7F}, 0x7F, 1},
    {"2 bytes, smallest", {0x80, 0x80}, 0x80, 2},
    {"2 bytes", {0x84, 0xB1}, 0x04B1, 2},
    {"2 bytes, largest", {0xBF, 0xFF}, 0x3FFF, 2},
    {"4 bytes, smallest", {0xC0, 0x00, 0x40, 0x00}, 0x4000, 4},
    {"4 bytes, every byte counts", {0xC1, 0x02, 0x03, 0x04}, 0x01020304, 4},
    {"4 bytes, largest", {0xDF, 0xFF, 0xFF, 0xFF}, 0x1FFFFFFF, 4},
    {"invalid E0", {0xE0, 0x00, 0x00, 0x00}, 0, kInvalidCount},
    {"invalid FF", {0xFF, 0xFF, 0xFF, 0xFF}, 0, kInvalidCount},
};

TEST(CorSigUncompressData, DecodesEachFormAndRefusesTheInvalidOne)
{
    for (const auto& c : kCompressed) {
        SCOPED_TRACE(c.what);
        // Starts as a value that no case expects, so that the 0 of the invalid cases is known to
        // have been written.
        ULONG value = 0xDEADBEEF;
        EXPECT_EQ(CorSigUncompressData(c.bytes.data(), &value), c.count);
        EXPECT_EQ(value, c.value);
        // The size comes from the first byte alone, and an invalid one gives 0 here, not
        // kInvalidCount.
        EXPECT_EQ(CompressedIntegerSize(c.bytes[0]), c.count == kInvalidCount ? 0 : c.count);
    }
}

struct TokenCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    mdToken token;
    ULONG count;
};

// The low two bits are the tag and the rest is the row: 0x49 is 73, so row 18 with tag 1, a
// TypeRef. 0x84 0xB1 decodes to 1201, which is 300 * 4 + 1, so TypeRef row 300.
const TokenCase kTokens[] = {
    {"TypeDef row 2", {0x08}, 0x02000002, 1},
    {"TypeRef row 18", {0x49}, 0x01000012, 1},
    {"TypeSpec row 3", {0x0E}, 0x1B000003, 1},
    {"base type tag", {0x07}, 0x72000001, 1},
    {"TypeRef row 300, 2 bytes", {0x84, 0xB1}, 0x0100012C, 2},
    {"TypeDef row 0x10000, 4 bytes", {0xC0, 0x04, 0x00, 0x00}, 0x02010000, 4},
};

TEST(CorSigUncompressToken, MapsTheTagToTheTokenKind)
{
    for (const auto& c : kTokens) {
        SCOPED_TRACE(c.what);
        mdToken token = 0;
        EXPECT_EQ(CorSigUncompressToken(c.bytes.data(), &token), c.count);
        EXPECT_EQ(token, c.token);
    }
}

struct SignatureCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    ULONG elementType;
    mdToken type;
};

// Pointer (0x0F) and by-reference (0x10) are passed over to the type behind them, but a custom
// modifier (0x1F, 0x20) is itself the result, with its own token, and the uint32 behind it is not
// read. Generic instantiations and arrays give no token although a class follows. A field is known
// by the low four bits of the first byte: 0x16 and 0x26 both leave 6. It gets the defaults 0x01
// and kNoToken, as do signatures that fail before an element type is read.
const SignatureCase kSignatures[] = {
    {"string", {0x28, 0x00, 0x0E}, 0x0E, kNoToken},
    {"string without has-this", {0x08, 0x00, 0x0E}, 0x0E, kNoToken},
    {"object", {0x28, 0x00, 0x1C}, 0x1C, kNoToken},
    {"class by TypeRef row 300", {0x28, 0x00, 0x12, 0x84, 0xB1}, 0x12, 0x0100012C},
    {"class by TypeRef row 300 without has-this", {0x08, 0x00, 0x12, 0x84, 0xB1}, 0x12, 0x0100012C},
    {"the same class by reference", {0x28, 0x00, 0x10, 0x12, 0x84, 0xB1}, 0x12, 0x0100012C},
    {"pointer to a by-reference string", {0x28, 0x00, 0x0F, 0x10, 0x0E}, 0x0E, kNoToken},
    {"uint32 with an optional modifier", {0x28, 0x00, 0x20, 0x49, 0x09}, 0x20, 0x01000012},
    {"uint32 with a required modifier", {0x28, 0x00, 0x1F, 0x49, 0x09}, 0x1F, 0x01000012},
    {"indexer of string with an int32 parameter", {0x28, 0x01, 0x0E, 0x08}, 0x0E, kNoToken},
    {"parameter count in 4 bytes", {0x28, 0xC0, 0x00, 0x00, 0x01, 0x0E, 0x08}, 0x0E, kNoToken},
    {"value type TypeDef row 2", {0x28, 0x00, 0x11, 0x08}, 0x11, 0x02000002},
    {"class by TypeSpec", {0x28, 0x00, 0x12, 0x0E}, 0x12, 0x1B000003},
    {"token in 4 bytes", {0x28, 0x00, 0x12, 0xC0, 0x00, 0x04, 0xB1}, 0x12, 0x0100012C},
    {"generic instantiation", {0x28, 0x00, 0x15, 0x12, 0x84, 0xB1, 0x01, 0x0E}, 0x15, kNoToken},
    {"single-dimension array of class", {0x28, 0x00, 0x1D, 0x12, 0x84, 0xB1}, 0x1D, kNoToken},
    {"type variable", {0x28, 0x00, 0x13, 0x00}, 0x13, kNoToken},
    {"another calling convention is read as a property", {0x00, 0x00, 0x0E}, 0x0E, kNoToken},
    {"field", {0x06, 0x0E}, 0x01, kNoToken},
    {"field with the bit 0x10", {0x16, 0x0E}, 0x01, kNoToken},
    {"field with has-this", {0x26, 0x12, 0x84, 0xB1}, 0x01, kNoToken},
    {"empty", {}, 0x01, kNoToken},
    {"invalid calling convention", {0xE0, 0x00, 0x0E}, 0x01, kNoToken},
    {"invalid parameter count", {0x28, 0xF0, 0x0E}, 0x01, kNoToken},
    {"invalid element type", {0x28, 0x00, 0xFF, 0x0E}, 0x01, kNoToken},
    {"invalid type behind by-reference", {0x28, 0x00, 0x10, 0xE5, 0x0E}, 0x10, kNoToken},
    {"invalid token", {0x28, 0x00, 0x12, 0xFF, 0x08}, 0x12, kNoToken},
};

TEST(GetReturnType, ReadsElementTypeAndToken)
{
    for (const auto& c : kSignatures) {
        SCOPED_TRACE(c.what);
        // Both outputs start as 0, which is neither their default nor an expected value, so an
        // output left unwritten fails the test.
        ULONG elementType = 0;
        mdToken type = 0;
        GetReturnType(c.bytes.data(), static_cast<ULONG>(c.bytes.size()), elementType, type);
        EXPECT_EQ(elementType, c.elementType);
        EXPECT_EQ(type, c.type);
    }
}

TEST(GetReturnType, NullSignatureGivesTheDefaults)
{
    ULONG elementType = 0;
    mdToken type = 0;
    // The length of 5 must not lead to a read through the null pointer.
    GetReturnType(nullptr, 5, elementType, type);
    EXPECT_EQ(elementType, 0x01u);
    EXPECT_EQ(type, kNoToken);
}

struct Outcome {
    ULONG elementType;
    mdToken type;
};

struct TruncationCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<Outcome> byLength; // the outputs for each length 0 .. bytes.size()
};

// Outputs change where an item becomes complete. In the first case length 3 gives 0x10, length 4
// moves on to 0x12, length 5 holds half of the token and changes nothing, and length 6 adds the
// token. A count or element type that is cut off likewise leaves the earlier result in place.
const TruncationCase kTruncations[] = {
    {"class by reference, 2-byte token",
     {0x28, 0x00, 0x10, 0x12, 0x84, 0xB1},
     {{0x01, kNoToken}, {0x01, kNoToken}, {0x01, kNoToken}, {0x10, kNoToken}, {0x12, kNoToken},
      {0x12, kNoToken}, {0x12, 0x0100012C}}},
    {"4-byte parameter count",
     {0x28, 0xC0, 0x00, 0x00, 0x01, 0x0E},
     {{0x01, kNoToken}, {0x01, kNoToken}, {0x01, kNoToken}, {0x01, kNoToken}, {0x01, kNoToken},
      {0x01, kNoToken}, {0x0E, kNoToken}}},
    {"4-byte token",
     {0x28, 0x00, 0x12, 0xC0, 0x00, 0x04, 0xB1},
     {{0x01, kNoToken}, {0x01, kNoToken}, {0x01, kNoToken}, {0x12, kNoToken}, {0x12, kNoToken},
      {0x12, kNoToken}, {0x12, kNoToken}, {0x12, 0x0100012C}}},
    {"optional modifier",
     {0x28, 0x00, 0x20, 0x49},
     {{0x01, kNoToken}, {0x01, kNoToken}, {0x01, kNoToken}, {0x20, kNoToken}, {0x20, 0x01000012}}},
    {"2-byte element type behind a pointer",
     {0x28, 0x00, 0x0F, 0x80, 0x8E},
     {{0x01, kNoToken}, {0x01, kNoToken}, {0x01, kNoToken}, {0x0F, kNoToken}, {0x0F, kNoToken},
      {0x008E, kNoToken}}},
};

// Each prefix is read in place, with the rest of the signature right behind it: a read past the given
// length would see those bytes and give the outputs of a longer prefix.
TEST(GetReturnType, StopsWhereTheSignatureEnds)
{
    for (const auto& c : kTruncations) {
        // One more outcome than bytes, since length 0 counts too; a shorter list would be indexed
        // past its end below.
        ASSERT_EQ(c.byLength.size(), c.bytes.size() + 1) << c.what;
        for (ULONG length = 0; length <= c.bytes.size(); ++length) {
            SCOPED_TRACE(testing::Message() << c.what << ", length " << length);
            ULONG elementType = 0;
            mdToken type = 0;
            GetReturnType(c.bytes.data(), length, elementType, type);
            EXPECT_EQ(elementType, c.byLength[length].elementType);
            EXPECT_EQ(type, c.byLength[length].type);
        }
    }
}

} // namespace
} // namespace Orvendal
