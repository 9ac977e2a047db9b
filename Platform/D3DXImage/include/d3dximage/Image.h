#pragma once
// An image in memory: a 2-D texture, a cube map or a volume, each with a mip
// chain, held as tightly packed bytes in the order of a DDS file: for each face,
// level 0 first; a volume level holds its slices one after the other.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d3dximage/SurfaceFormat.h"

namespace d3dximage {

// Values are the Direct3D 9 resource types of the three texture kinds.
enum class ImageType : uint32_t { Texture = 3, Volume = 4, Cube = 5 };

// The largest edge and volume depth this layer accepts, from files or callers.
constexpr uint32_t kMaxDimension = 16384;
constexpr uint32_t kMaxVolumeDepth = 2048;
constexpr uint32_t kCubeFaces = 6;

// Levels of a full mip chain down to 1x1x1.
uint32_t fullMipChainLength(uint32_t width, uint32_t height, uint32_t depth = 1);

class Image {
public:
    Image() = default;

    // Makes a zero-filled image. levels 0 asks for the full chain; a volume needs
    // ImageType::Volume, other types take depth 1. Fails (with the reason in
    // *error) on a zero or oversized dimension, more levels than the chain has,
    // or a format whose sizes are not known.
    bool create(ImageType type, SurfaceFormat format, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                std::string* error = nullptr);
    void clear();

    bool empty() const { return bytes_.empty(); }
    ImageType type() const { return type_; }
    SurfaceFormat format() const { return format_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t depth() const { return depth_; }
    uint32_t levels() const { return levels_; }
    uint32_t faces() const { return type_ == ImageType::Cube ? kCubeFaces : 1; }

    uint32_t levelWidth(uint32_t level) const { return shrink(width_, level); }
    uint32_t levelHeight(uint32_t level) const { return shrink(height_, level); }
    uint32_t levelDepth(uint32_t level) const { return shrink(depth_, level); }
    // Bytes of one row (block row for compressed formats) and the number of rows.
    uint32_t rowPitch(uint32_t level) const;
    uint32_t rowCount(uint32_t level) const;
    // Bytes of one 2-D slice of the level, and of the whole level (all slices).
    size_t slicePitch(uint32_t level) const;
    size_t levelSize(uint32_t level) const;
    // Bytes of one face with all its levels.
    size_t faceSize() const { return faceSize_; }

    // Null when face or level is out of range.
    uint8_t* levelData(uint32_t face, uint32_t level);
    const uint8_t* levelData(uint32_t face, uint32_t level) const;

    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Drops the largest `count` levels, keeping at least the smallest one;
    // returns how many were dropped.
    uint32_t dropTopLevels(uint32_t count);

private:
    static uint32_t shrink(uint32_t size, uint32_t level) {
        if (level >= 32) return 1;
        uint32_t s = size >> level;
        return s ? s : 1;
    }
    size_t levelOffset(uint32_t level) const;

    ImageType type_ = ImageType::Texture;
    SurfaceFormat format_ = SurfaceFormat::Unknown;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t depth_ = 0;
    uint32_t levels_ = 0;
    size_t faceSize_ = 0;
    std::vector<uint8_t> bytes_;
};

// What a file holds, known without decoding it. Values of ImageFileFormat are
// those of D3DX's image file formats.
// TIFF is read only; its number follows the file types D3DX numbers itself.
enum class ImageFileFormat : uint32_t { BMP = 0, JPG = 1, TGA = 2, PNG = 3, DDS = 4, TIF = 9 };

struct ImageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t levels = 1;
    SurfaceFormat format = SurfaceFormat::Unknown;
    ImageType type = ImageType::Texture;
    ImageFileFormat fileFormat = ImageFileFormat::BMP;
};

}  // namespace d3dximage
