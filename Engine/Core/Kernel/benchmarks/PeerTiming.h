// Side-by-side timing of the engine's code and a peer library in one
// benchmark: each iteration runs both on the same input and the counters show
// the time of each and "vs_<peer>" = peer time / engine time (1.0 is equal
// speed, above 1 the engine is faster).
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace peer {

inline double secondsOf(auto&& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs work(threadIndex) on `threads` threads released together; answers the
// wall time from the release until the last one finished.
inline double parallelSecondsOf(int threads, auto&& work) {
    if (threads <= 1) return secondsOf([&] { work(0); });
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            work(t);
        });
    }
    while (ready.load() != threads) std::this_thread::yield();
    const auto t0 = std::chrono::steady_clock::now();
    go.store(true, std::memory_order_release);
    for (auto& th : pool) th.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Accumulates the engine's time and each peer's over the iterations.
class Comparison {
public:
    Comparison(benchmark::State& state, std::vector<std::string> peers)
        : state_(state), names_(std::move(peers)), peerSeconds_(names_.size(), 0.0) {}

    // The engine's time of one iteration; it is also the benchmark's own time.
    void engine(double seconds) {
        engineSeconds_ += seconds;
        state_.SetIterationTime(seconds);
    }
    void peer(std::size_t index, double seconds) { peerSeconds_[index] += seconds; }

    // items: work units per iteration (pairs, keys, bytes...), for the per-unit times.
    void report(double itemsPerIteration, const char* unit = "ns") {
        const double iterations = static_cast<double>(state_.iterations());
        if (iterations == 0 || engineSeconds_ == 0) return;
        const double scale = (unit[0] == 'm' ? 1e3 : 1e9) / (iterations * itemsPerIteration);
        state_.counters[std::string("engine_") + unit] = engineSeconds_ * scale;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            state_.counters[names_[i] + "_" + unit] = peerSeconds_[i] * scale;
            state_.counters["vs_" + names_[i]] = peerSeconds_[i] / engineSeconds_;
        }
    }

private:
    benchmark::State& state_;
    std::vector<std::string> names_;
    std::vector<double> peerSeconds_;
    double engineSeconds_ = 0;
};

// A function of a shared library opened privately (RTLD_LOCAL), so that a
// library which also defines malloc and free does not replace them for the
// whole process; only the calls made through these pointers reach it.
template <typename Fn>
Fn privateSymbol(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace peer
