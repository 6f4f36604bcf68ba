/*
 * Asks one workspace the same questions from eight threads and requires each thread to get the
 * answers a single thread gets. ThreadFixture writes Lib, Facade and App once, and Answers turns
 * every reply into text keyed by its question, so maps built in different orders can be compared
 * directly. One test lets the threads meet on a workspace nothing has been asked of yet, the other
 * refreshes the workspace while they run.
 */
#include "tests/xaml/XamlTestSupport.h"

#include "Orvendal/xaml/Workspace.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace Orvendal::Testing {
namespace {

using Xaml::Workspace;

constexpr int kTypes = 200;
constexpr int kThreads = 8;

// App references many types of Lib, some through a forwarder, and nested ones; Lib maps an XML namespace.
// Both are given.
struct ThreadFixture {
    ThreadFixture()
    {
        ImageWriter lib = Library("Lib");
        const mdAssemblyRef xaml = lib.AssemblyRef("System.Xaml");
        AssemblyAttribute(lib, xaml, "System.Windows.Markup", "XmlnsDefinitionAttribute",
                          {StringArg("urn:lib"), StringArg("N")});
        // Each pass adds two visible types, T and its nested Inner, so Lib has 2 * kTypes = 400 of
        // them.
        for (int i = 0; i < kTypes; ++i)
            NestedClass(lib, PublicClass(lib, "N", "T" + std::to_string(i)), "Inner");
        lib.Save(folder.Make("Lib.dll"));

        ImageWriter facade = Library("Facade");
        const mdAssemblyRef toLib = facade.AssemblyRef("Lib");
        // Only even-numbered types are forwarded, 100 in all; App refers to these through Facade
        // and to the odd ones directly.
        for (int i = 0; i < kTypes; i += 2)
            facade.ExportedType(0x00200000, "N", "T" + std::to_string(i), toLib);
        facade.Save(folder.Make("Facade.dll"));

        ImageWriter app = Library("App");
        const mdAssemblyRef libRef = app.AssemblyRef("Lib");
        const mdAssemblyRef facadeRef = app.AssemblyRef("Facade");
        for (int i = 0; i < kTypes; ++i) {
            // Reference 2 * i is Ti and 2 * i + 1 is its Inner, a layout Answers relies on. Index
            // 3, for example, is T1/Inner.
            const mdTypeRef outer = app.TypeRef(i % 2 == 0 ? facadeRef : libRef, "N", "T" + std::to_string(i));
            references.push_back(outer);
            references.push_back(app.TypeRef(outer, "", "Inner"));
        }
        for (mdTypeRef& reference : references)
            reference = app.FinalToken(reference);
        app.Save(folder.Make("App.dll"));
    }

    // Every answer, keyed by its question, whatever order the questions were asked in.
    std::map<std::string, std::string> Answers(const Workspace& workspace, std::size_t rotation) const
    {
        std::map<std::string, std::string> answers;
        const auto app = workspace.GivenAssembly(0);
        const std::size_t count = references.size();
        for (std::size_t k = 0; k < count; ++k) {
            // Starts each rotation 37 references further on and wraps round, so each index is
            // visited exactly once. Thread 1 begins at 37 and thread 7 at 259 of 400.
            const std::size_t i = (k + rotation * 37) % count;
            const auto* type = app ? app->ResolveType(references[i]) : nullptr;
            answers["ref " + std::to_string(i)] = type ? type->Assembly().Name() + ":" + type->FullName() : "-";
            const std::string name = "N.T" + std::to_string(i / 2) + (i % 2 == 0 ? "" : "/Inner");
            const auto found = workspace.FindType(name);
            answers["find " + name] = found ? found->Assembly().Name() : "-";
            // Runs for 25 of the 400 indices. A multiple of 16 is even, so i / 2 names an outer
            // type: index 16 asks for T8. The keys without an index are overwritten each time,
            // leaving the last answer.
            if (i % 16 == 0) {
                const auto resolution = workspace.ResolveXamlName("urn:lib", "T" + std::to_string(i / 2));
                answers["xaml " + std::to_string(i)] = resolution.type ? resolution.type->FullName() : "-";
                const auto table = workspace.XmlNamespaces();
                answers["table"] = table.empty() ? "-" : std::to_string(table[0].types.size());
                const auto facade = workspace.FindAssembly("Facade");
                answers["forwarded"] = facade ? std::to_string(facade->ForwardedTypes().size()) : "-";
                answers["refs"] = app ? std::to_string(app->AssemblyRefs().size()) : "-";
            }
        }
        // Asked last, after this thread's own queries have had the files opened, so that the count
        // does not depend on how far other threads have come.
        answers["diagnostics"] = std::to_string(workspace.Diagnostics().size());
        return answers;
    }

    ScratchFolder folder;
    std::vector<mdTypeRef> references;
};

TEST(WorkspaceThreads, ConcurrentQueriesGiveTheAnswersOfOneThread)
{
    ThreadFixture fixture;
    const auto files = std::vector{fixture.folder.Path() / "App.dll", fixture.folder.Path() / "Lib.dll"};
    // The temporary workspace is gone after this statement; the map stays usable because it holds
    // strings and no type pointers.
    const auto expected = fixture.Answers(Workspace(files), 0);
    // Fixed values keep the comparison from passing when every answer is "-". Reference 0 goes
    // through Facade and must still report Lib.
    EXPECT_EQ(expected.at("ref 0"), "Lib:N.T0");
    EXPECT_EQ(expected.at("ref 3"), "Lib:N.T1/Inner");
    EXPECT_EQ(expected.at("table"), std::to_string(2 * kTypes));

    for (int round = 0; round < 3; ++round) {
        // A new workspace each round makes the threads compete for the first load again; a reused
        // one would already hold the results.
        Workspace workspace(files);
        std::vector<std::map<std::string, std::string>> answers(kThreads);
        std::vector<std::thread> threads;
        // The vector has its full size beforehand and each thread writes its own element, so no
        // lock is needed. t is captured by value because the loop goes on changing it.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                answers[static_cast<std::size_t>(t)] = fixture.Answers(workspace, static_cast<std::size_t>(t));
            });
        for (auto& thread : threads)
            thread.join();
        for (const auto& got : answers)
            EXPECT_EQ(got, expected);
    }
}

TEST(WorkspaceThreads, RefreshWhileOtherThreadsQuery)
{
    ThreadFixture fixture;
    Workspace workspace({fixture.folder.Path() / "App.dll", fixture.folder.Path() / "Lib.dll"});
    const auto expected = fixture.Answers(workspace, 0);
    std::vector<std::map<std::string, std::string>> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t] { answers[static_cast<std::size_t>(t)] = fixture.Answers(workspace, static_cast<std::size_t>(t)); });
    // The files do not change, so a refresh must not alter an answer. Each Answers call holds one
    // App handle throughout, and the types reached through it have to stay usable across these
    // refreshes.
    for (int i = 0; i < 20; ++i)
        workspace.Refresh();
    for (auto& thread : threads)
        thread.join();
    for (const auto& got : answers)
        EXPECT_EQ(got, expected);
}

} // namespace
} // namespace Orvendal::Testing
