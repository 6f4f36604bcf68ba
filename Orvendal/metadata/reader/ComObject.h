#pragma once

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IUnknown.h"

#include <atomic>

namespace Orvendal::Reader {

// The reference count of the reader's objects: one reference for the creator to begin with; the object
// deletes itself when Release takes the count to zero.
class ReferenceCount {
public:
    ULONG Add() noexcept { return ++m_References; }
    ULONG Drop() noexcept { return --m_References; }

private:
    std::atomic<ULONG> m_References{1};
};

// How QueryInterface answers: E_POINTER without an output; the interface asked for with a reference of its
// own, or null and E_NOINTERFACE when the object has none.
inline HRESULT HandOut(IUnknown* pInterface, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = pInterface;
    if (!pInterface)
        return E_NOINTERFACE;
    pInterface->AddRef();
    return S_OK;
}

} // namespace Orvendal::Reader
