#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/metadata/reader/Schema.h"
#include "Orvendal/support/ByteReader.h"

#include <string_view>

namespace Orvendal::Reader {

// #Strings: NUL-terminated UTF-8 at byte offsets; offset 0 is the empty string even without a heap.
class StringHeap {
public:
    StringHeap() = default;
    explicit StringHeap(ByteReader bytes) noexcept : m_Bytes(bytes) {}

    // CLDB_E_FILE_CORRUPT for an offset outside the heap or a string without its NUL.
    HRESULT Get(StringIndex index, std::string_view& text) const noexcept;

private:
    ByteReader m_Bytes;
};

// #Blob: a compressed length then the bytes; offset 0 is the empty blob even without a heap.
class BlobHeap {
public:
    BlobHeap() = default;
    explicit BlobHeap(ByteReader bytes) noexcept : m_Bytes(bytes) {}

    // CLDB_E_FILE_CORRUPT for an offset outside the heap, a bad length, or bytes running past the heap.
    HRESULT Get(BlobIndex index, std::span<const std::uint8_t>& blob) const noexcept;

private:
    ByteReader m_Bytes;
};

} // namespace Orvendal::Reader
