/*
 * Walks a PE file from its DOS header to its CLI metadata and returns the bytes of the metadata
 * root. Each step reads through a FileSource at an offset that earlier headers gave, so the order
 * of the steps is fixed. Up to the section table the offsets are file offsets; from the CLI
 * directory on they are RVAs, which SectionMap turns into file offsets. A read that fails at any
 * step ends the walk with COR_E_BADIMAGEFORMAT.
 */
#include "Orvendal/metadata/reader/PeFile.h"

#include "Orvendal/metadata/HResults.h"

#include <algorithm>

namespace Orvendal::Reader {
namespace {

constexpr std::uint16_t kDosMagic = 0x5A4D;
constexpr std::uint32_t kPeSignature = 0x00004550;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kCliDirectory = 14;

// Where the fields the reader needs lie in each header, in bytes from the header's start.
namespace DosHeader {
constexpr std::uint64_t Magic = 0, PeOffset = 0x3C; // e_magic, e_lfanew
} // namespace DosHeader
namespace PeHeader {
constexpr std::uint64_t Signature = 0, Coff = 4;
} // namespace PeHeader
namespace CoffHeader {
constexpr std::uint64_t NumberOfSections = 2, SizeOfOptionalHeader = 16, Size = 20;
} // namespace CoffHeader
namespace OptionalHeader {
constexpr std::uint64_t Magic = 0, NumberOfRvaAndSizes32 = 92, NumberOfRvaAndSizes64 = 108;
// The data directories follow the count.
constexpr std::uint64_t DataDirectoriesAfterCount = 4;
} // namespace OptionalHeader
namespace DataDirectory {
constexpr std::uint64_t Rva = 0, Size = 4, EntrySize = 8;
} // namespace DataDirectory
namespace SectionHeader {
constexpr std::uint64_t VirtualSize = 8, VirtualAddress = 12, SizeOfRawData = 16, PointerToRawData = 20, Size = 40;
} // namespace SectionHeader
namespace CliHeader {
constexpr std::uint64_t MetaDataRva = 8, MetaDataSize = 12;
constexpr std::uint32_t Size = 72;
} // namespace CliHeader

// The section table, read in place from the bytes the file gave for it.
class SectionMap {
public:
    SectionMap(FileSource& file, const ByteReader& table) noexcept
        : m_File(file),
          m_Table(table)
    {
    }

