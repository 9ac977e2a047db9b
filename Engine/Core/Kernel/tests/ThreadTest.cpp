/*
 * Checks the threading layer by running real threads against it and reading back the state they
 * leave. The slot tests register thread ids in a process-wide table and look them up again; the
 * Thread tests run without an interface and with one, whose counters and last arguments show what
 * was forwarded. The lock tests bring in a second thread where ownership matters, because a
 * recursive lock looks free to its own holder. Event and mutex waits that depend on another thread
 * are bounded, so a lost signal ends as a failed expectation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "Kernel/CriticalSection.h"
#include "Kernel/Thread.h"
#include "Kernel/ThreadEvent.h"
#include "Kernel/ThreadMutex.h"
#include "TestThreadOS.h"

namespace {
// Milliseconds, so 10 seconds: far longer than a working run needs, reached only when something is
// broken.
constexpr DWORD kThreadBound = 10000;

// Keeps the process-wide slot table as it was around each test.
class ThreadSlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kThreadSlotCount; ++i) saved_[i] = engineThreadSlots[i].load();
    }
    void TearDown() override {
        for (int i = 0; i < kThreadSlotCount; ++i) engineThreadSlots[i].store(saved_[i]);
    }
    uint32_t saved_[kThreadSlotCount];
};
}  // namespace

TEST_F(ThreadSlotTest, NamesInSlotOrder) {
    const char* expected[] = {"THREAD_MAIN",    "THREAD_IO",      "THREAD_STREAM_A",  "THREAD_STREAM_B",
                              "THREAD_PHYSX",   "THREAD_UNKNOWN", "THREAD_PARTICLES", "THREAD_SCALEFORM",
                              "THREAD_RAYCAST", "THREAD_XLIVE",   "THREAD_GRAPHICS"};
    // The slot's value is the index into the names, so the array must grow with kThreadSlotCount
    // or this loop reads past its end.
    for (int slot = 0; slot < kThreadSlotCount; ++slot) {
        EXPECT_STREQ(getThreadSlotName(static_cast<ThreadSlot>(slot)), expected[slot]);
    }
}

TEST_F(ThreadSlotTest, FindSlotAndMainThread) {
    // Emptied first, since a slot already holding this thread's id would spoil the lookup that
    // must find nothing.
    for (auto& slot : engineThreadSlots) slot.store(0);
    const uint32_t self = GetCurrentThreadId();
    EXPECT_EQ(findThreadSlot(self), THREAD_UNKNOWN);
    EXPECT_FALSE(isMainThread());
    setThreadSlotId(self, THREAD_MAIN);
    EXPECT_EQ(findThreadSlot(self), THREAD_MAIN);
    EXPECT_TRUE(isMainThread());

    uint32_t workerId = 0;
    // Both results start at the opposite of what is expected, so a body that failed to set them
    // cannot pass.
    ThreadSlot workerSlot = THREAD_MAIN;
    bool workerIsMain = true;
    std::thread([&] {
        workerId = GetCurrentThreadId();
        setThreadSlotId(workerId, THREAD_PHYSX);
        workerSlot = findThreadSlot(workerId);
        workerIsMain = isMainThread();
    }).join();
    EXPECT_EQ(workerSlot, THREAD_PHYSX);
    EXPECT_FALSE(workerIsMain);
    // The worker has ended by now: its entry stays in the table until something overwrites it.
    EXPECT_EQ(findThreadSlot(workerId), THREAD_PHYSX);
    EXPECT_EQ(findThreadSlot(0x7FFFFFF0u), THREAD_UNKNOWN);
}

TEST_F(ThreadSlotTest, OutOfRangeSlotIsIgnored) {
    // The count itself is the first index past the table, the nearest value that must be refused.
    setThreadSlotId(1234, static_cast<ThreadSlot>(kThreadSlotCount));
    EXPECT_EQ(findThreadSlot(1234), THREAD_UNKNOWN);
    EXPECT_STREQ(getThreadSlotName(static_cast<ThreadSlot>(-1)), "");
}

TEST(ThreadNames, NamingReturnsNormally) {
    std::string seen;
    // The id 0xFFFFFFFF means the calling thread, so a throwaway thread takes the name and the
    // test runner keeps its own.
    std::thread([&] {
        setThreadNameForDebugger(0xFFFFFFFFu, "ParticleThread_with_a_long_name");
        seen = platform::threadName(0xFFFFFFFFu);
    }).join();
    // The name comes back cut to 15 characters: 8 for "Particle", 6 for "Thread" and the
    // underscore.
    EXPECT_EQ(seen, "ParticleThread_");
    setThreadNameForDebugger(0x7FFFFFF0u, "nobody");  // no such thread: still returns
}

TEST(ThreadWithoutInterface, StartsNothing) {
    // The rest has meaning only with no interface installed, hence an assertion that stops the
    // test.
    ASSERT_EQ(Thread::getThreadOSInterface(), nullptr);
    Thread thread;
    EXPECT_EQ(thread.getThread(), nullptr);
    thread.start([](LPVOID) -> DWORD { return 0; }, nullptr);
    EXPECT_EQ(thread.getThread(), nullptr);
    EXPECT_EQ(Thread::startThreadOS([](LPVOID) -> DWORD { return 0; }, nullptr), nullptr);
    EXPECT_FALSE(Thread::setThreadPriorityOS(GetCurrentThread(), 2));
    Thread::sleepThreadOS(100000);  // must return at once, or the test hangs
}

namespace {
// The argument must be a ThreadEvent that outlives the thread. The exit code 3 is there to be
// recognised when it is read back.
DWORD signalEvent(LPVOID argument) {
    static_cast<ThreadEvent*>(argument)->signal();
    return 3;
}
}  // namespace

TEST(ThreadWithInterface, StartForwardsTheEngineArguments) {
    ScopedThreadOS installed;
    ThreadEvent ran("ran");
    Thread thread;
    thread.start(signalEvent, &ran);
    ASSERT_NE(thread.getThread(), nullptr);
    EXPECT_TRUE(ran.wait(kThreadBound));
    EXPECT_EQ(installed.os.created, 1);
    EXPECT_EQ(installed.os.lastStackSize, 0x10000u);
    EXPECT_EQ(installed.os.lastFlags, 0u);
    EXPECT_EQ(installed.os.lastAttributes, nullptr);
    EXPECT_EQ(installed.os.lastIdOut, nullptr);
    // The event is signalled from inside the body, so the thread may still be running when that
    // wait returns. Only after this wait is the exit code final.
    EXPECT_EQ(WaitForSingleObject(thread.getThread(), kThreadBound), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread.getThread(), &code);
    EXPECT_EQ(code, 3u);
    CloseHandle(thread.getThread());

    EXPECT_TRUE(Thread::setThreadPriorityOS(GetCurrentThread(), 0));
    EXPECT_FALSE(Thread::setThreadPriorityOS(reinterpret_cast<HANDLE>(0x7770), 0));
    Thread::sleepThreadOS(0);
    EXPECT_EQ(installed.os.slept, 1);
}

TEST(ThreadWithInterface, FailedCreationLeavesNullHandle) {
    ScopedThreadOS installed;
    platform::failNextCreateThread();
    Thread thread;
    // A null argument will do here because creation fails and signalEvent, which would dereference
    // it, does not run.
    thread.start(signalEvent, nullptr);
    EXPECT_EQ(thread.getThread(), nullptr);
}

TEST(CriticalSectionTest, OwnerAndCountFollowTheOwner) {
    CriticalSection cs;
    EXPECT_EQ(cs.getLockCount(), 0);
    EXPECT_EQ(cs.getOwningThreadID(), 0u);
    EXPECT_FALSE(cs.isCurrentThreadEntered());
    cs.enter();
    cs.enter();
    // A successful tryEnter by the owner counts like enter, giving 3; two leaves bring it to 1
    // with the owner unchanged, and the third clears both count and owner.
    EXPECT_TRUE(cs.tryEnter());
    EXPECT_EQ(cs.getLockCount(), 3);
    EXPECT_EQ(cs.getOwningThreadID(), GetCurrentThreadId());
    EXPECT_TRUE(cs.isCurrentThreadEntered());
    cs.leave();
    cs.leave();
    EXPECT_EQ(cs.getLockCount(), 1);
    EXPECT_EQ(cs.getOwningThreadID(), GetCurrentThreadId());
    cs.leave();
    EXPECT_EQ(cs.getLockCount(), 0);
    EXPECT_EQ(cs.getOwningThreadID(), 0u);
}

TEST(CriticalSectionTest, LeaveByAnotherThreadKeepsTheLock) {
    CriticalSection cs;
    cs.enter();
    cs.enter();
    bool otherGotIt = true;
    bool otherThinksEntered = true;
    std::thread([&] {
        otherThinksEntered = cs.isCurrentThreadEntered();
        // This thread owns nothing, so its leave must not lower the count: it stays 2, and the
        // tryEnter after it fails.
        cs.leave();
        otherGotIt = cs.tryEnter();
        if (otherGotIt) cs.leave();
    }).join();
    EXPECT_FALSE(otherThinksEntered);
    EXPECT_FALSE(otherGotIt);
    EXPECT_EQ(cs.getLockCount(), 2);
    EXPECT_EQ(cs.getOwningThreadID(), GetCurrentThreadId());
    cs.leave();
    cs.leave();
    // A leave with nobody holding it changes nothing either.
    cs.leave();
    EXPECT_EQ(cs.getLockCount(), 0);
    // Asked from a new thread, because the old owner could enter again even if the lock were still
    // held.
    std::thread([&] {
        otherGotIt = cs.tryEnter();
        if (otherGotIt) cs.leave();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(CriticalSectionTest, ExcludesOtherThreads) {
    CriticalSection cs;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                cs.enter();
                cs.enter();
                // A plain long, protected by the lock alone: 4 threads times 5000 rounds must give
                // exactly 20000, and a lost update would leave less.
                ++counter;
                cs.leave();
                cs.leave();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 20000);
    EXPECT_EQ(cs.getLockCount(), 0);
}

TEST(ThreadEventTest, ManualResetAndTimeouts) {
    ThreadEvent event("next_loop_event_");
    EXPECT_FALSE(event.wait(0));
    EXPECT_FALSE(event.isSignalled());
    EXPECT_FALSE(event.wait(10));
    EXPECT_TRUE(event.signal());
    // Looking does not use up the signal. An event that reset itself would fail from the second
    // round on.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(event.isSignalled());
    EXPECT_TRUE(event.wait(INFINITE));
    event.reset();
    EXPECT_FALSE(event.wait(0));
}

TEST(ThreadEventTest, WakesAWaitingThread) {
    ThreadEvent go("go");
    ThreadEvent done("done");
    std::thread worker([&] {
        // Signals done only if go arrived, so one wait in the test covers both directions.
        if (go.wait(kThreadBound)) done.signal();
    });
    go.signal();
    EXPECT_TRUE(done.wait(kThreadBound));
    worker.join();
}

TEST(ThreadMutexTest, TimedLockAndRecursion) {
    ThreadMutex mutex;
    EXPECT_TRUE(mutex.lock(0));
    // The owner locks a second time without a limit; were the mutex not recursive, this would
    // block for ever. Two unlocks are then needed before another thread can have it.
    EXPECT_TRUE(mutex.lock(INFINITE));
    bool otherLocked = true;
    std::thread([&] { otherLocked = mutex.lock(10); }).join();
    EXPECT_FALSE(otherLocked);
    mutex.unlock();
    mutex.unlock();
    ThreadEvent locked("locked");
    ThreadEvent release("release");
    std::thread holder([&] {
        if (mutex.lock(kThreadBound)) {
            locked.signal();
            release.wait(kThreadBound);
            mutex.unlock();
        }
    });
    // Waits until the holder really owns the mutex; otherwise the zero-time lock below could win
    // the race and succeed.
    ASSERT_TRUE(locked.wait(kThreadBound));
    EXPECT_FALSE(mutex.lock(0));
    release.signal();
    EXPECT_TRUE(mutex.lock(kThreadBound));
    mutex.unlock();
    holder.join();
}
