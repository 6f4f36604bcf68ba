/*
 * Opens the whole corpus as one Workspace and checks it in three ways: references between types
 * resolve, some facts checked by hand hold, and several threads get the same answers as one. The
 * same file list goes to the workspace and to the loops, so index i means the same file in both.
 * Tests are skipped when the corpus is absent. Diagnostics gather while questions are asked, so
 * they are read after the walk.
 */
#include "tests/xaml/XamlTestSupport.h"

#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/model/MetaData.h"
#include "Orvendal/support/Utf8.h"
#include "Orvendal/xaml/Workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;
using Xaml::Workspace;
using Xaml::XamlAssembly;

// A missing folder sets the error code and yields an empty list, which the macro below turns into
// a skip. Extensions are compared with their case, so a file ending in .DLL is left out.
std::vector<fs::path> CorpusFiles()
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(ORVENDAL_CORPUS_DIR, error)) {
        const auto extension = entry.path().extension();
        if (extension == ".dll" || extension == ".winmd")
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting gives each run the same file indexes and the same
    // starting points for the threads.
    std::sort(files.begin(), files.end());
    return files;
}

// Declares the variable in the scope of the test and may return from it, so it has to be a
// statement of its own in a test body.
#define CORPUS_FILES(variable)                                                                                         \
    const auto variable = CorpusFiles();                                                                               \
    if (variable.empty())                                                                                              \
    GTEST_SKIP() << "corpus folder " << ORVENDAL_CORPUS_DIR << " is missing or holds no metadata files"

// The name comes back as UTF-16, with the namespace in front, and is converted to UTF-8. A failed
// call gives an empty string.
std::string TypeRefName(const XamlAssembly& assembly, mdTypeRef typeRef)
{
    WCHAR name[1024] = {};
    if (FAILED(assembly.Import()->GetTypeRefProps(typeRef, nullptr, name, 1024, nullptr)))
        return {};
    return Utf16ToUtf8(name);
}

// The TypeDefOrRef tokens a type's row names: its base and its interfaces.
std::vector<mdToken> NamedTypes(const XamlAssembly& assembly, const Xaml::XamlType& type)
{
    // The base comes first and may be nil, as for an interface; the caller filters such tokens by
    // their table.
    std::vector<mdToken> named{type.Row().extends};
    HCORENUM hEnum = nullptr;
    mdToken impls[64];
    ULONG count = 0;
    // Reads in batches of 64: with 70 interfaces the calls give 64, then 6, then 0. The end of an
    // enumeration is still a success code, so the count has to stop the loop.
    while (SUCCEEDED(assembly.Import()->EnumInterfaceImpls(&hEnum, type.Token(), impls, 64, &count)) && count > 0)
        for (ULONG i = 0; i < count; ++i) {
            mdToken iface = mdTokenNil;
            // The enumeration gives tokens of implementation rows; the interface itself has to be
            // read from each row.
            if (SUCCEEDED(assembly.Import()->GetInterfaceImplProps(impls[i], nullptr, &iface)))
                named.push_back(iface);
        }
    // The handle is closed however the loop ended, by an empty batch or by a failed call.
    assembly.Import()->CloseEnum(hEnum);
    return named;
}

