#pragma once

#include "Orvendal/metadata/IUnknown.h"
#include "Orvendal/support/Export.h"

namespace Orvendal {

constexpr DWORD CLSCTX_ALL = 0x17;

// Creates an object of the class rclsid and stores an AddRef'ed pointer to its riid interface in *ppv.
// The one class known is CLSID_CorMetaDataDispenser, served in this process: another class, or a context
// without CLSCTX_INPROC_SERVER (1), gives REGDB_E_CLASSNOTREG. Aggregation (a non-null pUnkOuter) gives
// CLASS_E_NOAGGREGATION, a null ppv E_POINTER, an interface the dispenser has not E_NOINTERFACE.
ORVENDAL_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                      void** ppv);

// Puts an object into its running state; every object here is running from its creation, so this
// succeeds for any object and gives E_INVALIDARG for none.
ORVENDAL_API HRESULT OleRun(IUnknown* pUnknown);

} // namespace Orvendal
