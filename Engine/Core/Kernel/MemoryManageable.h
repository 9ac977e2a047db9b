// A streamed object that stays registered (managed textures): it loads or
// unloads whenever its wanted state differs from its current state.
#pragma once

#include <atomic>

#include "Kernel/Streamable.h"

class MemoryManager;

class MemoryManageable : public Streamable {
public:
    MemoryManageable(const char* name, UpdatePriorityClass priorityClass);

    const char* getInfoName() const override { return infoName_.load(std::memory_order_acquire); }
    void setInfoName(const char* name) { infoName_.store(name, std::memory_order_release); }
    LoadState getCurrentState() const override { return currentState_.load(std::memory_order_acquire); }

    bool updateIOThread(ref_ptr<Streamable> self) override;
    bool updateStreamingThread(ref_ptr<Streamable> self) override;
    bool updateContextThread(ref_ptr<Streamable> self) override;
    bool updateIdleThread() override;

    virtual bool contextWork() = 0;
    virtual bool streamWork() = 0;
    virtual void idleWork() = 0;
    virtual bool startLoad() = 0;
    virtual bool unload() = 0;
    virtual LoadState getWantedState() = 0;

    // The one memory manager while it exists, for every thread.
    static std::atomic<MemoryManager*> memory_manager_;
    // The unloading rule under memory pressure.
    static std::atomic<int> lowest_loaded_priority_;
    static std::atomic<int> unload_under_priority_;

protected:
    ~MemoryManageable() override = default;
    // The unloading rule: unload-all, or memory over the budget with this
    // object's priority at or under the rising threshold.
    bool shouldUnload(const MemoryManager& manager) const;
    void setCurrentState(LoadState state) { currentState_.store(state, std::memory_order_release); }

private:
    std::atomic<const char*> infoName_;
    std::atomic<LoadState> currentState_;
};

// Holds the process-wide IO ownership of the memory manager, when one exists,
// for a scope: every disk read outside the IO thread takes it.
class IOOwnershipScope {
public:
    IOOwnershipScope(const char* label, DWORD milliseconds);
    ~IOOwnershipScope();
    IOOwnershipScope(const IOOwnershipScope&) = delete;
    IOOwnershipScope& operator=(const IOOwnershipScope&) = delete;

private:
    MemoryManager* manager_;
};
