#include "Core/Kernel/MemoryManager.h"

#include <string>

#include "Core/Kernel/Log.h"
#include "Core/Kernel/MemoryManageable.h"
#include "Core/Kernel/StopWatch.h"
#include "Core/Kernel/Thread.h"

std::atomic<uint32_t> MemoryManager::used_memory_{12582912u};
std::atomic<uint32_t> MemoryManager::one_shot_base_memory_{5242880u};
std::atomic<int> MemoryManager::stat_loaded_count_{0};
std::atomic<int> MemoryManager::stat_not_loaded_count_{0};
std::atomic<uint32_t> MemoryManager::stat_total_memory_{0};
std::atomic<int> MemoryManager::stat_queued_count_{0};
std::atomic<MemoryManager::HasRenderContextFunction> MemoryManager::has_render_context_{nullptr};
std::atomic<MemoryManager::PrintRenderContextOwnerFunction> MemoryManager::print_render_context_owner_{nullptr};

namespace {
// How long the context thread waits for a worker before it reports a stall.
constexpr DWORD kWorkerWaitLimitMs = 30000;

bool streamableOrder(const ref_ptr<Streamable>& a, const ref_ptr<Streamable>& b) {
    if (a->getPriorityClass() != b->getPriorityClass()) return a->getPriorityClass() < b->getPriorityClass();
    return a->getPriority() > b->getPriority();
}
}  // namespace

MemoryManager::MemoryManager()
    : inContextUpdate_(false),
      ioOwnerName_("MemoryManager::init"),
      ioEvent_("io_event_"),
      streamEvent_("stream_event_"),
      idleEvent_("idle_event_"),
      contextThreadId_(GetCurrentThreadId()),
      ioThreadId_(0),
      streamingEnabled_(false),
      interruptIO_(false),
      unloadAll_(false),
      ioOwnerThreadId_(0),
      ioOwnershipCount_(0),
      streamThreadsBusy_(0),
      quit_(false),
      workersStarted_(0),
      threads_{nullptr, nullptr, nullptr, nullptr} {
    MemoryManageable::memory_manager_.store(this, std::memory_order_release);
    threads_[0] = Thread::startThreadOS(&MemoryManager::ioThreadProc, this);
    threads_[1] = Thread::startThreadOS(&MemoryManager::streamThreadProcA, this);
    threads_[2] = Thread::startThreadOS(&MemoryManager::streamThreadProcB, this);
    threads_[3] = Thread::startThreadOS(&MemoryManager::idleThreadProc, this);
    for (HANDLE thread : threads_) {
        if (!thread) {
            LOG_ERROR(Log::NO_NAME, "a memory manager thread could not be started; work runs only when pumped");
            break;
        }
    }
}

MemoryManager::~MemoryManager() {
    if (isStreamingEnabled()) {
        streamingEnabled_.store(false, std::memory_order_release);
        finishAllOneShots();
    }
    updateContext(false);
    quit_.store(true, std::memory_order_release);
    // A stream thread may reset its event after our signal, so the signal is
    // repeated until each thread has ended.
    for (HANDLE& thread : threads_) {
        if (!thread) continue;
        for (;;) {
            signalWorkers();
            if (WaitForSingleObject(thread, 10) != WAIT_TIMEOUT) break;
        }
        CloseHandle(thread);
        thread = nullptr;
    }
    MemoryManager* self = this;
    MemoryManageable::memory_manager_.compare_exchange_strong(self, nullptr);
    removalQueue_.clear();
    ioQueue_.clear();
    streamQueue_.clear();
    contextQueue_.clear();
}

void MemoryManager::setRenderContextHooks(HasRenderContextFunction has, PrintRenderContextOwnerFunction print) {
    has_render_context_.store(has);
    print_render_context_owner_.store(print);
}

bool MemoryManager::workersRunning() const { return workersStarted_.load(std::memory_order_acquire) == 4; }

