// Files that cannot be read, folders that mix them with good ones, and command lines the tool refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <cstdlib>
#include <functional>

#include "tests/tools/Fixtures.h"
#include "tests/tools/ModelCheck.h"
#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/HResultText.h"
#include "Orvendal/metadata/HResults.h"
#include "tests/tools/RunTool.h"
#include "testing/writer/Emit.h"

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;

// Makes a file the tool can read in full: one public type, Small.Type, derived from Object. Tests
// use it for the good file that stands beside a bad one, or as the base of a file that is
// stretched afterwards.
void WriteSmallAssembly(const fs::path& file, std::string_view name)
{
    AssemblyFixture a(name);
    a.Writer().TypeDef(tdPublic, "Small", "Type", a.Object());
    a.Save(file);
}

// Binary mode writes the bytes unchanged on each platform. The stream is a temporary, closed at
// the end of the statement, so the file is complete before the tool is started.
void WriteText(const fs::path& file, std::string_view text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// One path that cannot be opened as an assembly, with the code expected for it. With makeTextFile
// false nothing is written, so the path stays missing.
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
        // "0x", eight digits and the final null take 11 of the 16 bytes.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", c.hresult);

        const ToolRun json = RunDump({"--json", file.string()});
        EXPECT_EQ(json.exitCode, 1);
        const auto lines = ParseLines(json.out);
        // An ASSERT leaves the whole test, not just this round of the loop; without it lines[0]
        // would be read from an empty vector.
        ASSERT_EQ(lines.size(), 1u);
        // The keys are compared as an ordered list, so a failed file must show these three in this
        // order and no others, such as a name or types.
        EXPECT_EQ(lines[0].Keys(), (std::vector<std::string>{"file", "error", "hresult"}));
        EXPECT_EQ(lines[0]["file"].text, file.string());
        // JSON carries the code as an unsigned decimal, while stderr shows it in hex: 0x80070002
        // is 2147942402 here and "0x80070002" there.
        EXPECT_EQ(lines[0]["hresult"].text, std::to_string(c.hresult));
        EXPECT_FALSE(lines[0]["error"].text.empty());
        EXPECT_NE(json.err.find(file.string()), std::string::npos) << json.err;
        EXPECT_NE(json.err.find(hex), std::string::npos) << json.err;
        EXPECT_NE(json.err.find(lines[0]["error"].text), std::string::npos) << json.err;

        const ToolRun tree = RunDump({file.string()});
        EXPECT_EQ(tree.exitCode, 1);
        // Without --json a failed file leaves nothing on stdout, and stderr must be the same text
        // in both modes.
        EXPECT_EQ(tree.out, "");
        EXPECT_EQ(tree.err, json.err);
    }
}

// The names also cover extensions in mixed case (.DLL, .Exe), a .winmd and a subfolder. One bad
// file among four sets the exit code to 1 but must not cost the others their lines.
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
    // a.dll, b.DLL, d.winmd and e.Exe give one line each; c.txt gives none, not even an error. The
    // checks below by index also fix the order: the folder's own files by name, then those in sub.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["file"].text, (folder / "a.dll").string());
    EXPECT_EQ(lines[1]["file"].text, (folder / "b.DLL").string());
    EXPECT_EQ(lines[1]["hresult"].text, std::to_string(0x8007000Bu));
    EXPECT_EQ(lines[2]["file"].text, (folder / "sub" / "d.winmd").string());
    EXPECT_EQ(lines[3]["file"].text, (folder / "sub" / "e.Exe").string());
    ExpectFileMatchesModel(lines[0], folder / "a.dll");
    ExpectFileMatchesModel(lines[2], folder / "sub" / "d.winmd");
    // Only b.DLL may be reported; a second line would mean that c.txt or a good file was
    // complained about.
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("b.DLL"), std::string::npos);
}

TEST(DumpErrors, SymbolicLinkLoopIsScannedOnce)
{
    const TempFolder folder;
    fs::create_directory(folder / "lib");
    WriteSmallAssembly(folder / "lib" / "a.dll", "A");
    // The target is relative to lib, so loop leads back to the test's folder. A walk that followed
    // it without a check would find a.dll again as lib/loop/lib/a.dll, and so on.
    fs::create_directory_symlink("..", folder / "lib" / "loop");

    const ToolRun run = RunDump({"--json", folder.Path().string()});
    // The loop is passed over silently: it is not an error and does not change the exit code.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["file"].text, (folder / "lib" / "a.dll").string());
}

