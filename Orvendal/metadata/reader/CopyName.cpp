#include "Orvendal/metadata/reader/CopyName.h"

#include "Orvendal/metadata/HResults.h"

#include <algorithm>

namespace Orvendal::Reader {

HRESULT CopyName(std::u16string_view name, WCHAR* szName, ULONG cchName, ULONG* pchName) noexcept
{
    // A qualified name joins two heap strings of a file below 4 GiB; its length is capped all the same.
    ULONG full = static_cast<ULONG>(std::min<std::size_t>(name.size(), 0xFFFFFFFEu) + 1);
    if (pchName)
        *pchName = full;
    if (!szName)
        return S_OK;
    if (cchName == 0)
        return CLDB_S_TRUNCATION;
    ULONG copied = std::min(full, cchName) - 1;
    std::copy_n(name.data(), copied, szName);
    szName[copied] = u'\0';
    return copied + 1 < full ? CLDB_S_TRUNCATION : S_OK;
}

} // namespace Orvendal::Reader