void MemoryManager::signalWorkers() {
    ioEvent_.signal();
    streamEvent_.signal();
    idleEvent_.signal();
}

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
    setThreadNameForDebugger(0xFFFFFFFFu, "IO Thread");
    setThreadSlotId(id, THREAD_IO);
    manager->ioThreadId_.store(id, std::memory_order_release);
    manager->workersStarted_.fetch_add(1, std::memory_order_acq_rel);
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
    setThreadNameForDebugger(0xFFFFFFFFu, getThreadSlotName(slot));
    setThreadSlotId(GetCurrentThreadId(), slot);
    workersStarted_.fetch_add(1, std::memory_order_acq_rel);
    while (!quit_.load(std::memory_order_acquire)) {
        updateStreamThread(true);
    }
}

DWORD WINAPI MemoryManager::idleThreadProc(LPVOID argument) {
    MemoryManager* manager = static_cast<MemoryManager*>(argument);
    setThreadNameForDebugger(0xFFFFFFFFu, "Idle Thread");
    setThreadSlotId(GetCurrentThreadId(), THREAD_IO);
    manager->workersStarted_.fetch_add(1, std::memory_order_acq_rel);
    while (!manager->quit_.load(std::memory_order_acquire)) {
        manager->updateIdleThread(true);
    }
    return 0;
}

bool MemoryManager::inContextThread() const { return GetCurrentThreadId() == contextThreadId_; }

bool MemoryManager::inIOThread() const { return GetCurrentThreadId() == ioThreadId_.load(std::memory_order_acquire); }

void MemoryManager::updateIOThread(bool onWorker) {
    if (onWorker) {
        if (!inIOThread()) return;
        if (!ioEvent_.wait(1000)) return;
        if (quit_.load(std::memory_order_acquire)) return;
    }
    if (!ioMutex_.lock(1000)) return;
    ioOwnershipCount_.fetch_add(1, std::memory_order_acq_rel);
    ioOwnerThreadId_.store(GetCurrentThreadId(), std::memory_order_release);
    ioOwnerName_.store("MemoryManager::updateIOThread", std::memory_order_release);

    // Only what was queued when the pass began: an object that queues itself
    // again waits for the next pass, so a pass always ends.
    unsigned count = ioQueue_.size();
    while (count-- > 0) {
        ref_ptr<Streamable> streamable = ioQueue_.pop();
        if (!streamable) break;
        if (streamable->isQuitted()) {
            removalQueue_.push(streamable);
        } else {
            streamable->updateIOThread(streamable);
        }
        if (interruptIO_.exchange(false, std::memory_order_acq_rel)) break;
    }

    if (ioOwnershipCount_.fetch_sub(1, std::memory_order_acq_rel) - 1 < 1) {
        ioOwnerThreadId_.store(0, std::memory_order_release);
    }
    ioMutex_.unlock();
    if (onWorker) ioEvent_.reset();
}

void MemoryManager::updateStreamThread(bool onWorker) {
    if (onWorker) {
        if (inContextThread()) return;
        streamEvent_.wait(INFINITE);
        if (quit_.load(std::memory_order_acquire)) return;
    }
    InterlockedIncrement(&streamThreadsBusy_);
    unsigned count = streamQueue_.size();
    while (count-- > 0 && !quit_.load(std::memory_order_acquire)) {
        ref_ptr<Streamable> streamable = streamQueue_.pop();
        if (!streamable) break;
        if (streamable->isQuitted()) {
            removalQueue_.push(streamable);
        } else {
            streamable->updateStreamingThread(streamable);
        }
    }
    InterlockedDecrement(&streamThreadsBusy_);
    if (onWorker) streamEvent_.reset();
}

void MemoryManager::updateIdleThread(bool onWorker) {
    if (onWorker) {
        if (!idleEvent_.wait(1000)) return;
        if (quit_.load(std::memory_order_acquire)) return;
    }
    int count = static_cast<int>(idleQueue_.size());
    for (;;) {
        ref_ptr<Streamable> streamable = idleQueue_.pop();
        if (streamable) {
            if (streamable->isQuitted()) {
                removalQueue_.push(streamable);
            } else if (streamable->updateIdleThread()) {
                idleQueue_.push(streamable);
            } else {
                ioQueue_.push(streamable);
            }
        }
        if (--count < 1) break;
    }
    if (onWorker) idleEvent_.reset();
}

