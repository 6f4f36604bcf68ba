// --link: base chains followed across files, beside the file and in --reference folders, with the
// effective content property taken from the first type up the chain that names one, and whether the chain
// reached a type without a base.
#include <gtest/gtest.h>

#include <span>

#include "tests/tools/Fixtures.h"
#include "tests/tools/ModelCheck.h"
#include "Orvendal/metadata/CorElementType.h"
#include "tests/tools/RunTool.h"
#include "testing/corpus/Corpus.h"

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;

using Chain = std::vector<std::string>;

// Two assemblies whose bases cross: Alpha.Derived : Beta.Middle : Alpha.Base : System.Object, a loop
// Alpha.Loop : Beta.Loop : Alpha.Loop, a base in an assembly nobody has, a generic base (not followed)
// and an interface (no base at all). System.Object is in mscorlib.dll beside them.
void WriteAlpha(const fs::path& file)
{
    AssemblyFixture a("Alpha");
    const auto base = a.Writer().TypeDef(tdPublic, "Alpha", "Base", a.Object());
    a.WpfContent(base, "Child");
    a.Writer().TypeDef(tdPublic, "Alpha", "Derived", a.TypeIn("Beta", "Beta", "Middle"));
    const auto near = a.Writer().TypeDef(tdPublic, "Alpha", "NearDerived", base);
    a.WindowsContent(near, "Items");
    a.Writer().TypeDef(tdPublic, "Alpha", "Loop", a.TypeIn("Beta", "Beta", "Loop"));
    a.Writer().TypeDef(tdPublic, "Alpha", "Lost", a.TypeIn("Gamma", "Gamma", "Gone"));
    a.Writer().TypeDef(tdPublic, "Alpha", "Missing", a.TypeIn("Beta", "Beta", "NotThere"));
    // Alpha.Generic : Beta.Box`1<System.Object>, a TypeSpec.
    const auto box = a.TypeIn("Beta", "Beta", "Box`1");
    const auto instance = a.Writer().TypeSpec(
        {ELEMENT_TYPE_GENERICINST, ELEMENT_TYPE_CLASS, static_cast<std::uint8_t>((RidFromToken(box) << 2) | 1u), 1,
         ELEMENT_TYPE_OBJECT});
    a.Writer().TypeDef(tdPublic, "Alpha", "Generic", instance);
    a.Writer().TypeDef(tdPublic | tdInterface | 0x00000080u, "Alpha", "IShape");
    a.Save(file);
}

void WriteBeta(const fs::path& file)
{
    AssemblyFixture b("Beta");
    b.Writer().TypeDef(tdPublic, "Beta", "Middle", b.TypeIn("Alpha", "Alpha", "Base"));
    b.Writer().TypeDef(tdPublic, "Beta", "Loop", b.TypeIn("Alpha", "Alpha", "Loop"));
    b.Save(file);
}

void WriteMscorlib(const fs::path& file)
{
    AssemblyFixture m("mscorlib");
    m.Writer().TypeDef(tdPublic, "System", "Object");
    m.Save(file);
}

struct ChainCase {
    const char* type;
    Chain chain;
    const char* effective;  // null for none
    bool complete;
};

const ChainCase kLinked[] = {
    {"Alpha.Base", {"System.Object"}, "Child", true},
    {"Alpha.Derived", {"Beta.Middle", "Alpha.Base", "System.Object"}, "Child", true},
    {"Alpha.NearDerived", {"Alpha.Base", "System.Object"}, "Items", true},
    // The loop ends before the type itself, met again through Beta's reference to Alpha.
    {"Alpha.Loop", {"Beta.Loop"}, nullptr, false},
    {"Alpha.Lost", {"Gamma.Gone"}, nullptr, false},
    {"Alpha.Missing", {"Beta.NotThere"}, nullptr, false},
    {"Alpha.Generic", {}, nullptr, false},
    {"Alpha.IShape", {}, nullptr, true},
};

Chain ChainOf(const JsonValue& type)
{
    Chain chain;
    for (const auto& base : type["baseChain"].items)
        chain.push_back(base.text);
    return chain;
}

