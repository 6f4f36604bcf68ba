#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/metadata/reader/Columns.h"
#include "Orvendal/support/ByteReader.h"

#include <array>

namespace Orvendal::Reader {

constexpr mdToken TokenType(Table table) noexcept { return static_cast<mdToken>(table) << 24; }

// Where a table's rows and their columns lie in the tables stream.
struct TableLayout {
    std::uint32_t rows = 0;
    std::uint32_t rowSize = 0;
    std::uint64_t offset = 0;
    std::array<std::uint8_t, kMaxColumns> columnOffset{};
    std::array<std::uint8_t, kMaxColumns> columnWidth{};
};

// The tables stream (#~ or #-): row counts, row sizes and column positions computed from the schema in one
// place. Rows are read through the row views of Rows.h, over bytes checked to lie in the stream when it
// was parsed.
class Tables {
public:
    // CLDB_E_FILE_CORRUPT when the header, a row count or the size of the rows does not fit the stream.
    HRESULT Parse(const ByteReader& stream);

    std::uint32_t Rows(Table table) const noexcept { return m_Layouts[Index(table)].rows; }
    bool HasRow(Table table, std::uint32_t rid) const noexcept { return rid >= 1 && rid <= Rows(table); }

    const TableLayout& Layout(Table table) const noexcept { return m_Layouts[Index(table)]; }

    // The bytes of row rid; none for a row that does not exist, so that its cells read as 0.
    ByteReader Row(Table table, std::uint32_t rid) const noexcept
    {
        const TableLayout& layout = m_Layouts[Index(table)];
        if (rid < 1 || rid > layout.rows)
            return {};
        return m_Stream.Sub(layout.offset + std::uint64_t{rid - 1} * layout.rowSize, layout.rowSize)
            .value_or(ByteReader());
    }

    // The bytes of all rows, for the memory figures of the benchmark.
    std::uint64_t RowBytes() const noexcept;

    // The token a coded value names, mdTokenNil for row 0; none for a tag that names no table.
    static std::optional<mdToken> Decode(CodedIndex index, std::uint32_t value) noexcept;

    // The coded value of a row of table; none when the coded index cannot name that table.
    static std::optional<std::uint32_t> Encode(CodedIndex index, Table table, std::uint32_t rid) noexcept;

private:
    static constexpr std::size_t Index(Table table) noexcept { return static_cast<std::size_t>(table); }
    std::uint8_t Width(const Column& column, std::uint8_t heapSizes) const noexcept;

    ByteReader m_Stream;
    std::array<TableLayout, kTableCount> m_Layouts{};
};

} // namespace Orvendal::Reader
