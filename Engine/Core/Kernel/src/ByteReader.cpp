#include "Kernel/ByteReader.h"

#include <algorithm>

namespace {

const uint32_t kMaxTypeName = 64;

void reverseGroups(uint8_t* p, uint32_t bytes, uint32_t group) {
    for (uint32_t i = 0; i + group <= bytes; i += group) std::reverse(p + i, p + i + group);
}

}  // namespace

uint32_t oneAtATimeHash(const uint8_t* data, uint32_t size, uint32_t seed) {
    uint32_t h = seed;
    for (uint32_t i = 0; i < size; ++i) {
        h += data[i];
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

ByteReader::ByteReader(const void* buffer, uint32_t size, bool owns)
    : buffer_(static_cast<const uint8_t*>(buffer)), size_(buffer ? size : 0), owns_(owns) {}

ByteReader::~ByteReader() { release(); }

void ByteReader::release() {
    if (owns_) delete[] buffer_;
    buffer_ = nullptr;
    owns_ = false;
}

void ByteReader::set(const void* buffer, uint32_t size, bool owns) {
    if (buffer != buffer_) release();
    buffer_ = static_cast<const uint8_t*>(buffer);
    size_ = buffer ? size : 0;
    owns_ = owns;
    pos_ = 0;
    swap_ = false;
    validatedVersion_ = -1;
}

uint32_t ByteReader::calculateHeaderSize(const char* typeName) {
    return static_cast<uint32_t>(std::strlen(typeName)) + 9;
}

bool ByteReader::checkHeader(const char* typeName) {
    const size_t m = std::strlen(typeName) + 1;
    if (m > kMaxTypeName || getRemainingSize() < m) return false;
    char scratch[kMaxTypeName] = {};
    if (!readString(scratch, static_cast<uint32_t>(m))) return false;
    return std::memcmp(scratch, typeName, m) == 0;
}

bool ByteReader::autoEndianSwap() {
    if (getRemainingSize() < 4) return false;
    const uint8_t first = buffer_[pos_];
    pos_ += 4;
    if (first >= 2) return false;
    swap_ = first != 0;
    return true;
}

TargetPlatfrom ByteReader::readPlatform() {
    if (getRemainingSize() < 4) return TARGET_PLATFORM_INVALID;
    const uint8_t first = buffer_[pos_];
    pos_ += 4;
    if (first == 0) return TARGET_PLATFORM_LITTLE_ENDIAN;
    if (first == 1) return TARGET_PLATFORM_BIG_ENDIAN;
    return TARGET_PLATFORM_INVALID;
}

bool ByteReader::checkVersion(int32_t expected) {
    readInt(validatedVersion_);
    return validatedVersion_ == expected;
}

HeaderValidateResult ByteReader::validateBuffer(const char* typeName, int32_t expectedVersion) {
    if (size_ < std::strlen(typeName) + 1) return HEADER_WRONG_TYPE;
    if (!checkHeader(typeName)) return HEADER_WRONG_TYPE;
    if (!autoEndianSwap()) return HEADER_WRONG_PLATFORM;
    return checkVersion(expectedVersion) ? HEADER_VALID : HEADER_WRONG_VERSION;
}

HeaderValidateResult ByteReader::validateBufferAnyVersion(const char* typeName, int32_t& version) {
    if (!checkHeader(typeName)) return HEADER_WRONG_TYPE;
    if (!autoEndianSwap()) return HEADER_WRONG_PLATFORM;
    readInt(validatedVersion_);
    version = validatedVersion_;
    return HEADER_VALID;
}

bool ByteReader::readSwapped(void* dest, uint32_t elementSize, uint32_t count, uint32_t group) {
    const uint64_t bytes = static_cast<uint64_t>(elementSize) * count;
    if (bytes > getRemainingSize()) return false;
    if (bytes == 0) return true;
    std::memcpy(dest, buffer_ + pos_, static_cast<size_t>(bytes));
    pos_ += static_cast<uint32_t>(bytes);
    if (swap_ && group > 1) reverseGroups(static_cast<uint8_t*>(dest), static_cast<uint32_t>(bytes), group);
    return true;
}

bool ByteReader::read8(void* dest, uint32_t elementSize, uint32_t count) {
    return readSwapped(dest, elementSize, count, 1);
}

bool ByteReader::read16(void* dest, uint32_t elementSize, uint32_t count) {
    return readSwapped(dest, elementSize, count, 2);
}

bool ByteReader::read32(void* dest, uint32_t elementSize, uint32_t count) {
    return readSwapped(dest, elementSize, count, 4);
}

bool ByteReader::read64(void* dest, uint32_t elementSize, uint32_t count) {
    return readSwapped(dest, elementSize, count, 8);
}

bool ByteReader::readBool(bool& v) {
    uint8_t b;
    if (!read8(&b, 1, 1)) return false;
    v = b != 0;
    return true;
}

bool ByteReader::readPoint3D(Point3D& v) { return read32(&v, 4, 3); }

bool ByteReader::readPoint4D(Point4D& v) { return read32(&v, 4, 4); }

bool ByteReader::readMatrix(matrix_t& v) {
    for (float& f : v.m)
        if (!readFloat(f)) return false;
    return true;
}

bool ByteReader::readString(char* buffer, uint32_t capacity) {
    for (uint32_t i = 0; i < capacity; ++i) {
        const char c = getRemainingSize() > 0 ? static_cast<char>(buffer_[pos_++]) : '\0';
        buffer[i] = c;
        if (c == '\0') return true;
    }
    return false;
}

bool ByteReader::readString(std::string& s) {
    s.clear();
    const uint32_t remaining = getRemainingSize();
    // Never a pointer past the buffer, also when the position was set beyond it.
    const uint8_t* start = getCurrentPtr();
    const void* nul = remaining ? std::memchr(start, 0, remaining) : nullptr;
    const uint32_t len = nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - start) : remaining;
    s.assign(reinterpret_cast<const char*>(start), len);
    pos_ += len + (nul ? 1 : 0);
    return true;
}

bool ByteReader::readString(std::u16string& s) {
    s.clear();
    while (getRemainingSize() >= 2) {
        char16_t c;
        read16(&c, 2, 1);
        if (c == 0) break;
        s.push_back(c);
    }
    return true;
}

uint8_t ByteReader::getc() {
    if (getRemainingSize() == 0) return 0;
    return buffer_[pos_++];
}

char16_t ByteReader::getWideChar() {
    char16_t c = 0;
    if (!read16(&c, 2, 1)) return 0;
    return c;
}
