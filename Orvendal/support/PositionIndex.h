#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Orvendal {

// A hash index over positions in a sequence its owner keeps: open addressing with linear probing, each
// slot holding a key's position and a 32-bit fold of its hash. The owner's predicate decides which
// position holds the key, so keys are never copied into the index and an insertion allocates only when
// the table grows.
class PositionIndex {
public:
    // The position whose key has this hash and satisfies isKey(position), if any.
    template <class IsKey>
    std::optional<std::uint32_t> Find(std::size_t hash, IsKey isKey) const
    {
        if (m_Slots.empty())
            return std::nullopt;
        const std::uint32_t folded = Fold(hash);
        for (std::size_t i = folded & Mask();; i = (i + 1) & Mask()) {
            const Slot& slot = m_Slots[i];
            if (slot.position == kFree)
                return std::nullopt;
            if (slot.hash == folded && isKey(slot.position))
                return slot.position;
        }
    }

    // Makes room for one more key, so that the Insert after it cannot fail.
    void Reserve();
    // Files a key not yet present; Reserve must have been called since the last Insert.
    void Insert(std::size_t hash, std::uint32_t position) noexcept;
    void Clear() noexcept;
    bool Empty() const noexcept { return m_Count == 0; }

private:
    static constexpr std::uint32_t kFree = UINT32_MAX;

    // The folded hash picks the slot by its low bits and, kept in the slot, rules out most other keys
    // there without asking the owner; it also lets the table grow without the keys.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = kFree;
    };

    static std::uint32_t Fold(std::size_t hash) noexcept
    {
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) ^ static_cast<std::uint64_t>(hash) >> 32);
    }
    std::size_t Mask() const noexcept { return m_Slots.size() - 1; }

    std::vector<Slot> m_Slots;
    std::size_t m_Count = 0;
};

} // namespace Orvendal
