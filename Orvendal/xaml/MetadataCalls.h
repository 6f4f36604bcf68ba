#pragma once

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/Utf8.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Orvendal::Xaml {

// The layer's calls never throw: each returns the failing HRESULT for the type's error list.

// Appends every token of an enumeration, request(HCORENUM*, mdToken[], ULONG cMax, ULONG* pcTokens), to out,
// closing the handle on every way out.
template <class Interface, class Request>
HRESULT CollectTokens(Interface* pInterface, Request request, std::vector<mdToken>& out)
{
    constexpr ULONG kBatch = 64;
    HCORENUM hEnum = nullptr;
    mdToken tokens[kBatch];
    HRESULT hr = S_OK;
    for (;;) {
        ULONG count = 0;
        hr = request(&hEnum, tokens, kBatch, &count);
        if (FAILED(hr) || count == 0)
            break;
        out.insert(out.end(), tokens, tokens + std::min(count, kBatch));
    }
    pInterface->CloseEnum(hEnum);
    return FAILED(hr) ? hr : S_OK;
}

// Reads a name through call(WCHAR* szName, ULONG cchName, ULONG* pchName) into UTF-8. A long name is read
// again into a buffer of its full length, and the length the interface reports is taken over the first
// U+0000, which belongs to the name.
template <class Call>
HRESULT ReadName(Call call, std::string& utf8)
{
    WCHAR small[256];
    ULONG length = 0;
    HRESULT hr = call(small, ULONG{256}, &length);
    if (FAILED(hr))
        return hr;
    if (hr != CLDB_S_TRUNCATION) {
        utf8 = Utf16ToUtf8(std::u16string_view(small, length == 0 ? 0 : std::min<ULONG>(length - 1, 255)));
        return S_OK;
    }
    std::u16string large(length, u'\0');
    ULONG again = 0;
    hr = call(large.data(), length, &again);
    if (FAILED(hr))
        return hr;
    large.resize(again == 0 ? 0 : std::min<ULONG>(again - 1, length - 1));
    utf8 = Utf16ToUtf8(large);
    return S_OK;
}

} // namespace Orvendal::Xaml
