/*
 * Checks the conversion of UTF-8 bytes with an explicit length to UTF-16 text. One test decodes
 * well-formed and malformed bytes from a table; the other tells a null string from an empty one by
 * pointer and length.
 */
#include "Orvendal/blob/Utf8ToString.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Orvendal {
namespace {

struct Utf8Case {
    const char* what;
    std::vector<unsigned char> bytes;
    std::optional<std::u16string> text;
};

// U+1F600 becomes D83D DE00. 0xE2 0x82 is a valid start, so the cut sequence gives one U+FFFD;
// 0xC0 cannot start a sequence and 0xA0 cannot follow 0xED, so there each byte gives its own.
const Utf8Case kTexts[] = {
    {"ASCII", {'C', 'o', 'n', 't', 'e', 'n', 't'}, u"Content"},
    {"2-byte sequence", {0xC3, 0xA4}, u"\u00E4"},
    {"3-byte sequence", {0xE2, 0x82, 0xAC}, u"\u20AC"},
    {"4-byte sequence becomes a surrogate pair", {0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600"},
    {"lone continuation byte", {'a', 0x80, 'b'}, u"a\uFFFDb"},
    {"cut 3-byte sequence is one maximal subpart", {0xE2, 0x82, 'x'}, u"\uFFFDx"},
    {"cut sequence at the end", {'x', 0xE2, 0x82}, u"x\uFFFD"},
    {"overlong form, byte by byte", {0xC0, 0xAF}, u"\uFFFD\uFFFD"},
    {"encoded surrogate", {0xED, 0xA0, 0x80}, u"\uFFFD\uFFFD\uFFFD"},
    {"byte never in UTF-8", {0xFF}, u"\uFFFD"},
    {"embedded U+0000 ends the text", {'a', 'b', 0x00, 'c'}, u"ab"},
    {"U+0000 first gives the empty text", {0x00, 'c'}, u""},
    {"malformed bytes before U+0000 are kept", {0xC3, 0x00, 'c'}, u"\uFFFD"},
};

TEST(Utf8ToString, DecodesAndCutsAtTheFirstNul)
{
    for (const auto& c : kTexts) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8ToString(reinterpret_cast<const char*>(c.bytes.data()), static_cast<ULONG>(c.bytes.size())),
                  c.text);
    }
}

TEST(Utf8ToString, NullAndEmptyStayDifferent)
{
    const char bytes[] = "abc";
    // The null length wins over a good pointer, and length 0 gives empty text even for a null
    // pointer. Length 2 stops before the 'c'.
    EXPECT_EQ(Utf8ToString(bytes, 0xFFFFFFFF), std::nullopt);
    EXPECT_EQ(Utf8ToString(nullptr, 0xFFFFFFFF), std::nullopt);
    EXPECT_EQ(Utf8ToString(bytes, 0), std::optional<std::u16string>(u""));
    EXPECT_EQ(Utf8ToString(nullptr, 0), std::optional<std::u16string>(u""));
    EXPECT_EQ(Utf8ToString(bytes, 2), std::optional<std::u16string>(u"ab"));
    EXPECT_EQ(Utf8ToString(nullptr, 3), std::nullopt);
}

} // namespace
} // namespace Orvendal
