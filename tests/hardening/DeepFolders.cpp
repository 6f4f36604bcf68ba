/*
 * Works on a chain of nested folders through descriptors, so no system call is given more than the
 * root path or a single name. Creating the chain and writing into it share one descent that moves
 * from folder to folder. Removal keeps a descriptor for every level until it has come back up, so
 * the limit AllowOpenFiles raises must cover the depth first.
 */
#include "tests/hardening/DeepFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace Orvendal::Hardening {
namespace {

int OpenFolder(int at, const char* name)
{
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(std::string("cannot open folder ") + name);
    return fd;
}

// The descriptor of the deepest folder of the chain, making the folders that are missing.
int OpenDeepest(const std::filesystem::path& root, int depth, bool make)
{
    int fd = OpenFolder(AT_FDCWD, root.c_str());
    for (int level = 0; level < depth; ++level) {
        // The result goes unchecked: a folder that already exists is fine, and one that could not
        // be made shows up as the throw of the open below.
        if (make)
            ::mkdirat(fd, "d", 0700);
        const int next = OpenFolder(fd, "d");
        ::close(fd);
        fd = next;
    }
    return fd;
}

} // namespace

std::filesystem::path MakeDeepFolders(const std::filesystem::path& root, int depth)
{
    ::close(OpenDeepest(root, depth, true));
    // Plain text joining, with no system call: depth 3 under /tmp/x gives /tmp/x/d/d/d.
    std::string path = root.native();
    for (int level = 0; level < depth; ++level)
        path += "/d";
    return path;
}

void WriteInDeepest(const std::filesystem::path& root, int depth, const std::string& name, const std::string& bytes)
{
    const int folder = OpenDeepest(root, depth, false);
    const int file = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::close(folder);
    if (file < 0 || ::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write " + name);
    ::close(file);
}

void RemoveDeepFolders(const std::filesystem::path& root, int depth)
{
    // Down once holding every level, then up: empty each folder of its files and remove it from its parent.
    std::vector<int> levels{OpenFolder(AT_FDCWD, root.c_str())};
    for (int level = 0; level < depth; ++level) {
        const int next = ::openat(levels.back(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A chain shorter than depth is no error; the levels that do exist are removed.
        if (next < 0)
            break;
        levels.push_back(next);
    }
    // The first entry is the root, which stays in place.
    while (levels.size() > 1) {
        const int folder = levels.back();
        levels.pop_back();
        // On success the stream owns the descriptor and closedir closes it; only the other branch
        // closes it by hand.
        if (DIR* dir = ::fdopendir(folder)) {
            // Names are gathered before anything is deleted, since removing entries during readdir
            // may change what it returns.
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view name(entry->d_name);
                if (name != "." && name != ".." && name != "d")
                    names.emplace_back(name);
            }
            for (const auto& name : names)
                ::unlinkat(::dirfd(dir), name.c_str(), 0);
            ::closedir(dir);
        } else {
            ::close(folder);
        }
        ::unlinkat(levels.back(), "d", AT_REMOVEDIR);
    }
    ::close(levels.front());
}

bool AllowOpenFiles(rlim_t count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur >= count)
        return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < count)
        return false;
    // Only the soft limit moves, which needs no privilege up to the hard one.
    limit.rlim_cur = count;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

} // namespace Orvendal::Hardening
