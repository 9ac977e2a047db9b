// Writing a generated picture to a media file, for the programs of ours that
// draw the game's textures. A failure is reported on stderr under the
// program's name.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "d3dximage/Image.h"
#include "d3dximage/ImageCodec.h"

namespace media_image {

inline bool writeFile(const char* program, const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
        return false;
    }
    return true;
}

inline bool save(const char* program, const d3dximage::Image& image, d3dximage::ImageFileFormat format,
                 const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!d3dximage::encodeImageFile(image, format, bytes, &error)) {
        std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), error.c_str());
        return false;
    }
    return writeFile(program, path, bytes);
}

// A new A8R8G8B8 texture of one level: its texels, or null when it cannot be made.
inline uint8_t* newTexture(d3dximage::Image& image, uint32_t width, uint32_t height) {
    if (!image.create(d3dximage::ImageType::Texture, d3dximage::SurfaceFormat::A8R8G8B8, width, height, 1, 1))
        return nullptr;
    return image.levelData(0, 0);
}

// A value in 0..1 as a channel byte, clamped.
inline uint8_t toByte(double v) {
    const double clamped = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    return static_cast<uint8_t>(std::lround(clamped * 255.0));
}

// A repeatable value in 0..1 for a lattice point and a seed.
inline double hashed(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFFu) / 65535.0;
}

// A8R8G8B8 texels are stored B, G, R, A.
inline void putTexel(uint8_t* texel, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    texel[0] = b;
    texel[1] = g;
    texel[2] = r;
    texel[3] = a;
}

}  // namespace media_image
