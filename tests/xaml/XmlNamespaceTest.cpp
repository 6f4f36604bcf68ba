/*
 * Checks how a workspace reads assembly-level XML namespace attributes, joins them into one table
 * and resolves XAML names through them. The fixture writes Lib.dll and Beside.dll to one folder
 * and Other.dll to another; each test then opens its own workspace, given only Lib.dll and the
 * folder of Other.dll. The tests go from the raw attribute rows to the joined table, then to a
 * missing assembly and to name resolution, so the same few definitions can be followed through
 * every stage.
 */
#include "tests/xaml/XamlTestSupport.h"

#include "Orvendal/xaml/Workspace.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;
using Xaml::Workspace;
using Xaml::XamlNameRule;
using Xaml::XmlNamespaceEntry;

constexpr const char* kMarkup = "System.Windows.Markup";

// Lib (given) maps XML namespaces to its own CLR namespaces and to Other's (in a search folder), names
// prefixes, and declares compatibility; some of its attributes are of no use and are skipped.
class XmlNamespaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageWriter lib = Library("Lib");
        // This token is the scope for the attribute constructors below, so the reference has to be
        // added before any attribute.
        const mdAssemblyRef xaml = lib.AssemblyRef("System.Xaml");
        // Lib refers to Other but not to Beside. The using: cases reach Other without naming it,
        // while Beside is reached by a case that names it.
        lib.AssemblyRef("Other");
        const auto definition = [&](std::vector<AttributeArg> fixed, std::vector<NamedArg> named = {}) {
            AssemblyAttribute(lib, xaml, kMarkup, "XmlnsDefinitionAttribute", fixed, named);
        };
        definition({StringArg("x1"), StringArg("N.A")});
        // This row has an empty XML namespace and the next a null CLR namespace; neither may
        // appear among the definitions.
        definition({StringArg(""), StringArg("N.A")});
        definition({StringArg("x1"), NullStringArg()});
        // The assembly is given here as a display name with a version. The raw definition keeps
        // that text whole, while the table is expected to show just Other.
        definition({StringArg("x2"), StringArg("N.C")},
                   {NamedProperty("AssemblyName", StringArg("Other, Version=1.0.0.0"))});
        definition({StringArg("x3"), StringArg("N.A")});
        // An integer property stands before AssemblyName, so the reader must step over a value of
        // another type to reach the string. x3 now covers N.A and N.D, which both hold a Dup.
        definition({StringArg("x3"), StringArg("N.D")},
                   {NamedProperty("Unrelated", Int32Arg(5)), NamedProperty("AssemblyName", StringArg("Other"))});
        AssemblyAttribute(lib, xaml, kMarkup, "XmlnsPrefixAttribute", {StringArg("x1"), StringArg("p")});
        // The repeated row stays in the assembly's own list, but the table names prefix p once.
        AssemblyAttribute(lib, xaml, kMarkup, "XmlnsPrefixAttribute", {StringArg("x1"), StringArg("p")});
        AssemblyAttribute(lib, xaml, kMarkup, "XmlnsPrefixAttribute", {StringArg("x1"), StringArg("q")});
        // An empty prefix is dropped, so x2 ends up without one.
        AssemblyAttribute(lib, xaml, kMarkup, "XmlnsPrefixAttribute", {StringArg("x2"), StringArg("")});
        AssemblyAttribute(lib, xaml, kMarkup, "XmlnsCompatibleWithAttribute", {StringArg("old"), StringArg("x1")});
        // older leads to old, which has no definitions of its own, so a name in older takes two
        // steps to reach x1.
        AssemblyAttribute(lib, xaml, kMarkup, "XmlnsCompatibleWithAttribute", {StringArg("older"), StringArg("old")});
        AssemblyAttribute(lib, xaml, "System.Reflection", "AssemblyTitleAttribute", {StringArg("x9")});
        // The same attribute name in another CLR namespace counts as a definition too, unlike the
        // title attribute above.
        AssemblyAttribute(lib, xaml, "Avalonia.Metadata", "XmlnsDefinitionAttribute",
                          {StringArg("ava"), StringArg("N.A")});
        // A definition whose blob ends inside its first string.
        lib.CustomAttribute(TokenFromRid(1, mdtAssembly),
                            lib.AttributeConstructor(xaml, kMarkup, "XmlnsDefinitionAttribute"),
                            {0x01, 0x00, 0x05, 'x', '1'});
        const mdTypeDef t = PublicClass(lib, "N.A", "T");
        // A public nested type is listed in the table as N.A.T/Nested, yet the plain name Nested
        // does not resolve.
        NestedClass(lib, t, "Nested");
        // Found both as Foo and as FooExtension; only the short form reports that the suffix was
        // added.
        PublicClass(lib, "N.A", "FooExtension");
        PublicClass(lib, "N.A", "Dup");
        // Flags of 0 mean the type is not public, so it is left out of the table and cannot be
        // resolved.
        lib.TypeDef(0, "N.A", "Hidden");
        lib.Save(m_Folder.Make("lib/Lib.dll"));

        ImageWriter other = Library("Other");
        PublicClass(other, "N.C", "Y");
        // X is written after Y but expected before it in the table, which shows that types are
        // sorted by name.
        NestedClass(other, PublicClass(other, "N.C", "X"), "Nested");
        PublicClass(other, "N.D", "Dup");
        other.Save(m_Folder.Make("refs/Other.dll"));

        ImageWriter beside = Library("Beside");
        PublicClass(beside, "N.E", "Near");
        beside.Save(m_Folder.Make("lib/Beside.dll"));
    }

    Workspace MakeWorkspace() const
    {
        return Workspace({m_Folder.Path() / "lib" / "Lib.dll"}, {m_Folder.Path() / "refs"});
    }

    // GoogleTest makes a new fixture object for each test, so a test may delete files here without
    // disturbing the others.
    ScratchFolder m_Folder;
};

