/*
 * Runs loading and unloading in passes over shared queues: one worker serves IO, two the stream
 * queue and one the idle queue, while the context thread drains the context queue and wakes the
 * others. Objects go from IO, by way of the stream queue or directly, to the context queue and
 * back, rest in the idle queue, or leave through the removal queue. A mutex with an owner count
 * keeps the IO pass apart from other disk reads. With streaming off the context thread no longer
 * signals the workers and runs the passes itself. The thread that builds the manager is the
 * context thread.
 */
#include "Kernel/MemoryManager.h"

#include <algorithm>
#include <limits>
#include <string>

#include "Kernel/Log.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/StopWatch.h"
#include "Kernel/Thread.h"

std::atomic<uint32_t> MemoryManager::used_memory_{kInitialUsedMemory};
std::atomic<uint32_t> MemoryManager::one_shot_base_memory_{kOneShotBaseMemory};
std::atomic<int> MemoryManager::stat_loaded_count_{0};
std::atomic<int> MemoryManager::stat_not_loaded_count_{0};
std::atomic<uint32_t> MemoryManager::stat_total_memory_{0};
std::atomic<int> MemoryManager::stat_queued_count_{0};
std::atomic<MemoryManager::HasRenderContextFunction> MemoryManager::has_render_context_{nullptr};
std::atomic<MemoryManager::PrintRenderContextOwnerFunction> MemoryManager::print_render_context_owner_{nullptr};

namespace {
// How long the context thread waits for a worker before it reports a stall.
constexpr DWORD kWorkerWaitLimitMs = 30000;
// A worker waits at most this long for its event or the IO mutex before it
// looks again whether it should stop.
constexpr DWORD kWorkerWakeMs = 1000;
// Each context update over the budget raises the priority under which
// objects are unloaded by this much.
constexpr int kOverBudgetUnloadStep = 10;
// How often the destructor repeats its signal to a worker that has not ended.
constexpr DWORD kThreadEndPollMs = 10;
// The workers in the order of threads_.
const char* const kWorkerNames[4] = {"IO", "stream A", "stream B", "idle"};

// Lower class values come first, and within a class the higher priority. Both comparisons are
// strict, as sorting requires: equal objects must not come before each other.
bool streamableOrder(const ref_ptr<Streamable>& a, const ref_ptr<Streamable>& b) {
    if (a->getPriorityClass() != b->getPriorityClass()) return a->getPriorityClass() < b->getPriorityClass();
    return a->getPriority() > b->getPriority();
}
}  // namespace

MemoryManager::MemoryManager()
    : in_context_update_(false),
      io_owner_name_("MemoryManager::init"),
      io_event_("io_event_"),
      stream_event_("stream_event_"),
      idle_event_("idle_event_"),
      context_thread_id_(GetCurrentThreadId()),
      io_thread_id_(0),
      streaming_enabled_(false),
      interrupt_io_(false),
      unload_all_(false),
      io_owner_thread_id_(0),
      io_ownership_count_(0),
      stream_threads_busy_(0),
      quit_(false),
      workers_started_(0),
      threads_{nullptr, nullptr, nullptr, nullptr},
      thread_end_bound_ms_(kThreadEndBoundMs),
      idle_unload_priority_(std::numeric_limits<int>::max()) {
    // Published before the threads start, because the objects they update reach the manager's
    // queues through this pointer.
    MemoryManageable::memory_manager_.store(this, std::memory_order_release);
    threads_[0] = Thread::startThreadOS(&MemoryManager::ioThreadProc, this);
    threads_[1] = Thread::startThreadOS(&MemoryManager::streamThreadProcA, this);
    threads_[2] = Thread::startThreadOS(&MemoryManager::streamThreadProcB, this);
    threads_[3] = Thread::startThreadOS(&MemoryManager::idleThreadProc, this);
    // With a thread missing, workers_started_ never reaches 4, so workersRunning stays false and
    // the context thread does the passes. One report covers all missing threads.
    for (HANDLE thread : threads_) {
        if (!thread) {
            LOG_ERROR(Log::NO_NAME, "a memory manager thread could not be started; work runs only when pumped");
            break;
        }
    }
}

