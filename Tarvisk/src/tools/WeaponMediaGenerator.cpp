// Draws the weapons' textures (a bullet hole with its normal map, a scorch
// mark, a tracer streak and a trail puff) and writes the weapon event node
// file of the demo: three weapon nodes (gatling, homing rocket, sniper). The
// same bytes come out of every run, so the output is committed and a test
// compares it.
//
//     WeaponMediaGenerator <weapons folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Scene/EventNodeScene.h"
#include "MediaImageFile.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"

namespace {
constexpr const char* kProgram = "WeaponMediaGenerator";
constexpr uint32_t kEdge = 64;

// A picture of kEdge by kEdge drawn by a function of (u, v) in [-1, 1]^2 giving straight RGBA in [0, 1].
template <class Shade>
bool draw(const std::string& path, Shade shade) {
    d3dximage::Image image;
    uint8_t* texels = media_image::newTexture(image, kEdge, kEdge);
    if (!texels) return false;
    for (uint32_t y = 0; y < kEdge; ++y) {
        for (uint32_t x = 0; x < kEdge; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / kEdge * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / kEdge * 2.0f - 1.0f;
            float rgba[4];
            shade(u, v, rgba);
            uint8_t out[4];
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<uint8_t>(std::lround(std::clamp(rgba[c], 0.0f, 1.0f) * 255.0f));
            media_image::putTexel(texels + 4 * (y * kEdge + x), out[0], out[1], out[2], out[3]);
        }
    }
    return media_image::save(kProgram, image, d3dximage::ImageFileFormat::PNG, path);
}

float smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A dark crater with a lighter torn rim.
void bulletHole(float u, float v, float* rgba) {
    const float r = std::sqrt(u * u + v * v);
    const float crater = 1.0f - smooth(0.18f, 0.28f, r);
    const float rim = smooth(0.2f, 0.3f, r) * (1.0f - smooth(0.35f, 0.6f, r));
    const float grey = 0.08f * crater + 0.45f * rim;
    rgba[0] = rgba[1] = rgba[2] = grey;
    rgba[3] = std::max(crater, rim * 0.8f);
}

// The crater's slope as a tangent-space normal.
void bulletHoleNormal(float u, float v, float* rgba) {
    const float r = std::sqrt(u * u + v * v);
    const float slope = (r > 0.0f && r < 0.6f) ? std::sin(r / 0.6f * 3.14159265f) * 0.6f : 0.0f;
    const float nx = r > 0.0f ? -u / r * slope : 0.0f, ny = r > 0.0f ? -v / r * slope : 0.0f;
    const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
    rgba[0] = nx * 0.5f + 0.5f;
    rgba[1] = ny * 0.5f + 0.5f;
    rgba[2] = nz * 0.5f + 0.5f;
    rgba[3] = 1.0f;
}

// Soot fading out in uneven rings.
void scorch(float u, float v, float* rgba) {
    const float r = std::sqrt(u * u + v * v);
    const float ring = 0.85f + 0.15f * std::sin(std::atan2(v, u) * 7.0f);
    const float soot = 1.0f - smooth(0.2f, 0.95f * ring, r);
    rgba[0] = 0.1f * soot;
    rgba[1] = 0.08f * soot;
    rgba[2] = 0.06f * soot;
    rgba[3] = soot;
}

// A hot white core along u, warm at its edges.
void tracer(float u, float v, float* rgba) {
    const float across = std::exp(-v * v * 40.0f);
    const float along = 1.0f - smooth(0.6f, 1.0f, std::fabs(u));
    const float core = std::exp(-v * v * 200.0f);
    rgba[0] = 1.0f;
    rgba[1] = 0.75f + 0.25f * core;
    rgba[2] = 0.35f + 0.65f * core;
    rgba[3] = across * along;
}

// A soft round puff.
void trail(float u, float v, float* rgba) {
    const float r2 = u * u + v * v;
    rgba[0] = rgba[1] = rgba[2] = 1.0f;
    rgba[3] = std::exp(-r2 * 3.0f) * (1.0f - smooth(0.8f, 1.0f, std::sqrt(r2)));
}

bool writeNodes(const std::string& path) {
    struct Node {
        const char* name;
        const char* particle;
        const char* weapon;
        float seconds;
        float bullet_life;
    };
    const Node nodes[] = {{"gatling", "", "weapons/gatling.settings", 5.0f, -1.0f},
                          {"homing rocket", "", "weapons/homing_rocket.settings", 5.0f, -1.0f},
                          {"sniper", "", "weapons/sniper.settings", 5.0f, 0.5f}};
    EventNodeScene scene;
    scene.setSceneName("weapons");
    for (const Node& n : nodes) {
        auto* node = new FxEvent();
        node->setEventName(n.name);
        node->setWeaponFile(n.weapon);
        node->setDurationSecs(n.seconds);
        node->setBulletLife(n.bullet_life);
        if (!scene.addNode(node, true)) {
            delete node;
            return false;
        }
    }
    ByteWriter writer;
    if (!scene.serialize(writer)) return false;
    const uint8_t* data = writer.getBuffer();
    return media_image::writeFile(kProgram, path, std::vector<uint8_t>(data, data + writer.getBufferSize()));
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <weapons folder>\n", kProgram);
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    const std::string folder = argv[1];
    const bool ok = draw(folder + "/bullet_hole.png", bulletHole) &&
                    draw(folder + "/bullet_hole_n.png", bulletHoleNormal) && draw(folder + "/scorch.png", scorch) &&
                    draw(folder + "/tracer.png", tracer) && draw(folder + "/trail.png", trail) &&
                    writeNodes(folder + "/weapon_nodes.evn");
    return ok ? 0 : 1;
}
