#include <windows.h>

#include <mutex>
#include <unordered_map>

namespace {
std::mutex g_handleMutex;
std::unordered_map<uintptr_t, std::shared_ptr<platform::KernelObject>> g_handles;
// Handle values count up in steps of 4 as Windows' do and are not reused soon,
// so a stale handle is reported instead of reaching a new object.
uintptr_t g_nextHandle = 0x100;
}  // namespace

namespace platform {
HANDLE registerHandle(std::shared_ptr<KernelObject> object) {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    uintptr_t value = g_nextHandle;
    g_nextHandle += 4;
    g_handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle) {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_handles.end() ? nullptr : it->second;
}

size_t openHandleCount() {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    return g_handles.size();
}
}  // namespace platform

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<platform::KernelObject> object;
    {
        std::lock_guard<std::mutex> lock(g_handleMutex);
        auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
        if (it == g_handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(it->second);
        g_handles.erase(it);
    }
    // Destroyed outside the lock: a destructor may itself close handles.
    object.reset();
    return TRUE;
}
