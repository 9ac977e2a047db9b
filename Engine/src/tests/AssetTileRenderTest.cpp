// The default asset techniques drawn through the frame on the GPU device:
// the forward and G-buffer tiles of a sphere against a render computed here
// from the light formulas (albedo x (sun + ambient + local lights)), and the
// depth tile against z / w of the projection.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Core/Kernel/Point4D.h"
#include "Core/Renderer/EffectTools.h"
#include "Engine/gfx/LightScene.h"
#include "Engine/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Engine/tests/AssetTileRender.h"
#include "TestSupport/TempFolder.h"

namespace {

using namespace asset_tiles;

constexpr float kMaxMeanError = 2.0f / 255.0f;
const Point3D kAlbedo(0.8f, 0.55f, 0.3f);

std::string mediaRoot() { return std::string(TARVISK_TEST_SOURCE_DIR) + "/../.."; }

void registerDefault() { gfx::Register(new AssetDefaultEffect()); }

// The eye ray through a pixel centre of the tile.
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

// The nearest hit of the ray on the unit sphere at the origin, with a margin
// off the silhouette where rasterised and traced edges disagree.
bool hitSphere(const Point3D& eye, const Point3D& dir, Point3D& hit) {
    const float b = eye.dot(dir);
    const float c = eye.dot(eye) - 1.0f;
    const float disc = b * b - c;
    if (disc < 0.02f) return false;
    hit = eye + dir * (-b - std::sqrt(disc));
    return true;
}

class AssetTileRenderTest : public ::testing::Test {
protected:
    void TearDown() override {
        session_.reset();
        Effect::setEffectType(Effect::TT_FORWARD);
    }
    bool start(bool deferred) {
        session_ = std::make_unique<TileSession>(deferred, folder_.root() / "tiles", registerDefault, mediaRoot());
        if (!session_->ok()) {
            std::fprintf(stderr, "no tile session: %s\n", session_->failure().c_str());
            return false;
        }
        return true;
    }
    // The mean error of the sphere's pixels against albedo x (sun + ambient). The deferred lighting pass
    // draws the ambient light only for a frame without sun or camera light, so a deferred tile has none.
    float sphereError(const TileImage& image, int& pixels, const Point3D& albedo = kAlbedo) {
        const Point3D toSun = session_->toSun();
        TileLighting light = session_->lighting();
        if (session_->isDeferred()) light.ambient = Point3D(0, 0, 0);
        float sum = 0.0f;
        pixels = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                Point3D hit;
                if (!hitSphere(session_->view().eye, pixelRay(session_->view(), x, y), hit)) continue;
                const float cosine = std::fmax(0.0f, hit.dot(toSun));
                const Point3D expected(albedo.x * (light.sun_colour.x * cosine + light.ambient.x),
                                       albedo.y * (light.sun_colour.y * cosine + light.ambient.y),
                                       albedo.z * (light.sun_colour.z * cosine + light.ambient.z));
                const Point3D got = image.at(x, y);
                sum +=
                    (std::fabs(got.x - std::fmin(expected.x, 1.0f)) + std::fabs(got.y - std::fmin(expected.y, 1.0f)) +
                     std::fabs(got.z - std::fmin(expected.z, 1.0f))) /
                    3.0f;
                ++pixels;
            }
        }
        return pixels ? sum / pixels : 1.0f;
    }

    TempFolder folder_;
    std::unique_ptr<TileSession> session_;
};

TEST_F(AssetTileRenderTest, ForwardSphereMatchesTheLightFormula) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    Technique* technique = techniqueOf(gfx::GetEffect("AssetDefaultEffect"), Effect::TT_FORWARD, QS_MEDIUM);
    ASSERT_NE(technique, nullptr);
    TileRequest request;
    request.technique = technique;
    request.shape = Shape::Sphere;
    request.params.Set(EffectParams::TEXTURE_PARAM_0, session_->solidTexture(kAlbedo).get());
    TileImage image;
    ASSERT_TRUE(session_->render(request, image));
    int pixels = 0;
    const float error = sphereError(image, pixels);
    std::fprintf(stderr, "forward sphere: %d pixels, mean error %.5f\n", pixels, error);
    if (const char* dump = std::getenv("ASSET_TILE_DUMP")) {
        stbi_write_png(dump, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    }
    EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 8);
    EXPECT_LE(error, kMaxMeanError);
}

