#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/HRX.h"

#include <algorithm>
#include <span>

namespace Orvendal {

// The enumeration protocol every loading step follows: batches of at most 10 tokens into a fixed array,
// each request through HRX, until a batch comes back with a count of 0. The handle is closed with the
// interface that opened it on every way out, also when a failure ends the enumeration early, so that a
// failed load leaves no handle behind.
//
// request(HCORENUM*, mdToken[], ULONG cMax, ULONG* pcTokens) makes one batch request; visitBatch receives
// each batch's tokens as a std::span and may throw, which ends the enumeration.
template <class Interface, class Request, class VisitBatch>
void EnumerateBatches(Interface* pInterface, Request request, VisitBatch visitBatch)
{
    constexpr ULONG kBatchSize = 10;

    class Handle {
    public:
        explicit Handle(Interface* pOwner) noexcept : m_pOwner(pOwner) {}
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle() { m_pOwner->CloseEnum(m_hEnum); }
        HCORENUM* Address() noexcept { return &m_hEnum; }

    private:
        Interface* m_pOwner;
        HCORENUM m_hEnum = nullptr;
    };

    Handle handle(pInterface);
    mdToken tokens[kBatchSize];
    HRX hr;
    for (;;) {
        ULONG count = 0;
        hr = request(handle.Address(), tokens, kBatchSize, &count);
        if (count == 0)
            return;
        // A count above the array's size would be the interface's fault; nothing past the array is read.
        visitBatch(std::span<const mdToken>(tokens, std::min(count, kBatchSize)));
    }
}

// The same, with visit(mdToken) called for each token in turn.
template <class Interface, class Request, class Visit>
void EnumerateTokens(Interface* pInterface, Request request, Visit visit)
{
    EnumerateBatches(pInterface, request, [&](std::span<const mdToken> batch) {
        for (const mdToken token : batch)
            visit(token);
    });
}

} // namespace Orvendal
