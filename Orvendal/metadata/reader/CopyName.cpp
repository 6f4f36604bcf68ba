#include "Orvendal/metadata/reader/CopyName.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/support/Utf8.h"

#include <algorithm>
#include <exception>
#include <cstdint>
#include <span>

namespace Orvendal::Reader {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) noexcept
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Decodes text after the written units, into what is left of room; false when it did not all fit.
bool Append(std::string_view text, WCHAR* szName, std::size_t room, std::size_t& written) noexcept
{
    bool complete = false;
    written += Utf8ToUtf16(Bytes(text), szName + written, room - written, complete);
    return complete;
}

std::size_t Length(std::string_view text, NameLengths* lengths) noexcept
{
    return lengths ? lengths->Of(text) : Utf16Length(Bytes(text));
}

} // namespace

std::size_t NameLengths::Of(std::string_view text) noexcept
{
    if (text.size() < kLong)
        return Utf16Length(Bytes(text));
    try {
        const std::lock_guard lock(m_Mutex);
        auto [at, added] = m_Lengths.try_emplace(text.data(), text.size(), 0);
        // A view cut shorter than the whole name is measured as it is.
        if (at->second.first != text.size())
            return Utf16Length(Bytes(text));
        if (added)
            at->second.second = Utf16Length(Bytes(text));
        return at->second.second;
    } catch (const std::exception&) {
        // No memory to remember it, or no lock: measured again, at the cost it always had.
        return Utf16Length(Bytes(text));
    }
}

HRESULT CopyQualifiedName(std::string_view space, std::string_view name, WCHAR* szName, ULONG cchName,
                          ULONG* pchName, NameLengths* lengths) noexcept
{
    // A name that fits is measured by decoding it; only one cut short (or not asked for) is measured apart.
    const auto setLength = [&](std::size_t units) {
        // A name lies in a heap of a file below 4 GiB; its length is capped all the same.
        if (pchName)
            *pchName = static_cast<ULONG>(std::min<std::size_t>(units, 0xFFFFFFFEu) + 1);
    };
    const auto measured = [&] { return (space.empty() ? 0 : Length(space, lengths) + 1) + Length(name, lengths); };
    if (!szName || cchName == 0) {
        setLength(measured());
        return szName ? CLDB_S_TRUNCATION : S_OK;
    }
    const std::size_t room = cchName - 1;
    std::size_t written = 0;
    bool complete = true;
    if (!space.empty()) {
        complete = Append(space, szName, room, written) && written < room;
        if (complete)
            szName[written++] = u'.';
    }
    if (complete)
        complete = Append(name, szName, room, written);
    szName[written] = u'\0';
    setLength(complete ? written : measured());
    return complete ? S_OK : CLDB_S_TRUNCATION;
}

HRESULT CopyName(std::string_view name, WCHAR* szName, ULONG cchName, ULONG* pchName, NameLengths* lengths) noexcept
{
    return CopyQualifiedName({}, name, szName, cchName, pchName, lengths);
}

} // namespace Orvendal::Reader
