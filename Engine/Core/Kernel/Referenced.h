// Intrusive reference counting shared by almost every engine object.
#pragma once

#include <cstdint>

#include <windows.h>

inline int32_t atomicIncrement(volatile int32_t* value) { return InterlockedIncrement(value); }
inline int32_t atomicDecrement(volatile int32_t* value) { return InterlockedDecrement(value); }
// A full fence and then a plain read: orders the caller's earlier writes
// before whatever another thread does after seeing the value.
inline int32_t atomicLoad(const volatile int32_t* value) {
    MemoryBarrier();
    return __atomic_load_n(value, __ATOMIC_SEQ_CST);
}

class Referenced {
public:
    Referenced() : referenceCount_(0) {}
    // The count is never copied: a copy is owned by nobody.
    Referenced(const Referenced&) : referenceCount_(0) {}
    Referenced& operator=(const Referenced&) { return *this; }

    // Called when the count reaches 0; true means the object has scheduled
    // its own destruction and must not be deleted by the caller.
    virtual bool customReferencedDelete() const { return false; }

    void ref(const void* = nullptr) const { atomicIncrement(&referenceCount_); }
    void unref(const void* = nullptr) const { releaseReference(this); }
    // Drops a count without ever deleting, for handing the last reference to
    // an owner that deletes the object itself.
    void release() const { atomicDecrement(&referenceCount_); }
    void referencedDelete() const { delete this; }
    int referenceCount() const { return atomicLoad(&referenceCount_); }

    // The release rule that every dropped reference follows.
    static void releaseReference(const Referenced* object) {
        if (atomicDecrement(&object->referenceCount_) == 0) {
            if (!object->customReferencedDelete()) {
                delete object;
            }
        } else {
            // Only a fence: once our decrement is done another thread may
            // already have deleted the object, so its count is not read here.
            MemoryBarrier();
        }
    }

protected:
    virtual ~Referenced() { atomicLoad(&referenceCount_); }

private:
    mutable volatile int32_t referenceCount_;
};
