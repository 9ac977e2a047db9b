// The terrain's shared depth technique: the adapter rule for the trail
// displacement, one object a key for every effect, none with shadows off, and
// on the GPU device the depth of a chunk placed from its vertex numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "Renderer/IndexBuffer.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"
#include "Graphics/gfx/techniques/terrain/PositionTexCoordAttributes.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialDistanceTechnique.h"
#include "Graphics/tests/AssetSpecialFixture.h"
#include "Graphics/tests/TerrainChunkSquare.h"

namespace {

TEST(PositionTexCoordAttributesTest, AppendsPositionAndFourFloatCoordinate) {
    VertexDescription empty;
    addPositionTexCoordAttributes(empty);
    ASSERT_EQ(empty.getElements().size(), 2u);
    EXPECT_EQ(empty.getElements()[0], positionVertexElement());
    EXPECT_EQ(empty.getElements()[1], texCoordVertexElement());
    EXPECT_EQ(empty.getStride(), 28);
    EXPECT_EQ(empty.getComponentMask(), 17);
    // Appended after what is there: the stride grows, the mask is OR-ed.
    VertexDescription chunk;
    addTerrainVertexAttributes(chunk);
    addPositionTexCoordAttributes(chunk);
    EXPECT_EQ(chunk.getElements().size(), 5u);
    EXPECT_EQ(chunk.getStride(), 12 + 28);
    EXPECT_EQ(chunk.getComponentMask(), 112 | 17);
}

struct AdapterCase {
    const char* description;
    bool displaced;
};

class DepthOnlyAdapterTest : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(DepthOnlyAdapterTest, TheTrailDisplacementIsLeftOutOnlyForTheNineteenFiftyFamily) {
    EXPECT_EQ(DepthOnly_Technique::adapterTakesTrailDisplacement(GetParam().description), GetParam().displaced);
}

INSTANTIATE_TEST_SUITE_P(Adapters, DepthOnlyAdapterTest,
                         ::testing::Values(AdapterCase{"Radeon X1950 Pro", false}, AdapterCase{"X1950", false},
                                           AdapterCase{"Radeon X1900", true},
                                           AdapterCase{"Software Direct3D 9 adapter", true}, AdapterCase{"", true},
                                           AdapterCase{"19 50", true}));

TEST(DepthOnlyTechniqueTest, ACompileErrorRetriesOnceWithoutTheTrailDisplacement) {
    DepthOnly_Technique technique;
    EXPECT_EQ(technique.GetQuality(), QS_MEDIUM);
    EXPECT_EQ(technique.GetPriority(), 40);
    EXPECT_EQ(technique.getTechniqueStage(), TS_TERRAIN);
    technique.getDefines()[DepthOnly_Technique::kTrailDefine] = "1";
    EXPECT_TRUE(technique.onShaderCompileError("error"));
    EXPECT_EQ(technique.getDefines().count(DepthOnly_Technique::kTrailDefine), 0u);
    EXPECT_FALSE(technique.onShaderCompileError("error"));
}

// An effect that offers the shared depth technique for both depth passes.
class DepthUser : public Effect {
public:
    DepthUser() : Effect(VertexElement::COMPONENT_POSITION) {}
    Effect* Clone() override { return new DepthUser(); }
    const char* GetName() const override { return "DepthUser"; }
    void DefineTechniques() override {
        useTechniqueByKey<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey, TT_SHADOW_DEPTH);
        useTechniqueByKey<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey, TT_DEPTH);
    }
};

class TerrainDepthTest : public AssetSpecialFixture {
protected:
    void SetUp() override {
        // The chunk code fills the shared layout at start-up, before any technique loads.
        terrainVertexDescription(true);
        AssetSpecialFixture::SetUp();
    }
    void shadows(bool on) {
        PerformanceSettings* settings = graphics_->getPerformanceSettings();
        ASSERT_NE(settings, nullptr);
        settings->calculateShadows(on);
    }
    ref_ptr<GeoChunk> corners(float height) { return squares_.make(*renderer_, height, height); }
    TerrainChunkSquares squares_;
};

