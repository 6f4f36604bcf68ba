#include "InputFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "Orvendal/metadata/HResultText.h"
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/support/Descriptor.h"

namespace Orvendal::Dump {
namespace {

namespace fs = std::filesystem;

bool IsAssemblyName(std::string_view name)
{
    const auto dot = name.rfind('.');
    if (dot == name.npos || dot == 0)
        return false;
    std::string extension(name.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return extension == ".dll" || extension == ".exe" || extension == ".winmd";
}

std::int32_t ListingFailure(int errorNumber)
{
    if (errorNumber == EACCES || errorNumber == EPERM)
        return HRESULT_ACCESS_DENIED;
    if (errorNumber == ENOENT || errorNumber == ENOTDIR)
        return HRESULT_PATH_NOT_FOUND;
    if (errorNumber == ENOMEM)
        return E_OUTOFMEMORY;
    return E_FAIL;
}

// The names in the folder fd, but "." and ".."; false with errno set when it cannot be listed. The
// listing reads through a descriptor of its own, so that its buffer goes as soon as it is done.
bool ListNames(int fd, std::vector<std::string>& names)
{
    const int listing = ::dup(fd);
    if (listing < 0)
        return false;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        const int error = errno;
        ::close(listing);
        errno = error;
        return false;
    }
    // readdir begins where the shared offset of the open folder is: at its start.
    ::rewinddir(dir);
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    errno = error;
    return error == 0;
}

// What fs::path's operator/ gives, on the path's bytes without splitting it into parts: a path of
// thousands of folders would cost as many objects each time.
std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

// The walk keeps its own stack, one open folder a level, so that no depth can exhaust the thread's.
class FolderScan {
public:
    explicit FolderScan(Inputs& inputs) : m_Inputs(inputs) {}

    void Scan(const fs::path& folder)
    {
        Enter(AT_FDCWD, folder.native(), folder.native());
        while (!m_Stack.empty()) {
            Level& level = m_Stack.back();
            if (level.next == level.names.size()) {
                m_Stack.pop_back();
                continue;
            }
            const std::string name = level.names[level.next++];
            const int at = level.folder.Get();
            Visit(at, name, Join(level.path, name));
        }
    }

private:
    struct Level {
        Descriptor folder;
        std::vector<std::string> names;
        std::size_t next = 0;
        std::string path;
    };

    void Fail(const std::string& path, std::int32_t hresult, const std::string& detail)
    {
        m_Inputs.files.push_back({path, hresult, DescribeHResult(hresult) + ": " + detail});
    }
    void Fail(const std::string& path, int errorNumber)
    {
        Fail(path, ListingFailure(errorNumber),
             errorNumber == EMFILE ? "too many folders deep: no more files may be open" : std::strerror(errorNumber));
    }

    // Opens and lists the folder called name in the folder at; path is how it is shown.
    void Enter(int at, const std::string& name, const std::string& path)
    {
        Descriptor folder(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.Get() < 0) {
            Fail(path, errno);
            return;
        }
        struct stat status{};
        if (::fstat(folder.Get(), &status) != 0) {
            Fail(path, errno);
            return;
        }
        if (!m_Visited.emplace(status.st_dev, status.st_ino).second)
            return;
        std::vector<std::string> names;
        if (!ListNames(folder.Get(), names)) {
            Fail(path, errno);
            return;
        }
        std::sort(names.begin(), names.end());
        m_Stack.push_back({std::move(folder), std::move(names), 0, path});
    }

    void Visit(int at, const std::string& name, const std::string& path)
    {
        struct stat status{};
        if (::fstatat(at, name.c_str(), &status, 0) != 0) {
            const int error = errno;
            struct stat link{};
            // A link to nothing under an assembly's name is a file that was meant to be read.
            if (IsAssemblyName(name) && ::fstatat(at, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(link.st_mode))
                Fail(path, HRESULT_FILE_NOT_FOUND,
                     error == ENOENT ? "a symbolic link to a missing file" : "a symbolic link that cannot be followed");
            return;
        }
        if (S_ISDIR(status.st_mode)) {
            Enter(at, name, path);
        } else if (IsAssemblyName(name)) {
            if (S_ISREG(status.st_mode)) {
                m_Inputs.files.push_back({path, std::nullopt, {}});
                ++m_Inputs.foundInFolders;
            } else {
                m_Inputs.files.push_back({path, E_FAIL, DescribeFileFailure(path, E_FAIL)});
            }
        }
    }

    Inputs& m_Inputs;
    std::vector<Level> m_Stack;
    std::set<std::pair<dev_t, ino_t>> m_Visited;
};

// The walk holds a handle for each level it is in: a deep tree needs as many as the process may have,
// not the smaller number it starts with.
void AllowAllOpenFiles()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        // An unlimited hard limit is more than the kernel grants; a large number is not.
        limit.rlim_cur = 1 << 20;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

Inputs CollectInputs(const std::vector<fs::path>& paths)
{
    AllowAllOpenFiles();
    Inputs inputs;
    for (const auto& path : paths) {
        std::error_code error;
        if (fs::is_directory(path, error))
            FolderScan(inputs).Scan(path);
        else
            inputs.files.push_back({path, std::nullopt, {}});
    }
    return inputs;
}

} // namespace Orvendal::Dump
