/*
 * Every job goes through the same steps, whether it executes in addJob or later in handleJobs: it
 * is registered, executed without the dispatcher's lock, reported to onJobDone and settled by
 * finishLocked. Queued ids wait in pendingJobs_ until a one-shot loader comes back through
 * handleJobsIfAlive. A finished job stays registered until removeJob or the destructor takes it
 * out.
 */
#include "FileIO/JobDispatcher.h"

#include <limits>
#include <mutex>
#include <set>

#include "FileIO/JobDispatcherOneShotLoader.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"

namespace {
// Dispatchers alive now. A loader may outlive its dispatcher in the memory
// manager's queues; it runs the jobs only while the dispatcher is listed, and
// a dispatcher leaves the list only when no loader is running its jobs.
std::mutex& liveDispatchersMutex() {
    // Allocated once and never deleted, so dispatchers and loaders that go away during static
    // destruction can still lock it.
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}
std::set<const JobDispatcher*>& liveDispatchers() {
    static std::set<const JobDispatcher*>* set = new std::set<const JobDispatcher*>();
    return *set;
}
}  // namespace

JobDispatcher::JobDispatcher() : nextId_(1) {
    std::lock_guard<std::mutex> lock(liveDispatchersMutex());
    liveDispatchers().insert(this);
}

JobDispatcher::~JobDispatcher() {
    {
        // handleJobsIfAlive holds this mutex for its whole run, so taking it here waits for a
        // loader that is running jobs, and no loader can start afterwards. Only then may the jobs
        // be deleted.
        std::lock_guard<std::mutex> lock(liveDispatchersMutex());
        liveDispatchers().erase(this);
    }
    lock_.enter();
    for (auto& entry : jobs_) {
        if (entry.second.job && entry.second.job->deleteOnRemove_) delete entry.second.job;
    }
    jobs_.clear();
    lock_.leave();
    pendingJobs_.clear();
}

int32_t JobDispatcher::drawId() {
    // Counting up, skipping 0, -1 and ids still registered, so two live jobs
    // never share an id and a stale id rarely meets a new job.
    for (;;) {
        int32_t id = nextId_;
        // Wraps from the largest value to 1 without overflowing the signed counter.
        nextId_ = (nextId_ == std::numeric_limits<int32_t>::max()) ? 1 : nextId_ + 1;
        if (id != 0 && id != -1 && jobs_.find(id) == jobs_.end()) return id;
    }
}

int32_t JobDispatcher::addJob(Dispatchable* job, bool runNow) {
    if (!job) return -1;
    lock_.enter();
    int32_t id = drawId();
    // A job run at once is marked as running before the lock is released, so a removeJob from
    // another thread only flags it and does not delete it during execute.
    jobs_[id] = Entry{job, runNow, false};
    if (!runNow) pendingJobs_.push_back(id);
    lock_.leave();

    if (runNow) {
        bool success = job->execute();
        onJobDone(id, job, success);
        lock_.enter();
        finishLocked(id, job);
        lock_.leave();
        return id;
    }

    MemoryManager* manager = MemoryManageable::memory_manager_.load(std::memory_order_acquire);
    ref_ptr<JobDispatcherOneShotLoader> loader(new JobDispatcherOneShotLoader(this));
    if (manager) {
        manager->addOneShotLoader(loader.get());
    } else {
        // Without a memory manager nobody would ever run the queue.
        handleJobs();
    }
    return id;
}

Dispatchable* JobDispatcher::getJob(int32_t id) {
    lock_.enter();
    auto it = jobs_.find(id);
    Dispatchable* job = (it == jobs_.end() || it->second.removed) ? nullptr : it->second.job;
    lock_.leave();
    return job;
}

void JobDispatcher::removeJob(int32_t id) {
    lock_.enter();
    auto it = jobs_.find(id);
    if (it != jobs_.end() && !it->second.removed) {
        if (it->second.running) {
            // The entry stays until finishLocked, which keeps drawId from giving the id away;
            // getJob and getJobCount already treat it as gone.
            it->second.removed = true;
        } else {
            if (it->second.job && it->second.job->deleteOnRemove_) delete it->second.job;
            jobs_.erase(it);
        }
    }
    lock_.leave();
}

void JobDispatcher::onJobDone(int32_t, Dispatchable*, bool) {}

size_t JobDispatcher::getJobCount() {
    lock_.enter();
    size_t count = 0;
    for (const auto& entry : jobs_) {
        if (!entry.second.removed) ++count;
    }
    lock_.leave();
    return count;
}

size_t JobDispatcher::getPendingJobCount() {
    lock_.enter();
    size_t count = pendingJobs_.size();
    lock_.leave();
    return count;
}

bool JobDispatcher::handleJobsIfAlive(JobDispatcher* dispatcher) {
    // Held while the jobs run, which keeps the dispatcher alive. A job run from here must not
    // create or destroy a dispatcher, since std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(liveDispatchersMutex());
    if (liveDispatchers().count(dispatcher) == 0) return false;
    dispatcher->handleJobs();
    return true;
}

void JobDispatcher::finishLocked(int32_t id, Dispatchable* job) {
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    it->second.running = false;
    if (it->second.removed) {
        if (job->deleteOnRemove_) delete job;
        jobs_.erase(it);
    }
}

void JobDispatcher::handleJobs() {
    lock_.enter();
    // The queue is looked at again after every job, so jobs added meanwhile run in this pass and
    // their own loaders may find nothing left to do.
    while (!pendingJobs_.empty()) {
        int32_t id = pendingJobs_.front();
        pendingJobs_.pop_front();
        auto it = jobs_.find(id);
        // removeJob leaves the id of a waiting job in the queue, so such an id is dropped here.
        if (it == jobs_.end() || it->second.removed) continue;
        it->second.running = true;
        Dispatchable* job = it->second.job;
        lock_.leave();

        bool success = job->execute();
        // Comes before finishLocked, so the job still exists for the callback even if it was
        // removed while it ran.
        onJobDone(id, job, success);

        lock_.enter();
        finishLocked(id, job);
    }
    lock_.leave();
}
