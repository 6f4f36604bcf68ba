/*
 * Puts written images into temporary files and opens them, finds corpus files, and builds the
 * signatures and names that the model tests share.
 */
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace Orvendal::Testing {
namespace {

// The process id keeps parallel test processes apart and the counter keeps the files of one
// process apart; the test's name, when a test is running, helps a reader recognise the file.
std::filesystem::path UniquePath()
{
    static std::atomic<unsigned> counter{0};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = Numbered("orvendal-model-", ::getpid());
    name += Numbered("-", static_cast<int>(counter++));
    if (test != nullptr)
        name += std::string("-") + test->name();
    // Names of parameterised tests contain a slash, which would be taken for a folder: Load/0
    // becomes Load_0.
    for (char& c : name)
        if (c == '/')
            c = '_';
    return std::filesystem::path(::testing::TempDir()) / (name + ".dll");
}

} // namespace

WrittenFile::WrittenFile(const ImageWriter& writer) : m_Path(UniquePath())
{
    writer.Save(m_Path);
}

WrittenFile::~WrittenFile()
{
    std::error_code ignored;
    std::filesystem::remove(m_Path, ignored);
}

std::shared_ptr<MetaDataScope> OpenWritten(const ImageWriter& writer, const MetaData& metaData)
{
    // A named local, so the file stays until OpenScope has returned or thrown.
    const WrittenFile file(writer);
    return metaData.OpenScope(file.Path());
}

std::shared_ptr<MetaDataScope> OpenWritten(const ImageWriter& writer)
{
    return OpenWritten(writer, MetaData());
}

std::filesystem::path CorpusFile(std::string_view name)
{
    const auto path = std::filesystem::path(ORVENDAL_CORPUS_DIR) / name;
    std::error_code error;
    // A folder of that name gives the empty path as well.
    return std::filesystem::is_regular_file(path, error) ? path : std::filesystem::path();
}

std::vector<std::uint8_t> PropertySig(std::uint8_t elementType, mdToken type)
{
    return PropertySig(Join({{elementType}, EncodedType(type)}));
}

std::string Numbered(std::string_view prefix, int number)
{
    // Appended rather than concatenated: g++ 12 at -O3 warns wrongly about literal + std::string.
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

std::u16string U16(std::string_view utf8)
{
    return Utf8ToUtf16(utf8);
}

} // namespace Orvendal::Testing
