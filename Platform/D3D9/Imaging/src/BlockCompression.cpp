/*
 * Converts between tightly ordered 8-bit RGBA rows and DXT blocks through the squish library. Both
 * directions pick the squish method from the surface format, refuse other formats before touching
 * a buffer, then visit the image in 4x4 steps, so sizes that are not multiples of four still use
 * whole blocks at the right and bottom edges.
 */
#include "d3dximage/BlockCompression.h"

#include <squish.h>

#include <cstring>

namespace d3dximage {
namespace {

// Zero doubles as "not block-compressed", which both callers test. DXT2 and DXT4 share the block
// layouts of DXT3 and DXT5; they differ only in colour being premultiplied by alpha, and no
// conversion is made for that here.
int squishFlags(SurfaceFormat format) {
    switch (format) {
    case SurfaceFormat::DXT1: return squish::kDxt1;
    case SurfaceFormat::DXT2:
    case SurfaceFormat::DXT3: return squish::kDxt3;
    case SurfaceFormat::DXT4:
    case SurfaceFormat::DXT5: return squish::kDxt5;
    default: return 0;
    }
}

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool compressBlocks(const uint8_t* rgba, uint32_t rgbaPitch, uint32_t width, uint32_t height, SurfaceFormat format,
                    void* blocks, uint32_t blockPitch, std::string* error) {
    const int flags = squishFlags(format);
    if (!flags) return fail(error, std::string(formatName(format)) + " is not a block-compressed format");
    const uint32_t bytes = blockBytes(format);
    auto* out = static_cast<uint8_t*>(blocks);
    for (uint32_t by = 0; by < height; by += 4) {
        // blockPitch spans a row of blocks, not of texels: by = 8 lands on block row 2.
        uint8_t* blockRow = out + size_t(by / 4) * blockPitch;
        for (uint32_t bx = 0; bx < width; bx += 4) {
            uint8_t texels[64] = {};
            int mask = 0;
            for (uint32_t y = 0; y < 4 && by + y < height; ++y)
                for (uint32_t x = 0; x < 4 && bx + x < width; ++x) {
                    std::memcpy(texels + (y * 4 + x) * 4, rgba + size_t(by + y) * rgbaPitch + size_t(bx + x) * 4, 4);
                    // Bit y * 4 + x marks a texel as present. At width 6, the block at bx = 4 has
                    // only columns 0 and 1, giving 0x3333 when all four rows exist.
                    mask |= 1 << (y * 4 + x);
                }
            // Texels outside a partial edge block are masked out so they do not pull the palette.
            squish::CompressMasked(texels, mask, blockRow + size_t(bx / 4) * bytes, flags | squish::kColourClusterFit);
        }
    }
    return true;
}

bool decompressBlocks(const void* blocks, uint32_t blockPitch, SurfaceFormat format, uint32_t width, uint32_t height,
                      uint8_t* rgba, uint32_t rgbaPitch, std::string* error) {
    const int flags = squishFlags(format);
    if (!flags) return fail(error, std::string(formatName(format)) + " is not a block-compressed format");
    const uint32_t bytes = blockBytes(format);
    const auto* in = static_cast<const uint8_t*>(blocks);
    for (uint32_t by = 0; by < height; by += 4) {
        const uint8_t* blockRow = in + size_t(by / 4) * blockPitch;
        for (uint32_t bx = 0; bx < width; bx += 4) {
            // Needs no clearing, as squish writes all 16 texels.
            uint8_t texels[64];
            squish::Decompress(texels, blockRow + size_t(bx / 4) * bytes, flags);
            // Decoded texels beyond the image edge are dropped, so rgba needs room for width by
            // height only.
            for (uint32_t y = 0; y < 4 && by + y < height; ++y)
                for (uint32_t x = 0; x < 4 && bx + x < width; ++x)
                    std::memcpy(rgba + size_t(by + y) * rgbaPitch + size_t(bx + x) * 4, texels + (y * 4 + x) * 4, 4);
        }
    }
    return true;
}

}  // namespace d3dximage
