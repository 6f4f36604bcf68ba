// --schema and --xmlns: the given files as one workspace, each line in the documented shape and saying what
// the library says; what markup may do with the bundled example; exit statuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/Fixtures.h"
#include "tests/tools/ModelCheck.h"
#include "Orvendal/metadata/CorElementType.h"
#include "tests/tools/RunTool.h"
#include "tests/tools/SchemaCheck.h"
#include "testing/writer/Signatures.h"

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;

// A JSON value written back compactly, keys in order, so that a table can say what it expects in JSON.
std::string Compact(const JsonValue& value)
{
    // Recurses through arrays and objects and adds no spaces, so an expected text must have none
    // either. A number keeps the text it was parsed from. Strings are put between quotes without
    // escaping, so a value that holds a quote or a control character does not come back as valid
    // JSON.
    switch (value.kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Bool: return value.boolean ? "true" : "false";
    case JsonValue::Kind::Number: return value.text;
    case JsonValue::Kind::String: return "\"" + value.text + "\"";
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object: {
        // Arrays and objects share one loop, since both keep their values in items. For an object
        // keys[i] belongs to items[i], and the keys come out in the order of the line, so a
        // comparison also fails when only the order of keys changes.
        const bool object = value.kind == JsonValue::Kind::Object;
        std::string text(1, object ? '{' : '[');
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            if (i > 0)
                text += ",";
            if (object)
                text += "\"" + value.keys[i] + "\":";
            text += Compact(value.items[i]);
        }
        return text + (object ? '}' : ']');
    }
    }
    // Reached only by a kind outside the enumerators above. Every case returns, but without this
    // the function could still run off its end without a value.
    return {};
}

#ifdef ORVENDAL_EXAMPLE_ASSEMBLIES_DIR
// The two paths below are built from this one, so it must stay above them: constants of one file
// are initialized in the order they are written.
const fs::path kExample = ORVENDAL_EXAMPLE_ASSEMBLIES_DIR;
const std::string kControls = (kExample / "Orvendal.Examples.Controls.dll").string();
const std::string kPrimitives = (kExample / "Orvendal.Examples.Primitives.dll").string();
// Expands to nothing when the examples are built, so the tests can name the macro in either build.
#define SKIP_WITHOUT_EXAMPLE()
#else
// The tests name these strings in both builds, so they must be declared here too.
const std::string kControls, kPrimitives;
// GTEST_SKIP returns from the function it stands in. The macro must therefore be used directly in
// a test body, ahead of the first use of the paths; inside a helper it would leave only the
// helper.
#define SKIP_WITHOUT_EXAMPLE() GTEST_SKIP() << "the examples are not built"
#endif

// One expectation about a single key of a single output line. The json text is compared as a
// string with what Compact makes of the value, so it must match in spacing and in key order, not
// just in meaning.
struct Fact {
    std::size_t line; // 0: Controls, 1: Primitives
    const char* type; // null for a fact of the file
    const char* key;
    const char* json; // compact
};

// What markup may do with the example, as controls.txt describes it. mscorlib is not in the workspace, so
// every chain ends at System.Object named but not found.
const Fact kExampleFacts[] = {
    {0, nullptr, "forwardedTypes",
     R"([{"fullName":"Orvendal.Examples.Controls.CornerRadius","assembly":"Orvendal.Examples.Primitives"}])"},
    {0, "Orvendal.Examples.Controls.Button", "baseChain",
     R"(["Orvendal.Examples.Controls.ContentControl","Orvendal.Examples.Primitives.Control",)"
     R"("Orvendal.Examples.Primitives.DependencyObject","System.Object"])"},
    {0, "Orvendal.Examples.Controls.Button", "baseChainComplete", "false"},
    {0, "Orvendal.Examples.Controls.Button", "contentProperty", R"("Content")"},
    {0, "Orvendal.Examples.Controls.Button", "events",
     R"([{"name":"Click","type":"Orvendal.Examples.Primitives.RoutedEventHandler"}])"},
    {0, "Orvendal.Examples.Controls.Button", "properties",
     R"([{"name":"ClickMode","type":"Orvendal.Examples.Controls.ClickMode","canRead":true,"canWrite":true,)"
     R"("dependencyProperty":true,"typeConverter":null},)"
     R"({"name":"Command","type":"System.Object","canRead":true,"canWrite":true,"dependencyProperty":false,)"
     R"("typeConverter":null}])"},
    {0, "Orvendal.Examples.Controls.Border", "contentProperty", R"("Child")"},
    {0, "Orvendal.Examples.Controls.ClickMode", "kind", R"("enum")"},
    {0, "Orvendal.Examples.Controls.ClickMode", "enumValues",
     R"([{"name":"Release","value":"0"},{"name":"Press","value":"1"},{"name":"Hover","value":"2"}])"},
    {0, "Orvendal.Examples.Controls.ClickMode", "flags", "false"},
    {0, "Orvendal.Examples.Controls.Panel", "abstract", "true"},
    {0, "Orvendal.Examples.Controls.Panel", "constructible", "false"},
    {0, "Orvendal.Examples.Controls.Canvas", "contentProperty", R"("Children")"},
    {0, "Orvendal.Examples.Controls.Canvas", "constructible", "true"},
    {0, "Orvendal.Examples.Controls.Canvas", "attachedProperties",
     R"([{"name":"Left","type":"System.Double","targetType":"Orvendal.Examples.Primitives.Control",)"
     R"("canRead":true,"canWrite":true,"dependencyProperty":true},)"
     R"({"name":"Top","type":"System.Double","targetType":"Orvendal.Examples.Primitives.Control",)"
     R"("canRead":true,"canWrite":true,"dependencyProperty":true}])"},
    {0, "Orvendal.Examples.Controls.UIElementCollection", "collectionKind", R"("collection")"},
    {0, "Orvendal.Examples.Controls.UIElementCollection", "itemType", R"("Orvendal.Examples.Primitives.Control")"},
    {0, "Orvendal.Examples.Controls.Mouse", "attachedEvents",
     R"([{"name":"MouseDown","handlerType":"Orvendal.Examples.Primitives.RoutedEventHandler",)"
     R"("targetType":"Orvendal.Examples.Primitives.Control"}])"},
    {0, "Orvendal.Examples.Controls.TextBlock", "contentProperty", R"("Inlines")"},
    {0, "Orvendal.Examples.Controls.ResourceDictionary", "collectionKind", R"("dictionary")"},
    {0, "Orvendal.Examples.Controls.ResourceDictionary", "keyType", R"("System.Object")"},
    {0, "Orvendal.Examples.Controls.ResourceDictionary", "itemType", R"("System.Object")"},
    {0, "Orvendal.Examples.Controls.StaticResourceExtension", "markupExtension", "true"},
    {0, "Orvendal.Examples.Controls.StaticResourceExtension", "markupExtensionReturnType", R"("System.Object")"},
    {0, "Orvendal.Examples.Controls.StaticResourceExtension", "constructors", R"([[],["System.Object"]])"},
    {0, "Orvendal.Examples.Controls.Documents.InlineCollection", "itemType",
     R"("Orvendal.Examples.Controls.Documents.Inline")"},
    {1, "Orvendal.Examples.Primitives.FontStyles", "flags", "true"},
    {1, "Orvendal.Examples.Primitives.FontStyles", "enumValues",
     R"([{"name":"Normal","value":"0"},{"name":"Italic","value":"1"},{"name":"Bold","value":"2"},)"
     R"({"name":"Underline","value":"4"}])"},
    {1, "Orvendal.Examples.Primitives.Thickness", "kind", R"("struct")"},
    {1, "Orvendal.Examples.Primitives.Thickness", "typeConverter", R"("Orvendal.Examples.Primitives.ThicknessConverter")"},
    {1, "Orvendal.Examples.Primitives.Thickness", "constructors", R"([["System.Double"]])"},
    {1, "Orvendal.Examples.Primitives.RoutedEventHandler", "kind", R"("delegate")"},
    {1, "Orvendal.Examples.Primitives.Control", "events",
     R"([{"name":"Loaded","type":"Orvendal.Examples.Primitives.RoutedEventHandler"}])"},
};

