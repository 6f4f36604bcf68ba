#pragma once

#include <cstddef>
#include <memory>
#include <new>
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
        if (!m_Block || m_Block->made == BlockSize)
            m_Block = std::make_shared<Block>();
        Block& block = *m_Block;
        T* const pObject =
            ::new (static_cast<void*>(block.storage + block.made * sizeof(T))) T(std::forward<Args>(args)...);
        ++block.made;
        return std::shared_ptr<T>(m_Block, pObject);
    }

private:
    // The objects lie one after another with nothing beside each: the count says how many were made, in
    // order, so that they are destroyed in the reverse order.
    struct Block {
        // Not defaulted, so that making a block does not clear its storage first.
        Block() noexcept {}
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block()
        {
            while (made > 0) {
                --made;
                std::launder(reinterpret_cast<T*>(storage + made * sizeof(T)))->~T();
            }
        }

        std::size_t made = 0;
        alignas(T) std::byte storage[BlockSize * sizeof(T)];
    };

    std::shared_ptr<Block> m_Block;
};

} // namespace Orvendal
