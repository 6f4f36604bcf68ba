#include "tests/xaml/XamlTestSupport.h"

#include "testing/faults/Wrappers.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/Workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;
using Xaml::Workspace;

// stem followed by the number (appended: g++ 12 at -O3 warns wrongly about a short literal plus a string).
std::string Numbered(std::string_view stem, std::size_t number)
{
    std::string text(stem);
    text += std::to_string(number);
    return text;
}

// A first lookup in a file whose rows are not read yet answers from the rows' names; asked after every
// row is read, the same question must get the same answer.
TEST(FirstLookups, AnswerAsLookupsAfterEveryRowIsRead)
{
    ScratchFolder folder;
    ImageWriter lib = Library("Lib");
    lib.TypeDef(0, "N", "Twice"); // a non-public row before the public one of the same name
    PublicClass(lib, "N", "Twice");
    PublicClass(lib, "", "N.Dotted"); // no namespace: its canonical name is "N.Dotted" all the same
    const mdTypeDef outer = PublicClass(lib, "N", "Outer");
    NestedClass(lib, outer, "Inner");
    // A public top-level flag on a nested row: nested all the same, and not nested-public, so not visible.
    NestedClass(lib, outer, "Posing", kPublic);
    lib.TypeDef(0, "N", "Hidden");
    PublicClass(lib, "N", "MarkExtension");
    lib.Save(folder.Make("Lib.dll"));
    Library("Empty").Save(folder.Make("Empty.dll"));

    const struct {
        const char* xmlNamespace;
        const char* localName;
        const char* fullName; // null: nothing found
        bool extension;
    } cases[] = {
        {"using:N", "Twice", "N.Twice", false},
        {"using:N", "Dotted", "N.Dotted", false},
        {"using:N", "Outer", "N.Outer", false},
        {"using:N", "Outer/Inner", "N.Outer/Inner", false},
        {"using:N", "Posing", nullptr, false},
        {"using:N", "Outer/Posing", nullptr, false},
        {"using:N", "Hidden", nullptr, false},
        {"using:N", "Mark", "N.MarkExtension", true},
        {"using:", "<Module>", nullptr, false},
        {"clr-namespace:N;assembly=Lib", "Twice", "N.Twice", false},
        {"clr-namespace:N;assembly=Lib", "Inner", nullptr, false},
    };
    const std::vector<fs::path> files{folder.Path() / "Empty.dll", folder.Path() / "Lib.dll"};
    Workspace read(files);
    for (std::size_t i = 0; i < files.size(); ++i)
        read.GivenAssembly(i)->Types();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xmlNamespace) + " " + c.localName);
        Workspace fresh(files);
        for (const Workspace* workspace : {&fresh, &read}) {
            const auto resolution = workspace->ResolveXamlName(c.xmlNamespace, c.localName);
            EXPECT_EQ(resolution.extensionSuffix, c.extension);
            EXPECT_TRUE(resolution.otherCandidates.empty());
            if (c.fullName == nullptr) {
                EXPECT_EQ(resolution.type, nullptr);
                continue;
            }
            ASSERT_TRUE(resolution.type);
            EXPECT_EQ(resolution.type->FullName(), c.fullName);
            // The type found first is the one every later question is answered with.
            EXPECT_EQ(resolution.type.get(), workspace->GivenAssembly(1)->FindType(c.fullName));
        }
        EXPECT_TRUE(fresh.Diagnostics().empty());
    }
}

// Forty given files, every seventh from the fourth damaged and every seventh from the sixth missing; the
// others each hold N.T and N.<its name>, and map urn:n to N.
struct ManyFiles {
    ManyFiles()
    {
        for (std::size_t i = 0; i < 40; ++i) {
            const std::string name = Numbered("Lib", i);
            const fs::path path = folder.Path() / (name + ".dll");
            files.push_back(path);
            if (i % 7 == 3) {
                WriteDamagedFile(path);
                failing.push_back(path.string());
            } else if (i % 7 == 5) {
                failing.push_back(path.string()); // missing
            } else {
                ImageWriter lib = Library(name);
                AssemblyAttribute(lib, lib.AssemblyRef("System.Xaml"), "System.Windows.Markup",
                                  "XmlnsDefinitionAttribute", {StringArg("urn:n"), StringArg("N")});
                PublicClass(lib, "N", "T");
                PublicClass(lib, "N", name);
                lib.Save(path);
                opening.push_back(path.string());
            }
        }
    }

    ScratchFolder folder;
    std::vector<fs::path> files;
    std::vector<std::string> failing;
    std::vector<std::string> opening; // those that open, in order
};

std::vector<std::string> PathsOf(const std::vector<Xaml::Diagnostic>& diagnostics)
{
    std::vector<std::string> paths;
    for (const auto& diagnostic : diagnostics)
        paths.push_back(diagnostic.path);
    return paths;
}

