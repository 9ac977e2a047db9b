// Interlocked operations: full barriers on 32- and 64-bit words, as on Windows.
#pragma once
#include "win32_types.h"

// Maps the Windows atomic calls onto the compiler's __atomic builtins, which work on the caller's
// own word and keep no other state. Increment and decrement return the new value, while the
// exchange and add forms return the old one, so callers can't swap one for the other unadjusted.
inline LONG InterlockedIncrement(volatile LONG* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
// With *target at 5 and value 3, this stores 8 and returns 5.
inline LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
// Returns the initial value; stores exchange only when it equalled comparand.
inline LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
    // On a mismatch the builtin writes the value it found into comparand, the local copy; on a
    // match comparand already equals it. Either way comparand ends as the initial value: target 7,
    // comparand 4 leaves 7 stored and returns 7. The false asks for the strong form, which never
    // fails spuriously.
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline LONGLONG InterlockedIncrement64(volatile LONGLONG* target) {
    return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedDecrement64(volatile LONGLONG* target) {
    return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchange64(volatile LONGLONG* target, LONGLONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(volatile LONGLONG* target, LONGLONG exchange, LONGLONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline void* InterlockedExchangePointer(void* volatile* target, void* value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline void* InterlockedCompareExchangePointer(void* volatile* target, void* exchange, void* comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer does not model fences; a locked no-op update orders the same.
inline void MemoryBarrier() {
    static volatile LONG barrier = 0;
    __atomic_fetch_add(&barrier, 0, __ATOMIC_SEQ_CST);
}
#else
inline void MemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
#endif
