/*
 * Builds a drawable mesh around a geometry chunk and reads its data back. Construction ends in
 * initChunk, which gives the chunk an effect and a parameter block, from the material if there is
 * one and from fixed defaults otherwise. Buffers are attached afterwards through setIndexBuffer
 * and setVertexStream, and the chunk's index range then decides what is drawn and what
 * getMinMaxVertexIndex and getVertices visit. The description keeps the name, pose, bounds and
 * requested material beside the chunk.
 */
#include "Asset/ms3d/M3DMesh.h"

#include <cstring>

#include "FileIO/TextureReLoader.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexBuffer.h"

#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"

namespace {

// Starting values for the minimum search. The 16-bit one lies one above the largest 16-bit index,
// 65535, so the first index read replaces it.
constexpr uint32_t kMin16Start = 0x10000u;
constexpr uint32_t kMin32Start = 0x80000000u;

// Only x is compared with the marker, so a parameter counts as unset as a whole.
bool isSet(const Point3D& p) { return p.x != EffectParams::INVALID_FLOAT; }

}  // namespace

M3DMesh::M3DMesh(const M3DMeshDesc& desc) : chunk_(new GeoChunk()), desc_(desc) { initChunk(nullptr, nullptr, 0); }

M3DMesh::M3DMesh(const std::string& name, const matrix_t& pose, const AABB& bound, MaterialConfig* material,
                 const float* properties, int propertyCount)
    : chunk_(new GeoChunk()) {
    desc_.name = name;
    desc_.pose = pose;
    desc_.bounds = bound;
    if (material) desc_.material = material->getMaterialName();
    if (properties && propertyCount > 0) desc_.material_properties.assign(properties, properties + propertyCount);
    initChunk(material, properties, propertyCount);
}

M3DMesh::~M3DMesh() {
    delete tree_;
    tree_ = nullptr;
}

void M3DMesh::initChunk(MaterialConfig* material, const float* p, int n) {
    // With no array the count drops to zero, which keeps the reads of p below from being reached.
    if (!p) n = 0;
    if (!material) {
        chunk_->setEffect(gfx::GetEffect(kDefaultEffectName));
        chunk_->getEffectParams().Set(EffectParams::POINT3D_PARAM_0, Point3D(1, 1, 1));
        chunk_->getEffectParams().Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0, 0, 0));
        effect_name_ = kDefaultEffectName;
        return;
    }
    effect_name_ = material->getEffectName();
    chunk_->setEffect(gfx::GetEffect(effect_name_));
    chunk_->setMaterial(material);
    // The material's block goes in before the overrides, because the lighting value read back
    // below comes from it and the properties must win over it.
    chunk_->setEffectParams(material->getMaterialEffectParams());
    EffectParams& params = chunk_->getEffectParams();
    params.Set(EffectParams::POINT3D_PARAM_0, n >= 3 ? Point3D(p[0], p[1], p[2]) : Point3D(1, 1, 1));
    // Lighting x comes from the fourth property or else the material, y from the material alone, z
    // from the fifth property or else zero. Four properties ending in 0.2 over a material value of
    // (0.7, 0.3, 0.9) give (0.2, 0.3, 0).
    const Point3D old = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
    const bool oldSet = isSet(old);
    const float x = n >= 4 ? p[3] : (oldSet ? old.x : 0.0f);
    const float y = oldSet ? old.y : 0.0f;
    const float z = n >= 5 ? p[4] : 0.0f;
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(x, y, z));
}

std::string M3DMesh::getMaterialName() const {
    if (MaterialConfig* material = chunk_->getMaterial()) return material->getMaterialName();
    return desc_.material.empty() ? std::string("default") : desc_.material;
}

void M3DMesh::setTriangleTree(M3DBoundNodeTriangleClass* tree) {
    // The mesh owns its tree. Without this test, passing the held tree again would delete it and
    // keep a dangling pointer.
    if (tree == tree_) return;
    delete tree_;
    tree_ = tree;
}

void M3DMesh::setIndexBuffer(ref_ptr<IndexBuffer> buffer, int first, int count) {
    // The member holds a counted reference for as long as the mesh uses the buffer, since the
    // chunk is given a plain pointer.
    index_buffer_ = buffer;
    chunk_->setIndices(buffer.get());
    if (!buffer) {
        chunk_->setRange(0, 0);
        return;
    }
    // The chunk range is start and exclusive end, not start and count: first 300 with count 36
    // gives 300 to 336. The index numbers in the description are not changed here.
    chunk_->setRange(static_cast<unsigned>(first), static_cast<unsigned>(first + count));
}

bool M3DMesh::setVertexStream(int stream, VertexBuffer* buffer) {
    chunk_->setVertices(buffer, static_cast<unsigned>(stream));
    return true;
}

