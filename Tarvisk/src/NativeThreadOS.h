// The platform's thread services behind the engine's Thread functions; the
// program entry installs one before anything starts a thread.
#pragma once

#include "Core/Kernel/ThreadOSInterface.h"

class NativeThreadOS final : public ThreadOSInterface {
public:
    HANDLE createThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                        LPVOID argument, DWORD creationFlags, LPDWORD threadId) override;
    void sleep(DWORD milliseconds) override;
    BOOL setThreadPriority(HANDLE thread, int priority) override;
    void exitThread(DWORD exitCode) override;
    DWORD tlsAlloc() override;
    BOOL tlsFree(DWORD index) override;
    LPVOID tlsGetValue(DWORD index) override;
    BOOL tlsSetValue(DWORD index, LPVOID value) override;
    void reserved(DWORD value) override;
};
