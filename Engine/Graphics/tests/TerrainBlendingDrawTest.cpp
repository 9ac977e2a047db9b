// The terrain's material blending and standard decal on the GPU device: a
// ground quad of the terrain chunk vertex shows the current materials mixed by
// its vertex weights and lit by the environment's sun, a decal its texture
// faded by its draw.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexBuffer.h"
#include "RendererDX9/Texture2XBox.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/DecalObject.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/techniques/terrain/TerrainDecalTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingVariants.h"
#include "Graphics/tests/AssetSpecialFixture.h"
#include "Graphics/tests/TerrainChunkSquare.h"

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
    // No local light reaches the ground: its count's program without them.
    EXPECT_EQ(blend.getActiveProgram()->getTechniqueName(), "TwoMaterialSunOnly");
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

// The layers a chunk weighs below the set's count, in order; layer 0 alone for a chunk that weighs none of them.
TEST(TerrainChunkLayersTest, PicksTheWeighedLayersBelowTheCountInOrder) {
    struct Case {
        uint32_t used;
        unsigned count;
        int layers;
        int picks[4];
    };
    const Case cases[] = {
        {0b1111, 4, 4, {0, 1, 2, 3}}, {0b0101, 4, 2, {0, 2, 0, 0}}, {0b1000, 4, 1, {3, 0, 0, 0}},
        {0b1010, 4, 2, {1, 3, 0, 0}}, {0b1100, 2, 1, {0, 0, 0, 0}}, {0b0000, 3, 1, {0, 0, 0, 0}},
        {0b0110, 3, 2, {1, 2, 0, 0}}, {0b1111, 0, 0, {0, 0, 0, 0}}, {0b1111, 7, 4, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        int picks[4] = {9, 9, 9, 9};
        EXPECT_EQ(TerrainMaterialBlendingTechnique::pickLayers(c.used, c.count, picks), c.layers) << c.used;
        for (int j = 0; j < 4; ++j) EXPECT_EQ(picks[j], c.picks[j]) << c.used << " " << j;
    }
}

// The forward pass and the deferred geometry pass draw a chunk with the program of the layers it weighs: the
// picture is the one the program of all four layers gives, to the bit.
class TerrainChunkLayersDrawTest : public TerrainBlendingDrawTest, public ::testing::WithParamInterface<bool> {
protected:
    // The pass's blending technique, started (the deferred one under the game's view).
    std::unique_ptr<TerrainMaterialBlendingTechnique> startTechnique() {
        std::unique_ptr<TerrainMaterialBlendingTechnique> technique;
        if (GetParam()) {
            lookDownAsTheGame();
            technique = std::make_unique<TerrainMaterialBlendingDeferredTechnique>();
        } else {
            technique = std::make_unique<TerrainMaterialBlendingTechnique>(QS_MEDIUM, 10, TS_TERRAIN);
        }
        technique->Init();
        return technique;
    }
    // Four materials of their own colours, made the current ones.
    std::vector<ref_ptr<TerrainRenderMaterial>> fourMaterials() {
        std::vector<ref_ptr<TerrainRenderMaterial>> set = {material(0.8f, 0.4f, 0.2f), material(0.2f, 0.4f, 0.8f),
                                                           material(0.1f, 0.9f, 0.3f), material(0.6f, 0.6f, 0.1f)};
        TerrainMaterialBlendingTechnique::setCurrentMaterials(set);
        return set;
    }
};

TEST_P(TerrainChunkLayersDrawTest, TheProgramsLeaveOutTheLayersAChunkDoesNotWeigh) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const bool deferred = GetParam();
    const std::unique_ptr<TerrainMaterialBlendingTechnique> technique = startTechnique();
    ASSERT_TRUE(technique->getShader());
    const std::vector<ref_ptr<TerrainRenderMaterial>> set = fourMaterials();
    Environment environment;
    environment.SetSunLightDirectionDynamic(Point3D(0, -1, 0));
    environment.SetDiffuseColor(Point3D(0.5f, 0.5f, 0.5f));
    environment.SetAmbientColor(Point3D(0.25f, 0.25f, 0.25f));
    // The picture of a chunk drawn with the parameters given, every fourth pixel, and the program it was drawn by.
    const auto picture = [&](const ref_ptr<GeoChunk>& chunk, const EffectParams& params) {
        ref_ptr<AbstractRenderTarget> out = filled("ground", 0, 0, 0, 0);
        technique->addDrawCommand(chunk.get(), params);
        execute(*technique, out);
        std::vector<Point3D> pixels;
        for (int y = 1; y < kSize; y += 4)
            for (int x = 1; x < kSize; x += 4) pixels.push_back(pixel(out, x, y));
        return std::make_pair(pixels, technique->getActiveProgram()->getTechniqueName());
    };
    // No local light reaches the ground, so the forward pass draws with its programs without them.
    const auto name = [deferred](const char* count) {
        return std::string(count) + (deferred ? "DeferredMaterial" : "MaterialSunOnly");
    };
    struct Case {
        uint8_t corners[4][4];
        uint32_t used;
        const char* program;
    };
    const Case cases[] = {
        {{{255, 0, 0, 0}, {0, 0, 255, 0}, {128, 0, 127, 0}, {40, 0, 0, 0}}, 0b0101, "Two"},
        {{{0, 200, 0, 0}, {0, 10, 0, 0}, {0, 255, 0, 0}, {0, 90, 0, 0}}, 0b0010, "One"},
        {{{0, 30, 0, 220}, {0, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 0, 0}}, 0b1010, "Two"},
        {{{60, 60, 60, 75}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 0, 255}}, 0b1111, "Four"},
        {{{90, 0, 80, 85}, {0, 0, 255, 0}, {0, 0, 0, 255}, {255, 0, 0, 0}}, 0b1101, "Three"},
        {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0b0000, "One"},
    };
    for (const Case& c : cases) {
        // Corners that weigh the layers differently.
        const ref_ptr<GeoChunk> chunk = squares_.blendingQuad(*renderer_, c.corners);
        const auto [whole, wholeProgram] = picture(chunk, EffectParams());
        EXPECT_EQ(wholeProgram, name("Four"));
        EffectParams picked;
        picked.setRecord(TerrainMaterialBlendingTechnique::ChunkLayers{c.used});
        const auto [layered, layeredProgram] = picture(chunk, picked);
        EXPECT_EQ(layeredProgram, name(c.program)) << c.used;
        ASSERT_EQ(layered.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(layered[i].x, whole[i].x) << c.used << " " << i;
            EXPECT_EQ(layered[i].y, whole[i].y) << c.used << " " << i;
            EXPECT_EQ(layered[i].z, whole[i].z) << c.used << " " << i;
        }
        if (c.used == 0b0101) {
            // A chunk said to weigh less than it does is drawn without the layer it leaves out.
            EffectParams wrong;
            wrong.setRecord(TerrainMaterialBlendingTechnique::ChunkLayers{0b0001});
            const std::vector<Point3D> without = picture(chunk, wrong).first;
            size_t differing = 0;
            for (size_t i = 0; i < whole.size(); ++i)
                differing += without[i].x != whole[i].x || without[i].y != whole[i].y || without[i].z != whole[i].z;
            EXPECT_GT(differing, whole.size() / 4);
        }
    }
    if (!deferred) {
        // After a pass whose chunk put layer 3 in the first slot, the effect's material slots hold the set's own
        // materials again, for the assets drawn with it.
        const uint8_t last[4][4] = {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
        EffectParams fourth;
        fourth.setRecord(TerrainMaterialBlendingTechnique::ChunkLayers{0b1000});
        EXPECT_EQ(picture(squares_.blendingQuad(*renderer_, last), fourth).second, name("One"));
        for (int k = 0; k < 4; ++k) {
            ShaderTextureStage* stage = technique->getShader()->getTextureStage("diffuse_texture_" + std::to_string(k));
            ASSERT_NE(stage, nullptr);
            EXPECT_EQ(stage->getTexture().get(), set[static_cast<size_t>(k)]->diffuse_texture_.get()) << k;
        }
    }
}

