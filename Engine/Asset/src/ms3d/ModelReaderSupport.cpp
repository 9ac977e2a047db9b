/*
 * Reads terminated strings through the bounded cursor, checks and shortens names, and copies
 * finished arrays into device buffers. Both buffer builders follow one order: create, allocate,
 * lock, copy, unlock, upload. They return null as soon as creation, allocation or locking fails,
 * so callers must test the result.
 */
#include "Asset/ms3d/ModelReaderSupport.h"

#include "Renderer/AbstractRenderer.h"

#include "Asset/ms3d/M3DVertexLayouts.h"

namespace modelio {

namespace {

constexpr int kMemoryPool = 2;
constexpr unsigned kTriangleList = 4;

}  // namespace

// On false, out holds the characters read so far and the cursor has moved past them.
bool Cursor::cstring(std::string& out, uint32_t limit) {
    out.clear();
    for (uint32_t i = 0; i < limit; ++i) {
        uint8_t c = 0;
        if (!value(c)) return false;
        if (c == 0) return true;
        out.push_back(static_cast<char>(c));
    }
    // Reaching the limit without a NUL counts as success. With limit 4, "abcdef" gives "abcd" and
    // leaves the cursor on "e".
    return true;
}

std::string fixedName(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    return std::string(field, n);
}

ref_ptr<VertexBuffer> makeMeshVertexBuffer(const char* debugName, const MeshVertex* vertices, uint32_t count) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return nullptr;
    ref_ptr<VertexBuffer> vb(renderer->createVertexBuffer(VertexBuffer::USAGE_DEVICE, debugName, false, kMemoryPool));
    if (!vb) return nullptr;
    // The layout must match MeshVertex byte for byte, because the array is copied as it stands, 44
    // bytes per vertex.
    vb->setVertexDescription(&meshVertexDescription());
    if (!vb->Allocate(count)) return nullptr;
    vb->SetPrimitive(kTriangleList);
    // With no vertices there is nothing to lock or copy, yet the empty buffer is still uploaded
    // and returned, so null keeps meaning failure.
    if (count) {
        void* dest = vb->LockVertices("model reader");
        if (!dest) return nullptr;
        std::memcpy(dest, vertices, static_cast<size_t>(count) * sizeof(MeshVertex));
        vb->UnlockVertices();
    }
    vb->Upload(false);
    return vb;
}

ref_ptr<IndexBuffer> makeMeshIndexBuffer(const char* debugName, IndexBuffer::EType width, const uint32_t* indices,
                                         uint32_t count) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return nullptr;
    ref_ptr<IndexBuffer> ib(renderer->createIndexBuffer(IndexBuffer::USAGE_DEVICE, width, kMemoryPool, debugName));
    if (!ib || !ib->Allocate(static_cast<int>(count))) return nullptr;
    if (count) {
        void* dest = ib->LockIndices();
        if (!dest) return nullptr;
        if (width == IndexBuffer::INDEX_32) {
            std::memcpy(dest, indices, static_cast<size_t>(count) * 4);
        } else {
            auto* shorts = static_cast<uint16_t*>(dest);
            // The cast keeps the low 16 bits: 65536 would become 0. The caller must pick INDEX_32
            // once an index exceeds 65535.
            for (uint32_t i = 0; i < count; ++i) shorts[i] = static_cast<uint16_t>(indices[i]);
        }
        ib->UnlockIndices();
    }
    ib->Upload(false);
    return ib;
}

std::string fileNamePart(const std::string& name) {
    const size_t cut = name.find_last_of("/\\");
    // "maps/wood.tga" gives "wood.tga"; a name ending in a separator gives an empty string, which
    // isSafeTextureName refuses.
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool isSafeTextureName(const std::string& name) {
    if (name.empty()) return false;
    if (name.find(':') != std::string::npos) return false;  // drive letters and storage prefixes
    if (name[0] == '/' || name[0] == '\\') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        // Whole path steps are compared, so "a/../b" is refused while "a..b" passes.
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    const std::string file = fileNamePart(name);
    return !file.empty() && file != ".";
}

}  // namespace modelio
