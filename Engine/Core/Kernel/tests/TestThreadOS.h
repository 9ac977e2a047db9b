// A thread interface for the kernel's tests: forwards to the Win32 stand-in
// and records how threads were asked for.
#pragma once

#include <atomic>

#include <windows.h>

#include "Core/Kernel/Thread.h"

class TestThreadOS final : public ThreadOSInterface {
public:
    HANDLE createThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                        LPVOID argument, DWORD creationFlags, LPDWORD threadId) override {
        ++created;
        lastStackSize = stackSize;
        lastFlags = creationFlags;
        lastAttributes = attributes;
        lastIdOut = threadId;
        return CreateThread(attributes, stackSize, start, argument, creationFlags, threadId);
    }
    void sleep(DWORD milliseconds) override {
        ++slept;
        Sleep(milliseconds);
    }
    BOOL setThreadPriority(HANDLE thread, int priority) override { return SetThreadPriority(thread, priority); }
    void exitThread(DWORD exitCode) override { ExitThread(exitCode); }
    DWORD tlsAlloc() override { return TlsAlloc(); }
    BOOL tlsFree(DWORD index) override { return TlsFree(index); }
    LPVOID tlsGetValue(DWORD index) override { return TlsGetValue(index); }
    BOOL tlsSetValue(DWORD index, LPVOID value) override { return TlsSetValue(index, value); }
    void reserved(DWORD) override {}

    std::atomic<int> created{0};
    std::atomic<int> slept{0};
    SIZE_T lastStackSize = 0;
    DWORD lastFlags = 0xFFFFFFFFu;
    LPSECURITY_ATTRIBUTES lastAttributes = nullptr;
    LPDWORD lastIdOut = nullptr;
};

// Installs a TestThreadOS for the lifetime of the object.
class ScopedThreadOS {
public:
    ScopedThreadOS() : previous_(Thread::getThreadOSInterface()) { Thread::setThreadOSInterface(&os); }
    ~ScopedThreadOS() { Thread::setThreadOSInterface(previous_); }
    TestThreadOS os;

private:
    ThreadOSInterface* previous_;
};