// Must run on the context thread: on another one finishAllOneShots and updateContext return
// without doing anything.
MemoryManager::~MemoryManager() {
    if (isStreamingEnabled()) {
        // Switched off first, so that finishAllOneShots takes its inline branch and completes the
        // loaders on this thread.
        streaming_enabled_.store(false, std::memory_order_release);
        finishAllOneShots();
    }
    updateContext(false);
    quit_.store(true, std::memory_order_release);
    // A stream thread may reset its event after our signal, so the signal is
    // repeated until each thread has ended.
    for (size_t i = 0; i < 4; ++i) {
        HANDLE& thread = threads_[i];
        if (!thread) continue;
        DWORD waited = 0;
        bool reported = false;
        for (;;) {
            signalWorkers();
            // Any result but a timeout ends the wait, a failed wait included.
            if (WaitForSingleObject(thread, kThreadEndPollMs) != WAIT_TIMEOUT) break;
            waited += kThreadEndPollMs;
            // Logged once, but the wait goes on: the thread still uses this object, which must not
            // be destroyed under it.
            if (!reported && waited >= thread_end_bound_ms_) {
                reported = true;
                LOG_ERROR(Log::NO_NAME, std::string("the memory manager's ") + kWorkerNames[i] +
                                            " thread has not ended after " + std::to_string(waited) +
                                            " ms; it is hung in its current pass");
            }
        }
        CloseHandle(thread);
        thread = nullptr;
    }
    MemoryManager* self = this;
    // Cleared only if it still points here, so that another manager registered in the meantime
    // stays registered.
    MemoryManageable::memory_manager_.compare_exchange_strong(self, nullptr);
    removal_queue_.clear();
    io_queue_.clear();
    stream_queue_.clear();
    context_queue_.clear();
}

void MemoryManager::setRenderContextHooks(HasRenderContextFunction has, PrintRenderContextOwnerFunction print) {
    has_render_context_.store(has);
    print_render_context_owner_.store(print);
}

bool MemoryManager::workersRunning() const { return workers_started_.load(std::memory_order_acquire) == 4; }

void MemoryManager::signalWorkers() {
    io_event_.signal();
    stream_event_.signal();
    idle_event_.signal();
}

// A worker resets its event at the end of a pass, so a signalled event means a pass is due or
// running. With fewer than four workers perhaps nobody would reset it, hence the early return. The
// limit adds up the sleeps asked for, not measured time.
void MemoryManager::sleepWhileSignalled(ThreadEvent& event, DWORD stepMs) {
    DWORD waited = 0;
    while (event.isSignalled()) {
        if (!workersRunning()) return;
        if (waited >= kWorkerWaitLimitMs) {
            LOG_ERROR(Log::NO_NAME, "memory manager worker did not finish its pass in time");
            return;
        }
        Sleep(stepMs);
        waited += stepMs;
    }
}

DWORD WINAPI MemoryManager::ioThreadProc(LPVOID argument) {
    MemoryManager* manager = static_cast<MemoryManager*>(argument);
    DWORD id = GetCurrentThreadId();
    setThreadNameForDebugger(kCallingThreadId, "IO Thread");
    setThreadSlotId(id, THREAD_IO);
    // Stored before the first pass: updateIOThread(true) returns at once on a thread that
    // inIOThread does not recognise, and the loop would spin without working.
    manager->io_thread_id_.store(id, std::memory_order_release);
    manager->workers_started_.fetch_add(1, std::memory_order_acq_rel);
    while (!manager->quit_.load(std::memory_order_acquire)) {
        manager->updateIOThread(true);
    }
    return 0;
}

DWORD WINAPI MemoryManager::streamThreadProcA(LPVOID argument) {
    static_cast<MemoryManager*>(argument)->streamThreadLoop(THREAD_STREAM_A);
    return 0;
}

DWORD WINAPI MemoryManager::streamThreadProcB(LPVOID argument) {
    static_cast<MemoryManager*>(argument)->streamThreadLoop(THREAD_STREAM_B);
    return 0;
}

void MemoryManager::streamThreadLoop(ThreadSlot slot) {
    setThreadNameForDebugger(kCallingThreadId, getThreadSlotName(slot));
    setThreadSlotId(GetCurrentThreadId(), slot);
    workers_started_.fetch_add(1, std::memory_order_acq_rel);
    while (!quit_.load(std::memory_order_acquire)) {
        updateStreamThread(true);
    }
}

