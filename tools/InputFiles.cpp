#include "InputFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "Orvendal/metadata/HResultText.h"
#include "Orvendal/metadata/HResults.h"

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

// A listed folder, closed when it goes.
class Folder {
public:
    explicit Folder(DIR* dir) noexcept : m_Dir(dir) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder()
    {
        if (m_Dir)
            ::closedir(m_Dir);
    }

    int Descriptor() const noexcept { return ::dirfd(m_Dir); }
    DIR* Get() const noexcept { return m_Dir; }

private:
    DIR* m_Dir;
};

// The walk keeps its own stack, one listed folder a level, so that no depth can exhaust the thread's.
class FolderScan {
public:
    explicit FolderScan(Inputs& inputs) : m_Inputs(inputs) {}

    void Scan(const fs::path& folder)
    {
        Enter(AT_FDCWD, folder.c_str(), folder);
        while (!m_Stack.empty()) {
            Level& level = m_Stack.back();
            if (level.next == level.names.size()) {
                m_Stack.pop_back();
                continue;
            }
            const std::string name = level.names[level.next++];
            Visit(level.folder->Descriptor(), name, level.path / name);
        }
    }

private:
    struct Level {
        std::unique_ptr<Folder> folder;
        std::vector<std::string> names;
        std::size_t next = 0;
        fs::path path;
    };

    void Fail(const fs::path& path, std::int32_t hresult, const std::string& detail)
    {
        m_Inputs.files.push_back({path, hresult, DescribeHResult(hresult) + ": " + detail});
    }
    void Fail(const fs::path& path, int errorNumber)
    {
        Fail(path, ListingFailure(errorNumber),
             errorNumber == EMFILE ? "too many folders deep: no more files may be open" : std::strerror(errorNumber));
    }

    // Opens and lists the folder called name in the folder at; path is how it is shown.
    void Enter(int at, const char* name, const fs::path& path)
    {
        const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            Fail(path, errno);
            return;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            Fail(path, error);
            return;
        }
        auto folder = std::make_unique<Folder>(dir);
        struct stat status{};
        if (::fstat(folder->Descriptor(), &status) != 0) {
            Fail(path, errno);
            return;
        }
        if (!m_Visited.emplace(status.st_dev, status.st_ino).second)
            return;

        std::vector<std::string> names;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(folder->Get());
            if (!entry)
                break;
            const std::string_view entryName(entry->d_name);
            if (entryName != "." && entryName != "..")
                names.emplace_back(entryName);
        }
        if (errno != 0) {
            Fail(path, errno);
            return;
        }
        std::sort(names.begin(), names.end());
        m_Stack.push_back({std::move(folder), std::move(names), 0, path});
    }

    void Visit(int at, const std::string& name, const fs::path& path)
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
            Enter(at, name.c_str(), path);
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
