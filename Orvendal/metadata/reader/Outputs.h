#pragma once

#include "Orvendal/metadata/Types.h"

#include <cstdint>
#include <span>

namespace Orvendal::Reader {

// An output the caller may pass as null.
template <typename T> void Put(T* out, T value) noexcept
{
    if (out)
        *out = value;
}

// A blob's bytes and length; a blob lies in a file below 4 GiB.
template <typename Pointer> void PutBlob(Pointer* ppBlob, ULONG* pcbBlob, std::span<const std::uint8_t> blob) noexcept
{
    Put(ppBlob, static_cast<Pointer>(blob.data()));
    Put(pcbBlob, static_cast<ULONG>(blob.size()));
}

} // namespace Orvendal::Reader