DWORD WINAPI MemoryManager::idleThreadProc(LPVOID argument) {
    MemoryManager* manager = static_cast<MemoryManager*>(argument);
    setThreadNameForDebugger(kCallingThreadId, "Idle Thread");
    setThreadSlotId(GetCurrentThreadId(), THREAD_IO);
    manager->workers_started_.fetch_add(1, std::memory_order_acq_rel);
    while (!manager->quit_.load(std::memory_order_acquire)) {
        manager->updateIdleThread(true);
    }
    return 0;
}

bool MemoryManager::inContextThread() const { return GetCurrentThreadId() == context_thread_id_; }

bool MemoryManager::inIOThread() const { return GetCurrentThreadId() == io_thread_id_.load(std::memory_order_acquire); }

// With onWorker the pass waits for its event and resets it afterwards; without it the calling
// thread runs one pass straight away.
void MemoryManager::updateIOThread(bool onWorker) {
    if (onWorker) {
        if (!inIOThread()) return;
        if (!io_event_.wait(kWorkerWakeMs)) return;
        if (quit_.load(std::memory_order_acquire)) return;
    }
    // A pass that cannot get the mutex in time gives up without resetting the event, and the queue
    // is left as it was.
    if (!io_mutex_.lock(kWorkerWakeMs)) return;
    io_ownership_count_.fetch_add(1, std::memory_order_acq_rel);
    io_owner_thread_id_.store(GetCurrentThreadId(), std::memory_order_release);
    io_owner_name_.store("MemoryManager::updateIOThread", std::memory_order_release);

    // Only what was queued when the pass began: an object that queues itself
    // again waits for the next pass, so a pass always ends.
    unsigned count = io_queue_.size();
    while (count-- > 0) {
        ref_ptr<Streamable> streamable = io_queue_.pop();
        if (!streamable) break;
        if (streamable->isQuitted()) {
            removal_queue_.push(streamable);
        } else {
            streamable->updateIOThread(streamable);
        }
        // getIOOwnership raises this flag when it has waited in vain. The pass then stops after
        // the object in hand and unlocks, so the waiting thread can get in; the exchange uses up
        // the request, and the objects left over wait for the next pass.
        if (interrupt_io_.exchange(false, std::memory_order_acq_rel)) break;
    }

    // fetch_sub returns the former count, so the -1 gives the present one. The owner is cleared
    // while the mutex is still held; after the unlock this store could wipe out the id of the next
    // owner.
    if (io_ownership_count_.fetch_sub(1, std::memory_order_acq_rel) - 1 < 1) {
        io_owner_thread_id_.store(0, std::memory_order_release);
    }
    io_mutex_.unlock();
    // A signal given during the pass is wiped here; what was queued meanwhile waits for the next
    // signal.
    if (onWorker) io_event_.reset();
}

void MemoryManager::updateStreamThread(bool onWorker) {
    if (onWorker) {
        if (inContextThread()) return;
        stream_event_.wait(INFINITE);
        if (quit_.load(std::memory_order_acquire)) return;
    }
    // An object in a thread's hands is in no queue. This count lets finishAllOneShots see that
    // work is still going on when the stream queue is already empty.
    InterlockedIncrement(&stream_threads_busy_);
    unsigned count = stream_queue_.size();
    while (count-- > 0 && !quit_.load(std::memory_order_acquire)) {
        ref_ptr<Streamable> streamable = stream_queue_.pop();
        // The other stream thread takes from the same queue, so it may run dry before the count
        // does.
        if (!streamable) break;
        if (streamable->isQuitted()) {
            removal_queue_.push(streamable);
        } else {
            streamable->updateStreamingThread(streamable);
        }
    }
    InterlockedDecrement(&stream_threads_busy_);
    if (onWorker) stream_event_.reset();
}

