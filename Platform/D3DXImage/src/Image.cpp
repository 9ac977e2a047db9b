/*
 * Holds the texels of a texture, cube or volume with its mip chain in one byte array. Each face
 * stores its whole chain, largest level first, and faces follow one another at a stride of
 * faceSize_. Offsets are not stored: they are summed from the format and level sizes on each
 * request, so the size fields and the byte array must change together, as they do in create.
 */
#include "d3dximage/Image.h"

#include <algorithm>

namespace d3dximage {

// Counts halvings of the largest side down to 1, rounding down: 5 gives 5, 2, 1, so three levels.
// A zero size still yields one level.
uint32_t fullMipChainLength(uint32_t width, uint32_t height, uint32_t depth) {
    uint32_t largest = std::max({width, height, depth, 1u});
    uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

namespace {
bool imageFail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}
}  // namespace

bool Image::create(ImageType type, SurfaceFormat format, uint32_t width, uint32_t height, uint32_t depth,
                   uint32_t levels, std::string* error) {
    if (type != ImageType::Texture && type != ImageType::Cube && type != ImageType::Volume)
        return imageFail(error, "unknown image type");
    if (!isKnownFormat(format) || bitsPerPixel(format) == 0)
        return imageFail(error, "unknown surface format " + std::to_string(uint32_t(format)));
    // Depth is overwritten before the size checks, so a zero or large depth is ignored for
    // anything but a volume.
    if (type != ImageType::Volume) depth = 1;
    if (width == 0 || height == 0 || depth == 0) return imageFail(error, "image size is zero");
    if (width > kMaxDimension || height > kMaxDimension || depth > kMaxVolumeDepth)
        return imageFail(error, "image size " + std::to_string(width) + "x" + std::to_string(height) + "x" +
                                    std::to_string(depth) + " is beyond the largest supported");
    if (type == ImageType::Cube && width != height) return imageFail(error, "cube faces must be square");
    const uint32_t chain = fullMipChainLength(width, height, depth);
    if (levels == 0) levels = chain;
    if (levels > chain)
        return imageFail(error, std::to_string(levels) + " levels asked for a chain of " + std::to_string(chain));

    // Members are assigned only after every check has passed, so a refused call leaves the
    // previous image as it was.
    type_ = type;
    format_ = format;
    width_ = width;
    height_ = height;
    depth_ = depth;
    levels_ = levels;
    // levelOffset works from the members set just above; asked for one past the last level, it
    // returns the size of the whole chain.
    faceSize_ = levelOffset(levels);
    bytes_.assign(faceSize_ * faces(), 0);
    return true;
}

void Image::clear() { *this = Image(); }

uint32_t Image::rowPitch(uint32_t level) const { return d3dximage::rowPitch(format_, levelWidth(level)); }

uint32_t Image::rowCount(uint32_t level) const { return d3dximage::rowCount(format_, levelHeight(level)); }

size_t Image::slicePitch(uint32_t level) const { return size_t(rowPitch(level)) * rowCount(level); }

size_t Image::levelSize(uint32_t level) const { return slicePitch(level) * levelDepth(level); }

size_t Image::levelOffset(uint32_t level) const {
    size_t offset = 0;
    for (uint32_t l = 0; l < level; ++l) offset += levelSize(l);
    return offset;
}

uint8_t* Image::levelData(uint32_t face, uint32_t level) {
    if (face >= faces() || level >= levels_ || bytes_.empty()) return nullptr;
    return bytes_.data() + face * faceSize_ + levelOffset(level);
}

const uint8_t* Image::levelData(uint32_t face, uint32_t level) const {
    return const_cast<Image*>(this)->levelData(face, level);
}

uint32_t Image::dropTopLevels(uint32_t count) {
    if (levels_ == 0) return 0;
    // At least one level stays: asking to drop 20 of 9 drops 8, and the caller learns the real
    // number from the return value.
    count = std::min(count, levels_ - 1);
    if (count == 0) return 0;
    Image kept;
    kept.create(type_, format_, levelWidth(count), levelHeight(count), levelDepth(count), levels_ - count);
    // The kept levels are the tail of each face's chain, so one copy per face moves them all.
    const size_t skipped = levelOffset(count);
    for (uint32_t face = 0; face < faces(); ++face)
        std::copy_n(bytes_.begin() + face * faceSize_ + skipped, kept.faceSize_,
                    kept.bytes_.begin() + face * kept.faceSize_);
    *this = std::move(kept);
    return count;
}

}  // namespace d3dximage
