#include "Orvendal/metadata/reader/Heaps.h"

#include "Orvendal/metadata/HResults.h"

#include <algorithm>

namespace Orvendal::Reader {

HRESULT StringHeap::Get(StringIndex at, std::string_view& text) const noexcept
{
    const std::uint32_t index = at.value;
    text = {};
    if (index == 0 && m_Bytes.Size() == 0)
        return S_OK;
    auto rest = m_Bytes.From(index);
    if (!rest || rest->Size() == 0)
        return CLDB_E_FILE_CORRUPT;
    auto bytes = rest->Bytes();
    auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    if (end == bytes.end())
        return CLDB_E_FILE_CORRUPT;
    text = std::string_view(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(end - bytes.begin()));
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
    auto bytes = m_Bytes.Sub(std::uint64_t{index} + length->size, length->value);
    if (!bytes)
        return CLDB_E_FILE_CORRUPT;
    blob = bytes->Bytes();
    return S_OK;
}

} // namespace Orvendal::Reader
