/*
 * Finds the metadata inside a PE image held in memory and records where its stream headers, row
 * counts and table rows lie, as offsets from the start of the file. MapImage checks the metadata
 * root, then MapStreams finds the heaps, and MapTables starts from the tables stream found there.
 * Damaged input is expected: sizes are cut to what the file holds, and there is no map at all only
 * when the root, the tables stream or its header and row counts cannot be read.
 */
#include "fuzz/model/ImageMap.h"

#include "Orvendal/metadata/reader/PeFile.h"

#include <algorithm>

namespace Orvendal::Hardening {
namespace {

// The stream headers of the metadata root; a header that does not lie in the file ends the list.
void MapStreams(const ByteReader& file, ImageMap& map)
{
    const std::uint64_t root = map.metadataRoot;
    const auto versionLength = file.U32(root + 12);
    if (!versionLength)
        return;
    const std::uint64_t flags = root + 16 + *versionLength;
    const auto count = file.U16(flags + 2);
    if (!count)
        return;
    std::uint64_t at = flags + 4;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto offset = file.U32(at);
        const auto size = file.U32(at + 4);
        if (!offset || !size || at + 8 >= file.Size())
            return;
        StreamMap stream;
        // The name ends at a zero byte, after 32 characters or at the end of the file.
        for (std::uint64_t c = at + 8; c < file.Size() && c < at + 8 + 32 && file.Bytes()[c] != 0; ++c)
            stream.name.push_back(static_cast<char>(file.Bytes()[c]));
        stream.header = static_cast<std::uint32_t>(at);
        const std::uint64_t first = root + *offset;
        if (first < file.Size()) {
            stream.offset = static_cast<std::uint32_t>(first);
            stream.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(*size, file.Size() - first));
            // The first stream of each kind is kept; a later one with the same name appears only
            // in the list of streams.
            if ((stream.name == "#~" || stream.name == "#-") && !map.tablesStream)
                map.tablesStream = stream;
            else if (stream.name == "#Strings" && !map.strings)
                map.strings = stream;
            else if (stream.name == "#Blob" && !map.blobs)
                map.blobs = stream;
        }
        map.streams.push_back(stream);
        // The name takes its characters and a zero, padded to four bytes: "#~" takes 4 and
        // "#Strings" 12, so their headers are 12 and 20 bytes long.
        at += 8 + ((stream.name.size() + 4) & ~std::uint64_t{3});
    }
}

bool MapTables(const ByteReader& file, ImageMap& map)
{
    const std::uint64_t start = map.tablesStream->offset;
    const auto heapSizes = file.U8(start + 6);
    const auto valid = file.U64(start + 8);
    if (!heapSizes || !valid)
        return false;
    map.heapSizesOffset = static_cast<std::uint32_t>(start + 6);
    map.validOffset = static_cast<std::uint32_t>(start + 8);

    std::uint64_t at = start + Testing::kTablesHeaderSize;
    Testing::RowCounts rowCounts{};
    for (std::size_t t = 0; t < Testing::kTableCount; ++t) {
        if (!((*valid >> t) & 1))
            continue;
        const auto rows = file.U32(at);
        if (!rows)
            return false;
        // Every count must be known before the widths below are computed, because ColumnWidth
        // depends on the counts of all tables.
        rowCounts[t] = map.tables[t].rows = *rows;
        map.tables[t].rowCountOffset = static_cast<std::uint32_t>(at);
        at += 4;
    }
    if (*heapSizes & Testing::kExtraData)
        at += 4;

    for (std::size_t t = 0; t < Testing::kTableCount; ++t) {
        TableMap& table = map.tables[t];
        std::uint32_t offset = 0;
        for (const auto& column : Testing::SchemaOf(static_cast<Testing::Table>(t)).columns) {
            table.columnOffset.push_back(static_cast<std::uint8_t>(offset));
            table.columnWidth.push_back(static_cast<std::uint8_t>(Testing::ColumnWidth(column, rowCounts, *heapSizes)));
            offset += table.columnWidth.back();
        }
        table.rowSize = offset;
        if (at >= file.Size())
            break;
        table.offset = static_cast<std::uint32_t>(at);
        // Counts whole rows only: 10 rows of 14 bytes with 50 bytes left give 3.
        table.rowsInFile = static_cast<std::uint32_t>(std::min<std::uint64_t>(table.rows, (file.Size() - at) / table.rowSize));
        // Moves by the claimed row count in 64 bits, so a huge count cannot wrap round to an
        // earlier offset.
        at += std::uint64_t{table.rows} * table.rowSize;
    }
    return true;
}

} // namespace

std::optional<ImageMap> MapImage(std::span<const std::uint8_t> bytes)
{
    const ByteReader file(bytes);
    ByteReader metadata;
    if (FAILED(Reader::LocateMetadata(file, metadata)) || metadata.Size() < 16)
        return std::nullopt;
    ImageMap map;
    // The metadata reader points into the same bytes, so the difference of the pointers is the
    // file offset.
    map.metadataRoot = static_cast<std::uint32_t>(metadata.Data() - bytes.data());
    if (file.U32(map.metadataRoot) != Testing::kMetadataSignature)
        return std::nullopt;
    MapStreams(file, map);
    if (!map.tablesStream || !MapTables(file, map))
        return std::nullopt;
    return map;
}

} // namespace Orvendal::Hardening