// Checks the same two lines twice: against a workspace the test opens through the library, and
// against the table of facts above. The first finds a tool that disagrees with the library, the
// second an error the two have in common.
TEST(DumpSchema, ExampleLinesSayWhatTheWorkspaceSays)
{
    SKIP_WITHOUT_EXAMPLE();
    const ToolRun run = RunDump({"--schema", "--json", kControls, kPrimitives});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = ParseLines(run.out);
    // Must end the test on failure, because the code below indexes lines with 0 and 1, and each
    // fact picks its line by the same numbers.
    ASSERT_EQ(lines.size(), 2u);

    // Takes the files in the order of the command line, so that GivenAssembly(i) and lines[i]
    // speak of the same file.
    const Xaml::Workspace workspace({kControls, kPrimitives});
    for (std::size_t i = 0; i < 2; ++i) {
        const auto assembly = workspace.GivenAssembly(i);
        ASSERT_TRUE(assembly);
        ExpectSchemaLineMatches(lines[i], i == 0 ? kControls : kPrimitives, *assembly);
    }

    for (const auto& fact : kExampleFacts) {
        SCOPED_TRACE(std::string(fact.type ? fact.type : "file") + " " + fact.key);
        const JsonValue& line = lines[fact.line];
        EXPECT_EQ(Compact(fact.type ? TypeNamed(line, fact.type)[fact.key] : line[fact.key]), fact.json);
    }
    // A reference given as a file is found beside the file that names it; one that is nowhere is null.
    for (const auto& reference : lines[0]["assemblyRefs"].items) {
        SCOPED_TRACE(reference["name"].text);
        // Only Primitives was given together with Controls, so it alone has a path, equal to the
        // argument as it was passed. The other references, mscorlib among them, must be null and
        // not an empty string.
        if (reference["name"].text == "Orvendal.Examples.Primitives")
            EXPECT_EQ(reference["resolved"].text, kPrimitives);
        else
            EXPECT_TRUE(reference["resolved"].IsNull());
    }
}

