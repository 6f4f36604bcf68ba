/*
 * Works out from a PE file's headers how long it must be and compares that with its real length.
 * The checks go in file order, since later headers are found through fields of earlier ones. A
 * header field that start does not hold ends the check with false.
 */
#include "Orvendal/metadata/reader/PeExtent.h"

#include <algorithm>

namespace Orvendal::Reader {
namespace {

constexpr std::uint16_t kDosMagic = 0x5A4D;
constexpr std::uint64_t kDosHeaderSize = 0x40;
constexpr std::uint64_t kPeOffsetField = 0x3C;
constexpr std::uint64_t kSignatureAndCoffSize = 4 + 20;
constexpr std::uint64_t kSectionHeaderSize = 40;

} // namespace

bool IsCutShortPeImage(const ByteReader& start, std::uint64_t fileSize)
{
    if (start.U16(0) != kDosMagic)
        return false;
    if (fileSize < kDosHeaderSize)
        return true;
    // A field start does not hold lies in a file long enough to have it: nothing there is cut short.
    const auto coff = start.U32(kPeOffsetField);
    if (!coff)
        return false;
    if (fileSize < *coff + kSignatureAndCoffSize)
        return true;
    const auto sectionCount = start.U16(*coff + 4 + 2);
    const auto optionalSize = start.U16(*coff + 4 + 16);
    if (!sectionCount || !optionalSize)
        return false;
    const std::uint64_t sectionTable = *coff + kSignatureAndCoffSize + *optionalSize;
    if (fileSize < sectionTable + std::uint64_t{*sectionCount} * kSectionHeaderSize)
        return true;
    std::uint64_t end = 0;
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
        const std::uint64_t header = sectionTable + i * kSectionHeaderSize;
        const auto rawSize = start.U32(header + 16);
        const auto rawOffset = start.U32(header + 20);
        // A section whose fields lie past start is skipped. Raw data at 0x400 of 0x200 bytes needs
        // 0x600 bytes, so a file of 0x5FF is cut short.
        if (rawSize && rawOffset)
            end = std::max(end, std::uint64_t{*rawOffset} + *rawSize);
    }
    return fileSize < end;
}

} // namespace Orvendal::Reader
