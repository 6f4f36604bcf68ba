#include "Orvendal/metadata/reader/FileBytes.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/support/Utf8.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace Orvendal::Reader {
namespace {

// An image addresses its bytes with 32-bit offsets.
constexpr std::uintmax_t kMaxImageSize = 0xFFFFFFFFu;

HRESULT FromError(const std::error_code& error, const std::filesystem::path& path)
{
    if (error == std::errc::permission_denied)
        return HRESULT_ACCESS_DENIED;
    if (error == std::errc::not_a_directory)
        return HRESULT_PATH_NOT_FOUND;
    if (error == std::errc::no_such_file_or_directory) {
        std::error_code ignored;
        auto parent = path.parent_path();
        bool folderThere = parent.empty() || std::filesystem::is_directory(parent, ignored);
        return folderThere ? HRESULT_FILE_NOT_FOUND : HRESULT_PATH_NOT_FOUND;
    }
    return E_FAIL;
}

} // namespace

std::filesystem::path NativePath(std::u16string_view path)
{
#if defined(_WIN32)
    return std::filesystem::path(path);
#else
    // Paths here are bytes, by convention UTF-8; an unpaired surrogate has no bytes and becomes U+FFFD.
    return std::filesystem::path(Utf16ToUtf8(path));
#endif
}

HRESULT ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes)
{
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (error)
        return FromError(error, path);
    if (std::filesystem::is_directory(status))
        return HRESULT_ACCESS_DENIED;
    // A device or a pipe could block or never end.
    if (!std::filesystem::is_regular_file(status))
        return E_FAIL;
    auto size = std::filesystem::file_size(path, error);
    if (error)
        return FromError(error, path);
    if (size > kMaxImageSize)
        return COR_E_BADIMAGEFORMAT;

    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return FromError(std::error_code(errno, std::generic_category()), path);

    // The file may change while it is read: read to its end, never past the largest image.
    bytes.resize(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    char more[4096];
    while (file.read(more, sizeof more), file.gcount() > 0) {
        auto got = static_cast<std::size_t>(file.gcount());
        if (bytes.size() + got > kMaxImageSize)
            return COR_E_BADIMAGEFORMAT;
        bytes.insert(bytes.end(), more, more + got);
    }
    return file.bad() ? E_FAIL : S_OK;
}

} // namespace Orvendal::Reader