// Every base and interface named by a TypeDef or by a TypeRef outside the System namespace, which no file
// of the corpus holds, resolves; across files too, Windows Runtime namespace files included.
TEST(CorpusWorkspace, EveryFileOpensAndEveryBaseAndInterfaceOutsideSystemResolves)
{
    CORPUS_FILES(files);
    Workspace workspace(files);
    std::size_t named = 0, crossFile = 0;
    // A set, so that a type naming the same missing reference twice is reported once, and in
    // sorted order.
    std::set<std::string> unresolved;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto assembly = workspace.GivenAssembly(i);
        ASSERT_TRUE(assembly) << files[i];
        // The public top-level types are those the model lists.
        const auto scope = MetaData().OpenScope(files[i]);
        ASSERT_TRUE(scope);
        // Types() holds nested types too, while the model's list has the top level only. Types
        // with an enclosing type are therefore left out of the count.
        const auto topLevel =
            std::count_if(assembly->Types().begin(), assembly->Types().end(),
                          [](const Xaml::XamlType* type) { return type->Row().enclosing == mdTokenNil; });
        EXPECT_EQ(static_cast<std::size_t>(topLevel), scope->TypeDefs().size()) << files[i];
        // The results are dropped on purpose: asking makes the workspace read these tables, and
        // problems found there show up in the diagnostics checked below.
        assembly->AssemblyRefs();
        assembly->ForwardedTypes();
        for (const Xaml::XamlType* type : assembly->Types()) {
            for (const mdToken token : NamedTypes(*assembly, *type)) {
                const bool isRef = TypeFromToken(token) == mdtTypeRef;
                // Generic bases and interfaces are named by TypeSpec tokens, which are skipped
                // here together with nil ones.
                if (!isRef && TypeFromToken(token) != mdtTypeDef)
                    continue;
                // rfind with position 0 tests for a prefix. Only references are skipped, so a type
                // defined under System in its own file is still checked.
                if (isRef && TypeRefName(*assembly, token).rfind("System.", 0) == 0)
                    continue;
                ++named;
                const Xaml::XamlType* resolved = assembly->ResolveType(token);
                // Assemblies are compared by address, so a type counts as cross-file when it
                // belongs to another assembly object than the one asked.
                if (resolved == nullptr)
                    unresolved.insert(type->FullName() + " names " + TypeRefName(*assembly, token));
                else if (&resolved->Assembly() != assembly.get())
                    ++crossFile;
            }
        }
    }
    workspace.XmlNamespaces();
    for (const auto& text : unresolved)
        ADD_FAILURE() << text;
    // Guards against an empty success: if no reference led to another file, the main part of this
    // test would have checked nothing.
    EXPECT_GT(crossFile, 0u);
    for (const auto& diagnostic : DiagnosticsOtherThanMissingReferences(workspace))
        ADD_FAILURE() << diagnostic.path << ": " << diagnostic.message;
    // Other kinds of diagnostics have been reported as failures above, so the number printed last
    // counts missing references.
    std::cout << "[ INFO     ] " << named << " bases and interfaces outside System resolved, " << crossFile
              << " in another file; " << workspace.Diagnostics().size() << " references not there\n";
}

TEST(CorpusWorkspace, FactsCheckedByHand)
{
    CORPUS_FILES(files);
    Workspace workspace(files);
    const auto windowsBase = workspace.FindAssembly("WindowsBase");
    // The hand-checked facts need this file in particular, so its absence skips the test rather
    // than failing it.
    if (!windowsBase)
        GTEST_SKIP() << "WindowsBase.dll is not in " << ORVENDAL_CORPUS_DIR;
    const auto& forwarded = windowsBase->ForwardedTypes();
    EXPECT_EQ(forwarded.size(), 7u);
    EXPECT_NE(std::find(forwarded.begin(), forwarded.end(),
                        Xaml::ForwardedType{"System.Windows.Markup.ValueSerializerAttribute", "System"}),
              forwarded.end());

    // WindowsBase's value serializers derive from System.Xaml's ValueSerializer, found beside it.
    const auto serializer = workspace.FindType("System.Windows.Converters.PointValueSerializer");
    ASSERT_TRUE(serializer);
    // A token has meaning only within its own file, so it is resolved through the assembly of the
    // type whose row it came from.
    const Xaml::XamlType* base = serializer->Assembly().ResolveType(serializer->Row().extends);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->FullName(), "System.Windows.Markup.ValueSerializer");
    EXPECT_EQ(base->Assembly().Name(), "System.Xaml");

    const auto canvas = workspace.FindType("Windows.UI.Xaml.Controls.Canvas");
    ASSERT_TRUE(canvas);
    EXPECT_TRUE(canvas->Assembly().IsWindowsRuntime());
    const Xaml::XamlType* panel = canvas->Assembly().ResolveType(canvas->Row().extends);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->FullName(), "Windows.UI.Xaml.Controls.Panel");

    // A Windows Runtime reference into another namespace file.
    const auto uiElement = workspace.FindType("Windows.UI.Xaml.UIElement");
    ASSERT_TRUE(uiElement);
    std::vector<std::string> crossFile;
    // Keeps the bases and interfaces that live in another file, written as assembly and type, so
    // that the check below proves both where the type was found and which one it is.
    for (const mdToken token : NamedTypes(uiElement->Assembly(), *uiElement))
        if (const Xaml::XamlType* named = uiElement->Assembly().ResolveType(token);
            named != nullptr && &named->Assembly() != &uiElement->Assembly())
            crossFile.push_back(named->Assembly().Name() + ":" + named->FullName());
    EXPECT_NE(std::find(crossFile.begin(), crossFile.end(), "Windows.UI:Windows.UI.Composition.IAnimationObject"),
              crossFile.end());
}

