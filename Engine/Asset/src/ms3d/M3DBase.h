// A shared mesh base: the meshes of one file with their one vertex buffer and
// one index buffer, animations and skeleton. This holds what the loading
// stages hand over and what the cooked writer stores; materials, textures,
// instances and geometry services are built on it by the mesh classes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/FileIO/Resource.h"
#include "Core/Kernel/AABB.h"
#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/IndexBuffer.h"
#include "Core/Renderer/VertexBuffer.h"

#include "Asset/src/ms3d/M3DAnimation.h"
#include "Asset/src/ms3d/M3DFile.h"
#include "Asset/src/ms3d/M3DFileInfoContent.h"
#include "Asset/src/ms3d/M3DMesh.h"
#include "Asset/src/ms3d/M3DSkeleton.h"

class StreamedM3DFileLoader;

class M3DBase : public Resource {
public:
    M3DBase();

    // Takes the pieces of a finished reader in the reader calling order.
    // False when the reader has no index buffer, or meshes but no vertex
    // buffer in the layout its summary names.
    bool buildFromFile(M3DFile& file, M3DLoadingFlags flags);
    // Runs the loader's stages inline on this thread when it has not run
    // yet, then builds from its reader. False when the load failed.
    bool buildFromLoader(StreamedM3DFileLoader& loader);

    unsigned int getByteSize() const override;
    const M3DFileInfoContent& getFileInfo() const { return *summary_; }
    M3DFileInfoContent& getFileInfo() { return *summary_; }
    VertexBuffer* getVertexBuffer() const { return vertex_buffer_.get(); }
    IndexBuffer* getIndexBuffer() const { return index_buffer_.get(); }
    const AABB& getBounds() const { return bounds_; }
    float getScale() const { return scale_; }
    int getNumMeshes() const { return static_cast<int>(meshes_.size()); }
    M3DMesh* getMesh(int i) const { return meshes_[i].get(); }
    int getNumAnimations() const { return static_cast<int>(animations_.size()); }
    int getNumBoneAnimations() const { return static_cast<int>(bone_animations_.size()); }
    M3DAnimation* getAnimation(int i) const { return animations_[i].get(); }
    M3DAnimation* getBoneAnimation(int i) const { return bone_animations_[i].get(); }
    M3DSkeleton* getSkeleton() const { return skeleton_.get(); }

    // For builders of bases that do not come from a reader (tools, tests).
    void setGeometry(ref_ptr<VertexBuffer> vertices, ref_ptr<IndexBuffer> indices) {
        vertex_buffer_ = vertices;
        index_buffer_ = indices;
    }
    void addMesh(const M3DMeshDesc& desc);
    void setBounds(const AABB& bounds) { bounds_ = bounds; }
    void setScale(float scale) { scale_ = scale; }
    void addAnimation(ref_ptr<M3DAnimation> a) { animations_.push_back(a); }
    void addBoneAnimation(ref_ptr<M3DAnimation> a) { bone_animations_.push_back(a); }
    void setSkeleton(ref_ptr<M3DSkeleton> s) { skeleton_ = s; }

private:
    ref_ptr<M3DFileInfoContent> summary_;
    ref_ptr<VertexBuffer> vertex_buffer_;
    ref_ptr<IndexBuffer> index_buffer_;
    std::vector<ref_ptr<M3DMesh>> meshes_;
    std::vector<ref_ptr<M3DAnimation>> animations_;
    std::vector<ref_ptr<M3DAnimation>> bone_animations_;
    ref_ptr<M3DSkeleton> skeleton_;
    AABB bounds_;
    float scale_ = 1.0f;
};
