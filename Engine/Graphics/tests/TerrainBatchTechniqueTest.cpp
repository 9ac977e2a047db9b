// The terrain drawn from the texture cache: which pass of the batch effect
// has which technique (by the batch setting, the shadows and the quality),
// one instance a key, and on the GPU device a chunk placed from its
// rectangle showing the cached texture it was handed, or the fallback.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "FileIO/ResourceEngine.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/ManagedTexture2.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainTextureCacheRequests.h"
#include "RendererDX9/ImageLoaderDX.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainBatchTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingVariants.h"
#include "Graphics/tests/AssetSpecialFixture.h"
#include "Graphics/tests/TerrainChunkSquare.h"

namespace {

class TerrainBatchTest : public AssetSpecialFixture {
protected:
    void SetUp() override {
        terrainVertexDescription(true);
        AssetSpecialFixture::SetUp();
        // The game's media, where the grain and fallback textures are found.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("media:/", root_ + "/Tarvisk/media/", plain_, '/'));
        resources_ = std::make_unique<ResourceEngine>();
        resources_->addLoader(new ImageLoaderDX());
    }
    void settings(bool batch, bool shadows) {
        PerformanceSettings* s = graphics_->getPerformanceSettings();
        ASSERT_NE(s, nullptr);
        s->setUseTerrainBatchEffect(batch);
        s->calculateShadows(shadows);
    }
    // A texture of one colour, handed over as a managed texture of the draw.
    ManagedTexture2* solid(float r, float g, float b) {
        ref_ptr<AbstractRenderTarget> colour = filled("cached", r, g, b, 1.0f);
        managed_.emplace_back(new ManagedTexture2(ref_ptr<Texture>(colour->getTexture(0).get())));
        return managed_.back().get();
    }
    // The chunk's draw as the terrain fills it: the cached texture over the
    // whole terrain, the chunk an 8 x 8 square from (x0, -4).
    static EffectParams chunkParams(ManagedTexture2* cached, ManagedTexture2* height, float x0) {
        EffectParams params;
        params.Set(EffectParams::TEXTURE_PARAM_4, cached);
        params.Set(EffectParams::TEXTURE_PARAM_5, height);
        params.Set(EffectParams::POINT3D_PARAM_0, Point3D(TerrainBatchTechniqueBase::kWholeTerrainOrigin,
                                                          TerrainBatchTechniqueBase::kWholeTerrainOrigin,
                                                          TerrainBatchTechniqueBase::kWholeTerrainExtent));
        params.Set(EffectParams::FLOAT_PARAM_2, TerrainBatchTechniqueBase::kWholeTerrainExtent);
        params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(x0, -4.0f, 8.0f));
        params.Set(EffectParams::FLOAT_PARAM_3, 8.0f);
        params.Set(EffectParams::POINT3D_PARAM_2, Point3D(-16.0f, -16.0f, 32.0f));
        params.Set(EffectParams::FLOAT_PARAM_5, 32.0f);
        params.Set(EffectParams::FLOAT_PARAM_4, 0.25f);
        return params;
    }
    ref_ptr<AbstractRenderTarget> draw(TerrainBatchTechniqueBase& technique, const EffectParams& params) {
        ref_ptr<GeoChunk> chunk = squares_.make(*renderer_, 0.0f, 0.0f);
        ref_ptr<AbstractRenderTarget> out = filled("batch", 0, 0, 0, 0);
        technique.addDrawCommand(chunk.get(), params);
        execute(technique, out);
        return out;
    }
    void dump(const ref_ptr<AbstractRenderTarget>& target, const char* variable) {
        writeTerrainPicture(variable, kSize, [&](int x, int y) { return pixel(target, x, y); });
    }
    void TearDown() override {
        managed_.clear();
        gfx::Shutdown();
        resources_.reset();
        AssetSpecialFixture::TearDown();
    }
    TerrainChunkSquares squares_;
    std::vector<ref_ptr<ManagedTexture2>> managed_;
    std::unique_ptr<ResourceEngine> resources_;
};

void expectPose(const Point4D* pose, float x, float y, float z, float w) {
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->x, x);
    EXPECT_EQ(pose->y, y);
    EXPECT_EQ(pose->z, z);
    EXPECT_EQ(pose->w, w);
}

