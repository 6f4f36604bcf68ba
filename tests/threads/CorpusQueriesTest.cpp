// Threads that share one workspace over the real files and ask it everything at once, each in its own order,
// get the answers one thread gets alone.
#include "testing/corpus/Corpus.h"

#include "Orvendal/xaml/Workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Orvendal::Xaml;

constexpr std::size_t kThreads = 8;

template <class Texts>
std::string Joined(const Texts& texts)
{
    std::string joined;
    for (const std::string_view text : texts) {
        joined += text;
        // The comma follows each element, the last included, so an empty list ("") differs from a
        // list of one empty string (",").
        joined += ',';
    }
    return joined;
}

// The quotes keep a missing text apart from one that reads null: the first gives null, the second
// "null" in quotes.
std::string Text(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "null"; }

// Every fact of a type as one line, so that two answers compare as strings.
std::string Describe(const XamlType& type)
{
    std::string d = type.FullName() + "|" + std::string(ToString(type.Shape().kind)) + "|" + Text(type.Shape().base) +
                    "|" + Joined(type.Shape().interfaces) + "|" + Joined(type.Chain().types) +
                    (type.Chain().complete ? "whole" : "broken");
    const MarkupAttributes& markup = type.Markup();
    // Pointers, so that the optionals are not copied into the list. Their order is part of the
    // line, and a missing one still leaves its "|null", which keeps the later ones in place.
    for (const auto* text : {&markup.contentProperty, &markup.runtimeNameProperty, &markup.xmlLangProperty,
                             &markup.uidProperty, &markup.dictionaryKeyProperty, &markup.typeConverter,
                             &markup.valueSerializer, &markup.createFromString, &markup.markupExtensionReturnType})
        d += "|" + Text(*text);
    // The flags are written as 0 or 1; of the content wrappers only the number is compared.
    d += std::to_string(markup.whitespaceSignificantCollection) + std::to_string(markup.trimSurroundingWhitespace) +
         std::to_string(markup.usableDuringInitialization) + std::to_string(markup.contentWrappers.size()) +
         std::to_string(type.IsMarkupExtension());
    d += "|" + std::string(ToString(type.Collection().kind)) + Text(type.Collection().itemType) +
         Text(type.Collection().keyType);
    d += "|" + std::to_string(type.Construction().constructible);
    // A constructor without parameters gives "()", one with two gives "(A,B,)", so overloads stay
    // distinct.
    for (const auto& parameters : type.Construction().constructors)
        d += "(" + Joined(parameters) + ")";
    for (const auto& value : type.Enum().values)
        d += value.name + "=" + value.value + ",";
    d += std::to_string(type.Enum().flags);
    const MemberLists& members = type.Members();
    for (const auto& p : members.properties)
        d += "|p " + p.name + ":" + p.type + std::to_string(p.canRead) + std::to_string(p.canWrite) +
             std::to_string(p.dependencyProperty) + Text(p.typeConverter);
    for (const auto& e : members.events)
        d += "|e " + e.name + ":" + e.type;
    for (const auto& p : members.attachedProperties)
        d += "|a " + p.name + ":" + p.type + "@" + p.targetType + std::to_string(p.canRead) +
             std::to_string(p.canWrite) + std::to_string(p.dependencyProperty);
    for (const auto& e : members.attachedEvents)
        d += "|ae " + e.name + ":" + e.handlerType + "@" + e.targetType;
    // Errors belong to the answer too: one that only a single thread met makes its line differ.
    for (const auto& error : type.Errors())
        d += "|error " + std::to_string(error.hresult);
    return d;
}

