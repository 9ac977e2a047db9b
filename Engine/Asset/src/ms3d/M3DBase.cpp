#include "Asset/src/ms3d/M3DBase.h"

#include "Core/Kernel/Log.h"

#include "Asset/src/ms3d/M3DVertexLayouts.h"
#include "Asset/src/ms3d/StreamedM3DFileLoader.h"

M3DBase::M3DBase() : summary_(new M3DFileInfoContent()) {}

unsigned int M3DBase::getByteSize() const {
    uint64_t bytes = 0;
    if (vertex_buffer_) {
        bytes += static_cast<uint64_t>(vertex_buffer_->GetNumVertices()) *
                 static_cast<uint64_t>(vertex_buffer_->GetVertexDescription().getStride());
    }
    if (index_buffer_) bytes += static_cast<uint64_t>(index_buffer_->GetNumIndices()) * index_buffer_->GetType();
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(bytes);
}

void M3DBase::addMesh(const M3DMeshDesc& desc) {
    meshes_.push_back(ref_ptr<M3DMesh>(new M3DMesh(desc)));
    summary_->meshes.push_back(desc);
}

bool M3DBase::buildFromFile(M3DFile& file, M3DLoadingFlags flags) {
    const int meshCount = file.getNumMeshes();
    index_buffer_ = file.buildMeshIndexBuffer();
    for (int i = getNumMeshes(); i < meshCount; ++i) addMesh(file.getMeshDesc(i));
    ref_ptr<M3DFileInfoContent> info = file.getFileInfo();
    if (info) {
        summary_->flags = info->flags;
        summary_->bounds = info->bounds;
        bounds_ = info->bounds;
    }
    // The layout the file was made in; material-driven layouts come with
    // the materials.
    const VertexDescription* layout = info ? assetLayoutForMask(info->component_mask) : &meshVertexDescription();
    if (layout && info && info->num_vertices != 0) vertex_buffer_ = file.buildVertexBuffer(*layout);
    const bool needsGeometry = info ? info->num_vertices != 0 : meshCount > 0;
    if (needsGeometry && (!vertex_buffer_ || !index_buffer_)) {
        LOG_ERROR(Log::LOADING, "mesh \"" + getFileName() + "\": the reader gave no buffers in a known layout");
        return false;
    }
    if (!hasLoadingFlag(flags, M3D_LOAD_NO_ANIMATIONS)) {
        for (int i = 0; i < file.getNumAnimations(); ++i) animations_.push_back(file.buildAnimation(i));
        for (int i = 0; i < file.getNumBoneAnimations(); ++i) bone_animations_.push_back(file.buildBoneAnimation(i));
        skeleton_ = file.buildSkeleton();
    }
    scale_ = file.getScale();
    summary_->num_animations = getNumAnimations();
    summary_->has_skeleton = skeleton_ != nullptr;
    summary_->byte_size = getByteSize();
    if (vertex_buffer_) {
        summary_->num_vertices = static_cast<uint32_t>(vertex_buffer_->GetNumVertices());
        summary_->component_mask = static_cast<uint32_t>(vertex_buffer_->GetVertexDescription().getComponentMask());
    }
    setValid(true);
    return true;
}

bool M3DBase::buildFromLoader(StreamedM3DFileLoader& loader) {
    if (!loader.getFile() && !loader.hasFailed()) loader.executeAllNow();
    M3DFile* file = loader.getFile();
    if (loader.hasFailed() || !file) return false;
    setFileName(loader.getPath());
    const bool built = buildFromFile(*file, loader.getFlags());
    loader.releaseFile();
    return built;
}
