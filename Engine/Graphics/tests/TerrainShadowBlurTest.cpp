// The terrain's shadow blur: the render job's shadow map softened into the
// technique's own target of the map's size, published as the job's terrain
// shadow map 0; nothing without a map or in a pass other than the forward one.
#include <gtest/gtest.h>

#include "Renderer/EffectTools.h"
#include "Graphics/gfx/techniques/terrain/TerrainShadowBlurTechnique.h"
#include "Graphics/tests/AssetSpecialFixture.h"

namespace {

class TerrainShadowBlurTest : public AssetSpecialFixture {
protected:
    // A shadow map of the size: its upper half (rows below half the height) in shadow.
    ref_ptr<Texture> shadowMap(unsigned size, float lit) {
        RenderTargetDesc desc("shadow");
        desc.width = size;
        desc.height = size;
        ref_ptr<AbstractRenderTarget> t = renderer_->createRenderTarget();
        EXPECT_TRUE(t->create(desc));
        t->bind(false);
        t->clearColor(lit, lit, lit, 1.0f);
        t->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f});
        t->clearColor(0.0f, 0.0f, 0.0f, 1.0f);
        t->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
        t->unbind(false);
        targets_.push_back(t);
        return ref_ptr<Texture>(t->getTexture(0).get());
    }
    float blurred(const TerrainShadowBlurTechnique& technique, int x, int y) {
        const ref_ptr<AbstractRenderTarget>& out = technique.getBlurredTarget();
        return pixel(out, x, y).x;
    }
    void prepass(TerrainShadowBlur& effect) {
        renderer_->beginScene();
        effect.Prepass();
        renderer_->endScene(false);
    }
};

TEST_F(TerrainShadowBlurTest, TheEffectBlursForTheForwardPassOnly) {
    TerrainShadowBlur effect;
    effect.Init(QS_HIGH);
    auto* blur = dynamic_cast<TerrainShadowBlurTechnique*>(effect.getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(gfx::GetTechnique(TerrainShadowBlurTechnique::kRegistryKey), blur);
    EXPECT_EQ(blur->GetQuality(), QS_MEDIUM);
    EXPECT_EQ(blur->getTechniqueStage(), TS_TERRAIN_SHADOW_BLUR);
    for (int type = 1; type < Effect::kNumTechniqueTypes; ++type) {
        EXPECT_FALSE(effect.IsValid(static_cast<Effect::TechniqueType>(type))) << type;
    }
    EXPECT_EQ(effect.GetEffectComponentMask(), static_cast<uint32_t>(VertexElement::COMPONENT_POSITION));
}

TEST_F(TerrainShadowBlurTest, TheBlurredMapTakesTheShadowMapsSizeAndBecomesTheJobsTerrainShadow) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainShadowBlur effect;
    effect.Init(QS_HIGH);
    auto* blur = dynamic_cast<TerrainShadowBlurTechnique*>(effect.getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_NE(blur, nullptr);
    blur->Init();
    ASSERT_TRUE(blur->getShader());
    ASSERT_TRUE(blur->getBlurredTarget());
    EXPECT_EQ(blur->getBlurredTarget()->getDesc().width, TerrainShadowBlurTechnique::kInitialSize);
    EffectTools* tools = Effect::Tools();
    ASSERT_NE(tools, nullptr);
    tools->setCurrentJobIndex(0);
    // Without a shadow map the job keeps the terrain shadow it had.
    ref_ptr<Texture> earlier = shadowMap(16, 1.0f);
    tools->setJobTerrainShadowMap(0, 0, earlier);
    prepass(effect);
    EXPECT_EQ(tools->getJobTerrainShadowMap(0), earlier);
    // A 2048 map replaces the 1024 target by one of its size.
    tools->setJobShadowMap(0, 0, shadowMap(2048, 0.8f));
    prepass(effect);
    const ref_ptr<AbstractRenderTarget> first = blur->getBlurredTarget();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getDesc().width, 2048u);
    EXPECT_EQ(first->getDesc().height, 2048u);
    EXPECT_EQ(tools->getJobTerrainShadowMap(0), ref_ptr<Texture>(first->getTexture(0).get()));
    // Far from the edge the light is the map's; across it, between the two.
    EXPECT_NEAR(blurred(*blur, 1024, 1500), 0.8f, 2.0f / 255.0f);
    EXPECT_NEAR(blurred(*blur, 1024, 500), 0.0f, 2.0f / 255.0f);
    const float edgeLit = blurred(*blur, 1024, 1024), edgeDark = blurred(*blur, 1024, 1023);
    EXPECT_GT(edgeLit, 0.05f);
    EXPECT_LT(edgeLit, 0.75f);
    EXPECT_GT(edgeDark, 0.05f);
    EXPECT_LT(edgeDark, edgeLit);
    // The same size keeps the target.
    tools->setJobShadowMap(0, 0, shadowMap(2048, 0.5f));
    prepass(effect);
    EXPECT_EQ(blur->getBlurredTarget(), first);
    EXPECT_NEAR(blurred(*blur, 1024, 1500), 0.5f, 2.0f / 255.0f);
    tools->setJobShadowMap(0, 0, ref_ptr<Texture>());
    tools->setJobTerrainShadowMap(0, 0, ref_ptr<Texture>());
}

// The deferred scene draws its prepass as type 1: no blur runs.
TEST_F(TerrainShadowBlurTest, APrepassOfAnotherTypeLeavesTheTerrainShadowAsItWas) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainShadowBlur effect;
    effect.Init(QS_HIGH);
    EffectTools* tools = Effect::Tools();
    ASSERT_NE(tools, nullptr);
    ref_ptr<Texture> earlier = shadowMap(16, 1.0f);
    tools->setJobTerrainShadowMap(0, 0, earlier);
    tools->setJobShadowMap(0, 0, shadowMap(64, 0.5f));
    Effect::setEffectType(Effect::TT_DEFERRED);
    prepass(effect);
    EXPECT_EQ(tools->getJobTerrainShadowMap(0), earlier);
    tools->setJobShadowMap(0, 0, ref_ptr<Texture>());
    tools->setJobTerrainShadowMap(0, 0, ref_ptr<Texture>());
}

}  // namespace
