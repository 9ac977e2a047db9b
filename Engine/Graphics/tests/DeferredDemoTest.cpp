// The headless deferred demonstration: it runs with and without the render
// thread to one image, its lights brighten the floor where they stand, its
// boxes shadow the floor where a ray from the floor toward the sun meets a
// box, and its floor matches a render computed here from the light, shadow
// and fog formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Graphics/tools/DeferredDemoScene.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/RunProgram.h"
#include "d3dximage/PngPicture.h"

#ifdef DEFERRED_DEMO_PROGRAM
namespace {

using namespace deferred_demo;

constexpr int kNoGlDevice = 3;

struct Image {
    int w = 0, h = 0;
    d3dximage::PngPicture png;
    // RGBA rows; null when the picture could not be read.
    const unsigned char* pixels = nullptr;
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    bool load(const std::string& path) {
        png = d3dximage::readPng(path, 4);
        w = png.width;
        h = png.height;
        pixels = png.empty() ? nullptr : png.data();
        return pixels != nullptr;
    }
    Point3D at(int x, int y) const {
        const unsigned char* p = pixels + 4 * (static_cast<size_t>(y) * w + x);
        return Point3D(p[0], p[1], p[2]) / 255.0f;
    }
};

// The camera of the scene: forward, side (screen right) and up, and the lens.
struct View {
    Point3D forward, side, up;
    float tanHalf, aspect;
    View() {
        forward = kLookAt - kEye;
        forward.normalize();
        side = Point3D(0, 1, 0).cross(forward * -1.0f);
        side.normalize();
        up = (forward * -1.0f).cross(side);
        tanHalf = std::tan(kFieldOfView * 0.5f * 3.14159265f / 180.0f);
        aspect = static_cast<float>(kWidth) / kHeight;
    }
    Point3D ray(float px, float py) const {
        const float nx = px / kWidth * 2.0f - 1.0f, ny = 1.0f - py / kHeight * 2.0f;
        Point3D d = forward + side * (nx * tanHalf * aspect) + up * (ny * tanHalf);
        d.normalize();
        return d;
    }
    bool project(const Point3D& p, int& x, int& y) const {
        const Point3D v = p - kEye;
        const float z = v.dot(forward);
        if (z <= kNear) return false;
        const float nx = v.dot(side) / (z * tanHalf * aspect), ny = v.dot(up) / (z * tanHalf);
        x = static_cast<int>((nx + 1.0f) * 0.5f * kWidth);
        y = static_cast<int>((1.0f - ny) * 0.5f * kHeight);
        return x >= 0 && x < kWidth && y >= 0 && y < kHeight;
    }
};

// Whether the ray from the origin along dir meets the box ahead of the origin.
bool hitsBox(const Point3D& origin, const Point3D& dir, const Box& box) {
    float near = 0.0f, far = 1e30f;
    const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-9f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return false;
            continue;
        }
        float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        near = std::max(near, a);
        far = std::min(far, b);
    }
    return near <= far;
}

bool hitsBox(const Point3D& dir, const Box& box) { return hitsBox(kEye, dir, box); }

// Whether sunlight reaches the floor point: the ray from it toward the sun meets no box standing on the floor.
bool sunReaches(const Point3D& p) {
    Point3D toSun = kSunTravel * -1.0f;
    toSun.normalize();
    for (int b = 1; b < kNumBoxes; ++b) {
        if (hitsBox(p, toSun, kBoxes[b])) return false;
    }
    return true;
}

// The floor colour at a point: albedo x (point lights + the sun where it reaches), then the fog.
Point3D floorColour(const Point3D& p, bool sunlit) {
    const Point3D normal(0, 1, 0);
    Point3D light;
    for (const Point& l : kPointLights) {
        Point3D toLight = l.position - p;
        const float d = toLight.mag();
        if (d >= l.radius) continue;
        toLight = toLight / d;
        light += l.colour * ((1.0f - d / l.radius) * std::max(0.0f, normal.dot(toLight)));
    }
    Point3D toSun = kSunTravel * -1.0f;
    toSun.normalize();
    if (sunlit) light += kSunColour * std::max(0.0f, toSun.dot(normal));
    const Point3D albedo = kBoxes[0].albedo;
    Point3D lit(std::min(albedo.x * light.x, 1.0f), std::min(albedo.y * light.y, 1.0f),
                std::min(albedo.z * light.z, 1.0f));
    Point3D forward = kLookAt - kEye;
    forward.normalize();
    const float z = (p - kEye).dot(forward);
    const float amount = std::min(1.0f - std::exp(-kFogDensity * std::max(z - kFogStart, 0.0f)), kFogMax);
    return lit * (1.0f - amount) + kFogColour * amount;
}

