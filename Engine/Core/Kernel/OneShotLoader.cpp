#include "Kernel/OneShotLoader.h"

#include <windows.h>

#include "Kernel/Log.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"

OneShotLoader::OneShotLoader(const char* name, bool referenceCounted, UpdatePriorityClass priorityClass, int priority)
    : Streamable(priorityClass, priority),
      infoName_(name),
      inProgress_(false),
      referenceCounted_(referenceCounted),
      stage_(STAGE_IDLE),
      abortLoading_(false),
      neededMemorySize_(0),
      keptAlive_(false) {}

OneShotLoader::~OneShotLoader() {
    MemoryManager* manager = MemoryManageable::memory_manager_.load(std::memory_order_acquire);
    if (!manager || !inProgress()) return;
    // The derived part is gone already, so the loader's stages must not run
    // again: it leaves the queues instead of being pumped to its end.
    manager->dropFromQueues(this);
    const int kept = keptAlive_.load() ? 1 : 0;
    if (referenceCount() > kept) {
        LOG_ERROR(Log::NO_NAME, "one-shot loader deleted while a memory manager pass was working on it");
    }
}

bool OneShotLoader::lacksMemory() const {
    uint32_t needed = getNeededMemorySize();
    if (needed == 0) return false;
    uint64_t total = static_cast<uint64_t>(MemoryManager::one_shot_base_memory_.load()) + needed;
    return total > MemoryManager::kMemoryBudget;
}

bool OneShotLoader::updateIOThread(ref_ptr<Streamable> self) {
    MemoryManager* manager = MemoryManageable::memory_manager_.load(std::memory_order_acquire);
    if (!manager) return true;
    if (lacksMemory()) {
        manager->getIOQueue().push(self);
        return true;
    }
    if (getStage() == STAGE_WAIT_IO) {
        streamedIOLoading();
        stage_.store(STAGE_WAIT_CONTEXT_LOCK, std::memory_order_release);
        manager->getContextQueue().push(self);
    }
    return true;
}

bool OneShotLoader::updateContextThread(ref_ptr<Streamable> self) {
    MemoryManager* manager = MemoryManageable::memory_manager_.load(std::memory_order_acquire);
    if (!manager) return true;
    if (lacksMemory()) {
        manager->getContextQueue().push(self);
        return true;
    }
    int stage = getStage();
    if (stage == STAGE_WAIT_CONTEXT_LOCK) {
        contextLocking();
        stage_.store(STAGE_WAIT_FILLING, std::memory_order_release);
        manager->getStreamQueue().push(self);
    } else if (stage == STAGE_WAIT_CONTEXT_UNLOCK) {
        contextUnlocking();
        stage_.store(STAGE_IDLE, std::memory_order_release);
        quit();
        inProgress_.store(false, std::memory_order_release);
    }
    return true;
}

bool OneShotLoader::updateStreamingThread(ref_ptr<Streamable> self) {
    MemoryManager* manager = MemoryManageable::memory_manager_.load(std::memory_order_acquire);
    if (!manager) return true;
    if (lacksMemory()) {
        manager->getStreamQueue().push(self);
        return true;
    }
    if (getStage() == STAGE_WAIT_FILLING) {
        streamedFilling();
        if (needAnotherStreamThreadUpdate()) {
            manager->getStreamQueue().push(self);
        } else {
            stage_.store(STAGE_WAIT_CONTEXT_UNLOCK, std::memory_order_release);
            manager->getContextQueue().push(self);
        }
    }
    return true;
}

void OneShotLoader::executeAllNow() {
    streamedIOLoading();
    contextLocking();
    streamedFilling();
    contextUnlocking();
}
