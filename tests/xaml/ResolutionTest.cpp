/*
 * Builds small assemblies on disk with ImageWriter, opens them through a Workspace and checks
 * which type, in which assembly, a name or metadata token leads to. The questions cover visible
 * types, type references, forwarders, Windows Runtime namespace files and lookup by name across
 * the workspace. A token handed out while an image is being built serves for building only; the
 * queries use what FinalToken returns for it, asked for here after the last row is added. Files a
 * test does not list when it opens the workspace are found through references, so where they are
 * saved and what they are called is part of each case.
 */
#include "tests/xaml/XamlTestSupport.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/Workspace.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;
using Xaml::Workspace;
using Xaml::XamlType;

// Visibility takes two conditions for a nested type: its own flag must be public and its encloser
// must be visible. InHidden fails the second and Private the first, while Deep passes through
// Inner and Outer. The expected list keeps the order in which the rows were added, not an
// alphabetical one.
TEST(VisibleTypes, ArePublicTopLevelAndPublicNestedInVisibleTypesInTableOrder)
{
    ScratchFolder folder;
    ImageWriter lib = Library("Lib");
    const mdTypeDef outer = PublicClass(lib, "N", "Outer");
    // Flags of 0 make a top-level type not public.
    const mdTypeDef hidden = lib.TypeDef(0, "N", "Hidden");
    const mdTypeDef inner = NestedClass(lib, outer, "Inner");
    NestedClass(lib, hidden, "InHidden");
    NestedClass(lib, outer, "Private", kNestedPrivate);
    NestedClass(lib, inner, "Deep");
    PublicClass(lib, "", "NoNamespace");
    PublicClass(lib, "N.M", "List`1");
    lib.Save(folder.Make("Lib.dll"));

    Workspace workspace({folder.Path() / "Lib.dll"});
    const auto assembly = workspace.GivenAssembly(0);
    ASSERT_TRUE(assembly);
    EXPECT_EQ(FullNames(assembly->Types()), (std::vector<std::string>{"N.Outer", "N.Outer/Inner", "N.Outer/Inner/Deep",
                                                                      "NoNamespace", "N.M.List`1"}));

    // A nested type has no namespace of its own: N shows up only in its full name, which is built
    // from the enclosing types. The enclosing row is the direct encloser, here Inner and not
    // Outer.
    const XamlType* deep = assembly->FindType("N.Outer/Inner/Deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->Namespace(), "");
    EXPECT_EQ(deep->Name(), "Deep");
    EXPECT_EQ(deep->Row().enclosing, lib.FinalToken(inner));
    EXPECT_TRUE(deep->IsVisible());
    EXPECT_EQ(assembly->FindType("N.M.List`1")->Namespace(), "N.M");
    // FindType gives null for a type that exists but is not visible, the same answer as for a
    // missing one.
    EXPECT_EQ(assembly->FindType("N.Hidden"), nullptr);
    EXPECT_EQ(assembly->FindType("N.Hidden/InHidden"), nullptr);
    EXPECT_EQ(assembly->FindType("N.Outer/Private"), nullptr);

    // Any row is at hand by token, made once.
    const XamlType* hiddenType = assembly->TypeAt(lib.FinalToken(hidden));
    // TypeAt, unlike FindType, also reaches hidden rows. Asking twice gives the same pointer, and
    // a visible type has one object whether it is found by name or by token, so pointers can be
    // compared for identity.
    ASSERT_NE(hiddenType, nullptr);
    EXPECT_EQ(hiddenType->FullName(), "N.Hidden");
    EXPECT_FALSE(hiddenType->IsVisible());
    EXPECT_EQ(assembly->TypeAt(lib.FinalToken(hidden)), hiddenType);
    EXPECT_EQ(assembly->TypeAt(lib.FinalToken(outer)), assembly->FindType("N.Outer"));
    // Row 99 lies past the nine TypeDef rows, eight added above and the <Module> row in front of
    // them, so the answer is null and not an error.
    EXPECT_EQ(assembly->TypeAt(TokenFromRid(99, mdtTypeDef)), nullptr);
    const XamlType* moduleType = assembly->TypeAt(TokenFromRid(1, mdtTypeDef));
    ASSERT_NE(moduleType, nullptr);
    EXPECT_EQ(moduleType->FullName(), "<Module>");
    EXPECT_FALSE(moduleType->IsVisible());
    EXPECT_EQ(assembly->ResolveType(TokenFromRid(1, mdtTypeSpec)), nullptr);
}

// Type references of App.dll, each resolved across the workspace.
class TypeReferences : public ::testing::Test {
protected:
    // Writes the two files anew for each test. App.dll is the one the tests open; Lib.dll is
    // reached through its assembly reference, and no file is written for Missing.
    void SetUp() override
    {
        ImageWriter lib = Library("Lib");
        const mdTypeDef outer = PublicClass(lib, "N", "Outer");
        NestedClass(lib, outer, "Inner");
        lib.TypeDef(0, "N", "Internal");
        lib.Save(m_Folder.Make("Lib.dll"));

        ImageWriter app = Library("App");
        const mdAssemblyRef libRef = app.AssemblyRef("Lib");
        const mdAssemblyRef missingRef = app.AssemblyRef("Missing");
        m_Own = PublicClass(app, "A", "Own");
        m_ToOuter = app.TypeRef(libRef, "N", "Outer");
        // A reference to a nested type has the reference to its encloser as scope and an empty
        // namespace, so Inner can be resolved only after Outer has been.
        m_ToInner = app.TypeRef(m_ToOuter, "", "Inner");
        m_ToInternal = app.TypeRef(libRef, "N", "Internal");
        m_ToAbsent = app.TypeRef(libRef, "N", "Absent");
        m_ToMissingAssembly = app.TypeRef(missingRef, "N", "Outer");
        m_ToOwn = app.TypeRef(mdModuleSelf, "A", "Own");
        // The encloser resolves here but has no such nested type, a different failure from
        // m_ToAbsent, where the top-level name is missing.
        m_ToAbsentNested = app.TypeRef(m_ToOuter, "", "Absent");
        // Swaps the building tokens in the fields for final ones, through pointers so that the
        // fields themselves change. It has to come after the last TypeRef call, since m_ToOuter is
        // still needed as a scope in its first form until then.
        for (mdToken* token : {&m_Own, &m_ToOuter, &m_ToInner, &m_ToInternal, &m_ToAbsent, &m_ToMissingAssembly,
                               &m_ToOwn, &m_ToAbsentNested})
            *token = app.FinalToken(*token);
        app.Save(m_Folder.Make("App.dll"));
    }

    ScratchFolder m_Folder;
    mdToken m_Own{}, m_ToOuter{}, m_ToInner{}, m_ToInternal{}, m_ToAbsent{}, m_ToMissingAssembly{}, m_ToOwn{},
        m_ToAbsentNested{};
};

// A TypeDef token of the assembly itself goes through ResolveType as well and gives that same
// type, as does a reference scoped to the module. Internal resolves although it is not visible:
// visibility limits listing and name lookup, not references.
TEST_F(TypeReferences, ResolveByAssemblyRefModuleAndEnclosingReference)
{
    Workspace workspace({m_Folder.Path() / "App.dll"});
    const auto app = workspace.GivenAssembly(0);
    ASSERT_TRUE(app);
    const struct {
        mdToken token;
        const char* fullName; // null: unresolved
        const char* assembly;
    } cases[] = {
        {m_Own, "A.Own", "App"},
        {m_ToOwn, "A.Own", "App"},
        {m_ToOuter, "N.Outer", "Lib"},
        {m_ToInner, "N.Outer/Inner", "Lib"},
        {m_ToInternal, "N.Internal", "Lib"},
        {m_ToAbsent, nullptr, nullptr},
        {m_ToAbsentNested, nullptr, nullptr},
        {m_ToMissingAssembly, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const XamlType* type = app->ResolveType(c.token);
        if (c.fullName == nullptr) {
            EXPECT_EQ(type, nullptr) << std::hex << c.token;
            continue;
        }
        ASSERT_NE(type, nullptr) << c.fullName;
        EXPECT_EQ(type->FullName(), c.fullName);
        EXPECT_EQ(type->Assembly().Name(), c.assembly);
        // Resolving a token again must return the same object, not an equal copy.
        EXPECT_EQ(app->ResolveType(c.token), type);
    }
    const auto diagnostics = workspace.Diagnostics();
    // Three references stay unresolved, yet one diagnostic is expected: the missing file is
    // reported, while a type absent from an assembly that was found is not. The size is asserted
    // first because the next lines index the list.
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].hresult, HRESULT_FILE_NOT_FOUND);
    // Calling rfind with position 0 can match only at the start, so this is a prefix test that
    // leaves the rest of the message free.
    EXPECT_EQ(diagnostics[0].message.rfind("reference Missing ", 0), 0u) << diagnostics[0].message;
}

