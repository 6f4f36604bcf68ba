/*
 * Checks how a workspace finds, opens, shares and reopens files. Each test writes small assemblies
 * into a scratch folder, makes a workspace over some of them, and asks for assemblies, types or
 * references. Failures are expected as null results together with entries in Diagnostics, not as
 * exceptions. The refresh tests change files on disk between two questions and compare Import
 * pointers to tell a file opened again from one taken over. Objects from before a refresh stay in
 * use, because they must go on answering as they did.
 */
#include "tests/xaml/XamlTestSupport.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/Workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;
using Xaml::Workspace;

TEST(WorkspaceIdentity, GivesNameVersionCultureAndWindowsRuntime)
{
    ScratchFolder folder;
    Library("Demo.Controls", {1, 2, 3, 4}, "de-DE").Save(folder.Make("Demo.Controls.dll"));
    Library("Plain").Save(folder.Make("Plain.winmd"));

    Workspace workspace({folder.Path() / "Demo.Controls.dll", folder.Path() / "Plain.winmd"});
    const auto controls = workspace.GivenAssembly(0);
    const auto plain = workspace.GivenAssembly(1);
    ASSERT_TRUE(controls && plain);
    EXPECT_EQ(controls->Name(), "Demo.Controls");
    EXPECT_EQ(controls->Version(), "1.2.3.4");
    EXPECT_EQ(controls->Culture(), std::optional<std::string>("de-DE"));
    EXPECT_FALSE(controls->IsWindowsRuntime());
    EXPECT_EQ(plain->Name(), "Plain");
    EXPECT_EQ(plain->Version(), "1.0.0.0");
    EXPECT_EQ(plain->Culture(), std::nullopt);
    EXPECT_TRUE(plain->IsWindowsRuntime());
    EXPECT_EQ(controls->PathText(), (folder.Path() / "Demo.Controls.dll").string());
    // An index past the given files is answered with null and, as the next check shows, leaves no
    // diagnostic.
    EXPECT_EQ(workspace.GivenAssembly(2), nullptr);
    EXPECT_TRUE(workspace.Diagnostics().empty());
}

// Where a reference is found: beside the referring file first, then each search folder in order; in each
// folder NAME.dll, NAME.winmd, NAME.exe; the first that opens with exactly that assembly name.
struct ReferenceCase {
    const char* title;
    std::vector<std::pair<const char*, const char*>> files; // relative path, assembly name ("" damaged)
    const char* resolved;                                   // relative path, or null
    // Whether a file that cannot be opened must be reported. This is independent of resolved: a
    // damaged file may be passed over for a good one, or be the sole candidate.
    bool damagedReported;
};

class ReferenceLookup : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceLookup, FindsTheFirstThatOpensWithTheExactName)
{
    const ReferenceCase& c = GetParam();
    ScratchFolder folder;
    ImageWriter app = Library("App");
    app.AssemblyRef("Lib", {2, 0, 1, 0});
    app.Save(folder.Make("app/App.dll"));
    for (const auto& [relative, name] : c.files) {
        // An empty assembly name stands for a file that cannot be opened.
        if (*name == '\0')
            WriteDamagedFile(folder.Make(relative));
        else
            Library(name).Save(folder.Make(relative));
    }

    // Both search folders are passed in every case, even where the case puts no file in them; that
    // must not produce a diagnostic. A folder named elsewhere is not among them, so a file there
    // must stay unfound.
    Workspace workspace({folder.Path() / "app" / "App.dll"}, {folder.Path() / "first", folder.Path() / "second"});
    const auto app0 = workspace.GivenAssembly(0);
    ASSERT_TRUE(app0);
    const auto& references = app0->AssemblyRefs();
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0].name, "Lib");
    EXPECT_EQ(references[0].version, "2.0.1.0");
    const std::optional<std::string> expected =
        c.resolved ? std::optional<std::string>(folder.Path().string() + "/" + c.resolved) : std::nullopt;
    EXPECT_EQ(references[0].resolved, expected) << c.title;

    bool damagedReported = false, missingReported = false;
    for (const auto& diagnostic : workspace.Diagnostics()) {
        // Calling rfind with position 0 tests for a prefix. Any diagnostic that does not start
        // this way is counted as the report of a damaged file, so an unexpected one fails the
        // cases that expect none.
        if (diagnostic.message.rfind("reference Lib ", 0) == 0) {
            missingReported = true;
            // A missing reference is reported against the file that refers to it, since there is
            // no path to give for the file sought.
            EXPECT_EQ(diagnostic.path, app0->PathText());
            EXPECT_EQ(diagnostic.hresult, HRESULT_FILE_NOT_FOUND);
        } else {
            damagedReported = true;
            EXPECT_LT(diagnostic.hresult, 0) << diagnostic.message;
        }
    }
    EXPECT_EQ(damagedReported, c.damagedReported) << c.title;
    // Exactly the cases without a resolved path must report the reference missing. With one
    // damaged candidate and nothing else, both kinds of report are expected.
    EXPECT_EQ(missingReported, c.resolved == nullptr) << c.title;
}

