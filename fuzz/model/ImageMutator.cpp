// A structure-aware mutator for the model fuzz target. Most raw byte mutations of an image die in its headers;
// this one maps the metadata of a valid image (see ImageMap.h) and changes one thing the reader and the
// model interpret: a table cell, a heap index, bytes of a blob or a string, a compressed length, a row count,
// the heap-size flags, a stream's size or offset, the order of rows. An input it cannot map, and a share of
// the others, get libFuzzer's own mutations.
#include "fuzz/model/ImageMap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace Orvendal::Hardening {
namespace {

using Testing::ColumnKind;
using Testing::SchemaOf;
using Testing::Table;

// Bytes that mean something in a signature or an attribute blob: element types, modifiers, named-argument
// kinds, the null string, the first bytes of the longer compressed forms and an invalid one.
constexpr std::uint8_t kBlobBytes[] = {0x00, 0x01, 0x02, 0x08, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0x1B,
                                       0x1C, 0x1D, 0x1F, 0x20, 0x28, 0x41, 0x53, 0x54, 0x7F, 0x80, 0xBF, 0xC0, 0xE0,
                                       0xFF};
// Bytes that mean something in a name: the namespace separator, the generic arity mark, the end, and the
// starts of malformed or overlong UTF-8.
constexpr std::uint8_t kNameBytes[] = {'.', '`', 0x00, 0x80, 0xC0, 0xC3, 0xE0, 0xED, 0xF0, 0xF4, 0xFF};

class Mutation {
public:
    Mutation(std::uint8_t* data, std::size_t size, const ImageMap& map, unsigned seed)
        : m_Data(data), m_Size(size), m_Map(map), m_Random(seed)
    {
    }

    // Whether something was changed.
    bool Apply()
    {
        switch (Below(10)) {
        case 0: return NewCellValue();
        case 1: return CellFromAnotherRow();
        case 2: return RowsSwappedOrCopied();
        case 3: return BlobBytes();
        case 4: return CompressedLength();
        case 5: return StringBytes();
        case 6: return RowCount();
        case 7: return HeaderFlags();
        case 8: return StreamHeader();
        default: return RawMutationOfOnePart();
        }
    }

private:
    struct Cell {
        std::uint32_t offset;
        std::uint8_t width;
        Testing::Column column;
    };

    std::uint32_t Below(std::uint64_t bound) { return bound == 0 ? 0 : static_cast<std::uint32_t>(m_Random() % bound); }
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }

    bool Fits(std::uint64_t offset, std::uint64_t width) const { return offset <= m_Size && width <= m_Size - offset; }

    std::uint32_t Read(std::uint64_t offset, std::uint32_t width) const
    {
        std::uint32_t value = 0;
        for (std::uint32_t i = width; i-- > 0;)
            value = (value << 8) | m_Data[offset + i];
        return value;
    }