void MemoryManager::sortQueues() {
    contextQueue_.sort(streamableOrder);
    ioQueue_.sort(streamableOrder);
    streamQueue_.sort(streamableOrder);
}

void MemoryManager::updateContext(bool timeLimit) {
    if (!inContextThread()) return;
    inContextUpdate_.store(true, std::memory_order_release);
    removalQueue_.clear();
    sortQueues();
    if (used_memory_.load(std::memory_order_acquire) > kMemoryBudget) {
        MemoryManageable::unload_under_priority_.fetch_add(10);
    }
    int64_t start = StopWatch::currentSystemTicks();
    unsigned count = contextQueue_.size();
    while (count-- > 0) {
        ref_ptr<Streamable> streamable = contextQueue_.pop();
        if (!streamable) break;
        if (streamable->isQuitted()) {
            removalQueue_.push(streamable);
        } else {
            streamable->updateContextThread(streamable);
        }
        if (timeLimit) {
            double elapsedMs = StopWatch::convertTicksToTime(StopWatch::currentSystemTicks() - start) * 1000.0;
            if (elapsedMs > kContextBudgetMs) break;
        }
    }
    if (isStreamingEnabled()) signalWorkers();
    inContextUpdate_.store(false, std::memory_order_release);
}

void MemoryManager::doEvents() {
    if (!inContextThread()) return;
    if (inContextUpdate_.load(std::memory_order_acquire)) {
        if (isStreamingEnabled()) signalWorkers();
        return;
    }
    if (isStreamingEnabled()) {
        if (ioEvent_.isSignalled()) Sleep(5);
        updateContext(false);
        return;
    }
    sleepWhileSignalled(ioEvent_, 5);
    sleepWhileSignalled(streamEvent_, 5);
    sleepWhileSignalled(idleEvent_, 5);
    updateIOThread(false);
    updateStreamThread(false);
    updateIdleThread(false);
    updateContext(false);
}

void MemoryManager::finishAllOneShots() {
    if (!inContextThread()) return;
    if (!isStreamingEnabled() || !workersRunning()) {
        updateIOThread(false);
        updateIdleThread(false);
        updateContext(false);
        // A loader that asks for another filling pass goes back onto the stream queue; its callers expect it
        // finished when this returns, so filling goes on, but only for a bounded number of passes, since a loader
        // may ask again for ever.
        int passes = 0;
        do {
            updateStreamThread(false);
        } while (streamQueue_.size() != 0 && ++passes < kMaxFillingPassesPerFinish);
        if (streamQueue_.size() != 0) {
            LOG_ERROR(Log::NO_NAME, "one-shot loaders still ask for filling after " +
                                        std::to_string(kMaxFillingPassesPerFinish) + " passes; they go on later");
        }
        updateContext(false);
        return;
    }
    DWORD waited = 0;
    while (ioQueue_.size() != 0 && waited < kWorkerWaitLimitMs) {
        Sleep(1);
        ++waited;
        ioEvent_.signal();
    }
    sleepWhileSignalled(ioEvent_, 1);
    sleepWhileSignalled(idleEvent_, 1);
    updateContext(false);
    waited = 0;
    while (streamQueue_.size() != 0 && waited < kWorkerWaitLimitMs) {
        Sleep(1);
        ++waited;
        streamEvent_.signal();
    }
    sleepWhileSignalled(streamEvent_, 1);
    waited = 0;
    while (InterlockedCompareExchange(&streamThreadsBusy_, 0, 0) != 0 && waited < kWorkerWaitLimitMs) {
        Sleep(1);
        ++waited;
    }
    if (waited >= kWorkerWaitLimitMs) {
        LOG_ERROR(Log::NO_NAME, "one-shot loaders did not finish in time");
    }
    updateContext(false);
}

void MemoryManager::advanceNFrames(int count, bool unloadAll) {
    bool switchedOff = false;
    if (inContextThread() && isStreamingEnabled()) {
        streamingEnabled_.store(false, std::memory_order_release);
        finishAllOneShots();
        switchedOff = true;
    }
    unloadAll_.store(unloadAll, std::memory_order_release);
    for (int i = 0; i < count; ++i) doEvents();
    unloadAll_.store(false, std::memory_order_release);
    if (switchedOff && inContextThread() && !isStreamingEnabled()) {
        streamingEnabled_.store(true, std::memory_order_release);
        signalWorkers();
    }
}