struct ProgramCase {
    bool deferred;
    bool light;
    const char* file;
    const char* program;
};

class TerrainBatchProgramTest : public TerrainBatchTest, public ::testing::WithParamInterface<ProgramCase> {};

// Each form loads its own program, and with the cache's inputs declared.
TEST_P(TerrainBatchProgramTest, EachFormLoadsItsProgramWithTheBatchInputs) {
    const ProgramCase& c = GetParam();
    std::unique_ptr<TerrainBatchTechniqueBase> technique;
    if (c.deferred) {
        technique = std::make_unique<TerrainBatchDeferredTechnique>(c.light);
    } else {
        technique = std::make_unique<TerrainBatchTechnique>(c.light);
    }
    EXPECT_EQ(technique->GetQuality(), QS_MEDIUM);
    EXPECT_EQ(technique->GetPriority(), 10);
    EXPECT_EQ(technique->getTechniqueStage(), TS_TERRAIN_BATCH);
    EXPECT_STREQ(technique->effectFile(), c.file);
    EXPECT_STREQ(technique->programName(), c.program);
    if (!gl_) GTEST_SKIP() << "no GPU device";
    technique->Init();
    ASSERT_TRUE(technique->getShader());
    EXPECT_EQ(technique->getShader()->getTechniqueName(), c.program);
    for (const char* stage : {"batch_texture", "batch_hf_texture", "batch_parent_hf_texture", "batch_grain_texture"}) {
        EXPECT_NE(technique->getStage(stage), nullptr) << stage;
    }
    EXPECT_EQ(technique->getStage("batch_normal_texture") != nullptr, c.deferred);
    EXPECT_EQ(technique->getStage("basic_normal_texture") != nullptr, !c.light);
    // The light goes to the forward forms alone.
    EXPECT_EQ(technique->getDirFromLight() != nullptr, !c.deferred);
    EXPECT_EQ(technique->getLightColor() != nullptr, !c.deferred);
    ASSERT_NE(technique->getUseBatchGrainTex(), nullptr);
    EXPECT_TRUE(*technique->getUseBatchGrainTex());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TerrainBatchProgramTest,
    ::testing::Values(ProgramCase{false, false, "TerrainMaterialBlending", "TerrainBatch"},
                      ProgramCase{false, true, "TerrainMaterialBlending", "TerrainBatchLight"},
                      ProgramCase{true, false, "TerrainMaterialBlendingDeferred", "TerrainBatchDeferred"},
                      ProgramCase{true, true, "TerrainMaterialBlendingDeferred", "TerrainBatchDeferredLight"}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.program); });

struct TerrainBatchTechniqueEffectCase {
    const char* label;
    bool batch;
    bool shadows;
    ETechniqueQualityType quality;
};

class TerrainBatchEffectTest : public TerrainBatchTest,
                               public ::testing::WithParamInterface<TerrainBatchTechniqueEffectCase> {};

