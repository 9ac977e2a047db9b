// The engine's heap hooks. The tag names the caller's pool and is not used.
#pragma once

#include <cstddef>

void* engineMalloc(int tag, size_t size);
void engineFree(int tag, void* p);
void* engineRealloc(int tag, void* p, size_t size);
