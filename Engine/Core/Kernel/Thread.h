// Engine threads: the handle of one native thread, the static thread services
// (forwarded to the installed ThreadOSInterface), the table of engine thread
// slots and thread names for an attached debugger.
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>

#include "Kernel/ThreadOSInterface.h"

class Thread {
public:
    Thread();

    // Without an installed interface nothing is started and the handle stays null.
    void start(LPTHREAD_START_ROUTINE routine, LPVOID argument);
    HANDLE getThread() const { return handle_; }

    static HANDLE startThreadOS(LPTHREAD_START_ROUTINE routine, LPVOID argument);
    static void sleepThreadOS(DWORD milliseconds);
    static bool setThreadPriorityOS(HANDLE thread, int priority);
    static ThreadOSInterface* getThreadOSInterface();
    // The caller keeps ownership of the object.
    static void setThreadOSInterface(ThreadOSInterface* osInterface);

    static constexpr SIZE_T kStackSize = 0x10000;

private:
    // Never closed: engine threads live until the process ends.
    HANDLE handle_;
    static ThreadOSInterface* os_interface_;
};

enum ThreadSlot {
    THREAD_MAIN = 0,
    THREAD_IO = 1,
    THREAD_STREAM_A = 2,
    THREAD_STREAM_B = 3,
    THREAD_PHYSX = 4,
    THREAD_UNKNOWN = 5,
    THREAD_PARTICLES = 6,
    THREAD_SCALEFORM = 7,
    THREAD_RAYCAST = 8,
    THREAD_XLIVE = 9,
    THREAD_GRAPHICS = 10,
};
constexpr int kThreadSlotCount = 11;

// The native id of each engine thread, 0 while empty. Each entry is written
// once by its own thread and read by any thread without a lock.
extern std::atomic<uint32_t> engineThreadSlots[kThreadSlotCount];

void setThreadSlotId(uint32_t threadId, ThreadSlot slot);
const char* getThreadSlotName(ThreadSlot slot);
// THREAD_UNKNOWN when the id is in no slot.
ThreadSlot findThreadSlot(uint32_t threadId);
bool isMainThread();

// The thread id that names the calling thread.
constexpr uint32_t kCallingThreadId = 0xFFFFFFFFu;
// Names a thread (kCallingThreadId: the calling thread) for an attached
// debugger; returns normally whether or not one is attached.
void setThreadNameForDebugger(uint32_t threadId, const char* name);
