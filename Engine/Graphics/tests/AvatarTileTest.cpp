// The avatar techniques drawn through the frame on the GPU device, each tile
// checked for what its technique must show: an item's colour passes its tint
// unchanged and is lit by the light formula, the terrain's dirt covers it, a
// head shows its skin tone, a glowing item shines on its unlit side, and a
// reflection shows the item mirrored in the ground. The post-fog G-buffer
// techniques (the head and the dull item's) are drawn straight into a
// G-buffer, since the frame plays no scene stage past the lighting pass but
// the pre-fog one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Shader.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/gfx/techniques/assets/AvatarAssetEffects.h"
#include "Graphics/gfx/techniques/assets/AvatarDrawRecords.h"
#include "Graphics/gfx/techniques/assets/AvatarDullEffects.h"
#include "AvatarTestSupport.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Graphics/tests/AssetTileFixture.h"

namespace {

using namespace asset_tiles;

constexpr float kAvatarTileMaxMeanError = 2.0f / 255.0f;
const Point3D kAvatarTileAlbedo(0.8f, 0.55f, 0.3f);

void registerAvatarEffects() {
    gfx::Register(new AssetDullAvatarAssetEffect());
    gfx::Register(new AssetMetalAvatarAssetEffect());
    gfx::Register(new AvatarHeadDullEffect());
}

class FlatTerrain : public AbstractTerrain {
public:
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    bool loadMaterialMap(const std::string&) override { return false; }
    bool setMaterialFile(const std::string&) override { return false; }
    ENTITY_TYPE_OPERATIONS(FlatTerrain)
    void Init(const char*) override {}
    void Render() override {}
    ref_ptr<TerrainRenderMaterial> getMaterial(int n) const override {
        return n >= 0 && n < 2 ? materials_[n] : ref_ptr<TerrainRenderMaterial>();
    }
    ref_ptr<TerrainRenderMaterial> materials_[2];
};

class AvatarTileTest : public TileTest {
protected:
    void TearDown() override {
        AbstractTerrain::current_terrain_ = nullptr;
        TileTest::TearDown();
    }
    bool start(bool deferred) { return startSession(deferred, registerAvatarEffects); }
    Technique* technique(const char* effect, Effect::TechniqueType type) {
        return techniqueOf(gfx::GetEffect(effect), type, QS_MEDIUM);
    }
    void dump(const char* name, const TileImage& image) { dumpTile("AVATAR_TILE_DUMP", name, image); }
};

TEST_F(AvatarTileTest, ADullItemKeepsItsColourUnderTheTintAndIsLitByTheFormula) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    TileRequest request;
    request.technique = technique("AssetDullAvatarAssetEffect", Effect::TT_FORWARD);
    ASSERT_NE(request.technique, nullptr);
    request.params.Set(EffectParams::TEXTURE_PARAM_0, session_->solidTexture(kAvatarTileAlbedo).get());
    TileImage image;
    ASSERT_TRUE(session_->render(request, image));
    dump("dull_forward", image);
    int pixels = 0;
    const float error = sphereError(image, kAvatarTileAlbedo, 0.0f, pixels);
    EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 8);
    EXPECT_LE(error, kAvatarTileMaxMeanError);
}

TEST_F(AvatarTileTest, TheTerrainsDirtCoversADirtyItem) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    struct Made : TerrainRenderMaterial {};
    FlatTerrain terrain;
    terrain.materials_[0] = new Made();
    terrain.materials_[0]->color_mult_1_ = 0.5f;
    terrain.materials_[1] = new Made();
    const float multiplier[4] = {0.4f, 0.8f, 1.6f, 2.0f};
    for (int i = 0; i < 4; ++i) terrain.materials_[1]->mult_color_[i] = multiplier[i];
    AbstractTerrain::current_terrain_ = &terrain;
    TileRequest request;
    request.technique = technique("AssetDullAvatarAssetEffect", Effect::TT_FORWARD);
    ASSERT_NE(request.technique, nullptr);
    request.params.Set(EffectParams::TEXTURE_PARAM_0, session_->solidTexture(kAvatarTileAlbedo).get());
    // Twice the full amount: the noise volume (0 to 1, its share added to a half) then leaves no spot clean.
    request.params.Set(EffectParams::FLOAT_PARAM_2, 2.0f);
    TileImage image;
    ASSERT_TRUE(session_->render(request, image));
    dump("dull_dirty", image);
    // The dirt colour is material 1's multiplier times material 0's factor; covering in full, it replaces the albedo.
    int pixels = 0;
    const float error = sphereError(image, Point3D(0.2f, 0.4f, 0.8f), 0.0f, pixels);
    EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 8);
    EXPECT_LE(error, kAvatarTileMaxMeanError);
    EXPECT_GT(sphereError(image, kAvatarTileAlbedo, 0.0f, pixels), 10.0f * kAvatarTileMaxMeanError);
}