TEST_F(AssetTileRenderTest, GBufferSphereIsLitByTheLightFormula) {
    if (!start(true)) GTEST_SKIP() << "no GPU device";
    Technique* technique = techniqueOf(gfx::GetEffect("AssetDefaultEffect"), Effect::TT_DEFERRED, QS_MEDIUM);
    ASSERT_NE(technique, nullptr);
    TileRequest request;
    request.technique = technique;
    request.shape = Shape::Sphere;
    request.params.Set(EffectParams::TEXTURE_PARAM_0, session_->solidTexture(kAlbedo).get());
    TileImage image;
    ASSERT_TRUE(session_->render(request, image));
    int pixels = 0;
    const float error = sphereError(image, pixels);
    std::fprintf(stderr, "deferred sphere: %d pixels, mean error %.5f\n", pixels, error);
    if (const char* dump = std::getenv("ASSET_TILE_DUMP_DEFERRED")) {
        stbi_write_png(dump, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    }
    EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 8);
    EXPECT_LE(error, kMaxMeanError);
}

// Without diffuse, normal and specular maps the techniques bind the plain textures of the game's media: the
// sphere is drawn as with an explicit white map and flat normals, lit by the light formula, never black.
TEST_F(AssetTileRenderTest, SphereWithoutMapsIsLitAsThePlainWhiteSurface) {
    const struct {
        bool deferred;
        Effect::TechniqueType type;
    } cases[] = {{false, Effect::TT_FORWARD}, {true, Effect::TT_DEFERRED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deferred ? "deferred" : "forward");
        if (!start(c.deferred)) GTEST_SKIP() << "no GPU device";
        Technique* technique = techniqueOf(gfx::GetEffect("AssetDefaultEffect"), c.type, QS_MEDIUM);
        ASSERT_NE(technique, nullptr);
        TileRequest bare;
        bare.technique = technique;
        bare.shape = Shape::Sphere;
        TileRequest white = bare;
        white.params.Set(EffectParams::TEXTURE_PARAM_0, session_->solidTexture(Point3D(1, 1, 1)).get());
        TileImage withoutMaps, withWhite;
        ASSERT_TRUE(session_->render(bare, withoutMaps));
        ASSERT_TRUE(session_->render(white, withWhite));
        int pixels = 0;
        const float error = sphereError(withoutMaps, pixels, Point3D(1, 1, 1));
        float brightness = 0.0f, difference = 0.0f;
        for (int y = 0; y < withoutMaps.height; ++y) {
            for (int x = 0; x < withoutMaps.width; ++x) {
                const Point3D a = withoutMaps.at(x, y), b = withWhite.at(x, y);
                brightness += (a.x + a.y + a.z) / 3.0f;
                difference += (std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z)) / 3.0f;
            }
        }
        const float count = static_cast<float>(withoutMaps.width * withoutMaps.height);
        std::fprintf(stderr, "%s sphere without maps: %d pixels, mean error %.5f, mean difference to white %.5f\n",
                     c.deferred ? "deferred" : "forward", pixels, error, difference / count);
        EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 8);
        EXPECT_LE(difference / count, kMaxMeanError / 2.0f);
        // A white surface shows the light itself: the formula's error bound scaled from the albedo tiles' mean.
        EXPECT_LE(error, kMaxMeanError / ((kAlbedo.x + kAlbedo.y + kAlbedo.z) / 3.0f));
        EXPECT_GT(brightness / count, 0.1f);
        session_.reset();
        Effect::setEffectType(Effect::TT_FORWARD);
    }
}

TEST_F(AssetTileRenderTest, DepthSphereWritesTheProjectedDepth) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    Technique* technique = techniqueOf(gfx::GetEffect("AssetDefaultEffect"), Effect::TT_SHADOW_DEPTH, QS_MEDIUM);
    ASSERT_NE(technique, nullptr);
    TileRequest request;
    request.technique = technique;
    request.shape = Shape::Sphere;
    TileImage image;
    ASSERT_TRUE(session_->render(request, image));
    const float offset = Effect::Tools()->getDepthPassConstantA();
    const float wMult = Effect::Tools()->getDepthPassConstantB();
    const TileView& view = session_->view();
    Point3D forward = view.look_at - view.eye;
    forward.normalize();
    const float n = TileView::kNear, f = TileView::kFar;
    float sum = 0.0f;
    int pixels = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            Point3D hit;
            if (!hitSphere(view.eye, pixelRay(view, x, y), hit)) continue;
            // The left-handed projection: z / w = f / (f - n) - n f / ((f - n) w), with w the view depth.
            const float w = (hit - view.eye).dot(forward);
            const float depth = f / (f - n) - n * f / ((f - n) * w) + offset + wMult * w;
            sum += std::fabs(image.at(x, y).x - depth);
            ++pixels;
        }
    }
    ASSERT_GT(pixels, 0);
    std::fprintf(stderr, "depth sphere: %d pixels, mean error %.5f\n", pixels, sum / pixels);
    EXPECT_LE(sum / pixels, kMaxMeanError);
}

}  // namespace
