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
    : m_Blob(pvBlob ? std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(pvBlob), cbBlob)
                    : std::span<const std::uint8_t>()),
      m_Cursor(m_Blob)
{
}

std::int32_t CustomAttributeParser::BytesLeft() const
{
    return static_cast<std::int32_t>(std::min<std::uint64_t>(m_Cursor.Left(), kMaxBytesLeft));
}

void CustomAttributeParser::SkipBytes(ULONG cb)
{
    if (!m_Cursor.Skip(cb))
        m_Cursor.SkipToEnd();
}

const std::uint8_t* CustomAttributeParser::UnpackValue(const std::uint8_t* pBytes, ULONG* pcb) const
{
    *pcb = kNullLength;
    // Compared as addresses, so that a pBytes outside the blob (before it wraps around to a large offset)
    // is refused without forming or subtracting pointers across objects.
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(pBytes) - reinterpret_cast<std::uintptr_t>(m_Blob.Data());
    auto rest = pBytes ? m_Blob.From(offset) : std::nullopt;
    if (!rest || rest->Size() == 0)
        return nullptr;
    ByteCursor cursor(*rest);
    // 0xFF is the null string; the other 111xxxxx bytes are no length either and are read the same way.
    if (CompressedIntegerSize(*cursor.Peek()) == 0)
        return pBytes + 1;
    auto length = cursor.Compressed();
    if (!length)
        return nullptr;
    *pcb = *length;
    return pBytes + cursor.Position();
}

// A string whose announced length runs past the end of the blob gives null rather than the bytes that
// are there: a cut-off name is not the name the attribute was written with.
const char* CustomAttributeParser::GetString(ULONG* pcbString)
{
    *pcbString = kNullLength;
    auto first = m_Cursor.Peek();
    if (!first)
        return nullptr;
    if (CompressedIntegerSize(*first) == 0) {
        m_Cursor.Skip(1);
        return nullptr;
    }
    auto length = m_Cursor.Compressed();
    auto bytes = length ? m_Cursor.Take(*length) : std::nullopt;
    if (!bytes) {
        m_Cursor.SkipToEnd();
        return nullptr;
    }
    *pcbString = *length;
    return reinterpret_cast<const char*>(bytes->Data());
}

} // namespace Orvendal
