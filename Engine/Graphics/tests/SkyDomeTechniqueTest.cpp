// The sky dome technique: the shader it picks per render mode, the camera it
// draws the dome with, and on the GL device the dome's colours drawn behind a
// near far plane wherever the camera moves sideways; with the fog post effect
// on, the dome drawn into its sky fog target instead of the scene, and the fog
// pass laying that sky where nothing was drawn and hazing the distance toward it.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <cmath>

#include "RendererDX9/RenderTargetXBox.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/environment/SkyDomeTechnique.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"
#include "FloorViewFixture.h"
#include "PostChainFixture.h"

namespace {

TEST(SkyDomeTechniqueChoice, TheShaderFollowsTheRenderModeTheBloomAndTheFog) {
    struct Case {
        int mode;
        bool bloom, fog;
        const char* technique;
    };
    const Case cases[] = {{RENDER_MODE_FORWARD, true, true, "SkyDomeNormal"},
                          {RENDER_MODE_FORWARD, true, false, "SkyDomeNormal"},
                          {RENDER_MODE_FORWARD, false, true, "SkyDomeLow"},
                          {RENDER_MODE_FORWARD, false, false, "SkyDomeLow"},
                          {RENDER_MODE_DEFERRED, true, true, "SkyDomeNormal"},
                          {RENDER_MODE_DEFERRED, false, true, "SkyDomeNormal"},
                          {RENDER_MODE_DEFERRED, true, false, "SkyDomeDeferred"},
                          {RENDER_MODE_DEFERRED, false, false, "SkyDomeDeferred"},
                          {2, true, true, nullptr}};
    for (const Case& c : cases) {
        const char* got = SkyDomeTechnique::shaderTechniqueFor(c.mode, c.bloom, c.fog);
        if (!c.technique) {
            EXPECT_EQ(got, nullptr) << c.mode;
        } else {
            ASSERT_NE(got, nullptr) << c.mode;
            EXPECT_STREQ(got, c.technique) << c.mode << " bloom " << c.bloom << " fog " << c.fog;
        }
    }
}

TEST(SkyDomeTechniqueChoice, TheDomeFollowsTheCameraSidewaysButKeepsItsHeight) {
    matrix_t camera;
    camera.set(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 120.0f, 35.0f, -80.0f, 1);
    const matrix_t dome = SkyDomeTechnique::domeCamera(camera);
    EXPECT_EQ(dome.getTrans().x, 0.0f);
    EXPECT_EQ(dome.getTrans().y, 35.0f);
    EXPECT_EQ(dome.getTrans().z, 0.0f);
    EXPECT_TRUE(dome.getForward().compare(camera.getForward()));
    EXPECT_TRUE(dome.getUpward().compare(camera.getUpward()));
}

class SkyDomeTechniqueTest : public FloorViewFixture {
protected:
    SkyDomeTechniqueTest() : FloorViewFixture("sky_dome_technique_cache", true) {}

    // The dome drawn through the technique into a black target.
    ref_ptr<AbstractRenderTarget> drawDome(SkyDomeTechnique& technique) {
        ref_ptr<AbstractRenderTarget> out = filled("sky", 0.0f, 0.0f, 0.0f, 0.0f);
        renderer_->beginScene();
        out->bind(false);
        technique.Begin();
        if (technique.isBegun()) dome_->getVertexBuffer()->drawRange(0, Sky::SkyDome::kVertexCount);
        technique.End();
        out->unbind(false);
        renderer_->endScene(false);
        return out;
    }

    Environment environment_;
    ref_ptr<Sky::SkyDome> dome_;
};

TEST_F(SkyDomeTechniqueTest, TheZenithShowsTheSkyColourBehindANearFarPlaneWhereverTheCameraStands) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    // With the fog post effect off the dome draws straight into the scene.
    graphics_->getPerformanceSettings()->setUseFogPostEffect(false);
    environment_.getSkyGradient().setSkyBaseCol(Point3D(0.2f, 0.4f, 0.7f));
    dome_ = new Sky::SkyDome();
    SkyDomeTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    float r = 0, g = 0, b = 0;
    environment_.GetSkyColor(0.0f, 0.0f, r, g, b);
    ASSERT_GT(r + g + b, 0.05f);
    for (const Point3D& at : {Point3D(0, 2, 0), Point3D(1500, 2, -900)}) {
        lookUpFrom(at);
        const matrix_t before = *renderer_->getCameraMatrix();
        ref_ptr<AbstractRenderTarget> out = drawDome(technique);
        const Point3D got = pixel(out, kSize / 2, kSize / 2);
        EXPECT_NEAR(got.x, r, 3.0f / 255.0f) << at.x;
        EXPECT_NEAR(got.y, g, 3.0f / 255.0f) << at.x;
        EXPECT_NEAR(got.z, b, 3.0f / 255.0f) << at.x;
        // End gives the renderer its camera back.
        EXPECT_TRUE(renderer_->getCameraMatrix()->getTrans().compare(before.getTrans()));
        EXPECT_FALSE(technique.drawsIntoSkyFog());
    }
    EXPECT_FALSE(dome_->getSkyTextureRef().valid()) << "no sky texture is made with the fog off";
}

