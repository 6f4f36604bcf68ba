#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Orvendal::Xaml {

// What tells that a file changed: its size and its modification time.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of a regular file; null when the path names no regular file (or cannot be looked at).
std::optional<FileStamp> StampOf(const std::filesystem::path& path) noexcept;

// One text per file however its path is written (relative, through "..", through a link), so that a file
// reached by two paths opens once.
std::string IdentityOf(const std::filesystem::path& path);

} // namespace Orvendal::Xaml
