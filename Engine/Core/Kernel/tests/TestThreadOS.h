// A thread interface for the kernel's tests: forwards to the Win32 stand-in
// and records how threads were asked for.
#pragma once

#include <atomic>

#include <windows.h>

#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"

class TestThreadOS final : public Win32ThreadOS {
public:
    HANDLE createThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                        LPVOID argument, DWORD creationFlags, LPDWORD threadId) override {
        ++created;
        lastStackSize = stackSize;
        lastFlags = creationFlags;
        lastAttributes = attributes;
        lastIdOut = threadId;
        return Win32ThreadOS::createThread(attributes, stackSize, start, argument, creationFlags, threadId);
    }
    void sleep(DWORD milliseconds) override {
        ++slept;
        Win32ThreadOS::sleep(milliseconds);
    }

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