// Every fact of every type, as text, keyed by type; each thread starts at another type, so that the threads
// meet on the same lazily computed facts and files in different orders.
std::map<std::string, std::string> EveryFact(const Workspace& workspace, std::size_t fileCount, std::size_t start)
{
    // The pointers are used after the assembly handles of the loop are gone, so the workspace has
    // to outlive this list.
    std::vector<const Xaml::XamlType*> types;
    for (std::size_t i = 0; i < fileCount; ++i)
        if (const auto assembly = workspace.GivenAssembly(i))
            types.insert(types.end(), assembly->Types().begin(), assembly->Types().end());
    std::map<std::string, std::string> facts;
    for (std::size_t k = 0; k < types.size(); ++k) {
        // The index wraps around: with 10 types and start 7 the order is 7, 8, 9, 0 and on to 6.
        // Each type is visited once whatever the start.
        const Xaml::XamlType& type = *types[(k + start) % types.size()];
        std::string text;
        for (const std::string_view base : type.Chain().types) {
            text += base;
            text += '>';
        }
        text += type.Chain().complete ? "complete " : "broken ";
        text += std::string(Xaml::ToString(type.Collection().kind)) + " " + type.Collection().itemType.value_or("-");
        text += " " + type.Markup().contentProperty.value_or("-");
        text += type.IsMarkupExtension() ? " extension" : "";
        text += " " + std::to_string(type.Members().properties.size()) + "/" +
                std::to_string(type.Members().attachedProperties.size()) + "/" + std::to_string(type.Errors().size());
        // The key joins assembly and type name, since two files may define the same type name. The
        // map sorts by it, so the starting point leaves no trace in the result.
        facts[type.Assembly().Name() + ":" + type.FullName()] = std::move(text);
    }
    // The name Array is found as ArrayExtension, so this also covers the lookup with the suffix
    // added.
    const auto resolution = workspace.ResolveXamlName("http://schemas.microsoft.com/winfx/2006/xaml", "Array");
    facts["xaml"] = resolution.type ? resolution.type->FullName() : "-";
    facts["table"] = std::to_string(workspace.XmlNamespaces().size());
    return facts;
}

TEST(CorpusWorkspace, ConcurrentQueriesGiveTheAnswersOfOneThread)
{
    CORPUS_FILES(files);
    // The temporary workspace lives until the call returns, which is enough because the facts are
    // plain strings.
    const auto expected = EveryFact(Workspace(files), files.size(), 0);
    EXPECT_EQ(expected.at("xaml"), "System.Windows.Markup.ArrayExtension");

    constexpr std::size_t kThreads = 4;
    // A second, fresh workspace: one that had already answered would leave the threads nothing to
    // compute at the same time.
    Workspace workspace(files);
    // Sized before the threads start, so that each writes to its own slot and the vector never
    // reallocates under them.
    std::vector<std::map<std::string, std::string>> answers(kThreads);
    std::vector<std::thread> threads;
    // The starts are spread evenly: with 1002 facts they are 0, 250, 501 and 751. The variable t
    // is captured by value because the loop changes it while threads are starting.
    for (std::size_t t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t] { answers[t] = EveryFact(workspace, files.size(), t * expected.size() / kThreads); });
    // The answers may be read only after the joins, which also order the threads' writes before
    // the comparison.
    for (auto& thread : threads)
        thread.join();
    // A plain comparison keeps a failure short; EXPECT_EQ would print both maps in full.
    for (const auto& got : answers)
        EXPECT_TRUE(got == expected);
}

} // namespace
} // namespace Orvendal::Testing
