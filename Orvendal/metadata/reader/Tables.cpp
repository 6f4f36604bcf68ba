#include "Orvendal/metadata/reader/Tables.h"

#include "Orvendal/metadata/HResults.h"

namespace Orvendal::Reader {
namespace {

constexpr std::uint8_t kWideStrings = 0x01;
constexpr std::uint8_t kWideGuids = 0x02;
constexpr std::uint8_t kWideBlobs = 0x04;
constexpr std::uint8_t kExtraData = 0x40;

// Where the fields lie in the tables stream's header; the row counts follow it.
namespace Header {
constexpr std::uint64_t HeapSizes = 6, Valid = 8, Size = 24;
} // namespace Header

} // namespace

std::uint8_t Tables::Width(const Column& column, std::uint8_t heapSizes) const noexcept
{
    switch (column.kind) {
    case ColumnKind::U8: return 1;
    case ColumnKind::U16: return 2;
    case ColumnKind::U32: return 4;
    case ColumnKind::String: return (heapSizes & kWideStrings) ? 4 : 2;
    case ColumnKind::Guid: return (heapSizes & kWideGuids) ? 4 : 2;
    case ColumnKind::Blob: return (heapSizes & kWideBlobs) ? 4 : 2;
    case ColumnKind::Rows: return m_Layouts[column.target].rows < 0x10000 ? 2 : 4;
    case ColumnKind::Coded: {
        const CodedIndexSchema& schema = Schema(static_cast<CodedIndex>(column.target));
        std::uint32_t limit = 1u << (16 - schema.tagBits);
        for (const auto& table : schema.tables)
            if (table && Rows(*table) >= limit)
                return 4;
        return 2;
    }
    }
    return 4;
}

HRESULT Tables::Parse(const ByteReader& stream)
{
    // Row views read cells unchecked on the strength of LayOut's checks: tables that fail them have no rows.
    HRESULT hr = LayOut(stream);
    if (FAILED(hr))
        *this = Tables();
    return hr;
}

HRESULT Tables::LayOut(const ByteReader& stream)
{
    m_Stream = stream;
    auto heapSizes = stream.U8(Header::HeapSizes);
    auto valid = stream.U64(Header::Valid);
    if (!heapSizes || !valid)
        return CLDB_E_FILE_CORRUPT;
    // Row sizes of a table this reader does not know cannot be computed, nor anything after it.
    if (*valid >> kTableCount)
        return CLDB_E_FILE_CORRUPT;

    std::uint64_t at = Header::Size;
    for (std::size_t t = 0; t < kTableCount; ++t) {
        if (!((*valid >> t) & 1))
            continue;
        auto rows = stream.U32(at);
        if (!rows || *rows > kMaxRows)
            return CLDB_E_FILE_CORRUPT;
        m_Layouts[t].rows = *rows;
        at += 4;
    }
    if (*heapSizes & kExtraData)
        at += 4;

    for (std::size_t t = 0; t < kTableCount; ++t) {
        TableLayout& layout = m_Layouts[t];
        std::uint32_t offset = 0;
        std::size_t c = 0;
        for (const Column& column : Columns(static_cast<Table>(t))) {
            std::uint8_t width = Width(column, *heapSizes);
            layout.columnOffset[c] = static_cast<std::uint8_t>(offset);
            layout.columnWidth[c] = width;
            offset += width;
            ++c;
        }
        layout.rowSize = offset;
        layout.offset = at;
        // At most 2^24 rows of at most 36 bytes: the sum stays far below 2^64.
        at += std::uint64_t{layout.rows} * layout.rowSize;
    }
    if (at > stream.Size())
        return CLDB_E_FILE_CORRUPT;
    return S_OK;
}

std::uint64_t Tables::RowBytes() const noexcept
{
    std::uint64_t bytes = 0;
    for (const TableLayout& layout : m_Layouts)
        bytes += std::uint64_t{layout.rows} * layout.rowSize;
    return bytes;
}

} // namespace Orvendal::Reader