// The tree of the example: per type what a person writing markup wants to see, empty facts left out, and
// where a chain breaks said under it.
TEST(DumpSchema, ExampleTreeShowsWhatMarkupMay)
{
    SKIP_WITHOUT_EXAMPLE();
    const ToolRun run = RunDump({"--schema", kControls, kPrimitives});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Each text is searched for on its own, so the order of the blocks is not checked. A block
    // that ends in an empty line pins the end of its type; one that stops earlier leaves the rest
    // of the type open. Values start in column 25: four spaces, the 19 characters of "attached
    // properties" and two more spaces. A new label longer than that would move every block of a
    // type.
    const std::string blocks[] = {
        kControls + "\n"
        "  assembly    Orvendal.Examples.Controls 1.0.0.0\n"
        "  references  mscorlib                      1.0.0.0  (not found)\n"
        "              System.Xaml                   1.0.0.0  (not found)\n"
        "              WindowsBase                   1.0.0.0  (not found)\n"
        "              Windows.UI.Xaml               1.0.0.0  (not found)\n"
        "              Orvendal.Examples.Primitives  1.0.0.0  " + kPrimitives + "\n"
        "  xmlns       http://schemas.orvendal.example/controls  ->  Orvendal.Examples.Controls\n"
        "              http://schemas.orvendal.example/controls  ->  Orvendal.Examples.Controls.Documents\n"
        "  forwarded   Orvendal.Examples.Controls.CornerRadius  ->  Orvendal.Examples.Primitives\n"
        "  types       15\n\n",
        "  abstract class Orvendal.Examples.Controls.Panel\n"
        "    base chain           Orvendal.Examples.Primitives.Control > Orvendal.Examples.Primitives.DependencyObject > System.Object\n"
        "                         (incomplete: System.Object is not found)\n"
        "    content              Children\n"
        "    constructible        no (abstract)\n"
        "    properties           Children  Orvendal.Examples.Controls.UIElementCollection  read-only\n\n",
        "  class Orvendal.Examples.Controls.Canvas\n"
        "    base chain           Orvendal.Examples.Controls.Panel > Orvendal.Examples.Primitives.Control > Orvendal.Examples.Primitives.DependencyObject > System.Object\n"
        "                         (incomplete: System.Object is not found)\n"
        "    content              Children\n"
        "    constructors         ()\n"
        "    attached properties  Left  System.Double  on Orvendal.Examples.Primitives.Control  dependency property\n"
        "                         Top   System.Double  on Orvendal.Examples.Primitives.Control  dependency property\n\n",
        "    attached events      MouseDown  Orvendal.Examples.Primitives.RoutedEventHandler  on Orvendal.Examples.Primitives.Control\n",
        "    interfaces           System.Collections.IEnumerable\n"
        "    items                dictionary of System.Object -> System.Object\n",
        "    markup extension     returns System.Object\n"
        "    constructors         ()\n"
        "                         (System.Object)\n"
        "    properties           ResourceKey  System.Object\n",
        "    properties           Inlines   Orvendal.Examples.Controls.Documents.InlineCollection  read-only\n"
        "                         Text      System.String                                          dependency property\n",
        "    events               Click  Orvendal.Examples.Primitives.RoutedEventHandler\n",
        "  struct Orvendal.Examples.Primitives.Thickness\n"
        "    base chain           System.ValueType\n"
        "                         (incomplete: System.ValueType is not found)\n"
        "    type converter       Orvendal.Examples.Primitives.ThicknessConverter\n"
        "    constructors         (System.Double)\n\n",
        "  flags enum Orvendal.Examples.Primitives.FontStyles\n"
        "    base chain           System.Enum\n"
        "                         (incomplete: System.Enum is not found)\n"
        "    values               Normal     0\n"
        "                         Italic     1\n"
        "                         Bold       2\n"
        "                         Underline  4\n\n",
    };
    // Prints the wanted block and the whole tree on failure, because a single differing space is
    // enough to miss it.
    for (const auto& block : blocks)
        EXPECT_NE(run.out.find(block), std::string::npos) << block << "\nin:\n" << run.out;
}

// Real compiler output as one workspace: every line says what the library says, whatever the number of
// threads, and a few facts checked by hand hold.
TEST(DumpSchema, CorpusLinesSayWhatTheWorkspaceSaysOnAnyNumberOfThreads)
{
    const fs::path corpus = ORVENDAL_CORPUS_DIR;
    // The order is relied on further down: lines[0] is read as Windows.UI.Xaml.winmd and lines[3]
    // as WindowsBase.dll. A new name belongs at the end of the list.
    std::vector<std::string> files;
    for (const char* name : {"Windows.UI.Xaml.winmd", "Windows.Foundation.winmd", "System.Xaml.dll", "WindowsBase.dll"})
        files.push_back((corpus / name).string());
    // One missing file skips the test as a whole, since a line is expected for each of the four.
    for (const auto& file : files)
        if (!fs::exists(file))
            GTEST_SKIP() << "corpus not found at " << corpus;

    // The files go last and the --jobs option is put in front later, so both runs get the same
    // files in the same order and differ in the number of threads alone.
    std::vector<std::string> arguments{"--schema", "--json", "--reference", corpus.string()};
    arguments.insert(arguments.end(), files.begin(), files.end());
    auto oneThread = arguments;
    oneThread.insert(oneThread.begin(), {"--jobs", "1"});
    auto manyThreads = arguments;
    manyThreads.insert(manyThreads.begin(), {"--jobs", "8"});
    const ToolRun run = RunDump(manyThreads);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Compares the raw text before anything is parsed, so a difference in line order or spacing
    // between one thread and eight counts too. The checks that follow then need only one of the
    // two outputs.
    EXPECT_EQ(RunDump(oneThread).out, run.out);

    const auto lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), files.size());
    // Needs the same reference folder as the command line. Without it the library could fail to
    // find a base or a reference that the tool did find, and the lines would differ for that
    // reason alone.
    const Xaml::Workspace workspace({files.begin(), files.end()}, {corpus});
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto assembly = workspace.GivenAssembly(i);
        ASSERT_TRUE(assembly) << files[i];
        ExpectSchemaLineMatches(lines[i], files[i], *assembly);
    }

    const JsonValue& canvas = TypeNamed(lines[0], "Windows.UI.Xaml.Controls.Canvas");
    EXPECT_EQ(Compact(canvas["contentProperty"]), R"("Children")");
    // Each property becomes one string of name, type and target type, so a single comparison
    // covers the number of properties, their order and all three values.
    std::vector<std::string> attached;
    for (const auto& property : canvas["attachedProperties"].items)
        attached.push_back(property["name"].text + " " + property["type"].text + " " + property["targetType"].text);
    EXPECT_EQ(attached, (std::vector<std::string>{"Left System.Double Windows.UI.Xaml.UIElement",
                                                  "Top System.Double Windows.UI.Xaml.UIElement",
                                                  "ZIndex System.Int32 Windows.UI.Xaml.UIElement"}));
    const JsonValue& orientation = TypeNamed(lines[0], "Windows.UI.Xaml.Controls.Orientation");
    EXPECT_EQ(Compact(orientation["enumValues"]), R"([{"name":"Vertical","value":"0"},{"name":"Horizontal","value":"1"}])");
    // Index 3 is WindowsBase.dll, the last name in the list of files above.
    EXPECT_EQ(lines[3]["forwardedTypes"].items.size(), 7u);
}

