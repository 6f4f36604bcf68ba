// Times what an editor waits for when it opens a project: a fresh workspace over every .dll, .winmd and
// .exe found under the given folders (sorted, so that the first is the same each run) answering its first
// ResolveXamlName. Prints the best of RUNS runs in milliseconds, each with a new workspace:
//   orvendal_bench_xaml_first_resolve RUNS XML-NAMESPACE LOCAL-NAME FOLDER... [--reference DIR]...
#include "Orvendal/xaml/Workspace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsMetadataFile(const fs::path& path)
{
    const auto extension = path.extension();
    return extension == ".dll" || extension == ".winmd" || extension == ".exe";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: orvendal_bench_xaml_first_resolve RUNS XML-NAMESPACE LOCAL-NAME FOLDER... "
                             "[--reference DIR]...\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::string_view xmlNamespace = argv[2];
    const std::string_view localName = argv[3];
    std::vector<fs::path> files;
    std::vector<fs::path> references;
    for (int i = 4; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--reference" && i + 1 < argc) {
            references.emplace_back(argv[++i]);
            continue;
        }
        std::error_code error;
        for (fs::recursive_directory_iterator it(argv[i], error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error) && IsMetadataFile(it->path()))
                files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());

    double best = 0;
    std::string found = "(none)";
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        Orvendal::Xaml::Workspace workspace(files, references);
        const auto resolution = workspace.ResolveXamlName(xmlNamespace, localName);
        const auto stop = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(stop - start).count();
        if (run == 0 || ms < best)
            best = ms;
        if (resolution.type)
            found = resolution.type->FullName() + " (" + std::string(ToString(resolution.rule)) + ")";
    }
    std::printf("%zu files, %s %s: %s, first answer %.1f ms (best of %d)\n", files.size(),
                std::string(xmlNamespace).c_str(), std::string(localName).c_str(), found.c_str(), best, runs);
    return 0;
}
