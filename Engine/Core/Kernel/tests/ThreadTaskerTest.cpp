/*
 * Tests ThreadTasker, which runs a member function of an owner object on a worker thread, one pass
 * for each request. A typical test calls start with the owner, its loop function and an optional
 * synchronisation function, asks for a pass with nextLoop, blocks in waitForLoopFinished and ends
 * the worker with stop. Owner is touched by both threads, so its counters and flags are atomic,
 * and its events let a test hold the worker at a chosen point or hear from it. The fixture
 * installs a recording thread interface, without which start fails.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Kernel/ThreadTasker.h"
#include "TestSupport/LogCapture.h"
#include "TestThreadOS.h"

namespace {
// Generous limit for waits that should succeed, so a worker that never answers fails the test
// rather than blocking it forever.
constexpr DWORD kTaskerWaitBound = 10000;

// The object whose functions the worker calls. Tests raise insideOwnerWork while the worker must
// be idle; a pass that runs then sets overlapped.
class Owner {
public:
    void loop() {
        if (insideOwnerWork) overlapped = true;
        ++passes;
        if (advanceClock) clock += 5000000;  // 5 ms of the injected counter
    }
    void sync() { ++syncs; }
    // Holds the worker ahead of the loop function until the test signals gate. It counts itself
    // first, so syncs rises while passes stays unchanged.
    void gatedSync() {
        ++syncs;
        gate.wait(kTaskerWaitBound);
    }
    void loopAskingToWait() {
        // The pass cannot end while its own function waits for that end, so a real wait here would
        // be a deadlock.
        tasker->waitForLoopFinished();
        tasker->nextLoop();  // on the worker: does not wait either
        ++passes;
        askedInside.signal();
    }

    std::atomic<int> passes{0};
    std::atomic<int> syncs{0};
    std::atomic<bool> insideOwnerWork{false};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> advanceClock{false};
    std::atomic<int64_t> clock{0};
    ThreadEvent gate{"gate"};
    ThreadEvent askedInside{"asked_inside"};
    ThreadTasker<Owner>* tasker = nullptr;
};

// Taskers are locals of the test bodies, so they are destroyed before the owner and the thread
// interface they use.
class ThreadTaskerTest : public ::testing::Test {
protected:
    ScopedThreadOS os_;
    Owner owner_;
};

// A thread that waits for the tasker's pass to finish, then signals.
std::thread waitInThread(ThreadTasker<Owner>& tasker, ThreadEvent& waited) {
    // Both objects are captured by reference, so the caller must join the thread before either
    // goes out of scope.
    return std::thread([&tasker, &waited] {
        tasker.waitForLoopFinished();
        waited.signal();
    });
}
}  // namespace

TEST_F(ThreadTaskerTest, IdleBeforeStart) {
    ThreadTasker<Owner> tasker("Physic Thread", THREAD_PHYSX, 15);
    EXPECT_FALSE(tasker.isStarted());
    tasker.waitForLoopFinished();  // the event starts set
    tasker.nextLoop();             // nothing to run: returns at once
    tasker.nextLoop();
    tasker.stop();
    EXPECT_EQ(owner_.passes, 0);
    EXPECT_EQ(os_.os.created, 0);
}

TEST_F(ThreadTaskerTest, LockStepOverManyPasses) {
    ThreadTasker<Owner> tasker("Physic Thread", THREAD_PHYSX, 15);
    ASSERT_TRUE(tasker.start(&owner_, &Owner::loop, nullptr));
    for (int i = 0; i < 2000; ++i) {
        tasker.nextLoop();
        tasker.waitForLoopFinished();
        owner_.insideOwnerWork = true;
        // Exactly i + 1 passes: none was skipped and none ran without being asked for. The flag
        // around the check gives a stray pass a window in which to be caught.
        ASSERT_EQ(owner_.passes, i + 1);
        owner_.insideOwnerWork = false;
    }
    tasker.stop();
    EXPECT_FALSE(owner_.overlapped);
    EXPECT_EQ(owner_.passes, 2000);
    EXPECT_FALSE(tasker.isStarted());
}

TEST_F(ThreadTaskerTest, SecondNextLoopWaitsForTheFirstPass) {
    ThreadTasker<Owner> tasker("ParticleThread", THREAD_PARTICLES, 2);
    ASSERT_TRUE(tasker.start(&owner_, &Owner::loop, &Owner::sync));
    for (int i = 0; i < 500; ++i) {
        tasker.nextLoop();
        // Blocks until the first pass has ended, so the two requests are not merged into one and
        // every round adds exactly two passes.
        tasker.nextLoop();
        tasker.waitForLoopFinished();
        ASSERT_EQ(owner_.passes, 2 * (i + 1));
        ASSERT_EQ(owner_.syncs, 2 * (i + 1));
    }
    tasker.stop();
}

// With a synchronisation function the pass must count as running from the
// moment it is asked for, or the owner would touch data the worker reads.
TEST_F(ThreadTaskerTest, WaitRightAfterNextLoopWaitsForTheWholePass) {
    ThreadTasker<Owner> tasker("ParticleThread", THREAD_PARTICLES, 2);
    ASSERT_TRUE(tasker.start(&owner_, &Owner::loop, &Owner::gatedSync));
    tasker.nextLoop();
    ThreadEvent waited("waited");
    std::thread waiter = waitInThread(tasker, waited);
    // This wait has to time out: the worker is held in gatedSync, and the pass already counts as
    // running although the loop function has not begun.
    EXPECT_FALSE(waited.wait(50));
    EXPECT_EQ(owner_.passes, 0);
    owner_.gate.signal();
    EXPECT_TRUE(waited.wait(kTaskerWaitBound));
    EXPECT_EQ(owner_.passes, 1);
    EXPECT_EQ(owner_.syncs, 1);
    waiter.join();
    tasker.stop();
}

TEST_F(ThreadTaskerTest, AWaitForAPassThatDoesNotEndIsReportedAndGoesOn) {
    LogCapture log;
    ThreadTasker<Owner> tasker("ScaleformThread", THREAD_SCALEFORM, 2);
    // A short report interval, so that the repeated reports arrive quickly.
    tasker.setWaitReportAfter(5);
    ASSERT_TRUE(tasker.start(&owner_, &Owner::loop, &Owner::gatedSync));
    tasker.nextLoop();
    ThreadEvent waited("waited");
    std::thread waiter = waitInThread(tasker, waited);
    // The pass is held until the wait was reported twice: the wait neither ends nor stays silent.
    for (int tries = 0; tries < 2000 && log.count("still waiting") < 2; ++tries) Sleep(5);
    EXPECT_TRUE(log.has({"ThreadTasker 'ScaleformThread'", "has not ended after"}));
    EXPECT_GE(log.count("still waiting"), 2u);
    EXPECT_FALSE(waited.wait(0)) << "a reported wait goes on";
    owner_.gate.signal();
    EXPECT_TRUE(waited.wait(kTaskerWaitBound));
    EXPECT_EQ(owner_.passes, 1);
    waiter.join();
    tasker.stop();
}

TEST_F(ThreadTaskerTest, WaitsOnTheWorkerReturnAtOnce) {
    ThreadTasker<Owner> tasker("GraphicsThread", THREAD_GRAPHICS, 15);
    owner_.tasker = &tasker;
    ASSERT_TRUE(tasker.start(&owner_, &Owner::loopAskingToWait, nullptr));
    tasker.nextLoop();
    EXPECT_TRUE(owner_.askedInside.wait(kTaskerWaitBound));
    tasker.stop();
    // Only a lower bound, because the pass asks for a further one from inside, and how many run
    // before stop takes effect depends on timing.
    EXPECT_GE(owner_.passes, 1);
}

TEST_F(ThreadTaskerTest, WorkerNamesItselfAndTakesItsSlot) {
    // The slot table is shared beyond this test, so the old entry is saved here and put back at
    // the end.
    uint32_t savedSlot = engineThreadSlots[THREAD_SCALEFORM].load();
    ThreadTasker<Owner> tasker("ScaleformThread", THREAD_SCALEFORM, 1);
    ASSERT_TRUE(tasker.start(&owner_, &Owner::loop, nullptr));
    tasker.nextLoop();
    // A finished pass proves that the worker is up, so its id, name and slot can be read.
    tasker.waitForLoopFinished();
    const uint32_t worker = tasker.getWorkerThreadId();
    EXPECT_NE(worker, 0u);
    EXPECT_EQ(engineThreadSlots[THREAD_SCALEFORM].load(), worker);
    EXPECT_EQ(platform::threadName(worker), "ScaleformThread");
    tasker.stop();
    engineThreadSlots[THREAD_SCALEFORM].store(savedSlot);
}

TEST_F(ThreadTaskerTest, MeasuresTheLoopFunction) {
    owner_.advanceClock = true;
    // Both threads read this source, hence the atomic clock. Only the loop function moves it:
    // 5000000 ticks at 1e9 a second are 0.005 s.
    platform::setPerformanceCounterSource([this] { return owner_.clock.load(); });
    ThreadTasker<Owner> tasker("Physic Thread", THREAD_PHYSX, 15);
    EXPECT_EQ(tasker.getLastLoopTime(), 0.0f);
    ASSERT_TRUE(tasker.start(&owner_, &Owner::loop, nullptr));
    tasker.nextLoop();
    tasker.waitForLoopFinished();
    EXPECT_FLOAT_EQ(tasker.getLastLoopTime(), 0.005f);
    tasker.stop();
    // Removed after stop, when the worker no longer reads it, and before the owner it reads from
    // is destroyed.
    platform::setPerformanceCounterSource(nullptr);
}

TEST_F(ThreadTaskerTest, StopThenStartRunsANewWorker) {
    ThreadTasker<Owner> tasker("LiveServiceThread", THREAD_XLIVE, 1);
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(tasker.start(&owner_, &Owner::loop, nullptr));
        EXPECT_FALSE(tasker.start(&owner_, &Owner::loop, nullptr));  // already running
        for (int i = 0; i < 10; ++i) {
            tasker.nextLoop();
            tasker.waitForLoopFinished();
        }
        tasker.stop();
        tasker.stop();  // stopped already: returns at once
        // The owner's counter is not reset between rounds, so it reads 10, 20 and 30. The thread
        // count rises by one a round, which shows that the refused start created none.
        EXPECT_EQ(owner_.passes, 10 * round);
        EXPECT_EQ(os_.os.created, round);
    }
}

TEST_F(ThreadTaskerTest, FailedThreadCreationIsReported) {
    ThreadTasker<Owner> tasker("Physic Thread", THREAD_PHYSX, 15);
    platform::failNextCreateThread();
    EXPECT_FALSE(tasker.start(&owner_, &Owner::loop, nullptr));
    EXPECT_FALSE(tasker.isStarted());
    // None of these may wait for a worker that does not exist.
    tasker.nextLoop();
    tasker.waitForLoopFinished();
    tasker.stop();
    EXPECT_EQ(owner_.passes, 0);
    // The failure applies to one creation only, and the same tasker must be able to start
    // afterwards.
    ASSERT_TRUE(tasker.start(&owner_, &Owner::loop, nullptr));
    tasker.nextLoop();
    tasker.waitForLoopFinished();
    EXPECT_EQ(owner_.passes, 1);
}

TEST(ThreadTaskerWithoutInterface, StartFails) {
    // Uses no fixture, so no interface is installed. This also relies on ScopedThreadOS having
    // restored the null pointer after earlier tests.
    ASSERT_EQ(Thread::getThreadOSInterface(), nullptr);
    Owner owner;
    ThreadTasker<Owner> tasker("Physic Thread", THREAD_PHYSX, 15);
    EXPECT_FALSE(tasker.start(&owner, &Owner::loop, nullptr));
    tasker.nextLoop();
    tasker.stop();
}

// The owner may destroy the tasker as soon as stop returns.
TEST_F(ThreadTaskerTest, DestroyRightAfterStop) {
    for (int i = 0; i < 50; ++i) {
        auto tasker = std::make_unique<ThreadTasker<Owner>>("Physic Thread", THREAD_PHYSX, 15);
        ASSERT_TRUE(tasker->start(&owner_, &Owner::loop, nullptr));
        tasker->nextLoop();
        // Destroys the tasker right after the request, when the pass may be pending, running or
        // already done. Repeating it 50 times varies that timing.
        tasker.reset();
    }
    // A pass requested just before destruction need not run, so the exact number is left open.
    EXPECT_GE(owner_.passes, 1);
}
