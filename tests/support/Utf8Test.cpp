/*
 * Checks the conversions between UTF-8 and UTF-16, with one table of byte sequences and their
 * expected text at the centre. Decoding, validation and encoding each read that table, so a new
 * row is tested in all three directions. The buffer test copies it and adds longer inputs that mix
 * ASCII runs with multi-byte sequences, then tries each at many capacities. Two further tests
 * cover what the table can't: a non-ASCII unit at each position of a run, and surrogates without a
 * partner.
 */
#include "Orvendal/support/Utf8.h"

#include <gtest/gtest.h>

#include <iterator>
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

// A malformed sequence gives one U+FFFD for each longest piece that could still have begun a valid
// character. E2 82 could, so it gives one; after ED no A0 may follow, so ED, A0 and 80 give three.
// The row with U+0000 passes its length, because the literal alone would end at the null.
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

// Decoding into a buffer of every size from 0 up gives the same first units as cutting the whole decoding,
// in runs long enough to take the eight-byte ASCII path and to leave it mid-run.
TEST(Utf8ToUtf16, IntoABufferGivesTheFirstUnitsOfTheWhole)
{
    std::vector<DecodeCase> cases(std::begin(kDecodes), std::end(kDecodes));
    std::vector<std::uint8_t> mixed;
    for (const char* part : {"Windows.UI.Xaml", "\xC3\xA4", "Controls.Primitives", "\xF0\x9F\x98\x80", "x\x80"})
        mixed.insert(mixed.end(), part, part + std::char_traits<char>::length(part));
    cases.push_back({"ASCII runs between multi-byte sequences", mixed,
                     u"Windows.UI.Xaml\u00E4Controls.Primitives\U0001F600x\uFFFD"});
    // These are 31 bytes: three steps of eight cover 24 and leave 7, so a last full step has to
    // begin at byte 23 and go over one byte again.
    const std::string_view ascii = "Windows.UI.Xaml.Controls.Button";
    cases.push_back({"ASCII whose end overlaps the last eight-byte step", {ascii.begin(), ascii.end()},
                     u"Windows.UI.Xaml.Controls.Button"});
    // Here the last eight of the ten bytes begin at A4, in the middle of a character, so they
    // can't be taken as plain ASCII.
    cases.push_back({"an end whose last eight bytes hold a multi-byte sequence", {'N', 0xC3, 0xA4, 'a', 'b', 'c', 'd', 'e', 'f', 'g'},
                     u"N\u00E4abcdefg"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Orvendal::Utf16Length(c.bytes), c.text.size());
        // Goes nine past the full length, so that there is also room for a whole eight-unit step
        // beyond the text.
        for (std::size_t capacity = 0; capacity <= c.text.size() + 9; ++capacity) {
            SCOPED_TRACE(capacity);
            std::u16string buffer(capacity + 1, u'#');
            bool complete = false;
            const std::size_t written = Utf8ToUtf16(std::span<const std::uint8_t>(c.bytes), buffer.data(), capacity, complete);
            // The cut counts units, not characters: for U+1F600 a capacity of 1 gives the high
            // surrogate alone, and complete stays false.
            EXPECT_EQ(buffer.substr(0, written), c.text.substr(0, capacity));
            EXPECT_EQ(complete, capacity >= c.text.size());
            EXPECT_EQ(buffer[capacity], u'#') << "nothing is written past the capacity";
        }
    }
}

TEST(IsValidUtf8, AcceptsExactlyWhatDecodesWithoutReplacement)
{
    for (const auto& c : kDecodes) {
        SCOPED_TRACE(c.what);
        const std::string_view bytes(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        // This holds only while no row contains a correctly encoded U+FFFD, which would be valid
        // and still be found in the text.
        EXPECT_EQ(Orvendal::IsValidUtf8(bytes), c.text.find(u'\uFFFD') == std::u16string::npos);
    }
}

TEST(Utf16ToUtf8, EncodesAndRoundTrips)
{
    for (const auto& c : kDecodes) {
        SCOPED_TRACE(c.what);
        const std::string encoded = Utf16ToUtf8(c.text);
        // The round trip starts from the text, not the bytes: a replaced byte such as 80 comes
        // back as EF BF BD, which decodes to U+FFFD again.
        EXPECT_EQ(Utf8ToUtf16(encoded), c.text);
    }
    EXPECT_EQ(Utf16ToUtf8(u"\u00E4"), "\xC3\xA4");
}

// ASCII runs are scanned several units at a time: one non-ASCII unit at every position of a run must still
// be encoded, including U+0141, whose low byte alone looks like 'A'.
TEST(Utf16ToUtf8, FindsANonAsciiUnitAtEveryPositionOfAnAsciiRun)
{
    for (const auto& [unit, bytes] :
         {std::pair{u'\u00E4', std::string("\xC3\xA4")}, std::pair{u'\u0141', std::string("\xC5\x81")}}) {
        // Ten positions go past a group of eight units. At the last one substr(10) is the empty
        // string, which is allowed at exactly the size.
        for (std::size_t at = 0; at < 10; ++at) {
            SCOPED_TRACE(at);
            std::u16string text = u"abcdefghij";
            text[at] = unit;
            const std::string ascii = "abcdefghij";
            EXPECT_EQ(Utf16ToUtf8(text), ascii.substr(0, at) + bytes + ascii.substr(at + 1));
        }
    }
}

TEST(Utf16ToUtf8, UnpairedSurrogatesBecomeReplacementCharacters)
{
    const std::u16string loneHigh{char16_t(0xD800), u'a'};
    const std::u16string loneLow{char16_t(0xDC00)};
    // The literal is split because 'a' is a hex digit and would be read as part of \xBD.
    EXPECT_EQ(Utf16ToUtf8(loneHigh), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(Utf16ToUtf8(loneLow), "\xEF\xBF\xBD");
}

} // namespace
