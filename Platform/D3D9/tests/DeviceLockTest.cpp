// The lock every device call takes: taken again by its holder by counting,
// and waited for by every other thread until the holder's last release.
#include <gtest/gtest.h>

#include "D3D9Internal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace d3d = platform::d3d9;

namespace {

bool takenByAnotherThread(d3d::DeviceLock& lock) {
    bool taken = false;
    std::thread other([&] {
        taken = lock.try_lock();
        if (taken) lock.unlock();
    });
    other.join();
    return taken;
}

TEST(DeviceLockTest, ItsHolderTakesItAgainAndOthersWaitForTheLastRelease) {
    d3d::DeviceLock lock;
    EXPECT_TRUE(takenByAnotherThread(lock));
    lock.lock();
    lock.lock();
    EXPECT_TRUE(lock.try_lock()) << "the holder takes it again";
    EXPECT_FALSE(takenByAnotherThread(lock));
    lock.unlock();
    lock.unlock();
    EXPECT_FALSE(takenByAnotherThread(lock)) << "held until the last release";
    lock.unlock();
    EXPECT_TRUE(takenByAnotherThread(lock));
}

TEST(DeviceLockTest, ThreadsTakingItInTurnsSeeEachOthersWrites) {
    d3d::DeviceLock lock;
    long total = 0;
    constexpr int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<d3d::DeviceLock> outer(lock);
                // A device call made from inside another, as an effect's pass makes them.
                std::lock_guard<d3d::DeviceLock> inner(lock);
                total += 1;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(total, static_cast<long>(kThreads) * kRounds);
}

// Threads that find the lock held long enough to sleep on it are each woken
// by a release, and none takes it while another holds it.
TEST(DeviceLockTest, ThreadsSleepingOnAHeldLockAreWokenOneByOne) {
    d3d::DeviceLock lock;
    std::atomic<int> inside{0}, most{0}, done{0};
    lock.lock();
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            std::lock_guard<d3d::DeviceLock> guard(lock);
            const int now = ++inside;
            most = std::max(most.load(), now);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --inside;
            ++done;
        });
    }
    // Long past any spin: the waiters sleep until this release.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(done.load(), 0);
    lock.unlock();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(done.load(), 3);
    EXPECT_EQ(most.load(), 1);
    EXPECT_TRUE(takenByAnotherThread(lock));
}

}  // namespace
