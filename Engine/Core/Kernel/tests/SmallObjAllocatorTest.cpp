#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <new>
#include <cstring>
#include <list>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "Kernel/SmallObjAllocator.h"
#include "Kernel/SmallObjStlAllocator.h"

namespace {
// Pages of the pools come from the non-throwing operator new; a test can make
// the pages of one size unavailable, as when the heap is exhausted.
std::atomic<std::size_t> g_unavailablePageSize{0};
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (size != 0 && size == g_unavailablePageSize.load()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {
class SmallObjAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // The queue-node settings: one pool of 12-byte blocks, 64 to a chunk.
    SmallObjAllocator alloc_{768, 12, 12};
    const FixedAllocator& pool() const { return *alloc_.poolFor(12); }
};
}  // namespace

TEST_F(SmallObjAllocatorTest, ChunksHold64Blocks) {
    EXPECT_EQ(pool().BlocksPerChunk(), 64);
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) blocks.push_back(alloc_.Allocate(12, false));
    EXPECT_EQ(pool().ChunkCount(), 1u);
    // Blocks are distinct and lie one block size apart in the page.
    std::vector<void*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i) {
        EXPECT_EQ(static_cast<char*>(sorted[i]) - static_cast<char*>(sorted[i - 1]), 12);
    }
    blocks.push_back(alloc_.Allocate(12, false));
    EXPECT_EQ(pool().ChunkCount(), 2u);
    EXPECT_FALSE(alloc_.IsCorrupt());
    for (void* p : blocks) alloc_.Deallocate(p, 12);
    EXPECT_FALSE(alloc_.IsCorrupt());
    // Only one completely free chunk is kept.
    EXPECT_EQ(pool().ChunkCount(), 1u);
}

TEST_F(SmallObjAllocatorTest, EmptyChunkStaysUntilTrim) {
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) blocks.push_back(alloc_.Allocate(12, false));
    for (void* p : blocks) alloc_.Deallocate(p, 12);
    EXPECT_EQ(pool().ChunkCount(), 1u);
    EXPECT_EQ(pool().CountEmptyChunks(), 1u);
    EXPECT_TRUE(alloc_.TrimExcessMemory());
    EXPECT_EQ(pool().ChunkCount(), 0u);
    EXPECT_FALSE(alloc_.TrimExcessMemory());
    EXPECT_FALSE(alloc_.IsCorrupt());
    void* p = alloc_.Allocate(12, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool().ChunkCount(), 1u);
    alloc_.Deallocate(p, 12);
}

TEST_F(SmallObjAllocatorTest, ZeroBytesComeFromTheFirstPool) {
    SmallObjAllocator stepped(256, 32, 8);
    EXPECT_EQ(stepped.poolFor(0), stepped.poolFor(1));
    EXPECT_EQ(stepped.poolFor(0)->BlockSize(), 8u);
    void* p = stepped.Allocate(0, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stepped.poolFor(1)->ChunkCount(), 1u);
    stepped.Deallocate(p, 0);
    EXPECT_FALSE(stepped.IsCorrupt());
}

TEST_F(SmallObjAllocatorTest, SizeStepsPickPools) {
    SmallObjAllocator stepped(256, 32, 8);
    struct Case {
        size_t bytes;
        size_t blockSize;
    } cases[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {31, 32}, {32, 32}};
    for (const auto& c : cases) {
        ASSERT_NE(stepped.poolFor(c.bytes), nullptr) << c.bytes;
        EXPECT_EQ(stepped.poolFor(c.bytes)->BlockSize(), c.blockSize) << c.bytes;
    }
    EXPECT_EQ(stepped.poolFor(33), nullptr);
    // Fewer than 8 blocks fit a page of 256 bytes at 32: raised to 8.
    EXPECT_EQ(stepped.poolFor(32)->BlocksPerChunk(), 8);
    // More than 255 would fit at 1 byte: lowered to 255.
    SmallObjAllocator tiny(4096, 1, 1);
    EXPECT_EQ(tiny.poolFor(1)->BlocksPerChunk(), 255);
}