// The plain form for the scene, the lit one for the environment maps, the
// shared depth technique for both depth passes; none of the batch forms with
// the setting off or at the lowest quality.
TEST_P(TerrainBatchEffectTest, EachPassHasItsTechnique) {
    const TerrainBatchTechniqueEffectCase& c = GetParam();
    settings(c.batch, c.shadows);
    TerrainBatchEffect effect;
    effect.Init(c.quality);
    EXPECT_EQ(effect.GetEffectComponentMask(), static_cast<uint32_t>(VertexElement::COMPONENT_POSITION));
    const bool drawn = c.batch && c.quality >= QS_MEDIUM;
    auto* plain = dynamic_cast<TerrainBatchTechnique*>(effect.getSupportedTechnique(Effect::TT_FORWARD));
    auto* lit = dynamic_cast<TerrainBatchTechnique*>(effect.getSupportedTechnique(Effect::TT_ENVIRONMENT));
    EXPECT_EQ(plain != nullptr, drawn);
    EXPECT_EQ(lit != nullptr, drawn);
    if (drawn) {
        EXPECT_FALSE(plain->isLit());
        EXPECT_TRUE(lit->isLit());
        EXPECT_EQ(gfx::GetTechnique(TerrainBatchTechnique::kPlainKey), plain);
        EXPECT_EQ(gfx::GetTechnique(TerrainBatchTechnique::kLitKey), lit);
    } else {
        EXPECT_EQ(gfx::GetTechnique(TerrainBatchTechnique::kPlainKey), nullptr);
    }
    Technique* depth = gfx::GetTechnique(DepthOnly_Technique::kRegistryKey);
    EXPECT_EQ(depth != nullptr, c.shadows);
    // The shared depth technique is registered all the same; the lowest quality keeps none.
    Technique* usedDepth = c.quality >= QS_MEDIUM ? depth : nullptr;
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_SHADOW_DEPTH), usedDepth);
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_DEPTH), usedDepth);
    for (const Effect::TechniqueType other : {Effect::TT_DEFERRED, Effect::TT_TERRAIN_CACHE_0,
                                              Effect::TT_TERRAIN_CACHE_1, Effect::TT_DEFERRED_REFLECTION}) {
        EXPECT_FALSE(effect.IsValid(other)) << other;
    }
    ref_ptr<Effect> clone(effect.Clone());
    EXPECT_STREQ(clone->GetName(), "TerrainBatchEffect");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TerrainBatchEffectTest,
    ::testing::Values(TerrainBatchTechniqueEffectCase{"BatchShadowsHigh", true, true, QS_HIGH},
                      TerrainBatchTechniqueEffectCase{"BatchNoShadowsMedium", true, false, QS_MEDIUM},
                      TerrainBatchTechniqueEffectCase{"BatchShadowsLow", true, true, QS_LOW},
                      TerrainBatchTechniqueEffectCase{"NoBatchShadows", false, true, QS_HIGH},
                      TerrainBatchTechniqueEffectCase{"NoBatchNoShadows", false, false, QS_HIGH}),
    [](const ::testing::TestParamInfo<TerrainBatchTechniqueEffectCase>& info) { return info.param.label; });

// An effect that offers the lit batch form for its forward pass, as the
// material blending effects do.
class LitBatchUser : public Effect {
public:
    LitBatchUser() : Effect(VertexElement::COMPONENT_POSITION) {}
    Effect* Clone() override { return new LitBatchUser(); }
    const char* GetName() const override { return "LitBatchUser"; }
    void DefineTechniques() override {
        AddTechnique(new TerrainBatchTechnique(true), TerrainBatchTechnique::kLitKey, TT_FORWARD);
    }
};

// A technique another effect registered first under the key is the one drawn.
TEST_F(TerrainBatchTest, TheEffectTakesTheInstanceAlreadyRegisteredUnderTheKey) {
    settings(true, false);
    LitBatchUser user;
    user.Init(QS_HIGH);
    Technique* first = user.getSupportedTechnique(Effect::TT_FORWARD);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gfx::GetTechnique(TerrainBatchTechnique::kLitKey), first);
    TerrainBatchEffect effect;
    effect.Init(QS_HIGH);
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_ENVIRONMENT), first);
    TerrainBatchEffect second;
    second.Init(QS_HIGH);
    EXPECT_EQ(second.getSupportedTechnique(Effect::TT_FORWARD), effect.getSupportedTechnique(Effect::TT_FORWARD));
}

