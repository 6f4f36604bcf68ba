#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/metadata/reader/Columns.h"
#include "Orvendal/support/ByteReader.h"

#include <array>

namespace Orvendal::Reader {

constexpr mdToken TokenType(Table table) noexcept { return static_cast<mdToken>(table) << 24; }

// A row number is the low 24 bits of a token: a larger count could not be named.
constexpr std::uint32_t kMaxRows = 0x00FFFFFF;

// Where a table's rows and their columns lie in the tables stream.
struct TableLayout {
    std::uint32_t rows = 0;
    std::uint32_t rowSize = 0;
    std::uint64_t offset = 0;
    std::array<std::uint8_t, kMaxColumns> columnOffset{};
    std::array<std::uint8_t, kMaxColumns> columnWidth{};
};

// The widest row a table can have: every column 4 bytes wide.
constexpr std::size_t kMaxRowSize = 4 * kMaxColumns;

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

    // The first byte of row rid, whose layout.rowSize bytes may be read; a row of zeros for a row that does
    // not exist, so that its cells read as 0. Parse checked that every row of every table lies in the
    // stream, and each column lies within its row, so a cell needs no check of its own.
    const std::uint8_t* Row(const TableLayout& layout, std::uint32_t rid) const noexcept
    {
        if (rid < 1 || rid > layout.rows)
            return kZeroRow.data();
        return m_Stream.Data() + static_cast<std::size_t>(layout.offset) + std::size_t{rid - 1} * layout.rowSize;
    }

    // The bytes of all rows, for the memory figures of the benchmark.
    std::uint64_t RowBytes() const noexcept;

    // The token a coded value names, mdTokenNil for row 0; none for a tag that names no table.
    static constexpr std::optional<mdToken> Decode(CodedIndex index, std::uint32_t value) noexcept
    {
        const CodedIndexSchema& schema = Schema(index);
        const std::uint32_t tag = value & ((1u << schema.tagBits) - 1);
        const std::uint32_t rid = value >> schema.tagBits;
        if (tag >= schema.tables.size() || !schema.tables[tag] || rid > kMaxRows)
            return std::nullopt;
        if (rid == 0)
            return mdTokenNil;
        return TokenFromRid(rid, TokenType(*schema.tables[tag]));
    }

    // The coded value of a row of table; none when the coded index cannot name that table.
    static constexpr std::optional<std::uint32_t> Encode(CodedIndex index, Table table, std::uint32_t rid) noexcept
    {
        const CodedIndexSchema& schema = Schema(index);
        for (std::uint32_t tag = 0; tag < schema.tables.size(); ++tag)
            if (schema.tables[tag] == table)
                return (rid << schema.tagBits) | tag;
        return std::nullopt;
    }

private:
    static constexpr std::size_t Index(Table table) noexcept { return static_cast<std::size_t>(table); }
    // Row counts and layouts, and the check that all rows lie in the stream.
    HRESULT LayOut(const ByteReader& stream);
    std::uint8_t Width(const Column& column, std::uint8_t heapSizes) const noexcept;

    static constexpr std::array<std::uint8_t, kMaxRowSize> kZeroRow{};

    ByteReader m_Stream;
    std::array<TableLayout, kTableCount> m_Layouts{};
};

} // namespace Orvendal::Reader
