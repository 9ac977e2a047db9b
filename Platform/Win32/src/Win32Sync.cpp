/*
 * Emulates Windows events, mutexes, handle waits and critical sections on top of C++ and pthread
 * primitives. Events and mutexes are Waitable objects reached through handles; their state is read
 * and changed under the one syncMutex, so a wait can test and take several objects as a single
 * step. A wait that cannot be satisfied registers its thread's Waiter with the objects and sleeps;
 * setting an event or releasing or abandoning a mutex notifies waiters, which then test again.
 * Critical sections stay apart from this: they have no handle, use their own pthread mutex and
 * must be initialised before use.
 */
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "Win32Waitable.h"

namespace platform::detail {
// The object methods below do not lock this themselves; their callers must already hold it. It is
// not recursive, so a method that tried to take it again would hang or worse.
std::mutex& syncMutex() {
    // Never destroyed: threads may still wait or signal while statics go away.
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}
}  // namespace platform::detail

namespace {
using platform::detail::syncMutex;
using platform::detail::Waitable;
using platform::detail::Waiter;

// The signalled flag is the whole state, so sets do not add up: two SetEvent calls before anyone
// waits on an auto-reset event let one wait through, not two.
class EventObject : public Waitable {
public:
    EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}
    bool isSignalled(DWORD) const override { return signalled_; }
    bool acquire(DWORD) override {
        // A satisfied wait consumes an auto-reset event. If several threads wake, the first to get
        // syncMutex takes it and the others find it unsignalled and sleep again. A manual-reset
        // event stays set until reset().
        if (!manualReset_) signalled_ = false;
        return false;
    }
    void set() {
        // Only the change to signalled needs a wake-up: a waiter tests the state under the same
        // lock before it sleeps, so it cannot have missed an earlier set.
        if (!signalled_) {
            signalled_ = true;
            notifyWaiters();
        }
    }
    void reset() { signalled_ = false; }

private:
    bool manualReset_;
    bool signalled_;
};

class MutexObject;

// The mutexes a thread owns, so that they can be marked abandoned when the
// thread ends without releasing them.
struct OwnedMutexes {
    // Weak references, so that being owned does not keep a mutex alive once nothing else refers to
    // it.
    std::vector<std::weak_ptr<MutexObject>> list;
    ~OwnedMutexes();
};
thread_local OwnedMutexes t_ownedMutexes;
// Set once the thread's list is destroyed: a destructor that runs after it (another thread-local's, or for the
// main thread a static object's at exit) may still take and give back a mutex, and must not touch the list.
// Trivially destructible, so it can still be read then.
thread_local bool t_ownedMutexesGone = false;

// Must be created through a shared_ptr: otherwise weak_from_this() is empty, and neither forget()
// nor the abandon pass could find the mutex in the owner's list.
class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
public:
    // The owner sees its own mutex as signalled, which is what lets it wait again without blocking
    // itself.
    bool isSignalled(DWORD threadId) const override { return owner_ == 0 || owner_ == threadId; }
    bool acquire(DWORD threadId) override {
        // Call only after isSignalled() was true for the same thread, and on that thread, because
        // the entry goes into the calling thread's list. Listing happens on first ownership only:
        // a second wait by the owner just raises the count to 2, and two releases are then needed.
        if (owner_ != threadId) {
            owner_ = threadId;
            count_ = 0;
            if (!t_ownedMutexesGone) t_ownedMutexes.list.push_back(weak_from_this());
        }
        ++count_;
        // Abandonment is reported once, to the first thread that acquires the mutex afterwards;
        // clearing the flag makes later waits look normal.
        const bool wasAbandoned = abandoned_;
        abandoned_ = false;
        return wasAbandoned;
    }
    bool release(DWORD threadId) {
        if (owner_ != threadId || count_ == 0) return false;
        if (--count_ == 0) {
            owner_ = 0;
            forget();
            notifyWaiters();
        }
        return true;
    }
    // Frees the mutex whatever its recursion count. It leaves the owner's list alone because
    // abandonMutexesOfCallingThread() is iterating over that list when it calls here, and clears
    // it afterwards.
    void abandon(DWORD threadId) {
        if (owner_ == threadId) {
            owner_ = 0;
            count_ = 0;
            abandoned_ = true;
            notifyWaiters();
        }
    }

private:
    // Searching the calling thread's list is enough, since release() gets here only when the
    // caller is the owner and acquire() listed the mutex on that same thread.
    void forget() {
        if (t_ownedMutexesGone) return;
        auto& list = t_ownedMutexes.list;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->lock().get() == this) {
                list.erase(it);
                return;
            }
        }
    }

    DWORD owner_ = 0;
    DWORD count_ = 0;
    bool abandoned_ = false;
};

OwnedMutexes::~OwnedMutexes() {
    // Must come before the flag is set, because the abandon pass returns at once when the flag is
    // true.
    platform::detail::abandonMutexesOfCallingThread();
    t_ownedMutexesGone = true;
}

}  // namespace

