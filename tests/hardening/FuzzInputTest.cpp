// The model fuzz target's walk, run by the suite: on the inputs the fuzzer found and kept, on its seed
// images, and on the real corpus. The walk checks what the model promises; anything it does not expect
// escapes and fails the test.
#include "testing/corpus/Corpus.h"
#include "testing/walk/ModelWalk.h"
#include "testing/seeds/SeedImages.h"
#include "tests/hardening/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace Orvendal::Hardening {
namespace {

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

const char* Named(WalkOutcome outcome)
{
    switch (outcome) {
    case WalkOutcome::Read: return "read";
    case WalkOutcome::Refused: return "refused";
    case WalkOutcome::DuplicateType: return "duplicate type";
    }
    return "?";
}

// Walks the file as the fuzz target does, ending the scope's life both ways; every walk has the outcome.
void ExpectWalk(const std::filesystem::path& file, std::optional<WalkOutcome> expected)
{
    for (const bool disposeExplicitly : {true, false}) {
        SCOPED_TRACE(file.filename().string() + (disposeExplicitly ? ", disposed" : ", dropped"));
        try {
            const WalkOutcome outcome = WalkModel(MetaData(), file, disposeExplicitly);
            if (expected) {
                EXPECT_STREQ(Named(outcome), Named(*expected));
            }
        } catch (const BrokenPromise& broken) {
            ADD_FAILURE() << "broken promise: " << broken.what();
        }
    }
}

TEST(FuzzInputs, KeptInputsAreAnsweredWithinTheModelsPromises)
{
    const auto inputs = FilesIn(ORVENDAL_FUZZ_REGRESSIONS_DIR);
    if (inputs.empty())
        GTEST_SKIP() << "no fuzz inputs kept in " << ORVENDAL_FUZZ_REGRESSIONS_DIR;
    for (const auto& input : inputs)
        ExpectWalk(input, std::nullopt);
}

TEST(FuzzInputs, SeedImagesLoadOrAreRefusedAsMeant)
{
    const std::map<std::string, WalkOutcome> kRefused = {
        {"no-assembly", WalkOutcome::Refused},
        {"base-bad-tag", WalkOutcome::Refused},
        {"duplicate-type", WalkOutcome::DuplicateType},
    };
    const TempFolder folder;
    for (const auto& seed : SeedImages()) {
        const auto file = folder.Path() / (seed.name + ".dll");
        seed.writer.Save(file);
        const auto refused = kRefused.find(seed.name);
        EXPECT_EQ(refused == kRefused.end(), seed.loads) << seed.name;
        ExpectWalk(file, refused == kRefused.end() ? WalkOutcome::Read : refused->second);
    }
}

TEST(FuzzInputs, CorpusFilesKeepEveryPromise)
{
    const auto files = FilesIn(ORVENDAL_CORPUS_DIR);
    if (files.empty())
        GTEST_SKIP() << Testing::CorpusMissing();
    for (const auto& file : files)
        if (file.extension() == ".dll" || file.extension() == ".winmd")
            ExpectWalk(file, WalkOutcome::Read);
}

} // namespace
} // namespace Orvendal::Hardening