TEST_F(AvatarTileTest, AGlowingMetalItemShinesOnItsUnlitSide) {
    if (!start(true)) GTEST_SKIP() << "no GPU device";
    TileRequest request;
    request.technique = technique("AssetMetalAvatarAssetEffect", Effect::TT_DEFERRED);
    ASSERT_NE(request.technique, nullptr);
    request.params.Set(EffectParams::TEXTURE_PARAM_0, session_->solidTexture(kAvatarTileAlbedo).get());
    request.params.Set(EffectParams::FLOAT_PARAM_2, 0.5f);
    request.params.Set(EffectParams::POINT3D_PARAM_2, Point3D(1, 1, 1));
    // A black specular map: no environment is mixed in, so the light formula alone is the reference (the plain
    // fallback is white and would mix in half the environment).
    request.params.Set(EffectParams::TEXTURE_PARAM_2, session_->solidTexture(Point3D(0, 0, 0)).get());
    TileImage image;
    ASSERT_TRUE(session_->render(request, image));
    dump("metal_glow", image);
    // No frame time passes in a tile session's pulse, so the factor is the amount.
    int pixels = 0;
    const float error = sphereError(image, kAvatarTileAlbedo, 0.5f, pixels);
    EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 8);
    EXPECT_LE(error, kAvatarTileMaxMeanError);
}

TEST_F(AvatarTileTest, AReflectionShowsTheItemMirroredInTheGround) {
    if (!start(true)) GTEST_SKIP() << "no GPU device";
    TileRequest request;
    request.technique = technique("AssetMetalAvatarAssetEffect", Effect::TT_DEFERRED_REFLECTION);
    ASSERT_NE(request.technique, nullptr);
    request.params.Set(EffectParams::TEXTURE_PARAM_0, session_->solidTexture(kAvatarTileAlbedo).get());
    // Glowing in full, so every drawn pixel is bright whatever its light.
    request.params.Set(EffectParams::FLOAT_PARAM_2, 1.0f);
    const float radius = 0.5f;
    const Point3D above(0.0f, 0.6f, 0.0f);
    request.model.setScale(radius);
    request.model.setTrans(above);
    matrix_t ground;
    ground.setTrans(0.0f, 0.0f, 0.0f);
    avatar_records::setGroundPose(request.params, ground);
    TileImage image;
    ASSERT_TRUE(session_->render(request, image));
    dump("metal_reflection", image);
    const Point3D below(above.x, -above.y, above.z);
    int mirrored = 0, drawnMirrored = 0, original = 0, drawnOriginal = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            Point3D n;
            const Point3D ray = pixelRay(session_->view(), x, y);
            const bool inImage = hitSphere(session_->view().eye, ray, n, kSphereMargin, TileSphere{below, radius});
            const bool inItem = hitSphere(session_->view().eye, ray, n, kSphereMargin, TileSphere{above, radius});
            const Point3D c = image.at(x, y);
            const bool drawn = c.x + c.y + c.z > 0.3f;
            if (inImage && !inItem) {
                ++mirrored;
                drawnMirrored += drawn;
            } else if (inItem && !inImage) {
                ++original;
                drawnOriginal += drawn;
            }
        }
    }
    ASSERT_GT(mirrored, 50);
    ASSERT_GT(original, 50);
    EXPECT_EQ(drawnMirrored, mirrored);
    EXPECT_EQ(drawnOriginal, 0);
}

// --- straight into a G-buffer ---

class AvatarGBufferTileTest : public avatar_test::AvatarGlFixture {
protected:
    void TearDown() override {
        textures_.clear();
        gbuffer_ = nullptr;
        effects_.clear();
        AvatarGlFixture::TearDown();
    }

