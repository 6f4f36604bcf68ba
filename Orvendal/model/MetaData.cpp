#include "Orvendal/model/MetaData.h"

#include "Orvendal/metadata/Activation.h"
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataDispenser.h"
#include "Orvendal/model/ComError.h"
#include "Orvendal/support/HRX.h"
#include "Orvendal/support/PathText.h"

#include <string>

namespace Orvendal {
namespace {

// One interface reference owned by the opener, released when it goes out of scope. Declared in the order
// the references are taken, so that they are released in reverse: assembly interface, import interface,
// dispenser, on success and on failure alike.
template <class Interface>
class Reference {
public:
    Reference() = default;
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
    ~Reference()
    {
        if (m_p != nullptr)
            m_p->Release();
    }

    Interface* Get() const noexcept { return m_p; }
    Interface* operator->() const noexcept { return m_p; }
    Interface** Address() noexcept { return &m_p; }

private:
    Interface* m_p = nullptr;
};

void RaiseIfFailed(HRESULT hr)
{
    if (FAILED(hr))
        throw ComError(hr == E_NOINTERFACE ? E_POINTER : hr);
}

void ObtainDispenser(IUnknown* pUnknown, Reference<IMetaDataDispenser>& dispenser)
{
    RaiseIfFailed(OleRun(pUnknown));
    void* pDispenser = nullptr;
    RaiseIfFailed(pUnknown->QueryInterface(IID_IMetaDataDispenser, &pDispenser));
    *dispenser.Address() = static_cast<IMetaDataDispenser*>(pDispenser);
}

template <class Interface>
void OpenInterface(IMetaDataDispenser* pDispenser, const std::u16string& path, REFIID riid,
                   Reference<Interface>& result)
{
    IUnknown* pUnknown = nullptr;
    HRX hr;
    hr = pDispenser->OpenScope(path.c_str(), ofRead, riid, &pUnknown);
    *result.Address() = static_cast<Interface*>(pUnknown);
}

} // namespace

HRESULT MetaData::CreateDispenserObject(IUnknown** ppUnknown) const
{
    void* pUnknown = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_CorMetaDataDispenser, nullptr, CLSCTX_ALL, IID_IUnknown, &pUnknown);
    *ppUnknown = static_cast<IUnknown*>(pUnknown);
    return hr;
}

std::shared_ptr<MetaDataScope> MetaData::OpenScope(std::optional<std::u16string_view> FileName) const
{
    if (!FileName || FileName->empty())
        return nullptr;
    const std::u16string path(*FileName);

    Reference<IMetaDataDispenser> dispenser;
    {
        Reference<IUnknown> unknown;
        RaiseIfFailed(CreateDispenserObject(unknown.Address()));
        ObtainDispenser(unknown.Get(), dispenser);
    }
    Reference<IMetaDataImport> import;
    OpenInterface(dispenser.Get(), path, IID_IMetaDataImport, import);
    Reference<IMetaDataAssemblyImport> assemblyImport;
    OpenInterface(dispenser.Get(), path, IID_IMetaDataAssemblyImport, assemblyImport);
    return MetaDataScope::Create(path, import.Get(), assemblyImport.Get());
}

std::shared_ptr<MetaDataScope> MetaData::OpenScope(const std::filesystem::path& FileName) const
{
    if (FileName.empty())
        return nullptr;
    // A POSIX path is bytes in no promised encoding: its UTF-16 form keeps every byte, so that the file
    // opened is the one named, whatever its name.
    return OpenScope(std::optional<std::u16string_view>(PathToUtf16(FileName)));
}

} // namespace Orvendal
