// The simple-colour technique drawn through the frame on the GPU device with
// the shared tile renderer: the sphere shows its tint under the frame's sun
// and ambient light (tint x (sun + ambient)), white without a tint, and the
// background stays untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Graphics/gfx/techniques/assets/AssetSimpleColorEffects.h"
#include "Graphics/tests/AssetTileFixture.h"

namespace {

using namespace asset_tiles;

// A property check (the tint is applied), a little looser than the reference tiles of the default techniques.
constexpr float kMaxMeanError = 3.0f / 255.0f;

void registerSimpleColor() { gfx::Register(new AssetSimpleColorEffect()); }

// A ray whose discriminant is below this misses the sphere by a margin.
constexpr float kClearMiss = -0.05f;

class AssetSpecialTileTest : public TileTest {
protected:
    bool start() { return startSession(false, registerSimpleColor); }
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
                float disc = 0.0f;
                if (!hitSphere(session_->view().eye, pixelRay(session_->view(), x, y), hit, kSphereMargin, TileSphere(),
                               &disc)) {
                    // Off the sphere every tile shows the same backdrop, whatever the tint.
                    if (disc < kClearMiss) {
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
