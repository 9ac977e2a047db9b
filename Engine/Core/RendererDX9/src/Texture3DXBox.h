// The Direct3D 9 volume texture: dynamic, in the default pool, with level
// locks and byte uploads; saved as DDS through the IO engine.
#pragma once

#include <d3d9.h>

#include <vector>

#include "Renderer/Texture3.h"

class Texture3DXBox : public Texture3 {
public:
    explicit Texture3DXBox(ETarget target);
    // A level flag below 2 makes one level, otherwise a full chain.
    Texture3DXBox(unsigned width, unsigned height, unsigned depth, int levelFlag, const EFormat& format,
                  ETarget target);
    ~Texture3DXBox() override;

    unsigned int getByteSize() const override { return width * height * depth; }
    void bind(int stage) override;
    void unbind() override {}
    void destroy() override;
    unsigned char* getFileInMemory(EFileFormat, unsigned& size) override {
        size = 0;
        return nullptr;
    }
    bool saveTexture(std::string fileName, EFileFormat format) const override;
    bool isSupportedFormat(const EFormat& format) const override;

    bool lock(int level, bool forWriting) override;
    Texture3Data getLockedData(int level) override;
    void unlock(int level) override;
    bool isLocked(int level) const override;
    int getNumMipLevels() const override { return num_levels_; }
    void setImage(uintptr_t nativeVolumeTexture) override;
    void setVolumeData(int level, unsigned width, unsigned height, unsigned depth, const char* texels) override;

    IDirect3DVolumeTexture9* getD3DTexture() const { return texture_; }

    static IDirect3DDevice9* dx_dev_;

private:
    void addStatistics(int sign);

    int num_levels_ = 0;
    IDirect3DVolumeTexture9* texture_ = nullptr;
    std::vector<Texture3Data> locks_;
    int32_t counted_kib_ = 0;
};
