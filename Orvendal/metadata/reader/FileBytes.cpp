#include "Orvendal/metadata/reader/FileBytes.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/PeFile.h"
#include "Orvendal/support/Descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <list>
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

// Reads up to size bytes from offset on; fewer only at the end of the file. A read that comes back short
// once at least enough bytes are in is taken as the end, sparing the call that would only say so.
bool ReadFully(int fd, std::uint8_t* out, std::size_t size, std::uint64_t offset, std::size_t& got, std::size_t enough)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        got += static_cast<std::size_t>(n);
        if (got >= enough)
            return true;
    }
    return true;
}

bool ReadFully(int fd, std::uint8_t* out, std::size_t size, std::uint64_t offset, std::size_t& got)
{
    return ReadFully(fd, out, size, offset, got, size);
}

// A file of a known size read in pieces through one descriptor: its first bytes at once, where the headers
// lie, and each other piece when it is asked for. A piece that cannot be read whole marks the file as
// failed: it changed, or an I/O error struck. A piece that ends near the end of the file is read with the
// rest of it and one byte more, which tells in the same call whether the file holds more than its size.
class PieceSource final : public FileSource {
public:
    PieceSource(int fd, std::uint64_t size)
        : m_Fd(fd),
          m_Size(size),
          m_StartSize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kStartBytes)))
    {
        std::size_t got = 0;
        if (!ReadFully(m_Fd, m_Start.data(), m_StartSize, 0, got) || got != m_StartSize)
            m_Failed = true;
    }

    std::optional<ByteReader> Read(std::uint64_t offset, std::uint64_t size) override
    {
        if (m_Failed || offset > m_Size || size > m_Size - offset)
            return std::nullopt;
        if (offset + size <= m_StartSize)
            return ByteReader(std::span<const std::uint8_t>(m_Start.data(), m_StartSize)
                                  .subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
        const bool toTheEnd = m_Size - (offset + size) <= kTailBytes;
        const std::uint64_t toRead = toTheEnd ? m_Size - offset + 1 : size;
        std::vector<std::uint8_t>& piece = m_Pieces.emplace_back(static_cast<std::size_t>(toRead));
        std::size_t got = 0;
        const std::size_t expected = static_cast<std::size_t>(toTheEnd ? toRead - 1 : toRead);
        if (!ReadFully(m_Fd, piece.data(), piece.size(), offset, got, expected) || got != expected) {
            m_Failed = true;
            return std::nullopt;
        }
        m_ReadToTheEnd = m_ReadToTheEnd || toTheEnd;
        piece.resize(static_cast<std::size_t>(size));
        return ByteReader(piece);
    }

    bool Failed() const noexcept { return m_Failed; }
    // Whether a piece was read up to the end of the file, finding no byte past the size.
    bool ReadToTheEnd() const noexcept { return m_ReadToTheEnd; }

    // The bytes of a piece as a buffer of their own: the piece itself where it is one, else a copy.
    std::vector<std::uint8_t> Take(const ByteReader& bytes)
    {
        for (auto& piece : m_Pieces)
            if (piece.data() == bytes.Data() && piece.size() == bytes.Size())
                return std::move(piece);
        return std::vector<std::uint8_t>(bytes.Data(), bytes.Data() + bytes.Size());
    }

private:
    // Enough for the headers of any image a compiler writes.
    static constexpr std::size_t kStartBytes = 4096;
    // Fewer bytes than a call costs to copy: a piece ending this close to the end takes them along.
    static constexpr std::uint64_t kTailBytes = 4096;

    int m_Fd;
    std::uint64_t m_Size;
    bool m_Failed = false;
    bool m_ReadToTheEnd = false;
    std::size_t m_StartSize;
    std::array<std::uint8_t, kStartBytes> m_Start;
    // A list, so that the pieces handed out stay in place as others are added.
    std::list<std::vector<std::uint8_t>> m_Pieces;
};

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

HRESULT ReadFileMetadata(const std::filesystem::path& path, std::vector<std::uint8_t>& metadata)
{
    Descriptor file;
    struct stat opened{};
    if (HRESULT hr = OpenRegularFile(path, file, opened); FAILED(hr))
        return hr;
    PieceSource source(file.Get(), static_cast<std::uint64_t>(opened.st_size));
    ByteReader located;
    const HRESULT hr = LocateMetadata(source, located);
    // A file cut, grown or rewritten while it was read is no one version of it, whatever its bytes said;
    // so is one with more bytes than its size says.
    std::uint8_t more = 0;
    std::size_t extra = 0;
    struct stat after{};
    if (source.Failed() ||
        (!source.ReadToTheEnd() &&
         (!ReadFully(file.Get(), &more, 1, static_cast<std::uint64_t>(opened.st_size), extra) || extra != 0)) ||
        ::fstat(file.Get(), &after) != 0 || !SameVersion(opened, after))
        return E_FAIL;
    if (FAILED(hr))
        return hr;
    metadata = source.Take(located);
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
    if (!ReadFully(file.Get(), bytes.data(), bytes.size(), 0, got))
        return E_FAIL;
    bytes.resize(got);
    return S_OK;
}

} // namespace Orvendal::Reader
