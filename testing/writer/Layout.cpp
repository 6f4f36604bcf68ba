/*
 * Turns stream names, row tokens and column names into file offsets and widths by looking them up
 * in the recorded layout; a failed lookup throws.
 */
#include "testing/writer/Layout.h"

#include "testing/writer/Schema.h"

#include <stdexcept>
#include <string>

namespace Orvendal::Testing {

// The reference points into streams, so changing that vector can invalidate it.
const StreamLayout& Layout::Stream(std::string_view name) const
{
    for (const auto& stream : streams)
        if (stream.name == name)
            return stream;
    throw std::out_of_range("no stream " + std::string(name));
}

std::uint32_t Layout::Cell(mdToken row, std::string_view column) const
{
    const auto table = TableOf(row);
    const auto index = ColumnIndex(table, column);
    const auto& t = Of(table);
    // Rid 0 must stop here, since the unsigned subtraction below would wrap.
    if (index < 0 || RidFromToken(row) == 0 || RidFromToken(row) > t.rows)
        throw std::out_of_range("no cell " + std::string(column) + " in row " + std::to_string(RidFromToken(row)) +
                                " of " + SchemaOf(table).name);
    // Rids start at 1: row 3 with rowSize 10 and column offset 4 gives t.offset + 24.
    return t.offset + (RidFromToken(row) - 1) * t.rowSize + t.columnOffsets[static_cast<std::size_t>(index)];
}

std::uint32_t Layout::CellWidth(Table table, std::string_view column) const
{
    const auto index = ColumnIndex(table, column);
    if (index < 0)
        throw std::out_of_range("no column " + std::string(column) + " in " + SchemaOf(table).name);
    const auto& offsets = Of(table).columnOffsets;
    const auto i = static_cast<std::size_t>(index);
    // A column ends where the next begins, the last at rowSize: offsets 0, 2, 4 with rowSize 8
    // give widths 2, 2, 4.
    return (i + 1 < offsets.size() ? offsets[i + 1] : Of(table).rowSize) - offsets[i];
}

} // namespace Orvendal::Testing