TEST_F(TypeReferences, ADamagedReferenceLeavesItsTypesUnresolved)
{
    // Replaces the good Lib.dll from SetUp before the workspace is created, so the file is present
    // but unreadable, unlike Missing, which has no file.
    WriteDamagedFile(m_Folder.Path() / "Lib.dll");
    Workspace workspace({m_Folder.Path() / "App.dll"});
    const auto app = workspace.GivenAssembly(0);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->ResolveType(m_ToOuter), nullptr);
    EXPECT_EQ(app->ResolveType(m_ToInner), nullptr);
    // Both references stay listed in the order they were added, so index 0 is Lib. An unreadable
    // target leaves its resolved field empty and does not drop the entry.
    ASSERT_EQ(app->AssemblyRefs().size(), 2u);
    EXPECT_EQ(app->AssemblyRefs()[0].resolved, std::nullopt);
    // Searches for the path instead of checking a count, as App also refers to Missing and other
    // diagnostics may be present.
    bool damagedReported = false;
    for (const auto& diagnostic : workspace.Diagnostics())
        damagedReported = damagedReported || diagnostic.path == (m_Folder.Path() / "Lib.dll").string();
    EXPECT_TRUE(damagedReported);
}

// Reference rows that name each other or themselves as their scope end unresolved, and so does a scope
// of a kind a type reference cannot have.
TEST(TypeReferenceCycles, EndUnresolved)
{
    ScratchFolder folder;
    ImageWriter app = Library("App");
    // Each row starts with the module as its scope because a row cannot name one that does not
    // exist yet; SetColumn then overwrites the scope once the four rows are there.
    const mdTypeRef self = app.TypeRef(mdModuleSelf, "", "Self");
    const mdTypeRef first = app.TypeRef(mdModuleSelf, "", "First");
    const mdTypeRef second = app.TypeRef(mdModuleSelf, "", "Second");
    const mdTypeRef dangling = app.TypeRef(mdModuleSelf, "", "Dangling");
    // Encodes a ResolutionScope value by hand: the row number sits above two tag bits, and tag 3
    // means TypeRef. Row 1, for example, becomes (1 << 2) | 3 = 7.
    const auto scopeOf = [&](mdTypeRef typeRef) { return (RidFromToken(app.FinalToken(typeRef)) << 2) | 3u; };
    app.SetColumn(self, "ResolutionScope", scopeOf(self));
    app.SetColumn(first, "ResolutionScope", scopeOf(second));
    app.SetColumn(second, "ResolutionScope", scopeOf(first));
    // The tag is valid but row 99 is far past the end of the table, so the scope leads nowhere.
    app.SetColumn(dangling, "ResolutionScope", (99u << 2) | 3u);
    app.Save(folder.Make("App.dll"));

    Workspace workspace({folder.Path() / "App.dll"});
    const auto assembly = workspace.GivenAssembly(0);
    ASSERT_TRUE(assembly);
    // A resolver that followed scopes without a guard would never return for the first three, so
    // this checks termination as well as the null result.
    for (const mdTypeRef typeRef : {self, first, second, dangling})
        EXPECT_EQ(assembly->ResolveType(app.FinalToken(typeRef)), nullptr);
    EXPECT_EQ(assembly->ResolveType(TokenFromRid(99, mdtTypeRef)), nullptr);
}

