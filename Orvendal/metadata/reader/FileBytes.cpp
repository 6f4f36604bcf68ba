#include "Orvendal/metadata/reader/FileBytes.h"

#include "Orvendal/metadata/HResults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <utility>

namespace Orvendal::Reader {
namespace {

// An image addresses its bytes with 32-bit offsets.
constexpr std::uintmax_t kMaxImageSize = 0xFFFFFFFFu;

#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
// Opening never waits for a writer of a FIFO, and a terminal never becomes the process's own.
constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : m_Fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_Fd(other.m_Fd) { other.m_Fd = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_Fd, other.m_Fd);
        return *this;
    }
    ~Descriptor()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }

    int Get() const noexcept { return m_Fd; }
    bool Valid() const noexcept { return m_Fd >= 0; }

private:
    int m_Fd;
};

// Where the last part of a path is looked up: the current folder for a path the kernel takes in one call;
// for a longer one, the folder reached by walking it in pieces that each fit. Walking is what the kernel
// does itself, so links and ".." resolve as in one call. errorNumber is set when a folder on the way
// cannot be opened.
struct Lookup {
    Descriptor folder;
    int at = AT_FDCWD;
    std::string rest;
    int errorNumber = 0;
};

Lookup LookUp(const std::string& path)
{
    Lookup lookup;
    std::size_t position = 0;
    if (path.size() >= PATH_MAX && path.front() == '/') {
        lookup.folder = Descriptor(::open("/", kFolderFlags));
        lookup.at = lookup.folder.Get();
        position = 1;
    }
    while (path.size() - position >= PATH_MAX) {
        const std::size_t cut = path.rfind('/', position + PATH_MAX - 1);
        if (cut == std::string::npos || cut < position) {
            // One name longer than any the platform allows names no file.
            lookup.errorNumber = ENAMETOOLONG;
            return lookup;
        }
        if (cut > position) {
            Descriptor next(::openat(lookup.at, path.substr(position, cut - position).c_str(), kFolderFlags));
            if (!next.Valid()) {
                lookup.errorNumber = errno;
                return lookup;
            }
            lookup.folder = std::move(next);
            lookup.at = lookup.folder.Get();
        }
        position = cut + 1;
    }
    lookup.rest = path.substr(position);
    return lookup;
}

HRESULT FromErrno(int errorNumber, const std::filesystem::path& path, bool inFolderOnTheWay)
{
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return HRESULT_ACCESS_DENIED;
    case ENOTDIR:
        return HRESULT_PATH_NOT_FOUND;
    case ENAMETOOLONG:
        return HRESULT_FILE_NOT_FOUND;
    case ENOMEM:
        return E_OUTOFMEMORY;
    case ENOENT: {
        if (inFolderOnTheWay)
            return HRESULT_PATH_NOT_FOUND;
        const auto parent = path.parent_path();
        if (parent.empty())
            return HRESULT_FILE_NOT_FOUND;
        Lookup lookup = LookUp(parent.native());
        struct stat status{};
        const bool folderThere = lookup.errorNumber == 0 && ::fstatat(lookup.at, lookup.rest.c_str(), &status, 0) == 0 &&
                                 S_ISDIR(status.st_mode);
        return folderThere ? HRESULT_FILE_NOT_FOUND : HRESULT_PATH_NOT_FOUND;
    }
    default:
        return E_FAIL;
    }
}

// What may be read: a regular file, of a size an image can have.
HRESULT CheckKind(const struct stat& status)
{
    if (S_ISDIR(status.st_mode))
        return HRESULT_ACCESS_DENIED;
    if (!S_ISREG(status.st_mode))
        return E_FAIL;
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > kMaxImageSize)
        return COR_E_BADIMAGEFORMAT;
    return S_OK;
}

bool SameVersion(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads up to size bytes; fewer only at the end of the file.
bool ReadFully(int fd, std::uint8_t* out, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens a regular file: looked at before it is opened, so that a device is never opened at all, and the
// file opened checked again, since the path may name something else by now.
HRESULT OpenRegularFile(const std::filesystem::path& path, Descriptor& file, struct stat& opened)
{
    Lookup lookup = LookUp(path.native());
    if (lookup.errorNumber != 0)
        return FromErrno(lookup.errorNumber, path, lookup.errorNumber != ENAMETOOLONG);
    struct stat before{};
    if (::fstatat(lookup.at, lookup.rest.c_str(), &before, 0) != 0)
        return FromErrno(errno, path, false);
    if (HRESULT hr = CheckKind(before); FAILED(hr))
        return hr;
    file = Descriptor(::openat(lookup.at, lookup.rest.c_str(), kFileFlags));
    if (!file.Valid())
        return FromErrno(errno, path, false);
    if (::fstat(file.Get(), &opened) != 0)
        return E_FAIL;
    return CheckKind(opened);
}

} // namespace

HRESULT ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes)
{
    Descriptor file;
    struct stat opened{};
    if (HRESULT hr = OpenRegularFile(path, file, opened); FAILED(hr))
        return hr;
    const auto size = static_cast<std::size_t>(opened.st_size);
    bytes.resize(size);
    std::size_t got = 0;
    if (!ReadFully(file.Get(), bytes.data(), size, got))
        return E_FAIL;
    // A file cut, grown or rewritten while it was read is no one version of it.
    std::uint8_t more = 0;
    std::size_t extra = 0;
    struct stat after{};
    if (got != size || !ReadFully(file.Get(), &more, 1, extra) || extra != 0 || ::fstat(file.Get(), &after) != 0 ||
        !SameVersion(opened, after))
        return E_FAIL;
    return S_OK;
}

HRESULT ReadFileStart(const std::filesystem::path& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                      std::uint64_t& size)
{
    Descriptor file;
    struct stat opened{};
    if (HRESULT hr = OpenRegularFile(path, file, opened); FAILED(hr))
        return hr;
    size = static_cast<std::uint64_t>(opened.st_size);
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)));
    std::size_t got = 0;
    if (!ReadFully(file.Get(), bytes.data(), bytes.size(), got))
        return E_FAIL;
    bytes.resize(got);
    return S_OK;
}

} // namespace Orvendal::Reader