    // The file bytes of [rva, rva + size): inside one section's raw data and inside the file.
    std::optional<ByteReader> Map(std::uint32_t rva, std::uint32_t size) const
    {
        // The bound admits only whole 40-byte headers, which is why the four reads below are
        // dereferenced without a check.
        for (std::uint64_t at = 0; at + SectionHeader::Size <= m_Table.Size(); at += SectionHeader::Size) {
            const std::uint32_t virtualAddress = *m_Table.U32(at + SectionHeader::VirtualAddress);
            const std::uint32_t virtualSize = *m_Table.U32(at + SectionHeader::VirtualSize);
            const std::uint32_t rawSize = *m_Table.U32(at + SectionHeader::SizeOfRawData);
            const std::uint32_t rawOffset = *m_Table.U32(at + SectionHeader::PointerToRawData);
            std::uint64_t extent = std::max(virtualSize, rawSize);
            // The first test must come first: with rva below virtualAddress the unsigned
            // subtraction would wrap.
            if (rva < virtualAddress || rva - virtualAddress >= extent)
                continue;
            std::uint64_t inSection = rva - virtualAddress;
            // An address may lie in the section in memory but past its raw data, where the file
            // has no bytes. With virtualAddress 0x2000, rawSize 0x600 and rawOffset 0x400, 72
            // bytes at 0x2100 are read from 0x500, but at 0x25F0 they would end at 0x638 and give
            // none. The sum is 64-bit and cannot wrap.
            if (inSection + size > rawSize)
                return std::nullopt;
            return m_File.Read(std::uint64_t{rawOffset} + inSection, size);
        }
        return std::nullopt;
    }

private:
    // Held by reference, so the source must outlive the map.
    FileSource& m_File;
    ByteReader m_Table;
};

} // namespace

HRESULT LocateMetadata(const ByteReader& file, ByteReader& metadata)
{
    BytesSource source(file);
    return LocateMetadata(source, metadata);
}

HRESULT LocateMetadata(FileSource& file, ByteReader& metadata)
{
    // Reads just the two bytes of the field, so a source that reads in pieces is asked for no more
    // than the walk needs.
    const auto u16 = [&file](std::uint64_t offset) -> std::optional<std::uint16_t> {
        const auto bytes = file.Read(offset, 2);
        return bytes ? bytes->U16(0) : std::nullopt;
    };
    const auto u32 = [&file](std::uint64_t offset) -> std::optional<std::uint32_t> {
        const auto bytes = file.Read(offset, 4);
        return bytes ? bytes->U32(0) : std::nullopt;
    };
    // A failed read gives an empty optional, which equals no number, so this one comparison also
    // rejects a file too short for the field.
    if (u16(DosHeader::Magic) != kDosMagic)
        return COR_E_BADIMAGEFORMAT;
    auto peOffset = u32(DosHeader::PeOffset);
    if (!peOffset || u32(*peOffset + PeHeader::Signature) != kPeSignature)
        return COR_E_BADIMAGEFORMAT;

    const std::uint64_t coff = std::uint64_t{*peOffset} + PeHeader::Coff;
    auto sectionCount = u16(coff + CoffHeader::NumberOfSections);
    auto optionalSize = u16(coff + CoffHeader::SizeOfOptionalHeader);
    if (!sectionCount || !optionalSize)
        return COR_E_BADIMAGEFORMAT;

    // Read at the size the COFF header states, so the fields taken from it below cannot come from
    // the section table after it.
    auto optionalHeader = file.Read(coff + CoffHeader::Size, *optionalSize);
    if (!optionalHeader)
        return COR_E_BADIMAGEFORMAT;
    auto magic = optionalHeader->U16(OptionalHeader::Magic);
    std::uint64_t countOffset = 0;
    if (magic == kPe32Magic)
        countOffset = OptionalHeader::NumberOfRvaAndSizes32;
    else if (magic == kPe32PlusMagic)
        countOffset = OptionalHeader::NumberOfRvaAndSizes64;
    else
        return COR_E_BADIMAGEFORMAT;
    auto directoryCount = optionalHeader->U32(countOffset);
    // The directories are numbered from 0, so number 14 exists only when the count is at least 15.
    if (!directoryCount || *directoryCount <= kCliDirectory)
        return COR_E_BADIMAGEFORMAT;
    // For PE32 this is 92 + 4 + 14 * 8 = 208, for PE32+ 108 + 4 + 112 = 224.
    const std::uint64_t cliEntry =
        countOffset + OptionalHeader::DataDirectoriesAfterCount + kCliDirectory * DataDirectory::EntrySize;
    auto cliRva = optionalHeader->U32(cliEntry + DataDirectory::Rva);
    auto cliSize = optionalHeader->U32(cliEntry + DataDirectory::Size);
    if (!cliRva || !cliSize || *cliRva == 0)
        return COR_E_BADIMAGEFORMAT;

    // The table starts where the stated size of the optional header ends, not at a fixed offset
    // for its format.
    auto sectionTable = file.Read(coff + CoffHeader::Size + *optionalSize,
                                  std::uint64_t{*sectionCount} * SectionHeader::Size);
    if (!sectionTable)
        return COR_E_BADIMAGEFORMAT;
    const SectionMap map(file, *sectionTable);

    auto cliHeader = map.Map(*cliRva, CliHeader::Size);
    if (!cliHeader)
        return COR_E_BADIMAGEFORMAT;
    auto metadataRva = cliHeader->U32(CliHeader::MetaDataRva);
    auto metadataSize = cliHeader->U32(CliHeader::MetaDataSize);
    if (!metadataRva || !metadataSize || *metadataRva == 0 || *metadataSize == 0)
        return COR_E_BADIMAGEFORMAT;
    auto root = map.Map(*metadataRva, *metadataSize);
    if (!root)
        return COR_E_BADIMAGEFORMAT;
    // Set only here, so the caller's reader is left as it was on failure.
    metadata = *root;
    return S_OK;
}

} // namespace Orvendal::Reader
