// A streamed job that passes once through IO, context locking, filling and
// context unlocking, and is then finished (IO jobs, mesh files, terrain
// sections, decals and the like).
#pragma once

#include <atomic>
#include <cstdint>

#include "Kernel/Streamable.h"

class MemoryManager;

class OneShotLoader : public Streamable {
public:
    enum Stage {
        STAGE_IDLE = 0,
        STAGE_WAIT_IO = 1,
        STAGE_WAIT_CONTEXT_LOCK = 2,
        STAGE_WAIT_FILLING = 3,
        STAGE_WAIT_CONTEXT_UNLOCK = 4,
    };

    // referenceCounted false: the owner deletes the loader itself, and the
    // manager's handles must never delete it.
    OneShotLoader(const char* name, bool referenceCounted, UpdatePriorityClass priorityClass, int priority);

    const char* getInfoName() const override { return infoName_; }
    bool inProgress() const { return inProgress_.load(std::memory_order_acquire); }
    bool isReferenceCounted() const { return referenceCounted_; }
    int getStage() const { return stage_.load(std::memory_order_acquire); }
    bool getAbortLoading() const { return abortLoading_.load(std::memory_order_acquire); }
    void setAbortLoading(bool abort) { abortLoading_.store(abort, std::memory_order_release); }
    uint32_t getNeededMemorySize() const { return neededMemorySize_.load(std::memory_order_acquire); }

    bool updateIOThread(ref_ptr<Streamable> self) override;
    bool updateStreamingThread(ref_ptr<Streamable> self) override;
    bool updateContextThread(ref_ptr<Streamable> self) override;
    bool updateIdleThread() override { return false; }
    int getCurrentMemorySize() const override { return 0; }
    LoadState getCurrentState() const override { return LS_ONE_SHOT; }
    bool needStreamThreadUpdate() override { return true; }

    virtual void streamedIOLoading() = 0;
    virtual void contextLocking() = 0;
    virtual void streamedFilling() = 0;
    virtual void contextUnlocking() = 0;
    virtual bool needAnotherStreamThreadUpdate() { return false; }

    // All four stages at once on the calling thread, bypassing the manager.
    void executeAllNow();
    bool needIOUpdate() const { return getStage() == STAGE_WAIT_IO; }
    bool needContextUpdate() const {
        int stage = getStage();
        return stage == STAGE_WAIT_CONTEXT_LOCK || stage == STAGE_WAIT_CONTEXT_UNLOCK;
    }
    bool needStreamUpdate() const { return getStage() == STAGE_WAIT_FILLING; }

protected:
    // A loader deleted while in progress leaves every queue, so no queue is
    // left holding a deleted object. Its owner must not delete it while a
    // pass is working on it.
    ~OneShotLoader() override;
    void setNeededMemorySize(uint32_t bytes) { neededMemorySize_.store(bytes, std::memory_order_release); }

private:
    friend class MemoryManager;
    // True when the loader's needed memory does not fit the budget now.
    bool lacksMemory() const;

    const char* infoName_;
    std::atomic<bool> inProgress_;
    bool referenceCounted_;
    std::atomic<int> stage_;
    std::atomic<bool> abortLoading_;
    std::atomic<uint32_t> neededMemorySize_;
    // The manager's one extra reference for a loader its owner deletes.
    std::atomic<bool> keptAlive_;
};
