// A cube map, used as an environment map.
#pragma once

#include "Kernel/ref_ptr.h"
#include "Renderer/Texture.h"
#include "Renderer/Texture2.h"

class AbstractRenderTarget;

// What a shader-side sampler binding does with a native cube texture.
class CubeTextureBinding {
public:
    virtual ~CubeTextureBinding() {}
    virtual void bindTexture(uintptr_t nativeTexture) = 0;
};

// Adds access by face to the base's size, format and valid flag. Locking, copying and binding are
// pure virtual, so a subclass supplies them and keeps num_levels_ up to date.
class TextureCube : public Texture {
public:
    explicit TextureCube(ETarget target) : Texture(target) {}
    // The edge becomes the base's width; the height is stored as passed, without a comparison of
    // the two.
    TextureCube(unsigned edge, unsigned height_, EFormat format_, ETarget target_) : Texture(target_) {
        width = edge;
        height = height_;
        format = format_;
        valid = true;
    }

    // The face comes first here and in unlockFace, but the level comes first in getLockedFaceData.
    // All are plain ints, so swapped arguments still compile.
    virtual bool lockFace(int face, int level, bool forWriting) = 0;
    virtual Texture2Data getLockedFaceData(int level, int face) = 0;
    virtual Texture2Data getLockedData(int level) = 0;
    virtual void unlockFace(int face, int level) = 0;
    virtual bool isLocked() const = 0;
    virtual void setImage(uintptr_t nativeCubeTexture) = 0;
    virtual void copyFacesFromRenderTarget(ref_ptr<AbstractRenderTarget> target) = 0;
    virtual void copyFaceFromTexture(ref_ptr<Texture2> texture, int face) = 0;
    virtual void copyFaceFromRenderTarget(ref_ptr<AbstractRenderTarget> target, int textureIndex, int face) = 0;
    virtual void copyFaceFromRegion(int face, ref_ptr<Texture2> texture, int left, int top, int size) = 0;
    virtual ref_ptr<Texture2> getFaceTexture() = 0;
    virtual void bindToShader(CubeTextureBinding* binding) = 0;
    virtual int getNumMipLevels() const { return num_levels_; }
    virtual unsigned getWidth() const { return width; }
    virtual unsigned getHeight() const { return height; }

protected:
    // Stays 0, and getNumMipLevels returns 0, until a subclass sets it.
    int num_levels_ = 0;
};
