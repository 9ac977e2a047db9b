// The particle frame both benchmark sides draw at 1280 x 720: 50,000 soft
// smoke sprites in 100 batches of alternating textures and 5,000 glowing
// sparks in 10 batches, in front of a scene whose depth stands 25 units
// away, so the sprites near it fade and those behind it vanish. The eye is
// at the origin looking down +z, so the sprites' centres are in view space.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace particle_scene {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kFieldOfViewDegrees = 60.0f;
// The planes the soft technique decodes the scene depth with when no viewport camera is set.
constexpr float kNear = 0.1f;
constexpr float kFar = 1000.0f;

constexpr int kSoftBatches = 100;
constexpr int kSoftPerBatch = 500;
constexpr int kGlowBatches = 10;
constexpr int kGlowPerBatch = 500;
// The engine keeps this many batches in one vertex buffer.
constexpr int kBatchesPerBuffer = 50;
constexpr int kVerticesPerSprite = 4;
// Position (3), corner offset and atlas coordinates (4), colour (4).
constexpr int kFloatsPerVertex = 11;

// The scene's depth as an 8-bit plane keeps it: 254/255 is about 25 units away at these planes.
constexpr float kSceneDepth = 254.0f / 255.0f;
constexpr float kBackground[3] = {0.18f, 0.22f, 0.30f};
constexpr float kAmbient[3] = {0.25f, 0.25f, 0.28f};
constexpr float kDiffuse[3] = {0.60f, 0.50f, 0.40f};

constexpr int kTextureSide = 64;
enum TextureKind { kSmoke = 0, kDenseSmoke = 1, kSpark = 2, kTextureKinds = 3 };

// The texture each batch binds: the soft batches alternate two smokes, the glow ones take the spark.
inline TextureKind softTexture(int batch) { return batch % 2 == 0 ? kSmoke : kDenseSmoke; }

// A grey puff whose alpha falls off from the middle: the same bytes in either channel order.
inline std::vector<std::uint8_t> textureTexels(TextureKind kind) {
    std::vector<std::uint8_t> texels(static_cast<size_t>(kTextureSide * kTextureSide * 4));
    const float grey = kind == kSpark ? 1.0f : (kind == kSmoke ? 0.85f : 0.65f);
    const float power = kind == kSpark ? 3.0f : (kind == kSmoke ? 1.0f : 0.6f);
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float u = (x + 0.5f) / kTextureSide * 2.0f - 1.0f, v = (y + 0.5f) / kTextureSide * 2.0f - 1.0f;
            const float reach = std::fmax(0.0f, 1.0f - std::sqrt(u * u + v * v));
            std::uint8_t* t = &texels[static_cast<size_t>((y * kTextureSide + x) * 4)];
            t[0] = t[1] = t[2] = static_cast<std::uint8_t>(grey * 255.0f + 0.5f);
            t[3] = static_cast<std::uint8_t>(std::pow(reach, power) * 255.0f + 0.5f);
        }
    }
    return texels;
}

// The vertices of every sprite, soft batches first, then the glow batches, four corners a sprite.
inline std::vector<float> spriteVertices() {
    const int sprites = kSoftBatches * kSoftPerBatch + kGlowBatches * kGlowPerBatch;
    std::vector<float> out;
    out.reserve(static_cast<size_t>(sprites) * kVerticesPerSprite * kFloatsPerVertex);
    std::mt19937 rng(50);
    std::uniform_real_distribution<float> across(-1.0f, 1.0f), depth(8.0f, 30.0f), unit(0.0f, 1.0f);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int s = 0; s < sprites; ++s) {
        const bool glow = s >= kSoftBatches * kSoftPerBatch;
        const float z = depth(rng);
        // Spread over the view at its distance.
        const float x = across(rng) * z, y = across(rng) * 0.55f * z;
        const float half = glow ? 0.22f : 0.12f;
        const std::array<float, 4> colour =
            glow ? std::array<float, 4>{1.0f, 0.6f + 0.4f * unit(rng), 0.3f, 0.8f}
                 : std::array<float, 4>{0.8f + 0.2f * unit(rng), 0.8f + 0.2f * unit(rng), 0.8f + 0.2f * unit(rng),
                                        0.3f + 0.6f * unit(rng)};
        for (const auto& c : corners) {
            const float v[kFloatsPerVertex] = {
                x,         y,         z,         c[0] * half, c[1] * half, c[0] * 0.5f + 0.5f, c[1] * 0.5f + 0.5f,
                colour[0], colour[1], colour[2], colour[3]};
            out.insert(out.end(), v, v + kFloatsPerVertex);
        }
    }
    return out;
}

// Direct3D's left-handed perspective, rows as the effect's registers hold them.
inline std::array<float, 16> projectionRows() {
    const float y = 1.0f / std::tan(kFieldOfViewDegrees * 0.5f * 3.14159265358979f / 180.0f);
    const float x = y / (static_cast<float>(kWidth) / kHeight);
    const float q = kFar / (kFar - kNear);
    return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, q, 1, 0, 0, -kNear * q, 0};
}

}  // namespace particle_scene
