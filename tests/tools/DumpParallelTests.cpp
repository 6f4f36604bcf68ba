// Files loaded on several threads come out exactly as they do on one.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/tools/Fixtures.h"
#include "Orvendal/metadata/CorElementType.h"
#include "tests/tools/RunTool.h"

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;

// Files of different sizes, so that they finish out of order, a damaged one among them, and bases that
// lead from one file into the next.
void WriteFolder(const fs::path& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string name = "Lib" + std::to_string(i);
        if (i % 7 == 3) {
            std::ofstream(folder / (name + ".dll")) << "not an image";
            continue;
        }
        AssemblyFixture a(name);
        a.Xmlns("urn:" + name, name);
        const auto next = a.TypeIn("Lib" + std::to_string(i + 1), "Lib" + std::to_string(i + 1), "Type0");
        for (int t = 0; t < 1 + (i * 37) % 60; ++t) {
            const auto type = a.Writer().TypeDef(tdPublic, name, "Type" + std::to_string(t), t == 0 ? next : a.Object());
            a.WpfContent(type, "P" + std::to_string(t));
            a.Writer().Property(type, "P" + std::to_string(t), PropertyOf(ELEMENT_TYPE_STRING));
        }
        a.Save(folder / (name + ".dll"));
    }
}

TEST(DumpParallel, OutputEqualsThatOfOneJob)
{
    const TempFolder folder;
    WriteFolder(folder.Path(), 40);
    std::vector<std::string> paths{folder.Path().string()};
    if (fs::exists(ORVENDAL_CORPUS_DIR))
        paths.push_back(ORVENDAL_CORPUS_DIR);

    const std::vector<std::vector<std::string>> modes{{"--json"}, {}, {"--json", "--link"}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.empty() ? "tree" : mode.back());
        auto arguments = [&](const char* jobs) {
            std::vector<std::string> all = mode;
            all.insert(all.end(), {"--jobs", jobs});
            all.insert(all.end(), paths.begin(), paths.end());
            return all;
        };
        const ToolRun one = RunDump(arguments("1"));
        const ToolRun many = RunDump(arguments("8"));
        EXPECT_EQ(one.exitCode, 1) << "the damaged files fail";
        EXPECT_EQ(many.exitCode, one.exitCode);
        EXPECT_FALSE(one.out.empty());
        EXPECT_TRUE(one.out == many.out) << "outputs differ";
        EXPECT_EQ(many.err, one.err);
    }
}

// Under a memory limit each thread's stack is address space too: asked for 1,024 threads, the tool gets a
// few dozen and runs on those. Memory is short for them all the same, so a file may be refused as out of
// memory, named; every other line is that of one job, and nothing aborts.
TEST(DumpParallel, ThreadsThatCannotBeMadeAreDoneWithout)
{
    if (!MemoryLimitsApply())
        GTEST_SKIP() << "a sanitized build cannot run under a limit of its address space";
    const TempFolder folder;
    WriteFolder(folder.Path(), 40);
    for (const auto& mode : std::vector<std::vector<std::string>>{{"--json"}, {"--json", "--link"}}) {
        SCOPED_TRACE(mode.back());
        auto arguments = [&](const char* jobs) {
            std::vector<std::string> all = mode;
            all.insert(all.end(), {"--jobs", jobs, folder.Path().string()});
            return all;
        };
        const ToolRun one = RunDump(arguments("1"));
        const ToolRun limited = RunDumpWithMemoryLimit(arguments("1024"), 256 * 1024);
        ASSERT_TRUE(limited.exitCode == 0 || limited.exitCode == 1) << limited.exitCode << limited.err;
        const auto expected = Lines(one.out);
        const auto got = Lines(limited.out);
        ASSERT_EQ(got.size(), expected.size()) << limited.exitCode << "\n" << limited.err;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] == expected[i])
                continue;
            // A file refused as out of memory is named so; under --link, a reference that could not be read
            // for want of memory leaves its chain marked incomplete instead.
            const bool outOfMemory = got[i].find("\"hresult\": 2147942414") != std::string::npos;
            const bool chainCutShort = mode.back() == "--link" &&
                                       got[i].find("\"baseChainComplete\": false") != std::string::npos;
            EXPECT_TRUE(outOfMemory || chainCutShort) << "neither as with one job nor out of memory: " << got[i];
            EXPECT_EQ(got[i].substr(0, got[i].find("\", ")), expected[i].substr(0, expected[i].find("\", "))) << "another file";
        }
        if (limited.out == one.out) {
            EXPECT_EQ(limited.err, one.err);
        }
    }
}

} // namespace
} // namespace Orvendal::Testing
