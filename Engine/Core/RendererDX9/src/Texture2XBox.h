// The Direct3D 9 2-D texture: device texture in the default pool, level
// locks, uploads, copies between textures and render targets, image files
// and the renderer's texture memory statistics.
#pragma once

#include <d3d9.h>

#include <vector>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Texture2.h"

class Texture2XBox : public Texture2 {
public:
    // Where compression and mip updates of textures are run; the render
    // pipeline sets them.
    typedef void (*CompressionHook)(ref_ptr<Texture2> source, ref_ptr<Texture2> destination, Texture::EFormat format);
    typedef void (*MipMapUpdateHook)(ref_ptr<Texture2> source, ref_ptr<Texture2> destination);
    static void setRenderJobHooks(CompressionHook compression, MipMapUpdateHook mipMapUpdate);

    explicit Texture2XBox(ETarget target);
    // levels 0 asks for a full chain; depth targets always get one level.
    Texture2XBox(unsigned width, unsigned height, const EFormat& format, int levels, const char* name, ETarget target);
    ~Texture2XBox() override;

    static D3DFORMAT getD3DFormat(const EFormat& format);
    // The first format number stored as the Direct3D format, FORMAT_NONE when none is.
    static EFormat getFormatOf(D3DFORMAT format);
    static int getLiveCount();

    unsigned int getByteSize() const override;
    void bind(int stage) override;
    void unbind() override;
    void destroy() override;
    EMinFilterMode getMinFilter() const override { return MIN_FILTER_BACKEND; }
    EMagFilterMode getMagFilter() const override { return MAG_FILTER_BACKEND; }
    EClampMode getClampMode() const override { return CLAMP_BACKEND; }
    unsigned char* getDataCopy() override;
    unsigned char* getFileInMemory(EFileFormat format, unsigned& size) override;
    bool saveTexture(std::string fileName, EFileFormat format) const override;
    bool isSupportedFormat(const EFormat& format) const override;

    void createCopy(ref_ptr<Texture2> destination) override;
    ref_ptr<Texture2> createCopy(int width, int height) override;
    void setImage(uintptr_t nativeTexture) override;
    void setImage(const void* data, int size, unsigned width, unsigned height, int rowPitch, const EFormat& format,
                  const EDataType& dataType, unsigned level) override;
    void update(unsigned, unsigned, unsigned, unsigned, const EFormat&, const EDataType&, unsigned char*,
                unsigned) override {}
    bool lock(int level, bool forWriting) override;
    bool lockRect(int level, bool forWriting, int x, int y, int width, int height) override;
    Texture2Data getLockedData(int level) override;
    void unlock(int level) override;
    bool isLocked(int level) const override;
    bool updateMipLevels(int) override { return false; }
    void updateMipLevelsOnGpu(ref_ptr<Texture2> destination) override;
    bool fillMipLevel(int level, unsigned char r, unsigned char g, unsigned char b, unsigned char a) override;
    ref_ptr<Texture2> getSubTexture(int x, int y, int width, int height) override;
    void compressToTexture(ref_ptr<Texture2> destination) override;

    // Replaces the device texture without releasing the old one and without
    // touching id, size or statistics.
    void overrideDxTextureNoRelease(IDirect3DTexture9* texture) { texture_ = texture; }
    IDirect3DTexture9* getD3DTexture() const { return texture_; }
    // Level 0 with a reference the caller releases, or null.
    IDirect3DSurface9* getSurfaceLevel(int level) const;

    static IDirect3DDevice9* dx_dev_;
    static AbstractRenderer* renderer_;

private:
    bool lockLevel(int level, bool forWriting, const RECT* rect, const char* label);
    void addStatistics(int sign);
    // The level is free, or locked whole for writing: a whole-level write may go through it.
    bool canWriteWholeLevel(int level, const char* operation) const;
    bool isRenderTexture() const { return target == TARGET_RENDER_COLOR || target == TARGET_RENDER_DEPTH; }

    IDirect3DTexture9* texture_ = nullptr;
    std::vector<Texture2Data>* locks_ = nullptr;
    // One bit per level locked whole and for writing.
    uint64_t whole_write_locks_ = 0;
    int32_t counted_kib_ = 0;
};
