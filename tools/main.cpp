#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <new>
#include <thread>
#include <variant>

#include "Orvendal/metadata/HResults.h"

#include "FileReader.h"
#include "Format.h"
#include "InputFiles.h"
#include "OrderedRun.h"
#include "Options.h"
#include "Progress.h"
#include "SchemaRun.h"

namespace {

using namespace Orvendal::Dump;

// A scan of more files than this shows its progress.
constexpr std::size_t kFewFiles = 8;

void Format(const std::variant<FileReport, FileFailure>& result, bool json, FileOutput& output)
{
    if (const auto* report = std::get_if<FileReport>(&result)) {
        if (json)
            AppendJsonLine(output.out, *report);
        else
            AppendTree(output.out, *report);
        output.err = FailureLines(*report);
        output.failed = !output.err.empty();
        return;
    }
    const auto& failure = std::get<FileFailure>(result);
    if (json)
        AppendJsonLine(output.out, failure);
    output.err = FailureLine(failure);
    output.failed = true;
}

int Run(const Options& options, unsigned cores)
{
    const Inputs inputs = CollectInputs(options.paths);
    if (inputs.files.empty()) {
        std::fputs("orvendal-dump: no .dll, .exe or .winmd file found\n", stderr);
        return 0;
    }

    const bool terminalOut = isatty(STDOUT_FILENO) == 1;
    Progress progress(isatty(STDERR_FILENO) == 1 && inputs.foundInFolders > kFewFiles && (terminalOut || !options.json),
                      inputs.files.size());
    bool anyFailed = false;

    // What each file prints when memory runs out on it, made before the threads take what there is:
    // putting it in place then needs none, and the file is named all the same.
    std::vector<FileOutput> outOfMemory(inputs.files.size());
    for (std::size_t index = 0; index < inputs.files.size(); ++index)
        Format(FailureOf(inputs.files[index].path, Orvendal::E_OUTOFMEMORY), options.json, outOfMemory[index]);

    // One copy of each referenced assembly serves every thread.
    const auto assemblies = options.link ? std::make_shared<ReferencedAssemblies>(options.references) : nullptr;
    auto makeWorker = [&]() -> Worker {
        auto reader = std::make_shared<FileReader>(assemblies);
        return [&inputs, &options, &outOfMemory, reader](std::size_t index, FileOutput& output, const WriteAhead&) {
            const InputFile& input = inputs.files[index];
            try {
                if (input.listingFailure)
                    Format(FileFailure{input.path.string(), *input.listingFailure, input.listingMessage},
                           options.json, output);
                else
                    Format(reader->Read(input.path), options.json, output);
            } catch (const std::bad_alloc&) {
                output = std::move(outOfMemory[index]);
            }
        };
    };
    const Printer printer = PrinterTo(progress, anyFailed);
    RunInOrder(inputs.files.size(), options.jobs ? options.jobs : cores, makeWorker, printer,
               [&](std::size_t done) { progress.Show(done); });
    progress.Clear();
    return anyFailed ? 1 : 0;
}

int Main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Freed memory stays in the process from one file to the next. Otherwise glibc hands each file's heap
    // back to the kernel, every thread faults it in again, and on many threads that costs a fifth of the
    // time of a folder scan.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    // The main heap grows in large steps, and a thread's heap starts with this much room: every step changes
    // the process's mappings under a lock that all threads' page faults wait on, and small steps made a third
    // of a folder scan's time on many cores. (A thread's heap grows past its start by what each allocation
    // lacks: RunInOrder makes room in it before each file.) With one job the files are read on the main
    // heap, whose steps take huge pages from the next file on: steps of 16 MiB, more often taken while a file
    // was read, made seven times the page faults.
    mallopt(M_TOP_PAD, 64 << 20);
#endif
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    Options options;
    try {
        options = ParseArguments({argv + 1, argv + argc});
    } catch (const UsageError& error) {
        std::fprintf(stderr, "orvendal-dump: %s\nTry 'orvendal-dump --help'.\n", error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(HelpText(cores).c_str(), stdout);
        return 0;
    }
    try {
        return options.mode == Mode::Model ? Run(options, cores) : RunSchema(options, cores);
    } catch (const std::bad_alloc&) {
        // Listing the files, or starting the run, found no memory: nothing was read.
        std::fputs("orvendal-dump: out of memory (0x8007000E)\n", stderr);
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Main(argc, argv);
    } catch (const std::exception& error) {
        // Nothing the run reads throws; what is left is the machine's own failure, said before exiting.
        std::fprintf(stderr, "orvendal-dump: internal error: %s\n", error.what());
    } catch (...) {
        std::fputs("orvendal-dump: internal error\n", stderr);
    }
    return 1;
}
