// A recursive lock that also records its owner and recursion depth, so code
// can ask whether the calling thread holds it.
#pragma once

#include <cstdint>

#include <windows.h>

class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter();
    bool tryEnter();
    // A leave by a thread that does not hold the lock is a caller bug: it is
    // reported and changes nothing, so the real owner keeps its lock.
    void leave();

    bool isCurrentThreadEntered() const;
    int getLockCount() const;
    unsigned getOwningThreadID() const;

private:
    CRITICAL_SECTION section_;
    // Written only by the holder; read by anyone.
    volatile uint32_t owningThread_;
    volatile int32_t lockCount_;
};

// Holds a critical section for a scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.enter(); }
    ~CriticalSectionLock() { section_.leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& section_;
};