// A file that opens but fails a later read is printed all the same, with the type that failed marked.
TEST(DumpErrors, ATypeWhoseBaseCannotBeReadIsMarkedAndTheFileStillPrinted)
{
    const TempFolder folder;
    AssemblyFixture a("Partly");
    a.Writer().TypeDef(tdPublic, "N", "Good", a.Object());
    a.Writer().TypeDef(tdPublic, "N", "Broken", TokenFromRid(99, mdtTypeRef));  // no TypeRef row 99
    a.Save(folder / "partly.dll");

    const ToolRun json = RunDump({"--json", (folder / "partly.dll").string()});
    // The exit code is 1 although the file's line is printed, so a caller can tell a partial
    // result from a whole one.
    EXPECT_EQ(json.exitCode, 1);
    const auto lines = ParseLines(json.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["name"].text, "Partly");
    // A type that was read has exactly the usual keys, so the mere presence of "error" marks one
    // that failed.
    EXPECT_EQ(TypeNamed(lines[0], "N.Good").Keys(), kTypeKeys);
    const JsonValue& broken = TypeNamed(lines[0], "N.Broken");
    std::vector<std::string> failedKeys = kTypeKeys;
    // The two extra keys must come after the usual ones, in this order.
    failedKeys.insert(failedKeys.end(), {"error", "hresult"});
    EXPECT_EQ(broken.Keys(), failedKeys);
    EXPECT_EQ(broken["hresult"].text, std::to_string(0x80131130u));
    EXPECT_EQ(broken["error"].text, "base type: " + DescribeHResult(CLDB_E_RECORD_NOTFOUND));
    EXPECT_TRUE(broken["externalParent"]["name"].IsNull());
    EXPECT_EQ(Lines(json.err).size(), 1u) << json.err;
    EXPECT_NE(json.err.find("cannot read type N.Broken of " + (folder / "partly.dll").string() + ": 0x80131130"),
              std::string::npos)
        << json.err;

    const ToolRun tree = RunDump({(folder / "partly.dll").string()});
    EXPECT_EQ(tree.exitCode, 1);
    // The match stops at the opening bracket, so the layout and the code are fixed here but not
    // the wording of the description.
    EXPECT_NE(tree.out.find("  N.Broken\n    base        (none)\n    content     (none)\n    error       0x80131130 ("),
              std::string::npos)
        << tree.out;
    EXPECT_EQ(tree.err, json.err);
}

// A way to make a bad file, and a part of the message it must give. The writer is a std::function
// because one case captures an image built beforehand.
struct MessageCase {
    const char* what;
    std::function<void(const fs::path&)> write;
    std::uint32_t hresult;
    const char* says;
};

// Each message names what went wrong.
TEST(DumpErrors, MessagesSayWhatWentWrong)
{
    // Built once, before the table, because the case that cuts it short holds it by reference and
    // runs only in the loop below.
    const auto wholeImage = [] {
        AssemblyFixture a("Whole");
        a.Writer().TypeDef(tdPublic, "N", "T", a.Object());
        return a.Writer().Build();
    }();
    const MessageCase cases[] = {
        {"two public types with empty names",
         [](const fs::path& file) {
             AssemblyFixture a("Empty");
             a.Writer().TypeDef(tdPublic, "", "", a.Object());
             // Same empty namespace and name as the line above: this second row is what makes the
             // name a duplicate.
             a.Writer().TypeDef(tdPublic, "", "", a.Object());
             a.Save(file);
         },
         0x80070057, "duplicate type name \"\""},
        {"a PE image cut short",
         [&](const fs::path& file) {
             // Writes only the first half of the bytes: an image of 2,048 would leave a file of
             // 1,024 with its start intact.
             std::ofstream(file, std::ios::binary)
                 .write(reinterpret_cast<const char*>(wholeImage.data()), static_cast<std::streamsize>(wholeImage.size() / 2));
         },
         0x8007000B, "a PE image cut short"},
        {"only the DOS header's magic", [](const fs::path& file) { WriteText(file, "MZ"); }, 0x8007000B,
         "a PE image cut short"},
        {"no PE image at all", [](const fs::path& file) { WriteText(file, "just some text, not a PE image, of some length\n"); },
         0x8007000B, "not a PE image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder folder;
        c.write(folder / "file.dll");
        const ToolRun run = RunDump({"--json", (folder / "file.dll").string()});
        EXPECT_EQ(run.exitCode, 1);
        const auto lines = ParseLines(run.out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["hresult"].text, std::to_string(c.hresult));
        EXPECT_NE(lines[0]["error"].text.find(c.says), std::string::npos) << lines[0]["error"].text;
    }
}

// Running out of memory on a file names that file, with the code for it.
TEST(DumpErrors, OutOfMemoryNamesTheFile)
{
    if (!MemoryLimitsApply())
        GTEST_SKIP() << "a sanitized build cannot run under a limit of its address space";
    const TempFolder folder;
    // The good file comes first on the command line, so the test also shows that its line survives
    // the failure after it.
    WriteSmallAssembly(folder / "small.dll", "Small");
    // An image whose metadata says it fills 256 MB of its section: reading it needs them all, more than
    // the limit allows.
    AssemblyFixture large("Large");
    large.Writer().TypeDef(tdPublic, "Small", "Type", large.Object());
    BuiltImage image = large.Writer().BuildWithLayout();
    constexpr std::uint32_t kSize = 256u << 20;
    // The added bytes are zeros and really are in the file, so the sizes patched below do not
    // reach past its end.
    image.bytes.resize(kSize);
    // Each size is counted from the start of its own part, so all three end exactly at the end of
    // the file. With textOffset at 512, for example, the section would be 268,435,456 - 512 =
    // 268,434,944 bytes.
    Put32(image.bytes, image.layout.sectionHeaders + 8, kSize - image.layout.textOffset);  // VirtualSize
    Put32(image.bytes, image.layout.sectionHeaders + 16, kSize - image.layout.textOffset); // SizeOfRawData
    Put32(image.bytes, image.layout.cliHeader + 12, kSize - image.layout.metadataRoot);    // MetaData.Size
    std::ofstream(folder / "large.dll", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));

    const ToolRun run = RunDumpWithMemoryLimit({"--json", "--jobs", "1", (folder / "small.dll").string(),
                                                (folder / "large.dll").string()},
                                               192 * 1024);
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["name"].text, "Small");
    EXPECT_EQ(lines[1]["file"].text, (folder / "large.dll").string());
    EXPECT_EQ(lines[1]["hresult"].text, std::to_string(0x8007000Eu));
    EXPECT_NE(run.err.find("cannot read " + (folder / "large.dll").string() + ": 0x8007000E (out of memory)"),
              std::string::npos)
        << run.err;
}

