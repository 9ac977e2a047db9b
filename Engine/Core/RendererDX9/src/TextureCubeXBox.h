// The Direct3D 9 cube map: a render-target cube texture in the default pool,
// face locks, copies from render targets and 2-D textures, image files.
#pragma once

#include <d3d9.h>

#include <array>
#include <vector>

#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/TextureCube.h"

// Owns one reference to texture_ and gives it back in destroy(). Size, level count and format are
// kept in inherited members.
class TextureCubeXBox : public TextureCube {
public:
    explicit TextureCubeXBox(ETarget target);
    TextureCubeXBox(unsigned edge, unsigned height, const EFormat& format, int levels, ETarget target);
    ~TextureCubeXBox() override;

    // Face 0 +Y, 1 -Y, 2 +X, 3 -X, 4 +Z, 5 -Z.
    static D3DCUBEMAP_FACES getD3DFace(int face);

    unsigned int getByteSize() const override;
    // Binding by stage does nothing; the texture reaches a shader through bindToShader.
    void bind(int) override {}
    void unbind() override {}
    void destroy() override;
    unsigned char* getFileInMemory(EFileFormat format, unsigned& size) override;
    bool saveTexture(std::string fileName, EFileFormat format) const override;
    bool isSupportedFormat(const EFormat& format) const override;

    bool lockFace(int face, int level, bool forWriting) override;
    Texture2Data getLockedFaceData(int level, int face) override;
    Texture2Data getLockedData(int level) override;
    void unlockFace(int face, int level) override;
    // Works because lockFace and unlockFace delete the table as soon as no face is locked.
    bool isLocked() const override { return locks_ != nullptr; }
    void setImage(uintptr_t nativeCubeTexture) override;
    void copyFacesFromRenderTarget(ref_ptr<AbstractRenderTarget> target) override;
    void copyFaceFromTexture(ref_ptr<Texture2> texture, int face) override;
    void copyFaceFromRenderTarget(ref_ptr<AbstractRenderTarget> target, int textureIndex, int face) override;
    void copyFaceFromRegion(int face, ref_ptr<Texture2> texture, int left, int top, int size) override;
    ref_ptr<Texture2> getFaceTexture() override { return ref_ptr<Texture2>(); }
    void bindToShader(CubeTextureBinding* binding) override;

    IDirect3DCubeTexture9* getD3DTexture() const { return texture_; }

    // Shared by all cube textures and filled on first use; the copy methods do nothing while it is
    // null.
    static IDirect3DDevice9* dx_dev_;

private:
    void stretchIntoFace(Texture2* source, const RECT* rect, int face);
    void addStatistics(int sign);

    IDirect3DCubeTexture9* texture_ = nullptr;
    // Indexed by level, then face; a record with a non-null data pointer is a held lock. Null
    // while nothing is locked.
    std::vector<std::array<Texture2Data, 6>>* locks_ = nullptr;
    // KiB added to the memory statistics for this texture, kept so that destroy() takes off the
    // same amount.
    int32_t counted_kib_ = 0;
};
