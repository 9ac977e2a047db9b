/*
 * Wraps a Windows critical section and keeps the owner's thread id and the recursion depth beside
 * it. Both are changed only while the section is held, and read without it through relaxed
 * atomics, so another thread gets a momentary value that orders no other memory.
 */
#include "Kernel/CriticalSection.h"

#include "Kernel/Log.h"

namespace {
// Owner and count change only in the holder; other threads merely read them.
int32_t bumpCount(volatile int32_t* count, int32_t delta) {
    // A separate load and store suffice because only the holder gets here; two concurrent callers
    // could lose a count.
    const int32_t value = __atomic_load_n(count, __ATOMIC_RELAXED) + delta;
    __atomic_store_n(count, value, __ATOMIC_RELAXED);
    return value;
}
}  // namespace

CriticalSection::CriticalSection() : owningThread_(0), lockCount_(0) { InitializeCriticalSectionEx(&section_, 0, 0); }

CriticalSection::~CriticalSection() { DeleteCriticalSection(&section_); }

void CriticalSection::enter() {
    EnterCriticalSection(&section_);
    bumpCount(&lockCount_, 1);
    __atomic_store_n(&owningThread_, GetCurrentThreadId(), __ATOMIC_RELAXED);
}

bool CriticalSection::tryEnter() {
    if (!TryEnterCriticalSection(&section_)) {
        return false;
    }
    bumpCount(&lockCount_, 1);
    __atomic_store_n(&owningThread_, GetCurrentThreadId(), __ATOMIC_RELAXED);
    return true;
}

void CriticalSection::leave() {
    if (!isCurrentThreadEntered()) {
        LOG_ASSERT(Log::NO_NAME, false,
                   "CriticalSection::leave by thread " + Log::int2Str(static_cast<int>(GetCurrentThreadId())) +
                       " that does not own it (owner " + Log::int2Str(static_cast<int>(getOwningThreadID())) + ")");
        return;
    }
    // After two enters the first leave takes the count from 2 to 1 and the owner stays. Clearing
    // must precede the release, or it could wipe the id stored by the next owner.
    if (bumpCount(&lockCount_, -1) == 0) {
        __atomic_store_n(&owningThread_, 0u, __ATOMIC_RELAXED);
    }
    LeaveCriticalSection(&section_);
}

bool CriticalSection::isCurrentThreadEntered() const { return getOwningThreadID() == GetCurrentThreadId(); }

int CriticalSection::getLockCount() const { return __atomic_load_n(&lockCount_, __ATOMIC_RELAXED); }

unsigned CriticalSection::getOwningThreadID() const { return __atomic_load_n(&owningThread_, __ATOMIC_RELAXED); }
