#pragma once

#include "Orvendal/metadata/Types.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace Orvendal::Reader {

// The UTF-16 lengths of the long names of one image, each measured once: many rows may share one long
// name, and a caller asking each row's length would otherwise pay for the whole name every time. Names
// shorter than kLong bytes, which is every name of a real file, are measured directly and never kept.
class NameLengths {
public:
    static constexpr std::size_t kLong = 4096;

    // The UTF-16 length of text, a view into the image's heap; safe from several threads at once.
    std::size_t Of(std::string_view text) noexcept;

private:
    std::mutex m_Mutex;
    // By the first byte of the name in the image, with the bytes measured.
    std::unordered_map<const char*, std::pair<std::size_t, std::size_t>> m_Lengths;
};

// Hands a name stored as UTF-8 to a caller's buffer as UTF-16: NUL-terminated, cut to fit with
// CLDB_S_TRUNCATION, and the full length with its NUL in *pchName. A null buffer asks for the length alone.
// Only what the buffer takes is decoded and the rest is measured only when the length is asked for, so that
// a name far longer than the buffer costs no more than the buffer. The name may be handed over cut to
// NameBytesNeeded bytes.
// lengths, when given, remembers the lengths of long names of the image the name lies in.
HRESULT CopyName(std::string_view name, WCHAR* szName, ULONG cchName, ULONG* pchName,
                 NameLengths* lengths = nullptr) noexcept;

// How many bytes of a stored name CopyName needs to answer these outputs exactly: all of them when the
// length is asked for, else enough for the buffer. A unit takes at most three bytes, and the last code
// point read may look three further, so 3 * (cchName - 1) + 4 bytes give the same units as the whole
// name and, when the name goes on, show that it does.
constexpr std::size_t NameBytesNeeded(const WCHAR* szName, ULONG cchName, const ULONG* pchName) noexcept
{
    if (pchName)
        return SIZE_MAX;
    return szName && cchName > 0 ? 3 * std::size_t{cchName - 1} + 4 : 0;
}

// The same for a namespace-qualified name, "namespace.name", or the name alone when the namespace is empty.
// Each part is decoded on its own, so that a malformed end of the namespace cannot swallow the dot.
HRESULT CopyQualifiedName(std::string_view space, std::string_view name, WCHAR* szName, ULONG cchName,
                          ULONG* pchName, NameLengths* lengths = nullptr) noexcept;

} // namespace Orvendal::Reader
