#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Orvendal::Dump {

struct InputFile {
    std::filesystem::path path;
    // Set for what a folder scan found but could not reach: a folder it could not list, a link that leads
    // nowhere. It is reported like a file that failed to open, with the message saying what happened.
    std::optional<std::int32_t> listingFailure;
    std::string listingMessage;
};

struct Inputs {
    std::vector<InputFile> files;
    std::size_t foundInFolders = 0;
};

// The files named by the command line, in its order: a file as it is given (whatever its name), a folder
// as the .dll, .exe and .winmd files under it, sorted by the bytes of their names at each level. Folders
// are walked through open handles, so depth costs nothing and no path is too long to list. Symbolic
// links are followed, each folder (by device and inode) at most once, so a link that loops back ends
// there.
Inputs CollectInputs(const std::vector<std::filesystem::path>& paths);

} // namespace Orvendal::Dump
