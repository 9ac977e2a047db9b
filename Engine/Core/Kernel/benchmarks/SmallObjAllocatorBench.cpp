// The pooled allocator against the system allocator, for the node sizes of
// the engine's queues and lists (12 to 36 bytes on the original, 24 for a
// pointer list node here).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <new>
#include <vector>

#include "Core/Kernel/SmallObjAllocator.h"

namespace {
// One allocator per node size, as the container adapter keeps them.
SmallObjAllocator& poolFor(std::size_t size) {
    static SmallObjAllocator pools[] = {
        {64 * 12, 12, 12}, {64 * 16, 16, 16}, {64 * 24, 24, 24}, {64 * 28, 28, 28}, {64 * 36, 36, 36}};
    switch (size) {
    case 12: return pools[0];
    case 16: return pools[1];
    case 24: return pools[2];
    case 28: return pools[3];
    default: return pools[4];
    }
}

constexpr int kBatch = 1000;

// Allocate a batch of nodes, then free them in allocation order (a queue's pattern).
void BM_SmallObj_Batch(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    SmallObjAllocator& pool = poolFor(size);
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (auto& p : blocks) p = pool.Allocate(size, false);
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks) pool.Deallocate(p, size);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_System_Batch(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (auto& p : blocks) p = ::operator new(size);
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks) ::operator delete(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// One node in, one node out.
void BM_SmallObj_Pair(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    SmallObjAllocator& pool = poolFor(size);
    for (auto _ : state) {
        void* p = pool.Allocate(size, false);
        benchmark::DoNotOptimize(p);
        pool.Deallocate(p, size);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_System_Pair(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* p = ::operator new(size);
        benchmark::DoNotOptimize(p);
        ::operator delete(p);
    }
    state.SetItemsProcessed(state.iterations());
}
}  // namespace

BENCHMARK(BM_SmallObj_Batch)->Arg(12)->Arg(16)->Arg(24)->Arg(28)->Arg(36);
BENCHMARK(BM_System_Batch)->Arg(12)->Arg(16)->Arg(24)->Arg(28)->Arg(36);
BENCHMARK(BM_SmallObj_Pair)->Arg(24);
BENCHMARK(BM_System_Pair)->Arg(24);
// Threads share the one pool of a size, as the queues' producers and consumers do.
BENCHMARK(BM_SmallObj_Batch)->Arg(24)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_System_Batch)->Arg(24)->Threads(2)->Threads(4)->UseRealTime();
