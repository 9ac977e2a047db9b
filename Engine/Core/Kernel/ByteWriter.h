// Appends typed values to a growing byte buffer; with swapping on, multi-byte
// values are written big-endian and the header says so.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"

// Collects bytes in one vector through typed write methods. Each scalar method passes the value's
// address and a length in bytes, not elements, to the writer for its width, while points, matrices
// and records go through write32 as runs of 4-byte groups. The swap flag is shared by the whole
// object, so a reader depends on it staying the same from the first write to the last.
class ByteWriter {
public:
    ByteWriter() = default;
    ByteWriter(const ByteWriter&) = default;
    ByteWriter& operator=(const ByteWriter&) = default;
    ~ByteWriter() = default;

    // Null while nothing was written.
    uint8_t* getBuffer() { return data_.empty() ? nullptr : data_.data(); }
    // The pointer holds only until a later write makes the vector reallocate.
    const uint8_t* getBuffer() const { return data_.data(); }
    int32_t getBufferSize() const { return static_cast<int32_t>(data_.size()); }
    // Drops the bytes but keeps the swap setting, so a reused writer goes on in the same byte
    // order.
    void clear() { data_.clear(); }
    // Only sets the flag: bytes already in the buffer are not converted, so choose the order
    // before the first write.
    void enableEndianSwap(bool swap) { swap_ = swap; }
    bool isEndianSwapped() const { return swap_; }

    void writePlatform();
    // Writes nothing when the name needs more than 64 bytes with its NUL.
    void writeBufferValidate(const char* typeName, int32_t version);

    void write8(const void* src, uint32_t byteCount);
    void write16(const void* src, uint32_t byteCount);
    void write32(const void* src, uint32_t byteCount);
    void write64(const void* src, uint32_t byteCount);

    void writeBYTE(const uint8_t& v) { write8(&v, 1); }
    void writeChar(const unsigned char& v) { write8(&v, 1); }
    void writeChar(const char& v) { write8(&v, 1); }
    void writeBool(const bool& v) {
        // Stores exactly one byte, 1 or 0, whatever size the compiler gives bool.
        const uint8_t b = v ? 1 : 0;
        write8(&b, 1);
    }
    void writeShort(const int16_t& v) { write16(&v, 2); }
    void writeShort(const uint16_t& v) { write16(&v, 2); }
    void writeShort(const int32_t& v) {
        // Keeps the low 16 bits without a range check: 70000 is stored as 4464, and -1 as 0xFFFF.
        const uint16_t low = static_cast<uint16_t>(v & 0xFFFF);
        write16(&low, 2);
    }
    void writeWORD(const uint16_t& v) { write16(&v, 2); }
    void writeInt(const int32_t& v) { write32(&v, 4); }
    void writeInt(const uint32_t& v) { write32(&v, 4); }
    void writeLong(const int32_t& v) { write32(&v, 4); }
    void writeLong(const uint32_t& v) { write32(&v, 4); }
    void writeDWORD(const uint32_t& v) { write32(&v, 4); }
    void writeFloat(const float& v) { write32(&v, 4); }
    void writeDouble(const double& v) { write64(&v, 8); }
    void writeULONGLONG(const uint64_t& v) { write64(&v, 8); }
    void writePoint3D(const Point3D& v) { write32(&v, sizeof(v)); }
    void writePoint4D(const Point4D& v) { write32(&v, sizeof(v)); }
    void writeMatrix(const matrix_t& v) { write32(v.m, sizeof(v.m)); }

    template <typename T>
    void writeRecord(const T& record) {
        // The assert checks only the total size. Members should each be 4 bytes wide, since
        // write32 takes the record as 4-byte groups and knows nothing of its fields; padding is
        // written too.
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0,
                      "records are plain data of whole 4-byte groups");
        write32(&record, sizeof(T));
    }

    void writeString(const char* s);
    void writeString(const std::string& s);
    void writeString(const std::u16string& s);

    uint32_t getDataHash(uint32_t seed) const;

private:
    void append(const void* src, uint32_t byteCount, uint32_t group);

    std::vector<uint8_t> data_;
    bool swap_ = false;
};
