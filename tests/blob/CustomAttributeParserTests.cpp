/*
 * Checks the reader for the length-prefixed strings in custom attribute blobs, mostly from tables
 * of hand-written bytes. A test builds a parser over a pointer and a size, moves it with SkipBytes
 * past the prolog, and reads strings with GetString, whose pointer and length go through
 * Utf8ToString to tell null from empty. BytesLeft shows after these steps how far the position has
 * moved. UnpackValue is tested apart, with positions passed in directly. Much of the data is about
 * lengths that are cut off, invalid or larger than the blob.
 */
#include "Orvendal/blob/CustomAttributeParser.h"
#include "Orvendal/blob/Utf8ToString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Orvendal {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Text = std::optional<std::u16string>;

// The length given for a null string and for a failed read alike; the returned pointer or the
// bytes consumed tell the two apart in UnpackValue.
constexpr ULONG kNullLength = 0xFFFFFFFF;

// The head is taken by value, so the insertion changes a copy and the tail is left as it was.
Bytes Concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

struct BlobCase {
    const char* what;
    Bytes blob;
    ULONG size;        // the blob's length; bytes of `blob` past it lie outside and must not be read
    ULONG skip;        // where the reading starts
    std::vector<Text> strings; // what successive GetString calls give, through Utf8ToString
    std::int32_t bytesLeft;    // after the last of them
};

// 128 is the first length that needs the two-byte form. Both strings must stay above kBlobs, which
// copies them while it is initialized in order of definition.
const std::u16string k128(128, u'a');
const std::u16string k256(256, u'b');

