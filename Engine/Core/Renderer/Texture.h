// The device-independent base of every texture, with the format and target
// codes that textures, texture descriptions and render-target descriptions
// carry, the lock record and the creation record.
#pragma once

#include <cstdint>
#include <string>

#include "FileIO/Resource.h"

// The texels of a locked level of a 2-D or cube texture.
struct Texture2Data {
    int32_t row_pitch = 0;
    unsigned char* data = nullptr;
    int32_t reserved = 0;
};

class Texture : public Resource {
public:
    // The OpenGL texture-target codes; stored as such.
    enum ETarget : uint32_t {
        TARGET_2D = 0x0DE1,
        TARGET_CUBE = 0x8513,
        TARGET_RENDER_COLOR = 0x8514,
        TARGET_RENDER_DEPTH = 0x8515,
        TARGET_3D = 0x806F,
    };
    // Stored in texture and render-target descriptions: the numbers are fixed.
    enum EFormat : uint32_t {
        FORMAT_RGB8 = 0,
        FORMAT_RGBA8 = 1,
        FORMAT_L8 = 2,
        FORMAT_DEPTH16 = 3,
        FORMAT_RGBA8_DEFAULT = 4,
        FORMAT_RGBA32F = 5,
        FORMAT_RGB32F = 6,
        FORMAT_R32F = 7,
        FORMAT_DEPTH32 = 8,
        FORMAT_RGBA16F = 9,
        FORMAT_RGB16F = 10,
        FORMAT_R16F = 11,
        FORMAT_DEPTH16_B = 12,
        FORMAT_COMPRESSED_RGB = 13,
        FORMAT_COMPRESSED_RGBA = 14,
        FORMAT_COMPRESSED_L8 = 15,
        FORMAT_DXT1 = 16,
        FORMAT_DXT1_ALPHA = 17,
        FORMAT_DXT3 = 18,
        FORMAT_DXT5 = 19,
        FORMAT_DXT5_B = 20,
        FORMAT_DXT1_SET2 = 21,
        FORMAT_DXT1_ALPHA_SET2 = 22,
        FORMAT_DXT3_SET2 = 23,
        FORMAT_DXT5_SET2 = 24,
        FORMAT_DXT5_B_SET2 = 25,
        FORMAT_RGB10A2 = 26,
        FORMAT_SIGNED_RGBA8 = 27,
        FORMAT_RG16F = 28,
        FORMAT_RG32F = 29,
        FORMAT_RG16 = 30,
        FORMAT_R32F_B = 31,
        FORMAT_PACKED16_A = 32,
        FORMAT_PACKED16_B = 33,
        FORMAT_R32F_C = 34,
        FORMAT_L8_B = 35,
        FORMAT_A8 = 36,
        FORMAT_L16 = 37,
        FORMAT_NONE = 38,
    };
    static constexpr int kFormatCount = 38;
    enum EDataType : uint32_t { DATA_TYPE_DEFAULT = 0 };
    enum EMinFilterMode : uint32_t { MIN_FILTER_DEFAULT = 0, MIN_FILTER_BACKEND = 1 };
    enum EMagFilterMode : uint32_t { MAG_FILTER_DEFAULT = 0, MAG_FILTER_BACKEND = 1 };
    enum EClampMode : uint32_t { CLAMP_DEFAULT = 0, CLAMP_BACKEND = 1 };
    enum EFileFormat : uint32_t { FILE_JPG = 0, FILE_PNG = 1, FILE_BMP = 2, FILE_DDS = 3, FILE_TGA = 4 };

    explicit Texture(ETarget target);
    ~Texture() override {}

    bool isValid() const override { return valid; }
    unsigned int getByteSize() const override = 0;
    virtual void bind(int stage) = 0;
    virtual void unbind() = 0;
    virtual uintptr_t getID() const { return id; }
    virtual ETarget getTarget() const { return target; }
    virtual void destroy() = 0;
    // Sampling is set by the shaders: a texture keeps no filter, clamp or
    // mip-mapping setting, and reports the fixed defaults unless its back end
    // says otherwise.
    virtual void setMinFilter(const EMinFilterMode&) {}
    virtual EMinFilterMode getMinFilter() const { return MIN_FILTER_DEFAULT; }
    virtual void setMagFilter(const EMagFilterMode&) {}
    virtual EMagFilterMode getMagFilter() const { return MAG_FILTER_DEFAULT; }
    virtual void setFilter(const EMinFilterMode& min, const EMagFilterMode& mag) {
        setMinFilter(min);
        setMagFilter(mag);
    }
    virtual void setClampMode(const EClampMode&) {}
    virtual EClampMode getClampMode() const { return CLAMP_DEFAULT; }
    virtual void setMipMapping(bool) {}
    virtual bool getMipMapping() const { return false; }
    virtual EFormat getFormat() const { return format; }
    // A new buffer (array delete) owned by the caller, or null.
    virtual unsigned char* getDataCopy() { return nullptr; }
    virtual unsigned char* getFileInMemory(EFileFormat format, unsigned& size) = 0;
    virtual bool saveTexture(std::string fileName, EFileFormat format) const = 0;
    virtual bool isSupportedFormat(const EFormat& format) const = 0;

    static ETarget getBoundTarget() { return bound_target_; }
    static int getNumBoundTextures() { return num_bound_textures_; }

    // The format tried after `format` when it is not supported (FORMAT_NONE
    // ends the walk).
    static EFormat getFallbackFormat(EFormat format);
    // Bytes one texel takes in the texture (compressed formats: per texel of
    // their 4x4 blocks); 0 for FORMAT_NONE and unknown codes.
    static float getBytesPerTexel(EFormat format);
    static bool isCompressedFormat(EFormat format);
    static bool isDepthFormat(EFormat format);
    // Bytes of one row of texels (one row of 4x4 blocks for compressed
    // formats, a partial block counting whole) and the number of such rows.
    static unsigned getRowBytes(EFormat format, unsigned width);
    static unsigned getRowCount(EFormat format, unsigned height);

protected:
    EFormat findCompatibleFormat(const EFormat& format) const;

    ETarget target;
    // The back end's native handle; the device texture once it exists.
    uintptr_t id = 0;
    EFormat format = FORMAT_RGBA8_DEFAULT;
    bool valid = false;
    unsigned width = 0;
    unsigned height = 0;

    static ETarget bound_target_;
    static int num_bound_textures_;
};

// The texture creation record.
struct TextureDesc {
    struct Level {
        int32_t row_pitch = 0;
        const void* data = nullptr;
        int32_t size = 0;
    };
    static constexpr int kMaxLevels = 12;

    TextureDesc() : name("unkown") {}
    explicit TextureDesc(const char* name_) : name(name_) {}

    const char* name;
    Texture::EFormat format = Texture::FORMAT_RGBA8_DEFAULT;
    Texture::EDataType data_type = Texture::DATA_TYPE_DEFAULT;
    Texture::ETarget target = Texture::TARGET_2D;
    uint32_t reserved = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    Level levels[kMaxLevels];
    int32_t num_levels = 1;
    uint8_t flag0 = 0;
    uint8_t flag1 = 0;
    uint32_t depth = 0;
    uint32_t extra0 = 0;
    uint32_t extra1 = 0;
    const void* volume_data = nullptr;
    uint32_t extra3 = 0;
};
