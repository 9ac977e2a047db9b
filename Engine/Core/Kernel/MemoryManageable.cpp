/*
 * Moves a streamed object from queue to queue of the memory manager until its current state equals
 * its wanted one. The IO pass unloads or starts a load, the stream and context passes run the
 * object's own work, and the context pass sends it back to IO; an object at rest waits in the idle
 * queue. The unload threshold and the lowest loaded priority are static atomics shared by all
 * objects and threads. IOOwnershipScope ties the manager's IO lock to a C++ scope.
 */
#include "Kernel/MemoryManageable.h"

#include <algorithm>

#include "Kernel/MemoryManager.h"

std::atomic<MemoryManager*> MemoryManageable::memory_manager_{nullptr};
std::atomic<int> MemoryManageable::lowest_loaded_priority_{0x7FFFFFFF};
// At -1 no object of priority 0 or more qualifies for unloading until the context update raises
// the threshold.
std::atomic<int> MemoryManageable::unload_under_priority_{-1};

MemoryManageable::MemoryManageable(const char* name, UpdatePriorityClass priorityClass)
    : Streamable(priorityClass, 0), infoName_(name), currentState_(LS_NOT_LOADED) {}

bool MemoryManageable::shouldUnload(const MemoryManager& manager) const {
    if (manager.doUnloadAllMgr()) return true;
    const bool overBudget = MemoryManager::used_memory_.load() > MemoryManager::kMemoryBudget;
    return overBudget && getPriority() <= unload_under_priority_.load();
}

bool MemoryManageable::updateIOThread(ref_ptr<Streamable> self) {
    MemoryManager* manager = memory_manager_.load(std::memory_order_acquire);
    if (!manager) return true;
    LoadState current = getCurrentState();
    LoadState wanted = getWantedState();
    if (current == LS_LOADED) {
        if (shouldUnload(*manager)) {
            unload();
            // Back to the start after one unload, so that the threshold must climb again before
            // the next object goes.
            unload_under_priority_.store(-1);
        }
        int lowest = lowest_loaded_priority_.load();
        // A failed exchange reloads lowest, so the loop also ends when another thread has stored a
        // value at least as low.
        while (getPriority() < lowest && !lowest_loaded_priority_.compare_exchange_weak(lowest, getPriority())) {
        }
    }
    // current still holds the state read on entry. An object just unloaded that wants to be loaded
    // therefore goes to the idle queue, whose pass returns it to IO once the two states differ.
    if (current == wanted) {
        (isQuitted() ? manager->getRemovalQueue() : manager->getIdleQueue()).push(self);
        return true;
    }
    if (wanted == LS_NOT_LOADED) unload();
    if (wanted == LS_LOADED && !manager->doUnloadAllMgr()) startLoad();
    if (isQuitted()) {
        manager->getRemovalQueue().push(self);
    } else if (needStreamThreadUpdate()) {
        manager->getStreamQueue().push(self);
    } else {
        manager->getContextQueue().push(self);
    }
    return true;
}

bool MemoryManageable::updateStreamingThread(ref_ptr<Streamable> self) {
    MemoryManager* manager = memory_manager_.load(std::memory_order_acquire);
    bool result = streamWork();
    if (manager) (isQuitted() ? manager->getRemovalQueue() : manager->getContextQueue()).push(self);
    return result;
}

bool MemoryManageable::updateContextThread(ref_ptr<Streamable> self) {
    MemoryManager* manager = memory_manager_.load(std::memory_order_acquire);
    bool result = contextWork();
    // An object quitted during its work is not queued again.
    if (manager && !isQuitted()) manager->getIOQueue().push(self);
    return result;
}

bool MemoryManageable::updateIdleThread() {
    idleWork();
    // A loaded object rests here, out of the IO pass that unloads: with unload-all, or under memory pressure, it goes
    // back to that pass; under pressure only the lowest priority resting here goes, since the IO queue is served
    // highest priority first and the first unload resets the threshold.
    MemoryManager* manager = memory_manager_.load(std::memory_order_acquire);
    if (manager && getCurrentState() == LS_LOADED && shouldUnload(*manager) &&
        (manager->doUnloadAllMgr() || getPriority() <= manager->getIdleUnloadPriority())) {
        return false;
    }
    return getCurrentState() == getWantedState();
}

IOOwnershipScope::IOOwnershipScope(const char* label, DWORD milliseconds)
    : manager_(MemoryManageable::memory_manager_) {
    // The pointer was read once, so the destructor releases the same manager that was locked here.
    if (manager_) manager_->getIOOwnership(label, milliseconds);
}

IOOwnershipScope::~IOOwnershipScope() {
    if (manager_) manager_->releaseIOOwnership();
}
