#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/ByteReader.h"

namespace Orvendal::Reader {

// Finds the CLI metadata of a PE32 or PE32+ file: through the DOS and PE headers, the section table and
// the CLI header to the bytes of the metadata root. COR_E_BADIMAGEFORMAT for a file that is not a PE image
// or has no CLI metadata.
HRESULT LocateMetadata(const ByteReader& file, ByteReader& metadata);

} // namespace Orvendal::Reader
