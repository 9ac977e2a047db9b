#include "Kernel/ProfilingHooks.h"

#include <windows.h>

#include "Kernel/Thread.h"

bool DebugWaitBeforeBeginScope(Prof_Zone&) {
    // The slot is where a per-thread hold would be decided; every zone may begin.
    (void)findThreadSlot(GetCurrentThreadId());
    return true;
}

bool DebugWaitBeforeFinishedScope() { return true; }
