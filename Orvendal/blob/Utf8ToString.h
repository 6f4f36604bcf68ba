#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/Export.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace Orvendal {

// The text of a serialized string's UTF-8 bytes: null for the length 0xFFFFFFFF (a null string), "" for
// 0, otherwise the decoded text up to its first U+0000, and at most maxUnits of it: only that much is
// decoded. Malformed bytes become U+FFFD, one per maximal subpart; nothing is dropped.
ORVENDAL_API std::optional<std::u16string> Utf8ToString(const char* pBytes, ULONG cbLength,
                                                        std::size_t maxUnits = std::numeric_limits<std::size_t>::max());

} // namespace Orvendal