    bool Write(std::uint64_t offset, std::uint32_t width, std::uint64_t value)
    {
        if (!Fits(offset, width))
            return false;
        for (std::uint32_t i = 0; i < width; ++i)
            m_Data[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return true;
    }

    // A table with rows in the file (and a column of that kind), chosen at random; none when there is none.
    std::optional<Table> SomeTable(std::optional<ColumnKind> withColumn = std::nullopt)
    {
        std::vector<Table> candidates;
        for (std::size_t t = 0; t < Testing::kTableCount; ++t) {
            if (m_Map.tables[t].rowsInFile == 0)
                continue;
            const auto columns = SchemaOf(static_cast<Table>(t)).columns;
            if (!withColumn ||
                std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return c.kind == *withColumn; }))
                candidates.push_back(static_cast<Table>(t));
        }
        if (candidates.empty())
            return std::nullopt;
        return candidates[Below(candidates.size())];
    }

    std::optional<Cell> SomeCell(std::optional<ColumnKind> wanted = std::nullopt)
    {
        const auto table = SomeTable(wanted);
        if (!table)
            return std::nullopt;
        const TableMap& layout = m_Map.tables[Testing::TableNumber(*table)];
        const auto columns = SchemaOf(*table).columns;
        std::vector<std::size_t> matching;
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (!wanted || columns[c].kind == *wanted)
                matching.push_back(c);
        const std::size_t c = matching[Below(matching.size())];
        const std::uint64_t row = Below(layout.rowsInFile);
        return Cell{static_cast<std::uint32_t>(layout.offset + row * layout.rowSize + layout.columnOffset[c]),
                    layout.columnWidth[c], columns[c]};
    }

    // Offsets where heap entries start: after each NUL of #Strings, after each blob of #Blob.
    std::vector<std::uint32_t> EntryStarts(const std::optional<StreamMap>& heap, bool blobs) const
    {
        std::vector<std::uint32_t> starts;
        if (!heap)
            return starts;
        std::uint32_t at = 0;
        while (at < heap->size && starts.size() < 4096) {
            starts.push_back(at);
            if (blobs) {
                const auto length = BlobLength(heap->offset + at);
                if (!length)
                    break;
                at += length->first + length->second;
            } else {
                const auto* end = static_cast<const std::uint8_t*>(
                    std::memchr(m_Data + heap->offset + at, 0, heap->size - at));
                if (end == nullptr)
                    break;
                at = static_cast<std::uint32_t>(end - (m_Data + heap->offset)) + 1;
            }
        }
        return starts;
    }

    // The compressed length at a file offset: its value and the bytes it takes.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> BlobLength(std::uint64_t offset) const
    {
        if (!Fits(offset, 1))
            return std::nullopt;
        const std::uint8_t first = m_Data[offset];
        if ((first & 0x80) == 0)
            return std::pair{std::uint32_t{first}, 1u};
        if ((first & 0xC0) == 0x80 && Fits(offset, 2))
            return std::pair{(std::uint32_t{first & 0x3Fu} << 8) | m_Data[offset + 1], 2u};
        if ((first & 0xE0) == 0xC0 && Fits(offset, 4))
            return std::pair{(std::uint32_t{first & 0x1Fu} << 24) | (std::uint32_t{m_Data[offset + 1]} << 16) |
                                 (std::uint32_t{m_Data[offset + 2]} << 8) | m_Data[offset + 3],
                             4u};
        return std::nullopt;
    }

    std::uint32_t HeapIndex(const std::optional<StreamMap>& heap, bool blobs)
    {
        const auto starts = EntryStarts(heap, blobs);
        const std::uint32_t size = heap ? heap->size : 0;
        switch (Below(4)) {
        case 0: return Below(std::uint64_t{size} + 8);
        case 1: return size - Below(3);
        default: return starts.empty() ? 0 : starts[Below(starts.size())];
        }
    }

    std::uint32_t RowValue(Table table) { return Below(std::uint64_t{m_Map.Rows(table)} + 3); }

    std::uint64_t ValueFor(const Cell& cell)
    {
        const std::uint32_t old = Read(cell.offset, cell.width);
        switch (cell.column.kind) {
        case ColumnKind::String: return HeapIndex(m_Map.strings, false);
        case ColumnKind::Blob: return HeapIndex(m_Map.blobs, true);
        case ColumnKind::Rows: return RowValue(static_cast<Table>(cell.column.target));
        case ColumnKind::Coded: {
            const auto& schema = SchemaOf(static_cast<Testing::CodedIndex>(cell.column.target));
            // Now and then a tag past the coded index's tables.
            const std::uint32_t tag = Below(std::uint64_t{schema.tables.size()} + (OneIn(8) ? 2 : 0));
            const bool named = tag < schema.tables.size() && schema.tables[tag] != Testing::kUnusedTag;
            const std::uint32_t row = named ? RowValue(static_cast<Table>(schema.tables[tag])) : Below(4);
            return (std::uint64_t{row} << schema.tagBits) | tag;
        }
        default:
            switch (Below(4)) {
            case 0: return old ^ (1u << Below(8u * cell.width));
            case 1: return old + Below(5) - 2;
            case 2: return Below(8);
            default: return ~std::uint64_t{0};
            }
        }
    }

    bool NewCellValue()
    {
        const auto cell = SomeCell();
        return cell && Write(cell->offset, cell->width, ValueFor(*cell));
    }

    // A value that is right somewhere else: the same kind of column of any row of any table.
    bool CellFromAnotherRow()
    {
        const auto target = SomeCell();
        if (!target)
            return false;
        for (int attempt = 0; attempt < 16; ++attempt) {
            const auto source = SomeCell(target->column.kind);
            if (source && source->column.target == target->column.target)
                return Write(target->offset, target->width, Read(source->offset, source->width));
        }
        return false;
    }

    // Order that sorted tables promise, and lists that owners' runs assume, broken.
    bool RowsSwappedOrCopied()
    {
        const auto table = SomeTable();
        if (!table)
            return false;
        const TableMap& layout = m_Map.tables[Testing::TableNumber(*table)];
        std::uint8_t* a = m_Data + layout.offset + std::uint64_t{Below(layout.rowsInFile)} * layout.rowSize;
        std::uint8_t* b = m_Data + layout.offset + std::uint64_t{Below(layout.rowsInFile)} * layout.rowSize;
        if (OneIn(2))
            std::swap_ranges(a, a + layout.rowSize, b);
        else
            std::memmove(a, b, layout.rowSize);
        return true;
    }

    // A blob some row uses, where its content starts, and its length as written.
    std::optional<std::pair<std::uint64_t, std::uint32_t>> SomeBlob()
    {
        const auto cell = SomeCell(ColumnKind::Blob);
        if (!cell || !m_Map.blobs)
            return std::nullopt;
        const std::uint64_t at = std::uint64_t{m_Map.blobs->offset} + Read(cell->offset, cell->width);
        const auto length = BlobLength(at);
        if (!length)
            return std::nullopt;
        return std::pair{at, length->first};
    }

    bool BlobBytes()
    {
        const auto blob = SomeBlob();
        if (!blob)
            return false;
        const auto length = BlobLength(blob->first);
        const std::uint64_t content = blob->first + length->second;
        const std::uint32_t inFile = static_cast<std::uint32_t>(std::min<std::uint64_t>(blob->second, m_Size - content));
        if (inFile == 0)
            return false;
        if (OneIn(3))
            return MutateInPlace(content, inFile);
        return Write(content + Below(inFile), 1, kBlobBytes[Below(std::size(kBlobBytes))]);
    }

    // The length of a blob itself, or a length inside it: a SerString of an attribute value, a count of a
    // signature. The form (one, two or four bytes) is kept, so that nothing after it moves.
    bool CompressedLength()
    {
        const auto blob = SomeBlob();
        if (!blob)
            return false;
        const auto prefix = BlobLength(blob->first);
        std::uint64_t at = blob->first;
        if (OneIn(2) && blob->second > 0) {
            // Offsets 2 and 6 are where the attribute layouts the model reads keep their strings.
            const std::uint32_t inside[] = {2, 6, 1, Below(blob->second)};
            at = blob->first + prefix->second + std::min(inside[Below(std::size(inside))], blob->second - 1);
        }
        const auto length = BlobLength(at);
        if (!length)
            return Write(at, 1, kBlobBytes[Below(std::size(kBlobBytes))]);
        const std::uint32_t limits[] = {0x7F, 0x3FFF, 0, 0x1FFFFFFF};
        const std::uint32_t value = OneIn(2) ? length->first + Below(9) - 4 : Below(std::uint64_t{limits[length->second - 1]} + 1);
        switch (length->second) {
        case 1: return Write(at, 1, OneIn(6) ? 0xFF : value & 0x7F);
        case 2: return Write(at, 1, 0x80 | ((value >> 8) & 0x3F)) && Write(at + 1, 1, value & 0xFF);
        default:
            return Write(at, 1, 0xC0 | ((value >> 24) & 0x1F)) && Write(at + 1, 1, value >> 16) &&
                   Write(at + 2, 1, value >> 8) && Write(at + 3, 1, value);
        }
    }

    bool StringBytes()
    {
        const auto cell = SomeCell(ColumnKind::String);
        if (!cell || !m_Map.strings)
            return false;
        const std::uint64_t at = std::uint64_t{m_Map.strings->offset} + Read(cell->offset, cell->width);
        if (!Fits(at, 1))
            return false;
        const std::uint64_t end = std::min<std::uint64_t>(m_Size, std::uint64_t{m_Map.strings->offset} + m_Map.strings->size);
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(m_Data + at, 0, end > at ? end - at : 0));
        const std::uint64_t length = nul ? static_cast<std::uint64_t>(nul - (m_Data + at)) : 0;
        // The NUL itself is a candidate too: without it the name runs into the next one.
        return Write(at + Below(length + 1), 1, OneIn(4) ? 'x' : kNameBytes[Below(std::size(kNameBytes))]);
    }

    // A count that no longer matches the rows: every table after it, and the index widths, move.
    bool RowCount()
    {
        std::vector<std::size_t> present;
        for (std::size_t t = 0; t < Testing::kTableCount; ++t)
            if (m_Map.tables[t].rowCountOffset != 0)
                present.push_back(t);
        if (present.empty())
            return false;
        const TableMap& table = m_Map.tables[present[Below(present.size())]];
        const std::uint32_t choices[] = {table.rows + 1, table.rows - 1, 0, table.rows * 2, 0xFFFF, 0x10000,
                                         0x00FFFFFF, 0x01000000, 0x3FFF, 0x4000};
        return Write(table.rowCountOffset, 4, choices[Below(std::size(choices))]);
    }

    bool HeaderFlags()
    {
        if (OneIn(3)) {
            // A table made present or absent without its row count: every count after it is misread.
            const std::uint64_t at = m_Map.validOffset + Below(6);
            return Fits(at, 1) && Write(at, 1, Read(at, 1) ^ (1u << Below(8)));
        }
        const std::uint8_t bits[] = {0x01, 0x02, 0x04, 0x40, 0x08, 0x80};
        return Write(m_Map.heapSizesOffset, 1, Read(m_Map.heapSizesOffset, 1) ^ bits[Below(std::size(bits))]);
    }

    bool StreamHeader()
    {
        if (m_Map.streams.empty())
            return false;
        const StreamMap& stream = m_Map.streams[Below(m_Map.streams.size())];
        const std::uint64_t field = stream.header + (OneIn(2) ? 4 : 0);
        if (!Fits(field, 4))
            return false;
        const std::uint32_t old = Read(field, 4);
        const std::uint32_t choices[] = {old + 1, old - 1, old + 4, old - 4, 0, 0xFFFFFFFF, old / 2, old * 2};
        if (OneIn(8)) {
            // Another stream's name: a second tables stream, a heap under the wrong name.
            const char* names[] = {"#~", "#-", "#Strings", "#Blob", "#GUID", "#US"};
            const char* name = names[Below(std::size(names))];
            const std::size_t room = ((stream.name.size() + 4) & ~std::size_t{3}) - 1;
            if (std::strlen(name) > room || !Fits(stream.header + 8, room + 1))
                return false;
            std::memset(m_Data + stream.header + 8, 0, room + 1);
            std::memcpy(m_Data + stream.header + 8, name, std::strlen(name));
            return true;
        }
        return Write(field, 4, choices[Below(std::size(choices))]);
    }

    // libFuzzer's own mutations, confined to one part so that the rest stays readable.
    bool RawMutationOfOnePart()
    {
        switch (Below(3)) {
        case 0: {
            const auto table = SomeTable();
            if (!table)
                return false;
            const TableMap& layout = m_Map.tables[Testing::TableNumber(*table)];
            return MutateInPlace(layout.offset, layout.rowSize * std::min<std::uint32_t>(layout.rowsInFile, 4));
        }
        case 1: return MutateInPlace(m_Map.tablesStream->offset, Testing::kTablesHeaderSize + 4 * 8);
        default: return MutateInPlace(m_Map.metadataRoot, 16 + 8 * 16);
        }
    }

    // Mutates bytes [offset, offset + length) where they are, keeping their number.
    bool MutateInPlace(std::uint64_t offset, std::uint64_t length)
    {
        length = std::min<std::uint64_t>(length, m_Size > offset ? m_Size - offset : 0);
        if (length == 0)
            return false;
        std::vector<std::uint8_t> part(m_Data + offset, m_Data + offset + length);
        const std::size_t mutated = LLVMFuzzerMutate(part.data(), part.size(), part.size());
        std::copy_n(part.begin(), mutated, m_Data + offset);
        return true;
    }

    std::uint8_t* m_Data;
    std::size_t m_Size;
    const ImageMap& m_Map;
    std::minstd_rand m_Random;
};

} // namespace
} // namespace Orvendal::Hardening

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    // One in eight inputs, and every input that does not map, goes to the raw mutations; the others get one
    // to three structural changes.
    if (seed % 8 != 0) {
        if (const auto map = Orvendal::Hardening::MapImage({data, size})) {
            bool changed = false;
            const unsigned count = 1 + (seed >> 3) % 3;
            for (unsigned i = 0; i < count; ++i)
                changed = Orvendal::Hardening::Mutation(data, size, *map, seed + i * 7919).Apply() || changed;
            if (changed)
                return size;
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
