/*
 * Maps lock and unlock onto one unnamed Win32 mutex, which only the thread holding it can release.
 */
#include "Kernel/ThreadMutex.h"

ThreadMutex::ThreadMutex() : handle_(CreateMutexExA(nullptr, nullptr, 0, SYNCHRONIZE)) {}

ThreadMutex::~ThreadMutex() { CloseHandle(handle_); }

bool ThreadMutex::lock(DWORD milliseconds) {
    return WaitForSingleObjectEx(handle_, milliseconds, FALSE) != WAIT_TIMEOUT;
}

void ThreadMutex::unlock() { ReleaseMutex(handle_); }