// The chunk lies where its rectangle puts it and shows the cached colour;
// without a heightfield texture the grain is off and the flag says so.
TEST_F(TerrainBatchTest, AChunkShowsItsCachedTextureWhereItsRectangleLies) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    settings(true, false);
    TerrainBatchTechnique technique(false);
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    const ref_ptr<AbstractRenderTarget> out = draw(technique, chunkParams(solid(0.8f, 0.5f, 0.2f), nullptr, -4.0f));
    dump(out, "TERRAIN_BATCH_DUMP");
    const Point3D centre = pixel(out, kSize / 2, kSize / 2);
    EXPECT_NEAR(centre.x, 0.8f, 3.0f / 255.0f);
    EXPECT_NEAR(centre.y, 0.5f, 3.0f / 255.0f);
    EXPECT_NEAR(centre.z, 0.2f, 3.0f / 255.0f);
    // Outside the 8 x 8 square (8 units of 20 across the view) nothing is drawn.
    const Point3D corner = pixel(out, 2, 2);
    EXPECT_LT(corner.x + corner.y + corner.z, 1.0f / 255.0f);
    ASSERT_NE(technique.getUseBatchGrainTex(), nullptr);
    EXPECT_FALSE(*technique.getUseBatchGrainTex());
    // The empty heightfield slot took the fallback texture of the shipped media.
    ASSERT_TRUE(technique.getFallbackTexture());
    EXPECT_EQ(technique.getStage("batch_hf_texture")->getTexture(), technique.getFallbackTexture());
    expectPose(technique.getBatchNodePose(), -4.0f, -4.0f, 8.0f, 8.0f);
    expectPose(technique.getBatchParentTexturePose(), -16.0f, -16.0f, 32.0f, 32.0f);
    expectPose(technique.getBatchTexturePose(), -2048.0f, -2048.0f, 4096.0f, 4096.0f);
    EXPECT_EQ(*technique.getGeoMorphValue(), 0.25f);
    // Moved by its rectangle alone, it leaves the centre of the view.
    const ref_ptr<AbstractRenderTarget> moved = draw(technique, chunkParams(solid(0.8f, 0.5f, 0.2f), nullptr, 2.0f));
    const Point3D away = pixel(moved, kSize / 2, kSize / 2);
    EXPECT_LT(away.x + away.y + away.z, 1.0f / 255.0f);
}

// With a heightfield texture the node's grain is on; the grain of the
// shipped media (or the resource engine's default) scales the colour about
// its own mean, never to black.
TEST_F(TerrainBatchTest, AHeightfieldTextureTurnsTheGrainOn) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    settings(true, false);
    TerrainBatchTechnique technique(false);
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    ManagedTexture2* height = solid(0.5f, 0.5f, 0.5f);
    const ref_ptr<AbstractRenderTarget> out = draw(technique, chunkParams(solid(0.4f, 0.4f, 0.4f), height, -4.0f));
    ASSERT_NE(technique.getUseBatchGrainTex(), nullptr);
    EXPECT_TRUE(*technique.getUseBatchGrainTex());
    EXPECT_NE(technique.getStage("batch_hf_texture")->getTexture(), technique.getFallbackTexture());
    const Point3D centre = pixel(out, kSize / 2, kSize / 2);
    EXPECT_GT(centre.x, 0.4f * 0.75f - 3.0f / 255.0f);
    EXPECT_LT(centre.x, 0.4f * 1.25f + 3.0f / 255.0f);
}

// A cliff's grain is projected across its face: on an upright wall of the terrain's own vertices, seen face on,
// the grain varies up each column as much as along each row (a grain taken from the ground's x and z alone is
// one streak down the wall, the same colour all the way up a column); flat ground keeps its grain.
TEST_F(TerrainBatchTest, AnUprightWallTakesTheGrainAcrossItsFace) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    settings(true, false);
    TerrainBatchTechnique technique(false);
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(VertexBuffer::USAGE_DEVICE, "wall", false, 0));
    ref_ptr<IndexBuffer> ib(renderer_->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 0, "w"));
    vb->setVertexDescription(TerrainMaterialBlendingTechnique::chunkVertexLayout());
    ASSERT_TRUE(vb->Allocate(4));
    ASSERT_TRUE(ib->Allocate(6));
    auto* out = static_cast<uint8_t*>(vb->LockVertices("wall"));
    const float corners[4][2] = {{-20, -20}, {20, -20}, {-20, 20}, {20, 20}};
    const uint8_t weights[4] = {255, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        // In the plane z = 0, facing the eye down the z axis.
        const float v[8] = {
            corners[k][0], corners[k][1], 0, 0, 0, -1, corners[k][0] / 40.0f + 0.5f, corners[k][1] / 40.0f + 0.5f};
        std::memcpy(out + 36 * k, v, sizeof(v));
        std::memcpy(out + 36 * k + 32, weights, 4);
    }
    ref_ptr<GeoChunk> wall = squares_.keepQuad(vb, ib);
    matrix_t view;
    view.set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1);
    renderer_->resetView();
    renderer_->setViewMatrix(view);
    renderer_->setPerspective(90.0f, 1.0f, 1.0f, 20.0f);
    ref_ptr<AbstractRenderTarget> picture = filled("wall", 0, 0, 0, 0);
    technique.addDrawCommand(wall.get(), chunkParams(solid(0.5f, 0.5f, 0.5f), solid(0.5f, 0.5f, 0.5f), -4.0f));
    execute(technique, picture);
    ASSERT_TRUE(*technique.getUseBatchGrainTex());
    dump(picture, "TERRAIN_WALL_DUMP");
    // Mean absolute steps between neighbours down the columns and along the rows of the middle of the view.
    double down = 0.0, across = 0.0;
    int drawn = 0;
    for (int y = 8; y < kSize - 9; ++y) {
        for (int x = 8; x < kSize - 9; ++x) {
            const float here = pixel(picture, x, y).x;
            drawn += here > 0.0f;
            down += std::fabs(pixel(picture, x, y + 1).x - here);
            across += std::fabs(pixel(picture, x + 1, y).x - here);
        }
    }
    EXPECT_EQ(drawn, (kSize - 17) * (kSize - 17));
    EXPECT_GT(across, 0.0);
    EXPECT_GT(down, 0.5 * across) << "down " << down << ", across " << across;
}

