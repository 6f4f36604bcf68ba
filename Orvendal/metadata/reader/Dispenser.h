#pragma once

#include "Orvendal/metadata/IMetaDataDispenser.h"

#include <atomic>

namespace Orvendal::Reader {

// The dispenser: opens files as images for the import interfaces.
class Dispenser final : public IMetaDataDispenser {
public:
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Reads the file whole; the failure codes are those of ReadFileBytes and of opening an image.
    HRESULT OpenScope(const WCHAR* szScope, DWORD dwOpenFlags, REFIID riid, IUnknown** ppIUnk) override;

private:
    ~Dispenser() override = default;

    std::atomic<ULONG> m_References{1};
};

} // namespace Orvendal::Reader
