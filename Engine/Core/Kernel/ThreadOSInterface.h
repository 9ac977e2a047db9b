// The native thread services the engine's thread code goes through; the
// program entry installs the platform's implementation (Thread::setThreadOSInterface).
#pragma once

#include <windows.h>

class ThreadOSInterface {
public:
    virtual HANDLE createThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                LPVOID argument, DWORD creationFlags, LPDWORD threadId) = 0;
    virtual void sleep(DWORD milliseconds) = 0;
    virtual BOOL setThreadPriority(HANDLE thread, int priority) = 0;
    virtual void exitThread(DWORD exitCode) = 0;
    virtual DWORD tlsAlloc() = 0;
    virtual BOOL tlsFree(DWORD index) = 0;
    virtual LPVOID tlsGetValue(DWORD index) = 0;
    virtual BOOL tlsSetValue(DWORD index, LPVOID value) = 0;
    // Kept for other platforms; nothing calls it.
    virtual void reserved(DWORD value) = 0;

protected:
    // Not virtual: the owner deletes its concrete object directly.
    ~ThreadOSInterface() = default;
};