namespace platform::detail {
void abandonMutexesOfCallingThread() {
    if (t_ownedMutexesGone) return;
    auto& list = t_ownedMutexes.list;
    if (list.empty()) return;
    const DWORD self = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(syncMutex());
    for (auto& weak : list) {
        // A mutex that has already been destroyed yields null here and is skipped.
        if (auto mutex = weak.lock()) mutex->abandon(self);
    }
    list.clear();
}
}  // namespace platform::detail

namespace {
// Named objects of this process; a name lives as long as one of its handles.
std::map<std::string, std::weak_ptr<platform::KernelObject>>& namedObjects() {
    static auto* names = new std::map<std::string, std::weak_ptr<platform::KernelObject>>();
    return *names;
}

// Creates an object or, if the name is in use by a live object of type T, opens that one with a
// further handle. Lookup and insertion share one hold of syncMutex, so two threads creating the
// same name end up with the same object.
template <class T, class Make>
HANDLE createNamed(LPCSTR name, Make make) {
    if (!name) {
        SetLastError(ERROR_SUCCESS);
        return platform::registerHandle(make());
    }
    std::shared_ptr<T> object;
    bool existed = false;
    {
        std::lock_guard<std::mutex> lock(syncMutex());
        auto& names = namedObjects();
        auto it = names.find(name);
        if (it != names.end()) {
            // An entry whose object has died gives null; the name then counts as free and the
            // entry is overwritten below.
            if (auto found = it->second.lock()) {
                object = std::dynamic_pointer_cast<T>(found);
                if (!object) {
                    // The name belongs to an object of another kind.
                    SetLastError(ERROR_INVALID_HANDLE);
                    return nullptr;
                }
                existed = true;
            }
        }
        if (!object) {
            object = make();
            names[name] = object;
        }
    }
    HANDLE handle = platform::registerHandle(object);
    // Set last, so that nothing done while registering the handle can overwrite it. CreateMutexA
    // reads this value to tell a new mutex from an opened one.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

template <class T>
std::shared_ptr<T> objectOf(HANDLE handle) {
    auto object = platform::lookupHandleAs<T>(handle);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Only the holder changes the count, so a plain read and write suffice; they
// are atomic only so that other threads may read it.
LONG bumpCount(volatile LONG* count, LONG delta) {
    const LONG value = __atomic_load_n(count, __ATOMIC_RELAXED) + delta;
    __atomic_store_n(count, value, __ATOMIC_RELAXED);
    return value;
}

void checkSection(LPCRITICAL_SECTION section) {
    // Using a section that was never initialised (or deleted) is a caller
    // bug that Windows would not survive either; stop here, visibly.
    if (!section || !section->initialised) {
        std::fputs("critical section used without initialisation\n", stderr);
        std::abort();
    }
}
}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    return createNamed<EventObject>(
        name, [&] { return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE); });
}

HANDLE CreateEventExA(LPSECURITY_ATTRIBUTES attributes, LPCSTR name, DWORD flags, DWORD) {
    return CreateEventA(attributes, (flags & CREATE_EVENT_MANUAL_RESET) ? TRUE : FALSE,
                        (flags & CREATE_EVENT_INITIAL_SET) ? TRUE : FALSE, name);
}

BOOL SetEvent(HANDLE event) {
    auto object = objectOf<EventObject>(event);
    if (!object) return FALSE;
    std::lock_guard<std::mutex> lock(syncMutex());
    object->set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto object = objectOf<EventObject>(event);
    if (!object) return FALSE;
    std::lock_guard<std::mutex> lock(syncMutex());
    object->reset();
    return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    HANDLE handle = createNamed<MutexObject>(name, [] { return std::make_shared<MutexObject>(); });
    // Initial ownership applies only to a mutex created by this call; opening an existing name
    // leaves its owner unchanged, and the caller must wait for it as usual.
    if (handle && initialOwner && GetLastError() != ERROR_ALREADY_EXISTS) {
        auto object = platform::lookupHandleAs<MutexObject>(handle);
        std::lock_guard<std::mutex> lock(syncMutex());
        object->acquire(GetCurrentThreadId());
    }
    return handle;
}

