#pragma once
#include "win32_types.h"

// True when a tracer (a debugger) is attached to the process.
BOOL IsDebuggerPresent();
// Traps into an attached debugger; without one it does nothing, so a run
// without a debugger goes on.
void DebugBreak();
void OutputDebugStringA(LPCSTR text);
