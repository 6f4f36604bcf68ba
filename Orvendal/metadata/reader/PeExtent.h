#pragma once

#include "Orvendal/support/ByteReader.h"

namespace Orvendal::Reader {

// Whether the bytes begin as a PE image but end before its headers, or the raw data of one of its
// sections, say they do: what a download or a copy cut short leaves.
bool IsCutShortPeImage(const ByteReader& file);

} // namespace Orvendal::Reader
