/*
 * Grows, fills and empties the hash table, whose size is 16 or a doubling of it, so that size
 * minus one serves as the mask that wraps a probe.
 */
#include "Orvendal/support/PositionIndex.h"

namespace Orvendal {

// Kept at most three quarters full, so that every probe meets a free slot soon.
void PositionIndex::Reserve()
{
    // An empty table fails this at once; 16 slots take 12 keys (48 <= 48), and the 13th doubles
    // them.
    if (4 * (m_Count + 1) <= 3 * m_Slots.size())
        return;
    std::vector<Slot> slots(m_Slots.empty() ? 16 : 2 * m_Slots.size());
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : m_Slots) {
        if (slot.position == kFree)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots[i].position != kFree)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
    // Swapped in only when complete, so a failed allocation leaves the old table intact.
    m_Slots.swap(slots);
}

void PositionIndex::Insert(std::size_t hash, std::uint32_t position) noexcept
{
    const std::uint32_t folded = Fold(hash);
    std::size_t i = folded & Mask();
    while (m_Slots[i].position != kFree)
        i = (i + 1) & Mask();
    m_Slots[i] = {folded, position};
    ++m_Count;
}

void PositionIndex::Clear() noexcept
{
    m_Slots.clear();
    m_Count = 0;
}

} // namespace Orvendal
