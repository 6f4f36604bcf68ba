#pragma once

#include "Orvendal/support/Export.h"

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/Export.h"

#include <filesystem>
#include <string>

namespace Orvendal {

// What a failure HRESULT of the library means, in words: "file not found: no file at the path". A code
// the library never gives is "unknown failure".
ORVENDAL_API std::string DescribeHResult(HRESULT hr);

// "0x8007000B", as the runtime's tools print HRESULTs.
ORVENDAL_API std::string FormatHResult(HRESULT hr);

// DescribeHResult(hr) for a file that failed to open with hr, with what the file shows when looked at
// again: that it is not a regular file (a FIFO, a device, a socket), or that it is a PE image cut short.
// The file is looked at after the fact, so the detail tells what it is now.
ORVENDAL_API std::string DescribeFileFailure(const std::filesystem::path& file, HRESULT hr);

} // namespace Orvendal