// Every size, on the locked way and again from the thread's cache, takes a block of its own pool: blocks filled
// to their size all at once keep their bytes, and each goes back to the pool its size names. The steps include
// sizes that are no power of two and steps of 64 KiB.
TEST_F(SmallObjAllocatorTest, EverySizeTakesABlockOfItsOwnPool) {
    struct Case {
        size_t page, most, step;
        std::vector<size_t> sizes;  // empty: every size from 0 to most
    } cases[] = {
        {256, 32, 8, {}},   {768, 36, 12, {}},
        {512, 100, 7, {}},  {1024, 255, 3, {}},
        {4096, 64, 64, {}}, {1u << 19, 4 * 65536, 65536, {1, 65535, 65536, 65537, 131072, 131073, 200000, 4 * 65536}}};
    for (const Case& c : cases) {
        SmallObjAllocator pools(c.page, c.most, c.step);
        std::vector<size_t> sizes = c.sizes;
        if (sizes.empty()) {
            for (size_t n = 0; n <= c.most; ++n) sizes.push_back(n);
        }
        for (int round = 0; round < 2; ++round) {
            std::vector<std::pair<unsigned char*, size_t>> blocks;
            for (size_t n : sizes) {
                auto* p = static_cast<unsigned char*>(pools.Allocate(n, false));
                ASSERT_NE(p, nullptr) << n;
                std::memset(p, static_cast<int>(n % 251), n);
                blocks.emplace_back(p, n);
            }
            for (const auto& [p, n] : blocks) {
                for (size_t k = 0; k < n; ++k) ASSERT_EQ(p[k], n % 251) << "size " << n << " step " << c.step;
            }
            for (const auto& [p, n] : blocks) pools.Deallocate(p, n);
        }
        EXPECT_FALSE(pools.IsCorrupt()) << c.step;
    }
}

TEST_F(SmallObjAllocatorTest, UnknownSizeFreeFindsThePoolOrTheHeap) {
    SmallObjAllocator stepped(256, 32, 8);
    void* small = stepped.Allocate(20, false);
    void* large = stepped.Allocate(33, false);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    std::memset(large, 0xAB, 33);  // a real heap block of that size
    EXPECT_EQ(stepped.poolFor(24)->ChunkCount(), 1u);
    stepped.Deallocate(large);  // in no chunk: back to the heap
    stepped.Deallocate(small);
    EXPECT_EQ(stepped.poolFor(24)->CountEmptyChunks(), 1u);
    EXPECT_FALSE(stepped.IsCorrupt());
    stepped.Deallocate(nullptr);
    stepped.Deallocate(nullptr, 8);
}

TEST_F(SmallObjAllocatorTest, FreedBlocksAreReusedInPlace) {
    void* a = alloc_.Allocate(12, false);
    void* b = alloc_.Allocate(12, false);
    alloc_.Deallocate(a, 12);
    EXPECT_EQ(alloc_.Allocate(12, false), a);
    alloc_.Deallocate(b, 12);
    alloc_.Deallocate(a, 12);
}

// Trimming moves the last chunk into the freed place; the chunk that served
// the last allocation must be followed there, not left past the array.
TEST_F(SmallObjAllocatorTest, TrimKeepsChunkPointersInsideTheArray) {
    std::vector<void*> blocks;
    for (int i = 0; i < 3 * 64; ++i) blocks.push_back(alloc_.Allocate(12, false));
    ASSERT_EQ(pool().ChunkCount(), 3u);
    // Free the whole first chunk (the first 64 blocks come from it).
    for (int i = 0; i < 64; ++i) alloc_.Deallocate(blocks[i], 12);
    blocks.erase(blocks.begin(), blocks.begin() + 64);
    EXPECT_TRUE(alloc_.TrimExcessMemory());
    EXPECT_EQ(pool().ChunkCount(), 2u);
    EXPECT_FALSE(alloc_.IsCorrupt());
    for (int i = 0; i < 100; ++i) {
        void* p = alloc_.Allocate(12, false);
        std::memset(p, 0x5A, 12);
        blocks.push_back(p);
    }
    EXPECT_FALSE(alloc_.IsCorrupt());
    for (void* p : blocks) alloc_.Deallocate(p, 12);
    EXPECT_FALSE(alloc_.IsCorrupt());
    EXPECT_TRUE(alloc_.TrimExcessMemory());
    EXPECT_EQ(pool().ChunkCount(), 0u);
}

TEST_F(SmallObjAllocatorTest, RandomPatternStaysConsistent) {
    SmallObjAllocator stepped(512, 36, 4);
    std::mt19937 random(7);
    std::vector<std::pair<void*, size_t>> live;
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || random() % 3 != 0) {
            const size_t bytes = random() % 40;
            void* p = stepped.Allocate(bytes, false);
            ASSERT_NE(p, nullptr);
            if (bytes) std::memset(p, static_cast<int>(step), bytes);
            live.emplace_back(p, bytes);
        } else {
            const size_t i = random() % live.size();
            if (random() % 2)
                stepped.Deallocate(live[i].first, live[i].second);
            else
                stepped.Deallocate(live[i].first);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 5000 == 0) stepped.TrimExcessMemory();
    }
    EXPECT_FALSE(stepped.IsCorrupt());
    for (auto& [p, bytes] : live) stepped.Deallocate(p, bytes);
    EXPECT_FALSE(stepped.IsCorrupt());
}

