/*
 * Reads strings and blobs from their heaps as views into the metadata, without copying, so a
 * result is valid only while the bytes under the heap are. Each lookup checks its offset before it
 * touches the bytes.
 */
#include "Orvendal/metadata/reader/Heaps.h"

#include "Orvendal/metadata/HResults.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Orvendal::Reader {

StringHeap::StringHeap(ByteReader bytes) noexcept : m_Bytes(bytes)
{
    const auto all = m_Bytes.Bytes();
    // The distance from the last NUL to the end of the reverse range is its position plus one. For
    // the bytes 0, 65, 0, 66 it is 3: the string at 1 has its NUL, the one at 3 has none. Without
    // any NUL it is 0.
    const auto last = std::find(all.rbegin(), all.rend(), std::uint8_t{0});
    m_Terminated = static_cast<std::uint64_t>(all.rend() - last);
}

HRESULT StringHeap::Get(StringIndex index, std::string_view& text) const noexcept
{
    return Get(index, std::numeric_limits<std::size_t>::max(), text);
}

HRESULT StringHeap::Get(StringIndex at, std::size_t limit, std::string_view& text) const noexcept
{
    const std::uint32_t index = at.value;
    text = {};
    if (index == 0 && m_Bytes.Size() == 0)
        return S_OK;
    if (index >= m_Terminated)
        return CLDB_E_FILE_CORRUPT;
    const auto bytes = m_Bytes.Bytes().subspan(index);
    const std::size_t searched = std::min<std::size_t>(bytes.size(), limit);
    const void* nul = std::memchr(bytes.data(), 0, searched);
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes.data()) : searched;
    text = std::string_view(reinterpret_cast<const char*>(bytes.data()), length);
    return S_OK;
}

HRESULT BlobHeap::Get(BlobIndex at, std::span<const std::uint8_t>& blob) const noexcept
{
    const std::uint32_t index = at.value;
    blob = {};
    if (index == 0 && m_Bytes.Size() == 0)
        return S_OK;
    auto length = m_Bytes.Compressed(index);
    if (!length)
        return CLDB_E_FILE_CORRUPT;
    // The sum is made in 64 bits, so an offset near the top of the 32-bit range cannot wrap.
    auto bytes = m_Bytes.Sub(std::uint64_t{index} + length->size, length->value);
    if (!bytes)
        return CLDB_E_FILE_CORRUPT;
    blob = bytes->Bytes();
    return S_OK;
}

} // namespace Orvendal::Reader
