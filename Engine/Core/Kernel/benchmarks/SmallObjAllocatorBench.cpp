// The pooled allocator against glibc malloc, mimalloc and jemalloc, for the
// node sizes it serves, on one thread and on four threads sharing one pool.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/EngineMemory.h"
#include "Kernel/SmallObjAllocator.h"
#include "PeerTiming.h"

namespace {

// jemalloc keeps its thread data in the static TLS block, which a library opened at run time may use only when
// glibc reserves room for it; and the engine's heap is measured with the tunables the game's launchers give it
// (kRuntimeHeapTunables). glibc reads both only as the process starts, so without them the program starts itself
// again, once, with them added to whatever tunables it was given.
constexpr const char* kTlsTunable = "glibc.rtld.optional_static_tls=16384";

const bool g_restartedWithTunables = [] {
    const char* now = std::getenv("GLIBC_TUNABLES");
    std::string wanted = now ? now : "";
    for (const char* tunable : {kTlsTunable, kRuntimeHeapTunables}) {
        if (wanted.find(tunable) != std::string::npos) continue;
        if (!wanted.empty()) wanted.push_back(':');
        wanted.append(tunable);
    }
    if (now && wanted == now) return true;
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<char*> argv;
    for (std::size_t i = 0; i < all.size(); i += std::strlen(all.c_str() + i) + 1)
        argv.push_back(const_cast<char*>(all.c_str() + i));
    argv.push_back(nullptr);
    setenv("GLIBC_TUNABLES", wanted.c_str(), 1);
    execv("/proc/self/exe", argv.data());
    return false;  // exec failed: jemalloc is reported missing below, the heap's tunables not in effect
}();

using MallocFn = void* (*)(std::size_t);
using FreeFn = void (*)(void*);
using MallocxFn = void* (*)(std::size_t, int);
using DallocxFn = void (*)(void*, int);

struct Peers {
    MallocFn miMalloc = peer::privateSymbol<MallocFn>("libmimalloc.so.2", "mi_malloc");
    FreeFn miFree = peer::privateSymbol<FreeFn>("libmimalloc.so.2", "mi_free");
    MallocxFn jeMallocx = peer::privateSymbol<MallocxFn>("libjemalloc.so.2", "mallocx");
    DallocxFn jeDallocx = peer::privateSymbol<DallocxFn>("libjemalloc.so.2", "dallocx");
};

const Peers& peers() {
    static const Peers p;
    return p;
}

constexpr int kPairsPerThread = 200000;
// Every allocator runs its patterns this many times a row. Left to the library, the count of runs followed the
// engine's time alone (the manual time), and the slower peers ran as often again: the table took minutes.
constexpr int kRunsPerAllocator = 5;
constexpr int kBatch = 1000;
constexpr int kBatchesPerThread = 100;

enum Pattern { PAIR = 0, BATCH = 1 };

// Threads that live for the whole row and run each pattern run when released, as the game's worker threads live
// for the whole game. A thread made afresh for every run measured glibc handing a dead thread's arena to the next:
// the dead thread's cache is freed into the arena, and the next thread's first batch, carved from the same memory,
// finds the cache's marks still in its blocks and takes each free for a double free to be checked, walking its
// whole cache (a batch's worth of steps for every block of its first batch).
class ThreadTeam {
public:
    explicit ThreadTeam(int threads) {
        for (int t = 0; t < threads; ++t) pool_.emplace_back([this, t] { serve(t); });
    }
    ~ThreadTeam() {
        stop_.store(true, std::memory_order_release);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        generation_.notify_all();
        for (auto& th : pool_) th.join();
    }
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    // Runs work(threadIndex) on every thread released together; answers the wall time until the last finished.
    double secondsOf(std::function<void(int)> work) {
        work_ = std::move(work);
        busy_.store(static_cast<int>(pool_.size()), std::memory_order_relaxed);
        const auto t0 = std::chrono::steady_clock::now();
        generation_.fetch_add(1, std::memory_order_acq_rel);
        generation_.notify_all();
        for (int left; (left = busy_.load(std::memory_order_acquire)) != 0;) busy_.wait(left);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

private:
    void serve(int index) {
        unsigned seen = 0;
        for (;;) {
            // Asleep between runs, so that a waiting thread takes no time from the working ones on a shared core.
            generation_.wait(seen, std::memory_order_acquire);
            seen = generation_.load(std::memory_order_acquire);
            if (stop_.load(std::memory_order_acquire)) return;
            work_(index);
            if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
        }
    }

    std::vector<std::thread> pool_;
    std::function<void(int)> work_;
    std::atomic<unsigned> generation_{0};
    std::atomic<int> busy_{0};
    std::atomic<bool> stop_{false};
};

// One pattern run with the given allocate/free on one thread.
template <typename Alloc, typename Free>
void pattern(int kind, std::size_t size, Alloc&& alloc, Free&& release) {
    if (kind == PAIR) {
        for (int i = 0; i < kPairsPerThread; ++i) {
            void* p = alloc(size);
            benchmark::DoNotOptimize(p);
            release(p, size);
        }
        return;
    }
    std::vector<void*> blocks(kBatch);
    for (int b = 0; b < kBatchesPerThread; ++b) {
        for (auto& p : blocks) p = alloc(size);
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks) release(p, size);
    }
}

// Args: pattern, block size, threads. All threads share the one pool, built
// as the container adapter builds it (64 blocks a page, one size step).
void BM_SmallObjVsPeers(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::size_t size = static_cast<std::size_t>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    const Peers& p = peers();
    if (!p.miMalloc || !p.miFree || !p.jeMallocx || !p.jeDallocx) {
        state.SkipWithError("mimalloc or jemalloc not found");
        return;
    }
    SmallObjAllocator pool(64 * size, size, size);
    peer::Comparison cmp(state, {"glibc", "mimalloc", "jemalloc"});
    auto run = [&](auto&& alloc, auto&& release) {
        return peer::parallelSecondsOf(threads, [&](int) { pattern(kind, size, alloc, release); });
    };
    for (auto _ : state) {
        cmp.engine(run([&](std::size_t n) { return pool.Allocate(n, false); },
                       [&](void* q, std::size_t n) { pool.Deallocate(q, n); }));
        cmp.peer(0, run([](std::size_t n) { return std::malloc(n); }, [](void* q, std::size_t) { std::free(q); }));
        cmp.peer(1, run([&](std::size_t n) { return p.miMalloc(n); }, [&](void* q, std::size_t) { p.miFree(q); }));
        cmp.peer(
            2, run([&](std::size_t n) { return p.jeMallocx(n, 0); }, [&](void* q, std::size_t) { p.jeDallocx(q, 0); }));
    }
    const double pairs = static_cast<double>(threads) * (kind == PAIR ? kPairsPerThread : kBatch * kBatchesPerThread);
    // Per pair of the whole run (wall time over all threads' pairs).
    cmp.report(pairs);
}

void allocatorArgs(benchmark::internal::Benchmark* b) {
    for (int kind : {PAIR, BATCH})
        for (int size : {12, 16, 24, 32, 36, 64, 128})
            for (int threads : {1, 4}) b->Args({kind, size, threads});
}

// The engine's C runtime allocation (engineMalloc, the runtime's malloc with the heap settings made at start-up
// and the tunables the game's launchers give it) against mimalloc, in the same patterns. Goal: at most 2x mimalloc
// in every batch row, which needs the batches to stay in user space (without the settings each freed batch went
// back to the kernel: 10-14x) and in the thread's own cache (without the tunables, past its seventh block each
// free and every eighth allocation went to the arena's shared bins: 4-5x). Threads live for the whole row.
void BM_EngineMallocVsMimalloc(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::size_t size = static_cast<std::size_t>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    const Peers& p = peers();
    if (!p.miMalloc || !p.miFree) {
        state.SkipWithError("mimalloc not found");
        return;
    }
    if (!runtimeHeapConfigured()) {
        state.SkipWithError("the C runtime did not take the heap settings");
        return;
    }
    static const bool tunables = runtimeHeapTunablesInEffect();
    if (!tunables) {
        state.SkipWithError(
            "the C runtime's thread cache does not hold a batch: GLIBC_TUNABLES lacks the game's "
            "heap tunables");
        return;
    }
    constexpr int kTag = 0;
    peer::Comparison cmp(state, {"mimalloc"});
    std::unique_ptr<ThreadTeam> team = threads > 1 ? std::make_unique<ThreadTeam>(threads) : nullptr;
    auto run = [&](auto&& alloc, auto&& release) {
        if (!team) return peer::secondsOf([&] { pattern(kind, size, alloc, release); });
        return team->secondsOf([&](int) { pattern(kind, size, alloc, release); });
    };
    auto engineRun = [&] {
        return run([](std::size_t n) { return engineMalloc(kTag, n); },
                   [](void* q, std::size_t) { engineFree(kTag, q); });
    };
    auto mimallocRun = [&] {
        return run([&](std::size_t n) { return p.miMalloc(n); }, [&](void* q, std::size_t) { p.miFree(q); });
    };
    // Untimed, once each: the team's threads take their arenas and fill their caches, as a worker thread does in
    // its first frames.
    engineRun();
    mimallocRun();
    for (auto _ : state) {
        cmp.engine(engineRun());
        cmp.peer(0, mimallocRun());
    }
    const double pairs = static_cast<double>(threads) * (kind == PAIR ? kPairsPerThread : kBatch * kBatchesPerThread);
    cmp.report(pairs);
}

}  // namespace

BENCHMARK(BM_EngineMallocVsMimalloc)
    ->Apply(allocatorArgs)
    ->UseManualTime()
    ->Iterations(kRunsPerAllocator)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallObjVsPeers)
    ->Apply(allocatorArgs)
    ->UseManualTime()
    ->Iterations(kRunsPerAllocator)
    ->Unit(benchmark::kMillisecond);
