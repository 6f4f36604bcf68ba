#pragma once

#include "Orvendal/metadata/Types.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace Orvendal::Reader {

// Reads the CLI metadata of a regular file into memory: the headers that locate it, then the metadata
// itself, so that the rest of an image (code, resources) is never read. Reads from one descriptor checked
// after it was opened, so that a path swapped for a FIFO or a device meanwhile is refused rather than
// blocking; reads within the size found at open, and refuses a file whose size or modification time
// changed while it was read.
//
// HRESULT_FILE_NOT_FOUND, HRESULT_PATH_NOT_FOUND (a folder of the path is missing),
// HRESULT_ACCESS_DENIED (not permitted, or a folder), E_FAIL (not a regular file, a file that changed
// while it was read, another I/O error), E_OUTOFMEMORY, or COR_E_BADIMAGEFORMAT for a file too large to
// be an image and where LocateMetadata finds no metadata. Paths longer than the platform takes in one
// call are opened folder by folder.
HRESULT ReadFileMetadata(const std::filesystem::path& path, std::vector<std::uint8_t>& metadata);

// The first bytes of a regular file, at most limit of them, opened as ReadFileMetadata opens it, and the
// size it had when opened.
HRESULT ReadFileStart(const std::filesystem::path& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                      std::uint64_t& size);

} // namespace Orvendal::Reader
