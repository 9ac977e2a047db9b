// Draws the particle atlas of the weapons' stage: 8 by 8 cells of 32 pixels,
// white shapes in their alpha (the particles' colours tint them). Cell 0 is a
// soft billowing smoke puff (smoke, and the tracer stretched along its
// flight), cell 1 a thin drifting dust cloud, cell 2 a flickering flame tongue,
// cell 3 a burst of spray droplets in a faint mist, cells 16 to 19 four shapes
// of the directional muzzle flash (a hot core with soft tongues), cell 24 the
// round glow of a trail head and cell 25 a thin tracer streak with a soft
// halo; every other cell holds a smaller soft dot. Every shape fades to nothing
// before its cell's rim, so no sprite shows a hard edge or its square. The
// stretched quads run their length along the cell's v axis and their width
// along u. The same bytes come out of every run, so the output is committed and
// a test compares it.
//
// The atlases of stages 0, 2 and 3 hold families of eight variants per pair
// of rows: billowing puffs (cells 0 to 15), sparks with a hot head and a
// fading tail (16 to 31), flame tongues (32 to 47) and soft dots (48 to 63);
// each stage draws its own variants.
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
constexpr float kTwoPi = 6.2831853f;

float smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A value in [0, 1) from a cell, a variant and a number: the same on every run.
float hashed(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 73856093u ^ b * 19349663u ^ c * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    h *= 0x27d4eb2du;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFu) / 65536.0f;
}