// Out of memory while the facts are read, at whatever point the limit falls: the file is named with the
// failure code and the process ends normally, never by a signal.
TEST(DumpSchema, OutOfMemoryNamesTheFileWhereverItStrikes)
{
    if (!MemoryLimitsApply())
        GTEST_SKIP() << "a sanitized build cannot run under a limit of its address space";
    const fs::path file = fs::path(ORVENDAL_CORPUS_DIR) / "Windows.UI.Xaml.winmd";
    if (!fs::exists(file))
        GTEST_SKIP() << "corpus not found at " << ORVENDAL_CORPUS_DIR;
    // Seven runs, at 70, 80 and so on up to 130 MiB, so that memory gives out at different points
    // of the work. No particular limit is expected to fail or to succeed, which keeps the test
    // valid when the tool's own use of memory shifts.
    for (unsigned long mebibytes = 70; mebibytes <= 130; mebibytes += 10) {
        SCOPED_TRACE(std::to_string(mebibytes) + " MiB");
        // The limit is passed in KiB, and the shift by 10 converts it: 70 MiB become 71,680. One
        // job keeps the stacks of further threads out of the limited address space.
        const ToolRun run = RunDumpWithMemoryLimit({"--schema", "--json", "--jobs", "1", file.string()}, mebibytes << 10);
        // 0 means that memory was enough and 1 that the file was reported as failed. Anything else
        // is not a normal end, and the checks below would have nothing to say about it.
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << " " << run.err;
        if (run.exitCode == 1) {
            EXPECT_NE(run.err.find("cannot read " + file.string() + ": 0x8007000E"), std::string::npos) << run.err;
        }
        // ParseLines has to cope with whatever was printed before memory ran out, so a line must
        // be readable even when the run failed. A run that printed no line passes here; the
        // message on standard error was checked above.
        for (const auto& line : ParseLines(run.out))
            EXPECT_EQ(line["file"].text, file.string());
    }
}

// Types whose lines are many times the file: each property's type is named by 1,000 control characters,
// each written as a six-byte escape. counts: the properties of each type.
void WriteWideTypes(const fs::path& file, const std::vector<int>& counts)
{
    // Method attributes from the metadata format: 0x0006 is public and 0x0800 is specialname, the
    // mark that property accessors carry. Together they make 0x0806.
    constexpr std::uint16_t kPublicSpecialName = 0x0006 | 0x0800;
    AssemblyFixture a("Wide");
    // A single reference serves every property, so the long name is needed once in the file but is
    // written out again for each property. One property thus costs about 6,000 bytes of output,
    // 1,000 characters of six bytes, and 800 of them about 4.8 MB.
    const mdTypeRef wide = a.TypeIn("Other", "N", std::string(1000, '\x01'));
    for (std::size_t t = 0; t < counts.size(); ++t) {
        const auto type = a.Writer().TypeDef(tdPublic, "N", "Wide" + std::to_string(t), a.Object());
        for (int i = 0; i < counts[t]; ++i) {
            const std::string name = "P" + std::to_string(i);
            const mdProperty property = a.Writer().Property(type, name, PropertyOfClass(wide));
            // Gives each property a public getter whose return type is the same wide class as in
            // the property's signature.
            const mdMethodDef getter =
                a.Writer().MethodDef(type, "get_" + name, MethodSig(true, Class(wide)), kPublicSpecialName);
            // Metadata ties an accessor to its property through this row, not through the get_ in
            // its name. 0x02 marks the method as the getter.
            a.Writer().MethodSemantics(0x02, getter, property);
        }
    }
    a.Save(file);
}

// A line longer than memory allows goes out in pieces as it is made, type by type: 49 MB of escapes,
// whole and in order, the same under a limit of 160 MiB as without one.
TEST(DumpSchema, ALineLargerThanMemoryGoesOutInPieces)
{
    const TempFolder folder;
    // The parentheses matter: they make ten entries of 800 each, hence ten types with 800
    // properties. Braces would make two entries, 10 and 800.
    WriteWideTypes(folder / "wide.dll", std::vector<int>(10, 800));
    const std::vector<std::string> arguments{"--schema", "--json", "--jobs", "1", (folder / "wide.dll").string()};

    const ToolRun whole = RunDump(arguments);
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    // 45 << 20 is 47,185,920 bytes. The escaped names alone come to 10 * 800 * 6,000 = 48,000,000,
    // so a line in which they were shortened or left out falls below the bound.
    EXPECT_GT(whole.out.size(), std::size_t{45} << 20);
    const auto lines = ParseLines(whole.out);
    ASSERT_EQ(lines.size(), 1u);
    const auto& types = lines[0]["types"].items;
    ASSERT_EQ(types.size(), 10u);
    // The position of each type is checked through its number, and its last property through P799,
    // so a piece that was lost, repeated or put in the wrong place shows up here.
    for (std::size_t t = 0; t < types.size(); ++t) {
        EXPECT_EQ(types[t]["fullName"].text, "N.Wide" + std::to_string(t));
        const auto& properties = types[t]["properties"].items;
        ASSERT_EQ(properties.size(), 800u);
        EXPECT_EQ(properties.back()["name"].text, "P799");
        // Parsing turns the escapes back into single characters, so the name has to return as
        // exactly the 1,000 that went into the fixture, after the namespace and its dot.
        EXPECT_EQ(properties.back()["type"].text, "N." + std::string(1000, '\x01'));
    }

    // Stands after the checks of the unlimited run, so that a sanitized build still carries those
    // out before the test is marked as skipped.
    if (!MemoryLimitsApply())
        GTEST_SKIP() << "a sanitized build cannot run under a limit of its address space";
    const ToolRun limited = RunDumpWithMemoryLimit(arguments, 160 * 1024);
    EXPECT_EQ(limited.exitCode, 0) << limited.err;
    EXPECT_EQ(limited.err, "");
    // Compared inside EXPECT_TRUE because EXPECT_EQ would put both texts, some 49 MB each, into
    // the failure message.
    EXPECT_TRUE(limited.out == whole.out) << "not the line made without a limit";
}

