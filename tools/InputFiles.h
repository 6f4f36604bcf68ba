#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace Orvendal::Dump {

struct InputFile {
    std::filesystem::path path;
    // Set for a folder that could not be listed: it is reported like a file that failed to open.
    std::optional<std::int32_t> listingFailure;
};

struct Inputs {
    std::vector<InputFile> files;
    std::size_t foundInFolders = 0;
};

// The files named by the command line, in its order: a file as it is given (whatever its name), a folder
// as the .dll, .exe and .winmd files under it, sorted by name at each level. Symbolic links are followed,
// each folder at most once, so a link that loops back ends there.
Inputs CollectInputs(const std::vector<std::filesystem::path>& paths);

} // namespace Orvendal::Dump
