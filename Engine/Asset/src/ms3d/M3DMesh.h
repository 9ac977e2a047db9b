// One drawable part of a mesh base: a named range of the base's shared index
// buffer with its own material, effect, textures, pose and bounds. Drawing
// goes through the mesh's geometry chunk; the base holds the buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"

#include "Asset/ms3d/M3DFileInfoContent.h"

class MaterialConfig;
class M3DBoundNodeTriangleClass;
class VertexBuffer;

// The 44-byte record of the plain mesh layout, as it lies in a vertex buffer.
struct M3DMeshVertex {
    float position[3];
    float normal[3];
    float tangent[4];
    uint16_t tex_coord[2];
};
static_assert(sizeof(M3DMeshVertex) == 44, "the mesh layout is 44 bytes");

class M3DMesh : public Referenced {
public:
    // The effect the mesh draws with when it has no material.
    static constexpr const char* kDefaultEffectName = "AssetDefaultEffect";

    // From a description alone: no material, the default effect, the
    // description's pose and bounds.
    explicit M3DMesh(const M3DMeshDesc& desc);
    // The material (may be null) gives the effect and the parameter block;
    // the first properties set the two colour-like parameters. The property
    // array is only read.
    M3DMesh(const std::string& name, const matrix_t& pose, const AABB& bound, MaterialConfig* material,
            const float* properties, int propertyCount);

    const M3DMeshDesc& getDesc() const { return desc_; }
    M3DMeshDesc& getDesc() { return desc_; }
    const std::string& getName() const { return desc_.name; }
    // The chunk material's name; without one, the name the file asked for,
    // so that a copy written back keeps it; "default" when neither exists.
    std::string getMaterialName() const;
    const std::string& getEffectName() const { return effect_name_; }
    void setEffectName(const std::string& name) { effect_name_ = name; }
    uint32_t getFirstIndex() const { return desc_.first_index; }
    uint32_t getIndexCount() const { return desc_.index_count; }

    ref_ptr<GeoChunk>& getGeoChunk() { return chunk_; }
    const ref_ptr<GeoChunk>& getGeoChunk() const { return chunk_; }
    const matrix_t& getLocalPose() const { return desc_.pose; }
    const AABB& getLocalBound() const { return desc_.bounds; }

    M3DBoundNodeTriangleClass* getTriangleTree() const { return tree_; }
    // Deletes the tree held before; the argument must not be that tree.
    void setTriangleTree(M3DBoundNodeTriangleClass* tree);

    // Indices [first, first + count) of the buffer; null with 0, 0 detaches.
    void setIndexBuffer(ref_ptr<IndexBuffer> buffer, int first, int count);
    // Stream 0 or 1 of the chunk (null detaches). Always true.
    bool setVertexStream(int stream, VertexBuffer* buffer);

    // The texture slots the base fills: diffuse, normal map, specular, ambient.
    ref_ptr<ManagedTexture2>& texture(EffectParams::ETextureParam slot);
    std::string getTextureName(EffectParams::ETextureParam slot) const;
    float getScalar() const { return desc_.mesh_scalar; }
    void setScalar(float scalar) { desc_.mesh_scalar = scalar; }

    // Releases *values and hands back four floats: colour parameter 0 (or
    // 1, 1, 1) and the x of parameter 1 (or 1).
    void getMaterialProperties(float** values, int& count) const;
    // The smallest and largest index of the range; left alone for index
    // widths other than 2 and 4 or when the buffer does not lock.
    void getMinMaxVertexIndex(uint32_t& min, uint32_t& max) const;
    // Appends the vertex of every index of the range as a 44-byte mesh
    // record, read with the buffers' own index width and stride; indices past
    // the vertex buffer are skipped.
    void getVertices(std::vector<M3DMeshVertex>& out) const;

protected:
    ~M3DMesh() override;

private:
    void initChunk(MaterialConfig* material, const float* properties, int propertyCount);

    ref_ptr<GeoChunk> chunk_;
    M3DMeshDesc desc_;
    std::string effect_name_;
    M3DBoundNodeTriangleClass* tree_ = nullptr;
    ref_ptr<IndexBuffer> index_buffer_;
    ref_ptr<ManagedTexture2> diffuse_;
    ref_ptr<ManagedTexture2> normal_;
    ref_ptr<ManagedTexture2> specular_;
    ref_ptr<ManagedTexture2> ambient_;
    ref_ptr<ManagedTexture2> other_;
};