TEST_F(SkyDomeTechniqueTest, WithoutADomeNothingIsDrawnAndTheCameraStays) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    SkyDomeTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    lookUpFrom(Point3D(300, 2, 40));
    technique.Begin();
    EXPECT_FALSE(technique.isBegun());
    technique.End();
    EXPECT_EQ(renderer_->getCameraMatrix()->getTrans().x, 300.0f);
}

TEST_F(SkyDomeTechniqueTest, TheEffectOffersOneTechniqueForTheScenePassesAndTheEnvironmentMaps) {
    SkyDomeEffect effect;
    effect.Init(QS_MEDIUM);
    Technique* forward = effect.getSupportedTechnique(Effect::TT_FORWARD);
    ASSERT_NE(forward, nullptr);
    EXPECT_NE(dynamic_cast<SkyDomeTechnique*>(forward), nullptr);
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_DEFERRED), forward);
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_ENVIRONMENT), forward);
    EXPECT_EQ(forward->getTechniqueStage(), TS_SKY);
    EXPECT_STREQ(effect.GetName(), "SkyDomeEffect");
}

// The deferred render mode with the sky dome, the fog post effect on or off:
// a 32 x 16 scene whose left half shows nothing (linear depth 1) and whose
// right half is dark ground half-way to the far plane (planes 1 and 1000, so
// 502.5 units away), under a bad-weather factor of 0.5 (the weather's fog
// factor is 0). With the fog on, the dome goes into its sky fog target, the
// scene keeps no dome, and the fog pass lays the dome's sky on the left and
// hazes the ground toward it by 1 - exp(-0.5 x 502.5 / 1000). With the fog off,
// the dome is in the scene, there is no sky texture and the pass copies.
class SkyDomeFogTest : public PostChainFixture, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr int kW = 32, kH = 16;
    static constexpr float kGround = 0.1f;

    void SetUp() override {
        // Particles drawn aside by another test would make the pass run whatever the sky.
        PostParticleTechnique::particles_drawn_ = false;
        graphics_ = std::make_unique<GraphicsEngine>();
        graphics_->setRenderMode(RENDER_MODE_DEFERRED);
        graphics_->getPerformanceSettings()->setUseFogPostEffect(GetParam());
        environment_.getSkyGradient().setSkyBaseCol(Point3D(0.2f, 0.4f, 0.7f));
        environment_.setBadWeatherFactor(0.5f);
        start(kW, kH, {new SkyDomeEffect(), new FogPostEffect()});
        // The dome's vertex buffer needs the renderer.
        dome_ = new Sky::SkyDome();
    }
    void TearDown() override {
        PostEffectEngine::last_screen_linear_depth_ = nullptr;
        PostParticleTechnique::particles_drawn_ = false;
        scene_ = nullptr;
        dome_ = nullptr;
        PostChainFixture::TearDown();
        graphics_.reset();
    }
    // The dome drawn by the technique while a black scene target is bound, looking straight up.
    void drawDome(SkyDomeTechnique& technique) {
        RenderTargetDesc desc("scene");
        desc.width = kW;
        desc.height = kH;
        desc.has_depth = true;
        desc.resolve = true;
        scene_ = renderer_->createRenderTarget();
        ASSERT_TRUE(scene_ && scene_->create(desc));
        matrix_t camera;
        camera.set(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 2, 0, 1);
        renderer_->resetView();
        renderer_->setCameraMatrix(&camera);
        renderer_->setPerspective(10.0f, 1.0f, 1.0f, 1000.0f);
        renderer_->beginScene();
        scene_->bind(true);
        scene_->clear(0.0f, 0.0f, 0.0f, 0.0f);
        technique.Begin();
        ASSERT_TRUE(technique.isBegun());
        dome_->getVertexBuffer()->drawRange(0, Sky::SkyDome::kVertexCount);
        technique.End();
        // The scene's target is bound again, where it was, once the dome is done.
        EXPECT_EQ(RenderTargetXBox::getBoundTarget(0), scene_.get());
        scene_->unbind(true);
        renderer_->endScene(false);
    }

    std::unique_ptr<GraphicsEngine> graphics_;
    Environment environment_;
    ref_ptr<Sky::SkyDome> dome_;
    ref_ptr<AbstractRenderTarget> scene_;
};

