// Draws the particle atlas of the weapons' stage: 8 by 8 cells of 32 pixels,
// white shapes in their alpha (the particles' colours tint them). Cell 0 is a
// soft round puff (smoke, and the tracer stretched along its flight), cell 2
// a flame tongue, cells 16 to 19 four shapes of the directional muzzle flash,
// cell 24 the round glow of a trail head and cell 25 a thin tracer streak;
// every other cell holds a smaller soft dot. The stretched quads run their
// length along the cell's v axis and their width along u. The same bytes
// come out of every run, so the output is committed and a test compares it.
//
// The atlases of stages 0, 2 and 3 hold families of eight variants per pair
// of rows: lumpy puffs (cells 0 to 15), sparks (16 to 31), flames (32 to 47)
// and soft dots (48 to 63); each stage draws its own variants.
//
//     ParticleAtlasGenerator <particles folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "MediaImageFile.h"

namespace {
constexpr const char* kProgram = "ParticleAtlasGenerator";
constexpr uint32_t kCells = 8;
constexpr uint32_t kCellEdge = 32;
constexpr uint32_t kEdge = kCells * kCellEdge;

float smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Coverage of a cell at (u, v) in [-1, 1]^2, v along a stretched particle's length.
float puff(float u, float v) { return std::pow(1.0f - std::min(1.0f, std::sqrt(u * u + v * v)), 0.7f); }

float dot(float u, float v) { return 1.0f - smooth(0.2f, 0.6f, std::sqrt(u * u + v * v)); }

// Wide at the muzzle end (v = 1), narrowing to a point ahead.
float flame(float u, float v) {
    const float along = (v + 1.0f) * 0.5f;
    const float half = 0.15f + 0.75f * along;
    return (1.0f - smooth(half * 0.5f, half, std::fabs(u))) * smooth(0.0f, 0.25f, along) *
           (1.0f - smooth(0.9f, 1.0f, along));
}

// A hot core along the axis with jagged side tongues; the shape number moves the tongues.
float muzzleFlash(float u, float v, int shape) {
    const float teeth = 3.0f + static_cast<float>(shape);
    const float jag = 0.5f + 0.5f * std::cos((v + 1.0f) * teeth * 3.14159265f + static_cast<float>(shape));
    const float half = (0.25f + 0.45f * jag) * (1.0f - smooth(0.6f, 1.0f, std::fabs(v)));
    const float body = 1.0f - smooth(half * 0.4f, half + 0.05f, std::fabs(u));
    const float core = 1.0f - smooth(0.05f, 0.2f, std::fabs(u));
    return std::max(body * 0.85f, core * (1.0f - smooth(0.8f, 1.0f, std::fabs(v))));
}

float glow(float u, float v) {
    const float r = std::sqrt(u * u + v * v);
    return std::max(1.0f - smooth(0.0f, 0.35f, r), 0.6f * (1.0f - smooth(0.2f, 1.0f, r)));
}

float streak(float u, float v) {
    return (1.0f - smooth(0.1f, 0.35f, std::fabs(u))) * (1.0f - smooth(0.7f, 1.0f, std::fabs(v)));
}

float cellCoverage(uint32_t cell, float u, float v) {
    switch (cell) {
    case 0: return puff(u, v);
    case 2: return flame(u, v);
    case 16:
    case 17:
    case 18:
    case 19: return muzzleFlash(u, v, static_cast<int>(cell - 16));
    case 24: return glow(u, v);
    case 25: return streak(u, v);
    default: return dot(u, v);
    }
}

// A value in [0, 1) from a cell, a variant and a number: the same on every run.
float hashed(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 73856093u ^ b * 19349663u ^ c * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFFu) / 65536.0f;
}

// A round puff whose rim is pushed in and out by a few bumps.
float lumpyPuff(float u, float v, uint32_t variant) {
    const float r = std::sqrt(u * u + v * v);
    const float angle = std::atan2(v, u);
    float rim = 0.8f;
    for (uint32_t k = 0; k < 3; ++k) {
        rim += 0.08f * std::sin(angle * static_cast<float>(3 + k) + 6.2831853f * hashed(variant, k, 1));
    }
    return std::pow(1.0f - smooth(0.0f, rim, r), 0.8f);
}

// A bright point with a short tail along v.
float spark(float u, float v, uint32_t variant) {
    const float tail = 0.4f + 0.5f * hashed(variant, 2, 2);
    const float along = 1.0f - smooth(0.0f, tail, std::fabs(v));
    return (1.0f - smooth(0.04f, 0.18f, std::fabs(u))) * along;
}

float stageCoverage(uint32_t cell, float u, float v, uint32_t stage) {
    const uint32_t variant = stage * 64u + cell;
    switch (cell / 16) {
    case 0: return lumpyPuff(u, v, variant);
    case 1: return spark(u, v, variant);
    case 2: return muzzleFlash(u * (0.8f + 0.4f * hashed(variant, 3, 3)), v, static_cast<int>(cell % 4));
    default: return dot(u, v) * (0.6f + 0.4f * hashed(variant, 4, 4));
    }
}

bool drawAtlas(const std::string& path, int stage = 1) {
    d3dximage::Image image;
    if (!image.create(d3dximage::ImageType::Texture, d3dximage::SurfaceFormat::A8R8G8B8, kEdge, kEdge, 1, 1))
        return false;
    uint8_t* texels = image.levelData(0, 0);
    for (uint32_t y = 0; y < kEdge; ++y) {
        for (uint32_t x = 0; x < kEdge; ++x) {
            const uint32_t cell = (y / kCellEdge) * kCells + x / kCellEdge;
            const float u = (static_cast<float>(x % kCellEdge) + 0.5f) / kCellEdge * 2.0f - 1.0f;
            const float v = (static_cast<float>(y % kCellEdge) + 0.5f) / kCellEdge * 2.0f - 1.0f;
            // A cell's rim stays clear, so linear filtering never takes in a neighbour.
            const float rim = (x % kCellEdge == 0 || y % kCellEdge == 0 || x % kCellEdge == kCellEdge - 1 ||
                               y % kCellEdge == kCellEdge - 1)
                                  ? 0.0f
                                  : 1.0f;
            const float coverage =
                stage == 1 ? cellCoverage(cell, u, v) : stageCoverage(cell, u, v, static_cast<uint32_t>(stage));
            const float a = std::clamp(coverage * rim, 0.0f, 1.0f);
            media_image::putTexel(texels + 4 * (y * kEdge + x), 255, 255, 255,
                                  static_cast<uint8_t>(std::lround(a * 255.0f)));
        }
    }
    return media_image::save(kProgram, image, d3dximage::ImageFileFormat::PNG, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <particles folder>\n", kProgram);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = drawAtlas(folder + "/particles_atlas.png");
    for (int stage : {0, 2, 3})
        ok = ok && drawAtlas(folder + "/particles_atlas_" + std::to_string(stage) + ".png", stage);
    return ok ? 0 : 1;
}
