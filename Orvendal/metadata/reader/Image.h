#pragma once

#include "Orvendal/metadata/reader/Heaps.h"
#include "Orvendal/metadata/reader/Indexes.h"
#include "Orvendal/metadata/reader/Tables.h"

#include <memory>
#include <vector>

namespace Orvendal::Reader {

// An opened file: its metadata, held once, and the tables, heaps and indexes that read them in place.
class Image {
public:
    // COR_E_BADIMAGEFORMAT when the bytes are not a PE image with CLI metadata, CLDB_E_FILE_CORRUPT when
    // the metadata is malformed.
    static HRESULT Open(std::vector<std::uint8_t> bytes, std::unique_ptr<const Image>& image);
    // The same for bytes that are the metadata root alone, as ReadFileMetadata reads them.
    static HRESULT OpenMetadata(std::vector<std::uint8_t> metadata, std::unique_ptr<const Image>& image);

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    const Tables& Rows() const noexcept { return m_Tables; }
    const StringHeap& Strings() const noexcept { return m_Strings; }
    const BlobHeap& Blobs() const noexcept { return m_Blobs; }
    const Indexes& Index() const noexcept { return m_Indexes; }

    // What an opened image holds: the bytes it was opened on once (a file's metadata, or a whole file in
    // memory), and indexes that should stay below the rows.
    std::size_t HeldBytes() const noexcept { return m_Bytes.size(); }
    std::size_t IndexBytes() const noexcept { return m_Indexes.Footprint(); }
    std::uint64_t RowBytes() const noexcept { return m_Tables.RowBytes(); }

private:
    explicit Image(std::vector<std::uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    // The tables, heaps and indexes of the metadata root, which lies in m_Bytes.
    HRESULT Parse(const ByteReader& metadata);

    std::vector<std::uint8_t> m_Bytes;
    Tables m_Tables;
    StringHeap m_Strings;
    BlobHeap m_Blobs;
    Indexes m_Indexes;
};

} // namespace Orvendal::Reader
