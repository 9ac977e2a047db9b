/*
 * Routes thread creation, sleeping and priority changes through one installed interface, and
 * separately keeps a table of thread ids by slot. setThreadSlotId fills that table; findThreadSlot
 * and isMainThread read it. Without an interface, creation yields a null handle, a sleep returns
 * at once and a priority change reports false.
 */
#include "Kernel/Thread.h"

#include "Kernel/Log.h"

ThreadOSInterface* Thread::os_interface_ = nullptr;

std::atomic<uint32_t> engineThreadSlots[kThreadSlotCount] = {};

namespace {
// Indexed directly by slot, so the order must match the ThreadSlot values.
const char* const g_threadSlotNames[kThreadSlotCount] = {
    "THREAD_MAIN",      "THREAD_IO",        "THREAD_STREAM_A", "THREAD_STREAM_B", "THREAD_PHYSX",    "THREAD_UNKNOWN",
    "THREAD_PARTICLES", "THREAD_SCALEFORM", "THREAD_RAYCAST",  "THREAD_XLIVE",    "THREAD_GRAPHICS",
};

bool validSlot(int slot) { return slot >= 0 && slot < kThreadSlotCount; }
}  // namespace

Thread::Thread() : handle_(nullptr) {}

void Thread::start(LPTHREAD_START_ROUTINE routine, LPVOID argument) { handle_ = startThreadOS(routine, argument); }

HANDLE Thread::startThreadOS(LPTHREAD_START_ROUTINE routine, LPVOID argument) {
    if (!os_interface_) {
        return nullptr;
    }
    return os_interface_->createThread(nullptr, kStackSize, routine, argument, 0, nullptr);
}

void Thread::sleepThreadOS(DWORD milliseconds) {
    if (os_interface_) {
        os_interface_->sleep(milliseconds);
    }
}

bool Thread::setThreadPriorityOS(HANDLE thread, int priority) {
    return os_interface_ && os_interface_->setThreadPriority(thread, priority) != FALSE;
}

ThreadOSInterface* Thread::getThreadOSInterface() { return os_interface_; }

// Stores the pointer without taking ownership, so the interface must outlive its use here. The
// pointer is not atomic, unlike the slots, so install it before other threads call in.
void Thread::setThreadOSInterface(ThreadOSInterface* osInterface) { os_interface_ = osInterface; }

void setThreadSlotId(uint32_t threadId, ThreadSlot slot) {
    if (!validSlot(slot)) {
        LOG_ASSERT(Log::NO_NAME, false, "thread slot " + Log::int2Str(slot) + " out of range");
        return;
    }
    engineThreadSlots[slot].store(threadId);
}

const char* getThreadSlotName(ThreadSlot slot) { return validSlot(slot) ? g_threadSlotNames[slot] : ""; }

// The lowest slot wins if an id is stored in several. THREAD_UNKNOWN is also the answer for an id
// in no slot.
ThreadSlot findThreadSlot(uint32_t threadId) {
    for (int slot = 0; slot < kThreadSlotCount; ++slot) {
        if (engineThreadSlots[slot].load() == threadId) {
            return static_cast<ThreadSlot>(slot);
        }
    }
    return THREAD_UNKNOWN;
}

// False on every thread until the main slot is set, since its initial 0 is no valid Windows thread
// id.
bool isMainThread() { return GetCurrentThreadId() == engineThreadSlots[THREAD_MAIN].load(); }

void setThreadNameForDebugger(uint32_t threadId, const char* name) {
    // A debugger on this platform reads the kernel's thread name; a refusal
    // (an id of no thread of ours) is as harmless as no debugger listening.
    (void)platform::setThreadName(threadId, name);
}
