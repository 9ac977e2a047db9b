// First-in, first-out queues that carry work items between threads. Every
// change of the contents runs under the queue's own lock; the pump adds a
// manual-reset event that every push sets, so a consumer can sleep until work
// arrives. T may be a raw pointer, a ref_ptr or a small value record.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <utility>

#include <windows.h>

#include "Kernel/SmallObjStlAllocator.h"

template <class T>
class ThreadSafePointerQueue {
public:
    typedef std::list<T, SmallObjStlAllocator<T>> List;

    ThreadSafePointerQueue() : count_(0) { InitializeCriticalSectionEx(&lock_, 0, 0); }
    virtual ~ThreadSafePointerQueue() {
        DeleteCriticalSection(&lock_);
        list_.clear();
    }
    ThreadSafePointerQueue(const ThreadSafePointerQueue&) = delete;
    ThreadSafePointerQueue& operator=(const ThreadSafePointerQueue&) = delete;

    // The argument's own reference (for a ref_ptr) is dropped after the lock is left.
    virtual void push(T item) {
        EnterCriticalSection(&lock_);
        list_.push_back(item);
        updateCount();
        LeaveCriticalSection(&lock_);
    }

    // Read without the lock: may be stale by the time the caller acts on it.
    virtual unsigned size() { return count_.load(std::memory_order_relaxed); }

    // The front element, or a value-initialised T (null for pointers) when empty.
    T pop() {
        T item{};
        pop(item);
        return item;
    }
    // Moves the front element into target; on an empty queue target is left as it was.
    bool pop(T& target) {
        EnterCriticalSection(&lock_);
        if (list_.empty()) {
            LeaveCriticalSection(&lock_);
            return false;
        }
        T item(std::move(list_.front()));
        list_.pop_front();
        updateCount();
        LeaveCriticalSection(&lock_);
        target = std::move(item);
        return true;
    }

    // For statistics and bulk draining: the list stays locked until unlock.
    List& lock() {
        EnterCriticalSection(&lock_);
        return list_;
    }
    void unlock() {
        updateCount();
        LeaveCriticalSection(&lock_);
    }

    // Stable; the comparator runs under the lock and must not touch the queue.
    template <class Compare>
    void sort(Compare compare) {
        EnterCriticalSection(&lock_);
        list_.sort(compare);
        LeaveCriticalSection(&lock_);
    }

    void clear() {
        EnterCriticalSection(&lock_);
        list_.clear();
        updateCount();
        LeaveCriticalSection(&lock_);
    }

protected:
    void updateCount() { count_.store(static_cast<unsigned>(list_.size()), std::memory_order_relaxed); }

    List list_;
    CRITICAL_SECTION lock_;
    std::atomic<unsigned> count_;
};

template <class T>
class ThreadSafePointerQueuePump : public ThreadSafePointerQueue<T> {
    typedef ThreadSafePointerQueue<T> Base;

public:
    ThreadSafePointerQueuePump()
        : event_(CreateEventExA(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, SYNCHRONIZE | EVENT_MODIFY_STATE)) {}
    ~ThreadSafePointerQueuePump() override { CloseHandle(event_); }

    void push(T item) override {
        EnterCriticalSection(&this->lock_);
        this->list_.push_back(item);
        this->updateCount();
        SetEvent(event_);
        LeaveCriticalSection(&this->lock_);
    }

    // The front element, waiting up to the given time for one; a
    // value-initialised T when none came.
    T waitPop(DWORD milliseconds) {
        T item{};
        waitPop(item, milliseconds);
        return item;
    }
    // The event is reset only under the lock and only after the list was seen
    // empty, and every push sets it under the same lock, so no push can fall
    // between the emptiness test and the wait.
    bool waitPop(T& target, DWORD milliseconds) {
        EnterCriticalSection(&this->lock_);
        if (this->list_.empty()) {
            ResetEvent(event_);
            LeaveCriticalSection(&this->lock_);
            if (WaitForSingleObjectEx(event_, milliseconds, FALSE) == WAIT_TIMEOUT) {
                return false;
            }
            return this->pop(target);
        }
        const bool popped = this->pop(target);
        LeaveCriticalSection(&this->lock_);
        return popped;
    }

    // True at once when items are queued; otherwise waits without limit.
    bool waitForItems() {
        if (this->size() != 0) {
            return true;
        }
        return WaitForSingleObjectEx(event_, INFINITE, FALSE) != WAIT_TIMEOUT;
    }

    // Whether the push event is set, for tests and statistics.
    bool isEventSet() const { return WaitForSingleObjectEx(event_, 0, FALSE) == WAIT_OBJECT_0; }

private:
    HANDLE event_;
};
