/*
 * Exercises polled read and write jobs through the IO engine, and the job dispatcher on its own.
 * With streaming off, a queued job waits until the test thread pumps the memory manager with
 * doEvents; with streaming on, it runs on another thread while the test calls update frame by
 * frame. Adding a job gives an id, the id is polled until the status is no longer pending, and
 * collecting the result uses the id up. Counting jobs and events make the timing visible, so the
 * tests can check which thread ran a job, how often it ran and when it was destroyed.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOJobs.h"
#include "FileIO/IOResult.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"
#include "Kernel/ThreadEvent.h"
#include "TestSupport/Eventually.h"
#include "Kernel/tests/TestThreadOS.h"
#include "FileIOTestSupport.h"

namespace {
// Bounds the event waits, so a signal that never comes cannot hang the run.
constexpr DWORD kBound = 10000;

// Counts its runs and remembers the thread of the last one.
class CountingJob : public Dispatchable {
public:
    // The counter belongs to the test and must outlive the job, because the destructor adds to it.
    // With null, the destruction goes uncounted.
    explicit CountingJob(std::atomic<int>* destroyed = nullptr) : Dispatchable(0, true), destroyed_(destroyed) {}
    ~CountingJob() override {
        if (destroyed_) destroyed_->fetch_add(1);
    }
    bool execute() override {
        runs.fetch_add(1);
        thread.store(GetCurrentThreadId());
        // With a gate, the job reports through entered that it is running and then blocks, which
        // holds it in mid-run until the test signals. runs is raised before that, so seeing runs
        // at 1 does not yet mean that entered has been signalled.
        if (gate) {
            entered.signal();
            gate->wait(kBound);
        }
        return true;
    }
    // Atomic, because the test thread polls these while another thread may be inside execute.
    std::atomic<int> runs{0};
    std::atomic<DWORD> thread{0};
    // Not owned. It is a plain pointer read by the running thread, so set it before the job is
    // added.
    ThreadEvent* gate = nullptr;
    ThreadEvent entered{"entered"};

private:
    std::atomic<int>* destroyed_;
};

class CountingDispatcher : public JobDispatcher {
public:
    void onJobDone(int32_t, Dispatchable*, bool) override { doneCalls.fetch_add(1); }
    // Atomic, so a test can poll the count while jobs finish on another thread.
    std::atomic<int> doneCalls{0};
};

class IOJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager_ = new MemoryManager();
        engine_ = new IOEngine();
        plain_ = new DefaultIOInterface(engine_, 3);
        engine_->setFallbackMapping(IOInterfaceMappingDesc("", "", plain_, '\\'));
        // Once this file is written the userdata directory exists, so write jobs can create their
        // files there.
        folder_.write("userdata/.keep", "");
        engine_->addInterfaceMapping(IOInterfaceMappingDesc(IO_USERDATA_PREFIX, folder_ / "userdata/", plain_, '\\'));
        // The tests start only once the workers are up. If this fails, the test body is skipped
        // but TearDown still runs.
        ASSERT_TRUE(eventually([&] { return manager_->workersRunning(); }));
    }
    void TearDown() override {
        // The memory manager goes first, so no loader can reach a deleted dispatcher.
        delete manager_;
        delete engine_;
        // The budget is set by a free function and not held by the fixture, so a limit set in one
        // test would otherwise carry over into the next.
        platform::setDiskSpaceBudget(-1);
    }
    // Polls until the job is done, pumping the manager with streaming off.
    int32_t fetch(int32_t id, std::string& out) {
        int32_t status = IOSTATUS_PENDING;
        // The poll comes before the pump, so a job that is already finished is collected without
        // another doEvents. After 1000 rounds the loop gives up and returns the pending status,
        // which fails the caller's comparison.
        for (int i = 0; i < 1000 && status == IOSTATUS_PENDING; ++i) {
            status = engine_->fetchReadResult(id, out);
            if (status == IOSTATUS_PENDING) manager_->doEvents();
        }
        return status;
    }
    // Runs frames, as the frame loop does, until the condition holds.
    template <class Condition>
    bool frames(Condition condition) {
        return eventually([&] {
            // The update comes before the check, so the condition sees what the current frame has
            // done.
            manager_->update();
            return condition();
        });
    }
    int32_t fetchWrite(int32_t id) {
        int32_t status = IOSTATUS_PENDING;
        // Polls and pumps in the same way as fetch, for jobs whose result is a status without
        // data.
        for (int i = 0; i < 1000 && status == IOSTATUS_PENDING; ++i) {
            status = engine_->fetchWriteResult(id);
            if (status == IOSTATUS_PENDING) manager_->doEvents();
        }
        return status;
    }

    // Members are destroyed in reverse order, so this one, declared first, outlasts the folder and
    // the interface.
    ScopedThreadOS threads_;
    TempFolder folder_;
    MemoryManager* manager_ = nullptr;
    IOEngine* engine_ = nullptr;
    // A counted reference that is dropped with the fixture, after TearDown has deleted the engine
    // the interface was built with.
    ref_ptr<IODirectInterface> plain_;
};
}  // namespace

TEST_F(IOJobsTest, ReadJobsArePolledUntilCollected) {
    folder_.write("userdata/a.txt", "content");
    folder_.write("userdata/empty.txt", "");
    std::string unused;
    // The content is not taken from this string; it arrives through fetchReadResult under the
    // returned id.
    int32_t id = engine_->readEntireFile("userdata:/a.txt", unused);
    ASSERT_GT(id, 0);
    std::string out = "untouched";
    // Streaming is off: nothing runs until the context thread pumps.
    EXPECT_EQ(engine_->fetchReadResult(id, out), IOSTATUS_PENDING);
    EXPECT_EQ(out, "untouched");
    // Polling a pending job leaves it in place, so it can still be looked up.
    EXPECT_NE(engine_->getJob(id), nullptr);
    manager_->doEvents();
    EXPECT_EQ(engine_->fetchReadResult(id, out), IOSTATUS_OK);
    EXPECT_EQ(out, "content");
    // The successful fetch above removed the job, so its id is now unknown and gives -1.
    EXPECT_EQ(engine_->fetchReadResult(id, out), -1);

    id = engine_->readEntireFile("userdata:/empty.txt", unused);
    EXPECT_EQ(fetch(id, out), IOSTATUS_OK);
    EXPECT_EQ(out, "");
    // A missing file is refused at the request itself, so there is no job to poll and the count
    // stays at zero.
    EXPECT_EQ(engine_->readEntireFile("userdata:/missing.txt", unused), -1);
    EXPECT_EQ(engine_->getJobCount(), 0u);
}

TEST_F(IOJobsTest, ReadAndWriteOnAnOpenFile) {
    folder_.write("userdata/f.bin", "0123456789");
    IOFileHandleType* file = engine_->openFile("userdata:/f.bin", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(file, nullptr);
    std::string out;
    // The read starts at the beginning and takes 4 of the 10 bytes, leaving the file position at 4
    // for the next job.
    EXPECT_EQ(fetch(engine_->readFile(file, 4, false), out), IOSTATUS_OK);
    EXPECT_EQ(out, "0123");
    // The rest of the file from where the last read stopped.
    EXPECT_EQ(fetch(engine_->readFile(file, IOReadJob::kReadToEnd, true), out), IOSTATUS_OK);
    EXPECT_EQ(out, "456789");
    engine_->closeFile(file);

    file = engine_->openFile("userdata:/w.bin", IO_ACCESS_WRITE, IODISPOSITION_CREATE_ALWAYS);
    ASSERT_NE(file, nullptr);
    std::string data = "written now";
    // With true, the write has run by the time writeFile returns: its result is there without a
    // pump, and can be collected once.
    int32_t id = engine_->writeFile(file, data, true);
    EXPECT_EQ(engine_->fetchWriteResult(id), IOSTATUS_OK);
    EXPECT_EQ(engine_->fetchWriteResult(id), -1);
    // The same handle goes on from where the first write stopped, so the two texts end up one
    // after the other.
    EXPECT_EQ(fetchWrite(engine_->writeFile(file, " and later", false)), IOSTATUS_OK);
    engine_->closeFile(file);
    EXPECT_EQ(folder_.read("userdata/w.bin"), "written now and later");
}

TEST_F(IOJobsTest, WholeFileWriteJobs) {
    int32_t id = engine_->writeEntireFile("userdata:/save.bin", "first");
    ASSERT_GT(id, 0);
    EXPECT_EQ(fetchWrite(id), IOSTATUS_OK);
    EXPECT_EQ(folder_.read("userdata/save.bin"), "first");

    // This variant answers with a status in place of an id. The job counts as one until the pump
    // runs it, and then it goes away by itself because nobody will collect it.
    EXPECT_EQ(engine_->writeEntireFileForget("userdata:/save.bin", "second"), IOSTATUS_PENDING);
    EXPECT_EQ(engine_->getJobCount(), 1u);
    manager_->doEvents();
    EXPECT_EQ(engine_->getJobCount(), 0u);
    EXPECT_EQ(folder_.read("userdata/save.bin"), "second");
    // This id belongs to the first write, whose result was already collected.
    EXPECT_EQ(engine_->fetchWriteResult(id), -1);

    // A full disk fails the job and keeps the old file.
    platform::setDiskSpaceBudget(2);
    // The text has 13 characters against a budget of 2, so the write cannot fit.
    id = engine_->writeEntireFile("userdata:/save.bin", "third, longer");
    EXPECT_EQ(fetchWrite(id), IOSTATUS_FAILED);
    EXPECT_EQ(folder_.read("userdata/save.bin"), "second");

    ref_ptr<MemoryIOInterface> device(new MemoryIOInterface());
    // A device that reports no free space is turned down before a job is made. One call says so
    // with -1 in place of an id, the other with a status of its own.
    device->freeSpace = false;
    engine_->addInterfaceMapping(IOInterfaceMappingDesc("dev:/", "dev:/", device, '/'));
    EXPECT_EQ(engine_->writeEntireFile("dev:/x", "y"), -1);
    EXPECT_EQ(engine_->writeEntireFileForget("dev:/x", "y"), IOSTATUS_NO_SPACE);
}

TEST_F(IOJobsTest, QueuedJobsRunOnTheIOThreadWithStreamingOn) {
    CountingJob* offJob = new CountingJob();
    int32_t offId = engine_->addJob(offJob, false);
    manager_->doEvents();
    EXPECT_EQ(offJob->runs.load(), 1);
    // With streaming off, the thread that pumps is the thread that runs the job.
    EXPECT_EQ(offJob->thread.load(), GetCurrentThreadId());
    engine_->removeJob(offId);

    manager_->enableStreaming();
    CountingJob* onJob = new CountingJob();
    int32_t onId = engine_->addJob(onJob, false);
    EXPECT_TRUE(frames([&] { return onJob->runs.load() == 1; }));
    EXPECT_NE(onJob->thread.load(), GetCurrentThreadId());
    // Draining the manager gives a job that was queued twice the chance to run again, so the count
    // of 1 checked next means exactly once.
    manager_->finishAllOneShots();
    EXPECT_EQ(onJob->runs.load(), 1);
    engine_->removeJob(onId);
    manager_->disableStreaming(true);
}

TEST_F(IOJobsTest, JobsFromSeveralThreadsRunExactlyOnce) {
    manager_->enableStreaming();
    CountingDispatcher dispatcher;
    constexpr int kThreads = 4;
    constexpr int kJobs = 50;
    // Sized before the threads start, so no thread makes the vectors grow while others write to
    // them.
    std::vector<CountingJob*> jobs(kThreads * kJobs);
    std::vector<int32_t> ids(kThreads * kJobs);
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t) {
        adders.emplace_back([&, t] {
            for (int j = 0; j < kJobs; ++j) {
                // Gives each thread its own range of slots, so the vectors need no lock. Thread 2
                // with job 7 writes slot 107, and its range is 100 to 149.
                int index = t * kJobs + j;
                jobs[index] = new CountingJob();
                jobs[index]->deleteOnRemove_ = true;
                // Every fifth job passes true, which is 10 of the 50 per thread, so both ways of
                // adding are mixed under contention.
                ids[index] = dispatcher.addJob(jobs[index], j % 5 == 0);
            }
        });
    }
    for (std::thread& adder : adders) adder.join();
    EXPECT_TRUE(frames([&] { return dispatcher.doneCalls.load() == kThreads * kJobs; }));
    manager_->finishAllOneShots();
    // A set drops duplicates, so an equal size shows that the 200 ids are distinct. The values 0
    // and -1 must not be handed out as ids.
    std::set<int32_t> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    EXPECT_EQ(unique.count(0), 0u);
    EXPECT_EQ(unique.count(-1), 0u);
    // No job was removed, so the dispatcher still holds them and their counters can be read here.
    for (CountingJob* job : jobs) EXPECT_EQ(job->runs.load(), 1);
    // Checked again after the drain, to catch a completion reported twice.
    EXPECT_EQ(dispatcher.doneCalls.load(), kThreads * kJobs);
    // Streaming stops while the dispatcher is still alive; it is destroyed only when the test
    // returns.
    manager_->disableStreaming(true);
}

TEST_F(IOJobsTest, PollersRacingTheIOThreadNeverSeeADeletedJob) {
    manager_->enableStreaming();
    // File i holds 100 + i characters, so the size of a result tells which file it came from.
    for (int i = 0; i < 20; ++i) folder_.write("userdata/f" + std::to_string(i) + ".txt", std::string(100 + i, 'x'));
    std::string unused;
    std::vector<int32_t> ids;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 20; ++i)
            ids.push_back(engine_->readEntireFile("userdata:/f" + std::to_string(i) + ".txt", unused));
    }
    size_t done = 0;
    std::vector<bool> finished(ids.size(), false);
    for (int frame = 0; frame < 10000 && done < ids.size(); ++frame) {
        manager_->update();
        for (size_t i = 0; i < ids.size(); ++i) {
            // A collected id must not be polled again, since it would give -1 and fail the status
            // check.
            if (finished[i]) continue;
            std::string out;
            int32_t status = engine_->fetchReadResult(ids[i], out);
            if (status == IOSTATUS_PENDING) continue;
            EXPECT_EQ(status, IOSTATUS_OK);
            // Ids were added in rounds of 20, so the remainder gives the file. Index 47 is f7,
            // with 107 characters.
            EXPECT_EQ(out.size(), 100 + i % 20);
            finished[i] = true;
            ++done;
        }
    }
    EXPECT_EQ(done, ids.size());
    manager_->disableStreaming(true);
    EXPECT_EQ(engine_->getJobCount(), 0u);
}

TEST_F(IOJobsTest, ARunningJobRemovedByItsPollerLivesUntilItsRunEnds) {
    manager_->enableStreaming();
    std::atomic<int> destroyed{0};
    // Declared before the dispatcher, so it outlives the dispatcher and a job that may still wait
    // on it.
    ThreadEvent gate("gate");
    CountingDispatcher dispatcher;
    CountingJob* job = new CountingJob(&destroyed);
    job->gate = &gate;
    int32_t id = dispatcher.addJob(job, false);
    // A wake-up that reaches the IO thread during a pass is not kept, so
    // frames run until the job has started.
    ASSERT_TRUE(frames([&] { return job->runs.load() == 1; }));
    // From here on the job is inside execute and held by the gate, so the removal below meets a
    // running job.
    ASSERT_TRUE(job->entered.wait(kBound));
    dispatcher.removeJob(id);
    // The id stops resolving at once, although the object itself still exists.
    EXPECT_EQ(dispatcher.getJob(id), nullptr);
    // Reliable because the gate is still closed and the run cannot have ended.
    EXPECT_EQ(destroyed.load(), 0);
    gate.signal();
    EXPECT_TRUE(frames([&] { return destroyed.load() == 1; }));
    // The completion is reported although the job was removed during its run.
    EXPECT_EQ(dispatcher.doneCalls.load(), 1);
    manager_->disableStreaming(true);
}

TEST_F(IOJobsTest, ALoaderOutlivingItsDispatcherDoesNothing) {
    std::atomic<int> destroyed{0};
    {
        CountingDispatcher dispatcher;
        // Nothing pumps the manager before the scope ends, so the job is still waiting when the
        // dispatcher is destroyed.
        dispatcher.addJob(new CountingJob(&destroyed), false);
    }
    // The queued job went with its dispatcher; the loader left behind finds it gone.
    EXPECT_EQ(destroyed.load(), 1);
    manager_->finishAllOneShots();
    EXPECT_EQ(manager_->getNumStreamablesInProgress(), 0u);
}

TEST(JobDispatcherTest, WithoutAMemoryManagerQueuedJobsRunAtOnce) {
    // This test uses no fixture and needs the global pointer to be null, so a manager left over
    // from another test would break it.
    ASSERT_EQ(MemoryManageable::memory_manager_.load(), nullptr);
    CountingDispatcher dispatcher;
    CountingJob* job = new CountingJob();
    int32_t id = dispatcher.addJob(job, false);
    EXPECT_EQ(job->runs.load(), 1);
    EXPECT_EQ(dispatcher.getPendingJobCount(), 0u);
    dispatcher.removeJob(id);
    // Removing the same id a second time is allowed and changes nothing.
    dispatcher.removeJob(id);
    EXPECT_EQ(dispatcher.getJobCount(), 0u);
}

TEST(IOResultTest, DescriptionsAndSuccess) {
    EXPECT_EQ(IOResult::getDescription(IOResult::IO_READ_FAILED), " IOResult: IO_READ_FAILED");
    EXPECT_EQ(IOResult::getDescription(IOResult::IO_MEMLOCK_OK), " IOResult: IO_MEMLOCK_OK");
    // A code without a description gets the fallback text. The leading space is part of the
    // strings.
    EXPECT_EQ(IOResult::getDescription(42), " IOResult: NO ERROR IDENTIFIED");
    EXPECT_TRUE(IOResult::isSuccess(IOResult::IO_OPEN_OK));
    EXPECT_FALSE(IOResult::isSuccess(IOResult::IO_CLOSE_FAILED));
}