// Everything a workspace answers about its given files, asked starting at a different type for each
// rotation; the answers in a fixed order.
std::vector<std::string> AskEverything(const Workspace& workspace, std::size_t rotation)
{
    // These pointers are used after the local assembly variable is gone, so they rely on the
    // workspace keeping its types alive for the whole call.
    std::vector<const XamlType*> types;
    for (std::size_t i = 0; i < workspace.Files().size(); ++i)
        if (const auto assembly = workspace.GivenAssembly(i))
            types.insert(types.end(), assembly->Types().begin(), assembly->Types().end());
    // Sized in advance and filled by index, so the place of an answer depends on its type and not
    // on when it was asked.
    std::vector<std::string> answers(types.size());
    // Rotation 0 starts at the first type. With 1000 types, rotation 1 would start at 919 and
    // rotation 2 at 838, which spreads the threads over the list. Without types the remainder
    // would divide by zero.
    const std::size_t start = types.empty() ? 0 : rotation * 7919 % types.size();
    for (std::size_t k = 0; k < types.size(); ++k) {
        // Wraps at the end, so each type is visited once whatever the start.
        const std::size_t i = (start + k) % types.size();
        answers[i] = Describe(*types[i]);
        // A question across the workspace now and then, amid the facts.
        if (k % 97 == rotation % 97) {
            // Since k counts from the caller's own start, other types get these additions in each
            // rotation. They must stay at the end of the answer, where FactsOnly cuts them off.
            const auto found = workspace.FindType(types[i]->FullName());
            answers[i] += found ? " found in " + found->Assembly().Name() : " not found";
            const auto resolution = workspace.ResolveXamlName("using:" + types[i]->Namespace(), types[i]->Name());
            answers[i] += resolution.type ? " resolves" : " does not resolve";
        }
    }
    for (const auto& entry : workspace.XmlNamespaces())
        answers.push_back(entry.xmlNamespace + " " + Joined(entry.types));
    for (std::size_t i = 0; i < workspace.Files().size(); ++i)
        if (const auto assembly = workspace.GivenAssembly(i))
            for (const auto& reference : assembly->AssemblyRefs())
                answers.push_back(reference.name + " -> " + reference.resolved.value_or("(none)"));
    return answers;
}

// What only some of the threads asked, written the way the single-threaded pass writes it: the answers
// compare on the facts every thread asked for.
std::vector<std::string> FactsOnly(std::vector<std::string> answers)
{
    // Cutting from the marker to the end also takes the " resolves" or " does not resolve" behind
    // it. Answers without a marker stay as they are. The single-threaded pass goes through here as
    // well, because it adds the same endings to its own choice of types.
    for (auto& answer : answers)
        for (const char* cut : {" found in ", " not found"})
            if (const auto at = answer.find(cut); at != std::string::npos)
                answer.erase(at);
    return answers;
}

TEST(CorpusQueries, ThreadsSharingAWorkspaceGetTheAnswersOfOneThread)
{
    const fs::path corpus = ORVENDAL_CORPUS_DIR;
    std::vector<fs::path> files;
    // With an error code a missing folder gives an empty iteration instead of an exception, and
    // the test is then skipped.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(corpus, error))
        if (entry.path().extension() == ".winmd" || entry.path().extension() == ".dll")
            files.push_back(entry.path());
    if (files.empty())
        GTEST_SKIP() << CorpusMissing();
    // The order of a directory listing is unspecified; sorting gives each run the same order of
    // files.
    std::sort(files.begin(), files.end());
    const std::vector<fs::path> folders{corpus};

    // This workspace lives only until the end of the statement, which is enough because the
    // answers are strings of their own.
    const auto expected = FactsOnly(AskEverything(Workspace(files, folders), 0));
    // Guards against a pass that agrees only because almost nothing was read.
    ASSERT_GT(expected.size(), 1000u);

    // Nothing is asked of it before the threads start, so its very first questions already come
    // from several threads at once.
    const Workspace shared(files, folders);
    // One slot for each thread, made beforehand: no thread touches another's slot and the outer
    // vector does not grow, so no lock is needed.
    std::vector<std::vector<std::string>> answers(kThreads);
    std::vector<std::thread> threads;
    // t is captured by value, since the loop changes it while earlier threads may still be
    // reading.
    for (std::size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { answers[t] = FactsOnly(AskEverything(shared, t)); });
    // All threads must have ended before their answers are read below.
    for (auto& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < kThreads; ++t) {
        // The sizes are compared first, as the loop below indexes both lists by the length of the
        // expected one.
        ASSERT_EQ(answers[t].size(), expected.size()) << "thread " << t;
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(answers[t][i], expected[i]) << "thread " << t;
    }
}

} // namespace
} // namespace Orvendal::Testing
