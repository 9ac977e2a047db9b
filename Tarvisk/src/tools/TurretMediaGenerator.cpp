// Draws the turrets' laser beam texture and writes the rail turret's path
// file: one spline, "rail_1", an S-bend of 40 units through the yard. The
// same bytes come out of every run, so the output is committed and a test
// compares it.
//
//     TurretMediaGenerator <turrets folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Core/FileIO/DefaultIOInterface.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/IOInterfaceMappingDesc.h"
#include "Core/Kernel/Log.h"
#include "Engine/Path3DManager.h"
#include "MediaImageFile.h"

namespace {
constexpr const char* kProgram = "TurretMediaGenerator";
// The beam is drawn across its width (u) and along its length (v).
constexpr uint32_t kBeamWidth = 16;
constexpr uint32_t kBeamLength = 64;
constexpr int kRailPoints = 9;
constexpr float kRailLength = 40.0f;
constexpr float kRailBend = 3.0f;

// A white-hot core fading to a soft glow at the edges; the beam's colour comes
// from the laser colour, so the texture stays neutral. A slow ripple along the
// length keeps the scrolled beam from looking flat.
bool drawBeam(const std::string& path) {
    d3dximage::Image image;
    if (!image.create(d3dximage::ImageType::Texture, d3dximage::SurfaceFormat::A8R8G8B8, kBeamWidth, kBeamLength, 1, 1))
        return false;
    uint8_t* texels = image.levelData(0, 0);
    for (uint32_t y = 0; y < kBeamLength; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) / kBeamLength;
        const float ripple = 0.9f + 0.1f * std::cos(v * 6.2831853f * 2.0f);
        for (uint32_t x = 0; x < kBeamWidth; ++x) {
            const float u = std::fabs((static_cast<float>(x) + 0.5f) / kBeamWidth * 2.0f - 1.0f);
            const float core = std::exp(-u * u * 18.0f);
            const float glow = std::exp(-u * u * 3.0f) * 0.6f;
            const float alpha = std::clamp((core + glow) * ripple, 0.0f, 1.0f);
            const auto level = static_cast<uint8_t>(std::lround(std::clamp(0.6f + 0.4f * core, 0.0f, 1.0f) * 255.0f));
            media_image::putTexel(texels + 4 * (y * kBeamWidth + x), level, level, level,
                                  static_cast<uint8_t>(std::lround(alpha * 255.0f)));
        }
    }
    return media_image::save(kProgram, image, d3dximage::ImageFileFormat::PNG, path);
}

// Along +z with a sideways S-bend, at a height of 2 units; times run 0 to 1.
bool writeRail(const std::string& path) {
    IOEngine::createInstance();
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
    IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", plain, 0));
    ref_ptr<Path3DManager> paths(new Path3DManager());
    paths->createPath("rail_1");
    ref_ptr<Path> rail = paths->getPath("rail_1");
    for (int i = 0; i < kRailPoints; ++i) {
        const float t = static_cast<float>(i) / (kRailPoints - 1);
        const float side = kRailBend * std::sin(t * 6.2831853f);
        rail->addControlPoint(Point3D(side, 2.0f, t * kRailLength), t, "way_" + std::to_string(i));
    }
    if (!paths->writePath3DFile(path)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, path.c_str());
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <turrets folder>\n", kProgram);
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    const std::string folder = argv[1];
    const bool ok = drawBeam(folder + "/laser_beam.png") && writeRail(folder + "/rail_turret.pth");
    return ok ? 0 : 1;
}
