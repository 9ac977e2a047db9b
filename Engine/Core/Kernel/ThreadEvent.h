// A manual-reset event: once signalled it stays signalled until reset.
#pragma once

#include <windows.h>

class ThreadEvent {
public:
    // The label only names the event for whoever reads the object.
    explicit ThreadEvent(const char* label);
    ~ThreadEvent();
    ThreadEvent(const ThreadEvent&) = delete;
    ThreadEvent& operator=(const ThreadEvent&) = delete;

    bool signal();
    void reset();
    // False only when the time ran out; INFINITE waits without limit.
    bool wait(DWORD milliseconds);
    bool isSignalled();

private:
    HANDLE handle_;
    const char* label_;
};