// Test names may not contain spaces or dots, so the cases are named Case0 to Case7 by position,
// and the title is printed on failure instead. In Case3, app/Lib.dll holds the assembly lib and is
// passed over, and the search goes on to app/Lib.winmd in the same folder before it tries any
// other.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceLookup,
    ::testing::Values(ReferenceCase{"beside before the search folders",
                                    {{"app/Lib.dll", "Lib"}, {"first/Lib.dll", "Lib"}},
                                    "app/Lib.dll",
                                    false},
                      ReferenceCase{"search folders in order",
                                    {{"second/Lib.dll", "Lib"}, {"first/Lib.exe", "Lib"}},
                                    "first/Lib.exe",
                                    false},
                      ReferenceCase{".dll before .winmd before .exe",
                                    {{"first/Lib.exe", "Lib"}, {"first/Lib.winmd", "Lib"}, {"first/Lib.dll", "Lib"}},
                                    "first/Lib.dll",
                                    false},
                      ReferenceCase{"a name that differs in case is another assembly",
                                    {{"app/Lib.dll", "lib"}, {"app/Lib.winmd", "Lib"}},
                                    "app/Lib.winmd",
                                    false},
                      ReferenceCase{"a file of another assembly is passed over",
                                    {{"app/Lib.dll", "Other"}, {"second/Lib.dll", "Lib"}},
                                    "second/Lib.dll",
                                    false},
                      ReferenceCase{"a damaged file is reported and passed over",
                                    {{"app/Lib.dll", ""}, {"first/Lib.dll", "Lib"}},
                                    "first/Lib.dll",
                                    true},
                      ReferenceCase{"a damaged file alone", {{"app/Lib.dll", ""}}, nullptr, true},
                      ReferenceCase{"nowhere", {{"elsewhere/Lib.dll", "Lib"}}, nullptr, false}),
    [](const ::testing::TestParamInfo<ReferenceCase>& param) { return "Case" + std::to_string(param.index); });

TEST(WorkspaceReferences, AFileGivenWithoutAFolderIsBesideDot)
{
    ScratchFolder folder;
    ImageWriter app = Library("App");
    app.AssemblyRef("Lib");
    app.Save(folder.Make("App.dll"));
    Library("Lib").Save(folder.Make("Lib.dll"));

    // The current folder belongs to the whole process, so it is put back before the checks run and
    // before the scratch folder goes away.
    const fs::path before = fs::current_path();
    fs::current_path(folder.Path());
    // The result is carried out of the block, which ends the workspace while its relative path
    // still holds. Inside, a plain condition is used rather than ASSERT_TRUE, which would return
    // from the test without restoring the folder.
    std::optional<std::string> resolved;
    {
        Workspace workspace({"App.dll"});
        if (const auto app0 = workspace.GivenAssembly(0); app0 && app0->AssemblyRefs().size() == 1)
            resolved = app0->AssemblyRefs()[0].resolved;
    }
    fs::current_path(before);
    // App.dll has no parent folder in its path, so the folder beside it is written as a dot.
    EXPECT_EQ(resolved, std::optional<std::string>("./Lib.dll"));
}

TEST(WorkspaceFiles, AFileReachedByTwoPathsOpensOnce)
{
    ScratchFolder folder;
    ImageWriter app = Library("App");
    app.AssemblyRef("Lib");
    app.Save(folder.Make("app/App.dll"));
    Library("Lib").Save(folder.Make("lib/Lib.dll"));

    // The first two paths name one file, the second by a detour through app/.., and the search
    // folder takes the same detour. Sharing therefore has to go by the file and not by the text of
    // its path.
    Workspace workspace({folder.Path() / "lib" / "Lib.dll", folder.Path() / "app" / ".." / "lib" / "Lib.dll",
                         folder.Path() / "app" / "App.dll"},
                        {folder.Path() / "app" / ".." / "lib"});
    const auto lib = workspace.GivenAssembly(0);
    ASSERT_TRUE(lib);
    EXPECT_EQ(workspace.GivenAssembly(1).get(), lib.get());
    EXPECT_EQ(workspace.FindAssembly("Lib").get(), lib.get());
    const auto appAssembly = workspace.GivenAssembly(2);
    ASSERT_TRUE(appAssembly);
    ASSERT_EQ(appAssembly->AssemblyRefs().size(), 1u);
    // The path found is reported as found, though the file opened before under another one.
    EXPECT_EQ(appAssembly->AssemblyRefs()[0].resolved, (folder.Path() / "app" / ".." / "lib").string() + "/Lib.dll");
    EXPECT_TRUE(workspace.Diagnostics().empty());
}

