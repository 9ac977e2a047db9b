// Runs one member function of an owner on a worker thread, one pass at a
// time, in lock-step with the thread that drives it. Three manual-reset
// events carry the hand-over: the owner asked for a pass, no pass is running,
// the worker has ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <windows.h>

#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Kernel/Thread.h"
#include "Kernel/ThreadEvent.h"
#include "Kernel/ThreadMutex.h"

template <class T>
class ThreadTasker {
public:
    typedef void (T::*TaskFunction)();

    ThreadTasker(const char* name, ThreadSlot slot, int priority)
        : owner_(nullptr),
          loopFunction_(nullptr),
          syncFunction_(nullptr),
          workerThreadId_(0),
          name_(name),
          next_loop_event_("next_loop_event_"),
          loop_func_finished_event_("loop_func_finished_event_"),
          finished_thread_event_("finished_thread_event_"),
          running_(false),
          priority_(priority),
          slot_(slot),
          stopwatch_("", __FILE__, __LINE__),
          lastLoopTime_(0.0f) {
        finished_thread_event_.signal();
        loop_func_finished_event_.signal();
        next_loop_event_.reset();
        stopwatch_.stop();
    }

    virtual ~ThreadTasker() { stop(); }

    ThreadTasker(const ThreadTasker&) = delete;
    ThreadTasker& operator=(const ThreadTasker&) = delete;

    // False, with the tasker left stopped, when the worker thread could not
    // be started (no thread interface, or the platform refused the thread).
    bool start(T* owner, TaskFunction loopFunction, TaskFunction syncFunction) {
        if (loopFunction_ != nullptr) {
            LOG_ERROR(Log::NO_NAME, std::string("ThreadTasker '") + name_ + "' is already running");
            return false;
        }
        owner_ = owner;
        loopFunction_ = loopFunction;
        syncFunction_ = syncFunction;
        running_ = true;
        finished_thread_event_.reset();
        next_loop_event_.reset();
        loop_func_finished_event_.signal();
        // The previous worker of a restarted tasker has ended; its handle is not needed.
        if (thread_.getThread() != nullptr) {
            CloseHandle(thread_.getThread());
        }
        thread_.start(&ThreadTasker::run, this);
        if (thread_.getThread() == nullptr) {
            LOG_ERROR(Log::NO_NAME,
                      std::string("ThreadTasker '") + name_ + "': the worker thread could not be started");
            running_ = false;
            loopFunction_ = nullptr;
            syncFunction_ = nullptr;
            finished_thread_event_.signal();
            return false;
        }
        return true;
    }

    // Asks for the next pass once the current one has finished. The
    // finished event is reset before the pass is asked for, so a wait right
    // after this call waits for that pass (also with a synchronisation function).
    void nextLoop() {
        if (loopFunction_ == nullptr) {
            return;
        }
        if (!onWorker()) {
            waitForPassEnd();
        }
        loop_func_finished_event_.reset();
        next_loop_event_.signal();
    }

    void waitForLoopFinished() {
        if (!onWorker()) {
            waitForPassEnd();
        }
    }

    // How long a wait for the running pass goes before it is reported (and reported again).
    void setWaitReportAfter(DWORD milliseconds) { waitReportAfter_ = milliseconds ? milliseconds : 1; }

    // Lets the current pass finish, ends the worker and waits for its end.
    void stop() {
        if (loopFunction_ == nullptr) {
            return;
        }
        if (!onWorker()) {
            waitForPassEnd();
        }
        running_ = false;
        next_loop_event_.signal();
        while (!finished_thread_event_.wait(1000)) {
        }
        loopFunction_ = nullptr;
    }

    bool isStarted() const { return loopFunction_ != nullptr; }
    // Seconds the last loop function call took.
    float getLastLoopTime() const { return lastLoopTime_.load(); }
    uint32_t getWorkerThreadId() const { return workerThreadId_.load(); }

private:
    void call(TaskFunction function) { (owner_->*function)(); }
    // A pass that does not end is reported while the wait goes on: what the pass reads must not change under
    // it, so giving up would be worse than waiting, but a hung worker shows in the log.
    void waitForPassEnd() {
        DWORD waited = 0;
        const DWORD slice = waitReportAfter_.load();
        while (!loop_func_finished_event_.wait(slice)) {
            waited += slice;
            LOG_WARNING(Log::NO_NAME, std::string("ThreadTasker '") + name_ + "': its pass has not ended after " +
                                          std::to_string(waited) + " ms; still waiting");
        }
    }
    bool onWorker() const { return GetCurrentThreadId() == workerThreadId_.load(); }

    static DWORD run(LPVOID argument) {
        ThreadTasker* self = static_cast<ThreadTasker*>(argument);
        setThreadSlotId(GetCurrentThreadId(), self->slot_);
        self->lifetimeMutex_.lock(INFINITE);
        self->workerThreadId_ = GetCurrentThreadId();
        setThreadNameForDebugger(kCallingThreadId, self->name_);
        Thread::setThreadPriorityOS(GetCurrentThread(), self->priority_);
        do {
            self->next_loop_event_.wait(INFINITE);
            self->next_loop_event_.reset();
            if (!self->running_) {
                break;
            }
            if (self->syncFunction_ != nullptr) {
                self->call(self->syncFunction_);
                self->loop_func_finished_event_.reset();
            }
            self->stopwatch_.start("");
            if (self->loopFunction_ != nullptr) {
                self->call(self->loopFunction_);
            }
            self->lastLoopTime_ = self->stopwatch_.getTimeAndStop();
            self->loop_func_finished_event_.signal();
        } while (self->running_);
        // The mutex goes first: once the finished event is set the owner may
        // destroy the tasker, and the worker must not touch it after that.
        self->lifetimeMutex_.unlock();
        self->finished_thread_event_.signal();
        return 0;
    }

    T* owner_;
    TaskFunction loopFunction_;
    TaskFunction syncFunction_;
    std::atomic<uint32_t> workerThreadId_;
    Thread thread_;
    const char* name_;
    ThreadEvent next_loop_event_;
    ThreadEvent loop_func_finished_event_;
    ThreadEvent finished_thread_event_;
    std::atomic<bool> running_;
    int priority_;
    ThreadMutex lifetimeMutex_;
    ThreadSlot slot_;
    StopWatch stopwatch_;
    std::atomic<float> lastLoopTime_;
    std::atomic<DWORD> waitReportAfter_{5000};
};
