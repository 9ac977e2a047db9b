// Helpers shared by the readers of modelling formats: a bounded little-endian
// cursor over the file's bytes, the 44-byte mesh vertex, half floats and the
// buffers the readers hand out.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/VertexBuffer.h"

namespace modelio {

// Every read checks the bytes left first; a read that does not fit delivers
// nothing, leaves its target as it was and answers false.
class Cursor {
public:
    Cursor(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

    uint32_t pos() const { return pos_; }
    uint32_t size() const { return size_; }
    uint32_t left() const { return pos_ < size_ ? size_ - pos_ : 0; }
    // Positions past the end are clamped to it.
    void seek(uint32_t pos) { pos_ = pos < size_ ? pos : size_; }
    bool bytes(void* dest, uint32_t count) {
        if (count > left()) return false;
        if (count) std::memcpy(dest, data_ + pos_, count);
        pos_ += count;
        return true;
    }
    bool skip(uint32_t count) {
        if (count > left()) return false;
        pos_ += count;
        return true;
    }
    template <typename T>
    bool value(T& v) {
        static_assert(sizeof(T) <= 8);
        return bytes(&v, sizeof(T));
    }
    bool point(Point3D& p) {
        float f[3];
        if (!bytes(f, sizeof(f))) return false;
        p.set(f[0], f[1], f[2]);
        return true;
    }
    // A NUL-terminated string of at most `limit` bytes (the NUL included);
    // false when the data ends first.
    bool cstring(std::string& out, uint32_t limit);

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t pos_ = 0;
};

// A fixed-size name field: the bytes up to the first NUL, or all of them.
std::string fixedName(const char* field, size_t size);

#pragma pack(push, 1)
struct MeshVertex {
    float position[3];
    float normal[3];
    float tangent[4];
    uint16_t uv[2];
};
#pragma pack(pop)
static_assert(sizeof(MeshVertex) == 44);

// A triangle-list vertex buffer of the mesh layout, allocated for `count`
// vertices and filled from `vertices`, then uploaded; null without a renderer.
ref_ptr<VertexBuffer> makeMeshVertexBuffer(const char* debugName, const MeshVertex* vertices, uint32_t count);
// An index buffer of the width, filled from 32-bit indices and uploaded.
ref_ptr<IndexBuffer> makeMeshIndexBuffer(const char* debugName, IndexBuffer::EType width, const uint32_t* indices,
                                         uint32_t count);

// True for a texture name a model may name: a plain file name, or a relative
// path whose file-name part is taken. Parent steps, drive letters, rooted
// paths and storage prefixes are refused.
bool isSafeTextureName(const std::string& name);
// The part after the last "/" or "\".
std::string fileNamePart(const std::string& name);

}  // namespace modelio