void MemoryManager::updateIdleThread(bool onWorker) {
    if (onWorker) {
        if (!idle_event_.wait(kWorkerWakeMs)) return;
        if (quit_.load(std::memory_order_acquire)) return;
    }
    // Over the budget, the lowest priority among the loaded objects resting here is found before
    // any is updated. With priorities 5, 20 and 40 it is 5, so only the objects at 5 may go back
    // for unloading, and only once the rising threshold has reached 5 as well.
    int lowest = std::numeric_limits<int>::max();
    if (used_memory_.load(std::memory_order_acquire) > kMemoryBudget) {
        auto& list = idle_queue_.lock();
        for (const ref_ptr<Streamable>& streamable : list) {
            if (streamable && streamable->getCurrentState() == Streamable::LS_LOADED) {
                lowest = std::min(lowest, streamable->getPriority());
            }
        }
        idle_queue_.unlock();
    }
    idle_unload_priority_.store(lowest, std::memory_order_release);
    // Objects at rest are pushed back onto this same queue, so the count taken here is what ends
    // the pass. It is signed because an empty queue starts at 0 and reaches -1, which an unsigned
    // count would turn into a huge number.
    int count = static_cast<int>(idle_queue_.size());
    for (;;) {
        ref_ptr<Streamable> streamable = idle_queue_.pop();
        if (streamable) {
            if (streamable->isQuitted()) {
                removal_queue_.push(streamable);
            } else if (streamable->updateIdleThread()) {
                idle_queue_.push(streamable);
            } else {
                // False means that the states differ or the object should be unloaded; both are
                // the IO pass's work.
                io_queue_.push(streamable);
            }
        }
        if (--count < 1) break;
    }
    if (onWorker) idle_event_.reset();
}

void MemoryManager::sortQueues() {
    context_queue_.sort(streamableOrder);
    io_queue_.sort(streamableOrder);
    stream_queue_.sort(streamableOrder);
}

void MemoryManager::updateContext(bool timeLimit) {
    if (!inContextThread()) return;
    // The frame's budgeted pump: without the four worker threads their passes run here first, so queued
    // loaders still come through, a stage a frame.
    if (timeLimit && !workersRunning()) {
        updateIOThread(false);
        updateStreamThread(false);
        updateIdleThread(false);
    }
    // Lets a doEvents called from within an object's context work see that an update is running;
    // it then only signals the workers instead of starting a nested update.
    in_context_update_.store(true, std::memory_order_release);
    // The queue's references are dropped here, so an object held by nothing else ends on the
    // context thread.
    removal_queue_.clear();
    sortQueues();
    if (used_memory_.load(std::memory_order_acquire) > kMemoryBudget) {
        // Low priorities become unloadable first: from -1 the threshold goes to 9, then 19, one
        // step per update over the budget, until an unload sets it back.
        MemoryManageable::unload_under_priority_.fetch_add(kOverBudgetUnloadStep);
    }
    int64_t start = StopWatch::currentSystemTicks();
    unsigned count = context_queue_.size();
    while (count-- > 0) {
        ref_ptr<Streamable> streamable = context_queue_.pop();
        if (!streamable) break;
        if (streamable->isQuitted()) {
            removal_queue_.push(streamable);
        } else {
            streamable->updateContextThread(streamable);
        }
        // The clock is read after an object's turn, so each budgeted update serves at least one
        // waiting object, however long it takes; the rest stay queued for the next frame.
        if (timeLimit) {
            double elapsedMs = StopWatch::convertTicksToTime(StopWatch::currentSystemTicks() - start) * 1000.0;
            if (elapsedMs > kContextBudgetMs) break;
        }
    }
    if (isStreamingEnabled()) signalWorkers();
    in_context_update_.store(false, std::memory_order_release);
}

void MemoryManager::doEvents() {
    if (!inContextThread()) return;
    if (in_context_update_.load(std::memory_order_acquire)) {
        if (isStreamingEnabled()) signalWorkers();
        return;
    }
    if (isStreamingEnabled()) {
        // The workers do the passes here; the short sleep gives a pending IO pass time to hand
        // objects on before the context update.
        if (io_event_.isSignalled()) Sleep(5);
        updateContext(false);
        return;
    }
    // With streaming off, passes signalled earlier are first allowed to end, then one of each runs
    // here. IO comes first and context last, so an object can go through several stages in one
    // call.
    sleepWhileSignalled(io_event_, 5);
    sleepWhileSignalled(stream_event_, 5);
    sleepWhileSignalled(idle_event_, 5);
    updateIOThread(false);
    updateStreamThread(false);
    updateIdleThread(false);
    updateContext(false);
}

