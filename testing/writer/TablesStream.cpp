/*
 * Stores table rows as flat lists of 32-bit cells and serializes them into a tables stream, along
 * with a layout of where each table and column landed. Writing takes two passes: column widths
 * depend on the row counts of all tables, and the first row's position depends on how many tables
 * have rows. Offsets in the layout are relative to the start of the stream.
 */
#include "testing/writer/Emit.h"

#include <stdexcept>
#include <string>

namespace Orvendal::Testing {

// Pass one value for each schema column, in schema order; row boundaries are later derived from
// the column count alone.
void TableRows::Add(Table table, std::initializer_list<std::uint32_t> columns)
{
    const auto t = TableNumber(table);
    cells[t].insert(cells[t].end(), columns);
    ++rows[t];
}

std::uint32_t& TableRows::Cell(Table table, std::uint32_t row, std::size_t column)
{
    const auto t = TableNumber(table);
    // Rows are numbered from 1, as in tokens. In TypeDef, with six columns, row 2 column 1 is cell
    // 7.
    if (row == 0 || row > rows[t])
        throw std::out_of_range(std::string("no row ") + std::to_string(row) + " in " + SchemaOf(table).name);
    return cells[t][(row - 1) * SchemaOf(table).columns.size() + column];
}

TablesStream WriteTablesStream(const TableRows& rows, std::uint8_t heapSizes, std::uint64_t sorted)
{
    TablesStream stream;
    std::uint64_t valid = 0;
    std::uint32_t present = 0;
    std::uint32_t tablesSize = 0;
    for (unsigned t = 0; t < kTableCount; ++t) {
        auto& layout = stream.tables[t];
        layout.rows = rows.rows[t];
        std::uint32_t rowSize = 0;
        // Row size and column offsets are computed for empty tables too; only their file positions
        // stay unset.
        for (const auto& column : SchemaOf(static_cast<Table>(t)).columns) {
            layout.columnOffsets.push_back(rowSize);
            rowSize += ColumnWidth(column, rows.rows, heapSizes);
        }
        layout.rowSize = rowSize;
        if (layout.rows != 0) {
            // The 64-bit one matters because table numbers go beyond 31.
            valid |= std::uint64_t{1} << t;
            ++present;
            tablesSize += rowSize * layout.rows;
        }
    }

    const std::uint32_t headerSize = kTablesHeaderSize + 4 * present;
    auto& out = stream.bytes;
    out.assign(AlignUp(headerSize + tablesSize, 4), 0);
    out[4] = 2; // format version 2.0
    out[6] = heapSizes;
    out[7] = 1;
    Put64(out, 8, valid);
    // The mask is written as given; rows keep the order in which they were added.
    Put64(out, 16, sorted);

    std::uint32_t countAt = kTablesHeaderSize;
    std::uint32_t rowAt = headerSize;
    for (unsigned t = 0; t < kTableCount; ++t) {
        auto& layout = stream.tables[t];
        if (layout.rows == 0)
            continue;
        layout.rowCountOffset = countAt;
        Put32(out, countAt, layout.rows);
        countAt += 4;
        layout.offset = rowAt;

        const auto columns = SchemaOf(static_cast<Table>(t)).columns;
        std::vector<unsigned> widths;
        for (const auto& column : columns)
            widths.push_back(ColumnWidth(column, rows.rows, heapSizes));
        const auto& cells = rows.cells[t];
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const auto c = i % columns.size();
            const auto value = cells[i];
            switch (widths[c]) {
            case 1: out[rowAt] = static_cast<std::uint8_t>(value); break;
            case 2: Put16(out, rowAt, value); break;
            default: Put32(out, rowAt, value); break;
            }
            // The shift would be undefined for four-byte columns, hence the width test. In a
            // two-byte column, 0x10000 leaves 1 and throws, which discards the truncated cell with
            // the whole stream.
            if (widths[c] < 4 && (value >> (8 * widths[c])) != 0)
                throw std::out_of_range(std::string("value too wide for column ") + columns[c].name + " of " +
                                        SchemaOf(static_cast<Table>(t)).name);
            rowAt += widths[c];
        }
    }
    return stream;
}

} // namespace Orvendal::Testing
