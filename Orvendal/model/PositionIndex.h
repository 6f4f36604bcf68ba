#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Orvendal {

// A hash index over positions in a sequence its owner keeps: open addressing with linear probing, each
// slot holding a key's hash and its position. The owner's predicate decides which position holds the key,
// so keys are never copied into the index and an insertion allocates only when the table grows.
class PositionIndex {
public:
    // The position whose key has this hash and satisfies isKey(position), if any.
    template <class IsKey>
    std::optional<std::uint32_t> Find(std::size_t hash, IsKey isKey) const
    {
        if (m_Slots.empty())
            return std::nullopt;
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const Slot& slot = m_Slots[i];
            if (slot.position == kFree)
                return std::nullopt;
            if (slot.hash == hash && isKey(slot.position))
                return slot.position;
        }
    }

    // Makes room for one more key, so that the Insert after it cannot fail.
    void Reserve();
    // Files a key not yet present; Reserve must have been called since the last Insert.
    void Insert(std::size_t hash, std::uint32_t position) noexcept;
    void Clear() noexcept;

private:
    static constexpr std::uint32_t kFree = UINT32_MAX;

    struct Slot {
        std::size_t hash = 0;
        std::uint32_t position = kFree;
    };

    std::size_t Mask() const noexcept { return m_Slots.size() - 1; }

    std::vector<Slot> m_Slots;
    std::size_t m_Count = 0;
};

} // namespace Orvendal
