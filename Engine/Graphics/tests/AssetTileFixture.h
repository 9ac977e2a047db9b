// The fixture of the tile tests: a tile session of its own in a temporary
// folder, the eye rays of the tile's pixels, where they meet the sphere, and
// the sphere's pixels against the light formula (colour x (sun + ambient)).
#pragma once

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "Graphics/tests/AssetTileRender.h"
#include "TestSupport/TempFolder.h"

namespace asset_tiles {

// The checkout, whose Korvane and Tarvisk media the sessions map.
inline std::string tileMediaRoot() { return std::string(TARVISK_TEST_SOURCE_DIR) + "/../.."; }

// The eye ray through a pixel centre of the tile.
inline Point3D pixelRay(const TileView& view, int x, int y) {
    Point3D forward = view.look_at - view.eye;
    forward.normalize();
    Point3D side = Point3D(0, 1, 0).cross(forward * -1.0f);
    side.normalize();
    const Point3D up = (forward * -1.0f).cross(side);
    const float tanHalf = std::tan(TileView::kFieldOfView * 0.5f * 3.14159265f / 180.0f);
    const float nx = (x + 0.5f) / TileView::kSize * 2.0f - 1.0f;
    const float ny = 1.0f - (y + 0.5f) / TileView::kSize * 2.0f;
    Point3D d = forward + side * (nx * tanHalf) + up * (ny * tanHalf);
    d.normalize();
    return d;
}

// Pixels this close (in the ray's discriminant) to the silhouette are left out by default: there a rasterised
// and a traced edge disagree.
inline constexpr float kSphereMargin = 0.02f;

// A sphere of the tile, the unit sphere at the origin unless told otherwise.
struct TileSphere {
    Point3D centre{0.0f, 0.0f, 0.0f};
    float radius = 1.0f;
};

// The nearest hit of the ray on the sphere, off its silhouette by the margin; the unit normal there (on the
// unit sphere at the origin, the hit itself). When given, discriminant receives the ray's discriminant, which
// tells a ray that misses the sphere by a margin.
inline bool hitSphere(const Point3D& eye, const Point3D& dir, Point3D& normal, float margin = kSphereMargin,
                      const TileSphere& sphere = TileSphere(), float* discriminant = nullptr) {
    const Point3D o = eye - sphere.centre;
    const float b = o.dot(dir);
    const float c = o.dot(o) - sphere.radius * sphere.radius;
    const float disc = b * b - c;
    if (discriminant) *discriminant = disc;
    if (disc < margin) return false;
    normal = (o + dir * (-b - std::sqrt(disc))) / sphere.radius;
    return true;
}

// Writes the tile as a PNG named after it into the folder the environment variable names, when it names one.
inline void dumpTile(const char* variable, const std::string& name, const TileImage& image) {
    if (const char* folder = std::getenv(variable)) {
        const std::string path = std::string(folder) + "/" + name + ".png";
        stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4);
    }
}

// Each test owns its session and folder; the effect type is back to forward after it.
class TileTest : public ::testing::Test {
protected:
    void TearDown() override {
        session_.reset();
        Effect::setEffectType(Effect::TT_FORWARD);
    }

    // A new session of the mode with the effects the callback registers, the earlier one ended first (two
    // sessions would share the folder); false, with the reason on stderr, when it does not run on the device.
    bool startSession(bool deferred, const std::function<void()>& registerEffects) {
        session_.reset();
        session_ = std::make_unique<TileSession>(deferred, folder_.root() / "tiles", registerEffects, tileMediaRoot());
        if (!session_->ok()) {
            std::fprintf(stderr, "no tile session: %s\n", session_->failure().c_str());
            return false;
        }
        return true;
    }

    // The mean error of the unit sphere's pixels against colour x (sun + ambient), plus the unlit emissive
    // share; the pixels compared. The deferred lighting pass draws the ambient light only for a frame without
    // sun or camera light, so a deferred tile has none.
    float sphereError(const TileImage& image, const Point3D& colour, float emissive, int& pixels) const {
        const Point3D toSun = session_->toSun();
        TileLighting light = session_->lighting();
        if (session_->isDeferred()) light.ambient = Point3D(0, 0, 0);
        float sum = 0.0f;
        pixels = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                Point3D n;
                if (!hitSphere(session_->view().eye, pixelRay(session_->view(), x, y), n)) continue;
                const float cosine = std::fmax(0.0f, n.dot(toSun));
                const Point3D got = image.at(x, y);
                float error = 0.0f;
                for (int c = 0; c < 3; ++c) {
                    const float expected = colour[c] * (light.sun_colour[c] * cosine + light.ambient[c] + emissive);
                    error += std::fabs(got[c] - std::fmin(expected, 1.0f));
                }
                sum += error / 3.0f;
                ++pixels;
            }
        }
        return pixels ? sum / pixels : 1.0f;
    }

    TempFolder folder_;
    std::unique_ptr<TileSession> session_;
};

}  // namespace asset_tiles
