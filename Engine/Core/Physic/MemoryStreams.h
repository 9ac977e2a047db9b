// The two in-memory streams that carry a cooked hull from the cooker to the
// physics object.
#pragma once

#include <cstdint>

#include "PxPhysicsAPI.h"

class MemoryOutputStream : public physx::PxOutputStream {
public:
    MemoryOutputStream() = default;
    ~MemoryOutputStream() override;
    MemoryOutputStream(const MemoryOutputStream&) = delete;
    MemoryOutputStream& operator=(const MemoryOutputStream&) = delete;

    // Grows the buffer to size + count + 4096 bytes when it is full.
    physx::PxU32 write(const void* src, physx::PxU32 count) override;
    const uint8_t* getData() const { return data_; }
    uint32_t getSize() const { return size_; }
    uint32_t getCapacity() const { return capacity_; }

private:
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

class MemoryInputData : public physx::PxInputData {
public:
    // The bytes are not copied and must outlive the reader.
    MemoryInputData(const uint8_t* data, uint32_t length) : size_(length), data_(data) {}
    physx::PxU32 read(void* dest, physx::PxU32 count) override;
    physx::PxU32 getLength() const override { return size_; }
    // Clamped to the length.
    void seek(physx::PxU32 offset) override { position_ = offset < size_ ? offset : size_; }
    physx::PxU32 tell() const override { return position_; }

private:
    uint32_t size_;
    const uint8_t* data_;
    uint32_t position_ = 0;
};
