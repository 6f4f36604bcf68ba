// Files loaded on several threads come out exactly as they do on one.
#include <gtest/gtest.h>

#include <fstream>

#include "Fixtures.h"
#include "Orvendal/metadata/CorElementType.h"
#include "RunTool.h"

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

} // namespace
} // namespace Orvendal::Testing
