// The engine's heap hooks. The tag names the caller's pool and is not used.
#pragma once

#include <cstddef>
#include <cstdlib>

// Inline, so that a block costs the caller one call into the runtime's allocator and no hop through ours.
inline void* engineMalloc(int, size_t size) { return std::malloc(size); }
inline void engineFree(int, void* p) { std::free(p); }
inline void* engineRealloc(int, void* p, size_t size) { return std::realloc(p, size); }

// Keeps the C runtime's heap from handing its free top back to the kernel after every freed batch, and keeps
// freed blocks up to 160 bytes unmerged for the next allocation of their size, and blocks up to 32 MiB in the heap
// rather than mapped one by one. Done once at start-up, before
// main; answers whether the runtime took the settings and its heap serves malloc (under a sanitizer's allocator
// neither holds).
bool configureRuntimeHeap();
bool runtimeHeapConfigured();

// What the game's launcher (bin/tarvisk, made from Tarvisk/packaging/tarvisk.in: the installed game, scripts/run.sh
// and scripts/play.sh start it) gives glibc in GLIBC_TUNABLES; the build reads it from here. glibc reads it only as
// the process starts and has no mallopt for it. Each thread keeps up to 1024 freed blocks of each size up to 1 KiB
// in its own cache (7 unless set), so a batch of a thousand freed and taken again never leaves the thread: past
// the seventh, each block went to the arena's shared bins, with an atomic exchange at every free and the arena's
// lock taken at every eighth allocation, as soon as the process had a second thread.
inline constexpr char kRuntimeHeapTunables[] = "glibc.malloc.tcache_count=1024";
// Whether a thread's cache holds a batch of that size: a new thread frees a thousand blocks, and answers whether
// they stayed out of the arena's bins. False under a replaced allocator (a sanitizer's).
bool runtimeHeapTunablesInEffect();