void ExpectChains(const JsonValue& line, std::span<const ChainCase> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const JsonValue& type = TypeNamed(line, c.type);
        EXPECT_EQ(type.Keys(), kLinkedTypeKeys);
        EXPECT_EQ(ChainOf(type), c.chain);
        if (c.effective)
            EXPECT_EQ(type["effectiveContentProperty"].text, c.effective);
        else
            EXPECT_TRUE(type["effectiveContentProperty"].IsNull());
        EXPECT_EQ(type["baseChainComplete"].boolean, c.complete);
    }
}

TEST(DumpLink, FollowsBasesAcrossFilesBesideEachOther)
{
    const TempFolder folder;
    WriteAlpha(folder / "Alpha.dll");
    WriteBeta(folder / "Beta.dll");
    WriteMscorlib(folder / "mscorlib.dll");

    const ToolRun run = RunDump({"--json", "--link", (folder / "Alpha.dll").string()});
    EXPECT_EQ(run.exitCode, 0) << "a reference not found is no error: " << run.err;
    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    ExpectChains(lines[0], kLinked);
    // The members the model gives stay as they are without --link.
    ExpectFileMatchesModel(lines[0], folder / "Alpha.dll");
    EXPECT_TRUE(TypeNamed(lines[0], "Alpha.Derived")["parent"].IsNull());

    // The tree says where a chain breaks, under the chain, and says nothing under a whole one.
    const ToolRun tree = RunDump({"--link", (folder / "Alpha.dll").string()});
    EXPECT_NE(tree.out.find("Beta.Middle > Alpha.Base > System.Object\n    effective content"), std::string::npos)
        << tree.out;
    for (const char* line : {"Gamma.Gone\n                       (incomplete: Gamma.Gone is not found)\n",
                             "Beta.Loop\n                       (incomplete: the chain loops back after Beta.Loop)\n",
                             "(none)\n                       (incomplete: the next base is not a public top-level type)\n"})
        EXPECT_NE(tree.out.find(line), std::string::npos) << line << "\n" << tree.out;
}

TEST(DumpLink, LooksInReferenceFoldersAndEndsAtWhatItCannotFind)
{
    const TempFolder folder;
    fs::create_directory(folder / "app");
    fs::create_directory(folder / "refs");
    WriteAlpha(folder / "app" / "Alpha.dll");
    WriteMscorlib(folder / "app" / "mscorlib.dll");
    WriteBeta(folder / "refs" / "Beta.winmd");

    const auto alpha = (folder / "app" / "Alpha.dll").string();
    const auto linked = ParseLines(RunDump({"--json", "--link", "-r", (folder / "refs").string(), alpha}).out);
    ASSERT_EQ(linked.size(), 1u);
    ExpectChains(linked[0], kLinked);

    // Without the folder, Beta is not found and each chain into it ends with the name of its base.
    const auto alone = ParseLines(RunDump({"--json", "--link", alpha}).out);
    ASSERT_EQ(alone.size(), 1u);
    const ChainCase unlinked[] = {
        {"Alpha.Base", {"System.Object"}, "Child", true},
        {"Alpha.Derived", {"Beta.Middle"}, nullptr, false},
        {"Alpha.NearDerived", {"Alpha.Base", "System.Object"}, "Items", true},
        {"Alpha.Loop", {"Beta.Loop"}, nullptr, false},
        {"Alpha.Lost", {"Gamma.Gone"}, nullptr, false},
        {"Alpha.Missing", {"Beta.NotThere"}, nullptr, false},
        {"Alpha.Generic", {}, nullptr, false},
        {"Alpha.IShape", {}, nullptr, true},
    };
    ExpectChains(alone[0], unlinked);

    // Without --link the output has no chains.
    const auto plain = ParseLines(RunDump({"--json", alpha}).out);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(TypeNamed(plain[0], "Alpha.Derived").Keys(), kTypeKeys);
}

