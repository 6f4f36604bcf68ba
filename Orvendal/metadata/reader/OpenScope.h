#pragma once

#include "Orvendal/metadata/IUnknown.h"

#include <cstdint>
#include <vector>

namespace Orvendal::Reader {

// Opens an image held in memory and stores an AddRef'ed pointer to its riid interface (IID_IUnknown,
// IID_IMetaDataImport or IID_IMetaDataAssemblyImport) in *ppIUnk. The dispenser reads a file into bytes
// and comes here; tests and the fuzz target come here directly.
HRESULT OpenScopeOnMemory(std::vector<std::uint8_t> bytes, REFIID riid, IUnknown** ppIUnk);

} // namespace Orvendal::Reader