TEST_F(XmlNamespaces, AssemblyAttributesInMetadataOrderWithoutTheRowsOfNoUse)
{
    Workspace workspace = MakeWorkspace();
    const auto lib = workspace.GivenAssembly(0);
    ASSERT_TRUE(lib);
    // Eight definition rows were written and five come back: the empty, the null and the cut-off
    // one are gone, and the rest keep the order of writing.
    EXPECT_EQ(lib->XmlnsDefinitions(), (std::vector<Xaml::XmlnsDefinition>{
                                           {"x1", "N.A", std::nullopt},
                                           {"x2", "N.C", "Other, Version=1.0.0.0"},
                                           {"x3", "N.A", std::nullopt},
                                           {"x3", "N.D", "Other"},
                                           {"ava", "N.A", std::nullopt},
                                       }));
    EXPECT_EQ(lib->XmlnsPrefixes(), (std::vector<Xaml::XmlnsPrefix>{{"x1", "p"}, {"x1", "p"}, {"x1", "q"}}));
    EXPECT_EQ(lib->XmlnsCompatibleWith(), (std::vector<Xaml::XmlnsCompatibility>{{"old", "x1"}, {"older", "old"}}));
    // Skipped rows, the cut-off blob included, are passed over without a diagnostic.
    EXPECT_TRUE(workspace.Diagnostics().empty());
}

TEST_F(XmlNamespaces, TableJoinsDefinitionsPrefixesAndCompatibility)
{
    Workspace workspace = MakeWorkspace();
    const std::vector<XmlNamespaceEntry> table = workspace.XmlNamespaces();
    std::vector<std::string> names;
    for (const auto& entry : table)
        names.push_back(entry.xmlNamespace);
    // Entries are sorted by XML namespace: ava comes first although its row was written late. The
    // assertion stops the test before the fixed indexes below could miss their entries.
    ASSERT_EQ(names, (std::vector<std::string>{"ava", "old", "older", "x1", "x2", "x3"}));

    const std::vector<std::string> libTypes{"N.A.Dup", "N.A.FooExtension", "N.A.T", "N.A.T/Nested"};
    // A namespace that appears only in a compatibility row still gets an entry, but takes over no
    // types or prefixes from its target.
    const XmlNamespaceEntry& old = table[1];
    EXPECT_EQ(old.compatibleWith, std::vector<std::string>{"x1"});
    EXPECT_TRUE(old.clrNamespaces.empty() && old.types.empty() && old.prefixes.empty());
    // The table holds the direct target, old, and not x1 at the end of the path; following the
    // path is left to name resolution.
    EXPECT_EQ(table[2].compatibleWith, std::vector<std::string>{"old"});

    const XmlNamespaceEntry& x1 = table[3];
    EXPECT_EQ(x1.prefixes, (std::vector<std::string>{"p", "q"}));
    EXPECT_TRUE(x1.compatibleWith.empty());
    // A definition without an assembly name is credited to the assembly that carries it, here Lib.
    EXPECT_EQ(x1.clrNamespaces, (std::vector<XmlNamespaceEntry::ClrNamespace>{{"Lib", "N.A"}}));
    EXPECT_EQ(x1.types, libTypes);

    const XmlNamespaceEntry& x2 = table[4];
    EXPECT_EQ(x2.clrNamespaces, (std::vector<XmlNamespaceEntry::ClrNamespace>{{"Other", "N.C"}}));
    EXPECT_EQ(x2.types, (std::vector<std::string>{"N.C.X", "N.C.X/Nested", "N.C.Y"}));

    const XmlNamespaceEntry& x3 = table[5];
    // One XML namespace can span assemblies. Both Dup types stay in the list, as their full names
    // differ.
    EXPECT_EQ(x3.clrNamespaces, (std::vector<XmlNamespaceEntry::ClrNamespace>{{"Lib", "N.A"}, {"Other", "N.D"}}));
    std::vector<std::string> x3Types = libTypes;
    x3Types.push_back("N.D.Dup");
    EXPECT_EQ(x3.types, x3Types);
}

