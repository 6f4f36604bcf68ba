// What a folder scan and the command line may meet: pipes and devices, links to nothing, names that are
// not UTF-8, trees deeper than a path can name. Each is read or reported; nothing blocks or is dropped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/tools/Fixtures.h"
#include "tests/tools/ModelCheck.h"
#include "Orvendal/metadata/CorElementType.h"
#include "tests/tools/RunTool.h"
#include "tests/hardening/DeepFolders.h"

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileNotFound = "2147942402";
constexpr const char* kFailed = "2147500037";

void WriteAssembly(const fs::path& file, std::string_view name)
{
    AssemblyFixture a(name);
    a.Writer().TypeDef(tdPublic, "Small", "Type", a.Object());
    a.Save(file);
}

TEST(DumpFileSystem, APipeOrADeviceIsNotARegularFile)
{
    const TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe.dll").c_str(), 0600), 0);
    const struct {
        fs::path path;
        const char* message;
    } cases[] = {
        {folder / "pipe.dll", "not a regular file: a FIFO"},
        {"/dev/null", "not a regular file: a device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.native());
        const ToolRun run = RunDump({"--json", c.path.string()});
        EXPECT_EQ(run.exitCode, 1);
        const auto lines = ParseLines(run.out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["error"].text, c.message);
        EXPECT_EQ(lines[0]["hresult"].text, kFailed);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(DumpFileSystem, AFolderScanReportsWhatItCannotRead)
{
    const TempFolder folder;
    WriteAssembly(folder / "a.dll", "A");
    fs::create_symlink("nowhere.dll", folder / "gone.dll");
    fs::create_symlink("nowhere.txt", folder / "notes.txt");  // no assembly's name: not looked at
    ASSERT_EQ(::mkfifo((folder / "pipe.winmd").c_str(), 0600), 0);

    const ToolRun run = RunDump({"--json", folder.Path().string()});
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0]["file"].text, (folder / "a.dll").string());
    EXPECT_EQ(lines[0]["name"].text, "A");
    EXPECT_EQ(lines[1]["file"].text, (folder / "gone.dll").string());
    EXPECT_EQ(lines[1]["hresult"].text, kFileNotFound);
    EXPECT_EQ(lines[1]["error"].text, "file not found: no file at the path: a symbolic link to a missing file");
    EXPECT_EQ(lines[2]["file"].text, (folder / "pipe.winmd").string());
    EXPECT_EQ(lines[2]["hresult"].text, kFailed);
    EXPECT_EQ(lines[2]["error"].text, "not a regular file: a FIFO");
    EXPECT_EQ(Lines(run.err).size(), 2u) << run.err;
}

// x\xFF.dll and x\xEF\xBF\xBD.dll (its name with U+FFFD) are two files: each is listed once and read as
// itself. Printed paths are valid UTF-8, so both show as "x\uFFFD.dll"; their assemblies tell them apart.
TEST(DumpFileSystem, NamesThatAreNotUtf8AreReadAsThemselves)
{
    const TempFolder folder;
    WriteAssembly(folder / "x\xFF.dll", "Raw");
    WriteAssembly(folder / "x\xEF\xBF\xBD.dll", "Twin");

    const ToolRun scan = RunDump({"--json", folder.Path().string()});
    EXPECT_EQ(scan.exitCode, 0) << scan.err;
    const auto lines = ParseLines(scan.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["name"].text, "Twin");  // 0xEF sorts before 0xFF
    EXPECT_EQ(lines[1]["name"].text, "Raw");

    const ToolRun one = RunDump({"--json", (folder / "x\xFF.dll").string()});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(ParseLines(one.out).size(), 1u);
    EXPECT_EQ(ParseLines(one.out)[0]["name"].text, "Raw");
}

// A tree deeper than PATH_MAX can name: its file is listed and read like any other.
TEST(DumpFileSystem, ATreeDeeperThanAPathCanNameIsWalkedWhole)
{
    constexpr int kDepth = 3000;
    if (!Hardening::AllowOpenFiles(kDepth + 64))
        GTEST_SKIP() << "this system allows fewer open files than the walk needs";
    const TempFolder folder;
    const fs::path deepest = Hardening::MakeDeepFolders(folder.Path(), kDepth);
    AssemblyFixture a("Deep");
    const auto image = a.Writer().Build();
    Hardening::WriteInDeepest(folder.Path(), kDepth, "deep.dll", std::string(image.begin(), image.end()));

    const ToolRun run = RunDump({"--json", folder.Path().string()});
    EXPECT_EQ(run.exitCode, 0) << run.err.substr(0, 500);
    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["file"].text, (deepest / "deep.dll").string());
    EXPECT_EQ(lines[0]["name"].text, "Deep");
    Hardening::RemoveDeepFolders(folder.Path(), kDepth);
}

} // namespace
} // namespace Orvendal::Testing