// The deferred form writes the cached colour into the albedo plane with the
// terrain's material id.
TEST_F(TerrainBatchTest, TheDeferredFormWritesTheCachedColourAsTerrainAlbedo) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    settings(true, false);
    TerrainBatchDeferredTechnique technique(false);
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    const ref_ptr<AbstractRenderTarget> out = draw(technique, chunkParams(solid(0.2f, 0.6f, 0.4f), nullptr, -4.0f));
    const Point3D centre = pixel(out, kSize / 2, kSize / 2);
    EXPECT_NEAR(centre.x, 0.2f, 3.0f / 255.0f);
    EXPECT_NEAR(centre.y, 0.6f, 3.0f / 255.0f);
    EXPECT_NEAR(centre.z, 0.4f, 3.0f / 255.0f);
}

// The terrain entity's own chunk vertex carries its world position: it is drawn where it stands, whatever the
// chunk's rectangle, with the cached colour. A chunk of a third layout is left undrawn, not read as garbage.
TEST_F(TerrainBatchTest, TheTerrainsOwnChunkVertexIsDrawnAtItsWorldPosition) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    settings(true, false);
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred);
        TerrainBatchTechnique forward(false);
        TerrainBatchDeferredTechnique gbuffer(false);
        TerrainBatchTechniqueBase& technique = deferred ? static_cast<TerrainBatchTechniqueBase&>(gbuffer) : forward;
        technique.Init();
        ASSERT_TRUE(technique.getShader());
        const uint8_t weights[4] = {255, 0, 0, 0};
        ref_ptr<GeoChunk> quad = squares_.blendingQuad(*renderer_, weights);
        ASSERT_TRUE(quad);
        // The rectangle lies off the view's centre: a vertex placed by it would leave the centre empty.
        ref_ptr<AbstractRenderTarget> out = filled("batch", 0, 0, 0, 0);
        technique.addDrawCommand(quad.get(), chunkParams(solid(0.8f, 0.5f, 0.2f), nullptr, 6.0f));
        execute(technique, out);
        ASSERT_NE(technique.getBatchWorldVertex(), nullptr);
        EXPECT_TRUE(*technique.getBatchWorldVertex());
        for (const auto& [x, y] : {std::pair{kSize / 2, kSize / 2}, std::pair{2, 2}, std::pair{kSize - 3, 2}}) {
            const Point3D p = pixel(out, x, y);
            EXPECT_NEAR(p.x, 0.8f, 3.0f / 255.0f) << x << ", " << y;
            EXPECT_NEAR(p.y, 0.5f, 3.0f / 255.0f) << x << ", " << y;
            EXPECT_NEAR(p.z, 0.2f, 3.0f / 255.0f) << x << ", " << y;
        }
        // The compact chunk after it is placed by its rectangle again.
        const Point3D compact =
            pixel(draw(technique, chunkParams(solid(0.8f, 0.5f, 0.2f), nullptr, -4.0f)), kSize / 2, kSize / 2);
        EXPECT_FALSE(*technique.getBatchWorldVertex());
        EXPECT_NEAR(compact.x, 0.8f, 3.0f / 255.0f);
        const Point3D moved =
            pixel(draw(technique, chunkParams(solid(0.8f, 0.5f, 0.2f), nullptr, 6.0f)), kSize / 2, kSize / 2);
        EXPECT_LT(moved.x + moved.y + moved.z, 1.0f / 255.0f);

        // Position and texture coordinates only: neither chunk vertex.
        ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(VertexBuffer::USAGE_DEVICE, "other", false, 0));
        ref_ptr<IndexBuffer> ib(
            renderer_->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 0, "other"));
        vb->setVertexDescription(AbstractPrimitives::positionTexcoordLayout());
        ASSERT_TRUE(vb->Allocate(4));
        ASSERT_TRUE(ib->Allocate(6));
        auto* v = static_cast<float*>(vb->LockVertices("other"));
        const float corners[4][5] = {{-20, 0, -20, 0, 0}, {20, 0, -20, 1, 0}, {-20, 0, 20, 0, 1}, {20, 0, 20, 1, 1}};
        std::memcpy(v, corners, sizeof corners);
        ref_ptr<GeoChunk> other = squares_.keepQuad(vb, ib);
        ref_ptr<AbstractRenderTarget> none = filled("batch", 0, 0, 0, 0);
        technique.addDrawCommand(other.get(), chunkParams(solid(0.8f, 0.5f, 0.2f), nullptr, -4.0f));
        execute(technique, none);
        const Point3D centre = pixel(none, kSize / 2, kSize / 2);
        EXPECT_LT(centre.x + centre.y + centre.z, 1.0f / 255.0f);
    }
}

