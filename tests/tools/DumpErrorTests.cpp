// Files that cannot be read, folders that mix them with good ones, and command lines the tool refuses.
#include <gtest/gtest.h>

#include <fstream>

#include "Fixtures.h"
#include "ModelCheck.h"
#include "Orvendal/metadata/CorElementType.h"
#include "RunTool.h"

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;

void WriteSmallAssembly(const fs::path& file, std::string_view name)
{
    AssemblyFixture a(name);
    a.Writer().TypeDef(tdPublic, "Small", "Type", a.Object());
    a.Save(file);
}

void WriteText(const fs::path& file, std::string_view text)
{
    std::ofstream(file, std::ios::binary) << text;
}

struct FailureCase {
    const char* what;
    std::string file;  // under the test's folder
    bool makeTextFile;
    std::uint32_t hresult;
};

TEST(DumpErrors, FileThatCannotBeOpenedIsReportedWithItsHResult)
{
    const FailureCase cases[] = {
        {"missing file", "missing.dll", false, 0x80070002},
        {"not an assembly", "notes.dll", true, 0x8007000B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder folder;
        const fs::path file = folder / c.file;
        if (c.makeTextFile)
            WriteText(file, "just some text, not a PE image\n");
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", c.hresult);

        const ToolRun json = RunDump({"--json", file.string()});
        EXPECT_EQ(json.exitCode, 1);
        const auto lines = ParseLines(json.out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].Keys(), (std::vector<std::string>{"file", "error", "hresult"}));
        EXPECT_EQ(lines[0]["file"].text, file.string());
        EXPECT_EQ(lines[0]["hresult"].text, std::to_string(c.hresult));
        EXPECT_FALSE(lines[0]["error"].text.empty());
        EXPECT_NE(json.err.find(file.string()), std::string::npos) << json.err;
        EXPECT_NE(json.err.find(hex), std::string::npos) << json.err;
        EXPECT_NE(json.err.find(lines[0]["error"].text), std::string::npos) << json.err;

        const ToolRun tree = RunDump({file.string()});
        EXPECT_EQ(tree.exitCode, 1);
        EXPECT_EQ(tree.out, "");
        EXPECT_EQ(tree.err, json.err);
    }
}

TEST(DumpErrors, FolderScanGoesOnPastABadFile)
{
    const TempFolder folder;
    WriteSmallAssembly(folder / "a.dll", "A");
    WriteText(folder / "b.DLL", "MZ but nothing after it");
    WriteText(folder / "c.txt", "not looked at");
    fs::create_directory(folder / "sub");
    WriteSmallAssembly(folder / "sub" / "d.winmd", "D");
    WriteSmallAssembly(folder / "sub" / "e.Exe", "E");

    const ToolRun run = RunDump({"--json", folder.Path().string()});
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["file"].text, (folder / "a.dll").string());
    EXPECT_EQ(lines[1]["file"].text, (folder / "b.DLL").string());
    EXPECT_EQ(lines[1]["hresult"].text, std::to_string(0x8007000Bu));
    EXPECT_EQ(lines[2]["file"].text, (folder / "sub" / "d.winmd").string());
    EXPECT_EQ(lines[3]["file"].text, (folder / "sub" / "e.Exe").string());
    ExpectFileMatchesModel(lines[0], folder / "a.dll");
    ExpectFileMatchesModel(lines[2], folder / "sub" / "d.winmd");
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("b.DLL"), std::string::npos);
}

TEST(DumpErrors, SymbolicLinkLoopIsScannedOnce)
{
    const TempFolder folder;
    fs::create_directory(folder / "lib");
    WriteSmallAssembly(folder / "lib" / "a.dll", "A");
    fs::create_directory_symlink("..", folder / "lib" / "loop");

    const ToolRun run = RunDump({"--json", folder.Path().string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["file"].text, (folder / "lib" / "a.dll").string());
}

struct UsageCase {
    const char* what;
    std::vector<std::string> arguments;
};

TEST(DumpErrors, UsageErrorsExitWithTwo)
{
    const UsageCase cases[] = {
        {"no path", {}},
        {"unknown option", {"--colour", "x.dll"}},
        {"jobs of zero", {"--jobs", "0", "x.dll"}},
        {"jobs not a number", {"--jobs=many", "x.dll"}},
        {"jobs without a value", {"x.dll", "--jobs"}},
        {"reference without link", {"--reference", ".", "x.dll"}},
        {"reference that is no folder", {"--link", "--reference", "/no/such/folder", "x.dll"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = RunDump(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    }
}

TEST(DumpErrors, HelpExplainsEveryOption)
{
    const ToolRun run = RunDump({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"--json", "--jobs", "--link", "--schema", "--xmlns", "--reference", "--help", "Exit status"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    EXPECT_NE(run.out.find("orvendal-dump --link"), std::string::npos) << "an example";
}

} // namespace
} // namespace Orvendal::Testing