// N.X of each of three files extends N.X of the next, and the last the first's: the chain of A's N.X goes
// round once, to B's and C's, and ends before A's own N.X, whether the reference finds A.dll itself or a
// link to it in a reference folder.
TEST(DumpLink, ALoopAcrossFilesEndsBeforeTheTypeItStartedFrom)
{
    const char* kNames[] = {"A", "B", "C"};
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "B, C and a link to A in a reference folder" : "all beside each other");
        const TempFolder folder;
        const fs::path refs = throughLink ? folder / "refs" : folder.Path();
        fs::create_directories(refs);
        for (int i = 0; i < 3; ++i) {
            AssemblyFixture a(kNames[i]);
            const auto x = a.Writer().TypeDef(tdPublic, "N", "X", a.TypeIn(kNames[(i + 1) % 3], "N", "X"));
            a.WpfContent(x, std::string("From") + kNames[i]);
            a.Writer().TypeDef(tdPublic, "N", "Y", x);
            a.Save((i == 0 ? folder.Path() : refs) / (std::string(kNames[i]) + ".dll"));
        }
        std::vector<std::string> arguments{"--json", "--link"};
        if (throughLink) {
            fs::create_symlink(folder / "A.dll", refs / "A.dll");
            arguments.insert(arguments.end(), {"-r", refs.string()});
        }
        arguments.push_back((folder / "A.dll").string());
        const ToolRun run = RunDump(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto lines = ParseLines(run.out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(ChainOf(TypeNamed(lines[0], "N.X")), (Chain{"N.X", "N.X"}));
        EXPECT_EQ(TypeNamed(lines[0], "N.X")["effectiveContentProperty"].text, "FromA");
        EXPECT_EQ(ChainOf(TypeNamed(lines[0], "N.Y")), (Chain{"N.X", "N.X", "N.X"}));
        EXPECT_EQ(TypeNamed(lines[0], "N.Y")["effectiveContentProperty"].text, "FromA");
    }
}

// No Windows Runtime base in the corpus lies in another file: the chains run through Windows.UI.Xaml up to
// mscorlib's System.Object, which is not there and ends them. WindowsBase's bases do reach into System.Xaml.
TEST(DumpLink, CorpusChainsRunUpToWhatIsThere)
{
    const fs::path corpus = ORVENDAL_CORPUS_DIR;
    const fs::path xaml = corpus / "Windows.UI.Xaml.winmd";
    const fs::path foundation = corpus / "Windows.Foundation.winmd";
    const fs::path windowsBase = corpus / "WindowsBase.dll";
    if (!fs::exists(xaml) || !fs::exists(foundation) || !fs::exists(windowsBase))
        GTEST_SKIP() << CorpusMissing();

    const ToolRun run = RunDump(
        {"--json", "--link", "--reference", corpus.string(), xaml.string(), foundation.string(), windowsBase.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 3u);

    const JsonValue& button = TypeNamed(lines[0], "Windows.UI.Xaml.Controls.Button");
    EXPECT_EQ(ChainOf(button), (Chain{"Windows.UI.Xaml.Controls.Primitives.ButtonBase",
                                      "Windows.UI.Xaml.Controls.ContentControl", "Windows.UI.Xaml.Controls.Control",
                                      "Windows.UI.Xaml.FrameworkElement", "Windows.UI.Xaml.UIElement",
                                      "Windows.UI.Xaml.DependencyObject", "System.Object"}));
    EXPECT_TRUE(button["contentProperty"].IsNull());
    EXPECT_EQ(button["effectiveContentProperty"].text, "Content");
    // mscorlib is not in the corpus: System.Object is named but not found, so the chain is not whole.
    EXPECT_FALSE(button["baseChainComplete"].boolean);

    const JsonValue& uri = TypeNamed(lines[1], "Windows.Foundation.Uri");
    EXPECT_EQ(ChainOf(uri), Chain{"System.Object"});

    const JsonValue& serializer = TypeNamed(lines[2], "System.Windows.Converters.PointValueSerializer");
    EXPECT_TRUE(serializer["parent"].IsNull());
    EXPECT_EQ(serializer["externalParent"]["assemblyRef"]["name"].text, "System.Xaml");
    EXPECT_EQ(ChainOf(serializer), (Chain{"System.Windows.Markup.ValueSerializer", "System.Object"}));
}

} // namespace
} // namespace Orvendal::Testing