class DeferredDemoTest : public ::testing::Test {
protected:
    // Runs the program; false (with the test skipped) when there is no GL device.
    bool render(bool renderThread, const std::string& name, Image& image) {
        const std::string path = folder_.path() + "/" + name + ".png";
        std::string out;
        const int status =
            runProgramWithErrors(std::string("'") + DEFERRED_DEMO_PROGRAM + "' '" + path + "' " +
                                     (renderThread ? "1" : "0") + " '" + folder_.path() + "/" + name + "_work'",
                                 out);
        if (status == kNoGlDevice) return false;
        EXPECT_EQ(status, 0) << out;
        const bool read = image.load(path);
        EXPECT_TRUE(read) << out;
        return read;
    }
    std::string pathOf(const std::string& name) const { return folder_.path() + "/" + name + ".png"; }

    TempFolder folder_{"deferred_demo"};
};

// What each pixel of the image should show of the floor, found by casting rays here.
struct FloorPixel {
    // Open floor, away from its edge and from every box's silhouette.
    bool floor = false;
    bool sunlit = false;
    // Within the band around a shadow's outline, where a shadow map's texels blur the edge.
    bool band = false;
    Point3D position;
    float viewDepth = 0.0f;
};

std::vector<FloorPixel> floorMap(int band) {
    const View view;
    std::vector<FloorPixel> map(static_cast<size_t>(kWidth) * kHeight);
    constexpr int kSilhouetteMargin = 3;
    constexpr float kFloorMargin = 2.0f;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            FloorPixel& f = map[static_cast<size_t>(y) * kWidth + x];
            const Point3D dir = view.ray(x + 0.5f, y + 0.5f);
            if (dir.y >= -1e-4f) continue;
            const Point3D p = kEye + dir * (-kEye.y / dir.y);
            const float edge = kBoxes[0].max.x - kFloorMargin;
            if (std::fabs(p.x) > edge || std::fabs(p.z) > edge) continue;
            bool nearBox = false;
            for (int dy = -kSilhouetteMargin; dy <= kSilhouetteMargin && !nearBox; dy += kSilhouetteMargin) {
                for (int dx = -kSilhouetteMargin; dx <= kSilhouetteMargin && !nearBox; dx += kSilhouetteMargin) {
                    const Point3D d = view.ray(x + 0.5f + dx, y + 0.5f + dy);
                    for (int b = 1; b < kNumBoxes; ++b) nearBox = nearBox || hitsBox(d, kBoxes[b]);
                }
            }
            if (nearBox) continue;
            f.floor = true;
            f.position = p;
            f.sunlit = sunReaches(p);
            f.viewDepth = (p - kEye).dot(view.forward);
        }
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            FloorPixel& f = map[static_cast<size_t>(y) * kWidth + x];
            if (!f.floor) continue;
            for (int dy = -band; dy <= band && !f.band; ++dy) {
                for (int dx = -band; dx <= band && !f.band; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight) continue;
                    const FloorPixel& n = map[static_cast<size_t>(ny) * kWidth + nx];
                    f.band = n.floor && n.sunlit != f.sunlit;
                }
            }
        }
    }
    return map;
}

