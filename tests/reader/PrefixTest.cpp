// Files cut short, as a build or a copy may leave them: every prefix is refused with a failure code or
// read without one, and a walk over what opens never fails in any other way than with a code.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/corpus/Corpus.h"
#include "testing/writer/ImageWriter.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// Opens the first length bytes; when they open, walks everything. Counts the prefixes that opened.
void OpenPrefix(const std::vector<std::uint8_t>& file, std::size_t length, std::size_t& opened)
{
    std::vector<std::uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
    Scope s;
    HRESULT hr = OpenBytes(prefix, s);
    if (FAILED(hr)) {
        EXPECT_TRUE(hr == COR_E_BADIMAGEFORMAT || hr == CLDB_E_FILE_CORRUPT) << length << ": " << hr;
        return;
    }
    ++opened;
    WalkCounts counts;
    hr = WalkEverything(s, counts);
    EXPECT_TRUE(hr == S_OK || hr == CLDB_E_FILE_CORRUPT || hr == CLDB_E_RECORD_NOTFOUND) << length << ": " << hr;
}

TEST(Prefixes, OfASmallWriterMadeFileAreEachRefusedOrRead)
{
    ImageWriter w;
    w.Assembly("Prefixed");
    const auto ctor = w.AttributeConstructor(w.AssemblyRef("mscorlib"), "System", "ObsoleteAttribute");
    for (int i = 0; i < 4; ++i) {
        const auto type = w.TypeDef(tdPublic, "Demo", Numbered("T", i));
        w.Property(type, "P", {0x28, 0x00, ELEMENT_TYPE_STRING});
        w.CustomAttribute(type, ctor, {0x01, 0x00, 0x00, 0x00});
    }
    const auto file = w.Build();
    std::size_t opened = 0;
    for (std::size_t length = 0; length <= file.size(); ++length)
        OpenPrefix(file, length, opened);
    EXPECT_GE(opened, 1u) << "at least the whole file opens";
}

TEST(Prefixes, OfTheSmallestRealFileAreEachRefusedOrRead)
{
    const auto corpus = CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << CorpusMissing();
    const auto file = ReadAll(corpus / "Windows.Management.winmd");
    ASSERT_FALSE(file.empty());
    std::size_t opened = 0;
    for (std::size_t length = 0; length <= file.size(); ++length)
        OpenPrefix(file, length, opened);
    EXPECT_GE(opened, 1u);
}

TEST(Prefixes, OfTheLargestRealFileAreEachRefusedOrRead)
{
    const auto corpus = CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << CorpusMissing();
    const auto file = ReadAll(corpus / "Windows.UI.Xaml.winmd");
    ASSERT_FALSE(file.empty());
    // Every length through the headers, then lengths spread over the rest, and the last few bytes.
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length < 1024; ++length)
        lengths.push_back(length);
    for (std::size_t length = 1024; length < file.size(); length += file.size() / 257)
        lengths.push_back(length);
    for (std::size_t back = 0; back <= 16; ++back)
        lengths.push_back(file.size() - back);
    std::size_t opened = 0;
    for (std::size_t length : lengths)
        OpenPrefix(file, length, opened);
    EXPECT_GE(opened, 1u);
}

} // namespace