TEST(WorkspaceFiles, MissingAndDamagedGivenFilesAreDiagnosticsNotFailures)
{
    ScratchFolder folder;
    WriteDamagedFile(folder.Make("Damaged.dll"));
    Library("Good").Save(folder.Make("Good.dll"));
    // The model refuses a file with two public types of one name.
    ImageWriter twice = Library("Twice");
    PublicClass(twice, "N", "T");
    PublicClass(twice, "N", "T");
    twice.Save(folder.Make("Twice.dll"));
    const fs::path missing = folder.Path() / "Missing.dll";
    const fs::path damaged = folder.Path() / "Damaged.dll";
    const fs::path duplicate = folder.Path() / "Twice.dll";

    // The good file stands between the bad ones, to show that a failure before or after it does
    // not affect it or shift the indexes.
    Workspace workspace({missing, damaged, folder.Path() / "Good.dll", duplicate});
    EXPECT_EQ(workspace.GivenAssembly(0), nullptr);
    EXPECT_EQ(workspace.GivenAssembly(1), nullptr);
    EXPECT_EQ(workspace.GivenAssembly(0), nullptr); // asked again: reported once
    ASSERT_TRUE(workspace.GivenAssembly(2));
    EXPECT_EQ(workspace.GivenAssembly(3), nullptr);
    // Questions that go through all given files must also cope with those that did not open, and
    // add no further diagnostics.
    EXPECT_EQ(workspace.FindType("Nothing.Here"), nullptr);
    EXPECT_TRUE(workspace.XmlNamespaces().empty());

    const auto diagnostics = workspace.Diagnostics();
    // One entry for each bad file, in the order they were asked for, although the missing file was
    // asked for twice.
    ASSERT_EQ(diagnostics.size(), 3u);
    EXPECT_EQ(diagnostics[0].path, missing.string());
    EXPECT_EQ(diagnostics[0].hresult, HRESULT_FILE_NOT_FOUND);
    EXPECT_EQ(diagnostics[1].path, damaged.string());
    // A negative HRESULT is a failure code. The exact value is checked just for the missing file.
    EXPECT_LT(diagnostics[1].hresult, 0);
    EXPECT_FALSE(diagnostics[1].message.empty());
    EXPECT_EQ(diagnostics[2].path, duplicate.string());
    EXPECT_LT(diagnostics[2].hresult, 0);
}

TEST(WorkspaceFiles, FindAssemblyTakesAGivenFileBeforeTheSearchFolders)
{
    ScratchFolder folder;
    Library("Lib", {1, 0, 0, 0}).Save(folder.Make("given/Renamed.dll"));
    Library("Lib", {2, 0, 0, 0}).Save(folder.Make("search/Lib.dll"));
    Library("Only").Save(folder.Make("search/Only.winmd"));

    Workspace workspace({folder.Path() / "given" / "Renamed.dll"}, {folder.Path() / "search"});
    const auto lib = workspace.FindAssembly("Lib");
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->Version(), "1.0.0.0");
    const auto only = workspace.FindAssembly("Only");
    ASSERT_TRUE(only);
    EXPECT_EQ(only->PathText(), (folder.Path() / "search").string() + "/Only.winmd");
    EXPECT_EQ(workspace.FindAssembly("only"), nullptr);
    // The argument is a name and not a path: joined to the search folder, this text would lead to
    // the existing Only.winmd, yet the answer must be null.
    EXPECT_EQ(workspace.FindAssembly("../search/Only"), nullptr);
}

TEST(WorkspaceRefresh, ReopensChangedFilesAndKeepsWhatWasHandedOut)
{
    ScratchFolder folder;
    const fs::path libPath = folder.Make("Lib.dll");
    const fs::path keptPath = folder.Make("Kept.dll");
    {
        ImageWriter lib = Library("Lib");
        PublicClass(lib, "N", "Before");
        lib.Save(libPath);
        ImageWriter kept = Library("Kept");
        PublicClass(kept, "K", "Stays");
        kept.Save(keptPath);
    }
    Workspace workspace({libPath, keptPath});
    const auto before = workspace.FindType("N.Before");
    const auto keptBefore = workspace.GivenAssembly(1);
    ASSERT_TRUE(before && keptBefore);
    // The Import pointer serves as the identity of an opened file. Since keptBefore stays alive,
    // its address cannot be reused, and the comparison after the refresh is meaningful.
    const auto* keptImport = keptBefore->Import();

    {
        // The new file replaces the old one while before still refers to the old contents, so the
        // rewrite must work with the earlier generation in use.
        ImageWriter lib = Library("Lib", {2, 0, 0, 0});
        PublicClass(lib, "N", "After");
        PublicClass(lib, "N", "AndAnother");
        lib.Save(libPath);
    }
    workspace.Refresh();

    EXPECT_EQ(workspace.FindType("N.Before"), nullptr);
    const auto after = workspace.FindType("N.After");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Assembly().Version(), "2.0.0.0");
    // What was handed out answers from its own generation.
    EXPECT_EQ(before->FullName(), "N.Before");
    EXPECT_EQ(before->Assembly().Version(), "1.0.0.0");
    EXPECT_EQ(FullNames(before->Assembly().Types()), std::vector<std::string>{"N.Before"});
    // An unchanged file is taken over, its facts made again.
    const auto keptAfter = workspace.GivenAssembly(1);
    ASSERT_TRUE(keptAfter);
    // The assembly object is new while the import below it is the same: facts that may depend on
    // other files are made again, but the unchanged file is not opened again.
    EXPECT_NE(keptAfter.get(), keptBefore.get());
    EXPECT_EQ(keptAfter->Import(), keptImport);
    EXPECT_NE(after->Assembly().Import(), before->Assembly().Import());
}