// On many threads, lines that go out ahead keep the files' order: a file's line goes out in pieces only once
// every file before it is printed, each whole in its place.
TEST(DumpSchema, LinesThatGoOutAheadKeepTheOrderOnManyThreads)
{
    const TempFolder folder;
    // 10 MB lines, the second and fourth file small.
    const std::vector<std::vector<int>> files{{800, 800}, {1}, {800, 800}, {2}, {800, 800}};
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < files.size(); ++i) {
        paths.push_back((folder / ("wide" + std::to_string(i) + ".dll")).string());
        WriteWideTypes(paths.back(), files[i]);
    }
    // Builds the same command line for each number of jobs, so the outputs can be compared byte
    // for byte.
    auto run = [&](const char* jobs) {
        std::vector<std::string> arguments{"--schema", "--json", "--jobs", jobs};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        return RunDump(arguments);
    };
    // The run with one job is the yardstick. It is checked against the paths and the numbers of
    // types first, since agreement with a wrong output would prove nothing.
    const ToolRun one = run("1");
    EXPECT_EQ(one.exitCode, 0) << one.err;
    const auto lines = ParseLines(one.out);
    ASSERT_EQ(lines.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(lines[i]["file"].text, paths[i]);
        // The size of an inner list is the number of types in that file, so the lines must hold 2,
        // 1, 2, 1 and 2 types.
        EXPECT_EQ(lines[i]["types"].items.size(), files[i].size());
    }
    // Three jobs are fewer than the five files, so a thread has to take more than one; eight are
    // more than there are files.
    for (const char* jobs : {"3", "8"}) {
        const ToolRun many = run(jobs);
        EXPECT_EQ(many.exitCode, 0) << many.err;
        EXPECT_TRUE(many.out == one.out) << jobs << " jobs: not the lines of one job";
    }
}

// Should memory run out on a line after its first piece went out, the line ends after the last type
// written whole, with the "error" and "hresult" of a failed file, and the file is named as failed.
TEST(DumpSchema, OutOfMemoryAfterAPieceWentOutEndsTheLineAsFailed)
{
    if (!MemoryLimitsApply())
        GTEST_SKIP() << "a sanitized build cannot run under a limit of its address space";
    const TempFolder folder;
    const fs::path file = folder / "wide.dll";
    // 4.9 MB for the first type, more than the line holds before it goes out; 150 MB for the second.
    WriteWideTypes(file, {800, 25000});

    const ToolRun run = RunDumpWithMemoryLimit({"--schema", "--json", "--jobs", "1", file.string()}, 160 * 1024);
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = ParseLines(run.out);
    // The part already printed cannot be taken back, so the tool has to close the open line
    // properly. That exactly one line can be parsed shows that the array of types and the object
    // were both ended.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0]["file"].text, file.string());
    // The second type must be absent altogether. Half a type would mean that the line was cut
    // inside it and not after the last whole one.
    ASSERT_EQ(lines[0]["types"].items.size(), 1u);
    EXPECT_EQ(lines[0]["types"].items[0]["fullName"].text, "N.Wide0");
    EXPECT_EQ(lines[0]["types"].items[0]["properties"].items.size(), 800u);
    // The JSON carries the code as an unsigned decimal number, here 2147942414, whereas standard
    // error shows it in hexadecimal.
    EXPECT_EQ(lines[0]["hresult"].text, std::to_string(0x8007000Eu));
    EXPECT_NE(lines[0]["error"].text.find("out of memory"), std::string::npos) << lines[0]["error"].text;
    // The types are out before the failure is known, so the error can only follow them. A file
    // that fails before anything of it is printed has just file, error and hresult.
    EXPECT_EQ(lines[0].keys.back(), "hresult");
    EXPECT_NE(run.err.find("cannot read " + file.string() + ": 0x8007000E (out of memory)"), std::string::npos)
        << run.err;
}

// The whole corpus as one workspace, on many threads, out of memory at several points: a read that ran
// out of memory is made again for the next file that asks, and the process still ends normally.
TEST(DumpSchema, OutOfMemoryOnManyThreadsEndsNormally)
{
    if (!MemoryLimitsApply())
        GTEST_SKIP() << "a sanitized build cannot run under a limit of its address space";
    // A single file stands for the presence of the corpus, because the folder itself is passed to
    // the tool and no other file is named here.
    if (!fs::exists(fs::path(ORVENDAL_CORPUS_DIR) / "Windows.UI.Xaml.winmd"))
        GTEST_SKIP() << "corpus not found at " << ORVENDAL_CORPUS_DIR;
    // Sixteen runs: two modes, each with eight limits from 90 to 300 MiB in steps of 30.
    for (const char* mode : {"--schema", "--xmlns"}) {
        for (unsigned long mebibytes = 90; mebibytes <= 300; mebibytes += 30) {
            SCOPED_TRACE(std::string(mode) + " " + std::to_string(mebibytes) + " MiB");
            // Far more jobs are asked for than the limited address space has room for, so the
            // stacks of the threads and the reading of the files compete for the same memory.
            const ToolRun run =
                RunDumpWithMemoryLimit({mode, "--json", "--jobs", "1024", ORVENDAL_CORPUS_DIR}, mebibytes << 10);
            // Only the exit status is checked. Which files fail depends on how the threads happen
            // to share the memory, so neither the output nor the messages can be foretold.
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << " " << run.err;
        }
    }
}