HANDLE CreateMutexExA(LPSECURITY_ATTRIBUTES attributes, LPCSTR name, DWORD flags, DWORD) {
    return CreateMutexA(attributes, (flags & CREATE_MUTEX_INITIAL_OWNER) ? TRUE : FALSE, name);
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto object = objectOf<MutexObject>(mutex);
    if (!object) return FALSE;
    std::lock_guard<std::mutex> lock(syncMutex());
    if (!object->release(GetCurrentThreadId())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

// All the wait functions end here. The result encodes an index: with three handles and only the
// third signalled, a wait for any returns WAIT_OBJECT_0 + 2, or WAIT_ABANDONED_0 + 2 if that was a
// mutex whose owner ended.
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Shared references keep the objects alive for the whole wait, even if a handle is closed
    // meanwhile. One bad handle fails the call before anything has been acquired.
    std::vector<std::shared_ptr<Waitable>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = platform::lookupHandleAs<Waitable>(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    const DWORD self = GetCurrentThreadId();
    // A fixed point in time, so wake-ups that do not satisfy the wait do not lengthen it: with 100
    // ms, a thread woken in vain after 60 ms sleeps at most about 40 more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);

    thread_local Waiter waiter;
    std::unique_lock<std::mutex> lock(syncMutex());
    bool registered = false;
    // Declared after the lock and therefore destroyed before it, so on every return the waiter is
    // removed while syncMutex is still held.
    struct Unregister {
        std::vector<std::shared_ptr<Waitable>>& objects;
        bool& registered;
        ~Unregister() {
            if (registered)
                for (auto& object : objects) object->removeWaiter(&waiter);
        }
    } unregister{objects, registered};

    for (;;) {
        if (waitAll) {
            // Nothing is acquired until all objects are signalled together, so a waiting thread
            // never holds part of the set.
            bool all = true;
            for (auto& object : objects) all = all && object->isSignalled(self);
            if (all) {
                DWORD result = WAIT_OBJECT_0;
                for (DWORD i = 0; i < count; ++i) {
                    // acquire() has to stay on the left of &&, or objects after the first
                    // abandoned one would not be taken. If objects 1 and 2 were both abandoned,
                    // the result names index 1.
                    if (objects[i]->acquire(self) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
                }
                return result;
            }
        } else {
            // The lowest signalled index wins and only that object is acquired; the others keep
            // their state.
            for (DWORD i = 0; i < count; ++i) {
                if (objects[i]->isSignalled(self)) {
                    return objects[i]->acquire(self) ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
                }
            }
        }
        if (milliseconds == 0) return WAIT_TIMEOUT;
        // Registered once, after the first failed test. The lock has been held since that test, so
        // no signal can slip in between.
        if (!registered) {
            for (auto& object : objects) object->addWaiter(&waiter);
            registered = true;
        }
        // Sleeping releases syncMutex and waking takes it again. A wake-up is only a hint, so the
        // loop tests the objects afresh each time.
        if (milliseconds == INFINITE) {
            waiter.wake.wait(lock);
        } else if (waiter.wake.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: the object may have been signalled at the deadline.
            milliseconds = 0;
        }
    }
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    return WaitForMultipleObjectsEx(count, handles, waitAll, milliseconds, FALSE);
}

DWORD WaitForSingleObjectEx(HANDLE object, DWORD milliseconds, BOOL alertable) {
    return WaitForMultipleObjectsEx(1, &object, FALSE, milliseconds, alertable);
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return WaitForMultipleObjectsEx(1, &object, FALSE, milliseconds, FALSE);
}

BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spinCount, DWORD) {
    if (!section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Recursion is counted here, as Windows does, so the mutex itself can be
    // the adaptive kind that spins briefly before it sleeps.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    const int error = pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (error != 0) {
        section->initialised = FALSE;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    section->OwningThread = 0;
    section->RecursionCount = 0;
    section->SpinCount = spinCount;
    section->initialised = TRUE;
    return TRUE;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
    return InitializeCriticalSectionEx(section, spinCount, 0);
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) { InitializeCriticalSectionEx(section, 0, 0); }

// Owner and count are written only by the holder but read by anyone, so they
// are accessed atomically (relaxed: the mutex itself orders the holder's
// work). Only the owner itself can find its own id in OwningThread.
void EnterCriticalSection(LPCRITICAL_SECTION section) {
    checkSection(section);
    const DWORD self = GetCurrentThreadId();
    // Only the first entry locks the pthread mutex; nested entries by the owner just raise the
    // count. Locking it again would deadlock, as this mutex kind is not recursive.
    if (__atomic_load_n(&section->OwningThread, __ATOMIC_RELAXED) != self) {
        pthread_mutex_lock(&section->mutex);
        __atomic_store_n(&section->OwningThread, self, __ATOMIC_RELAXED);
    }
    bumpCount(&section->RecursionCount, 1);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    checkSection(section);
    const DWORD self = GetCurrentThreadId();
    if (__atomic_load_n(&section->OwningThread, __ATOMIC_RELAXED) != self) {
        if (pthread_mutex_trylock(&section->mutex) != 0) return FALSE;
        __atomic_store_n(&section->OwningThread, self, __ATOMIC_RELAXED);
    }
    bumpCount(&section->RecursionCount, 1);
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    checkSection(section);
    // A thread that is not the owner changes nothing and gets no error.
    if (__atomic_load_n(&section->OwningThread, __ATOMIC_RELAXED) != GetCurrentThreadId()) return;
    if (bumpCount(&section->RecursionCount, -1) == 0) {
        // The owner is cleared before unlocking; done afterwards, it could wipe out the id that
        // the next holder had just stored.
        __atomic_store_n(&section->OwningThread, 0u, __ATOMIC_RELAXED);
        pthread_mutex_unlock(&section->mutex);
    }
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    // Null, or a section already deleted, is ignored. Clearing the flag makes a later Enter or
    // Leave stop in checkSection().
    if (!section || !section->initialised) return;
    pthread_mutex_destroy(&section->mutex);
    section->initialised = FALSE;
}
