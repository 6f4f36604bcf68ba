#pragma once

#include "Orvendal/metadata/Types.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Orvendal {

// A map from tokens to 32-bit values below UINT32_MAX, by open addressing with linear probing: one flat
// array, so that a cache of a hundred thousand tokens costs no allocation per token.
class TokenMap {
public:
    std::optional<std::uint32_t> Find(mdToken token) const noexcept
    {
        if (m_Slots.empty())
            return std::nullopt;
        for (std::size_t i = Home(token);; i = (i + 1) & Mask()) {
            const Slot& slot = m_Slots[i];
            if (slot.value == kFree)
                return std::nullopt;
            if (slot.token == token)
                return slot.value;
        }
    }

    // Files a token not yet present.
    void Insert(mdToken token, std::uint32_t value);
    void Clear() noexcept;

private:
    static constexpr std::uint32_t kFree = UINT32_MAX;

    struct Slot {
        mdToken token = 0;
        std::uint32_t value = kFree;
    };

    // Tokens of one table differ in their low bits only; the multiplication spreads them over the word.
    std::size_t Home(mdToken token) const noexcept
    {
        return static_cast<std::size_t>((token * 0x9E3779B97F4A7C15ull) >> 32) & Mask();
    }
    std::size_t Mask() const noexcept { return m_Slots.size() - 1; }

    std::vector<Slot> m_Slots;
    std::size_t m_Count = 0;
};

} // namespace Orvendal