// A chain of forwarders: Hop0 forwards N.Moved to Hop1, ... Hop(n-1) to Hop(n), which defines it.
void WriteForwarderChain(const ScratchFolder& folder, int hops)
{
    // Writes hops + 1 files. With hops = 1, Hop0 forwards to Hop1 and Hop1 defines the type; with
    // hops = 0 the loop is skipped and Hop0 defines it itself.
    for (int i = 0; i < hops; ++i) {
        ImageWriter hop = Library("Hop" + std::to_string(i));
        const mdAssemblyRef next = hop.AssemblyRef("Hop" + std::to_string(i + 1));
        // 0x00200000 is the forwarder flag of an exported type, and the assembly reference says
        // where the type now lives.
        hop.ExportedType(0x00200000, "N", "Moved", next);
        hop.Save(folder.Make("Hop" + std::to_string(i) + ".dll"));
    }
    ImageWriter last = Library("Hop" + std::to_string(hops));
    PublicClass(last, "N", "Moved");
    last.Save(folder.Make("Hop" + std::to_string(hops) + ".dll"));
}

// Writes App.dll with a reference to N.Moved in Hop0 and resolves it. The callers create the
// workspace on this path before the file exists, so the file must be written before the first
// GivenAssembly call. The assembly handle ends with this function, so the caller has to keep the
// workspace alive while it uses the returned pointer.
const XamlType* ResolveMoved(Workspace& workspace, const ScratchFolder& folder)
{
    ImageWriter app = Library("App");
    const mdTypeRef moved = app.TypeRef(app.AssemblyRef("Hop0"), "N", "Moved");
    app.Save(folder.Make("App.dll"));
    const auto assembly = workspace.GivenAssembly(0);
    return assembly ? assembly->ResolveType(app.FinalToken(moved)) : nullptr;
}

