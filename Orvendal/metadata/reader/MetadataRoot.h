#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/ByteReader.h"

namespace Orvendal::Reader {

// The streams the reader uses; a heap that is absent is empty. #GUID and #US are checked to lie in the
// metadata like every stream, but no operation reads them.
struct Streams {
    ByteReader tables; // #~ or #-
    ByteReader strings;
    ByteReader blobs;
};

// Reads the metadata root and its stream headers. CLDB_E_FILE_CORRUPT for a bad signature, a header or
// stream outside the metadata, or no tables stream.
HRESULT ReadStreams(const ByteReader& metadata, Streams& streams);

} // namespace Orvendal::Reader
