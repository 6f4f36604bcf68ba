#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace Orvendal {

// Makes objects in blocks of one allocation each: an object's std::shared_ptr shares its block's
// ownership, so that a scope of many thousand properties allocates a few hundred times instead of once per
// property, and frees as seldom. Each object is still disposed on its own; one held after its
// scope is gone keeps the memory of its whole block.
template <class T, std::size_t BlockSize>
class SharedBlocks {
public:
    template <class... Args>
    std::shared_ptr<T> Make(Args&&... args)
    {
        if (m_Used == BlockSize) {
            m_Block = std::make_shared<Block>();
            m_Used = 0;
        }
        std::optional<T>& slot = m_Block->slots[m_Used];
        slot.emplace(std::forward<Args>(args)...);
        ++m_Used;
        return std::shared_ptr<T>(m_Block, &*slot);
    }

private:
    struct Block {
        std::optional<T> slots[BlockSize];
    };

    std::shared_ptr<Block> m_Block;
    std::size_t m_Used = BlockSize;
};

} // namespace Orvendal
