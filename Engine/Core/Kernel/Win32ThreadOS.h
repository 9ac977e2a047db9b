// The thread interface that forwards each call to the Win32 layer as it is:
// what tools, demonstrations and tests install when they run the engine's
// threads without a program entry of their own.
#pragma once

#include <windows.h>

#include "Kernel/ThreadOSInterface.h"

class Win32ThreadOS : public ThreadOSInterface {
public:
    HANDLE createThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                        LPVOID argument, DWORD creationFlags, LPDWORD threadId) override {
        return CreateThread(attributes, stackSize, start, argument, creationFlags, threadId);
    }
    void sleep(DWORD milliseconds) override { Sleep(milliseconds); }
    BOOL setThreadPriority(HANDLE thread, int priority) override { return SetThreadPriority(thread, priority); }
    void exitThread(DWORD exitCode) override { ExitThread(exitCode); }
    DWORD tlsAlloc() override { return TlsAlloc(); }
    BOOL tlsFree(DWORD index) override { return TlsFree(index); }
    LPVOID tlsGetValue(DWORD index) override { return TlsGetValue(index); }
    BOOL tlsSetValue(DWORD index, LPVOID value) override { return TlsSetValue(index, value); }
    void reserved(DWORD) override {}
};
