/*
 * Opens the file behind a UTF-16 path as an image and returns an import interface on it. OpenScope
 * checks its arguments, then OpenImage either shares the image of the path opened last or reads
 * and parses the metadata anew. That path and a weak reference to its image are shared by all
 * threads under a mutex, which is not held while a file is read.
 */
#include "Orvendal/metadata/reader/Dispenser.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/FileBytes.h"
#include "Orvendal/metadata/reader/ImageImport.h"
#include "Orvendal/metadata/reader/NoThrow.h"
#include "Orvendal/metadata/reader/OpenScope.h"
#include "Orvendal/support/PathText.h"

#include <vector>

namespace Orvendal::Reader {

HRESULT Dispenser::QueryInterface(REFIID riid, void** ppvObject)
{
    const bool offered = riid == IID_IUnknown || riid == IID_IMetaDataDispenser;
    return HandOut(offered ? static_cast<IMetaDataDispenser*>(this) : nullptr, ppvObject);
}

ULONG Dispenser::AddRef() { return m_References.Add(); }

ULONG Dispenser::Release()
{
    // The count is kept in a local, because no member may be touched after the delete.
    const ULONG left = m_References.Drop();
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
    if (!ImageImport::Offers(riid))
        return E_NOINTERFACE;
    return NoThrow([&] {
        HRESULT hr = S_OK;
        auto image = OpenImage(szScope, hr);
        if (FAILED(hr))
            return hr;
        return OpenScopeOnImage(std::move(image), riid, ppIUnk);
    });
}

std::shared_ptr<const Image> Dispenser::OpenImage(const std::u16string& path, HRESULT& hr)
{
    {
        // The lock covers the lookup alone. Two threads that both miss here each read the file,
        // and the one that stores last is remembered.
        const std::lock_guard lock(m_Mutex);
        if (path == m_LastPath)
            if (auto image = m_LastImage.lock())
                return image;
    }
    const auto nativePath = PathFromUtf16(path);
    if (!nativePath) {
        hr = HRESULT_FILE_NOT_FOUND;
        return nullptr;
    }
    std::vector<std::uint8_t> metadata;
    hr = ReadFileMetadata(*nativePath, metadata);
    if (FAILED(hr))
        return nullptr;
    std::unique_ptr<const Image> opened;
    hr = Image::OpenMetadata(std::move(metadata), opened);
    if (FAILED(hr))
        return nullptr;
    std::shared_ptr<const Image> image = std::move(opened);
    const std::lock_guard lock(m_Mutex);
    m_LastPath = path;
    m_LastImage = image;
    return image;
}

} // namespace Orvendal::Reader
