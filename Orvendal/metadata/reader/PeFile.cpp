#include "Orvendal/metadata/reader/PeFile.h"

#include "Orvendal/metadata/HResults.h"

#include <algorithm>
#include <vector>

namespace Orvendal::Reader {
namespace {

constexpr std::uint16_t kDosMagic = 0x5A4D;
constexpr std::uint32_t kPeSignature = 0x00004550;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kCoffHeaderSize = 20;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kDirectorySize = 8;
constexpr std::uint32_t kCliDirectory = 14;
constexpr std::uint32_t kCliHeaderSize = 72;

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

class SectionMap {
public:
    SectionMap(const ByteReader& file, std::vector<Section> sections) : m_File(file), m_Sections(std::move(sections)) {}

    // The file bytes of [rva, rva + size): inside one section's raw data and inside the file.
    std::optional<ByteReader> Map(std::uint32_t rva, std::uint32_t size) const
    {
        for (const Section& s : m_Sections) {
            std::uint64_t extent = std::max(s.virtualSize, s.rawSize);
            if (rva < s.virtualAddress || rva - s.virtualAddress >= extent)
                continue;
            std::uint64_t inSection = rva - s.virtualAddress;
            if (inSection + size > s.rawSize)
                return std::nullopt;
            return m_File.Sub(std::uint64_t{s.rawOffset} + inSection, size);
        }
        return std::nullopt;
    }

private:
    const ByteReader& m_File;
    std::vector<Section> m_Sections;
};

} // namespace

HRESULT LocateMetadata(const ByteReader& file, ByteReader& metadata)
{
    if (file.U16(0) != kDosMagic)
        return COR_E_BADIMAGEFORMAT;
    auto peOffset = file.U32(0x3C);
    if (!peOffset || file.U32(*peOffset) != kPeSignature)
        return COR_E_BADIMAGEFORMAT;

    std::uint64_t coff = std::uint64_t{*peOffset} + 4;
    auto sectionCount = file.U16(coff + 2);
    auto optionalSize = file.U16(coff + 16);
    if (!sectionCount || !optionalSize)
        return COR_E_BADIMAGEFORMAT;

    auto optionalHeader = file.Sub(coff + kCoffHeaderSize, *optionalSize);
    if (!optionalHeader)
        return COR_E_BADIMAGEFORMAT;
    auto magic = optionalHeader->U16(0);
    std::uint64_t countOffset = 0;
    if (magic == kPe32Magic)
        countOffset = 92;
    else if (magic == kPe32PlusMagic)
        countOffset = 108;
    else
        return COR_E_BADIMAGEFORMAT;
    auto directoryCount = optionalHeader->U32(countOffset);
    if (!directoryCount || *directoryCount <= kCliDirectory)
        return COR_E_BADIMAGEFORMAT;
    std::uint64_t cliEntry = countOffset + 4 + kCliDirectory * kDirectorySize;
    auto cliRva = optionalHeader->U32(cliEntry);
    auto cliSize = optionalHeader->U32(cliEntry + 4);
    if (!cliRva || !cliSize || *cliRva == 0)
        return COR_E_BADIMAGEFORMAT;

    auto sectionTable = file.Sub(coff + kCoffHeaderSize + *optionalSize, std::uint64_t{*sectionCount} * kSectionHeaderSize);
    if (!sectionTable)
        return COR_E_BADIMAGEFORMAT;
    std::vector<Section> sections;
    sections.reserve(*sectionCount);
    for (std::uint64_t at = 0; at < sectionTable->Size(); at += kSectionHeaderSize)
        sections.push_back({*sectionTable->U32(at + 12), *sectionTable->U32(at + 8), *sectionTable->U32(at + 16),
                            *sectionTable->U32(at + 20)});
    SectionMap map(file, std::move(sections));

    auto cliHeader = map.Map(*cliRva, kCliHeaderSize);
    if (!cliHeader)
        return COR_E_BADIMAGEFORMAT;
    auto metadataRva = cliHeader->U32(8);
    auto metadataSize = cliHeader->U32(12);
    if (*metadataRva == 0 || *metadataSize == 0)
        return COR_E_BADIMAGEFORMAT;
    auto root = map.Map(*metadataRva, *metadataSize);
    if (!root)
        return COR_E_BADIMAGEFORMAT;
    metadata = *root;
    return S_OK;
}

} // namespace Orvendal::Reader
