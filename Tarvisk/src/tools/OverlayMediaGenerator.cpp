// Makes the look-up textures of the game-event overlays, 256 x 256 each: a
// grey octave noise ("perlin.png") and a grain ("noise.jpg") for the impact
// and the rewind, four frames of tape noise ("vhs_noise1.png" to
// "vhs_noise4.png": dark rows with bright streaks and specks), the water
// normal map of the under-water look ("water/water_normal1.jpg", waves with a
// whole number of periods across the tile) and the bumpy normal map the
// camera shot bends the picture with ("macro_detail_normal.PNG"). Normals
// are stored as n / 2 + 1/2 in red, green and blue. The same bytes come out
// of every run, so the output is committed and a test compares it.
//
//     OverlayMediaGenerator <terrain folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "Kernel/PerlinNoise.h"
#include "MediaImageFile.h"
#include "d3dximage/Image.h"
#include "d3dximage/ImageCodec.h"

namespace {

using media_image::hashed;
using media_image::toByte;

constexpr uint32_t kEdge = 256;
constexpr double kPi = 3.14159265358979323846;

struct Texel {
    double r, g, b;
};

// Writes the picture the function gives per texel.
bool write(const std::string& path, d3dximage::ImageFileFormat format,
           const std::function<Texel(uint32_t, uint32_t)>& at) {
    d3dximage::Image image;
    std::string error;
    if (!image.create(d3dximage::ImageType::Texture, d3dximage::SurfaceFormat::A8R8G8B8, kEdge, kEdge, 1, 1, &error)) {
        std::fprintf(stderr, "OverlayMediaGenerator: %s\n", error.c_str());
        return false;
    }
    uint8_t* t = image.levelData(0, 0);
    for (uint32_t y = 0; y < kEdge; ++y) {
        for (uint32_t x = 0; x < kEdge; ++x) {
            const Texel c = at(x, y);
            media_image::putTexel(t, toByte(c.r), toByte(c.g), toByte(c.b), 255);
            t += 4;
        }
    }
    return media_image::save("OverlayMediaGenerator", image, format, path);
}

Texel grey(double v) { return Texel{v, v, v}; }

// A normal from the slopes of a height field, stored in 0..1 per axis.
Texel normal(double dx, double dy) {
    const double len = std::sqrt(dx * dx + dy * dy + 1.0);
    return Texel{0.5 - 0.5 * dx / len, 0.5 - 0.5 * dy / len, 0.5 + 0.5 / len};
}

// A swell of four waves, each a whole number of periods across the tile.
double swellSlope(double x, double y, bool alongX) {
    static const double waves[4][4] = {{3, 1, 0.08, 0.0}, {-2, 3, 0.06, 1.3}, {5, -2, 0.04, 2.1}, {1, 6, 0.03, 0.7}};
    double slope = 0.0;
    for (const auto& w : waves) {
        const double phase = 2.0 * kPi * (w[0] * x + w[1] * y) / kEdge + w[3];
        slope += w[2] * 2.0 * kPi * (alongX ? w[0] : w[1]) * std::cos(phase);
    }
    // A gentle swell: slopes of at most about 0.4.
    return slope * 0.25;
}

// Tape noise: each row a dim band of its own brightness, some rows a bright
// streak that fades along it, and scattered specks.
Texel tape(uint32_t x, uint32_t y, uint32_t frame) {
    const double band = 0.15 + 0.2 * hashed(0, y, frame);
    const double streak = hashed(1, y, frame) > 0.9 ? 0.6 * (0.5 + 0.5 * std::sin(x * 0.05 + frame)) : 0.0;
    const double speck = hashed(x, y, frame + 17) > 0.985 ? 0.8 : 0.0;
    return grey(band + streak + speck);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: OverlayMediaGenerator <terrain folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code ignored;
    std::filesystem::create_directories(folder + "/water", ignored);
    PerlinNoise noise;
    const double s = 8.0 / kEdge;
    auto height = [&](double x, double y) { return noise.octaves2(x * s, y * s, 2.0, 2.0, 4); };
    using Format = d3dximage::ImageFileFormat;
    bool ok = write(folder + "/perlin.png", Format::PNG,
                    [&](uint32_t x, uint32_t y) { return grey(0.5 + 0.5 * height(x, y)); });
    ok = ok && write(folder + "/noise.jpg", Format::JPG, [](uint32_t x, uint32_t y) {
             return Texel{hashed(x, y, 1), hashed(x, y, 2), hashed(x, y, 3)};
         });
    for (uint32_t frame = 1; ok && frame <= 4; ++frame) {
        ok = write(folder + "/vhs_noise" + std::to_string(frame) + ".png", Format::PNG,
                   [frame](uint32_t x, uint32_t y) { return tape(x, y, frame); });
    }
    ok = ok && write(folder + "/water/water_normal1.jpg", Format::JPG,
                     [](uint32_t x, uint32_t y) { return normal(swellSlope(x, y, true), swellSlope(x, y, false)); });
    ok = ok && write(folder + "/macro_detail_normal.PNG", Format::PNG, [&](uint32_t x, uint32_t y) {
             // Central differences of the noise height, steepened to a visible bump.
             const double dx = (height(x + 1.0, y) - height(x - 1.0, y)) * 8.0;
             const double dy = (height(x, y + 1.0) - height(x, y - 1.0)) * 8.0;
             return normal(dx, dy);
         });
    return ok ? 0 : 1;
}
