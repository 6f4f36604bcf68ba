#include "Orvendal/support/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Orvendal::Utf16ToUtf8;
using Orvendal::Utf8ToUtf16;

struct DecodeCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::u16string text;
};

const DecodeCase kDecodes[] = {
    {"empty", {}, u""},
    {"ASCII", {'H', 'i'}, u"Hi"},
    {"two-byte", {0xC3, 0xA4}, u"\u00E4"},
    {"three-byte", {0xE2, 0x82, 0xAC}, u"\u20AC"},
    {"four-byte becomes a surrogate pair", {0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600"},
    {"U+0000 is kept", {'a', 0x00, 'b'}, std::u16string(u"a\0b", 3)},
    {"lone continuation byte", {'a', 0x80, 'b'}, u"a\uFFFDb"},
    {"overlong lead C0", {0xC0, 0xAF}, u"\uFFFD\uFFFD"},
    {"truncated three-byte at the end is one subpart", {'a', 0xE2, 0x82}, u"a\uFFFD"},
    {"truncated sequence before ASCII", {0xE2, 0x82, 'x'}, u"\uFFFDx"},
    {"surrogate code point ED A0 80", {0xED, 0xA0, 0x80}, u"\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"F5 and FF are never leads", {0xF5, 0xFF}, u"\uFFFD\uFFFD"},
    {"overlong E0 80 is two subparts", {0xE0, 0x80, 0x80}, u"\uFFFD\uFFFD\uFFFD"},
    {"valid F0 90 truncated", {0xF0, 0x90, 0x80}, u"\uFFFD"},
};

TEST(Utf8ToUtf16, DecodesAndReplacesEachMaximalSubpart)
{
    for (const auto& c : kDecodes) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8ToUtf16(std::span<const std::uint8_t>(c.bytes)), c.text);
    }
}

TEST(IsValidUtf8, AcceptsExactlyWhatDecodesWithoutReplacement)
{
    for (const auto& c : kDecodes) {
        SCOPED_TRACE(c.what);
        const std::string_view bytes(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(Orvendal::IsValidUtf8(bytes), c.text.find(u'\uFFFD') == std::u16string::npos);
    }
}

TEST(Utf16ToUtf8, EncodesAndRoundTrips)
{
    for (const auto& c : kDecodes) {
        SCOPED_TRACE(c.what);
        const std::string encoded = Utf16ToUtf8(c.text);
        EXPECT_EQ(Utf8ToUtf16(encoded), c.text);
    }
    EXPECT_EQ(Utf16ToUtf8(u"\u00E4"), "\xC3\xA4");
}

TEST(Utf16ToUtf8, UnpairedSurrogatesBecomeReplacementCharacters)
{
    const std::u16string loneHigh{char16_t(0xD800), u'a'};
    const std::u16string loneLow{char16_t(0xDC00)};
    EXPECT_EQ(Utf16ToUtf8(loneHigh), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(Utf16ToUtf8(loneLow), "\xEF\xBF\xBD");
}

} // namespace
