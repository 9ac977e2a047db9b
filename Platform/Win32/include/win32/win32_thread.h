// Threads, thread-local storage and thread names.
#pragma once
#include <string>

#include "win32_sync.h"
#include "win32_types.h"

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define STILL_ACTIVE 259u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
#define TLS_MINIMUM_AVAILABLE 64u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Threads get at least 256 KiB of stack whatever the caller asks for, since
// 64-bit frames are larger. Creation flags other than the stack-size flag are
// refused (ERROR_INVALID_PARAMETER). The handle is signalled when the thread
// ends; it stays valid until closed, also after the end.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId);
// Ends the calling thread; its handle then reports the code.
[[noreturn]] void ExitThread(DWORD exitCode);
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// A pseudo-handle that means the calling thread wherever a thread handle is taken.
HANDLE GetCurrentThread();
DWORD GetThreadId(HANDLE thread);
// Best effort: the value is recorded and reported back, and the scheduler is
// asked for it, but a refusal by Linux is not a failure. Only an invalid
// handle or a value outside the Windows set fails.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL SwitchToThread();

DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
// Sets ERROR_SUCCESS on success, so a stored null can be told from a failure.
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);

namespace platform {
// Gives a thread (id -1: the calling one) a name; Linux keeps 15 characters.
// False when no thread of this process has that id.
bool setThreadName(DWORD threadId, const char* name);
// The name of a thread of this process (id -1: the calling one), empty if unknown.
std::string threadName(DWORD threadId);
// Makes the next count calls of CreateThread fail with ERROR_NOT_ENOUGH_MEMORY.
void failNextCreateThread(int count = 1);
// The stack size a thread created by CreateThread was given, 0 for other handles.
SIZE_T threadStackSize(HANDLE thread);
}  // namespace platform
