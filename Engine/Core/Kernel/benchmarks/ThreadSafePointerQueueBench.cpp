// The pointer-queue pump against a plain mutex-and-deque queue with a
// condition variable, single-threaded and with producer and consumer threads.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Kernel/ThreadSafePointerQueue.h"

namespace {
// Puts the same load on both queues in two shapes. The single-threaded pair pushes a batch and
// then drains it with pops that do not wait; the threaded pair starts the consumer before the
// producers and ends by count, with no stop signal. PlainQueue keeps one mutex around its deque,
// and its waiting pop sleeps until a push signals. Items are made-up addresses that are passed
// along and counted, not dereferenced here.
class PlainQueue {
public:
    void push(void* item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(item);
        }
        // Signalled after the lock's scope has closed, so the woken consumer does not run straight
        // into a mutex the pusher still holds.
        ready_.notify_one();
    }
    void* pop() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) return nullptr;
        void* item = items_.front();
        items_.pop_front();
        return item;
    }
    void* waitPop() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested under the lock before sleeping and after each wake-up, so an
        // earlier push is not missed and a spurious wake-up cannot reach front() on an empty
        // deque.
        ready_.wait(lock, [this] { return !items_.empty(); });
        void* item = items_.front();
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<void*> items_;
};

// The + 1 keeps item 0 from being null, which pop() uses for "empty": itemFor(0) is address 1.
void* itemFor(int i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)); }

constexpr int kThreadSafePointerQueueBatch = 1000;

void BM_Pump_PushPop(benchmark::State& state) {
    ThreadSafePointerQueuePump<void*> pump;
    for (auto _ : state) {
        for (int i = 0; i < kThreadSafePointerQueueBatch; ++i) pump.push(itemFor(i));
        for (int i = 0; i < kThreadSafePointerQueueBatch; ++i) benchmark::DoNotOptimize(pump.pop());
    }
    state.SetItemsProcessed(state.iterations() * kThreadSafePointerQueueBatch);
}

void BM_Plain_PushPop(benchmark::State& state) {
    PlainQueue queue;
    for (auto _ : state) {
        for (int i = 0; i < kThreadSafePointerQueueBatch; ++i) queue.push(itemFor(i));
        for (int i = 0; i < kThreadSafePointerQueueBatch; ++i) benchmark::DoNotOptimize(queue.pop());
    }
    state.SetItemsProcessed(state.iterations() * kThreadSafePointerQueueBatch);
}

constexpr int kItemsPerRun = 20000;

// range(0) producers hand kItemsPerRun items to one sleeping consumer.
void BM_Pump_ProducersConsumer(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ThreadSafePointerQueuePump<void*> pump;
        std::thread consumer([&] {
            for (int received = 0; received < kItemsPerRun;) {
                // A null answer is not counted, so the loop goes on until kItemsPerRun real items
                // have arrived.
                if (pump.waitPop(INFINITE) != nullptr) ++received;
            }
        });
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&] {
                // The producer count must divide kItemsPerRun: 4 producers push 5000 each, 20000
                // in all, but 3 would push 19998 and leave the consumer waiting for ever.
                for (int i = 0; i < kItemsPerRun / producers; ++i) pump.push(itemFor(i));
            });
        }
        for (auto& t : threads) t.join();
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * kItemsPerRun);
}

void BM_Plain_ProducersConsumer(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PlainQueue queue;
        std::thread consumer([&] {
            for (int received = 0; received < kItemsPerRun; ++received) benchmark::DoNotOptimize(queue.waitPop());
        });
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&] {
                for (int i = 0; i < kItemsPerRun / producers; ++i) queue.push(itemFor(i));
            });
        }
        for (auto& t : threads) t.join();
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * kItemsPerRun);
}
}  // namespace

BENCHMARK(BM_Pump_PushPop);
BENCHMARK(BM_Plain_PushPop);
// Real time, because the work happens on threads whose CPU time the benchmark's main thread does
// not show.
BENCHMARK(BM_Pump_ProducersConsumer)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_Plain_ProducersConsumer)->Arg(1)->Arg(4)->UseRealTime();
