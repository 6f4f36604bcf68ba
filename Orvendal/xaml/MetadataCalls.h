#pragma once

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/Types.h"
#include "Orvendal/model/NameBuffer.h"
#include "Orvendal/support/Utf8.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace Orvendal::Xaml {

// The layer's calls never throw: each returns the failing HRESULT for the type's error list.

// Every token of an enumeration, request(HCORENUM*, mdToken[], ULONG cMax, ULONG* pcTokens), read in batches
// with the handle closed on every way out; those of a short one, as most are, without the heap.
class TokenList {
public:
    template <class Interface, class Request>
    HRESULT Collect(Interface* pInterface, Request request)
    {
        HCORENUM hEnum = nullptr;
        HRESULT hr = S_OK;
        m_Count = 0;
        m_More.clear();
        for (;;) {
            ULONG count = 0;
            const bool inside = m_More.empty() && kInline - m_Count >= kBatch;
            mdToken* batch = inside ? m_Inline + m_Count : m_Batch;
            hr = request(&hEnum, batch, kBatch, &count);
            if (FAILED(hr) || count == 0)
                break;
            count = std::min(count, kBatch);
            if (inside) {
                m_Count += count;
                continue;
            }
            if (m_More.empty())
                m_More.assign(m_Inline, m_Inline + m_Count);
            m_More.insert(m_More.end(), batch, batch + count);
        }
        pInterface->CloseEnum(hEnum);
        return FAILED(hr) ? hr : S_OK;
    }

    std::span<const mdToken> Tokens() const noexcept
    {
        return m_More.empty() ? std::span<const mdToken>(m_Inline, m_Count) : std::span<const mdToken>(m_More);
    }

private:
    static constexpr ULONG kBatch = 64;
    static constexpr std::size_t kInline = 4 * kBatch;
    mdToken m_Inline[kInline];
    mdToken m_Batch[kBatch];
    std::size_t m_Count = 0;
    std::vector<mdToken> m_More;
};

// Reads names through call(WCHAR* szName, ULONG cchName, ULONG* pchName), as UTF-16 views valid until the
// next read. A long name is read again into a buffer of its full length up to the model's name buffer, and
// cut there as the model cuts it: only a crafted file has longer names, and one whose rows all share a huge
// name must not cost each row its whole length. The length the interface reports is taken over the first
// U+0000, which belongs to the name.
class NameReader {
public:
    template <class Call>
    HRESULT Read(Call call, std::u16string_view& name)
    {
        ULONG length = 0;
        HRESULT hr = call(m_Small, kSmall, &length);
        if (FAILED(hr))
            return hr;
        if (hr != CLDB_S_TRUNCATION) {
            name = std::u16string_view(m_Small, length == 0 ? 0 : std::min<ULONG>(length - 1, kSmall - 1));
            return S_OK;
        }
        const ULONG capacity = std::clamp<ULONG>(length, 1, NameBuffer::kLength);
        m_Large.assign(capacity, u'\0');
        ULONG again = 0;
        hr = call(m_Large.data(), capacity, &again);
        if (FAILED(hr))
            return hr;
        name = std::u16string_view(m_Large.data(), again == 0 ? 0 : std::min<ULONG>(again - 1, capacity - 1));
        return S_OK;
    }

private:
    static constexpr ULONG kSmall = 256;
    WCHAR m_Small[kSmall];
    std::u16string m_Large;
};

// The same, into UTF-8.
template <class Call>
HRESULT ReadName(Call call, std::string& utf8)
{
    NameReader reader;
    std::u16string_view name;
    const HRESULT hr = reader.Read(call, name);
    if (SUCCEEDED(hr))
        utf8 = Utf16ToUtf8(name);
    return hr;
}

} // namespace Orvendal::Xaml
