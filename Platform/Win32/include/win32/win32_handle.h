// Kernel objects behind HANDLE values. Every area (files, events, threads,
// mutexes, processes) registers its objects here so that CloseHandle and the
// wait functions can tell a live handle from a stale or foreign one.
#pragma once
#include <memory>
#include "win32_types.h"

namespace platform {
class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// Registers an object and returns its handle; never null and never
// INVALID_HANDLE_VALUE.
HANDLE registerHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null for a closed or unknown handle.
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}
// Number of open handles, for leak checks in tests.
size_t openHandleCount();
}  // namespace platform

// Removes the handle; the object lives on while anyone still holds it.
BOOL CloseHandle(HANDLE handle);