// The cases sit on both sides of the limit: with 8 hops the type is found in Hop8, with 9 it is
// null although Hop9 does define it. Each length gets its own folder because the Hop names repeat.
TEST(Forwarders, AreFollowedAtMostEightHops)
{
    for (const int hops : {1, 3, 8, 9}) {
        ScratchFolder folder;
        WriteForwarderChain(folder, hops);
        Workspace workspace({folder.Path() / "App.dll"});
        const XamlType* type = ResolveMoved(workspace, folder);
        if (hops <= 8) {
            ASSERT_NE(type, nullptr) << hops;
            EXPECT_EQ(type->Assembly().Name(), "Hop" + std::to_string(hops));
        } else {
            EXPECT_EQ(type, nullptr) << hops;
        }
    }
}

// Hop0 and Hop1 forward the same name to each other and neither defines it, so the lookup has to
// stop by itself and give null.
TEST(Forwarders, ACycleEndsUnresolved)
{
    ScratchFolder folder;
    for (const auto& [name, next] : {std::pair{"Hop0", "Hop1"}, std::pair{"Hop1", "Hop0"}}) {
        ImageWriter hop = Library(name);
        hop.ExportedType(0x00200000, "N", "Moved", hop.AssemblyRef(next));
        hop.Save(folder.Make(std::string(name) + ".dll"));
    }
    Workspace workspace({folder.Path() / "App.dll"});
    EXPECT_EQ(ResolveMoved(workspace, folder), nullptr);
}

