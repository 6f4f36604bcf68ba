#pragma once

#include "testing/writer/Table.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal::Testing {

// Where a built image keeps its parts, as file offsets, so that a test can patch bytes at known places.
struct StreamLayout {
    std::string name;
    std::uint32_t headerOffset = 0; // the stream header in the metadata root
    std::uint32_t offset = 0;       // the stream's first byte
    std::uint32_t size = 0;
};

struct TableLayout {
    std::uint32_t rows = 0;
    std::uint32_t rowCountOffset = 0; // the table's u32 row count in the tables header; 0 when absent
    std::uint32_t offset = 0;         // row 1
    std::uint32_t rowSize = 0;
    std::vector<std::uint32_t> columnOffsets; // within a row
};

struct Layout {
    std::uint32_t peSignature = 0;
    std::uint32_t coffHeader = 0;
    std::uint32_t optionalHeader = 0;
    std::uint32_t dataDirectories = 0; // directory 0; the CLI header's entry is 14 * 8 bytes further
    std::uint32_t sectionHeaders = 0;
    std::uint32_t textRva = 0;         // the one section: its RVA and its file offset
    std::uint32_t textOffset = 0;
    std::uint32_t cliHeader = 0;
    std::uint32_t metadataRoot = 0;
    std::vector<StreamLayout> streams; // in the order of their headers
    std::uint32_t tablesHeader = 0;    // the #~ or #- stream's first byte
    std::array<TableLayout, kTableCount> tables{};

    const StreamLayout& Stream(std::string_view name) const;  // throws std::out_of_range
    const TableLayout& Of(Table table) const { return tables[TableNumber(table)]; }
    // The file offset of one cell; throws std::out_of_range for a missing row or column.
    std::uint32_t Cell(mdToken row, std::string_view column) const;
    std::uint32_t CellWidth(Table table, std::string_view column) const; // 1, 2 or 4
    std::uint32_t RvaToOffset(std::uint32_t rva) const { return rva - textRva + textOffset; }
};

} // namespace Orvendal::Testing
