#pragma once

#include "testing/corpus/Corpus.h"
#include "testing/writer/ImageWriter.h"
#include "testing/writer/Signatures.h"

#include "Orvendal/Orvendal.h"
#include "Orvendal/metadata/CorElementType.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal::Testing {

// Writes the image to a file of its own, opens it with a fresh MetaData (or the one given) and removes the
// file again: the reader holds the whole file in memory once it is open.
std::shared_ptr<MetaDataScope> OpenWritten(const ImageWriter& writer);
std::shared_ptr<MetaDataScope> OpenWritten(const ImageWriter& writer, const MetaData& metaData);

// A file written for one test and removed at its end.
class WrittenFile {
public:
    explicit WrittenFile(const ImageWriter& writer);
    WrittenFile(const WrittenFile&) = delete;
    WrittenFile& operator=(const WrittenFile&) = delete;
    ~WrittenFile();

    const std::filesystem::path& Path() const noexcept { return m_Path; }

private:
    std::filesystem::path m_Path;
};

// A file of the real corpus, or an empty path when it is not there.
std::filesystem::path CorpusFile(std::string_view name);

// A property signature (has-this, no parameters) of a class or value type named by a token.
std::vector<std::uint8_t> PropertySig(std::uint8_t elementType, mdToken type);

std::u16string U16(std::string_view utf8);

// prefix followed by the number, for names of many rows.
std::string Numbered(std::string_view prefix, int number);

} // namespace Orvendal::Testing

// Skips the test when the corpus file is not there.
#define ORVENDAL_CORPUS_FILE(variable, name)                                                      \
    const auto variable = ::Orvendal::Testing::CorpusFile(name);                                  \
    if (variable.empty())                                                                          \
    GTEST_SKIP() << ::Orvendal::Testing::CorpusMissing(name)
