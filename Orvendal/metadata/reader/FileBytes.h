#pragma once

#include "Orvendal/metadata/Types.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace Orvendal::Reader {

// The platform's path for a UTF-16 path as callers of the dispenser give it.
std::filesystem::path NativePath(std::u16string_view path);

// Reads a whole file into memory: HRESULT_FILE_NOT_FOUND, HRESULT_PATH_NOT_FOUND (a folder of the path is
// missing), HRESULT_ACCESS_DENIED (not permitted, or a folder), E_FAIL (another I/O error), or
// COR_E_BADIMAGEFORMAT for a file too large to be an image.
HRESULT ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);

} // namespace Orvendal::Reader
