// The default asset techniques drawn through the frame on the GPU device:
// the forward and G-buffer tiles of a sphere against a render computed here
// from the light formulas (albedo x (sun + ambient + local lights)), and the
// depth tile against z / w of the projection.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Kernel/Point4D.h"
#include "Renderer/EffectTools.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/tests/AssetTileFixture.h"

namespace {

using namespace asset_tiles;

constexpr float kAssetTileRenderMaxMeanError = 2.0f / 255.0f;
const Point3D kAssetTileRenderAlbedo(0.8f, 0.55f, 0.3f);

void registerDefault() { gfx::Register(new AssetDefaultEffect()); }

class AssetTileRenderTest : public TileTest {
protected:
    bool start(bool deferred) { return startSession(deferred, registerDefault); }
    // The albedo tiles' error against the light formula.
    float sphereError(const TileImage& image, int& pixels, const Point3D& albedo = kAssetTileRenderAlbedo) const {
        return TileTest::sphereError(image, albedo, 0.0f, pixels);
    }
    // The sphere in kAlbedo drawn by the default technique of the type: its error against the light formula,
    // printed under the label, within the bound; the tile goes to the PNG the dump variable names, where set.
    void expectAlbedoSphereMatchesTheLightFormula(Effect::TechniqueType type, const char* label,
                                                  const char* dumpVariable) {
        Technique* technique = techniqueOf(gfx::GetEffect("AssetDefaultEffect"), type, QS_MEDIUM);
        ASSERT_NE(technique, nullptr);
        TileRequest request;
        request.technique = technique;
        request.shape = Shape::Sphere;
        request.params.Set(EffectParams::TEXTURE_PARAM_0, session_->solidTexture(kAssetTileRenderAlbedo).get());
        TileImage image;
        ASSERT_TRUE(session_->render(request, image));
        int pixels = 0;
        const float error = sphereError(image, pixels);
        std::fprintf(stderr, "%s sphere: %d pixels, mean error %.5f\n", label, pixels, error);
        if (const char* dump = std::getenv(dumpVariable)) {
            stbi_write_png(dump, image.width, image.height, 4, image.rgba.data(), image.width * 4);
        }
        EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 8);
        EXPECT_LE(error, kAssetTileRenderMaxMeanError);
    }
};

TEST_F(AssetTileRenderTest, ForwardSphereMatchesTheLightFormula) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    expectAlbedoSphereMatchesTheLightFormula(Effect::TT_FORWARD, "forward", "ASSET_TILE_DUMP");
}

TEST_F(AssetTileRenderTest, GBufferSphereIsLitByTheLightFormula) {
    if (!start(true)) GTEST_SKIP() << "no GPU device";
    expectAlbedoSphereMatchesTheLightFormula(Effect::TT_DEFERRED, "deferred", "ASSET_TILE_DUMP_DEFERRED");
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
        EXPECT_LE(difference / count, kAssetTileRenderMaxMeanError / 2.0f);
        // A white surface shows the light itself: the formula's error bound scaled from the albedo tiles' mean.
        EXPECT_LE(error, kAssetTileRenderMaxMeanError /
                             ((kAssetTileRenderAlbedo.x + kAssetTileRenderAlbedo.y + kAssetTileRenderAlbedo.z) / 3.0f));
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
    EXPECT_LE(sum / pixels, kAssetTileRenderMaxMeanError);
}

}  // namespace
