// Makes the textures the asset, glow, power-up and water shaders fall back on, and the boost camera's
// particle effect, under a media folder:
//   terrain/PerlinNoise2d.png        grey octave noise (the shield bounce and the out-of-bounds plane)
//   terrain/sandn_SPEC.jpg           a fine grey grain (the bound glow's noise)
//   terrain/wobblehaze23_.tga        a soft normal map of slow swirls (the power-up haze)
//   terrain/water/caustics.jpg       a bright net of light on dark (the water decal's caustics)
//   terrain/water/beachfoam.png      white foam whose alpha is a broken noise (the water decal's foam)
//   vehicle_config/media/carbon_s.tga  a dark two-by-two twill weave (the carbon shield)
//   particle_config/BoostCameraFx.pfx  the boost camera's looping effect record
// Every picture is 256 x 256 and tiles: its noise is built on a lattice that wraps at the edge. The same bytes
// come out of every run, so the output is committed and a test compares it.
//
//     FallbackMediaGenerator <media folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "MediaGeneratorMain.h"
#include "MediaImageFile.h"
#include "ParticleEffectFile.h"
#include "ParticleModule/ParticleEffectType.h"
#include "d3dximage/Image.h"
#include "d3dximage/ImageCodec.h"

namespace {

using media_image::hashed;
using media_image::toByte;

constexpr const char* kProgram = "FallbackMediaGenerator";
constexpr uint32_t kEdge = 256;
constexpr double kPi = 3.14159265358979323846;

// Smoothly interpolated lattice noise in 0..1 with `cells` cells across the tile, wrapping at its edge.
double latticeNoise(double x, double y, uint32_t cells, uint32_t seed) {
    const double fx = x * cells / kEdge, fy = y * cells / kEdge;
    const double ix = std::floor(fx), iy = std::floor(fy);
    const double tx = fx - ix, ty = fy - iy;
    const double sx = tx * tx * (3.0 - 2.0 * tx), sy = ty * ty * (3.0 - 2.0 * ty);
    const auto at = [&](double cx, double cy) {
        const uint32_t wx = static_cast<uint32_t>(static_cast<int64_t>(cx) % cells);
        const uint32_t wy = static_cast<uint32_t>(static_cast<int64_t>(cy) % cells);
        return hashed(wx, wy, seed);
    };
    const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Octaves of the lattice noise, each twice as fine and half as strong, in 0..1.
double octaves(double x, double y, uint32_t cells, int count, uint32_t seed) {
    double sum = 0.0, weight = 0.5, total = 0.0;
    for (int i = 0; i < count; ++i) {
        sum += weight * latticeNoise(x, y, cells << i, seed + static_cast<uint32_t>(i));
        total += weight;
        weight *= 0.5;
    }
    return sum / total;
}

struct Texel {
    double r, g, b, a;
};

Texel grey(double v) { return Texel{v, v, v, 1.0}; }

bool write(const std::string& path, d3dximage::ImageFileFormat format,
           const std::function<Texel(uint32_t, uint32_t)>& at) {
    d3dximage::Image image;
    std::string error;
    if (!image.create(d3dximage::ImageType::Texture, d3dximage::SurfaceFormat::A8R8G8B8, kEdge, kEdge, 1, 1, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return false;
    }
    uint8_t* t = image.levelData(0, 0);
    for (uint32_t y = 0; y < kEdge; ++y) {
        for (uint32_t x = 0; x < kEdge; ++x) {
            const Texel c = at(x, y);
            media_image::putTexel(t, toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a));
            t += 4;
        }
    }
    return media_image::save(kProgram, image, format, path);
}

// Caustics: light gathers where two wrapped noise fields cross their middle value, a net of thin bright lines.
Texel caustic(uint32_t x, uint32_t y) {
    const double a = std::fabs(octaves(x, y, 8, 2, 11) - 0.5);
    const double b = std::fabs(octaves(x + 37.0, y + 91.0, 8, 2, 23) - 0.5);
    const double line = std::exp(-a * 40.0) + std::exp(-b * 40.0);
    return grey(0.08 + 0.8 * std::min(line, 1.0));
}

// Foam: white, present where a broken noise is above its middle, fading at the edges of each patch.
Texel foam(uint32_t x, uint32_t y) {
    const double n = octaves(x, y, 16, 3, 31);
    const double cover = std::clamp((n - 0.45) * 5.0, 0.0, 1.0);
    return Texel{0.95, 0.97, 1.0, cover};
}

// Haze: the slopes of slow swirls as a normal, stored n / 2 + 1/2.
Texel haze(uint32_t x, uint32_t y) {
    const auto height = [](double u, double v) { return octaves(u, v, 4, 3, 41); };
    const double dx = (height(x + 1.0, y) - height(x - 1.0, y)) * 12.0;
    const double dy = (height(x, y + 1.0) - height(x, y - 1.0)) * 12.0;
    const double len = std::sqrt(dx * dx + dy * dy + 1.0);
    return Texel{0.5 - 0.5 * dx / len, 0.5 - 0.5 * dy / len, 0.5 + 0.5 / len, 1.0};
}

// Carbon: a two-by-two twill of 16-texel tows, each lit across its width as a round strand is.
Texel carbon(uint32_t x, uint32_t y) {
    constexpr uint32_t kTow = 16;
    const uint32_t cx = x / kTow, cy = y / kTow;
    const bool warp = ((cx + cy) / 2) % 2 == 0;
    const double across = static_cast<double>(warp ? x % kTow : y % kTow) / kTow;
    const double shine = 0.5 - 0.5 * std::cos(2.0 * kPi * across);
    const double v = 0.06 + 0.22 * shine + 0.03 * hashed(x, y, 53);
    return grey(v);
}

bool writeBoostCameraEffect(const std::string& path) {
    // A looping effect held before the driver's view while the boost lasts; the record carries its timing.
    ref_ptr<ParticleEffectType> effect(new ParticleEffectType());
    effect->setLife(1000);
    effect->setLoop(true);
    effect->setFadeTime(250);
    return particle_effect_file::save(kProgram, *effect, path);
}

}  // namespace

int main(int argc, char** argv) {
    // The particle record is written through the IO engine, here straight to the folder.
    return media_generator::run(argc, argv, kProgram, "media folder", [](const std::string& media) {
        std::error_code ignored;
        for (const char* folder : {"/terrain/water", "/vehicle_config/media", "/particle_config"})
            std::filesystem::create_directories(media + folder, ignored);
        using Format = d3dximage::ImageFileFormat;
        bool ok = write(media + "/terrain/PerlinNoise2d.png", Format::PNG,
                        [](uint32_t x, uint32_t y) { return grey(octaves(x, y, 8, 4, 1)); });
        ok = ok && write(media + "/terrain/sandn_SPEC.jpg", Format::JPG, [](uint32_t x, uint32_t y) {
                 return grey(0.35 + 0.3 * octaves(x, y, 64, 2, 5) + 0.15 * hashed(x, y, 7));
             });
        ok = ok && write(media + "/terrain/wobblehaze23_.tga", Format::TGA, haze);
        ok = ok && write(media + "/terrain/water/caustics.jpg", Format::JPG, caustic);
        ok = ok && write(media + "/terrain/water/beachfoam.png", Format::PNG, foam);
        ok = ok && write(media + "/vehicle_config/media/carbon_s.tga", Format::TGA, carbon);
        return ok && writeBoostCameraEffect(media + "/particle_config/BoostCameraFx.pfx");
    });
}
