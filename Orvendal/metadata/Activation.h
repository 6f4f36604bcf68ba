#pragma once

#include "Orvendal/metadata/IUnknown.h"

namespace Orvendal {

constexpr DWORD CLSCTX_ALL = 0x17;

// Creates an object of the class rclsid and stores an AddRef'ed pointer to its riid interface in *ppv.
// The one class known is CLSID_CorMetaDataDispenser; any other gives REGDB_E_CLASSNOTREG. Aggregation
// (a non-null pUnkOuter) is not supported.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);

// Puts an object into its running state; the dispenser is running from its creation.
HRESULT OleRun(IUnknown* pUnknown);

} // namespace Orvendal
