// orvendal-dump --json on writer-made files and on real ones: strict JSON, the documented members in
// their order, the same facts the model reads, and on real files the facts another disassembler reads.
#include <gtest/gtest.h>

#include "tests/tools/Fixtures.h"
#include "tests/tools/ModelCheck.h"
#include "Orvendal/Orvendal.h"
#include "Orvendal/metadata/CorElementType.h"
#include "tests/tools/RunTool.h"
#include "testing/corpus/Corpus.h"

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;

// A small control library: bases in the file and outside it, both content-property attributes, an
// argumentless one, an InlineCollection property, and an internal type the tool must not show.
void WriteControls(const fs::path& file)
{
    AssemblyFixture a("Fixture.Controls");
    a.Xmlns("http://fixture/controls", "Fixture.Controls");
    const auto panel = a.Writer().TypeDef(tdPublic, "Fixture.Controls", "Panel", a.Object());
    a.WpfContent(panel, "Children");
    a.Writer().Property(panel, "Children", PropertyOf(ELEMENT_TYPE_OBJECT));
    a.Writer().Property(panel, "Name", PropertyOf(ELEMENT_TYPE_STRING));
    a.Writer().TypeDef(tdPublic, "Fixture.Controls", "StackPanel", panel);
    const auto empty = a.Writer().TypeDef(tdPublic, "Fixture.Controls", "Empty", a.TypeIn("Other", "Other", "Base"));
    a.WpfContentWithoutArgument(empty);
    const auto rich = a.Writer().TypeDef(tdPublic, "Fixture.Controls", "RichText", panel);
    a.WindowsContent(rich, "Blocks");
    a.Writer().Property(rich, "Blocks", PropertyOfClass(a.TypeIn("Other", "Other.Documents", "InlineCollection")));
    a.Writer().Property(rich, "Width", PropertyOf(ELEMENT_TYPE_R8));
    a.Writer().TypeDef(tdNotPublic, "Fixture.Controls", "Hidden", a.Object());
    a.Save(file);
}

