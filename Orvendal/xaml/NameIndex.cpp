#include "Orvendal/xaml/NameIndex.h"

#include <functional>
#include <utility>

namespace Orvendal::Xaml {

void NameIndex::Reserve(std::size_t count)
{
    m_Entries.reserve(count);
    // Doubling from 16 keeps the size a power of two: a count of 100 gives 256.
    std::size_t slotCount = 16;
    while (slotCount < count * 2)
        slotCount *= 2;
    if (slotCount > m_Slots.size())
        Grow(slotCount);
}

void NameIndex::Add(std::string_view name, std::size_t number)
{
    // Kept at most half full, so that a probe ends soon at a free slot.
    if ((m_Entries.size() + 1) * 2 > m_Slots.size())
        Grow(m_Slots.empty() ? 16 : m_Slots.size() * 2);
    const std::size_t hash = std::hash<std::string_view>{}(name);
    const std::size_t slot = SlotOf(name, hash);
    if (m_Slots[slot] != 0)
        return;
    m_Entries.push_back(
        Entry{name.data(), static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(number)});
    m_Slots[slot] = static_cast<std::uint32_t>(m_Entries.size());
}

std::size_t NameIndex::Find(std::string_view name) const noexcept
{
    if (m_Slots.empty())
        return kNone;
    const std::uint32_t held = m_Slots[SlotOf(name, std::hash<std::string_view>{}(name))];
    return held == 0 ? kNone : m_Entries[held - 1].number;
}

std::size_t NameIndex::SlotOf(std::string_view name, std::size_t hash) const noexcept
{
    const std::size_t mask = m_Slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t held = m_Slots[slot];
        if (held == 0)
            return slot;
        const Entry& entry = m_Entries[held - 1];
        if (entry.Name() == name)
            return slot;
    }
}

void NameIndex::Grow(std::size_t slotCount)
{
    std::vector<std::uint32_t> slots(slotCount, 0);
    const std::size_t mask = slotCount - 1;
    for (std::size_t i = 0; i < m_Entries.size(); ++i) {
        std::size_t slot = std::hash<std::string_view>{}(m_Entries[i].Name()) & mask;
        while (slots[slot] != 0)
            slot = (slot + 1) & mask;
        slots[slot] = static_cast<std::uint32_t>(i + 1);
    }
    m_Slots = std::move(slots);
}

} // namespace Orvendal::Xaml
