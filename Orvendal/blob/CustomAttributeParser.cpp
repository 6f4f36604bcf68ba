#include "Orvendal/blob/CustomAttributeParser.h"

#include "Orvendal/blob/PropertySignature.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Orvendal {
namespace {

constexpr ULONG kNullLength = 0xFFFFFFFF;
constexpr ULONG kMaxBytesLeft = std::numeric_limits<std::int32_t>::max();

} // namespace

CustomAttributeParser::CustomAttributeParser(const void* pvBlob, ULONG cbBlob)
    : m_pbPos(static_cast<const std::uint8_t*>(pvBlob)), m_pbStart(m_pbPos), m_cbSize(pvBlob ? cbBlob : 0)
{
}

// The end pointer is never formed: the cursor's offset from the start is what meets the size.
ULONG CustomAttributeParser::Remaining() const
{
    return m_cbSize - static_cast<ULONG>(m_pbPos - m_pbStart);
}

std::int32_t CustomAttributeParser::BytesLeft() const
{
    return static_cast<std::int32_t>(std::min(Remaining(), kMaxBytesLeft));
}

void CustomAttributeParser::SkipBytes(ULONG cb)
{
    m_pbPos += std::min(cb, Remaining());
}

const std::uint8_t* CustomAttributeParser::UnpackValue(const std::uint8_t* pBytes, ULONG* pcb) const
{
    *pcb = kNullLength;
    // Compared as addresses, so that a pBytes outside the blob (before it wraps around to a large offset)
    // is refused without forming or subtracting pointers across objects.
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(pBytes) - reinterpret_cast<std::uintptr_t>(m_pbStart);
    if (pBytes == nullptr || offset >= m_cbSize)
        return nullptr;
    const ULONG left = m_cbSize - static_cast<ULONG>(offset);
    const ULONG size = CompressedIntegerSize(*pBytes);
    // 0xFF is the null string; the other 111xxxxx bytes are no length either and are read the same way.
    if (size == 0)
        return pBytes + 1;
    if (size > left)
        return nullptr;
    CorSigUncompressData(pBytes, pcb);
    return pBytes + size;
}

// A string whose announced length runs past the end of the blob gives null rather than the bytes that
// are there: a cut-off name is not the name the attribute was written with.
const char* CustomAttributeParser::GetString(ULONG* pcbString)
{
    *pcbString = kNullLength;
    ULONG length = kNullLength;
    const std::uint8_t* pString = UnpackValue(m_pbPos, &length);
    if (pString == nullptr) {
        SkipBytes(Remaining());
        return nullptr;
    }
    m_pbPos = pString;
    if (length == kNullLength)
        return nullptr;
    if (length > Remaining()) {
        SkipBytes(Remaining());
        return nullptr;
    }
    m_pbPos += length;
    *pcbString = length;
    return reinterpret_cast<const char*>(pString);
}

} // namespace Orvendal
