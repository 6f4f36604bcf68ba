#pragma once

#include "Orvendal/metadata/IMetaDataDispenser.h"
#include "Orvendal/metadata/reader/ComObject.h"
#include "Orvendal/metadata/reader/Image.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Orvendal::Reader {

// The dispenser: opens files as images for the import interfaces.
class Dispenser final : public IMetaDataDispenser {
public:
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Reads the file's metadata; the failure codes are those of ReadFileMetadata and of opening an image, and
    // HRESULT_FILE_NOT_FOUND for a name that is the UTF-16 form of no file name (see PathFromUtf16).
    // Opening the path this dispenser opened last, while an interface from that open is still held,
    // shares its image: the scope's interfaces then see one version of the file, read once.
    HRESULT OpenScope(const WCHAR* szScope, DWORD dwOpenFlags, REFIID riid, IUnknown** ppIUnk) override;

private:
    ~Dispenser() override = default;

    std::shared_ptr<const Image> OpenImage(const std::u16string& path, HRESULT& hr);

    ReferenceCount m_References;
    std::mutex m_Mutex;
    std::u16string m_LastPath;
    std::weak_ptr<const Image> m_LastImage;
};

} // namespace Orvendal::Reader
