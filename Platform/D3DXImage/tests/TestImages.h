#pragma once
// Shared helpers of the image-layer tests: patterned images and a scratch folder.

#include <d3dximage/Image.h>
#include <d3dximage/PixelConverter.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace d3dximage::test {

// Colours on the 8-bit grid so they survive every 8-bit format exactly.
inline std::vector<Color> gridColors(size_t count, uint32_t seed, bool opaque = false) {
    std::mt19937 rng(seed);
    std::vector<Color> out(count);
    for (Color& c : out) {
        c.r = float(rng() % 256) / 255.0f;
        c.g = float(rng() % 256) / 255.0f;
        c.b = float(rng() % 256) / 255.0f;
        c.a = opaque ? 1.0f : float(rng() % 256) / 255.0f;
    }
    return out;
}

// An image whose every face, level and slice is encoded from grid colours.
inline Image patternImage(ImageType type, SurfaceFormat format, uint32_t width, uint32_t height, uint32_t depth,
                          uint32_t levels, uint32_t seed = 7) {
    Image image;
    if (!image.create(type, format, width, height, depth, levels)) return image;
    for (uint32_t face = 0; face < image.faces(); ++face)
        for (uint32_t level = 0; level < image.levels(); ++level)
            for (uint32_t z = 0; z < image.levelDepth(level); ++z) {
                const uint32_t w = image.levelWidth(level), h = image.levelHeight(level);
                auto colors = gridColors(size_t(w) * h, seed + face * 131 + level * 17 + z * 3);
                encodeSurface(colors.data(), w, h, format, image.levelData(face, level) + z * image.slicePitch(level),
                              image.rowPitch(level));
            }
    return image;
}

}  // namespace d3dximage::test