TEST_F(TerrainDepthTest, TwoEffectsShareOneDepthTechniqueForBothDepthPasses) {
    shadows(true);
    DepthUser first, second;
    first.Init(QS_HIGH);
    second.Init(QS_HIGH);
    Technique* shared = gfx::GetTechnique(DepthOnly_Technique::kRegistryKey);
    ASSERT_NE(shared, nullptr);
    for (Effect* effect : {static_cast<Effect*>(&first), static_cast<Effect*>(&second)}) {
        EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_SHADOW_DEPTH), shared);
        EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_DEPTH), shared);
        EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    }
    EXPECT_EQ(asset_shader::findOrCreateTechnique<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey), shared);
}

TEST_F(TerrainDepthTest, WithShadowsOffNoEffectReceivesADepthTechnique) {
    shadows(false);
    DepthUser effect;
    effect.Init(QS_HIGH);
    EXPECT_FALSE(effect.IsValid(Effect::TT_SHADOW_DEPTH));
    EXPECT_FALSE(effect.IsValid(Effect::TT_DEPTH));
    EXPECT_EQ(gfx::GetTechnique(DepthOnly_Technique::kRegistryKey), nullptr);
    EXPECT_EQ(asset_shader::findOrCreateTechnique<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey), nullptr);
}

// The chunk rectangle in the draw's parameters places the vertices; the depth
// written is the one glm's projection gives the height (looking straight down).
TEST_F(TerrainDepthTest, AChunkIsPlacedFromItsVertexNumbersAtTheDepthOfItsHeight) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    shadows(true);
    DepthOnly_Technique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    EXPECT_EQ(technique.getDefines().count(DepthOnly_Technique::kTrailDefine),
              DepthOnly_Technique::adapterTakesTrailDisplacement(renderer_->getAdapterDescription()) ? 1u : 0u);
    const glm::mat4 projection = glm::perspectiveLH_ZO(glm::radians(90.0f), 1.0f, 1.0f, 20.0f);
    const auto depthOf = [&](float height) {
        const glm::vec4 clip = projection * glm::vec4(0.0f, 0.0f, kEyeHeight - height, 1.0f);
        return clip.z / clip.w;
    };
    const auto draw = [&](float height, float x0, float z0) {
        ref_ptr<GeoChunk> chunk = corners(height);
        EffectParams params;
        params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(x0, z0, 8.0f));
        params.Set(EffectParams::FLOAT_PARAM_3, 8.0f);
        ref_ptr<AbstractRenderTarget> out = filled("depth", 0, 0, 0, 0);
        technique.addDrawCommand(chunk.get(), params);
        execute(technique, out);
        return out;
    };
    for (const float height : {0.0f, 2.0f, 5.0f}) {
        SCOPED_TRACE(height);
        // An 8 x 8 square about the centre of the view, at the depth of its height.
        const ref_ptr<AbstractRenderTarget> out = draw(height, -4.0f, -4.0f);
        EXPECT_NEAR(pixel(out, kSize / 2, kSize / 2).x, depthOf(height), 2.0f / 255.0f);
        EXPECT_EQ(pixel(out, 1, 1).x, 0.0f);
    }
    // Moved along x by its origin alone, it leaves the centre of the view.
    EXPECT_EQ(pixel(draw(2.0f, 2.0f, -4.0f), kSize / 2, kSize / 2).x, 0.0f);
    const Point4D* pose = technique.getBatchNodePose();
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->z, 8.0f);
    EXPECT_EQ(pose->w, 8.0f);
}

struct DistanceCase {
    const char* label;
    bool full;
    bool shadows;
};

class TerrainDistanceEffectTest : public TerrainDepthTest, public ::testing::WithParamInterface<DistanceCase> {};