// The answer as text: the type's file and name, the rule, and the other candidates' files.
std::string AnswerText(const Xaml::XamlNameResolution& resolution)
{
    if (!resolution.type)
        return "-";
    std::string text = resolution.type->Assembly().PathText() + ":" + resolution.type->FullName() + " " +
                       std::string(Xaml::ToString(resolution.rule));
    for (const auto& other : resolution.otherCandidates)
        text += " " + other->Assembly().PathText();
    return text;
}

// Files read ahead of a query on other threads are reported as the walk meets them, in the given order, and
// those a query that stops early did not need are not reported at all.
TEST(FirstLookups, FilesReadAheadReportInTheWalksOrder)
{
    const ManyFiles many;
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        for (const char* xmlNamespace : {"using:N", "urn:n"}) {
            SCOPED_TRACE(xmlNamespace);
            Workspace everything(many.files);
            const auto resolution = everything.ResolveXamlName(xmlNamespace, "T");
            ASSERT_TRUE(resolution.type);
            EXPECT_EQ(resolution.type->Assembly().Name(), "Lib0");
            std::vector<std::string> others;
            for (const auto& other : resolution.otherCandidates)
                others.push_back(other->Assembly().PathText());
            EXPECT_EQ(others, std::vector<std::string>(many.opening.begin() + 1, many.opening.end()));
            EXPECT_EQ(PathsOf(DiagnosticsOtherThanMissingReferences(everything)), many.failing);
        }

        // Lib20 is found by name after the files before it: only the failures among those are reported.
        Workspace early(many.files);
        const auto found = early.ResolveXamlName("clr-namespace:N;assembly=Lib20", "Lib20");
        ASSERT_TRUE(found.type);
        EXPECT_EQ(found.type->Assembly().PathText(), many.files[20].string());
        const std::vector<std::string> before(many.failing.begin(), many.failing.begin() + 6); // 3 5 10 12 17 19
        EXPECT_EQ(PathsOf(DiagnosticsOtherThanMissingReferences(early)), before);
    }
}

// First questions asked at once from several threads, each query reading ahead on threads of its own, get
// the answers they get one by one.
TEST(FirstLookups, FirstQueriesAtOnceAnswerAsOneByOne)
{
    const ManyFiles many;
    const std::vector<std::pair<std::string, std::string>> questions = {{"using:N", "T"},
                                                                        {"urn:n", "T"},
                                                                        {"clr-namespace:N;assembly=Lib20", "Lib20"},
                                                                        {"using:N", "Lib30"},
                                                                        {"clr-namespace:N;assembly=Lib38", "T"},
                                                                        {"urn:n", "Lib9"},
                                                                        {"using:N", "Nothing"},
                                                                        {"urn:n", "Lib0"}};
    std::vector<std::string> expected;
    for (const auto& [xmlNamespace, localName] : questions)
        expected.push_back(AnswerText(Workspace(many.files).ResolveXamlName(xmlNamespace, localName)));

    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        Workspace workspace(many.files);
        std::vector<std::string> answers(questions.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < questions.size(); ++i)
            threads.emplace_back([&, i] {
                answers[i] = AnswerText(workspace.ResolveXamlName(questions[i].first, questions[i].second));
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(answers, expected);
        auto reported = PathsOf(DiagnosticsOtherThanMissingReferences(workspace));
        std::sort(reported.begin(), reported.end());
        auto failing = many.failing;
        std::sort(failing.begin(), failing.end());
        EXPECT_EQ(reported, failing);
    }
}

// Lookups before the rows are read cost one pass over the rows' names, whatever their number; the rows are
// read once, for the first name the file holds.
TEST(FirstLookups, ManyNamesInOneFileCostOnePassOverItsRows)
{
    constexpr std::size_t kTypes = 100;
    ScratchFolder folder;
    ImageWriter lib = Library("Lib");
    for (std::size_t i = 0; i < kTypes; ++i)
        PublicClass(lib, "N", Numbered("C", i));
    lib.Save(folder.Make("Lib.dll"));

    const auto plan = std::make_shared<FaultPlan>();
    Workspace workspace({folder.Path() / "Lib.dll"}, {}, std::make_shared<WrappedMetaData>(plan));
    const auto assembly = workspace.GivenAssembly(0);
    ASSERT_TRUE(assembly);
    const auto rowReads = [&, opening = plan->CallsOf("GetTypeDefProps")] {
        return plan->CallsOf("GetTypeDefProps") - opening;
    };
    for (std::size_t i = 0; i < 40; ++i)
        EXPECT_EQ(assembly->FindType(Numbered("N.Missing", i)), nullptr);
    EXPECT_LT(rowReads(), 2 * kTypes) << "a pass over the rows for each name";
    for (std::size_t i = 0; i < kTypes; i += 9)
        EXPECT_EQ(workspace.ResolveXamlName("using:N", Numbered("C", i)).type->FullName(), Numbered("N.C", i));
    EXPECT_EQ(assembly->FindType("N.Missing"), nullptr);
    EXPECT_LT(rowReads(), 3 * kTypes) << "the rows read more than once";
}

} // namespace
} // namespace Orvendal::Testing
