#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/Export.h"

#include <cstdint>

namespace Orvendal {

// The byte count of the compressed unsigned integer that starts with firstByte: 1, 2 or 4, and 0 for the
// invalid form 111xxxxx. Callers check that many bytes are there before decoding.
constexpr ULONG CompressedIntegerSize(std::uint8_t firstByte) noexcept
{
    if ((firstByte & 0x80) == 0)
        return 1;
    if ((firstByte & 0xC0) == 0x80)
        return 2;
    if ((firstByte & 0xE0) == 0xC0)
        return 4;
    return 0;
}

// Decodes the compressed unsigned integer at pData into *pDataOut and returns its byte count. For an
// invalid first byte it stores 0 and returns 0xFFFFFFFF. It takes no length: the caller makes sure that
// the bytes the first byte calls for are there.
ORVENDAL_API ULONG CorSigUncompressData(PCCOR_SIGNATURE pData, ULONG* pDataOut);

// Decodes a compressed TypeDefOrRef-encoded type reference at pData into a token; returns its byte count
// as CorSigUncompressData does.
ORVENDAL_API ULONG CorSigUncompressToken(PCCOR_SIGNATURE pData, mdToken* pToken);

// The element type of a property signature's type, looking through pointers and by-references, and the
// token of that type for classes, value types and custom modifiers (0xFFFFFFFF otherwise). A field
// signature gives VOID and 0xFFFFFFFF. Nothing at or past ulSigBlob bytes is read. A type under more than
// 64 pointers and by-references reads as the 65th of them: PTR or BYREF, and no token.
ORVENDAL_API void GetReturnType(PCCOR_SIGNATURE pbSigBlob, ULONG ulSigBlob, ULONG& ReturnElementType,
                                mdToken& ReturnType);

} // namespace Orvendal
