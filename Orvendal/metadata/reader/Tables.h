#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/ByteReader.h"
#include "Orvendal/metadata/reader/Schema.h"

#include <array>

namespace Orvendal::Reader {

constexpr mdToken TokenType(Table table) noexcept { return static_cast<mdToken>(table) << 24; }

// The tables stream (#~ or #-): row counts, row sizes and column positions computed from the schema, and
// cells read from rows whose bytes were checked to lie in the stream when it was parsed.
class Tables {
public:
    // CLDB_E_FILE_CORRUPT when the header, a row count or the size of the rows does not fit the stream.
    HRESULT Parse(const ByteReader& stream);

    std::uint32_t Rows(Table table) const noexcept { return m_Layouts[Index(table)].rows; }
    bool HasRow(Table table, std::uint32_t rid) const noexcept { return rid >= 1 && rid <= Rows(table); }

    // The value of a column of row rid (1 <= rid <= Rows(table)).
    std::uint32_t Cell(Table table, std::uint32_t rid, std::uint32_t column) const noexcept;

    // The bytes of all rows, for the memory figures of the benchmark.
    std::uint64_t RowBytes() const noexcept;

    // The token a coded value names, mdTokenNil for row 0; none for a tag that names no table.
    std::optional<mdToken> Decode(CodedIndex index, std::uint32_t value) const noexcept;

    // The coded value of a row of table; none when the coded index cannot name that table.
    static std::optional<std::uint32_t> Encode(CodedIndex index, Table table, std::uint32_t rid) noexcept;

private:
    struct Layout {
        std::uint32_t rows = 0;
        std::uint32_t rowSize = 0;
        std::uint64_t offset = 0;
        std::array<std::uint8_t, kMaxColumns> columnOffset{};
        std::array<std::uint8_t, kMaxColumns> columnWidth{};
    };

    static constexpr std::size_t Index(Table table) noexcept { return static_cast<std::size_t>(table); }
    std::uint8_t Width(const Column& column, std::uint8_t heapSizes) const noexcept;

    ByteReader m_Stream;
    std::array<Layout, kTableCount> m_Layouts{};
};

} // namespace Orvendal::Reader
