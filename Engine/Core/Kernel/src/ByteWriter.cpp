#include "Kernel/ByteWriter.h"

#include <algorithm>
#include <cstring>

#include "Kernel/ByteReader.h"

void ByteWriter::append(const void* src, uint32_t byteCount, uint32_t group) {
    if (byteCount == 0) return;
    const size_t start = data_.size();
    const uint8_t* p = static_cast<const uint8_t*>(src);
    data_.insert(data_.end(), p, p + byteCount);
    if (swap_ && group > 1) {
        for (size_t i = start; i + group <= data_.size(); i += group)
            std::reverse(data_.begin() + static_cast<std::ptrdiff_t>(i),
                         data_.begin() + static_cast<std::ptrdiff_t>(i + group));
    }
}

void ByteWriter::write8(const void* src, uint32_t byteCount) { append(src, byteCount, 1); }
void ByteWriter::write16(const void* src, uint32_t byteCount) { append(src, byteCount, 2); }
void ByteWriter::write32(const void* src, uint32_t byteCount) { append(src, byteCount, 4); }
void ByteWriter::write64(const void* src, uint32_t byteCount) { append(src, byteCount, 8); }

void ByteWriter::writePlatform() {
    const uint8_t b = swap_ ? 1 : 0;
    const uint8_t word[4] = {b, b, b, b};
    write8(word, 4);
}

void ByteWriter::writeBufferValidate(const char* typeName, int32_t version) {
    const size_t n = std::strlen(typeName) + 1;
    if (n > 64) return;
    write8(typeName, static_cast<uint32_t>(n));
    writePlatform();
    writeInt(version);
}

void ByteWriter::writeString(const char* s) { write8(s, static_cast<uint32_t>(std::strlen(s) + 1)); }

void ByteWriter::writeString(const std::string& s) { write8(s.c_str(), static_cast<uint32_t>(s.size() + 1)); }

void ByteWriter::writeString(const std::u16string& s) { write16(s.c_str(), static_cast<uint32_t>((s.size() + 1) * 2)); }

uint32_t ByteWriter::getDataHash(uint32_t seed) const {
    return oneAtATimeHash(data_.data(), static_cast<uint32_t>(data_.size()), seed);
}
