#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

namespace {

constexpr const char* kProbeChildVariable = "TARVISK_HEAP_TUNABLES_PROBE";

// Runs this test program again with the given tunables (none when empty), the probe alone; answers what it printed.
std::string probeInChild(const std::string& tunables) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return "no /proc/self/exe";
    self[length] = '\0';
    const std::string command = "env -u GLIBC_TUNABLES " +
                                (tunables.empty() ? "" : "GLIBC_TUNABLES=" + tunables + " ") + kProbeChildVariable +
                                "=1 '" + self + "' --gtest_filter=EngineMemory.ProbeInAChildProcess 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return "popen failed";
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), child)) output += buffer;
    pclose(child);
    return output;
}

}  // namespace

// Only in the child started below: prints what the probe answers in a process started with the tunables given.
TEST(EngineMemory, ProbeInAChildProcess) {
    if (!std::getenv(kProbeChildVariable)) GTEST_SKIP() << "run by HeapTunablesKeepABatchInTheThreadsCache";
    std::printf("tunables in effect: %d\n", runtimeHeapTunablesInEffect() ? 1 : 0);
}

// The tunables the launchers give the game make a thread keep a batch of a thousand freed blocks of its own (no
// misspelt name, which glibc would ignore), and the probe the benchmark trusts tells them from glibc's defaults.
TEST(EngineMemory, HeapTunablesKeepABatchInTheThreadsCache) {
    if (!runtimeHeapConfigured()) GTEST_SKIP() << "the C runtime's allocator is replaced (a sanitizer's)";
    const struct {
        std::string tunables;
        const char* expected;
    } cases[] = {
        {kRuntimeHeapTunables, "tunables in effect: 1"},
        {"", "tunables in effect: 0"},
        {"glibc.malloc.tcache_count=100", "tunables in effect: 0"},
        {"glibc.malloc.tcache_count=7:" + std::string(kRuntimeHeapTunables), "tunables in effect: 1"},
    };
    for (const auto& c : cases) {
        const std::string output = probeInChild(c.tunables);
        EXPECT_NE(output.find(c.expected), std::string::npos) << "GLIBC_TUNABLES=" << c.tunables << ":\n" << output;
    }
}
