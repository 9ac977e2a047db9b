// Reads typed values back from a byte buffer in the order a ByteWriter wrote
// them. A header test switches byte swapping to the order the data declares.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"

enum TargetPlatfrom {
    TARGET_PLATFORM_LITTLE_ENDIAN = 0,
    TARGET_PLATFORM_BIG_ENDIAN = 1,
    TARGET_PLATFORM_INVALID = 3,
};

enum HeaderValidateResult {
    HEADER_VALID = 0,
    HEADER_WRONG_TYPE = 1,
    HEADER_WRONG_PLATFORM = 2,
    HEADER_WRONG_VERSION = 3,
};

// Bob Jenkins' one-at-a-time hash, started from the seed.
uint32_t oneAtATimeHash(const uint8_t* data, uint32_t size, uint32_t seed);

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* buffer, uint32_t size, bool owns);
    ~ByteReader();

    // The buffer must come from array new when owns is set.
    void set(const void* buffer, uint32_t size, bool owns);

    uint32_t getSize() const { return size_; }
    uint32_t getIter() const { return pos_; }
    void setIter(uint32_t pos) { pos_ = pos; }
    // 0 once the position stands at or past the end, however it got there.
    uint32_t getRemainingSize() const { return pos_ < size_ ? size_ - pos_ : 0; }
    const uint8_t* getCurrentPtr() const { return buffer_ + (pos_ < size_ ? pos_ : size_); }
    bool isEndianSwapped() const { return swap_; }
    void enableEndianSwap(bool swap) { swap_ = swap; }
    int32_t getValidatedVersion() const { return validatedVersion_; }

    static uint32_t calculateHeaderSize(const char* typeName);
    bool checkHeader(const char* typeName);
    bool autoEndianSwap();
    TargetPlatfrom readPlatform();
    bool checkVersion(int32_t expected);
    HeaderValidateResult validateBuffer(const char* typeName, int32_t expectedVersion);
    HeaderValidateResult validateBufferAnyVersion(const char* typeName, int32_t& version);

    bool read8(void* dest, uint32_t elementSize, uint32_t count);
    bool read16(void* dest, uint32_t elementSize, uint32_t count);
    bool read32(void* dest, uint32_t elementSize, uint32_t count);
    bool read64(void* dest, uint32_t elementSize, uint32_t count);

    bool readBYTE(uint8_t& v) { return read8(&v, 1, 1); }
    bool readChar(unsigned char& v) { return read8(&v, 1, 1); }
    bool readChar(char& v) { return read8(&v, 1, 1); }
    bool readChar(char16_t& v) { return read16(&v, 2, 1); }
    // Any non-zero byte reads as true.
    bool readBool(bool& v);
    bool readShort(int16_t& v) { return read16(&v, 2, 1); }
    bool readShort(uint16_t& v) { return read16(&v, 2, 1); }
    bool readWORD(uint16_t& v) { return read16(&v, 2, 1); }
    bool readInt(int32_t& v) { return read32(&v, 4, 1); }
    bool readInt(uint32_t& v) { return read32(&v, 4, 1); }
    // Stored longs are the 32-bit longs of the original platform.
    bool readLong(int32_t& v) { return read32(&v, 4, 1); }
    bool readLong(uint32_t& v) { return read32(&v, 4, 1); }
    bool readDWORD(uint32_t& v) { return read32(&v, 4, 1); }
    bool readFloat(float& v) { return read32(&v, 4, 1); }
    bool readDouble(double& v) { return read64(&v, 8, 1); }
    bool readULONGLONG(uint64_t& v) { return read64(&v, 8, 1); }
    bool readPoint3D(Point3D& v);
    bool readPoint4D(Point4D& v);
    bool readMatrix(matrix_t& v);

    // A plain record read whole, each 4-byte group swapped by itself.
    template <typename T>
    bool readRecord(T& record) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0,
                      "records are plain data of whole 4-byte groups");
        return read32(&record, sizeof(T), 1);
    }

    bool readString(char* buffer, uint32_t capacity);
    bool readString(std::string& s);
    bool readString(std::u16string& s);

    uint8_t getc();
    char16_t getWideChar();

    uint32_t getDataHash(uint32_t seed) const { return oneAtATimeHash(buffer_, size_, seed); }
    uint32_t getDataHashToCurrent(uint32_t seed) const {
        return oneAtATimeHash(buffer_, pos_ < size_ ? pos_ : size_, seed);
    }

private:
    ByteReader(const ByteReader&) {}
    ByteReader& operator=(const ByteReader&) { return *this; }

    bool readSwapped(void* dest, uint32_t elementSize, uint32_t count, uint32_t group);
    void release();

    const uint8_t* buffer_ = nullptr;
    uint32_t size_ = 0;
    uint32_t pos_ = 0;
    bool swap_ = false;
    int32_t validatedVersion_ = -1;
    bool owns_ = false;
};
