// A mutex with a timed lock; recursive per thread.
#pragma once

#include <windows.h>

class ThreadMutex {
public:
    ThreadMutex();
    ~ThreadMutex();
    ThreadMutex(const ThreadMutex&) = delete;
    ThreadMutex& operator=(const ThreadMutex&) = delete;

    // False only when the time ran out; INFINITE waits without limit.
    bool lock(DWORD milliseconds);
    void unlock();

private:
    HANDLE handle_;
};
