#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace Orvendal::Hardening {

// A folder of its own under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder()
        : m_Path(std::filesystem::temp_directory_path() /
                 ("orvendal-hardening-" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(m_Path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }

    const std::filesystem::path& Path() const noexcept { return m_Path; }

private:
    std::filesystem::path m_Path;
};

} // namespace Orvendal::Hardening