// The deferred colour job draws into the node's layers laid out as the G-buffer: the second keeps the ground's
// world normals (n * 0.5 + 0.5), which the deferred batch pass lights the chunk by, with and without the
// gradient tint.
class TerrainBatchNormalLayerTest : public TerrainBatchTest, public ::testing::WithParamInterface<bool> {
protected:
    // A 40 x 40 ground quad of the terrain's own vertex, tilted about z so that it rises along x.
    ref_ptr<GeoChunk> tiltedGround(float rise) {
        ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(VertexBuffer::USAGE_DEVICE, "tilted", false, 0));
        ref_ptr<IndexBuffer> ib(renderer_->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 0, "t"));
        vb->setVertexDescription(TerrainMaterialBlendingTechnique::chunkVertexLayout());
        EXPECT_TRUE(vb->Allocate(4));
        EXPECT_TRUE(ib->Allocate(6));
        auto* out = static_cast<uint8_t*>(vb->LockVertices("tilted"));
        Point3D n(-rise, 1.0f, 0.0f);
        n.normalize();
        const float corners[4][2] = {{-20, -20}, {20, -20}, {-20, 20}, {20, 20}};
        const uint8_t weights[4] = {255, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const float v[8] = {corners[k][0], corners[k][0] * rise, corners[k][1], n.x, n.y, n.z, 0.0f, 0.0f};
            std::memcpy(out + 36 * k, v, sizeof(v));
            std::memcpy(out + 36 * k + 32, weights, 4);
        }
        return squares_.keepQuad(vb, ib);
    }
};

