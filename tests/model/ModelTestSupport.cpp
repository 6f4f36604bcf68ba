#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace Orvendal::Testing {
namespace {

std::filesystem::path UniquePath()
{
    static std::atomic<unsigned> counter{0};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = Numbered("orvendal-model-", ::getpid());
    name += Numbered("-", static_cast<int>(counter++));
    if (test != nullptr)
        name += std::string("-") + test->name();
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
    return std::filesystem::is_regular_file(path, error) ? path : std::filesystem::path();
}

std::vector<std::uint8_t> EncodedType(mdToken token)
{
    std::uint32_t tag = 0;
    switch (TypeFromToken(token)) {
    case mdtTypeDef: tag = 0; break;
    case mdtTypeRef: tag = 1; break;
    case mdtTypeSpec: tag = 2; break;
    default: ADD_FAILURE() << "not a TypeDefOrRef token"; break;
    }
    const std::uint32_t value = RidFromToken(token) << 2 | tag;
    if (value < 0x80)
        return {static_cast<std::uint8_t>(value)};
    if (value < 0x4000)
        return {static_cast<std::uint8_t>(0x80 | value >> 8), static_cast<std::uint8_t>(value)};
    return {static_cast<std::uint8_t>(0xC0 | value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& part : parts)
        for (const std::uint8_t b : part)
            bytes.push_back(b);
    return bytes;
}

std::vector<std::uint8_t> PropertySig(std::vector<std::uint8_t> type)
{
    return Join({{0x28, 0x00}, type});
}

std::vector<std::uint8_t> PropertySig(std::uint8_t elementType, mdToken type)
{
    return Join({{0x28, 0x00, elementType}, EncodedType(type)});
}

std::vector<std::uint8_t> SerString(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    if (text.size() < 0x80)
        bytes.push_back(static_cast<std::uint8_t>(text.size()));
    else {
        bytes.push_back(static_cast<std::uint8_t>(0x80 | text.size() >> 8));
        bytes.push_back(static_cast<std::uint8_t>(text.size()));
    }
    for (const char c : text)
        bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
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