TEST_F(SmallObjAllocatorTest, SharedByThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            std::vector<void*> mine;
            for (int i = 0; i < 5000; ++i) {
                void* p = alloc_.Allocate(12, false);
                std::memset(p, t, 12);
                mine.push_back(p);
                if (i % 3 == 0) {
                    alloc_.Deallocate(mine.front(), 12);
                    mine.erase(mine.begin());
                }
            }
            for (void* p : mine) alloc_.Deallocate(p, 12);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(alloc_.IsCorrupt());
    EXPECT_LE(pool().CountEmptyChunks(), 1u);
}

TEST_F(SmallObjAllocatorTest, DoubleFreeStops) {
    EXPECT_DEATH(
        {
            void* p = alloc_.Allocate(12, false);
            alloc_.Deallocate(p, 12);
            alloc_.Deallocate(p, 12);
        },
        "emptyChunk_ != deallocChunk_|!deallocChunk_->HasAvailable\\( numBlocks_ \\)");
}

TEST_F(SmallObjAllocatorTest, ForeignBlockStops) {
    EXPECT_DEATH(
        {
            void* p = alloc_.Allocate(12, false);
            int local = 0;
            alloc_.Deallocate(&local, 12);
            alloc_.Deallocate(p, 12);
            // An optimised build checks a cached block's owner when the cache goes back to the chunks.
            alloc_.TrimExcessMemory();
        },
        "found");
}

TEST_F(SmallObjAllocatorTest, BrokenFreeChainIsCorrupt) {
    EXPECT_DEATH(
        {
            // Chunks of 255 blocks: a thread takes fewer than that into its cache at a time, so the block after
            // the one handed out is still free in its chunk, and its first byte links the chunk's free chain.
            SmallObjAllocator wide(255 * 12, 12, 12);
            unsigned char* p = static_cast<unsigned char*>(wide.Allocate(12, false));
            p[12] = 200;
            wide.IsCorrupt();
        },
        "false");
}

TEST_F(SmallObjAllocatorTest, ZeroAlignmentStops) {
    EXPECT_DEATH({ SmallObjAllocator broken(768, 12, 0); }, "0 != objectAlignSize");
}

TEST(SmallObjStlAllocatorTest, ContainersDrawNodesFromTheirPool) {
    typedef std::array<char, 28> Node;
    SmallObjStlAllocator<Node> nodes;
    SmallObjAllocator& shared = SmallObjStlAllocator<Node>::allocator();
    EXPECT_EQ(shared.GetMaxObjectSize(), 28u);
    EXPECT_EQ(shared.GetAlignment(), 28u);
    EXPECT_EQ(shared.poolFor(28)->BlocksPerChunk(), 64);
    Node* n = nodes.allocate(1);
    EXPECT_GE(shared.poolFor(28)->ChunkCount(), 1u);
    nodes.deallocate(n, 1);

    std::list<int, SmallObjStlAllocator<int>> list;
    for (int i = 0; i < 1000; ++i) list.push_back(i);
    int expected = 0;
    for (int v : list) EXPECT_EQ(v, expected++);
    list.clear();
    EXPECT_TRUE(list.get_allocator() == SmallObjStlAllocator<long>());
}