#ifdef ORVENDAL_COMPLETION
// The completion example on the bundled library: what goes inside <Canvas>, and what it takes.
TEST(CompletionExample, SaysWhatGoesInsideAnElementAndWhatItTakes)
{
    // The namespace that both example assemblies map, so one name is enough to find types in
    // either of them.
    const std::string xmlns = "http://schemas.orvendal.example/controls";
    const ToolRun canvas = RunProgram(ORVENDAL_COMPLETION, {xmlns, "Canvas", kControls, kPrimitives});
    EXPECT_EQ(canvas.exitCode, 0) << canvas.err;
    // The whole output is compared, so a property added to Control changes this text. Canvas
    // declares none of the attributes itself: each says from which base it comes. Children is
    // named as the content and not as an attribute. Mouse.MouseDown is listed because its target
    // type is Control, from which Canvas descends through Panel.
    EXPECT_EQ(canvas.out,
              "Canvas is Orvendal.Examples.Controls.Canvas of Orvendal.Examples.Controls, by xmlns-definition\n"
              "  (its base chain is incomplete: what is inherited beyond System.Object is not known)\n"
              "inside:      Orvendal.Examples.Controls.UIElementCollection, the content property Children (from "
              "Orvendal.Examples.Controls.Panel)\n"
              "             a collection: any number of Orvendal.Examples.Primitives.Control\n"
              "attributes:\n"
              "  Background  System.Object  from Orvendal.Examples.Primitives.Control\n"
              "  FontFamily  System.String  from Orvendal.Examples.Primitives.Control\n"
              "  FontStyle   Orvendal.Examples.Primitives.FontStyles  (Normal | Italic | Bold | Underline)  from "
              "Orvendal.Examples.Primitives.Control\n"
              "  IsEnabled   System.Boolean  (True, False)  from Orvendal.Examples.Primitives.Control\n"
              "  Margin      Orvendal.Examples.Primitives.Thickness  from Orvendal.Examples.Primitives.Control\n"
              "events:\n"
              "  Loaded  Orvendal.Examples.Primitives.RoutedEventHandler  from Orvendal.Examples.Primitives.Control\n"
              "attached:\n"
              "  Canvas.Left      System.Double\n"
              "  Canvas.Top       System.Double\n"
              "  Mouse.MouseDown  Orvendal.Examples.Primitives.RoutedEventHandler  (event)\n");

    // Markup-extension syntax: StaticResource is found as StaticResourceExtension.
    const ToolRun extension = RunProgram(ORVENDAL_COMPLETION, {xmlns, "StaticResource", kControls, kPrimitives});
    EXPECT_EQ(extension.exitCode, 0);
    // at(0) throws when nothing was printed, which the test framework reports as a failure;
    // operator[] on an empty list would be undefined behaviour.
    EXPECT_EQ(Lines(extension.out).at(0), "StaticResource is Orvendal.Examples.Controls.StaticResourceExtension of "
                                          "Orvendal.Examples.Controls, by xmlns-definition (as StaticResourceExtension)");

    const ToolRun dictionary = RunProgram(ORVENDAL_COMPLETION, {xmlns, "ResourceDictionary", kControls, kPrimitives});
    // A dictionary states its key and its item type in place of a content property. Only these two
    // lines are searched for, so what surrounds them is left open.
    EXPECT_NE(dictionary.out.find("inside:      entries of System.Object with x:Key of System.Object\n"
                                  "attributes: (none)\n"),
              std::string::npos)
        << dictionary.out;

    const ToolRun unknown = RunProgram(ORVENDAL_COMPLETION, {xmlns, "Nothing", kControls, kPrimitives});
    // An unknown name ends with status 1 and is explained on standard output, not on standard
    // error.
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(Lines(unknown.out).at(0), "Nothing: no type of that name in " + xmlns);
}
#endif

