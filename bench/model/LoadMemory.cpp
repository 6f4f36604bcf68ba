// The resident memory one whole scope load (MetaData::OpenScope, the scope then held) adds, against the
// file's size. Budget: at most the file's size plus a quarter. Each file is loaded in a process of its own,
// forked before any load, so that no earlier load's heap serves this one; the process's code is brought in
// first, so that the figure is the load's data.
// Usage: orvendal_bench_load_memory FILE...   e.g. corpus/Windows.UI.Xaml.winmd corpus/WindowsBase.dll
//        /usr/lib/mono/4.5/mscorlib.dll /usr/lib/mono/4.5/System.Windows.Forms.dll
#include "Orvendal/Orvendal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long StatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    const std::size_t length = std::strlen(key);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':')
            return std::stol(line.substr(length + 1));
    return -1;
}

// Brings every page of the process's files (its code above all) into memory, so that what a load adds is
// its data, not the first run of the code that reads it.
void TouchMappedFiles()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long start = 0, end = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) != 3 || permissions[0] != 'r' ||
            line.find(" /") == std::string::npos)
            continue;
        for (unsigned long page = start; page < end; page += 4096)
            static_cast<void>(*reinterpret_cast<const volatile char*>(page));
    }
}

// In the forked process: loads the file and prints what the load added. Returns the exit status.
int Measure(const std::filesystem::path& file)
{
    TouchMappedFiles();
    const long before = StatusKiB("VmRSS");
    std::shared_ptr<Orvendal::MetaDataScope> scope;
    try {
        scope = Orvendal::MetaData().OpenScope(file);
    } catch (Orvendal::HRESULT hresult) {
        std::printf("%s: the load failed with 0x%08X\n", file.c_str(), static_cast<unsigned>(hresult));
        return 1;
    }
    if (!scope) {
        std::printf("%s: not opened\n", file.c_str());
        return 1;
    }
    const long peak = StatusKiB("VmHWM");
    const double fileMiB = static_cast<double>(std::filesystem::file_size(file)) / 1048576.0;
    const double addedMiB = static_cast<double>(peak - before) / 1024.0;
    std::printf("%s: %.1f MiB file, the load added %.1f MiB at its peak: %.2fx (budget 1.25x)\n",
                file.filename().c_str(), fileMiB, addedMiB, addedMiB / fileMiB);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: orvendal_bench_load_memory FILE...\n", stderr);
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        if (child == 0) {
            const int result = Measure(argv[i]);
            std::fflush(stdout);
            _exit(result);
        }
        int childStatus = 0;
        if (waitpid(child, &childStatus, 0) != child || !WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0)
            status = 1;
    }
    return status;
}
