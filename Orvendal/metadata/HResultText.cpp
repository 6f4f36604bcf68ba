/*
 * Puts failure codes into words, either from the code alone or with a second look at the file that
 * failed. DescribeFileFailure probes the file only for the two codes where that can add detail,
 * and falls back to the fixed text of DescribeHResult when the probe finds nothing.
 */
#include "Orvendal/metadata/HResultText.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/FileBytes.h"
#include "Orvendal/metadata/reader/PeExtent.h"

#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace Orvendal {
namespace {

std::string KindOfSpecialFile(const std::filesystem::path& file)
{
    // stat follows symbolic links, so a link to a FIFO is described as a FIFO. If stat fails there
    // is nothing to add, and the empty result sends the caller back to the general text.
    struct stat status{};
    if (::stat(file.c_str(), &status) != 0)
        return {};
    if (S_ISFIFO(status.st_mode))
        return "not a regular file: a FIFO";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "not a regular file: a device";
    if (S_ISSOCK(status.st_mode))
        return "not a regular file: a socket";
    // Regular files and folders end here too, with no special wording.
    return {};
}

// Headers of every image that compilers write fit in this, with room to spare; a file is never read
// whole to explain why it failed.
constexpr std::size_t kHeaderBytes = 1 << 20;

bool IsCutShort(const std::filesystem::path& file)
{
    // Running out of memory here must not replace the failure being explained, so it counts as
    // "not cut short" and the general text is used.
    try {
        std::vector<std::uint8_t> start;
        std::uint64_t size = 0;
        return SUCCEEDED(Reader::ReadFileStart(file, kHeaderBytes, start, size)) &&
               Reader::IsCutShortPeImage(ByteReader(start), size);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

std::string DescribeHResult(HRESULT hr)
{
    // Success codes have no case, so even S_OK reads as "unknown failure"; call this for failures
    // only.
    switch (hr) {
    case HRESULT_FILE_NOT_FOUND: return "file not found: no file at the path";
    case HRESULT_PATH_NOT_FOUND: return "path not found: a folder of the path is missing";
    case HRESULT_ACCESS_DENIED: return "access denied: not permitted, or the path is a folder";
    case E_FAIL: return "the file could not be read (I/O error)";
    case COR_E_BADIMAGEFORMAT: return "bad image format: not a PE image, or a PE image without CLI metadata";
    case CLDB_E_FILE_CORRUPT: return "corrupt metadata: the metadata is there but malformed";
    case CLDB_E_RECORD_NOTFOUND:
        return "record not found: no assembly row (a module without a manifest), or a token whose row does not exist";
    case E_POINTER: return "null pointer where an output is required";
    case E_INVALIDARG: return "invalid argument: a token of the wrong kind, or another bad argument";
    case E_NOINTERFACE: return "interface not supported";
    case REGDB_E_CLASSNOTREG: return "class not registered";
    case CLASS_E_NOAGGREGATION: return "class does not support aggregation";
    case E_OUTOFMEMORY: return "out of memory";
    default: return "unknown failure";
    }
}

std::string FormatHResult(HRESULT hr)
{
    // "0x" with eight digits and the NUL takes 11 of the 16 bytes. The cast gives %X the unsigned
    // value it expects.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string DescribeFileFailure(const std::filesystem::path& file, HRESULT hr)
{
    if (hr == E_FAIL) {
        if (std::string kind = KindOfSpecialFile(file); !kind.empty())
            return kind;
    }
    // The code is tested first, so the file is opened again only for a bad image.
    if (hr == COR_E_BADIMAGEFORMAT && IsCutShort(file))
        return "bad image format: a PE image cut short (the file ends before its headers or sections do)";
    return DescribeHResult(hr);
}

} // namespace Orvendal