// A length that is cut off or runs past the end gives null and uses up the rest: with size 7,
// "hello" claims 5 bytes where 4 remain, and 0 are left. An invalid length byte costs just itself,
// so after 0xE0 the next read finds "hi". In the named argument case, skipping 6 passes the
// prolog, the two-byte count, 0x53 and 0x0E.
const BlobCase kBlobs[] = {
    {"hello", {0x01, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o'}, 8, 2, {u"hello", std::nullopt}, 0},
    {"null string", {0x01, 0x00, 0xFF}, 3, 2, {std::nullopt, std::nullopt}, 0},
    {"empty string", {0x01, 0x00, 0x00}, 3, 2, {u"", std::nullopt}, 0},
    {"prolog only", {0x01, 0x00}, 2, 2, {std::nullopt, std::nullopt}, 0},
    {"content property with a trailing count", {0x01, 0x00, 0x05, 'C', 'h', 'i', 'l', 'd', 0x00, 0x00}, 10, 2,
     {u"Child"}, 2},
    {"parameterless content property", {0x01, 0x00, 0x00, 0x00}, 4, 2, {u""}, 1},
    {"named argument: name then value",
     {0x01, 0x00, 0x01, 0x00, 0x53, 0x0E, 0x04, 'N', 'a', 'm', 'e', 0x07, 'C', 'o', 'n', 't', 'e', 'n', 't'}, 19, 6,
     {u"Name", u"Content", std::nullopt}, 0},
    {"no named argument", {0x01, 0x00, 0x00, 0x00}, 4, 6, {std::nullopt, std::nullopt}, 0},
    {"two strings", {0x01, 0x00, 0x01, 'x', 0x02, 'y', 'z', 0x00, 0x00}, 9, 2, {u"x", u"yz"}, 2},
    {"2-byte length 80 80", Concat({0x01, 0x00, 0x80, 0x80}, Bytes(128, 'a')), 132, 2, {k128}, 0},
    {"4-byte length C0 00 01 00", Concat({0x01, 0x00, 0xC0, 0x00, 0x01, 0x00}, Bytes(256, 'b')), 262, 2, {k256}, 0},
    {"length past the end", {0x01, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o'}, 7, 2, {std::nullopt, std::nullopt}, 0},
    {"2-byte length cut by the end", {0x01, 0x00, 0x80, 0x01, 'a'}, 3, 2, {std::nullopt}, 0},
    {"4-byte length cut by the end", {0x01, 0x00, 0xC0, 0x00, 0x00, 0x01, 'a'}, 5, 2, {std::nullopt}, 0},
    {"invalid length byte takes one byte", {0x01, 0x00, 0xE0, 0x02, 'h', 'i'}, 6, 2, {std::nullopt, u"hi"}, 0},
    {"C3 A4", {0x01, 0x00, 0x02, 0xC3, 0xA4}, 5, 2, {u"\u00E4"}, 0},
    {"malformed UTF-8", {0x01, 0x00, 0x04, 'a', 0xC3, 'b', 0xFF}, 7, 2, {u"a\uFFFDb\uFFFD"}, 0},
    {"embedded U+0000", {0x01, 0x00, 0x03, 'a', 0x00, 'b', 0x01, 'c'}, 8, 2, {u"a", u"c"}, 0},
    {"leading U+0000 is empty, not null", {0x01, 0x00, 0x02, 0x00, 'b'}, 5, 2, {u""}, 0},
    {"skip past the end", {0x01, 0x00, 0x01, 'a'}, 4, 100, {std::nullopt}, 0},
};

TEST(CustomAttributeParser, ReadsSerializedStrings)
{
    for (const auto& c : kBlobs) {
        SCOPED_TRACE(c.what);
        // Guards the table: the size may be smaller than the blob, to hide bytes behind it, but a
        // larger one would let the parser read outside the vector.
        ASSERT_LE(c.size, c.blob.size());
        CustomAttributeParser parser(c.blob.data(), c.size);
        EXPECT_EQ(parser.BytesLeft(), static_cast<std::int32_t>(c.size));
        parser.SkipBytes(c.skip);
        for (std::size_t i = 0; i < c.strings.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "string " << i);
            ULONG length = 0;
            const char* bytes = parser.GetString(&length);
            // A null pointer and the null length must come together; an empty string has a pointer
            // and length 0.
            EXPECT_EQ(bytes == nullptr, length == kNullLength);
            EXPECT_EQ(Utf8ToString(bytes, length), c.strings[i]);
            EXPECT_GE(parser.BytesLeft(), 0);
        }
        // Counts the whole serialized string even where the text was cut at U+0000: after "a", the
        // three bytes 'a', 0, 'b' are gone and the next read gives "c".
        EXPECT_EQ(parser.BytesLeft(), c.bytesLeft);
    }
}

TEST(CustomAttributeParser, StringPointsIntoTheBlob)
{
    const Bytes blob = {0x01, 0x00, 0x03, 'a', 'b', 'c', 0x00};
    CustomAttributeParser parser(blob.data(), static_cast<ULONG>(blob.size()));
    parser.SkipBytes(2);
    ULONG length = 0;
    // No copy is made: the pointer is the blob's start plus 2 prolog bytes and 1 length byte, and
    // is good just as long as the blob lives. Of 7 bytes, 2 + 1 + 3 are used, which leaves 1.
    EXPECT_EQ(parser.GetString(&length), reinterpret_cast<const char*>(blob.data() + 3));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(parser.BytesLeft(), 1);
}

struct PackedLengthCase {
    const char* what;
    Bytes bytes;
    ULONG length;
    int consumed; // -1: null result
};

// 0xFF and the invalid first bytes are consumed as one byte, so reading can go on behind them. A
// form that needs more bytes than remain gives a null result instead: 0xBF asks for 2 bytes and
// 0xDF for 4.
const PackedLengthCase kPackedLengths[] = {
    {"nothing left", {}, kNullLength, -1},
    {"1 byte", {0x7F}, 0x7F, 1},
    {"2 bytes", {0x80, 0x80}, 0x80, 2},
    {"4 bytes", {0xC0, 0x00, 0x01, 0x00}, 0x100, 4},
    {"null string", {0xFF}, kNullLength, 1},
    {"invalid E0", {0xE0}, kNullLength, 1},
    {"invalid FE", {0xFE, 0x01}, kNullLength, 1},
    {"2 bytes, 1 left", {0xBF}, kNullLength, -1},
    {"4 bytes, 3 left", {0xDF, 0xFF, 0xFF}, kNullLength, -1},
};

TEST(CustomAttributeParser, UnpacksLengthsWithinTheBlob)
{
    for (const auto& c : kPackedLengths) {
        SCOPED_TRACE(c.what);
        // Copied to the heap at its exact size, so that the sanitizers see any read past it.
        const auto blob = std::make_unique<std::uint8_t[]>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), blob.get());
        // The parser is const because UnpackValue works on the position it is given and does not
        // move the parser's own.
        const CustomAttributeParser parser(blob.get(), static_cast<ULONG>(c.bytes.size()));
        ULONG length = 0;
        const std::uint8_t* after = parser.UnpackValue(blob.get(), &length);
        EXPECT_EQ(length, c.length);
        if (c.consumed < 0)
            EXPECT_EQ(after, nullptr);
        else
            EXPECT_EQ(after, blob.get() + c.consumed);
    }
}

TEST(CustomAttributeParser, UnpackValueRefusesPositionsOutsideTheBlob)
{
    const Bytes bytes = {0x05, 0x01, 0x02, 0x03};
    // The parser covers the two middle bytes. The bytes before and behind them exist and would
    // decode as lengths 5 and 3, so a missing range check would show up as a result that is not
    // null.
    const CustomAttributeParser parser(bytes.data() + 1, 2);
    for (const std::uint8_t* p : {bytes.data(), bytes.data() + 3, static_cast<const std::uint8_t*>(nullptr)}) {
        ULONG length = 0;
        EXPECT_EQ(parser.UnpackValue(p, &length), nullptr);
        EXPECT_EQ(length, kNullLength);
    }
}

TEST(CustomAttributeParser, SkipBytesClampsAtTheEnd)
{
    const Bytes blob = {0x01, 0x00, 0x01, 'a'};
    CustomAttributeParser parser(blob.data(), static_cast<ULONG>(blob.size()));
    parser.SkipBytes(3);
    EXPECT_EQ(parser.BytesLeft(), 1);
    // The position is 3 here; a sum in 32 bits would wrap to 2 and move backwards, so the skip has
    // to be compared with what is left.
    parser.SkipBytes(0xFFFFFFFF);
    EXPECT_EQ(parser.BytesLeft(), 0);
    parser.SkipBytes(1);
    EXPECT_EQ(parser.BytesLeft(), 0);
    ULONG length = 0;
    EXPECT_EQ(parser.GetString(&length), nullptr);
    EXPECT_EQ(length, kNullLength);
}

TEST(CustomAttributeParser, EmptyBlobReadsNothing)
{
    // A null blob counts as empty, whatever size is claimed with it.
    CustomAttributeParser parser(nullptr, 10);
    EXPECT_EQ(parser.BytesLeft(), 0);
    ULONG length = 0;
    EXPECT_EQ(parser.GetString(&length), nullptr);
    EXPECT_EQ(parser.BytesLeft(), 0);
}

// Only the first bytes of the claimed size exist here; the parser reads no further than the string at
// the start, so the claim is safe to make.
TEST(CustomAttributeParser, BytesLeftSaturatesForBlobsBeyondInt32)
{
    const Bytes start = {0x01, 0x00, 0x02, 'o', 'k'};
    // The size is 17 more than the largest int32. Skipping 2 bytes and reading 3 leaves
    // 0x8000000B, still too large, so BytesLeft stays at the maximum; the last skip then brings it
    // to 0.
    CustomAttributeParser parser(start.data(), 0x80000010u);
    EXPECT_EQ(parser.BytesLeft(), std::numeric_limits<std::int32_t>::max());
    parser.SkipBytes(2);
    ULONG length = 0;
    const char* bytes = parser.GetString(&length);
    EXPECT_EQ(Utf8ToString(bytes, length), std::optional<std::u16string>(u"ok"));
    EXPECT_EQ(parser.BytesLeft(), std::numeric_limits<std::int32_t>::max());
    parser.SkipBytes(0xFFFFFFFF);
    EXPECT_EQ(parser.BytesLeft(), 0);
}

} // namespace
} // namespace Orvendal
