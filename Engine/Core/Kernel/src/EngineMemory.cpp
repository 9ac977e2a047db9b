#include "Kernel/EngineMemory.h"

#include <cstdlib>

void* engineMalloc(int, size_t size) { return std::malloc(size); }

void engineFree(int, void* p) { std::free(p); }

void* engineRealloc(int, void* p, size_t size) { return std::realloc(p, size); }
