// The terrain's material blending and standard decal on the GPU device: a
// ground quad of the terrain chunk vertex shows the current materials mixed by
// its vertex weights and lit by the environment's sun, a decal its texture
// faded by its draw.
#include <gtest/gtest.h>

#include <cstring>

#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/DecalObject.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/techniques/terrain/TerrainDecalTechnique.h"
#include "EngineCore/tests/AssetSpecialFixture.h"
#include "EngineCore/tests/TerrainChunkSquare.h"

namespace {

class BlendMaterial : public TerrainRenderMaterial {};

class TerrainBlendingDrawTest : public AssetSpecialFixture {
protected:
    // A 40 x 40 ground quad at height 0 under the camera, every vertex with the given weights.
    ref_ptr<GeoChunk> ground(const uint8_t weights[4]) { return squares_.blendingQuad(*renderer_, weights); }
    ref_ptr<TerrainRenderMaterial> material(float r, float g, float b) {
        ref_ptr<AbstractRenderTarget> colour = filled("material", r, g, b, 1.0f);
        ref_ptr<TerrainRenderMaterial> m(new BlendMaterial());
        m->diffuse_texture_ = ref_ptr<Texture>(colour->getTexture(0).get());
        return m;
    }
    Point3D draw(TerrainMaterialBlendingTechnique& blend, const uint8_t weights[4]) {
        ref_ptr<GeoChunk> chunk = ground(weights);
        ref_ptr<AbstractRenderTarget> out = filled("terrain", 0, 0, 0, 0);
        blend.addDrawCommand(chunk.get(), EffectParams());
        execute(blend, out);
        return pixel(out, kSize / 2, kSize / 2);
    }
    TerrainChunkSquares squares_;
};

TEST_F(TerrainBlendingDrawTest, TheGroundShowsItsMaterialsByTheirWeights) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainMaterialBlendingTechnique blend(QS_MEDIUM, 10, TS_TERRAIN);
    blend.Init();
    ASSERT_TRUE(blend.getShader());
    TerrainMaterialBlendingTechnique::setCurrentMaterials({material(0.8f, 0.4f, 0.2f), material(0.2f, 0.4f, 0.8f)});
    // The sun straight down on the flat ground: each material times sun and ambient.
    Environment environment;
    environment.SetSunLightDirectionDynamic(Point3D(0, -1, 0));
    environment.SetDiffuseColor(Point3D(0.5f, 0.5f, 0.5f));
    environment.SetAmbientColor(Point3D(0.25f, 0.25f, 0.25f));
    const uint8_t first[4] = {255, 0, 0, 0}, second[4] = {0, 255, 0, 0}, half[4] = {128, 127, 0, 0};
    const Point3D a = draw(blend, first), b = draw(blend, second), mix = draw(blend, half);
    EXPECT_EQ(blend.getActiveProgram()->getTechniqueName(), "TwoMaterial");
    EXPECT_NEAR(a.x, 0.8f * 0.75f, 4.0f / 255.0f);
    EXPECT_NEAR(b.z, 0.8f * 0.75f, 4.0f / 255.0f);
    // The same light falls on both: the colours keep the materials' ratios.
    ASSERT_GT(a.x, 0.05f);
    EXPECT_NEAR(a.x / a.z, 4.0f, 0.3f);
    EXPECT_NEAR(b.z / b.x, 4.0f, 0.3f);
    EXPECT_NEAR(a.y, b.y, 2.0f / 255.0f);
    // Half of each: the average of the two.
    EXPECT_NEAR(mix.x, (a.x + b.x) * 0.5f, 3.0f / 255.0f);
    EXPECT_NEAR(mix.z, (a.z + b.z) * 0.5f, 3.0f / 255.0f);
}

}  // namespace

namespace {

// A flat quad decal of 16 x 16 under the camera with a texture of one colour.
TEST_F(TerrainBlendingDrawTest, TheStandardDecalShowsItsTextureFadedByItsDraw) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    AbstractTerrain::current_terrain_ = nullptr;
    TerrainDecalTechnique technique(QS_MEDIUM, 10, TS_TERRAIN);
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    DecalObject* decal = DecalObject::createEmptyDecal();
    DecalDataDescription& d = decal->getDescription();
    d.type_ = DecalDataDescription::DECAL_QUAD;
    d.alignment_ = 2;
    d.control_points_ = {{-8, 0, -8, 1}, {8, 0, -8, 1}, {-8, 0, 8, 1}, {8, 0, 8, 1}};
    ASSERT_TRUE(d.bakeGeometry());
    ASSERT_TRUE(decal->buildBuffers(nullptr, nullptr, false));
    ref_ptr<AbstractRenderTarget> red = filled("decal", 0.9f, 0.1f, 0.1f, 1.0f);
    ref_ptr<ManagedTexture2> texture(new ManagedTexture2(ref_ptr<Texture>(red->getTexture(0).get())));
    decal->setTexture(0, texture);
    const auto drawWith = [&](float fade) {
        ref_ptr<AbstractRenderTarget> out = filled("ground", 0, 0, 0, 0);
        decal->getChunk()->getEffectParams().Set(EffectParams::FLOAT_PARAM_4, fade);
        technique.addDrawCommand(decal->getChunk().get(), decal->getChunk()->getEffectParams());
        execute(technique, out);
        return std::make_pair(pixel(out, kSize / 2, kSize / 2), pixel(out, 1, 1));
    };
    const auto [full, corner] = drawWith(1.0f);
    EXPECT_NEAR(full.x, 0.9f, 3.0f / 255.0f);
    EXPECT_NEAR(full.y, 0.1f, 3.0f / 255.0f);
    // Outside the decal the ground stays as it was.
    EXPECT_LT(corner.x + corner.y + corner.z, 3.0f / 255.0f);
    const auto half = drawWith(0.5f).first;
    EXPECT_NEAR(half.x, 0.45f, 3.0f / 255.0f);
    delete decal;
    texture = nullptr;
    AbstractTerrain::current_terrain_ = saved;
}

}  // namespace
