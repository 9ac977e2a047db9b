// Moves streamable objects between the IO thread (file reading), two stream
// threads (decoding and filling), an idle thread (watching settled objects)
// and the context thread (device work, within a time budget per frame). It
// also owns the IO ownership mutex through which every disk reader of the
// engine serialises its file access with the IO thread.
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>

#include "Kernel/OneShotLoader.h"
#include "Kernel/Streamable.h"
#include "Kernel/Thread.h"
#include "Kernel/ThreadEvent.h"
#include "Kernel/ThreadMutex.h"
#include "Kernel/ThreadSafePointerQueue.h"
#include "Kernel/ref_ptr.h"

class MemoryManager {
public:
    typedef ThreadSafePointerQueue<ref_ptr<Streamable>> StreamableQueue;

    // The memory the streamed objects may use together: 2 GiB.
    static constexpr uint32_t kMemoryBudget = 0x80000000u;
    // What is taken as used before anything is streamed: 12 MiB.
    static constexpr uint32_t kInitialUsedMemory = 12u * 1024u * 1024u;
    // The memory one-shot loaders start from: 5 MiB.
    static constexpr uint32_t kOneShotBaseMemory = 5u * 1024u * 1024u;
    // Context work allowed per frame, in milliseconds.
    static constexpr double kContextBudgetMs = 5.0;
    // How long the destructor waits for a worker thread to end before it
    // reports the thread as hung, in milliseconds.
    static constexpr DWORD kThreadEndBoundMs = 10000;
    // Filling passes one finishAllOneShots call runs with streaming off before it leaves loaders that keep asking
    // for more to later pumps.
    static constexpr int kMaxFillingPassesPerFinish = 1000;

    // Starts the IO, two stream and idle threads at once; the constructing
    // thread becomes the context thread.
    MemoryManager();
    // On the context thread: finishes what is queued, stops and joins the
    // four threads, then drops every queued reference. A thread that has not
    // ended within the bound is reported and still waited for, since it may
    // be using the manager.
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void update() { updateContext(true); }
    void doEvents();
    void advanceNFrames(int count, bool unloadAll);
    void enableStreaming();
    bool disableStreaming(bool finish);
    bool isStreamingEnabled() const { return streaming_enabled_.load(std::memory_order_acquire); }
    bool doUnloadAllMgr() const { return unload_all_.load(std::memory_order_acquire); }
    void finishAllOneShots();

    bool addOneShotLoader(OneShotLoader* loader);
    bool addStreamableToList(ref_ptr<Streamable> streamable);
    bool removeStreamableFromList(ref_ptr<Streamable> streamable);

    // Waits for the IO mutex in slices of the given length, asking a running
    // IO pass to stop after its current element each time a slice runs out.
    void getIOOwnership(const char* ownerName, DWORD milliseconds);
    void releaseIOOwnership();
    bool hasIOOwnership() const;
    const char* getIOOwnerName() const { return io_owner_name_.load(std::memory_order_acquire); }
    int getIOOwnershipCount() const { return io_ownership_count_.load(std::memory_order_acquire); }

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

    StreamableQueue& getIOQueue() { return io_queue_; }
    StreamableQueue& getStreamQueue() { return stream_queue_; }
    StreamableQueue& getContextQueue() { return context_queue_; }
    StreamableQueue& getIdleQueue() { return idle_queue_; }
    StreamableQueue& getRemovalQueue() { return removal_queue_; }

    // Takes an object out of every queue (for an owner that deletes a loader
    // away from the context thread).
    void dropFromQueues(const Streamable* streamable);
    // True once all four worker threads have started.
    bool workersRunning() const;
    // Replaces kThreadEndBoundMs for this manager's destructor.
    void setThreadEndBound(DWORD milliseconds) { thread_end_bound_ms_ = milliseconds; }
    // Over the budget, the lowest priority among the loaded objects resting on the idle queue when the current idle
    // pass began: only those leave it to be unloaded, so the lowest go first. The largest int otherwise.
    int getIdleUnloadPriority() const { return idle_unload_priority_.load(std::memory_order_acquire); }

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

    mutable StreamableQueue io_queue_;
    mutable StreamableQueue stream_queue_;
    mutable StreamableQueue context_queue_;
    StreamableQueue idle_queue_;
    StreamableQueue removal_queue_;
    std::atomic<bool> in_context_update_;
    std::atomic<const char*> io_owner_name_;
    ThreadEvent io_event_;
    ThreadEvent stream_event_;
    ThreadEvent idle_event_;
    DWORD context_thread_id_;
    std::atomic<DWORD> io_thread_id_;
    std::atomic<bool> streaming_enabled_;
    ThreadMutex io_mutex_;
    std::atomic<bool> interrupt_io_;
    std::atomic<bool> unload_all_;
    std::atomic<DWORD> io_owner_thread_id_;
    std::atomic<int> io_ownership_count_;
    volatile int32_t stream_threads_busy_;
    std::atomic<bool> quit_;
    std::atomic<int> workers_started_;
    HANDLE threads_[4];
    DWORD thread_end_bound_ms_;
    std::atomic<int> idle_unload_priority_;

    static std::atomic<HasRenderContextFunction> has_render_context_;
    static std::atomic<PrintRenderContextOwnerFunction> print_render_context_owner_;
};
