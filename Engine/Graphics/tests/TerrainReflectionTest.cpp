// The reflecting terrain: its effect's passes, the level colour read from the
// material configuration, its own two-texture target, and on the GPU device a
// chunk drawn in that colour under the ambient light where its rectangle lies.
#include <gtest/gtest.h>

#include <memory>

#include "Renderer/MaterialConfig.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainReflectionTechnique.h"
#include "Graphics/tests/AssetSpecialFixture.h"
#include "Graphics/tests/TerrainChunkSquare.h"

namespace {

class TerrainReflectionTest : public AssetSpecialFixture {
protected:
    void SetUp() override {
        terrainVertexDescription(true);
        AssetSpecialFixture::SetUp();
    }
    TerrainChunkSquares squares_;
};

TEST_F(TerrainReflectionTest, TheEffectOffersTheReflectionAndTheSharedDepthTechnique) {
    graphics_->getPerformanceSettings()->calculateShadows(true);
    TerrainReflectionEffect effect;
    effect.Init(QS_HIGH);
    auto* reflection = dynamic_cast<TerrainReflectionTechnique*>(effect.getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_NE(reflection, nullptr);
    EXPECT_EQ(reflection->GetQuality(), QS_HIGH);
    EXPECT_EQ(reflection->GetPriority(), 10);
    EXPECT_EQ(reflection->getTechniqueStage(), TS_STAGE_6);
    EXPECT_EQ(gfx::GetTechnique(TerrainReflectionTechnique::kRegistryKey), reflection);
    Technique* depth = gfx::GetTechnique(DepthOnly_Technique::kRegistryKey);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_SHADOW_DEPTH), depth);
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_DEPTH), depth);
    EXPECT_FALSE(effect.IsValid(Effect::TT_ENVIRONMENT));
    EXPECT_FALSE(effect.IsValid(Effect::TT_DEFERRED));
    // Below its quality the effect keeps no reflection technique.
    TerrainReflectionEffect medium;
    medium.Init(QS_MEDIUM);
    EXPECT_FALSE(medium.IsValid(Effect::TT_FORWARD));
}

TEST_F(TerrainReflectionTest, TheLevelColourComesFromTheConfigurationOverTwoFiftyFive) {
    TerrainReflectionTechnique technique;
    MaterialConfig config;
    config.getFloatParams()["color_1_r"] = 255.0f;
    config.getFloatParams()["color_1_g"] = 0.0f;
    config.getFloatParams()["color_1_b"] = 51.0f;
    EffectParams params;
    technique.MapMaterialToEffectParams(&config, &params);
    EXPECT_FLOAT_EQ(technique.getColour().x, 1.0f);
    EXPECT_FLOAT_EQ(technique.getColour().y, 0.0f);
    EXPECT_FLOAT_EQ(technique.getColour().z, 0.2f);
    const Point3D& handed = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
    EXPECT_FLOAT_EQ(handed.z, 0.2f);
    // Without a parameter block the colour is kept all the same.
    config.getFloatParams()["color_1_g"] = 255.0f;
    technique.MapMaterialToEffectParams(&config, nullptr);
    EXPECT_FLOAT_EQ(technique.getColour().y, 1.0f);
}

TEST_F(TerrainReflectionTest, AChunkShowsTheLevelColourUnderTheAmbientLight) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    Environment environment;
    environment.SetAmbientColor(Point3D(0.5f, 0.5f, 0.5f));
    environment.SetDiffuseColor(Point3D(0, 0, 0));
    TerrainReflectionTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    ASSERT_TRUE(technique.getTarget());
    EXPECT_EQ(technique.getTarget()->getDesc().width, 640u);
    EXPECT_EQ(technique.getTarget()->getDesc().height, 360u);
    EXPECT_EQ(technique.getTarget()->getDesc().num_textures, 2);
    MaterialConfig config;
    config.getFloatParams()["color_1_r"] = 255.0f;
    config.getFloatParams()["color_1_g"] = 102.0f;
    config.getFloatParams()["color_1_b"] = 51.0f;
    technique.MapMaterialToEffectParams(&config, nullptr);
    ref_ptr<GeoChunk> chunk = squares_.make(*renderer_, 0.0f, 0.0f);
    EffectParams params;
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(-4.0f, -4.0f, 8.0f));
    params.Set(EffectParams::FLOAT_PARAM_3, 8.0f);
    ref_ptr<AbstractRenderTarget> out = filled("reflection", 0, 0, 0, 0);
    technique.addDrawCommand(chunk.get(), params);
    execute(technique, out);
    const Point3D centre = pixel(out, kSize / 2, kSize / 2);
    EXPECT_NEAR(centre.x, 0.5f, 3.0f / 255.0f);
    EXPECT_NEAR(centre.y, 0.2f, 3.0f / 255.0f);
    EXPECT_NEAR(centre.z, 0.1f, 3.0f / 255.0f);
    const Point3D corner = pixel(out, 2, 2);
    EXPECT_LT(corner.x + corner.y + corner.z, 1.0f / 255.0f);
    // The pass ends with no reflection map left bound.
    ASSERT_NE(technique.getReflectionStage(), nullptr);
    EXPECT_FALSE(technique.getReflectionStage()->getTexture());
}

}  // namespace
