#pragma once

#include "testing/writer/Schema.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Orvendal::Hardening {

// Where the parts of an image's metadata lie, as file offsets, so that a mutator can change one table cell,
// heap entry, row count or stream size and leave the rest of the image as it was. Nothing here is trusted:
// a part that does not lie in the file is left out, and every write is checked again against the size.
// Columns and their widths are the test image writer's, so that the layout has one description.
struct StreamMap {
    std::string name;
    std::uint32_t header = 0; // the stream header in the metadata root
    std::uint32_t offset = 0; // the stream's first byte
    std::uint32_t size = 0;   // clipped to the file
};

struct TableMap {
    std::uint32_t rows = 0;
    std::uint32_t rowCountOffset = 0; // 0 when the table is absent
    std::uint32_t offset = 0;         // row 1
    std::uint32_t rowSize = 0;
    std::uint32_t rowsInFile = 0;     // the rows whose bytes lie wholly in the file
    std::vector<std::uint8_t> columnOffset; // by the columns of the writer's schema
    std::vector<std::uint8_t> columnWidth;
};

struct ImageMap {
    std::uint32_t metadataRoot = 0;
    std::vector<StreamMap> streams;
    std::optional<StreamMap> tablesStream, strings, blobs;
    std::uint32_t heapSizesOffset = 0;
    std::uint32_t validOffset = 0;
    std::array<TableMap, Testing::kTableCount> tables{};

    std::uint32_t Rows(Testing::Table table) const { return tables[Testing::TableNumber(table)].rows; }
};

// None when the bytes do not lead to a metadata root with a tables stream.
std::optional<ImageMap> MapImage(std::span<const std::uint8_t> file);

} // namespace Orvendal::Hardening
