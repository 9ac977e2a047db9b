/*
 * Drives a MemoryManager with small loaders and streamables that record what was done to them,
 * then checks the order, the thread and the number of calls. With streaming off a test does the
 * pumping itself, through doEvents, update, updateContext or finishAllOneShots; with streaming on,
 * worker threads take over IO and filling while context work stays on the test's thread. Tests
 * that depend on live workers first wait for workersRunning(). Several settings are static and
 * outlast a manager, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/Log.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"
#include "Kernel/OneShotLoader.h"
#include "Kernel/ThreadEvent.h"
#include "TestSupport/Eventually.h"
#include "TestThreadOS.h"

namespace {
// Upper bound for event waits that are expected to succeed, so a lost signal ends in a failed
// check and not in a hang.
constexpr DWORD kBound = 10000;

// Records the stages it went through and the threads that ran them.
class RecordingLoader : public OneShotLoader {
public:
    // extraFillings counts the filling passes wanted after the first: 0 gives one fill, 2 gives
    // three, and a negative number asks for more without end. referenceCounted is false only where
    // the test deletes the loader itself.
    explicit RecordingLoader(int extraFillings = 0, bool referenceCounted = true)
        : OneShotLoader("RecordingLoader", referenceCounted, 1, 0), extraFillings_(extraFillings) {}

    void streamedIOLoading() override {
        record("io");
        // Asks the manager whether it regards the caller as its IO thread, which comparing thread
        // ids could not tell. The pointer is used unchecked, so a manager must exist while a
        // loader runs.
        ioOnIOThread.store(MemoryManageable::memory_manager_.load()->inIOThread());
    }
    void contextLocking() override { record("lock"); }
    void streamedFilling() override {
        record("fill");
        fillings.fetch_add(1);
    }
    void contextUnlocking() override { record("unlock"); }
    // Not a plain query: each true answer uses up one extra pass, so a count of 2 answers true,
    // true, false. A negative count is left as it is and never runs out.
    bool needAnotherStreamThreadUpdate() override {
        if (extraFillings_ < 0) return true;
        if (extraFillings_ == 0) return false;
        --extraFillings_;
        return true;
    }
    // Sets the size that decides whether the loader fits the memory budget.
    void setNeeded(uint32_t bytes) { setNeededMemorySize(bytes); }

    // Returns a copy made under the lock, so a test can compare it while a worker may still be
    // recording.
    std::vector<std::string> stages() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stages_;
    }
    // Finds the first run of a stage, so of several fills only the first is seen. The result is 0
    // for a stage that never ran, which also differs from the caller's id; a "not my thread" check
    // therefore needs stages() checked as well.
    DWORD threadOf(const std::string& stage) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < stages_.size(); ++i) {
            if (stages_[i] == stage) return threads_[i];
        }
        return 0;
    }
    std::atomic<int> fillings{0};
    std::atomic<bool> ioOnIOThread{false};

private:
    // Both vectors grow under one lock, so an index means the same call in each. threadOf depends
    // on that pairing.
    void record(const char* stage) {
        std::lock_guard<std::mutex> lock(mutex_);
        stages_.push_back(stage);
        threads_.push_back(GetCurrentThreadId());
    }
    int extraFillings_;
    std::mutex mutex_;
    std::vector<std::string> stages_;
    std::vector<DWORD> threads_;
};

// A streamable whose context work costs a set time on the injected clock.
class TimedStreamable : public Streamable {
public:
    // The pointers are borrowed and must outlive the object. clock and destroyed may be null,
    // calls may not.
    TimedStreamable(std::atomic<LONGLONG>* clock, LONGLONG costNs, std::atomic<int>* calls, bool* destroyed = nullptr)
        : Streamable(0, 0), clock_(clock), costNs_(costNs), calls_(calls), destroyed_(destroyed) {}
    ~TimedStreamable() override {
        // Tells the test when the last reference has gone. The flag is a plain bool, so the object
        // has to be released on the thread that reads it.
        if (destroyed_) *destroyed_ = true;
    }
    bool updateIOThread(ref_ptr<Streamable>) override { return true; }
    bool updateStreamingThread(ref_ptr<Streamable>) override { return true; }
    bool updateContextThread(ref_ptr<Streamable>) override {
        // Moves the clock forward by the whole cost, as if the work had taken that long. The
        // budget arithmetic is then exact and no test has to sleep.
        if (clock_) clock_->fetch_add(costNs_);
        calls_->fetch_add(1);
        return true;
    }
    bool updateIdleThread() override { return true; }
    int getCurrentMemorySize() const override { return 0; }
    LoadState getCurrentState() const override { return LS_NOT_LOADED; }
    bool needStreamThreadUpdate() override { return false; }
    const char* getInfoName() const override { return "TimedStreamable"; }

private:
    std::atomic<LONGLONG>* clock_;
    LONGLONG costNs_;
    std::atomic<int>* calls_;
    bool* destroyed_;
};

// A texture-like object that loads when wanted and unloads when not.
class TestManageable : public MemoryManageable {
public:
    TestManageable() : MemoryManageable("TestManageable", 0) {}
    // A load ends here, not in startLoad, which only raises loading_. With loading_ clear the
    // state is left alone, so further passes do no harm.
    bool contextWork() override {
        if (loading_) {
            setCurrentState(LS_LOADED);
            loading_ = false;
        }
        return true;
    }
    bool streamWork() override { return true; }
    void idleWork() override { idleCalls.fetch_add(1); }
    bool startLoad() override {
        loading_ = true;
        loads.fetch_add(1);
        return true;
    }
    // Unlike a load, an unload takes effect at once and waits for no context work.
    bool unload() override {
        setCurrentState(LS_NOT_LOADED);
        unloads.fetch_add(1);
        return true;
    }
    LoadState getWantedState() override { return wanted.load(); }
    // Reaches the loaded state without startLoad, so loads stays 0.
    void forceLoaded() { setCurrentState(LS_LOADED); }
    // A fixed size, so one loaded object must add exactly 100 to the manager's total.
    int getCurrentMemorySize() const override { return 100; }
    bool needStreamThreadUpdate() override { return true; }

    // What the object asks the manager for. The default makes a new object load once it is pumped,
    // and a test stores LS_NOT_LOADED to have it unloaded.
    std::atomic<LoadState> wanted{LS_LOADED};
    std::atomic<int> loads{0};
    std::atomic<int> unloads{0};
    std::atomic<int> idleCalls{0};

private:
    bool loading_ = false;
};

class MemoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override { manager_ = new MemoryManager(); }
    void TearDown() override {
        // A test's clock may live in its body, gone by now: the manager's last update reads the real one.
        platform::setPerformanceCounterSource(nullptr);
        // Null when the test has already deleted the manager, and deleting null does nothing.
        delete manager_;
        // Static values survive the manager. Without these resets the used memory set in
        // FreeMemoryFigures, for one, would carry over into later tests.
        MemoryManager::used_memory_.store(MemoryManager::kInitialUsedMemory);
        MemoryManageable::unload_under_priority_.store(-1);
        MemoryManager::setRenderContextHooks(nullptr, nullptr);
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it outlives the
    // manager and the threads started through it.
    ScopedThreadOS threads_;
    MemoryManager* manager_ = nullptr;
};

// The path of a loader with no extra fillings; filling happens between locking and unlocking the
// context.
const std::vector<std::string> kAllStages = {"io", "lock", "fill", "unlock"};
}  // namespace

TEST_F(MemoryManagerTest, StartsFourThreadsAndStopsThem) {
    // Threads start in their own time, so the running state is polled, not read once.
    EXPECT_TRUE(eventually([&] { return manager_->workersRunning(); }));
    EXPECT_EQ(threads_.os.created.load(), 4);
    EXPECT_EQ(MemoryManageable::memory_manager_.load(), manager_);
    EXPECT_STREQ(manager_->getIOOwnerName(), "MemoryManager::init");
    // Leaves streaming on, so the destructor also has to cope with workers that are in use.
    manager_->enableStreaming();
    delete manager_;
    // Keeps TearDown from deleting the manager a second time.
    manager_ = nullptr;
    EXPECT_EQ(MemoryManageable::memory_manager_.load(), nullptr);
}

TEST_F(MemoryManagerTest, StreamingOffRunsEveryStageOnTheCallingThread) {
    ref_ptr<RecordingLoader> loader(new RecordingLoader());
    // Adding only queues the loader: it counts as in progress, but its stages run in
    // finishAllOneShots below.
    EXPECT_TRUE(manager_->addOneShotLoader(loader.get()));
    EXPECT_TRUE(loader->inProgress());
    manager_->finishAllOneShots();
    EXPECT_EQ(loader->stages(), kAllStages);
    // A finished loader is back at stage 0, the same value as before it started, so inProgress and
    // isQuitted are checked too.
    EXPECT_EQ(loader->getStage(), 0);
    EXPECT_FALSE(loader->inProgress());
    EXPECT_TRUE(loader->isQuitted());
    for (const std::string& stage : kAllStages) EXPECT_EQ(loader->threadOf(stage), GetCurrentThreadId()) << stage;
}

// The split that streaming must keep: IO and filling go to workers, while locking and unlocking
// stay on the thread that calls finishAllOneShots.
TEST_F(MemoryManagerTest, StreamingOnRunsIOAndFillingOnWorkers) {
    ASSERT_TRUE(eventually([&] { return manager_->workersRunning(); }));
    manager_->enableStreaming();
    ref_ptr<RecordingLoader> loader(new RecordingLoader());
    manager_->addOneShotLoader(loader.get());
    manager_->finishAllOneShots();
    EXPECT_EQ(loader->stages(), kAllStages);
    EXPECT_FALSE(loader->inProgress());
    DWORD self = GetCurrentThreadId();
    EXPECT_NE(loader->threadOf("io"), self);
    EXPECT_TRUE(loader->ioOnIOThread.load());
    EXPECT_NE(loader->threadOf("fill"), self);
    EXPECT_EQ(loader->threadOf("lock"), self);
    EXPECT_EQ(loader->threadOf("unlock"), self);
    EXPECT_TRUE(manager_->disableStreaming(true));
}

TEST_F(MemoryManagerTest, AddingALoaderInProgressQueuesNothing) {
    ref_ptr<RecordingLoader> loader(new RecordingLoader());
    manager_->addOneShotLoader(loader.get());
    // A second add reports success but must leave one queue entry. A duplicate would show up below
    // as stages recorded twice.
    EXPECT_TRUE(manager_->addOneShotLoader(loader.get()));
    EXPECT_EQ(manager_->getIOQueue().size(), 1u);
    manager_->finishAllOneShots();
    EXPECT_EQ(loader->stages(), kAllStages);
}

TEST_F(MemoryManagerTest, ExtraFillingsTakeOnePassEach) {
    ref_ptr<RecordingLoader> loader(new RecordingLoader(2));
    manager_->addOneShotLoader(loader.get());
    // The limit of 10 only stops a stuck loader from hanging the test. Two extra passes and the
    // first one make the 3 fillings expected below.
    for (int i = 0; i < 10 && loader->inProgress(); ++i) manager_->doEvents();
    EXPECT_FALSE(loader->inProgress());
    EXPECT_EQ(loader->fillings.load(), 3);
}

TEST_F(MemoryManagerTest, FinishingWithStreamingOffTakesEveryFillingPassALoaderAsksFor) {
    // The last value is the largest that one finish can complete: kMaxFillingPassesPerFinish - 1
    // extra passes and the first fill use up the limit exactly.
    for (int extra : {1, 2, 7, MemoryManager::kMaxFillingPassesPerFinish - 1}) {
        SCOPED_TRACE(extra);
        ref_ptr<RecordingLoader> loader(new RecordingLoader(extra));
        // Queued behind the demanding loader to show that many filling passes for one do not keep
        // another from finishing.
        ref_ptr<RecordingLoader> plain(new RecordingLoader());
        manager_->addOneShotLoader(loader.get());
        manager_->addOneShotLoader(plain.get());
        manager_->finishAllOneShots();
        EXPECT_FALSE(loader->inProgress());
        EXPECT_EQ(loader->getStage(), 0);
        EXPECT_EQ(loader->fillings.load(), extra + 1);
        EXPECT_EQ(loader->stages().back(), "unlock");
        EXPECT_EQ(plain->stages(), kAllStages);
        EXPECT_EQ(manager_->getNumStreamablesInProgress(), 0u);
    }
}

TEST_F(MemoryManagerTest, ALoaderThatAlwaysWantsMoreCannotHoldAFinish) {
    // With -1 the loader asks for another pass every time, so only the manager's own limit can end
    // the finish.
    ref_ptr<RecordingLoader> loader(new RecordingLoader(-1));
    manager_->addOneShotLoader(loader.get());
    manager_->finishAllOneShots();
    EXPECT_EQ(loader->fillings.load(), MemoryManager::kMaxFillingPassesPerFinish);
    EXPECT_TRUE(loader->inProgress());
    // The loader stays queued after the finish has given up, and each doEvents adds one filling: 5
    // calls, 5 more.
    for (int i = 0; i < 5; ++i) manager_->doEvents();
    EXPECT_EQ(loader->fillings.load(), MemoryManager::kMaxFillingPassesPerFinish + 5);
    EXPECT_TRUE(loader->inProgress());
    // quit() ends the endless loader, and two pumps then clear it out of the manager's count.
    loader->quit();
    manager_->doEvents();
    manager_->doEvents();
    EXPECT_EQ(manager_->getNumStreamablesInProgress(), 0u);
}

TEST_F(MemoryManagerTest, ALoaderThatNeverFitsTheBudgetWaitsWithoutLooping) {
    ref_ptr<RecordingLoader> loader(new RecordingLoader());
    // A need as large as the whole budget does not fit. The finish must return with the loader
    // still in the IO queue and no stage run.
    loader->setNeeded(MemoryManager::kMemoryBudget);
    manager_->addOneShotLoader(loader.get());
    manager_->finishAllOneShots();
    EXPECT_TRUE(loader->stages().empty());
    EXPECT_EQ(manager_->getIOQueue().size(), 1u);
    // The waiting entry goes through once its need has dropped, without being added again.
    loader->setNeeded(0);
    manager_->finishAllOneShots();
    EXPECT_EQ(loader->stages(), kAllStages);
}

TEST_F(MemoryManagerTest, ContextBudgetStopsAfterFiveMilliseconds) {
    std::atomic<LONGLONG> clock{1000};
    platform::setPerformanceCounterSource([&] { return clock.load(); });
    std::atomic<int> calls{0};
    for (int i = 0; i < 3; ++i) {
        // Each object costs 3 ms. After the first, 3 ms have passed and the 5 ms budget still has
        // room; after the second, 6 ms have passed and the third must wait.
        manager_->getContextQueue().push(ref_ptr<Streamable>(new TimedStreamable(&clock, 3000000, &calls)));
    }
    manager_->update();
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(manager_->getContextQueue().size(), 1u);
    // Without the limit the rest is done in one go.
    manager_->updateContext(false);
    EXPECT_EQ(calls.load(), 3);
}

TEST_F(MemoryManagerTest, WithoutWorkerThreadsTheFramePumpCarriesALoaderThrough) {
    // A manager made where no thread can be started: the frame's pump alone runs its loaders, a stage a frame,
    // with streaming on or off.
    delete manager_;
    manager_ = nullptr;
    ThreadOSInterface* previous = Thread::getThreadOSInterface();
    // Null only while the constructor runs, so just this manager finds no way to start threads.
    // The old interface is put back before the first assertion, which could leave the test early.
    Thread::setThreadOSInterface(nullptr);
    manager_ = new MemoryManager();
    Thread::setThreadOSInterface(previous);
    ASSERT_FALSE(manager_->workersRunning());
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming);
        if (streaming) manager_->enableStreaming();
        if (!streaming) manager_->disableStreaming(true);
        ref_ptr<RecordingLoader> loader(new RecordingLoader(1));
        manager_->addOneShotLoader(loader.get());
        int frames = 0;
        // The limit of 10 guards against a stuck loader; the real bound is the four frames checked
        // below, in which all five recorded stages must fit.
        while (loader->inProgress() && frames < 10) {
            manager_->update();
            ++frames;
        }
        EXPECT_FALSE(loader->inProgress());
        // The second fill follows the first with no unlock between them, so the context stays
        // locked over all filling passes.
        EXPECT_EQ(loader->stages(), (std::vector<std::string>{"io", "lock", "fill", "fill", "unlock"}));
        EXPECT_LE(frames, 4);
        EXPECT_EQ(manager_->getNumStreamablesInProgress(), 0u);
    }
}

TEST_F(MemoryManagerTest, ContextCallsFromOtherThreadsDoNothing) {
    manager_->enableStreaming();
    std::atomic<int> calls{0};
    manager_->getContextQueue().push(ref_ptr<Streamable>(new TimedStreamable(nullptr, 0, &calls)));
    // Starts as true, so the false expected below can only come from the call on the other thread.
    bool disabled = true;
    std::thread other([&] {
        disabled = manager_->disableStreaming(false);
        manager_->doEvents();
        manager_->updateContext(false);
        manager_->finishAllOneShots();
    });
    // The join makes the plain bool written by the other thread visible here.
    other.join();
    EXPECT_FALSE(disabled);
    EXPECT_TRUE(manager_->isStreamingEnabled());
    EXPECT_EQ(calls.load(), 0);
    // The same calls work from this thread, which shows that the entry was still queued and only
    // the calling thread made the difference.
    EXPECT_TRUE(manager_->disableStreaming(false));
    manager_->updateContext(false);
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(MemoryManagerTest, RemovedObjectLeavesThroughTheRemovalQueue) {
    bool destroyed = false;
    std::atomic<int> calls{0};
    ref_ptr<Streamable> object(new TimedStreamable(nullptr, 0, &calls, &destroyed));
    manager_->addStreamableToList(object);
    EXPECT_TRUE(manager_->removeStreamableFromList(object));
    EXPECT_FALSE(manager_->removeStreamableFromList(nullptr));
    Streamable* raw = object.get();
    // Gives up the test's own reference, so the object now lives only as long as the manager holds
    // it.
    object = nullptr;
    // The IO step merely moves the object to the removal queue. The last reference is dropped in
    // updateContext, so destruction happens on the context thread.
    manager_->updateIOThread(false);
    EXPECT_EQ(manager_->getRemovalQueue().size(), 1u);
    EXPECT_FALSE(destroyed);
    (void)raw;
    manager_->updateContext(false);
    EXPECT_TRUE(destroyed);
}

TEST_F(MemoryManagerTest, ManagedObjectLoadsRestsAndUnloads) {
    ref_ptr<TestManageable> texture(new TestManageable());
    manager_->addStreamableToList(ref_ptr<Streamable>(texture.get()));
    // Four pumps are enough to load the object and bring it to rest in the idle queue. A load
    // count of 1 shows that the surplus pumps do not start it again.
    for (int i = 0; i < 4; ++i) manager_->doEvents();
    EXPECT_EQ(texture->getCurrentState(), Streamable::LS_LOADED);
    EXPECT_EQ(texture->loads.load(), 1);
    EXPECT_EQ(manager_->getIdleQueue().size(), 1u);

    // The object is not added again: the manager has to notice the changed wish on an object
    // resting in the idle queue.
    texture->wanted.store(Streamable::LS_NOT_LOADED);
    for (int i = 0; i < 4; ++i) manager_->doEvents();
    EXPECT_EQ(texture->getCurrentState(), Streamable::LS_NOT_LOADED);
    EXPECT_EQ(texture->unloads.load(), 1);
    EXPECT_EQ(manager_->getIdleQueue().size(), 1u);

    manager_->updateStatistics();
    // An object at rest does not count as queued, although the idle queue still holds it.
    EXPECT_EQ(MemoryManager::stat_queued_count_.load(), 0);
}

TEST_F(MemoryManagerTest, UnloadAllFramesUnloadWhatPassesTheIOStage) {
    ref_ptr<TestManageable> texture(new TestManageable());
    // The object still wants to be loaded, so its unloading below can only come from the
    // unload-all request.
    texture->forceLoaded();
    manager_->addStreamableToList(ref_ptr<Streamable>(texture.get()));
    manager_->updateStatistics();
    EXPECT_EQ(MemoryManager::stat_queued_count_.load(), 1);
    EXPECT_EQ(MemoryManager::stat_loaded_count_.load(), 1);
    EXPECT_EQ(manager_->getAllocedMemory(), 100u);
    // Runs one frame with unload-all switched on. The request must end with that frame, as the
    // last check shows.
    manager_->advanceNFrames(1, true);
    EXPECT_EQ(texture->getCurrentState(), Streamable::LS_NOT_LOADED);
    EXPECT_EQ(texture->unloads.load(), 1);
    EXPECT_EQ(texture->loads.load(), 0);
    EXPECT_FALSE(manager_->doUnloadAllMgr());
}

TEST_F(MemoryManagerTest, IOOwnershipNestsAndMakesOthersWait) {
    manager_->getIOOwnership("first", 33);
    manager_->getIOOwnership("second", 33);
    // One release undoes one of the two requests, so the count falls from 2 to 1 and the thread
    // keeps its ownership. The name stays that of the latest request and does not go back to
    // "first".
    manager_->releaseIOOwnership();
    EXPECT_TRUE(manager_->hasIOOwnership());
    EXPECT_EQ(manager_->getIOOwnershipCount(), 1);
    EXPECT_STREQ(manager_->getIOOwnerName(), "second");

    ThreadEvent started("started");
    ThreadEvent owned("owned");
    ThreadEvent done("done");
    std::thread other([&] {
        manager_->releaseIOOwnership();  // not the owner: no effect
        started.signal();
        manager_->getIOOwnership("other", 5);
        owned.signal();
        manager_->releaseIOOwnership();
        done.signal();
    });
    ASSERT_TRUE(started.wait(kBound));
    // A wait that must time out: the other thread has announced itself but cannot get ownership
    // while this one still holds a level.
    EXPECT_FALSE(owned.wait(50));
    EXPECT_TRUE(manager_->hasIOOwnership());
    // Brings the count to 0 and lets the other thread in. The check below must give false whether
    // or not that thread has taken over by then.
    manager_->releaseIOOwnership();
    EXPECT_FALSE(manager_->hasIOOwnership());
    EXPECT_TRUE(owned.wait(kBound));
    EXPECT_TRUE(done.wait(kBound));
    other.join();
    EXPECT_EQ(manager_->getIOOwnershipCount(), 0);
}

namespace {
// A streamable whose IO work does not return until the test lets it.
class StuckStreamable : public Streamable {
public:
    StuckStreamable() : Streamable(0, 0) {}
    // Signals first, so the test knows a worker is inside, then blocks. The result of the wait is
    // ignored, so the worker gets away after kBound even if nobody releases it.
    bool updateIOThread(ref_ptr<Streamable>) override {
        entered.signal();
        release.wait(kBound);
        return true;
    }
    bool updateStreamingThread(ref_ptr<Streamable>) override { return true; }
    bool updateContextThread(ref_ptr<Streamable>) override { return true; }
    bool updateIdleThread() override { return true; }
    int getCurrentMemorySize() const override { return 0; }
    LoadState getCurrentState() const override { return LS_NOT_LOADED; }
    bool needStreamThreadUpdate() override { return false; }
    const char* getInfoName() const override { return "StuckStreamable"; }

    ThreadEvent entered{"entered"};
    ThreadEvent release{"release"};
};

// Guards g_errors, because one thread can log while another polls errorLogged.
std::mutex g_errorsMutex;
std::vector<std::string> g_errors;
void collectErrors(const std::string&, const std::string&, Log::Logtype type, const char*, const char*, int,
                   const std::string& text, unsigned int) {
    if (type != Log::LT_ERROR) return;
    std::lock_guard<std::mutex> lock(g_errorsMutex);
    g_errors.push_back(text);
}
// Looks for part of a message, so the tests do not depend on its full wording.
bool errorLogged(const std::string& part) {
    std::lock_guard<std::mutex> lock(g_errorsMutex);
    for (const std::string& error : g_errors) {
        if (error.find(part) != std::string::npos) return true;
    }
    return false;
}

// Routes error entries to collectErrors for the lifetime of the object.
class ScopedErrorCollector {
public:
    // Reads the active channels before changing them, so the destructor can put them back. The
    // inner scope frees the mutex before the logger is touched, since collectErrors takes the same
    // non-recursive mutex.
    ScopedErrorCollector() : channels_(Log::getInstance().activeChannels()) {
        {
            std::lock_guard<std::mutex> lock(g_errorsMutex);
            g_errors.clear();
        }
        Log::getInstance().activateRuntimeOutput(Log::NO_NAME);
        Log::getInstance().setExternalLogFunc(collectErrors);
    }
    ~ScopedErrorCollector() {
        Log::getInstance().setExternalLogFunc(nullptr);
        Log::getInstance().activateRuntimeOutput(channels_);
    }

private:
    int channels_;
};
}  // namespace

TEST_F(MemoryManagerTest, AWorkerThatDoesNotEndIsReportedAndWaitedFor) {
    ASSERT_TRUE(eventually([&] { return manager_->workersRunning(); }));
    ref_ptr<StuckStreamable> stuck(new StuckStreamable());
    manager_->getIOQueue().push(stuck);
    manager_->enableStreaming();
    // Only once the IO worker is inside the blocked call is the delete below certain to meet a
    // thread that will not end.
    ASSERT_TRUE(stuck->entered.wait(kBound));
    // Streaming off, so the destructor goes straight to stopping the threads.
    ASSERT_TRUE(manager_->disableStreaming(false));

    const ScopedErrorCollector errors;
    // Sets how long the destructor waits before it reports a thread. The report does not end the
    // waiting.
    manager_->setThreadEndBound(50);
    std::atomic<bool> reportSeen{false};
    // Needs its own thread, because the delete blocks this one until the worker ends. It waits for
    // the report before releasing the worker, and signals even if no report was seen, so a failure
    // does not become a deadlock.
    std::thread releaser([&] {
        reportSeen = eventually([] { return errorLogged("IO thread has not ended"); });
        stuck->release.signal();
    });
    delete manager_;
    manager_ = nullptr;
    releaser.join();
    EXPECT_TRUE(reportSeen.load());
    EXPECT_FALSE(errorLogged("stream A thread")) << "only the hung thread is reported";
    EXPECT_EQ(MemoryManageable::memory_manager_.load(), nullptr);
}

TEST_F(MemoryManagerTest, WorkersThatEndInTimeAreNotReported) {
    // Makes sure there are running threads to stop; otherwise the missing report would prove
    // nothing.
    ASSERT_TRUE(eventually([&] { return manager_->workersRunning(); }));
    const ScopedErrorCollector errors;
    delete manager_;
    manager_ = nullptr;
    EXPECT_FALSE(errorLogged("has not ended"));
}

TEST_F(MemoryManagerTest, OwnerDeletedLoaderLeavesTheQueues) {
    // Without reference counting the queue entry does not keep the loader alive, so the raw
    // pointer stays the test's to delete.
    RecordingLoader* loader = new RecordingLoader(0, false);
    manager_->addOneShotLoader(loader);
    EXPECT_EQ(manager_->getIOQueue().size(), 1u);
    // The owner deletes it directly; the queue must not keep a dangling handle.
    delete loader;
    EXPECT_EQ(manager_->getIOQueue().size(), 0u);
    // Would run a deleted loader if an entry had been left behind.
    manager_->finishAllOneShots();
}

TEST_F(MemoryManagerTest, FreeMemoryFigures) {
    EXPECT_EQ(manager_->getFreeMemory(), 0x80000000u);
    EXPECT_EQ(MemoryManager::getFreeSystemMemory(true, false), 0x80000000u);
    EXPECT_EQ(manager_->getFreeMemoryLeftForLoading(), 0x80000000u - 12582912u);
    // One more than the free figure above. Unsigned subtraction would wrap to 0xFFFFFFFF, so the
    // result has to be held at 0.
    MemoryManager::used_memory_.store(0x80000001u);
    EXPECT_EQ(manager_->getFreeMemoryLeftForLoading(), 0u);
}

namespace {
std::atomic<int> g_printed{0};
// Claims that the context is held whenever it is asked, so an IO request that may block counts as
// the case to report.
bool holdsRenderContext() { return true; }
void printRenderContextOwner() { g_printed.fetch_add(1); }
}  // namespace

TEST_F(MemoryManagerTest, AskingForIOWhileHoldingTheRenderContextIsReported) {
    // The counter is global and would keep its value if the tests were repeated in one process.
    g_printed.store(0);
    MemoryManager::setRenderContextHooks(&holdsRenderContext, &printRenderContextOwner);
    manager_->getIOOwnership("render", 33);
    EXPECT_EQ(g_printed.load(), 1);
    // Nested ownership does not block, so it is not reported again.
    manager_->getIOOwnership("render", 33);
    EXPECT_EQ(g_printed.load(), 1);
    manager_->releaseIOOwnership();
    manager_->releaseIOOwnership();
    // With the hooks removed nothing can be reported, so the count stays at 1 for the next
    // request.
    MemoryManager::setRenderContextHooks(nullptr, nullptr);
    manager_->getIOOwnership("plain", 33);
    manager_->releaseIOOwnership();
    EXPECT_EQ(g_printed.load(), 1);
}