// A program's material slots, found at its first run, follow the set made current after it, and a chain loaded
// again: the runs of the same layers draw, after either, as the chunk drawn whole does.
TEST_P(TerrainChunkLayersDrawTest, RunsFollowANewSetAndAReloadedChain) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const std::unique_ptr<TerrainMaterialBlendingTechnique> technique = startTechnique();
    ASSERT_TRUE(technique->getShader());
    Environment environment;
    environment.SetSunLightDirectionDynamic(Point3D(0, -1, 0));
    environment.SetDiffuseColor(Point3D(0.5f, 0.5f, 0.5f));
    environment.SetAmbientColor(Point3D(0.25f, 0.25f, 0.25f));
    const uint8_t corners[4][4] = {{255, 0, 0, 0}, {0, 0, 255, 0}, {128, 0, 127, 0}, {40, 0, 90, 0}};
    const ref_ptr<GeoChunk> chunk = squares_.blendingQuad(*renderer_, corners);
    const auto picture = [&](uint32_t used) {
        EffectParams params;
        if (used != 0) params.setRecord(TerrainMaterialBlendingTechnique::ChunkLayers{used});
        ref_ptr<AbstractRenderTarget> out = filled("ground", 0, 0, 0, 0);
        technique->addDrawCommand(chunk.get(), params);
        execute(*technique, out);
        std::vector<Point3D> pixels;
        for (int y = 1; y < kSize; y += 4)
            for (int x = 1; x < kSize; x += 4) pixels.push_back(pixel(out, x, y));
        return pixels;
    };
    const auto same = [](const std::vector<Point3D>& a, const std::vector<Point3D>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
        }
        return true;
    };
    fourMaterials();
    // The two-layer program's first run, then a run of other picks on it.
    const std::vector<Point3D> first = picture(0b0101);
    EXPECT_TRUE(same(first, picture(0)));
    picture(0b1010);
    EXPECT_TRUE(same(picture(0b0101), first));
    // Another set: the same program's run shows the new materials.
    TerrainMaterialBlendingTechnique::setCurrentMaterials({material(0.9f, 0.1f, 0.1f), material(0.3f, 0.3f, 0.3f),
                                                           material(0.1f, 0.2f, 0.9f), material(0.5f, 0.5f, 0.5f)});
    const std::vector<Point3D> changed = picture(0b0101);
    EXPECT_FALSE(same(changed, first));
    EXPECT_TRUE(same(changed, picture(0)));
    // The chain loaded again draws its runs with its new programs' slots.
    technique->Init();
    ASSERT_TRUE(technique->getShader());
    EXPECT_TRUE(same(picture(0b0101), changed));
}