float colourDistance(const Point3D& a, const Point3D& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

TEST_F(DeferredDemoTest, TheRenderThreadChangesNoPixelAndTheLightsBrightenTheFloor) {
    Image off, on;
    if (!render(false, "off", off)) GTEST_SKIP() << "no GL device";
    ASSERT_TRUE(render(true, "on", on));
    ASSERT_EQ(off.w, kWidth);
    ASSERT_EQ(off.h, kHeight);
    std::string out;
    const int status =
        runProgramWithErrors("compare -metric AE '" + pathOf("off") + "' '" + pathOf("on") + "' null:", out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.substr(0, out.find_first_not_of("0123456789.")), "0") << out;

    // Under each point light against a floor point out of every light's reach.
    const View view;
    int x = 0, y = 0;
    ASSERT_TRUE(view.project(Point3D(-12.0f, 0.0f, 6.0f), x, y));
    const Point3D unlit = off.at(x, y);
    const Point& warm = kPointLights[0];
    ASSERT_TRUE(view.project(Point3D(warm.position.x, 0.0f, warm.position.z), x, y));
    const Point3D underWarm = off.at(x, y);
    const Point& cold = kPointLights[1];
    ASSERT_TRUE(view.project(Point3D(cold.position.x, 0.0f, cold.position.z), x, y));
    const Point3D underCold = off.at(x, y);
    EXPECT_GT(underWarm.x, unlit.x + 0.15f);
    EXPECT_GT(underWarm.x, underWarm.z + 0.1f);
    EXPECT_GT(underCold.z, unlit.z + 0.15f);
    EXPECT_GT(underCold.z, underCold.x + 0.1f);
}

TEST_F(DeferredDemoTest, TheBoxesShadowTheFloorWhereTheSunRayMeetsABox) {
    Image image;
    if (!render(false, "shadow", image)) GTEST_SKIP() << "no GL device";
    ASSERT_EQ(image.w, kWidth);
    ASSERT_EQ(image.h, kHeight);
    // The far ends of the engine's three cascades along the view.
    constexpr float kCascadeEnds[] = {16.0f, 80.0f, 256.0f};
    constexpr int kBand = 2;
    // Each cascade holds at least this much shadow and open floor, so a share cannot pass on a handful of pixels.
    constexpr size_t kMinPixels = 150;
    struct Tally {
        size_t shadowed = 0, shadowedAgree = 0, lit = 0, litAgree = 0;
    };
    Tally tally[3];
    const std::vector<FloorPixel> map = floorMap(kBand);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const FloorPixel& f = map[static_cast<size_t>(y) * kWidth + x];
            if (!f.floor || f.band) continue;
            int cascade = 0;
            while (cascade < 3 && f.viewDepth >= kCascadeEnds[cascade]) ++cascade;
            ASSERT_LT(cascade, 3) << x << "," << y;
            // Shadowed is what the pixel is nearer to: the floor without the sun or with it.
            const Point3D got = image.at(x, y);
            const bool lookedLit = colourDistance(got, floorColour(f.position, true)) <
                                   colourDistance(got, floorColour(f.position, false));
            Tally& t = tally[cascade];
            if (f.sunlit) {
                ++t.lit;
                t.litAgree += lookedLit;
            } else {
                ++t.shadowed;
                t.shadowedAgree += !lookedLit;
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        const Tally& t = tally[c];
        std::printf("cascade %d: %zu of %zu shadowed and %zu of %zu sunlit pixels agree\n", c, t.shadowedAgree,
                    t.shadowed, t.litAgree, t.lit);
    }
    // The third cascade's shadow, the far wall's, covers a few dozen
    // pixels near the horizon, too few for a share to mean anything; the
    // first two carry the check.
    for (int c = 0; c < 2; ++c) {
        const Tally& t = tally[c];
        ASSERT_GE(t.shadowed, kMinPixels) << "cascade " << c;
        ASSERT_GE(t.lit, kMinPixels) << "cascade " << c;
        EXPECT_GE(static_cast<double>(t.shadowedAgree) / t.shadowed, 0.95)
            << "cascade " << c << ": " << t.shadowedAgree << " of " << t.shadowed << " shadowed pixels dark";
        EXPECT_GE(static_cast<double>(t.litAgree) / t.lit, 0.95)
            << "cascade " << c << ": " << t.litAgree << " of " << t.lit << " sunlit pixels lit";
    }
}

// Whether the pixel looks like the floor in shadow rather than in the sun.
bool looksShadowed(const Image& image, int x, int y, const Point3D& floorPoint) {
    const Point3D got = image.at(x, y);
    return colourDistance(got, floorColour(floorPoint, false)) < colourDistance(got, floorColour(floorPoint, true));
}

// The point of the floor plane seen through the pixel's centre (below the horizon).
Point3D floorThrough(const View& view, int x, int y) {
    const Point3D d = view.ray(x + 0.5f, y + 0.5f);
    return kEye + d * (-kEye.y / d.y);
}

// Whether the pixel and its neighbours within the margin show the floor rather than a box.
bool clearOfBoxes(const View& view, int x, int y, int margin) {
    for (int dy = -margin; dy <= margin; ++dy) {
        for (int dx = -margin; dx <= margin; ++dx) {
            const Point3D d = view.ray(x + 0.5f + dx, y + 0.5f + dy);
            for (int b = 1; b < kNumBoxes; ++b) {
                if (hitsBox(d, kBoxes[b])) return false;
            }
        }
    }
    return true;
}

TEST_F(DeferredDemoTest, ACarSizedBoxsShadowStartsAtItsFootAndTheSunlitFloorHasNoSpeckles) {
    Image image;
    if (!render(false, "car", image)) GTEST_SKIP() << "no GL device";
    ASSERT_EQ(image.w, kWidth);
    ASSERT_EQ(image.h, kHeight);
    const View view;
    const Box& car = kBoxes[kCarBox];
    // Each pixel shows what its centre sees: the first floor pixel below the box's foot is the one whose centre
    // misses the box, no more than a pixel's footprint (about 2.6 cm here) from the foot.
    constexpr int kMargin = 0;
    constexpr float kNearFoot = 0.03f;
    // Floor pixels within this many pixels of the shadow's outline are left out: the map's texels blur it.
    constexpr int kOutlineBand = 2;
    // The floor in front of the box, towards the camera, column by column along its front foot: every floor
    // pixel from the foot out to the shadow's far end looks shadowed. The map holds the box's sunlit faces; a
    // depth bias longer than the box's height along the light pushes them below the floor, and the box casts
    // nothing.
    int columns = 0;
    for (float x = car.min.x + 0.3f; x <= car.max.x - 0.1f; x += 0.2f) {
        int px = 0, py = 0;
        ASSERT_TRUE(view.project(Point3D(x, 0.0f, car.max.z), px, py)) << x;
        // Down the screen from the foot, the floor comes nearer: the first pixel clear of the box.
        int y = py;
        while (y < kHeight && !clearOfBoxes(view, px, y, kMargin)) ++y;
        ASSERT_LT(y, kHeight) << x;
        const Point3D first = floorThrough(view, px, y);
        ASSERT_LT(first.z - car.max.z, kNearFoot)
            << "the check at x " << x << " starts " << first.z - car.max.z << " m from the foot";
        int shadowed = 0, sunlit = 0;
        float nearestSunlit = 0.0f;
        for (;; ++y) {
            ASSERT_LT(y, kHeight);
            const Point3D p = floorThrough(view, px, y);
            // Up to the band before the first floor point the sun reaches.
            bool nearLit = false;
            for (int k = 0; k <= kOutlineBand && !nearLit; ++k) nearLit = sunReaches(floorThrough(view, px, y + k));
            if (nearLit) break;
            if (looksShadowed(image, px, y, p)) {
                ++shadowed;
            } else if (sunlit++ == 0) {
                nearestSunlit = p.z - car.max.z;
            }
        }
        EXPECT_EQ(sunlit, 0) << "at x " << x << ": " << sunlit << " of " << shadowed + sunlit
                             << " floor pixels in the shadow look sunlit, the nearest " << nearestSunlit
                             << " m from the foot";
        EXPECT_GE(shadowed + sunlit, 3) << "at x " << x;
        ++columns;
    }
    EXPECT_GE(columns, 10);

    // Open floor the sun reaches, away from every shadow's outline: not one pixel of it looks shadowed, in every
    // cascade. A bias too small for the map's texels speckles the flat floor with its own shadow.
    const std::vector<FloorPixel> map = floorMap(kOutlineBand);
    size_t lit = 0, speckles = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const FloorPixel& f = map[static_cast<size_t>(y) * kWidth + x];
            if (!f.floor || f.band || !f.sunlit) continue;
            ++lit;
            if (looksShadowed(image, x, y, f.position)) {
                ++speckles;
                if (speckles <= 5) ADD_FAILURE() << "sunlit floor pixel " << x << "," << y << " looks shadowed";
            }
        }
    }
    EXPECT_GT(lit, static_cast<size_t>(kWidth * kHeight / 4));
    EXPECT_EQ(speckles, 0u) << "of " << lit << " sunlit floor pixels";
}

TEST_F(DeferredDemoTest, TheFloorMatchesTheLightShadowAndFogFormulas) {
    Image image;
    if (!render(false, "floor", image)) GTEST_SKIP() << "no GL device";
    // Wider than the shadow check's band: here every pixel's colour counts, the blurred edge's too.
    constexpr int kShadowEdgeBand = 4;
    const std::vector<FloorPixel> map = floorMap(kShadowEdgeBand);
    double error = 0.0;
    size_t count = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const FloorPixel& f = map[static_cast<size_t>(y) * kWidth + x];
            if (!f.floor || f.band) continue;
            error += colourDistance(image.at(x, y), floorColour(f.position, f.sunlit));
            count += 3;
        }
    }
    ASSERT_GT(count, static_cast<size_t>(kWidth * kHeight));
    EXPECT_LE(error / count, 2.0 / 255.0)
        << "mean error " << error / count * 255.0 << "/255 over " << count / 3 << " floor pixels";
}

}  // namespace
#endif
