/*
 * Takes the stamp that shows a file has changed and reduces a path to one identity text, asking
 * the file system through error codes so that a missing file is an ordinary answer.
 */
#include "Orvendal/xaml/FileIdentity.h"

#include <system_error>

namespace Orvendal::Xaml {

namespace fs = std::filesystem;

std::optional<FileStamp> StampOf(const fs::path& path) noexcept
{
    // file_size fails for what is not a regular file: one look tells both.
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error)
        return std::nullopt;
    // Checked again, as the file can vanish between the two calls.
    const auto modified = fs::last_write_time(path, error);
    if (error)
        return std::nullopt;
    return FileStamp{size, modified};
}

std::string IdentityOf(const fs::path& path)
{
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    // canonical needs an existing file; the fallback only tidies the text, so links stay
    // unresolved.
    if (error) {
        canonical = fs::absolute(path, error).lexically_normal();
        if (error)
            canonical = path.lexically_normal();
    }
    return canonical.generic_string();
}

} // namespace Orvendal::Xaml
