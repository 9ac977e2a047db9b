// A standard-container allocator that draws the nodes of one node type from
// a static pool of 64-node chunks.
#pragma once

#include <cstddef>

#include "Kernel/SmallObjAllocator.h"

template <class T>
class SmallObjStlAllocator {
public:
    typedef T value_type;

    // Building the pool with the first allocator object means it is built
    // while the container is, and so destroyed after it: a static container
    // that still holds nodes at exit frees them into a live pool.
    SmallObjStlAllocator() noexcept { allocator(); }
    template <class U>
    SmallObjStlAllocator(const SmallObjStlAllocator<U>&) noexcept {
        allocator();
    }

    T* allocate(std::size_t n) {
        // A container cannot take a null node, so a failure throws.
        return static_cast<T*>(allocator().Allocate(n * sizeof(T), true));
    }
    void deallocate(T* p, std::size_t n) noexcept { allocator().Deallocate(p, n * sizeof(T)); }

    static SmallObjAllocator& allocator() {
        static SmallObjAllocator instance(64 * sizeof(T), sizeof(T), sizeof(T));
        return instance;
    }

    template <class U>
    bool operator==(const SmallObjStlAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const SmallObjStlAllocator<U>&) const noexcept {
        return false;
    }
};
