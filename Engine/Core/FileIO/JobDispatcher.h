// Registers jobs under ids, runs a job at once on the caller's thread or
// queues it for the memory manager's IO stage, and keeps finished jobs until
// their callers collect them.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "FileIO/Dispatchable.h"
#include "Kernel/CriticalSection.h"

class JobDispatcher {
public:
    JobDispatcher();
    virtual ~JobDispatcher();
    JobDispatcher(const JobDispatcher&) = delete;
    JobDispatcher& operator=(const JobDispatcher&) = delete;

    // The id is never 0 or -1. Queued jobs run on the memory manager's IO
    // thread with streaming on and on the context thread's pumps with it off.
    int32_t addJob(Dispatchable* job, bool runNow);
    // Null for an id that is not registered (or already removed).
    Dispatchable* getJob(int32_t id);
    // A job that is running is unregistered at once and deleted when its run
    // and its completion call are over.
    void removeJob(int32_t id);
    virtual void onJobDone(int32_t id, Dispatchable* job, bool success);

    size_t getJobCount();
    size_t getPendingJobCount();

protected:
    friend class JobDispatcherOneShotLoader;
    void handleJobs();
    // Runs the queued jobs of a dispatcher that still exists; false when it is gone.
    static bool handleJobsIfAlive(JobDispatcher* dispatcher);

private:
    // With the lock held, after the job ran: it no longer runs, and one removed while it ran goes now.
    void finishLocked(int32_t id, Dispatchable* job);
    struct Entry {
        Dispatchable* job;
        bool running;
        bool removed;
    };
    void run(int32_t id, Dispatchable* job);
    int32_t drawId();

    CriticalSection lock_;
    std::map<int32_t, Entry> jobs_;
    std::deque<int32_t> pendingJobs_;
    int32_t nextId_;
};
