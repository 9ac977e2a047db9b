#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <vector>

#include "Kernel/EngineMemory.h"

// A large block freed and taken again is the heap's, not a mapping made and unmapped each time (whose pages fault
// in afresh at every allocation).
TEST(EngineMemory, LargeBlocksComeFromTheHeapNotMappingsOfTheirOwn) {
    if (!runtimeHeapConfigured()) GTEST_SKIP() << "the C runtime's allocator is replaced (a sanitizer's)";
    for (const size_t size : {size_t{256} << 10, size_t{1} << 20, size_t{8} << 20}) {
        const size_t mappedBefore = mallinfo2().hblkhd;
        void* block = engineMalloc(0, size);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, size);
        EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << size << " bytes were mapped on their own";
        engineFree(0, block);
    }
}

// A frame's worth of large blocks freed together stays with the heap: the software rasteriser takes and gives back
// tens of MiB on the draw thread each frame, and a heap that shrank to its threshold each time would take the
// same pages from the kernel again, each faulted in afresh.
TEST(EngineMemory, HeapKeepsAFramesWorthOfFreedBlocksAtItsTop) {
    if (!runtimeHeapConfigured()) GTEST_SKIP() << "the C runtime's allocator is replaced (a sanitizer's)";
    for (const size_t total : {size_t{24} << 20, size_t{64} << 20}) {
        constexpr size_t kBlock = size_t{2} << 20;
        std::vector<void*> blocks;
        for (size_t taken = 0; taken < total; taken += kBlock) {
            void* block = engineMalloc(0, kBlock);
            ASSERT_NE(block, nullptr);
            std::memset(block, 1, kBlock);
            blocks.push_back(block);
        }
        const size_t heapAtPeak = mallinfo2().arena;
        // Newest first, so that each block joins the heap's free top as it goes.
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) engineFree(0, *it);
        EXPECT_GE(mallinfo2().arena + kBlock, heapAtPeak) << (total >> 20) << " MiB freed went back to the kernel";
    }
}
