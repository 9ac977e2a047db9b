// The ground foliage's techniques: the counts a cell's draw hands the shader,
// the passes the effect fills and leaves empty, and on the GPU device a plant
// under the camera showing its atlas texel lit by its baked light and the
// environment's light, faded out by its cell's rendered count, and leaving
// the ground around its card as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "Renderer/VertexBuffer.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/terrain/FoliageTechnique.h"
#include "Graphics/tests/AssetSpecialFixture.h"

namespace {

class FoliageDrawTest : public AssetSpecialFixture {
protected:
    void SetUp() override {
        AssetSpecialFixture::SetUp();
        environment_ = std::make_unique<Environment>();
        environment_->SetAmbientColor(Point3D(1, 1, 1));
        environment_->SetDiffuseColor(Point3D(0, 0, 0));
        environment_->SetSunLightDirectionDynamic(Point3D(0, -1, 0));
    }
    void TearDown() override {
        gfx::Shutdown();
        environment_.reset();
        AssetSpecialFixture::TearDown();
    }
    // The technique started with the forward renderer's shader.
    void initForward(FoliageTechnique& technique) {
        graphics_->setRenderMode(RENDER_MODE_FORWARD);
        technique.Init();
        ASSERT_TRUE(technique.getShader());
    }
    // A plant atlas of one green.
    ref_ptr<AbstractRenderTarget> greenAtlas() { return filled("atlas", 0.2f, 0.8f, 0.4f, 1.0f); }

    // One plant with its foot at (0, height, -2): a card 4 wide and 4 tall on
    // the screen plane, which looks down along the world's z up the screen.
    ref_ptr<VertexBuffer> plant(uint16_t light, float height = 0.0f) {
        ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "plant", false, 2));
        vb->setVertexDescription(&foliageVertexDescription());
        vb->SetPrimitive(VertexBuffer::PRIMITIVE_QUADS);
        EXPECT_TRUE(vb->Allocate(4));
        auto* out = static_cast<uint8_t*>(vb->LockVertices("plant"));
        const int16_t y = static_cast<int16_t>(height / 512.0f * 32767.0f);
        const int16_t z = static_cast<int16_t>(-2.0f / 2048.0f * 32767.0f);
        const int half = static_cast<int>(2.0f / 10.0f * 255.0f);  // 2 units either side
        const int top = static_cast<int>(4.0f / 10.0f * 255.0f);
        const int cornerX[4] = {127 - half, 127 + half, 127 + half, 127 - half};
        const int cornerY[4] = {0, 0, top, top};
        const int us[4] = {0, 255, 255, 0}, vs[4] = {255, 255, 0, 0};
        for (int k = 0; k < 4; ++k) {
            uint8_t* v = out + 12 * k;
            const int16_t p[4] = {0, y, z, static_cast<int16_t>(light)};
            std::memcpy(v, p, 8);
            v[8] = static_cast<uint8_t>(cornerX[k]);
            v[9] = static_cast<uint8_t>(cornerY[k]);
            v[10] = static_cast<uint8_t>(us[k]);
            v[11] = static_cast<uint8_t>(vs[k]);
        }
        vb->UnlockVertices();
        vb->Upload(false);
        return vb;
    }

    std::unique_ptr<Environment> environment_;
};

TEST_F(FoliageDrawTest, ACellsCountsReachTheShaderRaisedByItsSwitch) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    FoliageTechnique technique;
    ASSERT_NO_FATAL_FAILURE(initForward(technique));
    EXPECT_EQ(technique.getTechniqueStage(), 11);
    EXPECT_EQ(technique.GetPriority(), 30);
    struct Case {
        float rendered, fade, raise;
        float expectRendered, expectFade;
    } cases[] = {
        {1000, 200, 1, 1500, 40},
        {1000, 200, EffectParams::INVALID_FLOAT, 1000, 40},
        {1000, 200, 0.5f, 1000, 40},
        {EffectParams::INVALID_FLOAT, EffectParams::INVALID_FLOAT, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rendered);
        EffectParams params;
        params.Set(EffectParams::FLOAT_PARAM_2, c.rendered);
        params.Set(EffectParams::FLOAT_PARAM_3, c.fade);
        params.Set(EffectParams::FLOAT_PARAM_4, c.raise);
        technique.Begin();
        technique.FillBuffer(nullptr, params);
        technique.End();
        EXPECT_FLOAT_EQ(*technique.getVerticesRenderedVariable()->get(), c.expectRendered);
        EXPECT_FLOAT_EQ(*technique.getVerticesToFadeVariable()->get(), c.expectFade);
    }
    // The light comes from the sun, in the model-view's frame too.
    EXPECT_FLOAT_EQ(technique.getLightDirection().y, 1.0f);
    const Point3D& t = technique.getTangentLightDirection();
    EXPECT_NEAR(t.x * t.x + t.y * t.y + t.z * t.z, 1.0f, 1e-5f);
    ASSERT_NE(technique.getShadowMatricesVariable(), nullptr) << "forward rendering reads the shadow matrices";
}

TEST_F(FoliageDrawTest, DeferredRenderingLoadsItsOwnShaderWithoutShadowMatrices) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    FoliageTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    EXPECT_EQ(technique.getShader()->getTechniqueName(), "Foliage2DDeferred");
    EXPECT_EQ(technique.getShadowMatricesVariable(), nullptr);
}

