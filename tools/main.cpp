#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <variant>

#include "ErrorText.h"
#include "FileReader.h"
#include "Format.h"
#include "InputFiles.h"
#include "OrderedRun.h"
#include "Options.h"
#include "Progress.h"

namespace {

using namespace Orvendal::Dump;

// A scan of more files than this shows its progress.
constexpr std::size_t kFewFiles = 8;

FileOutput OutputOf(const std::variant<FileReport, FileFailure>& result, bool json)
{
    if (const auto* report = std::get_if<FileReport>(&result))
        return {json ? JsonLine(*report) : Tree(*report), {}, false};
    const auto& failure = std::get<FileFailure>(result);
    return {json ? JsonLine(failure) : std::string(), FailureLine(failure), true};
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

    auto makeWorker = [&]() -> Worker {
        auto reader = std::make_shared<FileReader>(options.link, options.references);
        return [&inputs, &options, reader](std::size_t index) {
            const InputFile& input = inputs.files[index];
            if (input.listingFailure)
                return OutputOf(FileFailure{input.path.string(), *input.listingFailure, ErrorText(*input.listingFailure)},
                             options.json);
            return OutputOf(reader->Read(input.path), options.json);
        };
    };
    auto emit = [&](FileOutput& output) {
        progress.Clear();
        std::fwrite(output.out.data(), 1, output.out.size(), stdout);
        std::fflush(stdout);
        std::fputs(output.err.c_str(), stderr);
        anyFailed = anyFailed || output.failed;
    };
    RunInOrder(inputs.files.size(), options.jobs ? options.jobs : cores, makeWorker, emit,
               [&](std::size_t done) { progress.Show(done); });
    progress.Clear();
    return anyFailed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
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
    return Run(options, cores);
}
