#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>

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