TEST_F(FoliageDrawTest, TheEffectFillsTheColourAndShadowPassesOnlyWhileThePresetRendersFoliage) {
    gfx::Register(new FoliageEffect());
    gfx::Init();
    Effect* effect = gfx::GetEffect(FoliageEffect::kName);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetEffectComponentMask(), 17u);
    Technique* colour = effect->getSupportedTechnique(Effect::TT_FORWARD);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_DEFERRED), colour);
    Technique* shadow = effect->getSupportedTechnique(Effect::TT_SHADOW_DEPTH);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->getTechniqueStage(), 9);
    gfx::Shutdown();

    graphics_->getPerformanceSettings()->initDefaultSettings(RENDER_QUALITY_LOW);
    ASSERT_FALSE(graphics_->getPerformanceSettings()->renderFoliage());
    gfx::Register(new FoliageEffect());
    gfx::Init();
    effect = gfx::GetEffect(FoliageEffect::kName);
    for (int type = 0; type < Effect::kNumTechniqueTypes; ++type) {
        EXPECT_FALSE(effect->IsValid(static_cast<Effect::TechniqueType>(type))) << type;
    }
    graphics_->getPerformanceSettings()->initDefaultSettings(RENDER_QUALITY_HIGH);
}

TEST_F(FoliageDrawTest, APlantShowsItsAtlasLitAndFadesOutWithItsCellsCount) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    FoliageTechnique technique;
    ASSERT_NO_FATAL_FAILURE(initForward(technique));
    ref_ptr<AbstractRenderTarget> green = greenAtlas();
    Texture* atlas = green->getTexture(0).get();
    const uint16_t fullLight = 31 * 1024 + 31 * 32 + 31, redless = 0 * 1024 + 31 * 32 + 31;
    const auto drawWith = [&](uint16_t light, float rendered, float fadeOver) {
        ref_ptr<VertexBuffer> vb = plant(light);
        ref_ptr<AbstractRenderTarget> out = filled("ground", 0, 0, 0, 0);
        EffectParams params;
        params.Set(EffectParams::VOID_PARAM_1, atlas);
        params.Set(EffectParams::FLOAT_PARAM_2, rendered);
        params.Set(EffectParams::FLOAT_PARAM_3, fadeOver);
        technique.addDrawCommandLegacyVBParams(vb.get(), 0, 4, params);
        execute(technique, out);
        return std::make_pair(pixel(out, kSize / 2, kSize / 2), pixel(out, 1, 1));
    };
    const auto [full, corner] = drawWith(fullLight, 1000, 200);
    EXPECT_NEAR(full.x, 0.2f, 3.0f / 255.0f);
    EXPECT_NEAR(full.y, 0.8f, 3.0f / 255.0f);
    EXPECT_NEAR(full.z, 0.4f, 3.0f / 255.0f);
    // Beside the card the ground stays as it was.
    EXPECT_LT(corner.x + corner.y + corner.z, 3.0f / 255.0f);
    const Point3D unlitRed = drawWith(redless, 1000, 200).first;
    EXPECT_LT(unlitRed.x, 2.0f / 255.0f);
    EXPECT_NEAR(unlitRed.y, 0.8f, 3.0f / 255.0f);
    // Half the ambient light, half the colour.
    environment_->SetAmbientColor(Point3D(0.5f, 0.5f, 0.5f));
    EXPECT_NEAR(drawWith(fullLight, 1000, 200).first.y, 0.4f, 3.0f / 255.0f);
    environment_->SetAmbientColor(Point3D(1, 1, 1));
    // A cell that renders none of its plants fades them all out.
    const Point3D gone = drawWith(fullLight, 0, 20).first;
    EXPECT_LT(gone.x + gone.y + gone.z, 3.0f / 255.0f);
    // A batch without its atlas leaves no texture bound.
    technique.Begin();
    technique.FillBuffer(nullptr, EffectParams());
    EXPECT_EQ(technique.getTextureStage0()->getTexture().get(), nullptr);
    technique.End();
}

TEST_F(FoliageDrawTest, APlantStandsAtItsOwnHeightInTheWorld) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    FoliageTechnique technique;
    ASSERT_NO_FATAL_FAILURE(initForward(technique));
    ref_ptr<AbstractRenderTarget> green = greenAtlas();
    const uint16_t fullLight = 31 * 1024 + 31 * 32 + 31;
    // Seen from 10 above with a 90 degree view, the card's 2 units either side span 6.4 pixels at the ground
    // and 12.8 pixels halfway up to the eye.
    const auto coveredAt = [&](float height, int offset) {
        ref_ptr<VertexBuffer> vb = plant(fullLight, height);
        ref_ptr<AbstractRenderTarget> out = filled("ground", 0, 0, 0, 0);
        EffectParams params;
        params.Set(EffectParams::VOID_PARAM_1, green->getTexture(0).get());
        technique.addDrawCommandLegacyVBParams(vb.get(), 0, 4, params);
        execute(technique, out);
        return pixel(out, kSize / 2 + offset, kSize / 2).y > 0.5f;
    };
    EXPECT_TRUE(coveredAt(0.0f, 0));
    EXPECT_FALSE(coveredAt(0.0f, 10));
    EXPECT_TRUE(coveredAt(5.0f, 10)) << "a plant on a rise is nearer the eye, so larger";
    EXPECT_FALSE(coveredAt(5.0f, 15));
}

}  // namespace
