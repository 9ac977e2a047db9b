// The engine's heap hooks. The tag names the caller's pool and is not used.
#pragma once

#include <cstddef>

void* engineMalloc(int tag, size_t size);
void engineFree(int tag, void* p);
void* engineRealloc(int tag, void* p, size_t size);

// Keeps the C runtime's heap from handing its free top back to the kernel after every freed batch, and keeps
// freed blocks up to 160 bytes unmerged for the next allocation of their size, and blocks up to 32 MiB in the heap
// rather than mapped one by one. Done once at start-up, before
// main; answers whether the runtime took the settings (a sanitizer's allocator ignores them).
bool configureRuntimeHeap();
bool runtimeHeapConfigured();
