#include "Orvendal/metadata/Activation.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/Dispenser.h"
#include "Orvendal/support/OnceUnwinder.h"

#include <new>

namespace Orvendal {
namespace {

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

} // namespace

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    // The dispenser is the one class, and it lives in this process.
    if (!(rclsid == CLSID_CorMetaDataDispenser) || !(dwClsContext & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    // Every read starts from a dispenser: the unwinder its once-blocks need is loaded before the first.
    LoadOnceUnwinder();
    auto* dispenser = new (std::nothrow) Reader::Dispenser();
    if (!dispenser)
        return E_OUTOFMEMORY;
    HRESULT hr = dispenser->QueryInterface(riid, ppv);
    dispenser->Release();
    return hr;
}

HRESULT OleRun(IUnknown* pUnknown)
{
    // Every object of the library is running from its creation.
    return pUnknown ? S_OK : E_INVALIDARG;
}

} // namespace Orvendal