void MemoryManager::finishAllOneShots() {
    if (!inContextThread()) return;
    // Without signalled workers each stage runs on this thread. The first context update comes
    // before filling, so objects that need context work ahead of the stream stage get it.
    if (!isStreamingEnabled() || !workersRunning()) {
        updateIOThread(false);
        updateIdleThread(false);
        updateContext(false);
        // A loader that asks for another filling pass goes back onto the stream queue; its callers expect it
        // finished when this returns, so filling goes on, but only for a bounded number of passes, since a loader
        // may ask again for ever.
        int passes = 0;
        do {
            // Runs at least once. If work is left every time, exactly kMaxFillingPassesPerFinish
            // passes are made, since the counter rises after each one.
            updateStreamThread(false);
        } while (stream_queue_.size() != 0 && ++passes < kMaxFillingPassesPerFinish);
        if (stream_queue_.size() != 0) {
            LOG_ERROR(Log::NO_NAME, "one-shot loaders still ask for filling after " +
                                        std::to_string(kMaxFillingPassesPerFinish) + " passes; they go on later");
        }
        updateContext(false);
        return;
    }
    DWORD waited = 0;
    // The workers go on with the same stages while this thread waits. The event is signalled on
    // every turn because a worker ending its pass may reset it. The limit counts turns, and
    // Sleep(1) can last longer than a millisecond.
    while (io_queue_.size() != 0 && waited < kWorkerWaitLimitMs) {
        Sleep(1);
        ++waited;
        io_event_.signal();
    }
    // An empty queue does not mean that the last object is done; the pass holding it resets the
    // event only when it ends.
    sleepWhileSignalled(io_event_, 1);
    sleepWhileSignalled(idle_event_, 1);
    updateContext(false);
    waited = 0;
    while (stream_queue_.size() != 0 && waited < kWorkerWaitLimitMs) {
        Sleep(1);
        ++waited;
        stream_event_.signal();
    }
    sleepWhileSignalled(stream_event_, 1);
    waited = 0;
    // Exchanging 0 for 0 changes nothing and serves as an atomic read of the count.
    while (InterlockedCompareExchange(&stream_threads_busy_, 0, 0) != 0 && waited < kWorkerWaitLimitMs) {
        Sleep(1);
        ++waited;
    }
    if (waited >= kWorkerWaitLimitMs) {
        LOG_ERROR(Log::NO_NAME, "one-shot loaders did not finish in time");
    }
    updateContext(false);
}

// Runs count rounds of doEvents with streaming off, so that on the context thread each round makes
// whole passes instead of merely waking workers. On another thread doEvents does nothing.
void MemoryManager::advanceNFrames(int count, bool unloadAll) {
    bool switchedOff = false;
    if (inContextThread() && isStreamingEnabled()) {
        streaming_enabled_.store(false, std::memory_order_release);
        finishAllOneShots();
        switchedOff = true;
    }
    // Set only after the one-shot loaders have finished, so the unloading does not cut into their
    // work.
    unload_all_.store(unloadAll, std::memory_order_release);
    for (int i = 0; i < count; ++i) doEvents();
    unload_all_.store(false, std::memory_order_release);
    // Streaming comes back only if this call switched it off; a caller that had it off keeps it
    // off.
    if (switchedOff && inContextThread() && !isStreamingEnabled()) {
        streaming_enabled_.store(true, std::memory_order_release);
        signalWorkers();
    }
}

void MemoryManager::enableStreaming() {
    if (!inContextThread() || isStreamingEnabled()) return;
    streaming_enabled_.store(true, std::memory_order_release);
    signalWorkers();
}

// True only when streaming was on, which tells the caller whether there is something to switch on
// again. Without finish, queued objects stay where they are.
bool MemoryManager::disableStreaming(bool finish) {
    if (!inContextThread() || !isStreamingEnabled()) return false;
    streaming_enabled_.store(false, std::memory_order_release);
    if (finish) finishAllOneShots();
    return true;
}

bool MemoryManager::addOneShotLoader(OneShotLoader* loader) {
    if (!loader) return false;
    // A loader under way counts as added and is not queued a second time.
    if (loader->inProgress()) return true;
    // The stage, the quit mark and the progress flag are all set before the push, since the IO
    // worker may take the loader as soon as it is queued.
    loader->stage_.store(OneShotLoader::STAGE_WAIT_IO, std::memory_order_release);
    loader->unQuit();
    if (!loader->isReferenceCounted() && !loader->keptAlive_.exchange(true)) {
        // Never given back: dropping the queues' handles must not delete a
        // loader that its owner deletes.
        loader->ref();
    }
    loader->inProgress_.store(true, std::memory_order_release);
    io_queue_.push(ref_ptr<Streamable>(loader));
    return true;
}

// Clears an earlier quit mark, so an object that was removed can be added again. Unlike
// addOneShotLoader, it does not look whether the object is already queued.
bool MemoryManager::addStreamableToList(ref_ptr<Streamable> streamable) {
    if (!streamable) return false;
    streamable->unQuit();
    io_queue_.push(streamable);
    return true;
}

