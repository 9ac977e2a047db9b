// Moves streamable objects between the IO thread (file reading), two stream
// threads (decoding and filling), an idle thread (watching settled objects)
// and the context thread (device work, within a time budget per frame). It
// also owns the IO ownership mutex through which every disk reader of the
// engine serialises its file access with the IO thread.
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>

#include "Core/Kernel/OneShotLoader.h"
#include "Core/Kernel/Streamable.h"
#include "Core/Kernel/Thread.h"
#include "Core/Kernel/ThreadEvent.h"
#include "Core/Kernel/ThreadMutex.h"
#include "Core/Kernel/ThreadSafePointerQueue.h"
#include "Core/Kernel/ref_ptr.h"

class MemoryManager {
public:
    typedef ThreadSafePointerQueue<ref_ptr<Streamable>> StreamableQueue;

    static constexpr uint32_t kMemoryBudget = 0x80000000u;
    // Context work allowed per frame, in milliseconds.
    static constexpr double kContextBudgetMs = 5.0;
    // Filling passes one finishAllOneShots call runs with streaming off before it leaves loaders that keep asking
    // for more to later pumps.
    static constexpr int kMaxFillingPassesPerFinish = 1000;

    // Starts the IO, two stream and idle threads at once; the constructing
    // thread becomes the context thread.
    MemoryManager();
    // On the context thread: finishes what is queued, stops and joins the
    // four threads, then drops every queued reference.
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void update() { updateContext(true); }
    void doEvents();
    void advanceNFrames(int count, bool unloadAll);
    void enableStreaming();
    bool disableStreaming(bool finish);
    bool isStreamingEnabled() const { return streamingEnabled_.load(std::memory_order_acquire); }
    bool doUnloadAllMgr() const { return unloadAll_.load(std::memory_order_acquire); }
    void finishAllOneShots();

    bool addOneShotLoader(OneShotLoader* loader);
    bool addStreamableToList(ref_ptr<Streamable> streamable);
    bool removeStreamableFromList(ref_ptr<Streamable> streamable);

    // Waits for the IO mutex in slices of the given length, asking a running
    // IO pass to stop after its current element each time a slice runs out.
    void getIOOwnership(const char* ownerName, DWORD milliseconds);
    void releaseIOOwnership();
    bool hasIOOwnership() const;
    const char* getIOOwnerName() const { return ioOwnerName_.load(std::memory_order_acquire); }
    int getIOOwnershipCount() const { return ioOwnershipCount_.load(std::memory_order_acquire); }

    bool inContextThread() const;
    bool inIOThread() const;

    unsigned getNumStreamablesInProgress() const;
    uint32_t getFreeMemory() const { return kMemoryBudget; }
    static uint32_t getFreeSystemMemory(bool, bool) { return kMemoryBudget; }
    uint32_t getFreeMemoryLeftForLoading() const;
    void updateStatistics();
    uint32_t getAllocedMemory() const { return stat_total_memory_.load(std::memory_order_acquire); }

    // The passes. The worker threads run them with onWorker true; the
    // context thread's pumps run them with false, without the thread checks.
    void updateIOThread(bool onWorker);
    void updateStreamThread(bool onWorker);
    void updateIdleThread(bool onWorker);
    void updateContext(bool timeLimit);

    StreamableQueue& getIOQueue() { return ioQueue_; }
    StreamableQueue& getStreamQueue() { return streamQueue_; }
    StreamableQueue& getContextQueue() { return contextQueue_; }
    StreamableQueue& getIdleQueue() { return idleQueue_; }
    StreamableQueue& getRemovalQueue() { return removalQueue_; }

    // Takes an object out of every queue (for an owner that deletes a loader
    // away from the context thread).
    void dropFromQueues(const Streamable* streamable);
    // True once all four worker threads have started.
    bool workersRunning() const;

    // The renderer installs these, so a thread that asks for IO ownership
    // while it holds the render context is reported (it may block the device).
    typedef bool (*HasRenderContextFunction)();
    typedef void (*PrintRenderContextOwnerFunction)();
    static void setRenderContextHooks(HasRenderContextFunction has, PrintRenderContextOwnerFunction print);

    // Nothing in the engine updates the used-memory figure; it stays at 12 MiB
    // unless someone sets it.
    static std::atomic<uint32_t> used_memory_;
    static std::atomic<uint32_t> one_shot_base_memory_;
    static std::atomic<int> stat_loaded_count_;
    static std::atomic<int> stat_not_loaded_count_;
    static std::atomic<uint32_t> stat_total_memory_;
    static std::atomic<int> stat_queued_count_;

private:
    static DWORD WINAPI ioThreadProc(LPVOID manager);
    static DWORD WINAPI streamThreadProcA(LPVOID manager);
    static DWORD WINAPI streamThreadProcB(LPVOID manager);
    static DWORD WINAPI idleThreadProc(LPVOID manager);
    void streamThreadLoop(ThreadSlot slot);
    void signalWorkers();
    // Sleeps in steps while the event is set; gives up when no worker is
    // there to reset it, or after a long bound.
    void sleepWhileSignalled(ThreadEvent& event, DWORD stepMs);
    void sortQueues();

    mutable StreamableQueue ioQueue_;
    mutable StreamableQueue streamQueue_;
    mutable StreamableQueue contextQueue_;
    StreamableQueue idleQueue_;
    StreamableQueue removalQueue_;
    std::atomic<bool> inContextUpdate_;
    std::atomic<const char*> ioOwnerName_;
    ThreadEvent ioEvent_;
    ThreadEvent streamEvent_;
    ThreadEvent idleEvent_;
    DWORD contextThreadId_;
    std::atomic<DWORD> ioThreadId_;
    std::atomic<bool> streamingEnabled_;
    ThreadMutex ioMutex_;
    std::atomic<bool> interruptIO_;
    std::atomic<bool> unloadAll_;
    std::atomic<DWORD> ioOwnerThreadId_;
    std::atomic<int> ioOwnershipCount_;
    volatile int32_t streamThreadsBusy_;
    std::atomic<bool> quit_;
    std::atomic<int> workersStarted_;
    HANDLE threads_[4];

    static std::atomic<HasRenderContextFunction> has_render_context_;
    static std::atomic<PrintRenderContextOwnerFunction> print_render_context_owner_;
};
