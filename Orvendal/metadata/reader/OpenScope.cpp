/*
 * Turns bytes or an already opened image into a metadata interface: the memory version opens the
 * image, then hands it to the shared-image version, which creates the object.
 */
#include "Orvendal/metadata/reader/OpenScope.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/ImageImport.h"
#include "Orvendal/metadata/reader/NoThrow.h"

namespace Orvendal::Reader {
HRESULT OpenScopeOnMemory(std::vector<std::uint8_t> bytes, REFIID riid, IUnknown** ppIUnk)
{
    if (!ppIUnk)
        return E_POINTER;
    *ppIUnk = nullptr;
    // Checked before the bytes are parsed, so an unsupported riid costs no work.
    if (!ImageImport::Offers(riid))
        return E_NOINTERFACE;
    return NoThrow([&] {
        std::unique_ptr<const Image> image;
        HRESULT hr = Image::Open(std::move(bytes), image);
        if (FAILED(hr))
            return hr;
        return OpenScopeOnImage(std::move(image), riid, ppIUnk);
    });
}

HRESULT OpenScopeOnImage(std::shared_ptr<const Image> image, REFIID riid, IUnknown** ppIUnk)
{
    if (!ppIUnk)
        return E_POINTER;
    *ppIUnk = nullptr;
    if (!ImageImport::Offers(riid))
        return E_NOINTERFACE;
    return NoThrow([&] {
        auto* import = new ImageImport(std::move(image));
        // QueryInterface takes the caller's reference; the Release below drops the creating one,
        // so a failed query frees the object.
        const HRESULT hr = import->QueryInterface(riid, reinterpret_cast<void**>(ppIUnk));
        import->Release();
        return hr;
    });
}

} // namespace Orvendal::Reader
