#include "SchemaRun.h"

#include <unistd.h>

#include <cstdio>
#include <new>
#include <optional>
#include <utility>

#include "FileReader.h"
#include "Format.h"
#include "InputFiles.h"
#include "Orvendal/metadata/HResultText.h"
#include "Orvendal/metadata/HResults.h"
#include "OrderedRun.h"
#include "Progress.h"
#include "SchemaFormat.h"
#include "Text.h"

namespace Orvendal::Dump {
namespace {

namespace fs = std::filesystem;

// A scan of more files than this shows its progress.
constexpr std::size_t kFewFiles = 8;

// Why the workspace could not open a given file: the diagnostic it recorded for that path.
FileFailure FailureIn(const Xaml::Workspace& workspace, const fs::path& file)
{
    const std::string path = file.string();
    for (const auto& diagnostic : workspace.Diagnostics())
        if (diagnostic.path == path)
            return {path, diagnostic.hresult,
                    diagnostic.message.empty() ? DescribeHResult(diagnostic.hresult) : diagnostic.message};
    return {path, E_FAIL, DescribeHResult(E_FAIL)};
}

void Fail(const FileFailure& failure, bool jsonLine, FileOutput& output)
{
    if (jsonLine)
        AppendJsonLine(output.out, failure);
    output.err = FailureLine(failure);
    output.failed = true;
}

std::string TypesWithErrorsLine(const std::string& file, std::size_t typesWithErrors)
{
    return "orvendal-dump: " + Printable(file) + ": " + std::to_string(typesWithErrors) +
           (typesWithErrors == 1 ? " type has a fact" : " types have facts") +
           " that could not be read; each lists its errors\n";
}

} // namespace

int RunSchema(const Options& options, unsigned cores)
{
    const Inputs inputs = CollectInputs(options.paths);
    if (inputs.files.empty()) {
        std::fputs("orvendal-dump: no .dll, .exe or .winmd file found\n", stderr);
        return 0;
    }
    // A folder that could not be listed is reported like a file; the other files form the workspace, in
    // the order given, so the first one is the project's own assembly.
    std::vector<fs::path> files;
    std::vector<std::optional<std::size_t>> workspaceIndex(inputs.files.size());
    for (std::size_t i = 0; i < inputs.files.size(); ++i) {
        if (inputs.files[i].listingFailure)
            continue;
        workspaceIndex[i] = files.size();
        files.push_back(inputs.files[i].path);
    }
    // Made once per process and left to its end: freeing every type's facts one by one took an eighth of a
    // whole run, just before the process would hand the memory back anyway. The pointer held here keeps it
    // reachable, so that leak checkers do not take it for lost.
    static const Xaml::Workspace* const kept = new Xaml::Workspace(std::move(files), options.references);
    const Xaml::Workspace& workspace = *kept;

    const bool schema = options.mode == Mode::Schema;
    // --xmlns prints one table at the end: failures of single files go to standard error only.
    const bool failureLines = schema && options.json;
    const bool terminalOut = isatty(STDOUT_FILENO) == 1;
    Progress progress(isatty(STDERR_FILENO) == 1 && inputs.foundInFolders > kFewFiles && (terminalOut || !options.json),
                      inputs.files.size());
    bool anyFailed = false;

    auto makeWorker = [&]() -> Worker {
        return [&](std::size_t index, FileOutput& output, const WriteAhead& ahead) {
            const InputFile& input = inputs.files[index];
            if (input.listingFailure) {
                Fail({input.path.string(), *input.listingFailure, input.listingMessage}, failureLines, output);
                return;
            }
            const auto assembly = workspace.GivenAssembly(*workspaceIndex[index]);
            if (!assembly) {
                Fail(FailureIn(workspace, input.path), failureLines, output);
                return;
            }
            if (!schema)
                return;
            const std::string file = input.path.string();
            // Made before the facts are read: memory short enough to stop the reading may not hold it later.
            FileOutput outOfMemory;
            Fail(FailureOf(input.path, E_OUTOFMEMORY), failureLines, outOfMemory);
            SchemaLine line;
            try {
                if (options.json)
                    line = AppendSchemaJsonLine(output.out, file, *assembly, ahead);
                else
                    line.typesWithErrors = AppendSchemaTree(output.out, file, *assembly, workspace);
            } catch (const std::bad_alloc&) {
                // Out of memory while reading or printing the facts: the file is named all the same.
                output = std::move(outOfMemory);
                return;
            }
            if (!line.cutShort && line.typesWithErrors == 0)
                return;
            output.failed = true;
            try {
                // A line cut short already says so on standard output.
                output.err = line.cutShort ? FailureLine(FailureOf(input.path, E_OUTOFMEMORY))
                                           : TypesWithErrorsLine(file, line.typesWithErrors);
            } catch (const std::bad_alloc&) {
                // Part of the line is out: the rest of it must follow, if without these words.
                if (!line.wentAhead)
                    throw;
            }
        };
    };
    const Printer printer = PrinterTo(progress, anyFailed);
    RunInOrder(inputs.files.size(), options.jobs ? options.jobs : cores, makeWorker, printer,
               [&](std::size_t done) { progress.Show(done); });
    progress.Clear();

    if (!schema) {
        std::string out;
        for (const auto& entry : workspace.XmlNamespaces()) {
            if (options.json)
                AppendXmlnsJsonLine(out, entry);
            else
                AppendXmlnsTree(out, entry);
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    return anyFailed ? 1 : 0;
}

} // namespace Orvendal::Dump
