#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/ByteReader.h"
#include "Orvendal/support/Export.h"

#include <cstdint>

namespace Orvendal {

// A cursor over one custom-attribute value blob that reads its serialized strings: a packed length (0xFF
// for a null string, else a compressed unsigned integer), then that many bytes of UTF-8. The blob stays
// owned by the metadata interface; the parser only borrows it. Nothing before the blob's first byte or at
// or after its end is ever read, and the cursor never leaves the blob.
class ORVENDAL_API CustomAttributeParser {
public:
    CustomAttributeParser(const void* pvBlob, ULONG cbBlob);

    // The bytes from the cursor to the end; a blob longer than INT32_MAX reports at most INT32_MAX.
    std::int32_t BytesLeft() const;

    // Moves the cursor cb bytes on, stopping at the end.
    void SkipBytes(ULONG cb);

    // Decodes the packed length at pBytes into *pcb and returns the position after it. A null string and
    // an invalid first byte give 0xFFFFFFFF and take one byte; a length that is missing or cut by the end
    // of the blob (or a pBytes outside it) gives 0xFFFFFFFF and a null result.
    const std::uint8_t* UnpackValue(const std::uint8_t* pBytes, ULONG* pcb) const;

    // Reads the string at the cursor and moves past it: its bytes and their count in *pcbString, or null
    // with 0xFFFFFFFF for a null, missing or cut-off string.
    const char* GetString(ULONG* pcbString);

private:
    ByteReader m_Blob;
    ByteCursor m_Cursor;
};

} // namespace Orvendal
