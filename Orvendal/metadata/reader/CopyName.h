#pragma once

#include "Orvendal/metadata/Types.h"

#include <string_view>

namespace Orvendal::Reader {

// Hands a name stored as UTF-8 to a caller's buffer as UTF-16: NUL-terminated, cut to fit with
// CLDB_S_TRUNCATION, and the full length with its NUL in *pchName. A null buffer asks for the length alone.
// Only what the buffer takes is decoded; the rest of the name is measured only when the length is asked
// for, so a name far longer than the buffer costs no more than the buffer.
HRESULT CopyName(std::string_view name, WCHAR* szName, ULONG cchName, ULONG* pchName) noexcept;

// The same for a namespace-qualified name, "namespace.name", or the name alone when the namespace is empty.
// Each part is decoded on its own, so that a malformed end of the namespace cannot swallow the dot.
HRESULT CopyQualifiedName(std::string_view space, std::string_view name, WCHAR* szName, ULONG cchName,
                          ULONG* pchName) noexcept;

} // namespace Orvendal::Reader
