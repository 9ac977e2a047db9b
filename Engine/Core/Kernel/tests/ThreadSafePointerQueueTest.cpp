/*
 * Tests the locked queue and its pump variant, which adds an event a consumer can sleep on. The
 * first tests run on one thread and check order, empty pops, reference ownership, sorting and
 * direct list access. The threaded ones then check that nothing is lost or delivered twice when
 * several producers or several consumers share one queue. Item counts its live instances in
 * g_alive, which shows when a queue lets go of an element.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/ThreadSafePointerQueue.h"
#include "Kernel/ref_ptr.h"

namespace {
// Upper limit for waits that should end early: a lost wake-up then fails the test instead of
// hanging it.
constexpr DWORD kQueueWaitBound = 10000;

// Atomic because items may be created on a producer thread. Tests that check it set it to 0 first,
// which needs every earlier Item to be gone by then.
std::atomic<int> g_alive{0};

class Item : public Referenced {
public:
    explicit Item(int v) : value(v) { ++g_alive; }
    ~Item() override { --g_alive; }
    int value;
};

struct SoundStartInfo {
    int id;
    float volume;
};
}  // namespace

TEST(ThreadSafePointerQueueTest, FifoOrderAndEmptyPop) {
    ThreadSafePointerQueue<int*> queue;
    EXPECT_EQ(queue.pop(), nullptr);
    EXPECT_EQ(queue.size(), 0u);
    int a = 1, b = 2, c = 3;
    queue.push(&a);
    queue.push(&b);
    queue.push(&c);
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.pop(), &a);
    EXPECT_EQ(queue.pop(), &b);
    EXPECT_EQ(queue.pop(), &c);
    EXPECT_EQ(queue.pop(), nullptr);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(ThreadSafePointerQueueTest, ValueRecordsLeaveTargetOnEmpty) {
    ThreadSafePointerQueue<SoundStartInfo> queue;
    SoundStartInfo target{7, 0.5f};
    // A record has no null value to stand for an empty queue, so the result tells, and the target
    // keeps its old content.
    EXPECT_FALSE(queue.pop(target));
    EXPECT_EQ(target.id, 7);
    queue.push(SoundStartInfo{9, 1.0f});
    EXPECT_TRUE(queue.pop(target));
    EXPECT_EQ(target.id, 9);
    EXPECT_FLOAT_EQ(target.volume, 1.0f);
}

TEST(ThreadSafePointerQueueTest, RefPtrElementsAreHeldWhileQueued) {
    g_alive = 0;
    ThreadSafePointerQueue<ref_ptr<Item>> queue;
    {
        ref_ptr<Item> only(new Item(5));
        queue.push(only);
    }
    // The local reference is gone, so the queued one alone keeps the item alive.
    EXPECT_EQ(g_alive, 1);
    ref_ptr<Item> popped = queue.pop();
    ASSERT_TRUE(popped.valid());
    EXPECT_EQ(popped->value, 5);
    // A count of 1 shows that pop handed the reference over and left none behind in the queue.
    EXPECT_EQ(popped->referenceCount(), 1);
    EXPECT_EQ(g_alive, 1);
    popped = nullptr;
    EXPECT_EQ(g_alive, 0);
    EXPECT_FALSE(queue.pop().valid());
}

TEST(ThreadSafePointerQueueTest, DestroyAndClearReleaseEachElementOnce) {
    g_alive = 0;
    ref_ptr<Item> kept(new Item(1));
    {
        ThreadSafePointerQueue<ref_ptr<Item>> queue;
        queue.push(kept);
        // The queue holds the only reference to this item, so destroying the queue must delete it,
        // while kept survives with its count back from 2 to 1.
        queue.push(new Item(2));
        queue.push(new Item(3));
        EXPECT_EQ(g_alive, 3);
        EXPECT_EQ(kept->referenceCount(), 2);
    }
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(kept->referenceCount(), 1);
    ThreadSafePointerQueue<ref_ptr<Item>> queue;
    queue.push(new Item(4));
    queue.push(kept);
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(kept->referenceCount(), 1);
}

TEST(ThreadSafePointerQueueTest, StableSortAndBulkAccess) {
    ThreadSafePointerQueue<std::pair<int, int>> queue;
    const std::pair<int, int> input[] = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}};
    for (const auto& p : input) queue.push(p);
    // Compares only the first number. The second is the position in the input, so {1, 1} before
    // {1, 4} and {3, 0} before {3, 2} prove that equal keys keep their order.
    queue.sort([](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    const std::pair<int, int> expected[] = {{1, 1}, {1, 4}, {2, 3}, {3, 0}, {3, 2}};
    // The list is handed out by reference and may be used only until unlock. Removing an element
    // directly must show in size() afterwards.
    auto& list = queue.lock();
    ASSERT_EQ(list.size(), 5u);
    auto it = list.begin();
    for (const auto& e : expected) EXPECT_EQ(*it++, e);
    list.pop_front();
    queue.unlock();
    EXPECT_EQ(queue.size(), 4u);
}

TEST(ThreadSafePointerQueuePumpTest, WaitPopOnEmptyLeavesEventReset) {
    ThreadSafePointerQueuePump<int*> pump;
    int a = 1;
    pump.push(&a);
    EXPECT_TRUE(pump.isEventSet());
    EXPECT_EQ(pump.waitPop(0), &a);
    EXPECT_EQ(pump.waitPop(0), nullptr);
    // An event left set with nothing queued would let a later wait wake for no item.
    EXPECT_FALSE(pump.isEventSet());
    EXPECT_EQ(pump.waitPop(10), nullptr);
    pump.push(&a);
    EXPECT_TRUE(pump.isEventSet());
    EXPECT_TRUE(pump.waitForItems());
    EXPECT_EQ(pump.waitPop(0), &a);
}

TEST(ThreadSafePointerQueuePumpTest, WaitPopWakesOnPush) {
    ThreadSafePointerQueuePump<ref_ptr<Item>> pump;
    // The push may land before or after the consumer starts to wait; the item must arrive in both
    // cases.
    std::thread producer([&] { pump.push(new Item(42)); });
    ref_ptr<Item> item = pump.waitPop(kQueueWaitBound);
    producer.join();
    ASSERT_TRUE(item.valid());
    EXPECT_EQ(item->value, 42);
}

// Many producers, one sleeping consumer: every item arrives exactly once.
TEST(ThreadSafePointerQueuePumpTest, NoItemIsLostUnderLoad) {
    ThreadSafePointerQueuePump<uintptr_t> pump;
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 20000;
    // Values run from 1 to 80000 and serve as indices, so slot 0 stays unused. Only the consumer
    // writes here until it is joined, so plain ints are enough.
    std::vector<int> seen(kProducers * kPerProducer + 1, 0);
    std::thread consumer([&] {
        int received = 0;
        while (received < kProducers * kPerProducer) {
            uintptr_t value = 0;
            // With one consumer a false answer can only be the time-out.
            if (!pump.waitPop(value, kQueueWaitBound)) break;
            ++seen[value];
            ++received;
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // Each producer has its own range, for example 20001 to 40000 for p = 1, so a lost or
            // doubled value shows up in its own slot.
            for (int i = 0; i < kPerProducer; ++i) pump.push(static_cast<uintptr_t>(1 + p * kPerProducer + i));
        });
    }
    for (auto& t : producers) t.join();
    consumer.join();
    for (size_t v = 1; v < seen.size(); ++v) ASSERT_EQ(seen[v], 1) << v;
    EXPECT_EQ(pump.size(), 0u);
}

TEST(ThreadSafePointerQueueTest, ConcurrentConsumersShareTheWork) {
    ThreadSafePointerQueue<uintptr_t> queue;
    constexpr int kItems = 40000;
    // Starts at 1 because pop() gives 0 on an empty queue, which the consumers must be able to
    // tell from an item.
    for (int i = 1; i <= kItems; ++i) queue.push(static_cast<uintptr_t>(i));
    std::atomic<long long> sum{0};
    std::atomic<int> count{0};
    std::vector<std::thread> consumers;
    for (int c = 0; c < 4; ++c) {
        consumers.emplace_back([&] {
            // The size check and the pop are two separate steps, so the pop can still come back
            // empty. Nothing is pushed once the consumers run, so a size of 0 is final.
            while (queue.size() != 0) {
                uintptr_t v = queue.pop();
                if (v == 0) continue;  // another consumer took the last one
                sum += static_cast<long long>(v);
                ++count;
            }
        });
    }
    for (auto& t : consumers) t.join();
    EXPECT_EQ(count, kItems);
    // The sum of 1 to 40000 is 800020000. Together with the count it exposes a lost item as well
    // as one delivered twice.
    EXPECT_EQ(sum, static_cast<long long>(kItems) * (kItems + 1) / 2);
}

namespace {
struct ExitOrderProbe {};
}  // namespace

// A static queue that still holds items at exit must outlive nothing it
// needs: its node pool is built with the queue, so it is destroyed after it.
TEST(ThreadSafePointerQueueTest, StaticQueueWithItemsAtExit) {
    static ThreadSafePointerQueue<ExitOrderProbe*> queue;
    // Static as well, since its address stays in the queue after the test returns.
    static ExitOrderProbe probe;
    // A repeated run finds the items of the last one; only the items at the very end are the point.
    queue.clear();
    queue.push(&probe);
    queue.push(&probe);
    EXPECT_EQ(queue.size(), 2u);
}
