// The simple-colour technique drawn through the frame on the GPU device with
// the shared tile renderer: the sphere shows its tint under the frame's sun
// and ambient light (tint x (sun + ambient)), white without a tint, and the
// background stays untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Engine/gfx/techniques/assets/AssetSimpleColorEffects.h"
#include "Engine/tests/AssetTileRender.h"
#include "TestSupport/TempFolder.h"

namespace {

using namespace asset_tiles;

// A property check (the tint is applied), a little looser than the reference tiles of the default techniques.
constexpr float kMaxMeanError = 3.0f / 255.0f;

std::string mediaRoot() { return std::string(TARVISK_TEST_SOURCE_DIR) + "/../.."; }

void registerSimpleColor() { gfx::Register(new AssetSimpleColorEffect()); }

Point3D pixelRay(const TileView& view, int x, int y) {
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

// The nearest hit on the unit sphere, with a margin off the silhouette; the
// second answer tells a ray that misses it by a margin.
bool hitSphere(const Point3D& eye, const Point3D& dir, Point3D& hit, bool& clearMiss) {
    const float b = eye.dot(dir);
    const float disc = b * b - (eye.dot(eye) - 1.0f);
    clearMiss = disc < -0.05f;
    if (disc < 0.02f) return false;
    hit = eye + dir * (-b - std::sqrt(disc));
    return true;
}

class AssetSpecialTileTest : public ::testing::Test {
protected:
    void TearDown() override {
        session_.reset();
        Effect::setEffectType(Effect::TT_FORWARD);
    }
    bool start() {
        session_ = std::make_unique<TileSession>(false, folder_.root() / "tiles", registerSimpleColor, mediaRoot());
        if (!session_->ok()) {
            std::fprintf(stderr, "no tile session: %s\n", session_->failure().c_str());
            return false;
        }
        return true;
    }
    TempFolder folder_;
    std::unique_ptr<TileSession> session_;
};

TEST_F(AssetSpecialTileTest, TheSimpleColourSphereShowsItsTintLit) {
    const struct {
        bool set;
        Point3D tint;
    } cases[] = {{true, Point3D(0.9f, 0.3f, 0.1f)}, {true, Point3D(0.1f, 0.6f, 0.9f)}, {false, Point3D(1, 1, 1)}};
    for (const auto& c : cases) {
        // A session per tile: each tile is the first frame of its own engine.
        session_.reset();
        gfx::Shutdown();
        if (!start()) GTEST_SKIP() << "no GPU device";
        Technique* technique = techniqueOf(gfx::GetEffect("AssetSimpleColorEffect"), Effect::TT_FORWARD, QS_MEDIUM);
        ASSERT_NE(technique, nullptr);
        TileRequest request;
        request.technique = technique;
        request.shape = Shape::Sphere;
        if (c.set) request.params.Set(EffectParams::POINT3D_PARAM_2, c.tint);
        TileImage image;
        ASSERT_TRUE(session_->render(request, image));
        const Point3D toSun = session_->toSun();
        const TileLighting light = session_->lighting();
        float sum = 0.0f;
        int pixels = 0, misses = 0;
        Point3D firstMiss(-1, -1, -1);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                Point3D hit;
                bool clearMiss = false;
                if (!hitSphere(session_->view().eye, pixelRay(session_->view(), x, y), hit, clearMiss)) {
                    // Off the sphere every tile shows the same backdrop, whatever the tint.
                    if (clearMiss) {
                        const Point3D p = image.at(x, y);
                        if (firstMiss.x < 0) firstMiss = p;
                        misses += p.x == firstMiss.x && p.y == firstMiss.y && p.z == firstMiss.z;
                    }
                    continue;
                }
                const float cosine = std::fmax(0.0f, hit.dot(toSun));
                const Point3D got = image.at(x, y);
                float e = 0.0f;
                for (int i = 0; i < 3; ++i) {
                    const float expected = c.tint[i] * (light.sun_colour[i] * cosine + light.ambient[i]);
                    e += std::fabs(got[i] - std::fmin(expected, 1.0f));
                }
                sum += e / 3.0f;
                ++pixels;
            }
        }
        const float error = pixels ? sum / pixels : 1.0f;
        std::fprintf(stderr, "simple colour sphere: %d pixels, mean error %.5f\n", pixels, error);
        EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 8);
        EXPECT_LE(error, kMaxMeanError);
        EXPECT_GT(misses, TileView::kSize * TileView::kSize / 4);
    }
}

}  // namespace