void MemoryManager::enableStreaming() {
    if (!inContextThread() || isStreamingEnabled()) return;
    streamingEnabled_.store(true, std::memory_order_release);
    signalWorkers();
}

bool MemoryManager::disableStreaming(bool finish) {
    if (!inContextThread() || !isStreamingEnabled()) return false;
    streamingEnabled_.store(false, std::memory_order_release);
    if (finish) finishAllOneShots();
    return true;
}

bool MemoryManager::addOneShotLoader(OneShotLoader* loader) {
    if (!loader) return false;
    if (loader->inProgress()) return true;
    loader->stage_.store(OneShotLoader::STAGE_WAIT_IO, std::memory_order_release);
    loader->unQuit();
    if (!loader->isReferenceCounted() && !loader->keptAlive_.exchange(true)) {
        // Never given back: dropping the queues' handles must not delete a
        // loader that its owner deletes.
        loader->ref();
    }
    loader->inProgress_.store(true, std::memory_order_release);
    ioQueue_.push(ref_ptr<Streamable>(loader));
    return true;
}

bool MemoryManager::addStreamableToList(ref_ptr<Streamable> streamable) {
    if (!streamable) return false;
    streamable->unQuit();
    ioQueue_.push(streamable);
    return true;
}

bool MemoryManager::removeStreamableFromList(ref_ptr<Streamable> streamable) {
    if (!streamable) return false;
    streamable->quit();
    return true;
}

void MemoryManager::getIOOwnership(const char* ownerName, DWORD milliseconds) {
    const DWORD self = GetCurrentThreadId();
    if (ioOwnerThreadId_.load(std::memory_order_acquire) != self) {
        HasRenderContextFunction has = has_render_context_.load();
        PrintRenderContextOwnerFunction print = print_render_context_owner_.load();
        if (has && print && has()) print();
    }
    while (!ioMutex_.lock(milliseconds)) {
        interruptIO_.store(true, std::memory_order_release);
    }
    ioOwnershipCount_.fetch_add(1, std::memory_order_acq_rel);
    ioOwnerThreadId_.store(self, std::memory_order_release);
    ioOwnerName_.store(ownerName, std::memory_order_release);
}

void MemoryManager::releaseIOOwnership() {
    if (!hasIOOwnership()) return;
    if (ioOwnershipCount_.fetch_sub(1, std::memory_order_acq_rel) - 1 < 1) {
        ioOwnerThreadId_.store(0, std::memory_order_release);
    }
    ioMutex_.unlock();
}

bool MemoryManager::hasIOOwnership() const {
    return ioOwnerThreadId_.load(std::memory_order_acquire) == GetCurrentThreadId();
}

unsigned MemoryManager::getNumStreamablesInProgress() const {
    return streamQueue_.size() + contextQueue_.size() + ioQueue_.size();
}

uint32_t MemoryManager::getFreeMemoryLeftForLoading() const {
    uint32_t used = used_memory_.load(std::memory_order_acquire);
    return used > kMemoryBudget ? 0u : kMemoryBudget - used;
}

void MemoryManager::updateStatistics() {
    StreamableQueue* queues[4] = {&ioQueue_, &streamQueue_, &contextQueue_, &removalQueue_};
    int queued = 0;
    int loaded = 0;
    int notLoaded = 0;
    uint32_t total = 0;
    for (StreamableQueue* queue : queues) {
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

void MemoryManager::dropFromQueues(const Streamable* streamable) {
    StreamableQueue* queues[5] = {&ioQueue_, &streamQueue_, &contextQueue_, &idleQueue_, &removalQueue_};
    for (StreamableQueue* queue : queues) {
        auto& list = queue->lock();
        // Erasing releases the queue's reference while the lock is held; a
        // loader reaching this keeps its owner's extra reference, so nothing
        // is deleted here.
        for (auto it = list.begin(); it != list.end();) {
            if (it->get() == streamable) {
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        queue->unlock();
    }
}
