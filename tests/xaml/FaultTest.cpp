/*
 * Checks that a failing metadata call neither throws, goes unnoticed nor leaks. A clean walk over
 * a small set of libraries first counts the calls made through a wrapped metadata layer; the same
 * walk then runs once per call number, with that call failing. This works because Walk asks its
 * questions in a fixed order, so a number means the same call in each run up to the failure.
 * Reference and handle counts are read after the workspace is destroyed.
 */
#include "tests/xaml/XamlTestSupport.h"

#include "testing/faults/Wrappers.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/Workspace.h"
#include "Orvendal/xaml/XamlType.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

using Xaml::Workspace;

// App references Lib directly, and through Facade's forwarder; Lib maps an XML namespace.
struct FaultFixture {
    FaultFixture()
    {
        ImageWriter lib = Library("Lib");
        AssemblyAttribute(lib, lib.AssemblyRef("System.Xaml"), "System.Windows.Markup", "XmlnsDefinitionAttribute",
                          {StringArg("urn:lib"), StringArg("N")});
        NestedClass(lib, PublicClass(lib, "N", "T"), "Inner");
        PublicClass(lib, "N", "Moved");
        lib.Save(folder.Make("Lib.dll"));

        ImageWriter facade = Library("Facade");
        facade.ExportedType(0x00200000, "N", "Moved", facade.AssemblyRef("Lib"));
        facade.Save(folder.Make("Facade.dll"));

        ImageWriter app = Library("App");
        const mdTypeRef t = app.TypeRef(app.AssemblyRef("Lib"), "N", "T");
        // Three ways to reach a type: directly, nested with its outer type's reference as the
        // scope, and through Facade, which passes Moved on to Lib.
        references = {t, app.TypeRef(t, "", "Inner"), app.TypeRef(app.AssemblyRef("Facade"), "N", "Moved")};
        // Walk resolves these against the saved file, so the tokens handed out while building are
        // replaced by their final values.
        for (mdTypeRef& reference : references)
            reference = app.FinalToken(reference);
        app.Save(folder.Make("App.dll"));
    }

    // Asks every question once, in one order; whether any type listed an error.
    bool Walk(const Workspace& workspace) const
    {
        bool typeErrors = false;
        for (std::size_t i = 0; i < workspace.Files().size(); ++i) {
            const auto assembly = workspace.GivenAssembly(i);
            // An injected failure can keep a file from opening; the walk goes on with the others,
            // and the diagnostics have to tell of it.
            if (!assembly)
                continue;
            assembly->AssemblyRefs();
            assembly->XmlnsDefinitions();
            assembly->ForwardedTypes();
            // Errors() stands on the left of the || so that it is called for each type. The other
            // way round, the first error would cut off the later questions.
            for (const Xaml::XamlType* type : assembly->Types())
                typeErrors = !type->Errors().empty() || typeErrors;
            // The references are tokens of App.dll, which MakeWorkspace puts first; in another
            // file they would name other rows.
            if (i == 0)
                for (const mdTypeRef reference : references)
                    if (const Xaml::XamlType* type = assembly->ResolveType(reference))
                        typeErrors = !type->Errors().empty() || typeErrors;
        }
        workspace.XmlNamespaces();
        workspace.ResolveXamlName("urn:lib", "T");
        workspace.FindType("N.T/Inner");
        return typeErrors;
    }

    // A new workspace for each plan, so that nothing cached in an earlier run hides a call.
    // Facade.dll is in the folder but not among the given files.
    Workspace MakeWorkspace(std::shared_ptr<FaultPlan> plan) const
    {
        return Workspace({folder.Path() / "App.dll", folder.Path() / "Lib.dll"}, {},
                         std::make_shared<WrappedMetaData>(std::move(plan)));
    }

    ScratchFolder folder;
    std::vector<mdTypeRef> references;
};

// Each metadata call of the whole walk fails in turn: nothing throws, the failure shows as a diagnostic of
// the file or an error of a type, and every reference and enumeration handle is given back.
TEST(WorkspaceFaults, EveryFailingCallIsReportedAndReleasesEverything)
{
    FaultFixture fixture;
    std::size_t total = 0;
    {
        const auto plan = std::make_shared<FaultPlan>();
        {
            Workspace workspace = fixture.MakeWorkspace(plan);
            EXPECT_FALSE(fixture.Walk(workspace));
            EXPECT_TRUE(DiagnosticsOtherThanMissingReferences(workspace).empty());
            // This question repeats one from Walk and must cost no new metadata call: total would
            // include it, and the loop below expects Walk alone to reach each counted call.
            const auto resolution = workspace.ResolveXamlName("urn:lib", "T");
            ASSERT_TRUE(resolution.type);
        }
        // Read after the inner scope, so that references given back by the workspace's destructor
        // are counted.
        total = plan->Calls();
        EXPECT_EQ(plan->References(), 0);
        EXPECT_EQ(plan->OpenHandles(), 0u);
    }
    // With few or no calls counted, the loop below would pass while testing next to nothing.
    ASSERT_GT(total, 20u);
    ::testing::Test::RecordProperty("metadata_calls", static_cast<int>(total));

    std::size_t unnoticed = 0;
    // Calls are numbered from 1, while the log is indexed from 0, hence call - 1 in the message.
    for (std::size_t call = 1; call <= total; ++call) {
        const auto plan = std::make_shared<FaultPlan>();
        plan->FailCall(call, CLDB_E_FILE_CORRUPT);
        bool noticed = false;
        {
            Workspace workspace = fixture.MakeWorkspace(plan);
            EXPECT_NO_THROW(noticed = fixture.Walk(workspace));
            EXPECT_TRUE(plan->Injected()) << "call " << call;
            // Either sign is enough: an error on a type, from Walk, or a diagnostic of a file.
            noticed = noticed || !DiagnosticsOtherThanMissingReferences(workspace).empty();
            // Details are printed for the first five unnoticed calls; the counter goes on, and the
            // last check reports the full number.
            if (!noticed && ++unnoticed <= 5)
                ADD_FAILURE() << "call " << call << " (" << plan->Log()[call - 1] << ") failed unnoticed";
        }
        EXPECT_EQ(plan->References(), 0) << "call " << call;
        EXPECT_EQ(plan->OpenHandles(), 0u) << "call " << call;
    }
    EXPECT_EQ(unnoticed, 0u) << "of " << total << " calls";
}

} // namespace
} // namespace Orvendal::Testing