    // Four colour targets and depth, cleared to black; the unit sphere seen from the tile's eye.
    bool drawSphere(Technique* technique, const EffectParams& params) {
        RenderTargetDesc desc("avatar gbuffer");
        desc.width = kSize;
        desc.height = kSize;
        desc.num_textures = 4;
        desc.has_depth = true;
        gbuffer_ = renderer_->createRenderTarget();
        if (!gbuffer_->create(desc)) return false;
        renderer_->resetView();
        matrix_t camera = cameraPose(view_.eye, view_.look_at);
        matrix_t v = camera;
        v.invert();
        // The renderer's view looks down the negated forward row.
        for (int c = 0; c < 4; ++c) v(c, 2) = -v(c, 2);
        renderer_->setViewMatrix(v);
        renderer_->setPerspective(TileView::kFieldOfView, 1.0f, TileView::kNear, TileView::kFar);
        const GeoChunk* sphere = renderer_->getPrimitivesRenderer()->getSphereChunk().get();
        if (!sphere) return false;
        renderer_->beginScene();
        gbuffer_->beginMRT();
        gbuffer_->bind(true);
        gbuffer_->clearColor(0, 0, 0, 0);
        technique->Begin();
        technique->FillBuffer(sphere, params);
        technique->End();
        gbuffer_->unbind(true);
        gbuffer_->endMRT();
        renderer_->endScene(false);
        return true;
    }
    Point4D texel(int target, int x, int y) const {
        const DWORD c =
            platform::d3d9::surfacePixel(static_cast<RenderTargetXBox*>(gbuffer_.get())->getColorBuffer(target),
                                         static_cast<UINT>(x), static_cast<UINT>(y));
        return Point4D(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                       ((c >> 24) & 0xFF) / 255.0f);
    }
    // The mean difference of albedo and material id over the sphere's pixels (found by its normals).
    float albedoError(const Point3D& albedo, float material, int& pixels) const {
        float sum = 0.0f;
        pixels = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (texel(1, x, y).x == 0.0f && texel(1, x, y).y == 0.0f && texel(1, x, y).z == 0.0f) continue;
                const Point4D c = texel(0, x, y);
                sum += (std::fabs(c.x - albedo.x) + std::fabs(c.y - albedo.y) + std::fabs(c.z - albedo.z) +
                        std::fabs(c.w - material)) /
                       4.0f;
                ++pixels;
            }
        }
        return pixels ? sum / pixels : 1.0f;
    }
    ref_ptr<ManagedTexture2> solid(const Point3D& colour) {
        const uint8_t texel[4] = {static_cast<uint8_t>(std::lround(colour.z * 255)),
                                  static_cast<uint8_t>(std::lround(colour.y * 255)),
                                  static_cast<uint8_t>(std::lround(colour.x * 255)), 255};
        std::vector<uint8_t> texels(4 * 4 * 4);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = texel[i % 4];
        TextureDesc::Level levels[TextureDesc::kMaxLevels];
        levels[0].row_pitch = 16;
        levels[0].data = texels.data();
        levels[0].size = static_cast<int32_t>(texels.size());
        ref_ptr<Texture2> texture = renderer_->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT,
                                                             Texture::TARGET_2D, 4, 4, levels, 1, "avatar tile", false);
        ref_ptr<ManagedTexture2> managed(new ManagedTexture2(ref_ptr<Texture>(texture.get())));
        textures_.push_back(managed);
        return managed;
    }

    TileView view_;
    ref_ptr<AbstractRenderTarget> gbuffer_;
    std::vector<ref_ptr<ManagedTexture2>> textures_;
    std::vector<std::unique_ptr<Effect>> effects_;
};

TEST_F(AvatarGBufferTileTest, AHeadShowsItsSkinToneAsADiffuseSurface) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    effects_.push_back(std::make_unique<AvatarHeadDullEffect>());
    effects_.back()->Init(QS_MEDIUM);
    Technique* head = effects_.back()->getSupportedTechnique(Effect::TT_DEFERRED);
    ASSERT_NE(head, nullptr);
    AvatarMaterialBlock block;
    AvatarToneSet tones;
    const Point3D skin(0.9f, 0.45f, 0.3f);
    tones.tones_[AvatarToneSet::SKIN_TONE] = Point4D(skin.x, skin.y, skin.z, 1.0f);
    // A tone whose mask the head lacks changes nothing.
    tones.tones_[AvatarToneSet::MOUTH_TONE] = Point4D(0, 1, 0, 1);
    EffectParams params;
    params.Set(EffectParams::VOID_PARAM_1, &block);
    avatar_records::setFaceTones(params, tones);
    ASSERT_TRUE(drawSphere(head, params));
    int pixels = 0;
    EXPECT_LE(albedoError(skin, 0.2f, pixels), kAvatarTileMaxMeanError);
    EXPECT_GT(pixels, kSize * kSize / 8);

    // Without tones the head shows its albedo.
    tones.tones_[AvatarToneSet::SKIN_TONE] = Point4D(0, 0, 0, 0);
    EffectParams plain;
    plain.Set(EffectParams::VOID_PARAM_1, &block);
    plain.Set(EffectParams::TEXTURE_PARAM_0, solid(kAvatarTileAlbedo).get());
    avatar_records::setFaceTones(plain, tones);
    ASSERT_TRUE(drawSphere(head, plain));
    EXPECT_LE(albedoError(kAvatarTileAlbedo, 0.2f, pixels), kAvatarTileMaxMeanError);
}

TEST_F(AvatarGBufferTileTest, ADullItemIsAMetallicSurfaceOfItsOwnColour) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    effects_.push_back(std::make_unique<AssetDullAvatarAssetEffect>());
    effects_.back()->Init(QS_MEDIUM);
    Technique* item = effects_.back()->getSupportedTechnique(Effect::TT_DEFERRED);
    ASSERT_NE(item, nullptr);
    EffectParams params;
    params.Set(EffectParams::TEXTURE_PARAM_0, solid(kAvatarTileAlbedo).get());
    params.Set(EffectParams::FLOAT_PARAM_0, 0.2f);
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&matrix_t::IDENTITY, 1});
    ASSERT_TRUE(drawSphere(item, params));
    int pixels = 0;
    EXPECT_LE(albedoError(kAvatarTileAlbedo, 1.0f, pixels), kAvatarTileMaxMeanError);
    EXPECT_GT(pixels, kSize * kSize / 8);
}

}  // namespace