TEST(Forwarders, AreListedWithTheAssemblyTheyName)
{
    ScratchFolder folder;
    ImageWriter facade = Library("Facade");
    const mdAssemblyRef target = facade.AssemblyRef("Target");
    const mdToken outer = facade.ExportedType(0x00200000, "N", "Outer`1", target);
    // The implementation of a nested entry is the exported type enclosing it, not an assembly; the
    // flag value 2 is nested public.
    facade.ExportedType(0x00000002, "", "Nested", outer);
    facade.ExportedType(0x00200000, "", "Global", target);
    // Its implementation is a File row, meaning another module of the same assembly, so this is an
    // export but not a forward.
    facade.ExportedType(0, "Local", "InAnotherModule", TokenFromRid(1, mdtFile));
    facade.Save(folder.Make("Facade.dll"));
    ImageWriter targetLib = Library("Target");
    const mdTypeDef outerDef = PublicClass(targetLib, "N", "Outer`1");
    NestedClass(targetLib, outerDef, "Nested");
    targetLib.Save(folder.Make("Target.dll"));
    ImageWriter app = Library("App");
    const mdTypeRef nestedRef = app.TypeRef(app.TypeRef(app.AssemblyRef("Facade"), "N", "Outer`1"), "", "Nested");
    app.Save(folder.Make("App.dll"));

    Workspace workspace({folder.Path() / "Facade.dll", folder.Path() / "App.dll"});
    const auto facadeAssembly = workspace.GivenAssembly(0);
    ASSERT_TRUE(facadeAssembly);
    // Of the four exported rows two are listed: Nested follows its encloser and InAnotherModule
    // stays in this assembly. A type without a namespace is listed as Global, with no leading dot.
    EXPECT_EQ(facadeAssembly->ForwardedTypes(),
              (std::vector<Xaml::ForwardedType>{{"N.Outer`1", "Target"}, {"Global", "Target"}}));
    // The nested reference still resolves: its encloser is forwarded from Facade to Target, and
    // Nested is then looked up inside the type found there.
    const XamlType* nested = workspace.GivenAssembly(1)->ResolveType(app.FinalToken(nestedRef));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->FullName(), "N.Outer`1/Nested");
    EXPECT_EQ(nested->Assembly().Name(), "Target");
}

// Windows Runtime references name namespace files: A.B.C.winmd, A.B.winmd, A.winmd, beside the file then in
// the search folders, where it holds the type; then every opened .winmd.
TEST(WindowsRuntimeReferences, AreLookedForInTheirNamespaceFiles)
{
    ScratchFolder folder;
    // Writes one .winmd with the given assembly name and types at a path relative to the scratch
    // folder; its directory decides whether the file is beside App, in the search folder or
    // neither.
    const auto winmd = [&](const char* name, std::vector<std::pair<const char*, const char*>> types,
                           const char* relative) {
        ImageWriter writer = Library(name);
        for (const auto& [ns, typeName] : types)
            PublicClass(writer, ns, typeName);
        writer.Save(folder.Make(relative));
    };
    winmd("A.B.C", {{"A.B.C", "Longest"}}, "app/A.B.C.winmd");
    // Overlaps with both other namespace files on purpose. Longest is also in A.B.C.winmd, which
    // wins by its longer name. Middle is also in app/A.winmd, and here A.B.winmd wins although it
    // is in the search folder: the length of the name counts before the folder.
    winmd("A.B", {{"A.B.C", "Longest"}, {"A.B.C", "Shorter"}, {"A.B", "Middle"}}, "search/A.B.winmd");
    winmd("A", {{"A", "Top"}, {"A.B", "Middle"}}, "app/A.winmd");
    winmd("Given", {{"Z.Other", "Elsewhere"}}, "given/Given.winmd");

    ImageWriter app = Library("App");
    // No file is called Windows. With the flag set, the namespace of the type picks the files to
    // look in, not the name of the reference.
    const mdAssemblyRef windows = app.AssemblyRef("Windows", {255, 255, 255, 255}, {}, {}, kWindowsRuntimeReference);
    const struct {
        mdTypeRef token;
        const char* assembly; // null: unresolved
    } cases[] = {
        {app.TypeRef(windows, "A.B.C", "Longest"), "A.B.C"},     {app.TypeRef(windows, "A.B.C", "Shorter"), "A.B"},
        {app.TypeRef(windows, "A.B", "Middle"), "A.B"},          {app.TypeRef(windows, "A", "Top"), "A"},
        {app.TypeRef(windows, "Z.Other", "Elsewhere"), "Given"}, {app.TypeRef(windows, "A.B.C", "Absent"), nullptr},
    };
    app.Save(folder.Make("app/App.winmd"));

    // Given.winmd is neither beside App nor in the search folder, and its name does not match
    // Z.Other. Elsewhere is found because the file is already open.
    Workspace workspace({folder.Path() / "app" / "App.winmd", folder.Path() / "given" / "Given.winmd"},
                        {folder.Path() / "search"});
    const auto assembly = workspace.GivenAssembly(0);
    ASSERT_TRUE(assembly);
    for (const auto& c : cases) {
        const XamlType* type = assembly->ResolveType(app.FinalToken(c.token));
        if (c.assembly == nullptr) {
            EXPECT_EQ(type, nullptr);
            continue;
        }
        ASSERT_NE(type, nullptr) << c.assembly;
        EXPECT_EQ(type->Assembly().Name(), c.assembly);
    }
}

