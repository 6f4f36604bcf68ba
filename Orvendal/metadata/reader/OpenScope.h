#pragma once

#include "Orvendal/metadata/IUnknown.h"
#include "Orvendal/metadata/reader/Image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvendal::Reader {

// Opens an image held in memory and stores an AddRef'ed pointer to its riid interface (IID_IUnknown,
// IID_IMetaDataImport or IID_IMetaDataAssemblyImport) in *ppIUnk. Tests and the fuzz target come here
// directly.
HRESULT OpenScopeOnMemory(std::vector<std::uint8_t> bytes, REFIID riid, IUnknown** ppIUnk);

// The same on an image already opened, which the new interface shares with whoever else holds it.
HRESULT OpenScopeOnImage(std::shared_ptr<const Image> image, REFIID riid, IUnknown** ppIUnk);

} // namespace Orvendal::Reader