// Only the headers and the metadata of an image are read: 256 MB after them (code, resources) cost no
// memory.
TEST(DumpErrors, BytesAfterTheMetadataAreNotRead)
{
    if (!MemoryLimitsApply())
        GTEST_SKIP() << "a sanitized build cannot run under a limit of its address space";
    const TempFolder folder;
    WriteSmallAssembly(folder / "tail.dll", "Tail");
    // Growing the file adds zeros at its end and leaves the sizes in its headers as they were, so
    // the new bytes belong to no metadata.
    fs::resize_file(folder / "tail.dll", 256u << 20);

    // The same limit as in the test before, where 256 MB of metadata did not fit. Loading or
    // mapping this file whole would fail in the same way, so exit code 0 shows that the tail was
    // left alone.
    const ToolRun run = RunDumpWithMemoryLimit({"--json", "--jobs", "1", (folder / "tail.dll").string()}, 192 * 1024);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["name"].text, "Tail");
}

// A file whose printed form is many times what it takes to read: 20,000 properties share one name of
// 1,000 control characters, each written as a six-byte escape. Reading it fits in the limit; printing it
// does not, and that failure too names the file.
TEST(DumpErrors, OutOfMemoryWhilePrintingNamesTheFile)
{
    if (!MemoryLimitsApply())
        GTEST_SKIP() << "a sanitized build cannot run under a limit of its address space";
    const TempFolder folder;
    AssemblyFixture a("Escapes");
    const auto type = a.Writer().TypeDef(tdPublic, "N", "Wide", a.Object());
    // Escaped, one name takes 1,000 * 6 = 6,000 bytes, so the 20,000 properties need 120,000,000
    // bytes for their names alone.
    const std::string name(1000, '\x01');
    for (int i = 0; i < 20000; ++i)
        a.Writer().Property(type, name, PropertyOf(ELEMENT_TYPE_STRING));
    a.Save(folder / "escapes.dll");
    // With the variable set to a path, the fixture is copied there before the run and so outlives
    // the temporary folder. An existing copy is replaced, so repeated runs do not fail on it.
    if (const char* keep = std::getenv("ORVENDAL_KEEP_FIXTURE"))
        fs::copy_file(folder / "escapes.dll", keep, fs::copy_options::overwrite_existing);

    const ToolRun run = RunDumpWithMemoryLimit({"--json", "--jobs", "1", (folder / "escapes.dll").string()}, 160 * 1024);
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = ParseLines(run.out);
    // Exactly one line, the error: no half-printed line for the file may reach stdout before it.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0]["file"].text, (folder / "escapes.dll").string());
    EXPECT_EQ(lines[0]["hresult"].text, std::to_string(0x8007000Eu));
    EXPECT_NE(run.err.find("cannot read " + (folder / "escapes.dll").string() + ": 0x8007000E (out of memory)"),
              std::string::npos)
        << run.err;
}

struct UsageCase {
    const char* what;
    std::vector<std::string> arguments;
};

TEST(DumpErrors, UsageErrorsExitWithTwo)
{
    // No test file is made for x.dll. Exit code 2, not the 1 of a file that cannot be read,
    // therefore shows that the command line itself was refused. In "jobs without a value" the
    // option stands last, since a following x.dll would be taken as its value.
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
        // A program that reads the JSON gets no line at all for a refused command; the hint to use
        // --help goes to stderr.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    }
}

TEST(DumpErrors, HelpExplainsEveryOption)
{
    const ToolRun run = RunDump({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // The list must grow with the tool's options: one that is missing here can go unexplained
    // without failing the test. "Exit status" is no option but a piece of text the help must also
    // contain.
    for (const char* option : {"--json", "--jobs", "--link", "--schema", "--xmlns", "--reference", "--help", "Exit status"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    EXPECT_NE(run.out.find("orvendal-dump --link"), std::string::npos) << "an example";
}

} // namespace
} // namespace Orvendal::Testing
