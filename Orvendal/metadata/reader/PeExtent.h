#pragma once

#include "Orvendal/support/ByteReader.h"

namespace Orvendal::Reader {

// Whether a file of fileSize bytes that begins with start begins as a PE image but ends before its
// headers, or the raw data of one of its sections, say they do: what a download or a copy cut short
// leaves. Headers past the end of start are not looked at: start need only hold the first bytes.
bool IsCutShortPeImage(const ByteReader& start, std::uint64_t fileSize);

} // namespace Orvendal::Reader
