#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace Orvendal {

// Memory for objects made with std::allocate_shared, carved from blocks of one allocation each, so that
// a scope of many thousand types allocates and frees a few hundred times instead of once per type. Each
// object keeps its own control block: it dies when its own last owner goes, and a weak reference to it
// expires then, as with std::make_shared. A block is freed once every object carved from it has been
// freed and the pool has moved past it; an object held after its scope is gone keeps its block's memory.
//
// The pool itself is used by one thread, while loading; an object's memory may be freed on any thread
// and after the pool is gone, since each piece points back at its block.
class BlockPool {
public:
    explicit BlockPool(std::size_t blockBytes) noexcept
        : m_BlockBytes(blockBytes)
    {
    }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool() { Leave(); }

    // bytes, aligned for any object up to std::max_align_t; a piece larger than a block gets one of its own.
    void* Allocate(std::size_t bytes)
    {
        const std::size_t needed = kHeader + Round(bytes);
        if (m_pBlock == nullptr || static_cast<std::size_t>(m_pEnd - m_pNext) < needed)
            Enter(needed);
        std::byte* const piece = m_pNext;
        m_pNext += needed;
        ++m_Carved;
        *reinterpret_cast<Block**>(piece) = m_pBlock;
        return piece + kHeader;
    }

    static void Deallocate(void* p) noexcept
    {
        Release(*reinterpret_cast<Block**>(static_cast<std::byte*>(p) - kHeader));
    }

private:
    // The count is the block's pieces still allocated. While the pool carves from a block it counts the
    // pieces on its own, without an atomic operation each, and the block's count stands kCarving above
    // what it will be, minus the pieces freed meanwhile, so that it cannot reach zero before the pool
    // leaves and settles it.
    static constexpr std::size_t kCarving = std::size_t{1} << (sizeof(std::size_t) * 8 - 2);
    struct alignas(std::max_align_t) Block {
        std::atomic<std::size_t> live{kCarving};
    };
    static constexpr std::size_t kHeader = alignof(std::max_align_t);

    static constexpr std::size_t Round(std::size_t bytes) noexcept { return (bytes + kHeader - 1) / kHeader * kHeader; }

    void Enter(std::size_t needed)
    {
        const std::size_t payload = needed > m_BlockBytes ? needed : m_BlockBytes;
        void* const memory = ::operator new(sizeof(Block) + payload);
        Leave();
        m_pBlock = ::new (memory) Block;
        m_pNext = reinterpret_cast<std::byte*>(m_pBlock + 1);
        m_pEnd = m_pNext + payload;
    }

    void Leave() noexcept
    {
        if (m_pBlock != nullptr)
            Release(m_pBlock, kCarving - m_Carved);
        m_pBlock = nullptr;
        m_Carved = 0;
    }

    static void Release(Block* pBlock, std::size_t count = 1) noexcept
    {
        if (pBlock->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
            pBlock->~Block();
            ::operator delete(pBlock);
        }
    }

    std::size_t m_BlockBytes;
    Block* m_pBlock = nullptr;
    std::size_t m_Carved = 0;
    std::byte* m_pNext = nullptr;
    std::byte* m_pEnd = nullptr;
};

// The allocator std::allocate_shared is given to carve from a pool. A copy outlives the pool inside each
// control block, where it only frees, which needs no pool.
template <class T>
class PoolAllocator {
public:
    using value_type = T;

    explicit PoolAllocator(BlockPool& pool) noexcept
        : m_pPool(&pool)
    {
    }
    template <class U>
    PoolAllocator(const PoolAllocator<U>& other) noexcept
        : m_pPool(other.m_pPool)
    {
    }

    T* allocate(std::size_t n)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        return static_cast<T*>(m_pPool->Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { BlockPool::Deallocate(p); }

    template <class U>
    bool operator==(const PoolAllocator<U>& other) const noexcept
    {
        return m_pPool == other.m_pPool;
    }

private:
    template <class U>
    friend class PoolAllocator;

    BlockPool* m_pPool;
};

} // namespace Orvendal
