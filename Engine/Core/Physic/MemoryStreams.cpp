/*
 * Collects written bytes in a growing heap buffer and reads bytes back from a borrowed block.
 */
#include "Physic/MemoryStreams.h"

#include <cstring>

namespace {
constexpr uint32_t kGrowthBytes = 4096;  // slack added on every growth, so small writes rarely copy
}

MemoryOutputStream::~MemoryOutputStream() { delete[] data_; }

physx::PxU32 MemoryOutputStream::write(const void* src, physx::PxU32 count) {
    if (size_ + count > capacity_) {
        // A first write of 100 bytes allocates 4196. Growth moves the block, so a pointer from
        // getData is stale afterwards.
        const uint32_t capacity = size_ + count + kGrowthBytes;
        auto* grown = new uint8_t[capacity];
        if (size_ > 0) std::memcpy(grown, data_, size_);
        delete[] data_;
        data_ = grown;
        capacity_ = capacity;
    }
    if (count > 0) std::memcpy(data_ + size_, src, count);
    size_ += count;
    return count;
}

physx::PxU32 MemoryInputData::read(void* dest, physx::PxU32 count) {
    // Reads stop at the end: 4 bytes asked at position 8 of 10 yield 2, then 0.
    const uint32_t left = position_ < size_ ? size_ - position_ : 0;
    const uint32_t n = count < left ? count : left;
    if (n > 0) std::memcpy(dest, data_ + position_, n);
    position_ += n;
    return n;
}
