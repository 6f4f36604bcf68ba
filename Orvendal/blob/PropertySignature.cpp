#include "Orvendal/blob/PropertySignature.h"

#include "Orvendal/metadata/CorElementType.h"

namespace Orvendal {
namespace {

constexpr mdToken kNoToken = 0xFFFFFFFF;
// Deeper than any type a compiler writes (a pointer to a pointer is rare already); the reading stops
// there, so that a property costs the same whatever its blob says.
constexpr ULONG kMaxWrappers = 64;
constexpr ULONG kInvalidCount = 0xFFFFFFFF;

// The token kinds a TypeDefOrRef-encoded reference names by its two low bits.
constexpr mdToken g_tkCorEncodeToken[4] = {mdtTypeDef, mdtTypeRef, mdtTypeSpec, 0x72000000};

// Walks the compressed integers of one signature, never past its end.
class SignatureReader {
public:
    SignatureReader(PCCOR_SIGNATURE pbSigBlob, ULONG ulSigBlob)
        : m_pbSig(pbSigBlob), m_cbLeft(pbSigBlob ? ulSigBlob : 0)
    {
    }

    // False, with nothing consumed, when the next integer is invalid or not wholly inside the signature.
    bool Next(ULONG& value)
    {
        return Take(value, CorSigUncompressData);
    }

    bool NextToken(mdToken& token)
    {
        return Take(token, CorSigUncompressToken);
    }

private:
    bool Take(ULONG& out, ULONG (*decode)(PCCOR_SIGNATURE, ULONG*))
    {
        if (m_cbLeft == 0)
            return false;
        const ULONG size = CompressedIntegerSize(*m_pbSig);
        if (size == 0 || size > m_cbLeft)
            return false;
        decode(m_pbSig, &out);
        m_pbSig += size;
        m_cbLeft -= size;
        return true;
    }

    PCCOR_SIGNATURE m_pbSig;
    ULONG m_cbLeft;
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

ULONG CorSigUncompressData(PCCOR_SIGNATURE pData, ULONG* pDataOut)
{
    const ULONG b0 = pData[0];
    switch (CompressedIntegerSize(pData[0])) {
    case 1:
        *pDataOut = b0;
        return 1;
    case 2:
        *pDataOut = (b0 & 0x3F) << 8 | ULONG{pData[1]};
        return 2;
    case 4:
        *pDataOut = (b0 & 0x1F) << 24 | ULONG{pData[1]} << 16 | ULONG{pData[2]} << 8 | ULONG{pData[3]};
        return 4;
    default:
        *pDataOut = 0;
        return kInvalidCount;
    }
}

ULONG CorSigUncompressToken(PCCOR_SIGNATURE pData, mdToken* pToken)
{
    ULONG encoded = 0;
    const ULONG count = CorSigUncompressData(pData, &encoded);
    *pToken = g_tkCorEncodeToken[encoded & 3] | encoded >> 2;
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
