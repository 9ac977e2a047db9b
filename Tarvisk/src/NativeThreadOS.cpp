/*
 * Passes the engine's thread, sleep, priority and thread-local storage requests straight to the
 * Win32 functions and hands their results back unchanged, so a failure reaches the caller as Win32
 * reports it. No state is kept here.
 */
#include "Tarvisk/NativeThreadOS.h"

#include <windows.h>

HANDLE NativeThreadOS::createThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                    LPVOID argument, DWORD creationFlags, LPDWORD threadId) {
    return CreateThread(attributes, stackSize, start, argument, creationFlags, threadId);
}

void NativeThreadOS::sleep(DWORD milliseconds) { Sleep(milliseconds); }

BOOL NativeThreadOS::setThreadPriority(HANDLE thread, int priority) { return SetThreadPriority(thread, priority); }

// Ends the calling thread, so control does not come back from here.
void NativeThreadOS::exitThread(DWORD exitCode) { ExitThread(exitCode); }

DWORD NativeThreadOS::tlsAlloc() { return TlsAlloc(); }

BOOL NativeThreadOS::tlsFree(DWORD index) { return TlsFree(index); }

LPVOID NativeThreadOS::tlsGetValue(DWORD index) { return TlsGetValue(index); }

BOOL NativeThreadOS::tlsSetValue(DWORD index, LPVOID value) { return TlsSetValue(index, value); }

void NativeThreadOS::reserved(DWORD) {}
