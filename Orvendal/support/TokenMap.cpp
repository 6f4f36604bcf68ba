#include "Orvendal/support/TokenMap.h"

namespace Orvendal {

// Kept at most half full, so that every probe meets a free slot soon.
void TokenMap::Insert(mdToken token, std::uint32_t value)
{
    if (2 * (m_Count + 1) > m_Slots.size()) {
        std::vector<Slot> old(m_Slots.empty() ? 16 : 2 * m_Slots.size());
        old.swap(m_Slots);
        m_Count = 0;
        for (const Slot& slot : old)
            if (slot.value != kFree)
                Insert(slot.token, slot.value);
    }
    std::size_t i = Home(token);
    while (m_Slots[i].value != kFree)
        i = (i + 1) & Mask();
    m_Slots[i] = {token, value};
    ++m_Count;
}

void TokenMap::Clear() noexcept
{
    m_Slots.clear();
    m_Count = 0;
}

} // namespace Orvendal
