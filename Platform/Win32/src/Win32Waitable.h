// What the wait functions need of a kernel object. One process-wide lock
// guards the state of every waitable object, so that a wait on several
// objects sees them all at one instant and can take them all at once.
#pragma once
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform::detail {

std::mutex& syncMutex();

// Marks the mutexes the calling thread still owns as abandoned. A thread
// made by CreateThread calls it before its handle is signalled, so whoever
// waited for the thread's end finds them abandoned, as on Windows.
void abandonMutexesOfCallingThread();

// One per waiting thread; objects wake it when they become signalled.
struct Waiter {
    std::condition_variable wake;
};

class Waitable : public KernelObject {
public:
    // The rest is called with syncMutex held.
    virtual bool isSignalled(DWORD threadId) const = 0;
    // Takes the signalled state (resets an auto-reset event, owns a mutex);
    // true when the object was an abandoned mutex.
    virtual bool acquire(DWORD threadId) = 0;

    void addWaiter(Waiter* waiter) { waiters_.push_back(waiter); }
    void removeWaiter(Waiter* waiter) {
        waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
    }
    void notifyWaiters() {
        for (Waiter* waiter : waiters_) waiter->wake.notify_one();
    }

private:
    std::vector<Waiter*> waiters_;
};

}  // namespace platform::detail
