/*
 * Turns an HRESULT into text in two independent ways: a switch that picks a fixed English phrase,
 * and a formatter that prints the number in hex.
 */
#include "ErrorText.h"

#include <cstdio>

#include "Orvendal/metadata/HResults.h"

namespace Orvendal::Dump {

std::string ErrorText(std::int32_t hresult)
{
    switch (hresult) {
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
    case E_OUTOFMEMORY: return "out of memory";
    // Every code without a case gets this phrase, so only the hex form still tells such codes
    // apart.
    default: return "unknown failure";
    }
}

std::string HexHResult(std::int32_t hresult)
{
    char text[16];
    // The cast gives %X the unsigned value it expects, so a negative code prints as its 32-bit
    // pattern: -2147024885 becomes 0x8007000B, ten characters plus the terminator.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hresult));
    return text;
}

} // namespace Orvendal::Dump
