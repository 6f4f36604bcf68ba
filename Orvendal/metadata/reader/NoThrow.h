#pragma once

#include "Orvendal/metadata/HResults.h"

#include <new>

namespace Orvendal::Reader {

// Calls through the interfaces return codes, never exceptions; the only exception their work can raise
// is running out of memory.
template <typename Work>
HRESULT NoThrow(Work&& work) noexcept
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace Orvendal::Reader
