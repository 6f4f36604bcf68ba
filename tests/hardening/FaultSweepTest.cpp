// A failure injected into every metadata call, in turn, of whole scope loads and of the reads after them:
// each surfaces as the HRESULT thrown by the call the caller made, and leaves no reference, enumeration
// handle or memory behind.
#include "testing/corpus/Corpus.h"
#include "testing/seeds/SeedImages.h"
#include "tests/hardening/FaultSweep.h"
#include "tests/hardening/TempFolder.h"

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>

namespace Orvendal::Hardening {
namespace {

void ExpectSurvived(const std::string& what, const SweepFigures& figures)
{
    std::cout << "[ faults   ] " << what << ": " << figures.calls << " calls, " << figures.tried << " tried, "
              << figures.survived << " survived\n";
    EXPECT_EQ(figures.tried == 0, figures.calls == 0) << what;
    EXPECT_EQ(figures.survived, figures.tried) << what;
    for (const auto& failure : figures.failures)
        ADD_FAILURE() << what << ": " << failure;
}

TEST(FaultSweep, EveryCallOfEverySeedImage)
{
    const TempFolder folder;
    for (const auto& seed : SeedImages()) {
        SCOPED_TRACE(seed.name);
        const auto file = folder.Path() / (seed.name + ".dll");
        seed.writer.Save(file);
        const std::size_t calls = CountLoadCalls(file);
        ExpectSurvived(seed.name + " load", SweepLoad(file, CallsToFail(calls)));
        // A refused file has no reads after its load.
        if (seed.loads)
            ExpectSurvived(seed.name + " reads", SweepOnDemandReads(file));
    }
    EXPECT_FALSE(LeaksFound());
}

struct CorpusSweep {
    const char* file;
    std::size_t stride; // 1 for every call; larger files are sampled here and swept whole by orvendal_fault_sweep
};

void PrintTo(const CorpusSweep& sweep, std::ostream* out)
{
    *out << sweep.file << ", every " << (sweep.stride == 1 ? "" : std::to_string(sweep.stride) + "th ") << "call";
}

class CorpusFaultSweep : public ::testing::TestWithParam<CorpusSweep> {};

TEST_P(CorpusFaultSweep, EverySampledCallSurvives)
{
    const auto file = std::filesystem::path(ORVENDAL_CORPUS_DIR) / GetParam().file;
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << Testing::CorpusMissing(GetParam().file);
    const std::size_t stride = GetParam().stride;
    ExpectSurvived(std::string(GetParam().file) + " load", SweepLoad(file, CallsToFail(CountLoadCalls(file), stride)));
    ExpectSurvived(std::string(GetParam().file) + " reads", SweepOnDemandReads(file, stride));
    EXPECT_FALSE(LeaksFound());
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFaultSweep,
                         ::testing::Values(CorpusSweep{"System.Xaml.dll", 1}, CorpusSweep{"WindowsBase.dll", 1},
                                           CorpusSweep{"Windows.Foundation.winmd", 1},
                                           CorpusSweep{"Windows.UI.Xaml.winmd", 97}),
                         [](const auto& test) {
                             std::string name = test.param.file;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace Orvendal::Hardening