// Smooth value noise on a unit lattice, and four octaves of it (0 to 1).
float valueNoise(float x, float y, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<uint32_t>(static_cast<int32_t>(fx) + 4096);
    const auto iy = static_cast<uint32_t>(static_cast<int32_t>(fy) + 4096);
    const float tx = smooth(0.0f, 1.0f, x - fx), ty = smooth(0.0f, 1.0f, y - fy);
    const float a = hashed(ix, iy, seed), b = hashed(ix + 1, iy, seed);
    const float c = hashed(ix, iy + 1, seed), d = hashed(ix + 1, iy + 1, seed);
    const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float fbm(float x, float y, uint32_t seed) {
    float total = 0.0f, weight = 0.5f, scale = 1.0f;
    for (uint32_t octave = 0; octave < 4; ++octave) {
        total += weight * valueNoise(x * scale, y * scale, seed * 7u + octave);
        weight *= 0.5f;
        scale *= 2.0f;
    }
    return total / 0.9375f;
}

// Coverage of a cell at (u, v) in [-1, 1]^2, v along a stretched particle's length.

// A round cloud of smoke: its rim pushed in and out by billows, denser inside in lumps, fading softly outward.
float smokePuff(float u, float v, uint32_t variant) {
    const float r = std::sqrt(u * u + v * v);
    const float ox = 10.0f * hashed(variant, 5, 5), oy = 10.0f * hashed(variant, 6, 6);
    const float billow = fbm(u * 2.2f + ox, v * 2.2f + oy, variant + 11u);
    const float rim = 0.62f + 0.3f * (billow - 0.5f);
    const float body = 1.0f - smooth(rim * 0.25f, rim + 0.28f, r);
    const float lumps = 0.55f + 0.45f * fbm(u * 4.0f + oy, v * 4.0f + ox, variant + 23u);
    return body * lumps * (1.0f - smooth(0.85f, 0.97f, r));
}

// Dust: a thin, wide haze in streaks, never dense.
float dust(float u, float v, uint32_t variant) {
    const float r = std::sqrt(u * u + v * v);
    const float streaks = fbm(u * 1.5f + 3.0f, v * 3.5f + 1.0f, variant + 31u);
    const float haze = 1.0f - smooth(0.15f, 0.9f, r);
    return 0.55f * haze * smooth(0.25f, 0.8f, streaks) * (1.0f - smooth(0.88f, 0.97f, r));
}

// Wide and rounded at the muzzle end (v = 1), narrowing to a flickering, forked point ahead; hottest along its
// axis.
float flame(float u, float v, uint32_t variant) {
    const float along = (v + 1.0f) * 0.5f;
    const float seed = 5.0f * hashed(variant, 7, 7);
    const float sway = fbm(along * 2.5f + seed, 0.5f, variant + 41u) - 0.5f;
    const float tongues = fbm(along * 6.0f + seed, u * 3.0f + seed, variant + 43u);
    const float centre = u + 0.45f * sway * (1.0f - along);
    const float half = (0.05f + 0.62f * along) * (0.8f + 0.4f * tongues);
    const float width = 1.0f - smooth(half * 0.1f, half * 1.15f, std::fabs(centre));
    const float core = 1.0f - smooth(0.0f, half * 0.8f, std::fabs(centre));
    const float tip = smooth(0.0f, 0.45f, along + 0.25f * (tongues - 0.5f));
    const float base = 1.0f - smooth(0.75f, 0.95f, std::sqrt(u * u * 0.6f + along * along));
    return std::clamp((0.65f * width + 0.35f * core) * tip * base, 0.0f, 1.0f);
}

// A burst of droplets flung out from the middle, each a soft round drop, in a faint mist.
float spray(float u, float v, uint32_t variant) {
    const float r = std::sqrt(u * u + v * v);
    float cover = 0.3f * (1.0f - smooth(0.05f, 0.8f, r));
    for (uint32_t drop = 0; drop < 9; ++drop) {
        const float angle = kTwoPi * hashed(variant, drop, 8);
        const float reach = 0.65f * std::sqrt(hashed(variant, drop, 9));
        const float size = 0.14f + 0.1f * hashed(variant, drop, 10) * (1.0f - reach);
        const float du = u - reach * std::cos(angle), dv = v - reach * std::sin(angle);
        cover = std::max(cover, 1.0f - smooth(0.0f, size * 1.3f, std::sqrt(du * du + dv * dv)));
    }
    return cover * (1.0f - smooth(0.85f, 0.97f, r));
}

// A hot core along the axis with soft, rounded side tongues; the shape number moves the tongues.
float muzzleFlash(float u, float v, int shape) {
    const float teeth = 2.0f + 0.5f * static_cast<float>(shape);
    const float jag = 0.5f + 0.5f * std::cos((v + 1.0f) * teeth * 3.14159265f + static_cast<float>(shape));
    const float taper = 1.0f - smooth(0.3f, 0.95f, std::fabs(v));
    const float half = (0.25f + 0.3f * jag) * taper;
    const float body = (1.0f - smooth(0.0f, half + 0.15f, std::fabs(u))) * taper;
    const float core = (1.0f - smooth(0.0f, 0.3f, std::fabs(u))) * (1.0f - smooth(0.3f, 0.9f, std::fabs(v)));
    const float r = std::sqrt(u * u + v * v);
    return std::max(body * 0.7f, core) * (1.0f - smooth(0.8f, 0.97f, r));
}

float glow(float u, float v) {
    const float r = std::sqrt(u * u + v * v);
    return std::max(1.0f - smooth(0.0f, 0.35f, r), 0.6f * (1.0f - smooth(0.2f, 0.95f, r)));
}

// A thin bright line with a soft halo, fading at both ends.
float streak(float u, float v) {
    const float ends = 1.0f - smooth(0.6f, 0.95f, std::fabs(v));
    const float line = 1.0f - smooth(0.05f, 0.25f, std::fabs(u));
    const float halo = 0.35f * (1.0f - smooth(0.1f, 0.6f, std::fabs(u)));
    return std::max(line, halo) * ends;
}

float dot(float u, float v) { return 1.0f - smooth(0.2f, 0.6f, std::sqrt(u * u + v * v)); }

float cellCoverage(uint32_t cell, float u, float v) {
    switch (cell) {
    case 0: return smokePuff(u, v, 0);
    case 1: return dust(u, v, 1);
    case 2: return flame(u, v, 2);
    case 3: return spray(u, v, 3);
    case 16:
    case 17:
    case 18:
    case 19: return muzzleFlash(u, v, static_cast<int>(cell - 16));
    case 24: return glow(u, v);
    case 25: return streak(u, v);
    default: return dot(u, v);
    }
}

// A hot bright point with a streak fading out along v both ways (the particle's motion smears it), and a soft
// glow round the point.
float spark(float u, float v, uint32_t variant) {
    const float tail = 0.65f + 0.3f * hashed(variant, 2, 2);
    const float fade = 1.0f - smooth(0.0f, tail, std::fabs(v));
    const float line = (1.0f - smooth(0.02f, 0.08f + 0.06f * fade, std::fabs(u))) * fade;
    const float r = std::sqrt(u * u + v * v);
    return std::max(line, 0.45f * (1.0f - smooth(0.0f, 0.32f, r))) * (1.0f - smooth(0.85f, 0.97f, r));
}

float stageCoverage(uint32_t cell, float u, float v, uint32_t stage) {
    const uint32_t variant = stage * 64u + cell;
    switch (cell / 16) {
    case 0: return smokePuff(u, v, variant);
    case 1: return spark(u, v, variant);
    case 2: return flame(u * (0.8f + 0.4f * hashed(variant, 3, 3)), v, variant);
    default: return dot(u, v) * (0.6f + 0.4f * hashed(variant, 4, 4));
    }
}

bool drawAtlas(const std::string& path, int stage = 1) {
    d3dximage::Image image;
    uint8_t* texels = media_image::newTexture(image, kEdge, kEdge);
    if (!texels) return false;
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
            // Whatever a shape reaches, it fades out before the cell's edge, so no square ever shows.
            const float edge = 1.0f - smooth(0.78f, 0.9f, std::max(std::fabs(u), std::fabs(v)));
            const float a = std::clamp(coverage * rim * edge, 0.0f, 1.0f);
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