TEST(DumpJson, WriterMadeFileMatchesTheModel)
{
    const TempFolder folder;
    const fs::path file = folder / "Fixture.Controls.dll";
    WriteControls(file);

    const ToolRun run = RunDump({"--json", file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    ExpectFileMatchesModel(lines[0], file);

    // What the fixture was made to show, read from the output alone.
    const JsonValue& line = lines[0];
    EXPECT_EQ(line["name"].text, "Fixture.Controls");
    ASSERT_EQ(line["xmlns"].items.size(), 1u);
    EXPECT_EQ(line["xmlns"].items[0]["xmlNamespace"].text, "http://fixture/controls");
    ASSERT_EQ(line["types"].items.size(), 4u) << "the internal type is not shown";

    const JsonValue& panel = TypeNamed(line, "Fixture.Controls.Panel");
    EXPECT_EQ(panel["contentProperty"].text, "Children");
    EXPECT_TRUE(panel["parent"].IsNull());
    EXPECT_EQ(panel["externalParent"]["name"].text, "System.Object");
    EXPECT_EQ(panel["externalParent"]["assemblyRef"]["name"].text, "mscorlib");
    EXPECT_TRUE(panel["properties"].items[0]["isObject"].boolean);
    EXPECT_TRUE(panel["properties"].items[1]["isString"].boolean);

    const JsonValue& stack = TypeNamed(line, "Fixture.Controls.StackPanel");
    EXPECT_EQ(stack["parent"].text, "Fixture.Controls.Panel");
    EXPECT_TRUE(stack["contentProperty"].IsNull());
    EXPECT_TRUE(stack["externalParent"]["name"].IsNull());
    EXPECT_TRUE(stack["externalParent"]["assemblyRef"].IsNull());

    const JsonValue& empty = TypeNamed(line, "Fixture.Controls.Empty");
    ASSERT_EQ(empty["contentProperty"].kind, JsonValue::Kind::String);
    EXPECT_EQ(empty["contentProperty"].text, "");

    const JsonValue& rich = TypeNamed(line, "Fixture.Controls.RichText");
    EXPECT_EQ(rich["contentProperty"].text, "Blocks");
    EXPECT_TRUE(rich["properties"].items[0]["isInlineCollection"].boolean);
    EXPECT_FALSE(rich["properties"].items[1]["isInlineCollection"].boolean);
}

TEST(DumpJson, CorpusFilesMatchTheModel)
{
    const fs::path corpus = ORVENDAL_CORPUS_DIR;
    const char* names[] = {"System.Xaml.dll", "WindowsBase.dll", "Windows.Foundation.winmd", "Windows.UI.Xaml.winmd"};
    bool any = false;
    for (const char* name : names) {
        const fs::path file = corpus / name;
        if (!fs::exists(file))
            continue;
        any = true;
        SCOPED_TRACE(name);
        const ToolRun run = RunDump({"--json", file.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto lines = ParseLines(run.out);
        ASSERT_EQ(lines.size(), 1u);
        ExpectFileMatchesModel(lines[0], file);
    }
    if (!any)
        GTEST_SKIP() << CorpusMissing();
}

// What mono's monodis reads in four real files, so that a fault the model and the dump share is still
// seen: the assembly's name, its references in token order, how many public top-level types and XML
// namespace definitions it has, how many types name a content property, and some types in full.
struct TypeFacts {
    const char* fullName;
    const char* contentProperty;  // null for none
    const char* parent;           // null for none in the file
    const char* externalParent;   // the base's name when it is a type reference, else null
    const char* externalAssembly; // the assembly that reference names, else null
};

struct CorpusFacts {
    const char* file;
    const char* name;
    std::vector<std::string> references;
    std::size_t types;
    std::size_t xmlns;
    std::size_t contentProperties;
    std::vector<TypeFacts> known;
};

const CorpusFacts kCorpusFacts[] = {
    {"System.Xaml.dll", "System.Xaml", {"mscorlib", "System", "System.Xml", "System.Core"}, 104, 1, 3,
     {{"System.Windows.Markup.ArrayExtension", "Items", "System.Windows.Markup.MarkupExtension", nullptr, nullptr},
      {"System.Windows.Markup.MarkupExtension", nullptr, nullptr, "System.Object", "mscorlib"}}},
    {"WindowsBase.dll", "WindowsBase", {"mscorlib", "System", "System.Xml", "System.Xaml"}, 147, 13, 0,
     {{"System.Windows.Converters.PointValueSerializer", nullptr, nullptr, "System.Windows.Markup.ValueSerializer",
       "System.Xaml"}}},
    {"Windows.Foundation.winmd", "Windows.Foundation", {"mscorlib", "Windows.Storage"}, 136, 0, 0, {}},
    {"Windows.UI.Xaml.winmd", "Windows.UI.Xaml",
     {"mscorlib", "Windows.Foundation", "Windows.ApplicationModel", "Windows.UI", "Windows.Globalization",
      "Windows.Media", "Windows.Storage", "Windows.System", "Windows.Web", "Windows.Devices", "Windows.Services",
      "Windows.Graphics"},
     1248, 0, 60,
     // Bases in the same file, named by type references scoped by the module itself.
     {{"Windows.UI.Xaml.Controls.Border", "Child", "Windows.UI.Xaml.FrameworkElement",
       "Windows.UI.Xaml.FrameworkElement", nullptr},
      {"Windows.UI.Xaml.Controls.ItemsControl", "Items", "Windows.UI.Xaml.Controls.Control",
       "Windows.UI.Xaml.Controls.Control", nullptr}}},
};

void ExpectText(const JsonValue& value, const char* expected)
{
    if (expected == nullptr)
        EXPECT_TRUE(value.IsNull()) << value.text;
    else
        EXPECT_EQ(value.text, expected);
}

TEST(DumpJson, CorpusFilesShowWhatAnotherDisassemblerReads)
{
    std::size_t checked = 0;
    for (const auto& facts : kCorpusFacts) {
        const fs::path file = fs::path(ORVENDAL_CORPUS_DIR) / facts.file;
        if (!fs::exists(file))
            continue;
        ++checked;
        SCOPED_TRACE(facts.file);
        const ToolRun run = RunDump({"--json", file.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto lines = ParseLines(run.out);
        ASSERT_EQ(lines.size(), 1u);
        const JsonValue& line = lines[0];
        EXPECT_EQ(line["name"].text, facts.name);
        std::vector<std::string> references;
        for (std::size_t i = 0; i < line["assemblyRefs"].items.size(); ++i) {
            const JsonValue& reference = line["assemblyRefs"].items[i];
            references.push_back(reference["name"].text);
            EXPECT_EQ(reference["token"].text, std::to_string(0x23000001u + i));
        }
        EXPECT_EQ(references, facts.references);
        EXPECT_EQ(line["types"].items.size(), facts.types);
        EXPECT_EQ(line["xmlns"].items.size(), facts.xmlns);
        std::size_t contentProperties = 0;
        for (const auto& type : line["types"].items)
            if (!type["contentProperty"].IsNull())
                ++contentProperties;
        EXPECT_EQ(contentProperties, facts.contentProperties);
        for (const auto& known : facts.known) {
            SCOPED_TRACE(known.fullName);
            const JsonValue& type = TypeNamed(line, known.fullName);
            ExpectText(type["contentProperty"], known.contentProperty);
            ExpectText(type["parent"], known.parent);
            ExpectText(type["externalParent"]["name"], known.externalParent);
            const JsonValue& assembly = type["externalParent"]["assemblyRef"];
            if (known.externalAssembly == nullptr) {
                EXPECT_TRUE(assembly.IsNull());
            } else {
                ASSERT_FALSE(assembly.IsNull());
                EXPECT_EQ(assembly["name"].text, known.externalAssembly);
            }
        }
    }
    if (checked == 0)
        GTEST_SKIP() << CorpusMissing();
}

TEST(DumpJson, WindowsXamlTypesAsXamlToolsKnowThem)
{
    const fs::path file = fs::path(ORVENDAL_CORPUS_DIR) / "Windows.UI.Xaml.winmd";
    if (!fs::exists(file))
        GTEST_SKIP() << CorpusMissing("Windows.UI.Xaml.winmd");
    const auto lines = ParseLines(RunDump({"--json", file.string()}).out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TypeNamed(lines[0], "Windows.UI.Xaml.Controls.ContentControl")["contentProperty"].text, "Content");
    const JsonValue& paragraph = TypeNamed(lines[0], "Windows.UI.Xaml.Documents.Paragraph");
    bool inlines = false;
    for (const auto& property : paragraph["properties"].items)
        inlines = inlines || (property["name"].text == "Inlines" && property["isInlineCollection"].boolean);
    EXPECT_TRUE(inlines);
}

// Names decoded from malformed UTF-8, with control characters, quotes and backslashes.
TEST(DumpJson, UntrustedNamesGiveValidJson)
{
    const TempFolder folder;
    const fs::path file = folder / "Names.dll";
    const std::string typeName = "T\x01\x1F\"\\\xFF\xC0\xE0\x80\x7Fx";
    AssemblyFixture a("Asm\n\xED\xA0\x80");
    a.Xmlns("urn:\t\x02", "N\xC3");
    const auto type = a.Writer().TypeDef(tdPublic, "N\r", typeName, a.Object());
    a.WpfContent(type, "C\x1B[31m\xF4\x90\x80\x80");
    a.Writer().Property(type, "P\b\f\x0B", PropertyOf(ELEMENT_TYPE_STRING));
    // Longer names, looked at sixteen bytes at a time: an escape in the first block, and in a middle and the
    // last, overlapping one.
    const std::string longNames[] = {"Lo\x1F" + std::string(30, 'n'),
                                     std::string(20, 'L') + "\"" + std::string(17, 'M') + "\\\x01"};
    for (const std::string& longName : longNames)
        a.Writer().TypeDef(tdPublic, "N", longName, a.Object());
    a.Save(file);

    const ToolRun run = RunDump({"--json", file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    ExpectFileMatchesModel(lines[0], file);
    const JsonValue& shown = lines[0]["types"].items.at(0);
    EXPECT_EQ(shown["name"].text, "T\x01\x1F\"\\\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\x7Fx");
    EXPECT_EQ(shown["namespace"].text, "N\r");
    for (std::size_t i = 0; i < std::size(longNames); ++i)
        EXPECT_EQ(lines[0]["types"].items.at(i + 1)["name"].text, longNames[i]);

    // The tree shows the same names without a control character reaching the terminal.
    const ToolRun tree = RunDump({file.string()});
    EXPECT_EQ(tree.exitCode, 0);
    for (const char c : tree.out)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "control character " << int(c);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(tree.out)), tree.out) << "the tree is not valid UTF-8";
}

// A file name is bytes, not necessarily UTF-8: whether or not the file opens, its line is valid JSON.
TEST(DumpJson, FileNameOfMalformedUtf8GivesValidJson)
{
    const TempFolder folder;
    const fs::path file = folder / "bad\xFF\x01name.dll";
    AssemblyFixture("Bad").Save(file);

    const ToolRun run = RunDump({"--json", folder.Path().string()});
    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["file"].text, Utf16ToUtf8(Utf8ToUtf16(file.string())));
    EXPECT_NE(lines[0]["file"].text.find("bad\xEF\xBF\xBD\x01name"), std::string::npos);
}

} // namespace
} // namespace Orvendal::Testing