TEST(WorkspaceRefresh, ATouchedFileOfTheSameSizeIsReopened)
{
    ScratchFolder folder;
    const fs::path libPath = folder.Make("Lib.dll");
    ImageWriter lib = Library("Lib");
    PublicClass(lib, "N", "T");
    lib.Save(libPath);

    Workspace workspace({libPath});
    const auto first = workspace.GivenAssembly(0);
    ASSERT_TRUE(first);
    // Contents and size stay the same, so the time is the one sign of change. Ten seconds is a
    // step that a file system with coarse timestamps still records.
    fs::last_write_time(libPath, fs::last_write_time(libPath) + std::chrono::seconds(10));
    workspace.Refresh();
    const auto second = workspace.GivenAssembly(0);
    ASSERT_TRUE(second);
    EXPECT_NE(second->Import(), first->Import());

    // A file that could not be opened is looked for again.
    fs::remove(libPath);
    workspace.Refresh();
    EXPECT_EQ(workspace.GivenAssembly(0), nullptr);
    // The same writer saves the file once more. A null answer after the file was removed is not
    // final: the next Refresh has to try the path again.
    lib.Save(libPath);
    workspace.Refresh();
    EXPECT_TRUE(workspace.GivenAssembly(0));
}

TEST(WorkspaceRefresh, AReferenceRebuiltIsReadAgain)
{
    ScratchFolder folder;
    ImageWriter app = Library("App");
    // App.dll refers to a type that Lib.dll does not define yet. The token is passed through
    // FinalToken before it is looked up in the saved file.
    const mdTypeRef added = app.TypeRef(app.AssemblyRef("Lib"), "N", "Added");
    app.Save(folder.Make("App.dll"));
    Library("Lib").Save(folder.Make("Lib.dll"));

    Workspace workspace({folder.Path() / "App.dll"});
    const auto before = workspace.GivenAssembly(0);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->ResolveType(app.FinalToken(added)), nullptr);

    ImageWriter lib = Library("Lib", {1, 1, 0, 0});
    PublicClass(lib, "N", "Added");
    // App.dll itself is left untouched. After the refresh its reference must still be resolved
    // anew, so an earlier null answer must not be carried over with the unchanged file.
    lib.Save(folder.Path() / "Lib.dll");
    workspace.Refresh();

    const auto after = workspace.GivenAssembly(0);
    ASSERT_TRUE(after);
    const Xaml::XamlType* type = after->ResolveType(app.FinalToken(added));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Assembly().Version(), "1.1.0.0");
    // The earlier assembly keeps its earlier answer, even though the type now exists on disk.
    EXPECT_EQ(before->ResolveType(app.FinalToken(added)), nullptr);
}

TEST(WorkspaceLifetime, HandedOutObjectsOutliveTheWorkspace)
{
    ScratchFolder folder;
    ImageWriter lib = Library("Lib");
    PublicClass(lib, "N", "T");
    lib.Save(folder.Make("Lib.dll"));

    // Declared outside the block so that it is the one object still held once the workspace is
    // destroyed; it has to keep its assembly alive by itself.
    std::shared_ptr<const Xaml::XamlType> type;
    {
        Workspace workspace({folder.Path() / "Lib.dll"});
        type = workspace.FindType("N.T");
    }
    ASSERT_TRUE(type);
    EXPECT_EQ(type->FullName(), "N.T");
    EXPECT_EQ(type->Assembly().Name(), "Lib");
    // Comparing addresses shows that the assembly still holds this very type object and does not
    // make a second one for the same name.
    EXPECT_EQ(type->Assembly().FindType("N.T"), type.get());
}

} // namespace
} // namespace Orvendal::Testing
