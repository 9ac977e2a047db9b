/*
 * Keeps one unnamed Win32 event per object, opened with just the wait and modify rights that wait,
 * signal and reset need.
 */
#include "Kernel/ThreadEvent.h"

ThreadEvent::ThreadEvent(const char* label)
    : handle_(CreateEventExA(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, SYNCHRONIZE | EVENT_MODIFY_STATE)),
      label_(label) {}

ThreadEvent::~ThreadEvent() { CloseHandle(handle_); }

bool ThreadEvent::signal() { return SetEvent(handle_) != FALSE; }

void ThreadEvent::reset() { ResetEvent(handle_); }

bool ThreadEvent::wait(DWORD milliseconds) {
    return WaitForSingleObjectEx(handle_, milliseconds, FALSE) != WAIT_TIMEOUT;
}

// A zero timeout polls, and polling a manual-reset event does not clear it.
bool ThreadEvent::isSignalled() { return wait(0); }
