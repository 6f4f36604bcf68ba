#pragma once

#include "Orvendal/metadata/Guid.h"
#include "Orvendal/metadata/Types.h"

namespace Orvendal {

// A reference-counted object: the last Release destroys it.
class IUnknown {
public:
    // Stores an AddRef'ed pointer to the asked interface in *ppvObject, or null and E_NOINTERFACE.
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    IUnknown() = default;
    IUnknown(const IUnknown&) = default;
    IUnknown& operator=(const IUnknown&) = default;
    virtual ~IUnknown() = default;
};

} // namespace Orvendal
