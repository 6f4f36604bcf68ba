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

bool IsCutShortPeImage(const ByteReader& file)
{
    if (file.U16(0) != kDosMagic)
        return false;
    const std::uint64_t size = file.Size();
    if (size < kDosHeaderSize)
        return true;
    const std::uint64_t coff = *file.U32(kPeOffsetField);
    if (size < coff + kSignatureAndCoffSize)
        return true;
    const std::uint64_t sectionCount = *file.U16(coff + 4 + 2);
    const std::uint64_t optionalSize = *file.U16(coff + 4 + 16);
    const std::uint64_t sectionTable = coff + kSignatureAndCoffSize + optionalSize;
    if (size < sectionTable + sectionCount * kSectionHeaderSize)
        return true;
    std::uint64_t end = 0;
    for (std::uint64_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t header = sectionTable + i * kSectionHeaderSize;
        end = std::max(end, std::uint64_t{*file.U32(header + 20)} + *file.U32(header + 16));
    }
    return size < end;
}

} // namespace Orvendal::Reader