// Forward and environment passes share one distance technique of the effect's
// flag; the depth passes take the shared depth technique while shadows are on.
TEST_P(TerrainDistanceEffectTest, EachPassHasItsTechnique) {
    const DistanceCase& c = GetParam();
    shadows(c.shadows);
    ref_ptr<Effect> effect(c.full ? static_cast<Effect*>(new TerrainMaterialDistanceEffect())
                                  : static_cast<Effect*>(new TerrainMaterialDistanceBasicEffect()));
    effect->Init(QS_HIGH);
    EXPECT_EQ(effect->GetEffectComponentMask(), static_cast<uint32_t>(VertexElement::COMPONENT_POSITION));
    auto* forward = dynamic_cast<TerrainMaterialDistanceTechnique*>(effect->getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(forward->isFull(), c.full);
    EXPECT_EQ(forward->GetPriority(), 10);
    EXPECT_EQ(forward->getTechniqueStage(), TS_TERRAIN_BATCH);
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_ENVIRONMENT), forward);
    EXPECT_EQ(gfx::GetTechnique(c.full ? TerrainMaterialDistanceTechnique::kFullKey
                                       : TerrainMaterialDistanceTechnique::kBasicKey),
              forward);
    Technique* depth = gfx::GetTechnique(DepthOnly_Technique::kRegistryKey);
    EXPECT_EQ(depth != nullptr, c.shadows);
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_SHADOW_DEPTH), depth);
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_DEPTH), depth);
    for (const Effect::TechniqueType other :
         {Effect::TT_DEFERRED, Effect::TT_TERRAIN_CACHE_0, Effect::TT_TERRAIN_DECAL, Effect::TT_DEFERRED_REFLECTION}) {
        EXPECT_FALSE(effect->IsValid(other)) << other;
    }
    // The effect's clone is a new effect of its own class.
    ref_ptr<Effect> clone(effect->Clone());
    EXPECT_STREQ(clone->GetName(), effect->GetName());
    EXPECT_NE(clone.get(), effect.get());
}

INSTANTIATE_TEST_SUITE_P(Effects, TerrainDistanceEffectTest,
                         ::testing::Values(DistanceCase{"FullShadows", true, true},
                                           DistanceCase{"FullNoShadows", true, false},
                                           DistanceCase{"BasicShadows", false, true},
                                           DistanceCase{"BasicNoShadows", false, false}),
                         [](const ::testing::TestParamInfo<DistanceCase>& info) { return info.param.label; });

// The distance programs place the compact chunk vertex as the depth one does:
// the full one lighter the higher the ground, the basic one flat; nothing
// below the clip value.
TEST_F(TerrainDepthTest, TheDistanceProgramsDrawTheChunkWhereItsRectangleLies) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const float savedSize = AbstractTerrain::terrain_world_size_;
    AbstractTerrain::terrain_world_size_ = 64.0f;
    const auto draw = [&](TerrainMaterialDistanceTechnique& technique, float height, float x0) {
        ref_ptr<GeoChunk> chunk = corners(height);
        EffectParams params;
        params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(x0, -4.0f, 8.0f));
        params.Set(EffectParams::FLOAT_PARAM_3, 8.0f);
        ref_ptr<AbstractRenderTarget> out = filled("distance", 0, 0, 0, 0);
        technique.addDrawCommand(chunk.get(), params);
        execute(technique, out);
        return pixel(out, kSize / 2, kSize / 2);
    };
    TerrainMaterialDistanceTechnique full(true), basic(false);
    full.Init();
    basic.Init();
    ASSERT_TRUE(full.getShader());
    ASSERT_TRUE(basic.getShader());
    const Point3D low = draw(full, 0.0f, -4.0f), high = draw(full, 4.0f, -4.0f);
    EXPECT_NEAR(low.x, 0.35f, 2.0f / 255.0f);
    EXPECT_NEAR(high.x, 0.35f + 0.25f * 0.5f, 2.0f / 255.0f);
    const Point3D flatLow = draw(basic, 0.0f, -4.0f), flatHigh = draw(basic, 4.0f, -4.0f);
    EXPECT_NEAR(flatLow.x, 0.4f, 2.0f / 255.0f);
    EXPECT_NEAR(flatHigh.x, flatLow.x, 1.0f / 255.0f);
    // Moved off the centre by its rectangle, the chunk leaves it empty.
    EXPECT_EQ(draw(basic, 0.0f, 2.0f).x, 0.0f);
    AbstractTerrain::terrain_world_size_ = savedSize;
}

}  // namespace