TEST(SmallObjAllocatorPageFailure, AFailedPageLeavesThePoolUsable) {
    // 8 blocks of 131 bytes to a 1,048-byte page; eight pages fill the chunk
    // array's first capacity, so the ninth would have to grow it.
    SmallObjAllocator alloc(1048, 131, 131);
    const FixedAllocator& pool = *alloc.poolFor(131);
    ASSERT_EQ(pool.BlocksPerChunk(), 8);
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) blocks.push_back(alloc.Allocate(131, false));
    ASSERT_EQ(pool.ChunkCount(), 8u);

    g_unavailablePageSize = 1048;
    EXPECT_EQ(alloc.Allocate(131, false), nullptr);
    EXPECT_THROW(alloc.Allocate(131, true), std::bad_alloc);
    g_unavailablePageSize = 0;
    EXPECT_EQ(pool.ChunkCount(), 8u);
    EXPECT_FALSE(alloc.IsCorrupt());

    // The chunk pointers still designate the chunks: frees find their pages
    // and the pool grows normally again.
    for (size_t i = 0; i < blocks.size(); i += 2) alloc.Deallocate(blocks[i], 131);
    void* again = alloc.Allocate(131, false);
    ASSERT_NE(again, nullptr);
    for (int i = 0; i < 39; ++i) blocks.push_back(alloc.Allocate(131, false));
    EXPECT_EQ(pool.ChunkCount(), 9u);
    EXPECT_FALSE(alloc.IsCorrupt());
    alloc.Deallocate(again, 131);
    for (size_t i = 1; i < 64; i += 2) alloc.Deallocate(blocks[i], 131);
    for (size_t i = 64; i < blocks.size(); ++i) alloc.Deallocate(blocks[i], 131);
    EXPECT_FALSE(alloc.IsCorrupt());
    EXPECT_LE(pool.ChunkCount(), 1u);
}

// Threads allocating and freeing at random, sizes of every pool, a share of
// the blocks freed by another thread than the one that took them: no block is
// ever handed out twice (each keeps the pattern written into it), and once the
// threads have ended every block is back in its chunk, so trimming leaves no
// chunk at all.
TEST(SmallObjAllocatorThreads, CachedBlocksNeverOverlapAndAllComeBack) {
    SmallObjAllocator alloc(512, 64, 8);
    constexpr int kThreads = 4;
    constexpr int kSteps = 20000;
    struct Block {
        unsigned char* p;
        size_t bytes;
        unsigned char mark;
    };
    std::mutex handOverLock;
    std::vector<Block> handOver;  // freed by whichever thread picks them up
    std::atomic<int> broken{0};
    auto check = [&](const Block& b) {
        for (size_t i = 0; i < b.bytes; ++i)
            if (b.p[i] != b.mark) ++broken;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t) + 40);
            std::vector<Block> mine;
            for (int step = 0; step < kSteps; ++step) {
                const unsigned r = rng() % 8;
                if (r < 4 || mine.empty()) {
                    const size_t bytes = 1 + rng() % 64;
                    auto* p = static_cast<unsigned char*>(alloc.Allocate(bytes, false));
                    if (!p) {
                        ++broken;
                        continue;
                    }
                    const auto mark = static_cast<unsigned char>(rng());
                    std::memset(p, mark, bytes);
                    mine.push_back({p, bytes, mark});
                } else {
                    const size_t i = rng() % mine.size();
                    const Block b = mine[i];
                    mine[i] = mine.back();
                    mine.pop_back();
                    check(b);
                    if (r == 7) {
                        std::lock_guard<std::mutex> hold(handOverLock);
                        handOver.push_back(b);
                    } else {
                        alloc.Deallocate(b.p, b.bytes);
                    }
                }
                if (step % 64 == 0) {
                    std::vector<Block> theirs;
                    {
                        std::lock_guard<std::mutex> hold(handOverLock);
                        theirs.swap(handOver);
                    }
                    for (const Block& b : theirs) {
                        check(b);
                        alloc.Deallocate(b.p, b.bytes);
                    }
                }
            }
            for (const Block& b : mine) {
                check(b);
                alloc.Deallocate(b.p, b.bytes);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (const Block& b : handOver) {
        check(b);
        alloc.Deallocate(b.p, b.bytes);
    }
    EXPECT_EQ(broken.load(), 0);
    EXPECT_FALSE(alloc.IsCorrupt());
    alloc.TrimExcessMemory();
    for (size_t bytes = 8; bytes <= 64; bytes += 8) EXPECT_EQ(alloc.poolFor(bytes)->ChunkCount(), 0u) << bytes;
}

// A block freed into a thread's cache and freed again is caught, as a second
// free straight into its chunk is.
TEST(SmallObjAllocatorThreads, SecondFreeIntoTheCacheStops) {
#ifdef NDEBUG
    GTEST_SKIP() << "an optimised build compares a freed block with the last one freed alone";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SmallObjAllocator alloc(768, 12, 12);
            void* keep = alloc.Allocate(12, false);
            void* p = alloc.Allocate(12, false);
            void* q = alloc.Allocate(12, false);
            alloc.Deallocate(p, 12);
            alloc.Deallocate(q, 12);
            alloc.Deallocate(p, 12);  // not the last one freed
            alloc.Deallocate(keep, 12);
        },
        "check failed");
}