TEST_P(TerrainBatchNormalLayerTest, TheColourJobKeepsTheGroundsNormalInTheSecondLayer) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const bool gradients = GetParam();
    lookDownAsTheGame();
    TerrainMaterialBlendingDeferredBatchTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    technique.setGradientUsage(gradients);
    // The two cases tilt the ground opposite ways: a layer the program leaves unwritten may hold what an
    // earlier draw left on the device, which then cannot pass for this ground's normal.
    const float kRise = gradients ? -0.5f : 0.5f;
    ref_ptr<GeoChunk> ground = tiltedGround(kRise);
    // The colour job's target: three layers, cleared as the job clears them.
    RenderTargetDesc desc("node layers");
    desc.width = kSize;
    desc.height = kSize;
    desc.num_textures = 3;
    ref_ptr<AbstractRenderTarget> layers = renderer_->createRenderTarget();
    ASSERT_TRUE(layers->create(desc));
    targets_.push_back(layers);
    // Each layer on its own, so that none keeps what an earlier target of its size left in its memory.
    for (int layer = 0; layer < 3; ++layer) {
        layers->setCurrentTextureIndex(layer);
        layers->bind(false);
        layers->clearColor(0, 0, 0, 1);
        layers->unbind(false);
    }
    layers->setCurrentTextureIndex(0);
    layers->beginMRT();
    Effect::setEffectType(Effect::TT_TERRAIN_CACHE_0);
    technique.addDrawCommand(ground.get(), EffectParams());
    execute(technique, layers);
    Effect::setEffectType(Effect::TT_FORWARD);
    layers->endMRT();
    const auto slot = gradients ? TerrainMaterialBlendingTechnique::SLOT_GRADIENT_BASIC
                                : TerrainMaterialBlendingTechnique::SLOT_BASIC;
    ASSERT_TRUE(technique.getProgram(slot));
    EXPECT_EQ(technique.getActiveProgram(), technique.getProgram(slot).get());
    const DWORD c = platform::d3d9::surfacePixel(static_cast<RenderTargetXBox*>(layers.get())->getColorBuffer(1),
                                                 kSize / 2, kSize / 2);
    Point3D n(-kRise, 1.0f, 0.0f);
    n.normalize();
    EXPECT_NEAR(static_cast<float>((c >> 16) & 0xFF) / 255.0f, n.x * 0.5f + 0.5f, 3.0f / 255.0f);
    EXPECT_NEAR(static_cast<float>((c >> 8) & 0xFF) / 255.0f, n.y * 0.5f + 0.5f, 3.0f / 255.0f);
    EXPECT_NEAR(static_cast<float>(c & 0xFF) / 255.0f, n.z * 0.5f + 0.5f, 3.0f / 255.0f);
}

INSTANTIATE_TEST_SUITE_P(Gradients, TerrainBatchNormalLayerTest, ::testing::Bool());

// A terrain that keeps a texture cache: it only records what is asked of it.
class CacheKeepingTerrain : public AbstractTerrain, public TerrainTextureCacheRequests {
public:
    ENTITY_TYPE_OPERATIONS(CacheKeepingTerrain)
    void Init(const char*) override {}
    void Render() override {}
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    Request take(CacheSize& size) { return takeTextureCacheRequest(size); }
    void publish(bool held) { publishTextureCache(held); }
};

class TerrainBatchCacheRequestTest : public TerrainBatchTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        AbstractTerrain::current_terrain_ = nullptr;
        TerrainBatchTest::TearDown();
    }
};

// A pass on a terrain without a cache asks for one of the technique's size;
// once the terrain holds one, passes ask nothing.
TEST_P(TerrainBatchCacheRequestTest, APassAsksTheTerrainForItsCacheUntilItHoldsOne) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    settings(true, false);
    const bool deferred = GetParam();
    std::unique_ptr<TerrainBatchTechniqueBase> technique;
    if (deferred) {
        technique = std::make_unique<TerrainBatchDeferredTechnique>(false);
    } else {
        technique = std::make_unique<TerrainBatchTechnique>(false);
    }
    technique->Init();
    ASSERT_TRUE(technique->getShader());
    // No current terrain: nothing to ask.
    AbstractTerrain::current_terrain_ = nullptr;
    technique->Begin();
    technique->End();
    ref_ptr<CacheKeepingTerrain> terrain = new CacheKeepingTerrain();
    AbstractTerrain::current_terrain_ = terrain.get();
    technique->Begin();
    technique->End();
    TerrainTextureCacheRequests::CacheSize size;
    ASSERT_EQ(terrain->take(size), TerrainTextureCacheRequests::Request::Make);
    EXPECT_EQ(size.count, deferred ? 100u : 150u);
    EXPECT_EQ(size.color_size, 512u);
    EXPECT_EQ(size.height_size, 128u);
    EXPECT_FALSE(size.use_parent);
    terrain->publish(true);
    technique->Begin();
    technique->End();
    EXPECT_EQ(terrain->take(size), TerrainTextureCacheRequests::Request::None);
}

INSTANTIATE_TEST_SUITE_P(Forms, TerrainBatchCacheRequestTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Deferred" : "Forward");
                         });

}  // namespace