ref_ptr<ManagedTexture2>& M3DMesh::texture(EffectParams::ETextureParam slot) {
    switch (slot) {
    case EffectParams::TEXTURE_PARAM_0: return diffuse_;
    case EffectParams::TEXTURE_PARAM_6: return normal_;
    case EffectParams::TEXTURE_PARAM_2: return specular_;
    case EffectParams::TEXTURE_PARAM_4: return ambient_;
    // Slots without a member of their own share this one, so filling a second such slot replaces
    // the first.
    default: return other_;
    }
}

std::string M3DMesh::getTextureName(EffectParams::ETextureParam slot) const {
    ManagedTexture2* managed = chunk_->getEffectParams().Get(slot);
    if (!managed) return std::string();
    // A texture still waiting for its reload is named by the loader; the held texture is asked
    // only when there is none.
    if (TextureReLoader* pending = managed->getReLoader()) return pending->getFileName();
    if (ref_ptr<Texture> held = managed->getTexture()) return held->getFileName();
    return std::string();
}

void M3DMesh::getMaterialProperties(float** values, int& count) const {
    // The pointer must be null or come from an array new, as it does after an earlier call. The
    // caller owns the new array.
    delete[] * values;
    *values = new float[4];
    const EffectParams& params = chunk_->getEffectParams();
    const Point3D colour = params.Get(EffectParams::POINT3D_PARAM_0);
    const bool colourSet = isSet(colour);
    (*values)[0] = colourSet ? colour.x : 1.0f;
    (*values)[1] = colourSet ? colour.y : 1.0f;
    (*values)[2] = colourSet ? colour.z : 1.0f;
    const Point3D lighting = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
    (*values)[3] = isSet(lighting) ? lighting.x : 1.0f;
    count = 4;
}

void M3DMesh::getMinMaxVertexIndex(uint32_t& min, uint32_t& max) const {
    IndexBuffer* ib = chunk_->getIndices();
    if (!ib) return;
    const int width = ib->GetType();
    if (width != IndexBuffer::INDEX_16 && width != IndexBuffer::INDEX_32) return;
    const int start = chunk_->getRangeStart();
    // The range is cut to the buffer's real length, so a range set too long does not read past the
    // locked data.
    const int end = std::min(chunk_->getRangeEnd(), ib->GetNumIndices());
    const void* data = ib->LockIndices();
    if (!data) {
        ib->UnlockIndices();
        return;
    }
    // An empty range leaves these starting values in place, so the caller gets a minimum above the
    // maximum.
    uint32_t lo = width == IndexBuffer::INDEX_16 ? kMin16Start : kMin32Start;
    uint32_t hi = 0;
    for (int i = start; i < end; ++i) {
        const uint32_t v = width == IndexBuffer::INDEX_16 ? static_cast<const uint16_t*>(data)[i]
                                                          : static_cast<const uint32_t*>(data)[i];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    ib->UnlockIndices();
    min = lo;
    max = hi;
}

void M3DMesh::getVertices(std::vector<M3DMeshVertex>& out) const {
    IndexBuffer* ib = chunk_->getIndices();
    VertexBuffer* vb = chunk_->getVertices(0);
    if (!ib || !vb) return;
    const int width = ib->GetType();
    const int stride = vb->GetVertexDescription().getStride();
    // A wider stride is accepted, and then only the first 44 bytes of each vertex are read. A
    // narrower one would make the copy run into the next vertex.
    if ((width != IndexBuffer::INDEX_16 && width != IndexBuffer::INDEX_32) ||
        stride < static_cast<int>(sizeof(M3DMeshVertex))) {
        return;
    }
    const int start = chunk_->getRangeStart();
    const int end = std::min(chunk_->getRangeEnd(), ib->GetNumIndices());
    const uint32_t vertexCount = static_cast<uint32_t>(vb->GetNumVertices());
    const void* indices = ib->LockIndices();
    const uint8_t* vertices = static_cast<const uint8_t*>(vb->LockVertices("undefined"));
    if (indices && vertices) {
        for (int i = start; i < end; ++i) {
            const uint32_t v = width == IndexBuffer::INDEX_16 ? static_cast<const uint16_t*>(indices)[i]
                                                              : static_cast<const uint32_t*>(indices)[i];
            // One record is added per index, not per distinct vertex: indices 0, 1, 2, 2, 1, 3
            // give six records.
            if (v >= vertexCount) continue;
            M3DMeshVertex record;
            // Copied byte by byte, so the source need not be aligned for the record; the widened
            // product keeps large offsets from overflowing 32 bits.
            std::memcpy(&record, vertices + static_cast<size_t>(v) * stride, sizeof record);
            out.push_back(record);
        }
    }
    vb->UnlockVertices();
    ib->UnlockIndices();
}