// Only marks the object. It leaves when a pass next meets it and moves it to the removal queue, so
// it may still be queued when this returns.
bool MemoryManager::removeStreamableFromList(ref_ptr<Streamable> streamable) {
    if (!streamable) return false;
    streamable->quit();
    return true;
}

// The time is the pause between attempts, not a limit: this returns only with the mutex held. Each
// attempt that fails asks the running IO pass to stop early.
void MemoryManager::getIOOwnership(const char* ownerName, DWORD milliseconds) {
    const DWORD self = GetCurrentThreadId();
    // The render-context hooks are consulted only on a first acquisition, not when the owner
    // nests. They do not change the outcome, as the wait for the mutex follows either way.
    if (io_owner_thread_id_.load(std::memory_order_acquire) != self) {
        HasRenderContextFunction has = has_render_context_.load();
        PrintRenderContextOwnerFunction print = print_render_context_owner_.load();
        if (has && print && has()) print();
    }
    while (!io_mutex_.lock(milliseconds)) {
        interrupt_io_.store(true, std::memory_order_release);
    }
    // The count lets an owner nest: after two acquisitions the owner's id is cleared only by the
    // second release.
    io_ownership_count_.fetch_add(1, std::memory_order_acq_rel);
    io_owner_thread_id_.store(self, std::memory_order_release);
    io_owner_name_.store(ownerName, std::memory_order_release);
}

void MemoryManager::releaseIOOwnership() {
    // A thread that is not the owner changes nothing, neither the count nor the mutex.
    if (!hasIOOwnership()) return;
    if (io_ownership_count_.fetch_sub(1, std::memory_order_acq_rel) - 1 < 1) {
        io_owner_thread_id_.store(0, std::memory_order_release);
    }
    io_mutex_.unlock();
}

bool MemoryManager::hasIOOwnership() const {
    return io_owner_thread_id_.load(std::memory_order_acquire) == GetCurrentThreadId();
}

// Objects resting in the idle queue are left out, and so is one that a pass has popped and is
// working on.
unsigned MemoryManager::getNumStreamablesInProgress() const {
    return stream_queue_.size() + context_queue_.size() + io_queue_.size();
}

uint32_t MemoryManager::getFreeMemoryLeftForLoading() const {
    uint32_t used = used_memory_.load(std::memory_order_acquire);
    // Tested before subtracting, because the unsigned difference would wrap to a huge amount when
    // over the budget.
    return used > kMemoryBudget ? 0u : kMemoryBudget - used;
}

void MemoryManager::updateStatistics() {
    StreamableQueue* queues[4] = {&io_queue_, &stream_queue_, &context_queue_, &removal_queue_};
    int queued = 0;
    int loaded = 0;
    int notLoaded = 0;
    uint32_t total = 0;
    for (StreamableQueue* queue : queues) {
        // All four locks are held until the counting is done, so an object moving between these
        // queues is not counted twice. Code that holds several of these locks at once must take
        // them in this same order, or two threads could block each other.
        auto& list = queue->lock();
        for (const ref_ptr<Streamable>& streamable : list) {
            ++queued;
            total += static_cast<uint32_t>(streamable->getCurrentMemorySize());
            if (streamable->getCurrentState() == Streamable::LS_LOADED) {
                ++loaded;
            } else {
                ++notLoaded;
            }
        }
    }
    for (StreamableQueue* queue : queues) queue->unlock();
    stat_queued_count_.store(queued);
    stat_loaded_count_.store(loaded);
    stat_not_loaded_count_.store(notLoaded);
    stat_total_memory_.store(total);
}

// Compares addresses and removes every entry that matches, repeated ones too. An object that a
// pass has popped is in no queue at that moment and is not found.
void MemoryManager::dropFromQueues(const Streamable* streamable) {
    StreamableQueue* queues[5] = {&io_queue_, &stream_queue_, &context_queue_, &idle_queue_, &removal_queue_};
    for (StreamableQueue* queue : queues) {
        auto& list = queue->lock();
        // Erasing releases the queue's reference while the lock is held; a
        // loader reaching this keeps its owner's extra reference, so nothing
        // is deleted here.
        for (auto it = list.begin(); it != list.end();) {
            if (it->get() == streamable) {
                // erase returns the element after the removed one, so the iterator advances by
                // itself only when nothing was erased.
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        queue->unlock();
    }
}
