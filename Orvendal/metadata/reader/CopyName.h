#pragma once

#include "Orvendal/metadata/Types.h"

#include <string_view>

namespace Orvendal::Reader {

// Hands a name to a caller's buffer: NUL-terminated, cut to fit with CLDB_S_TRUNCATION, and the full
// length with its NUL in *pchName. A null buffer asks for the length alone.
HRESULT CopyName(std::u16string_view name, WCHAR* szName, ULONG cchName, ULONG* pchName) noexcept;

} // namespace Orvendal::Reader