TEST_F(XmlNamespaces, AClrNamespaceOfAnAssemblyNotFoundHoldsNoTypes)
{
    // The file must go before the workspace is made, so that no earlier read of it can supply the
    // types.
    fs::remove(m_Folder.Path() / "refs" / "Other.dll");
    Workspace workspace = MakeWorkspace();
    const auto table = workspace.XmlNamespaces();
    ASSERT_EQ(table.size(), 6u);
    // The pair survives because it comes from Lib's attribute, not from Other's metadata.
    EXPECT_EQ(table[4].clrNamespaces, (std::vector<XmlNamespaceEntry::ClrNamespace>{{"Other", "N.C"}}));
    EXPECT_TRUE(table[4].types.empty());
    EXPECT_EQ(workspace.ResolveXamlName("x2", "X").type, nullptr);
}

TEST_F(XmlNamespaces, NamesResolveByEveryRule)
{
    Workspace workspace = MakeWorkspace();
    // Some rows differ in one detail only. clr-namespace:N.C without an assembly does not find X,
    // since it stays with Lib, but using:N.C finds it in Other. In x3, Dup exists twice: Lib's
    // type is the answer and Other's is listed as a further candidate. Rows with a null name
    // expect the rule None.
    const struct {
        const char* xmlNamespace;
        const char* localName;
        const char* fullName; // null: not found
        const char* assembly;
        XamlNameRule rule;
        bool extension;
        std::vector<std::string> others; // "assembly:fullName"
    } cases[] = {
        {"x1", "T", "N.A.T", "Lib", XamlNameRule::XmlnsDefinition, false, {}},
        {"ava", "T", "N.A.T", "Lib", XamlNameRule::XmlnsDefinition, false, {}},
        {"x2", "X", "N.C.X", "Other", XamlNameRule::XmlnsDefinition, false, {}},
        {"old", "T", "N.A.T", "Lib", XamlNameRule::XmlnsCompatibleWith, false, {}},
        {"older", "Dup", "N.A.Dup", "Lib", XamlNameRule::XmlnsCompatibleWith, false, {}},
        {"x1", "Foo", "N.A.FooExtension", "Lib", XamlNameRule::XmlnsDefinition, true, {}},
        {"x1", "FooExtension", "N.A.FooExtension", "Lib", XamlNameRule::XmlnsDefinition, false, {}},
        {"x3", "Dup", "N.A.Dup", "Lib", XamlNameRule::XmlnsDefinition, false, {"Other:N.D.Dup"}},
        {"clr-namespace:N.C;assembly=Other", "Y", "N.C.Y", "Other", XamlNameRule::ClrNamespace, false, {}},
        {"clr-namespace:N.A", "T", "N.A.T", "Lib", XamlNameRule::ClrNamespace, false, {}},
        {"clr-namespace:N.A;assembly=Lib", "Foo", "N.A.FooExtension", "Lib", XamlNameRule::ClrNamespace, true, {}},
        {"clr-namespace:N.C", "X", nullptr, nullptr, XamlNameRule::None, false, {}},
        {"clr-namespace:N.E;assembly=Beside", "Near", "N.E.Near", "Beside", XamlNameRule::ClrNamespace, false, {}},
        {"clr-namespace:N.C;assembly=Absent", "X", nullptr, nullptr, XamlNameRule::None, false, {}},
        {"using:N.C", "X", "N.C.X", "Other", XamlNameRule::UsingNamespace, false, {}},
        {"using:N.A", "T", "N.A.T", "Lib", XamlNameRule::UsingNamespace, false, {}},
        {"x1", "Hidden", nullptr, nullptr, XamlNameRule::None, false, {}},
        {"x1", "Nested", nullptr, nullptr, XamlNameRule::None, false, {}},
        {"x1", "X", nullptr, nullptr, XamlNameRule::None, false, {}},
        {"unknown", "T", nullptr, nullptr, XamlNameRule::None, false, {}},
    };
    for (const auto& c : cases) {
        // Puts the namespace and name into any failure message, as all rows share the same checks.
        SCOPED_TRACE(std::string(c.xmlNamespace) + " " + c.localName);
        const auto resolution = workspace.ResolveXamlName(c.xmlNamespace, c.localName);
        EXPECT_EQ(resolution.rule, c.rule);
        EXPECT_EQ(resolution.extensionSuffix, c.extension);
        // The expected name and assembly are null in such rows and must not reach the string
        // comparisons below.
        if (c.fullName == nullptr) {
            EXPECT_EQ(resolution.type, nullptr);
            continue;
        }
        // A failure here ends the whole test, not just this row, because the lines below
        // dereference the type.
        ASSERT_TRUE(resolution.type);
        EXPECT_EQ(resolution.type->FullName(), c.fullName);
        EXPECT_EQ(resolution.type->Assembly().Name(), c.assembly);
        std::vector<std::string> others;
        for (const auto& other : resolution.otherCandidates)
            others.push_back(other->Assembly().Name() + ":" + other->FullName());
        EXPECT_EQ(others, c.others);
    }
    EXPECT_EQ(Xaml::ToString(XamlNameRule::XmlnsCompatibleWith), "xmlns-compatible-with");
}

} // namespace
} // namespace Orvendal::Testing
