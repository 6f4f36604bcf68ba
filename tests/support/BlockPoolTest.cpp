#include "Orvendal/support/BlockPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Orvendal {
namespace {

// Counts the objects alive, so that a test sees each one destroyed when its own last owner goes.
struct Counted {
    Counted(int v, int& counter)
        : value(v),
          alive(counter)
    {
        ++alive;
    }
    ~Counted() { --alive; }
    int value;
    int& alive;
};

TEST(BlockPool, EachObjectLivesAsLongAsItsOwnOwners)
{
    int alive = 0;
    std::vector<std::shared_ptr<Counted>> made;
    std::weak_ptr<Counted> watched;
    {
        // Small blocks, so that the objects spread over several of them.
        BlockPool pool(256);
        for (int i = 0; i < 20; ++i)
            made.push_back(std::allocate_shared<Counted>(PoolAllocator<Counted>(pool), i, alive));
        watched = made[7];
    }
    EXPECT_EQ(alive, 20);
    // An object dies with its last owner though its block lives on, held by its neighbours.
    made[7].reset();
    EXPECT_EQ(alive, 19);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(made[6]->value, 6);
    EXPECT_EQ(made[8]->value, 8);
    // Freed in any order, also after the pool is gone.
    for (std::size_t i = 0; i < made.size(); i += 2)
        made[i].reset();
    made.clear();
    EXPECT_EQ(alive, 0);
}

TEST(BlockPool, APieceLargerThanABlockGetsOneOfItsOwn)
{
    struct Large {
        unsigned char bytes[4096];
    };
    BlockPool pool(64);
    auto large = std::allocate_shared<Large>(PoolAllocator<Large>(pool));
    auto small = std::allocate_shared<int>(PoolAllocator<int>(pool), 5);
    large->bytes[4095] = 1;
    EXPECT_EQ(*small, 5);
    EXPECT_EQ(large->bytes[4095], 1);
}

TEST(BlockPool, AFailingConstructorGivesItsPieceBack)
{
    struct Throwing {
        Throwing() { throw 1; }
    };
    BlockPool pool(256);
    EXPECT_THROW(std::allocate_shared<Throwing>(PoolAllocator<Throwing>(pool)), int);
    EXPECT_EQ(*std::allocate_shared<int>(PoolAllocator<int>(pool), 3), 3);
}

} // namespace
} // namespace Orvendal
