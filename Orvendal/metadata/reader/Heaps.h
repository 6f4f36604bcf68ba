#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/metadata/reader/Schema.h"
#include "Orvendal/support/ByteReader.h"

#include <cstddef>
#include <string_view>

namespace Orvendal::Reader {

// #Strings: NUL-terminated UTF-8 at byte offsets; offset 0 is the empty string even without a heap.
class StringHeap {
public:
    StringHeap() = default;
    explicit StringHeap(ByteReader bytes) noexcept;

    // CLDB_E_FILE_CORRUPT for an offset outside the heap or a string without its NUL.
    HRESULT Get(StringIndex index, std::string_view& text) const noexcept;
    // The same, but only as far as the first limit bytes of a longer string: a caller that needs only the
    // start of a name does not pay for the whole of it.
    HRESULT Get(StringIndex index, std::size_t limit, std::string_view& text) const noexcept;

private:
    ByteReader m_Bytes;
    // One past the heap's last NUL: a string that starts before it has its NUL, one at or after it has none.
    std::uint64_t m_Terminated = 0;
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
