#include "Orvendal/blob/PropertySignature.h"

#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/support/ByteReader.h"

namespace Orvendal {
namespace {

constexpr mdToken kNoToken = 0xFFFFFFFF;
// Deeper than any type a compiler writes (a pointer to a pointer is rare already); the reading stops
// there, so that a property costs the same whatever its blob says.
constexpr ULONG kMaxWrappers = 64;
constexpr ULONG kInvalidCount = 0xFFFFFFFF;

// The token kinds a TypeDefOrRef-encoded reference names by its two low bits.
constexpr mdToken g_tkCorEncodeToken[4] = {mdtTypeDef, mdtTypeRef, mdtTypeSpec, 0x72000000};

constexpr mdToken DecodedToken(ULONG encoded) noexcept { return g_tkCorEncodeToken[encoded & 3] | encoded >> 2; }

// Walks the compressed integers of one signature, never past its end.
class SignatureReader {
public:
    SignatureReader(PCCOR_SIGNATURE pbSigBlob, ULONG ulSigBlob) : m_Cursor(pbSigBlob, ulSigBlob) {}

    // False, with nothing consumed, when the next integer is invalid or not wholly inside the signature.
    bool Next(ULONG& value)
    {
        auto next = m_Cursor.Compressed();
        if (next)
            value = *next;
        return next.has_value();
    }

    bool NextToken(mdToken& token)
    {
        ULONG encoded = 0;
        if (!Next(encoded))
            return false;
        token = DecodedToken(encoded);
        return true;
    }

private:
    ByteCursor m_Cursor;
};

constexpr bool IsFieldSignature(ULONG callingConvention) noexcept
{
    return (callingConvention & IMAGE_CEE_CS_CALLCONV_MASK) == IMAGE_CEE_CS_CALLCONV_FIELD;
}

constexpr bool IsWrapper(ULONG elementType) noexcept
{
    return elementType == ELEMENT_TYPE_PTR || elementType == ELEMENT_TYPE_BYREF;
}

constexpr bool IsFollowedByToken(ULONG elementType) noexcept
{
    return elementType == ELEMENT_TYPE_VALUETYPE || elementType == ELEMENT_TYPE_CLASS ||
           elementType == ELEMENT_TYPE_CMOD_REQD || elementType == ELEMENT_TYPE_CMOD_OPT;
}

} // namespace

// The caller vouches for the bytes the first byte calls for; the cursor reads those and no more.
ULONG CorSigUncompressData(PCCOR_SIGNATURE pData, ULONG* pDataOut)
{
    const ULONG size = CompressedIntegerSize(pData[0]);
    auto value = ByteCursor(pData, size).Compressed();
    *pDataOut = value.value_or(0);
    return value ? size : kInvalidCount;
}

ULONG CorSigUncompressToken(PCCOR_SIGNATURE pData, mdToken* pToken)
{
    ULONG encoded = 0;
    const ULONG count = CorSigUncompressData(pData, &encoded);
    *pToken = DecodedToken(encoded);
    return count;
}

// A malformed signature stops the reading at the first integer that is invalid or runs past the end, and
// a deep one at the wrapper after kMaxWrappers of them. ReturnElementType then holds the last element
// type wholly read (VOID when none was), and ReturnType stays 0xFFFFFFFF unless its token was wholly read.
void GetReturnType(PCCOR_SIGNATURE pbSigBlob, ULONG ulSigBlob, ULONG& ReturnElementType, mdToken& ReturnType)
{
    ReturnElementType = ELEMENT_TYPE_VOID;
    ReturnType = kNoToken;

    SignatureReader signature(pbSigBlob, ulSigBlob);
    ULONG callingConvention = 0;
    if (!signature.Next(callingConvention) || IsFieldSignature(callingConvention))
        return;
    ULONG parameterCount = 0;
    if (!signature.Next(parameterCount))
        return;

    ULONG elementType = 0;
    if (!signature.Next(elementType))
        return;
    ReturnElementType = elementType;
    for (ULONG wrappers = 0; IsWrapper(ReturnElementType); ++wrappers) {
        if (wrappers == kMaxWrappers || !signature.Next(elementType))
            return;
        ReturnElementType = elementType;
    }

    mdToken token = 0;
    if (IsFollowedByToken(ReturnElementType) && signature.NextToken(token))
        ReturnType = token;
}

} // namespace Orvendal
