#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "EngineCore/StallDetector.h"

namespace {
// Engine threads start through the thread interface the program installs.
struct ThreadOSScope {
    ThreadOSScope() : previous(Thread::getThreadOSInterface()) { Thread::setThreadOSInterface(&os); }
    ~ThreadOSScope() { Thread::setThreadOSInterface(previous); }
    Win32ThreadOS os;
    ThreadOSInterface* previous;
};

// A clock that moves only when the detector's wait runs out, and a client
// that records on it when frames are drawn.
class FakeClockClient : public StallDetector::Client {
public:
    bool isStallDrawingOn() const override { return drawing_on_; }
    StallDetector::FrameResult drawStallFrame() override {
        std::lock_guard<std::mutex> guard(mutex_);
        ++tries_;
        const StallDetector::FrameResult result =
            busy_tries_left_ > 0 ? (--busy_tries_left_, StallDetector::FRAME_BUSY) : StallDetector::FRAME_DRAWN;
        if (result == StallDetector::FRAME_DRAWN) frame_times_.push_back(now_ms_);
        changed_.notify_all();
        return result;
    }
    bool wait(HANDLE event, int milliseconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        waits_.push_back(milliseconds);
        changed_.notify_all();
        if (held_) {
            // Stands for a main thread that drew its own loading frame meanwhile.
            changed_.wait_for(lock, std::chrono::seconds(5), [&] { return !held_; });
            return true;
        }
        if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0) return true;
        now_ms_ += milliseconds;
        return false;
    }
    // Bounded: false when the condition did not come within five seconds.
    template <typename Condition>
    bool waitUntil(Condition condition) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return condition(); });
    }
    StallDetector::WaitFunction waitFunction() {
        return [this](HANDLE event, int ms) { return wait(event, ms); };
    }

    void release() {
        std::lock_guard<std::mutex> guard(mutex_);
        held_ = false;
        changed_.notify_all();
    }

    bool drawing_on_ = true;
    bool held_ = false;
    int busy_tries_left_ = 0;
    int tries_ = 0;
    long now_ms_ = 0;
    std::vector<long> frame_times_;
    std::vector<int> waits_;
    std::mutex mutex_;
    std::condition_variable changed_;
};
}  // namespace

TEST(StallDetector, FirstFrameAfterTwoMillisecondsThenOneEveryThirtyThree) {
    ThreadOSScope threads;
    FakeClockClient client;
    client.held_ = true;
    StallDetector detector(&client);
    ASSERT_TRUE(detector.start(client.waitFunction()));
    ASSERT_TRUE(client.waitUntil([&] { return client.waits_.size() == 1; }));
    // What switching the loading screen on does, while the thread sits in its resting wait.
    detector.setStallWait(StallDetector::kFirstWait);
    client.release();
    ASSERT_TRUE(client.waitUntil([&] { return client.frame_times_.size() >= 4; }));
    detector.stop();
    EXPECT_FALSE(detector.isRunning());

    const std::vector<long> expected = {2, 35, 68, 101};
    EXPECT_EQ(std::vector<long>(client.frame_times_.begin(), client.frame_times_.begin() + 4), expected);
    // Each drawing pass is followed by a pass whose wait returns at once.
    const std::vector<int> waits(client.waits_.begin(), client.waits_.begin() + 6);
    const std::vector<int> expectedWaits = {33, 2, 33, 33, 33, 33};
    EXPECT_EQ(waits, expectedWaits);
    EXPECT_EQ(client.tries_, static_cast<int>(client.frame_times_.size()));
}

TEST(StallDetector, BusyDeviceRetriesAfterFiveMilliseconds) {
    ThreadOSScope threads;
    FakeClockClient client;
    client.busy_tries_left_ = 2;
    StallDetector detector(&client);
    ASSERT_TRUE(detector.start(client.waitFunction()));
    ASSERT_TRUE(client.waitUntil([&] { return client.frame_times_.size() >= 1; }));
    detector.stop();
    // A 33 ms time-out, busy; the signalled pass; 5 ms, busy; signalled; 5 ms, drawn.
    EXPECT_EQ(client.frame_times_[0], 33 + 5 + 5);
    std::vector<int> timed;
    for (size_t i = 0; i < client.waits_.size(); i += 2) timed.push_back(client.waits_[i]);
    ASSERT_GE(timed.size(), 3u);
    EXPECT_EQ(timed[0], 33);
    EXPECT_EQ(timed[1], StallDetector::kBusyRetry);
    EXPECT_EQ(timed[2], StallDetector::kBusyRetry);
}

TEST(StallDetector, DrawingOffNeverTriesTheDevice) {
    ThreadOSScope threads;
    FakeClockClient client;
    client.drawing_on_ = false;
    StallDetector detector(&client);
    ASSERT_TRUE(detector.start(client.waitFunction()));
    ASSERT_TRUE(client.waitUntil([&] { return client.waits_.size() >= 200; }));
    detector.stop();
    EXPECT_EQ(client.tries_, 0);
    for (int w : client.waits_) EXPECT_EQ(w, StallDetector::kFrameInterval);
}

TEST(StallDetector, StopEndsTheThreadEvenInALongWaitAndCanStartAgain) {
    ThreadOSScope threads;
    FakeClockClient client;
    client.drawing_on_ = false;
    StallDetector detector(&client);
    // The real wait: stop must wake it rather than wait out the time-out.
    detector.setStallWait(StallDetector::kFrameInterval);
    ASSERT_TRUE(detector.start());
    EXPECT_TRUE(detector.isRunning());
    detector.stop();
    EXPECT_FALSE(detector.isRunning());
    EXPECT_TRUE(detector.isQuitRequested());
    ASSERT_TRUE(detector.start(client.waitFunction()));
    EXPECT_FALSE(detector.isQuitRequested());
    ASSERT_TRUE(client.waitUntil([&] { return client.waits_.size() >= 2; }));
}
