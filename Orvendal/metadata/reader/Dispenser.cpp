#include "Orvendal/metadata/reader/Dispenser.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/FileBytes.h"
#include "Orvendal/metadata/reader/NoThrow.h"
#include "Orvendal/metadata/reader/OpenScope.h"

#include <string_view>

namespace Orvendal::Reader {

HRESULT Dispenser::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    if (!(riid == IID_IUnknown || riid == IID_IMetaDataDispenser)) {
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    *ppvObject = static_cast<IMetaDataDispenser*>(this);
    AddRef();
    return S_OK;
}

ULONG Dispenser::AddRef() { return ++m_References; }

ULONG Dispenser::Release()
{
    ULONG left = --m_References;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Dispenser::OpenScope(const WCHAR* szScope, DWORD dwOpenFlags, REFIID riid, IUnknown** ppIUnk)
{
    if (!ppIUnk)
        return E_POINTER;
    *ppIUnk = nullptr;
    // Only reading is offered.
    if (!szScope || *szScope == u'\0' || (dwOpenFlags & ofWrite))
        return E_INVALIDARG;
    if (!(riid == IID_IUnknown || riid == IID_IMetaDataImport || riid == IID_IMetaDataImport2 ||
          riid == IID_IMetaDataAssemblyImport))
        return E_NOINTERFACE;
    return NoThrow([&] {
        std::vector<std::uint8_t> bytes;
        HRESULT hr = ReadFileBytes(NativePath(std::u16string_view(szScope)), bytes);
        if (FAILED(hr))
            return hr;
        return OpenScopeOnMemory(std::move(bytes), riid, ppIUnk);
    });
}

} // namespace Orvendal::Reader
