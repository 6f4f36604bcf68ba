// Progress ("done/total files") appears on standard error only where someone watches it.
#include <gtest/gtest.h>

#include "tests/tools/Fixtures.h"
#include "Orvendal/metadata/CorElementType.h"
#include "tests/tools/RunTool.h"

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;

// One run of the tool and what it must leave on standard error. With wholeFolder the path handed
// over is the folder of twelve files, otherwise Lib0.dll alone; options go before that path.
struct ProgressCase {
    const char* what;
    std::vector<std::string> options;
    bool wholeFolder;
    ErrorOutput errorOutput;
    bool shown;
};

TEST(DumpProgress, ShownForAFolderScanOnATerminalOnly)
{
    if (!PseudoTerminalsAvailable())
        GTEST_SKIP() << "no pseudo-terminal to stand for the user's terminal";
    const TempFolder folder;
    for (int i = 0; i < 12; ++i) {
        AssemblyFixture a("Lib" + std::to_string(i));
        a.Writer().TypeDef(tdPublic, "Lib", "Type", a.Object());
        a.Save(folder / ("Lib" + std::to_string(i) + ".dll"));
    }
    const ProgressCase cases[] = {
        {"tree, folder, terminal", {}, true, ErrorOutput::Terminal, true},
        {"tree, folder, file", {}, true, ErrorOutput::File, false},
        {"json into a file, folder, terminal", {"--json"}, true, ErrorOutput::Terminal, false},
        {"tree, one file, terminal", {}, false, ErrorOutput::Terminal, false},
        {"schema tree, folder, terminal", {"--schema"}, true, ErrorOutput::Terminal, true},
        {"schema json into a file, folder, terminal", {"--schema", "--json"}, true, ErrorOutput::Terminal, false},
        {"xmlns table, folder, terminal", {"--xmlns"}, true, ErrorOutput::Terminal, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto arguments = c.options;
        arguments.push_back(c.wholeFolder ? folder.Path().string() : (folder / "Lib0.dll").string());
        const ToolRun run = RunDump(arguments, c.errorOutput);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Only the final count is looked for, so this string and the loop that writes Lib0 to
        // Lib11 must change together. The comparison works both ways: a missing count fails where
        // shown is true, and a present one where it is false.
        EXPECT_EQ(run.err.find("12/12 files") != std::string::npos, c.shown) << run.err;
        // An earlier count such as 3/12 files would slip past the check above, so a run without
        // progress must leave standard error empty.
        if (!c.shown) {
            EXPECT_EQ(run.err, "");
        }
    }
}

} // namespace
} // namespace Orvendal::Testing
