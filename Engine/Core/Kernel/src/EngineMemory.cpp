#include "Kernel/EngineMemory.h"

#include <malloc.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// glibc gives the free top of its heap back to the kernel once more than its trim threshold (128 KiB unless set)
// lies there, so a caller that frees a batch of blocks and allocates it again pays a brk and the page faults each
// time. The heap keeps this much free at its top, and grows by this much more than it is asked for. The software
// rasteriser's vertex and bin memory for a frame runs to tens of MiB, freed at each flush: with less kept here the
// draw thread faulted some 200 pages in again every frame.
constexpr int kHeapTrimThresholdBytes = 128 << 20;
constexpr int kHeapTopPadBytes = 1 << 20;
// Setting the trim threshold also stops glibc raising its mmap threshold as mapped blocks are freed, which would
// leave every block over 128 KiB a mapping of its own, unmapped at its free and page-faulted in again at its next
// allocation (the software rasteriser's buffers, each frame). Blocks up to glibc's largest threshold come from the
// heap and are reused.
constexpr int kHeapMapThresholdBytes = 32 << 20;
// Freed blocks up to this size go to glibc's fast bins, taken back first-in-last-out with no merging with their
// neighbours; larger ones are merged on every free. The default (128 bytes) leaves a 128-byte block a chunk
// of 144 just past it, so a batch of them cost twice the smaller sizes. 160 is the most glibc allows.
constexpr int kFastBlockBytes = 160;

// Set before main, so every thread's arena starts with them.
const bool g_runtime_heap_configured = configureRuntimeHeap();

}  // namespace

namespace {

// Whether glibc's heap is the one malloc draws on: a block too large for the thread's cache is taken from the
// arena, whose bytes in use grow by it. Under ThreadSanitizer mallopt still reaches glibc and answers 1, but the
// sanitizer's allocator serves malloc and the arena never sees the block.
bool runtimeHeapServesMalloc() {
    constexpr size_t kProbeBytes = 4096;
    const size_t inUseBefore = mallinfo2().uordblks;
    void* volatile block = std::malloc(kProbeBytes);
    const bool served = block && mallinfo2().uordblks >= inUseBefore + kProbeBytes;
    std::free(block);
    return served;
}

}  // namespace

bool configureRuntimeHeap() {
    // mallopt answers 1 on success; a replaced allocator (AddressSanitizer's) ignores it and answers 0.
    const bool trim = mallopt(M_TRIM_THRESHOLD, kHeapTrimThresholdBytes) == 1;
    const bool pad = mallopt(M_TOP_PAD, kHeapTopPadBytes) == 1;
    const bool fast = mallopt(M_MXFAST, kFastBlockBytes) == 1;
    const bool map = mallopt(M_MMAP_THRESHOLD, kHeapMapThresholdBytes) == 1;
    return trim && pad && fast && map && runtimeHeapServesMalloc();
}

bool runtimeHeapConfigured() { return g_runtime_heap_configured; }

bool runtimeHeapTunablesInEffect() {
    if (!g_runtime_heap_configured) return false;
    constexpr int kBatch = 1000;
    constexpr size_t kBlockBytes = 16;
    bool held = false;
    // A thread of its own, whose cache starts empty whatever the caller's holds.
    std::thread probe([&] {
        std::vector<void*> blocks(kBatch);
        for (auto& block : blocks) block = std::malloc(kBlockBytes);
        const size_t binnedBefore = mallinfo2().fsmblks;
        for (void* block : blocks) std::free(block);
        // Blocks this small go to the fast bins once the cache is full (a 32-byte chunk each).
        held = mallinfo2().fsmblks - binnedBefore < kBatch * kBlockBytes;
    });
    probe.join();
    return held;
}