// Each material sampler names its mip filter: a stage an earlier draw left blending two mip levels reads the
// ground's materials from their nearest level all the same, so a material looks the same in whichever slot a
// chunk's program puts it.
TEST_P(TerrainChunkLayersDrawTest, TheMaterialsKeepTheirOwnMipFilterWhateverTheStageHeld) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const std::unique_ptr<TerrainMaterialBlendingTechnique> technique = startTechnique();
    ASSERT_TRUE(technique->getShader());
    const std::vector<ref_ptr<TerrainRenderMaterial>> set = fourMaterials();
    std::vector<UINT> ids;
    for (const ref_ptr<TerrainRenderMaterial>& m : set) {
        auto* texture = dynamic_cast<Texture2XBox*>(m->diffuse_texture_.get());
        ASSERT_NE(texture, nullptr);
        ids.push_back(platform::d3d9::resourceId(texture->getD3DTexture()));
        ASSERT_NE(ids.back(), 0u);
    }
    IDirect3DDevice9* device = renderer_->getDevice();
    ASSERT_NE(device, nullptr);
    platform::d3d9::keepDrawRecords(device, true);
    const uint8_t corners[4][4] = {{64, 64, 64, 63}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 0, 255}};
    struct Case {
        uint32_t used;
        int layers;
    };
    for (const Case c : {Case{0b1111, 4}, Case{0b0100, 1}, Case{0b1010, 2}}) {
        for (DWORD stage = 0; stage < 16; ++stage) device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        platform::d3d9::takeDrawRecords(device);
        EffectParams params;
        params.setRecord(TerrainMaterialBlendingTechnique::ChunkLayers{c.used});
        const ref_ptr<GeoChunk> chunk = squares_.blendingQuad(*renderer_, corners);
        ref_ptr<AbstractRenderTarget> out = filled("ground", 0, 0, 0, 0);
        technique->addDrawCommand(chunk.get(), params);
        execute(*technique, out);
        const std::vector<platform::d3d9::DrawRecord> draws = platform::d3d9::takeDrawRecords(device);
        ASSERT_FALSE(draws.empty());
        // The stages the ground's draw read its materials from.
        int materials = 0;
        for (DWORD stage = 0; stage < 16; ++stage) {
            if (std::find(ids.begin(), ids.end(), draws.back().textures[stage]) == ids.end()) continue;
            ++materials;
            EXPECT_EQ(platform::d3d9::samplerState(device, stage, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_POINT))
                << c.used << " " << stage;
        }
        EXPECT_GE(materials, c.layers) << c.used;
    }
    platform::d3d9::keepDrawRecords(device, false);
}

INSTANTIATE_TEST_SUITE_P(Passes, TerrainChunkLayersDrawTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Deferred") : std::string("Forward");
                         });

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