// Alpha.Loop : Beta.Loop : Alpha.Loop across two given files, a base nobody has, and a generic type with a
// nested one: the tree says why each chain stops and names types as the schema does.
TEST(DumpSchema, TreeSaysWhyAChainStopsAndNamesTypesCanonically)
{
    const TempFolder folder;
    AssemblyFixture alpha("Alpha");
    alpha.Writer().TypeDef(tdPublic, "Alpha", "Loop", alpha.TypeIn("Beta", "Beta", "Loop"));
    alpha.Writer().TypeDef(tdPublic, "Alpha", "Lost", alpha.TypeIn("Gamma", "Gamma", "Gone"));
    // To the public flag this adds abstract (0x80) and sealed (0x100), which is how metadata
    // expresses a static class. The tree then has to show the type as static and give abstract as
    // the reason why it cannot be constructed. It has no base here, so no base chain is printed
    // for it.
    const auto outer = alpha.Writer().TypeDef(tdPublic | 0x00000080u | 0x00000100u, "Alpha", "Outer`1");
    // Parameter number 0, named T. It supplies the <T> after Outer`1 in the tree.
    alpha.Writer().GenericParam(outer, 0, "T");
    // 0x00000002 is the flag for a nested public type. Its namespace stays empty, as nested types
    // carry none of their own; the full name Alpha.Outer`1/Inner comes from the row that links it
    // to the outer type.
    alpha.Writer().NestedClass(alpha.Writer().TypeDef(0x00000002u, "", "Inner"), outer);
    alpha.Save(folder / "Alpha.dll");
    AssemblyFixture beta("Beta");
    beta.Writer().TypeDef(tdPublic, "Beta", "Loop", beta.TypeIn("Alpha", "Alpha", "Loop"));
    beta.Save(folder / "Beta.dll");

    // Both files are given by name, so Beta is found without a reference folder. Gamma is in
    // neither, which is what breaks the chain of Alpha.Lost.
    const ToolRun run = RunDump({"--schema", (folder / "Alpha.dll").string(), (folder / "Beta.dll").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Alpha.Loop must not appear in its own chain, which stops after Beta.Loop. The last block
    // runs on into the heading of Inner, so it also checks that the nested type directly follows
    // its outer one and is shown without <T>.
    for (const char* block : {
             "  class Alpha.Loop\n"
             "    base chain           Beta.Loop\n"
             "                         (incomplete: the chain loops back after Beta.Loop)\n"
             "    constructible        no (no public .ctor())\n\n",
             "  class Alpha.Lost\n"
             "    base chain           Gamma.Gone\n"
             "                         (incomplete: Gamma.Gone is not found)\n",
             "  static class Alpha.Outer`1<T>\n"
             "    constructible        no (abstract)\n\n"
             "  class Alpha.Outer`1/Inner\n",
         })
        EXPECT_NE(run.out.find(block), std::string::npos) << block << "\nin:\n" << run.out;
}

// urn:b maps a namespace of this assembly; urn:a maps one of another assembly by AssemblyName and has a
// prefix; urn:old is declared compatible with urn:a.
void WriteXmlnsFixture(const fs::path& file)
{
    AssemblyFixture a("Gamma");
    auto& writer = a.Writer();
    // The assembly table of a metadata file holds at most one row, so its token is always built
    // from row 1. Attributes hung on this token apply to the assembly as a whole.
    const mdToken assembly = TokenFromRid(1, mdtAssembly);
    // An instance method that returns nothing and takes two strings. The three attributes used
    // here have constructors of this same shape, so one signature serves them all.
    const auto twoStrings = MethodSig(true, {ELEMENT_TYPE_VOID}, {{ELEMENT_TYPE_STRING}, {ELEMENT_TYPE_STRING}});
    auto constructor = [&](std::string_view name) {
        return writer.AttributeConstructor(a.Reference("System.Xaml"), "System.Windows.Markup", name, twoStrings);
    };
    const auto definition = constructor("XmlnsDefinitionAttribute");
    writer.CustomAttribute(assembly, definition, AttributeBlob({StringArg("urn:b"), StringArg("Gamma.B")}));
    // Without AssemblyName a definition refers to the assembly that carries it, as urn:b does. The
    // value here is a full display name, of which the table is expected to show only Delta.
    writer.CustomAttribute(assembly, definition,
                           AttributeBlob({StringArg("urn:a"), StringArg("Gamma.A")},
                                         {NamedProperty("AssemblyName", StringArg("Delta, Version=1.0.0.0"))}));
    writer.CustomAttribute(assembly, constructor("XmlnsPrefixAttribute"),
                           AttributeBlob({StringArg("urn:a"), StringArg("a")}));
    // The old namespace comes first and the one that takes its place second, so the entry appears
    // under urn:old and not under urn:a.
    writer.CustomAttribute(assembly, constructor("XmlnsCompatibleWithAttribute"),
                           AttributeBlob({StringArg("urn:old"), StringArg("urn:a")}));
    // Zeta is written before Eta while the table lists Eta first, so output in the order of the
    // file would fail.
    writer.TypeDef(tdPublic, "Gamma.B", "Zeta", a.Object());
    writer.TypeDef(tdPublic, "Gamma.B", "Eta", a.Object());
    a.Save(file);
}

TEST(DumpXmlns, TableLinesSayWhatTheWorkspaceSays)
{
    const TempFolder folder;
    const std::string gamma = (folder / "Gamma.dll").string();
    WriteXmlnsFixture(gamma);

    const ToolRun run = RunDump({"--xmlns", "--json", gamma});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = ParseLines(run.out);
    const Xaml::Workspace workspace({gamma});
    const auto entries = workspace.XmlNamespaces();
    // Ends the test if the numbers differ, since the loop below reads both lists with one index.
    ASSERT_EQ(lines.size(), entries.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        ExpectXmlnsLineMatches(lines[i], entries[i]);

    // One line per XML namespace any row names, sorted by it.
    const std::string expected[] = {
        R"({"xmlNamespace":"urn:a","prefixes":["a"],"compatibleWith":[],)"
        R"("clrNamespaces":[{"assembly":"Delta","clrNamespace":"Gamma.A"}],"types":[]})",
        R"({"xmlNamespace":"urn:b","prefixes":[],"compatibleWith":[],)"
        R"("clrNamespaces":[{"assembly":"Gamma","clrNamespace":"Gamma.B"}],"types":["Gamma.B.Eta","Gamma.B.Zeta"]})",
        R"({"xmlNamespace":"urn:old","prefixes":[],"compatibleWith":["urn:a"],"clrNamespaces":[],"types":[]})",
    };
    // Three lines, although urn:old has no definition: being named by the compatibility attribute
    // is enough. Types of urn:a are empty because Delta was not given, but its mapping is still
    // listed.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(Compact(lines[i]), expected[i]);

    // The tree shows the same table.
    const ToolRun tree = RunDump({"--xmlns", gamma});
    EXPECT_EQ(tree.exitCode, 0);
    // Compared as a whole, so a missing or extra empty line fails as well. Rows without content,
    // such as the prefixes of urn:b, are left out, while types is always there and says (none).
    // Values start after a label column of 16 characters, the 15 of "compatible with" and one
    // space.
    EXPECT_EQ(tree.out, "urn:a\n"
                        "  prefixes        a\n"
                        "  clr namespaces  Gamma.A  in Delta\n"
                        "  types           (none)\n"
                        "\n"
                        "urn:b\n"
                        "  clr namespaces  Gamma.B  in Gamma\n"
                        "  types           Gamma.B.Eta\n"
                        "                  Gamma.B.Zeta\n"
                        "\n"
                        "urn:old\n"
                        "  compatible with urn:a\n"
                        "  types           (none)\n"
                        "\n");
}

TEST(DumpXmlns, ExampleTableJoinsBothAssemblies)
{
    SKIP_WITHOUT_EXAMPLE();
    const ToolRun run = RunDump({"--xmlns", "--json", kControls, kPrimitives});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = ParseLines(run.out);
    // Both assemblies map the same XML namespace, so their entries must be joined into one line
    // and not printed once for each file.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Compact(lines[0]["clrNamespaces"]),
              R"([{"assembly":"Orvendal.Examples.Controls","clrNamespace":"Orvendal.Examples.Controls"},)"
              R"({"assembly":"Orvendal.Examples.Controls","clrNamespace":"Orvendal.Examples.Controls.Documents"},)"
              R"({"assembly":"Orvendal.Examples.Primitives","clrNamespace":"Orvendal.Examples.Primitives"}])");
    const auto types = TextsOf(lines[0]["types"]);
    // The order is checked first because the next line depends on it: adjacent_find sees only
    // neighbours, and equal names are sure to be neighbours only in a sorted list.
    EXPECT_TRUE(std::is_sorted(types.begin(), types.end()));
    EXPECT_EQ(std::adjacent_find(types.begin(), types.end()), types.end());
    for (const char* type : {"Orvendal.Examples.Controls.Button", "Orvendal.Examples.Controls.Documents.Run",
                             "Orvendal.Examples.Primitives.Control"})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
}

// A type whose content attribute's blob ends inside its string: that fact cannot be read.
void WriteDamagedAttributeFixture(const fs::path& file)
{
    AssemblyFixture a("Damaged");
    // An intact type beside the damaged one, to show that a failure in one type leaves the facts
    // of the other as they are.
    const auto good = a.Writer().TypeDef(tdPublic, "Damaged", "Good", a.Object());
    a.WpfContent(good, "Child");
    const auto bad = a.Writer().TypeDef(tdPublic, "Damaged", "Bad", a.Object());
    // The bytes are the constructor's signature: an instance method (0x20) with one parameter,
    // returning void (0x01) and taking a string (0x0E). It is well formed, so the only damage lies
    // in the value below.
    const auto constructor = a.Writer().AttributeConstructor(a.Reference("System.Xaml"), "System.Windows.Markup",
                                                             "ContentPropertyAttribute", {0x20, 0x01, 0x01, 0x0E});
    // After the prolog 0x01 0x00 the length byte announces a string of 9 bytes, but only the two
    // of "Ch" follow. A reader has to notice that the blob ends 7 bytes early.
    a.Writer().CustomAttribute(bad, constructor, {0x01, 0x00, 0x09, 'C', 'h'});
    a.Save(file);
}

TEST(DumpSchema, ExitStatusesSayWhatCouldNotBeRead)
{
    const TempFolder folder;
    const std::string damaged = (folder / "Damaged.dll").string();
    const std::string missing = (folder / "missing.dll").string();
    WriteDamagedAttributeFixture(damaged);

    // A type with a fact that cannot be read lists its errors last; the file is printed and the status is 1.
    const ToolRun schema = RunDump({"--schema", "--json", damaged});
    EXPECT_EQ(schema.exitCode, 1);
    EXPECT_NE(schema.err.find("Damaged.dll"), std::string::npos) << schema.err;
    const auto lines = ParseLines(schema.out);
    ASSERT_EQ(lines.size(), 1u);
    const JsonValue& bad = TypeNamed(lines[0], "Damaged.Bad");
    auto keys = kSchemaTypeKeys;
    // A copy of the usual keys with one more at the end, so the check also fails if errors appears
    // anywhere else. The Good type below must do without the key entirely.
    keys.push_back("errors");
    EXPECT_EQ(bad.Keys(), keys);
    ASSERT_FALSE(bad["errors"].items.empty());
    EXPECT_EQ(bad["errors"].items[0].Keys(), (std::vector<std::string>{"hresult", "error"}));
    EXPECT_EQ(bad["errors"].items[0]["hresult"].kind, JsonValue::Kind::Number);
    // The unread fact is null, the same as for a type that names no content property; only the
    // entry in errors tells the two apart.
    EXPECT_TRUE(bad["contentProperty"].IsNull());
    EXPECT_EQ(TypeNamed(lines[0], "Damaged.Good").Keys(), kSchemaTypeKeys);
    EXPECT_EQ(TypeNamed(lines[0], "Damaged.Good")["contentProperty"].text, "Child");
    const ToolRun tree = RunDump({"--schema", damaged});
    EXPECT_EQ(tree.exitCode, 1);
    EXPECT_NE(tree.out.find("\n    errors               0x8013110E  "), std::string::npos) << tree.out;

    // A given file that cannot be read: --schema reports it as today's dump does and prints the others;
    // --xmlns reports it on standard error only and still prints the table.
    const ToolRun withMissing = RunDump({"--schema", "--json", missing, damaged});
    EXPECT_EQ(withMissing.exitCode, 1);
    const auto both = ParseLines(withMissing.out);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].Keys(), (std::vector<std::string>{"file", "error", "hresult"}));
    // The code for a file that is not found, which the line carries as the decimal number
    // 2147942402.
    EXPECT_EQ(both[0]["hresult"].text, std::to_string(0x80070002u));
    EXPECT_EQ(both[1].Keys(), kSchemaFileKeys);
    EXPECT_NE(withMissing.err.find("cannot read " + missing + ": 0x80070002"), std::string::npos) << withMissing.err;

    WriteXmlnsFixture(folder / "Gamma.dll");
    const ToolRun xmlns = RunDump({"--xmlns", "--json", (folder / "Gamma.dll").string(), missing});
    EXPECT_EQ(xmlns.exitCode, 1);
    EXPECT_NE(xmlns.err.find("cannot read " + missing), std::string::npos) << xmlns.err;
    const auto table = ParseLines(xmlns.out);
    // The same three namespaces as in the test of Gamma alone. The table is not made per file, so
    // the missing one adds no line of its own and shows only in the status and on standard error.
    EXPECT_EQ(table.size(), 3u);
    for (const auto& line : table)
        EXPECT_EQ(line.Keys(), kXmlnsLineKeys);
    // The same file without the missing one gives 0, so the status 1 above came from the missing
    // file and not from Gamma.
    EXPECT_EQ(RunDump({"--xmlns", (folder / "Gamma.dll").string()}).exitCode, 0);

    // Two modes at once in either pairing, a reference folder without a mode that follows
    // references, and a reference that is a file and not a folder. All rows name an existing file
    // to dump, so it is the combination of options that is refused.
    const std::vector<std::string> usageErrors[] = {
        {"--schema", "--xmlns", damaged},
        {"--link", "--schema", damaged},
        {"--reference", folder.Path().string(), damaged},
        {"--schema", "--reference", (folder / "Damaged.dll").string(), damaged},
    };
    for (const auto& arguments : usageErrors) {
        const ToolRun usage = RunDump(arguments);
        // Status 2 is kept apart from the 1 of a file that could not be read, which the damaged
        // file gives under --schema. Nothing may be printed on standard output, so a script cannot
        // take a refused command for an empty result.
        EXPECT_EQ(usage.exitCode, 2) << arguments[0] << " " << arguments[1];
        EXPECT_EQ(usage.out, "");
    }
}

} // namespace
} // namespace Orvendal::Testing