// The same reference is written to three files. A plain .dll without the flag does not look in
// N.winmd; setting the flag, or carrying the .winmd extension with no flag, is each enough to
// reach it.
TEST(WindowsRuntimeReferences, ApplyToAReferenceWithTheFlagOrFromAWinmdOnly)
{
    ScratchFolder folder;
    ImageWriter ns = Library("N");
    PublicClass(ns, "N", "T");
    ns.Save(folder.Make("N.winmd"));
    for (const auto& [file, flags, resolves] :
         {std::tuple{"Plain.dll", DWORD{0}, false}, std::tuple{"Flagged.dll", kWindowsRuntimeReference, true},
          std::tuple{"Plain.winmd", DWORD{0}, true}}) {
        ImageWriter app = Library("App");
        const mdTypeRef ref = app.TypeRef(app.AssemblyRef("Windows", {}, {}, {}, flags), "N", "T");
        app.Save(folder.Make(file));
        Workspace workspace({folder.Path() / file});
        const auto assembly = workspace.GivenAssembly(0);
        ASSERT_TRUE(assembly);
        EXPECT_EQ(assembly->ResolveType(app.FinalToken(ref)) != nullptr, resolves) << file;
    }
}

// First is given before Second and refers to Deep, so a depth-first search would find N.Both in
// Deep. The expected answer is Second, because the given files come before anything they
// reference. NotVisible exists in Near but gives null, as name lookup covers visible types.
TEST(WorkspaceFindType, LooksInTheGivenFilesThenWhatTheyReferenceBreadthFirst)
{
    ScratchFolder folder;
    ImageWriter first = Library("First");
    first.AssemblyRef("Deep");
    first.Save(folder.Make("First.dll"));
    ImageWriter second = Library("Second");
    PublicClass(second, "N", "Both");
    second.AssemblyRef("Near");
    second.Save(folder.Make("Second.dll"));
    ImageWriter deep = Library("Deep");
    PublicClass(deep, "N", "Both");
    PublicClass(deep, "N", "OnlyDeep");
    deep.Save(folder.Make("Deep.dll"));
    ImageWriter near = Library("Near");
    PublicClass(near, "N", "Near");
    near.TypeDef(0, "N", "NotVisible");
    near.Save(folder.Make("Near.dll"));

    Workspace workspace({folder.Path() / "First.dll", folder.Path() / "Second.dll"});
    const struct {
        const char* fullName;
        const char* assembly;
    } cases[] = {{"N.Both", "Second"}, {"N.OnlyDeep", "Deep"}, {"N.Near", "Near"}, {"N.NotVisible", nullptr}};
    for (const auto& c : cases) {
        const auto type = workspace.FindType(c.fullName);
        if (c.assembly == nullptr) {
            EXPECT_EQ(type, nullptr);
            continue;
        }
        ASSERT_TRUE(type) << c.fullName;
        EXPECT_EQ(type->Assembly().Name(), c.assembly);
    }
}

} // namespace
} // namespace Orvendal::Testing
