#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/CopyName.h"
#include "Orvendal/support/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace Orvendal::Reader {
namespace {

struct QualifiedCase {
    const char* what;
    std::string_view space;
    std::string_view name;
    std::u16string full;
};

const QualifiedCase kQualified[] = {
    {"no namespace", "", "Object", u"Object"},
    {"namespace and name", "System.Windows", "Window", u"System.Windows.Window"},
    {"non-ASCII in both parts", "N\xC3\xA4", "T\xF0\x9F\x98\x80", u"N\u00E4.T\U0001F600"},
    {"a malformed end of the namespace keeps the dot", "N\xE2\x82", "T", u"N\uFFFD.T"},
};

// Every buffer size from none to more than enough: the first units of the whole, the dot only where it
// fits, the truncation code exactly when something is left out, and always the full length.
TEST(CopyQualifiedName, CutsTheJoinedNameWhereTheBufferEnds)
{
    for (const auto& c : kQualified) {
        SCOPED_TRACE(c.what);
        const auto full = static_cast<ULONG>(c.full.size() + 1);
        for (ULONG cch = 0; cch <= full + 2; ++cch) {
            SCOPED_TRACE(cch);
            std::u16string buffer(full + 3, u'#');
            ULONG length = 0;
            const HRESULT hr = CopyQualifiedName(c.space, c.name, buffer.data(), cch, &length);
            EXPECT_EQ(cch >= full ? S_OK : CLDB_S_TRUNCATION, hr);
            EXPECT_EQ(full, length);
            if (cch > 0) {
                EXPECT_EQ(c.full.substr(0, cch - 1), std::u16string(buffer.c_str()));
            }
            EXPECT_EQ(u'#', buffer[cch]);
        }
    }
}

// Cut to NameBytesNeeded, a name fills the buffer as the whole of it does, with three-byte characters
// (the most bytes a unit takes), four-byte ones and malformed bytes at every position of the cut.
TEST(CopyQualifiedName, NeedsNoMoreOfANameThanNameBytesNeededSays)
{
    const std::string threeByte = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
    const std::string mixed = "ab\xF0\x9F\x98\x80\xE2\x82\xED\xA0\x80z\xC3\xA4" + threeByte;
    for (const std::string& space : {std::string(), std::string("N"), threeByte, mixed}) {
        for (const std::string& name : {std::string("T"), threeByte, mixed}) {
            for (ULONG cch = 1; cch <= 12; ++cch) {
                SCOPED_TRACE(testing::Message() << space << "." << name << " in " << cch);
                const std::size_t limit = NameBytesNeeded(u"", cch, nullptr);
                std::u16string whole(cch, u'#'), cut(cch, u'#');
                const HRESULT wholeResult = CopyQualifiedName(space, name, whole.data(), cch, nullptr);
                const HRESULT cutResult = CopyQualifiedName(std::string_view(space).substr(0, limit),
                                                            std::string_view(name).substr(0, limit), cut.data(), cch, nullptr);
                EXPECT_EQ(wholeResult, cutResult);
                EXPECT_EQ(whole, cut);
            }
        }
    }
}

// A name far longer than the buffer: the buffer gets its start, the length output the whole.
TEST(CopyName, OfAVeryLongNameFillsTheBufferAndReportsTheWholeLength)
{
    const std::string name(1 << 20, 'n');
    std::u16string buffer(1024, u'#');
    ULONG length = 0;
    EXPECT_EQ(CLDB_S_TRUNCATION, CopyName(name, buffer.data(), 1024, &length));
    EXPECT_EQ(std::u16string(1023, u'n'), std::u16string(buffer.c_str()));
    EXPECT_EQ(ULONG{(1 << 20) + 1}, length);
    EXPECT_EQ(CLDB_S_TRUNCATION, CopyName(name, buffer.data(), 1024, nullptr));
}

// A long name shared by many rows is measured once and answers every row alike; a view cut shorter at the
// same place is measured as it is, and short names are never kept.
TEST(NameLengths, RemembersLongNamesWithoutChangingAnyLength)
{
    std::string heap = "Short";
    for (std::size_t i = 0; heap.size() < 3 * NameLengths::kLong; ++i)
        heap += (i % 3 == 0) ? "\xE2\x82\xAC" : "ab"; // three-byte characters among ASCII ones
    const std::string_view whole(heap);
    const std::string_view cases[] = {whole.substr(0, 5), whole, whole.substr(0, NameLengths::kLong + 7), whole,
                                      whole.substr(5)};
    NameLengths lengths;
    for (const auto& text : cases) {
        SCOPED_TRACE(text.size());
        const std::size_t expected = Utf16Length({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        EXPECT_EQ(expected, lengths.Of(text));
        EXPECT_EQ(expected, lengths.Of(text)) << "asked again";
        ULONG length = 0;
        EXPECT_EQ(S_OK, CopyName(text, nullptr, 0, &length, &lengths));
        EXPECT_EQ(expected + 1, length);
    }
}

} // namespace
} // namespace Orvendal::Reader
