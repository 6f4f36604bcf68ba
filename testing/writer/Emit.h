#pragma once

#include "testing/writer/Schema.h"
#include "testing/writer/ImageWriter.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Orvendal::Testing {

// The final rows of every table: each row's column values, already encoded, one after another.
struct TableRows {
    std::array<std::vector<std::uint32_t>, kTableCount> cells;
    RowCounts rows{};

    void Add(Table table, std::initializer_list<std::uint32_t> columns);
    std::uint32_t& Cell(Table table, std::uint32_t row, std::size_t column);
};

struct TablesStream {
    std::vector<std::uint8_t> bytes;
    std::array<TableLayout, kTableCount> tables; // offsets from the stream's start
};

TablesStream WriteTablesStream(const TableRows& rows, std::uint8_t heapSizes, std::uint64_t sorted);

struct Stream {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The PE file around a metadata root holding `streams`; the first stream is the tables stream.
BuiltImage WriteImage(const std::vector<Stream>& streams, const std::array<TableLayout, kTableCount>& tables,
                      bool pe32Plus);

// Little-endian stores into a buffer already large enough.
inline void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}

inline void Put64(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value)
{
    Put32(out, at, static_cast<std::uint32_t>(value));
    Put32(out, at + 4, static_cast<std::uint32_t>(value >> 32));
}

constexpr std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

} // namespace Orvendal::Testing