TEST_P(SkyDomeFogTest, WithTheFogOnTheDomesSkyTextureIsTheFogAndTheSkyOfThePicture) {
    const bool fogOn = GetParam();
    auto* skyTechnique = technique<SkyDomeTechnique>(SkyDomeTechnique::kRegistryName);
    ASSERT_NE(skyTechnique, nullptr);
    ASSERT_TRUE(skyTechnique->getShader());
    float r = 0, g = 0, b = 0;
    environment_.GetSkyColor(0.0f, 0.0f, r, g, b);
    ASSERT_GT(r + g + b, 0.05f);
    drawDome(*skyTechnique);

    // Where the dome went.
    const std::vector<uint8_t> scene = readBack(*scene_->getTexture(0));
    ASSERT_EQ(scene.size(), size_t(kW * kH * 3));
    const size_t centre = (kH / 2 * kW + kW / 2) * 3;
    const ref_ptr<Texture> sky = dome_->getSkyTextureRef();
    if (fogOn) {
        EXPECT_EQ(scene[centre] + scene[centre + 1] + scene[centre + 2], 0) << "the dome is not in the scene";
        ASSERT_TRUE(sky.valid());
        ASSERT_NE(skyTechnique->getSkyFogTarget(), nullptr);
        EXPECT_EQ(sky.get(), skyTechnique->getSkyFogTarget()->getTexture(0).get());
        EXPECT_EQ(skyTechnique->getSkyFogTarget()->getDesc().width, 128u);
    } else {
        EXPECT_NEAR(scene[centre], r * 255.0f, 3.0f) << "the dome is in the scene";
        EXPECT_NEAR(scene[centre + 2], b * 255.0f, 3.0f);
        EXPECT_FALSE(sky.valid());
    }

    // The fog pass over a picture with no sky of its own.
    std::vector<Rgb> depth(kW * kH);
    for (int i = 0; i < kW * kH; ++i) depth[i] = (i % kW) < kW / 2 ? Rgb{1, 1, 1} : Rgb{0.5f, 0.5f, 0.5f};
    setSource(depth);
    PostEffectEngine::last_screen_linear_depth_ = source_;
    setSource(std::vector<Rgb>(kW * kH, Rgb{kGround, kGround, kGround}));
    const matrix_t projection = perspective(1.0f, 1000.0f);
    renderer_->setProjectionMatrix(&projection);
    PostEffect* fog = effect(FogPostEffect::kName);
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->hasImpact(), fogOn);
    const std::vector<uint8_t> out = apply(FogPostEffect::kName);
    ASSERT_EQ(out.size(), size_t(kW * kH * 3));
    const float ground = kGround * 255.0f;
    const float amount = 1.0f - std::exp(-0.5f * (1.0f + (128.0f / 255.0f) * 999.0f) / 1000.0f);
    const float sky_rgb[3] = {r * 255.0f, g * 255.0f, b * 255.0f};
    for (int y : {2, kH / 2, kH - 3}) {
        const size_t far = (y * kW + kW / 4) * 3;
        const size_t near = (y * kW + 3 * kW / 4) * 3;
        for (int c = 0; c < 3; ++c) {
            if (fogOn) {
                EXPECT_NEAR(out[far + c], sky_rgb[c], 4.0f) << "the sky where nothing was drawn, row " << y;
                EXPECT_NEAR(out[near + c], ground + amount * (sky_rgb[c] - ground), 3.0f) << "haze, row " << y;
            } else {
                EXPECT_NEAR(out[far + c], ground, 1.0f) << "copied, row " << y;
                EXPECT_NEAR(out[near + c], ground, 1.0f) << "copied, row " << y;
            }
        }
    }

    // The effect's own white fog, 0.001 a unit and at most half, goes over the dome's sky as it
    // would over a dome drawn into the scene; with the fog off there is no sky to lay.
    EffectParams& params = fog->getEffectParams();
    params.Set(FogPostEffect::kColor, Point3D(1, 1, 1));
    params.Set(FogPostEffect::kDensity, 0.001f);
    params.Set(FogPostEffect::kStart, 0.0f);
    params.Set(FogPostEffect::kMaxAmount, 0.5f);
    const std::vector<uint8_t> own = apply(FogPostEffect::kName);
    ASSERT_EQ(own.size(), size_t(kW * kH * 3));
    const float ownNear = 1.0f - std::exp(-0.001f * (1.0f + (128.0f / 255.0f) * 999.0f));
    const size_t far = (kH / 2 * kW + kW / 4) * 3;
    const size_t near = (kH / 2 * kW + 3 * kW / 4) * 3;
    for (int c = 0; c < 3; ++c) {
        const float behind = fogOn ? sky_rgb[c] : ground;
        EXPECT_NEAR(own[far + c], behind + 0.5f * (255.0f - behind), 4.0f) << "far, channel " << c;
        EXPECT_NEAR(own[near + c], ground + ownNear * (255.0f - ground), 3.0f) << "near, channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(FogOnAndOff, SkyDomeFogTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "FogOn" : "FogOff"; });

}  // namespace
