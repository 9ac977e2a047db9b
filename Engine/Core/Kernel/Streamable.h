// An object that the memory manager moves between its threads while it loads
// and unloads.
#pragma once

#include <atomic>
#include <cstdint>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class Streamable : public Referenced {
public:
    // A lower class is served first; the classes in use are 0, 1 and 2.
    typedef int32_t UpdatePriorityClass;

    enum LoadState : int32_t {
        LS_NOT_LOADED = 0,
        LS_LOADED = 2,
        // What one-shot loaders report: they have no loaded state of their own.
        LS_ONE_SHOT = 3,
    };

    Streamable(UpdatePriorityClass priorityClass, int priority)
        : priorityClass_(priorityClass), priority_(priority), quitted_(false) {}

    UpdatePriorityClass getPriorityClass() const { return priorityClass_; }
    int getPriority() const { return priority_.load(std::memory_order_relaxed); }
    void setPriority(int priority) { priority_.store(priority, std::memory_order_relaxed); }
    void quit() { quitted_.store(true, std::memory_order_release); }
    void unQuit() { quitted_.store(false, std::memory_order_release); }
    bool isQuitted() const { return quitted_.load(std::memory_order_acquire); }

    // The handle is the one the object was queued under, so it can queue
    // itself again. The results are not used by the manager.
    virtual bool updateIOThread(ref_ptr<Streamable> self) = 0;
    virtual bool updateStreamingThread(ref_ptr<Streamable> self) = 0;
    virtual bool updateContextThread(ref_ptr<Streamable> self) = 0;
    virtual bool updateIdleThread() = 0;
    virtual int getCurrentMemorySize() const = 0;
    virtual LoadState getCurrentState() const = 0;
    virtual bool needStreamThreadUpdate() = 0;
    virtual const char* getInfoName() const = 0;

protected:
    ~Streamable() override = default;

private:
    UpdatePriorityClass priorityClass_;
    std::atomic<int> priority_;
    std::atomic<bool> quitted_;
};
