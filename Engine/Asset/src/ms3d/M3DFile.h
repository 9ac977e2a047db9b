// The one reader interface through which every mesh file is loaded, whatever
// its format. A reader is made for one file, driven through the loading
// stages, asked for its pieces by the mesh base and then deleted.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/ref_ptr.h"

#include "Asset/ms3d/M3DAnimation.h"
#include "Asset/ms3d/M3DFileInfoContent.h"
#include "Asset/ms3d/M3DSkeleton.h"

class ByteReader;
class IndexBuffer;
class ManagedTexture2;
class VertexBuffer;
class VertexDescription;

using M3DLoadingFlags = int32_t;

enum M3DLoadingFlag : uint32_t {
    M3D_LOAD_DEFAULT_MATERIAL = 0x1,
    M3D_LOAD_NO_ANIMATIONS = 0x4,
    M3D_LOAD_DYNAMIC_VERTICES = 0x40,
    M3D_LOAD_HEADER_ONLY = 0x100,
    // Accept a file whatever flags and scale it was made with.
    M3D_LOAD_ANY = 0x80000000u,
};

inline bool hasLoadingFlag(M3DLoadingFlags flags, M3DLoadingFlag flag) {
    return (static_cast<uint32_t>(flags) & static_cast<uint32_t>(flag)) != 0;
}

class M3DFile {
public:
    virtual ~M3DFile() = default;

    virtual bool loadFromBuffer(ByteReader& reader, uint32_t stampLow, uint32_t stampHigh, float scale,
                                M3DLoadingFlags flags, const std::string& path) = 0;
    virtual void clear() = 0;
    virtual float getScale() const = 0;
    virtual int getNumMeshes() const = 0;
    virtual ref_ptr<VertexBuffer> buildVertexBuffer(const VertexDescription& layout) = 0;
    virtual ref_ptr<IndexBuffer> buildMeshIndexBuffer() = 0;
    virtual ref_ptr<ManagedTexture2> loadTexture(const std::string& folder, const std::string& textureName,
                                                 bool compressAsNormalMap, int option0, int option1) = 0;
    virtual M3DMeshDesc getMeshDesc(int index) const = 0;
    virtual int getNumAnimations() const = 0;
    virtual int getNumBoneAnimations() const = 0;
    virtual ref_ptr<M3DAnimation> buildAnimation(int index) = 0;
    virtual ref_ptr<M3DAnimation> buildBoneAnimation(int index) = 0;
    virtual ref_ptr<M3DSkeleton> buildSkeleton() = 0;
    virtual bool readsFromBuffer() const { return true; }
    virtual bool loadFromFile(const std::string& nativePath, float scale, M3DLoadingFlags flags);
    // Readers that open the file themselves (through the file engine, so
    // package entries too) and read the bulk of it straight into its buffers.
    virtual bool loadsFromStream() const { return false; }
    virtual bool loadFromStream(const std::string& path, float scale, M3DLoadingFlags flags);
    virtual ref_ptr<M3DFileInfoContent> readFileInfo(const std::string& path);
    virtual ref_ptr<M3DFileInfoContent> getFileInfo() const;
    virtual bool prepareStreamedBuffers(const M3DFileInfoContent& summary);
    virtual bool finishStreamedBuffers();

protected:
    M3DFile() = default;
    // Texture loading shared by the readers that name textures relative to
    // a folder: the folder plus the file-name part, streamed.
    static ref_ptr<ManagedTexture2> loadManagedTexture(const std::string& folder, const std::string& textureName,
                                                       bool compressAsNormalMap, int option0, int option1);
};
