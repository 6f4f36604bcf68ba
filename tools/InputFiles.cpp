#include "InputFiles.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <system_error>

#include "Orvendal/metadata/HResults.h"

namespace Orvendal::Dump {
namespace {

namespace fs = std::filesystem;

bool IsAssemblyName(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return extension == ".dll" || extension == ".exe" || extension == ".winmd";
}

std::int32_t ListingFailure(const std::error_code& error)
{
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return HRESULT_ACCESS_DENIED;
    if (error == std::errc::no_such_file_or_directory)
        return HRESULT_PATH_NOT_FOUND;
    return E_FAIL;
}

class FolderScan {
public:
    explicit FolderScan(Inputs& inputs) : m_Inputs(inputs) {}

    void Scan(const fs::path& folder)
    {
        std::error_code error;
        const fs::path identity = fs::canonical(folder, error);
        if (!error && !m_Visited.insert(identity).second)
            return;

        std::vector<fs::path> entries;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path());
        if (error) {
            m_Inputs.files.push_back({folder, ListingFailure(error)});
            return;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });

        for (const auto& entry : entries) {
            std::error_code statusError;
            const fs::file_status status = fs::status(entry, statusError);
            if (fs::is_directory(status)) {
                Scan(entry);
            } else if (fs::is_regular_file(status) && IsAssemblyName(entry)) {
                m_Inputs.files.push_back({entry, std::nullopt});
                ++m_Inputs.foundInFolders;
            }
        }
    }

private:
    Inputs& m_Inputs;
    std::set<fs::path> m_Visited;
};

} // namespace

Inputs CollectInputs(const std::vector<fs::path>& paths)
{
    Inputs inputs;
    for (const auto& path : paths) {
        std::error_code error;
        if (fs::is_directory(path, error))
            FolderScan(inputs).Scan(path);
        else
            inputs.files.push_back({path, std::nullopt});
    }
    return inputs;
}

} // namespace Orvendal::Dump
