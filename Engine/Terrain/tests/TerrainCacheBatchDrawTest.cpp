// On the GL device: the terrain bakes a node of its texture cache, and the
// batch technique draws a chunk with the draw parameters the terrain filled,
// compact or the terrain's own, showing the baked colour where a chunk
// without a cached texture shows the fallback.
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <vector>

#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "RendererDX9/ImageLoaderDX.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Graphics/gfx/techniques/decals/DiffuseNormalDecalTechniques.h"
#include "Graphics/gfx/techniques/terrain/TerrainBatchTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Graphics/tests/AssetSpecialFixture.h"
#include "Graphics/tests/TerrainChunkSquare.h"
#include "Scene/FrameClock.h"
#include "Terrain/ChunkedTerrain.h"
#include "Terrain/TerrainQuadtree.h"

namespace {

class BatchDrawCamera : public AbstractCamera {
public:
    BatchDrawCamera() : AbstractCamera("batch_draw_camera") {}
    void FrameMove(const FrameContext&) override {}
};

// The terrain's effect, offering the forward batch technique as the texture-batch effects do.
class BatchTerrainEffect : public Effect {
public:
    BatchTerrainEffect() : Effect(VertexElement::COMPONENT_POSITION) {}
    Effect* Clone() override { return new BatchTerrainEffect(); }
    const char* GetName() const override { return "TerrainMaterialBlendingEffect"; }
    void DefineTechniques() override {
        AddTechnique(new TerrainBatchTechnique(false), TerrainBatchTechnique::kPlainKey, TT_FORWARD);
    }
};

class TerrainCacheBatchDrawTest : public AssetSpecialFixture {
protected:
    void SetUp() override {
        terrainVertexDescription(true);
        AssetSpecialFixture::SetUp();
        if (!gl_) return;
        graphics_->setRenderjobEngine(std::make_unique<RenderjobEngine>(graphics_.get()));
        graphics_->getPerformanceSettings()->setUseTerrainBatchEffect(true);
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("media:/", root_ + "/Tarvisk/media/", plain_, '/'));
        resources_ = std::make_unique<ResourceEngine>();
        resources_->addLoader(new ImageLoaderDX());
        saved_depth_ = terrain_quadtree_depth_;
        ASSERT_TRUE(gfx::Register(new BatchTerrainEffect()));
        gfx::Init();
        AbstractTerrain::current_terrain_ = nullptr;
        terrain_ = new ChunkedTerrain();
        terrain_->Init("");
        const std::vector<float> flat(1025 * 1025, 0.0f);
        ASSERT_TRUE(terrain_->loadTerrainFromData(flat.data(), 1025, 4.0f, false));
        camera_ = new BatchDrawCamera();
        matrix_t m;
        // Straight down on the origin.
        m.set(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 300, 0, 1);
        camera_->SetCameraMatrix(m);
        camera_->setPerspective(60.0f, 1.0f, 1.0f, 5000.0f);
    }
    void TearDown() override {
        if (graphics_ && graphics_->getScene3D()) graphics_->getScene3D()->clearRenderJobs();
        terrain_ = nullptr;
        camera_ = nullptr;
        AbstractTerrain::current_terrain_ = nullptr;
        if (gl_) setTerrainQuadtreeDepth(saved_depth_);
        ChunkedTerrain::lodLevelCount = 7;
        ChunkedTerrain::lodNodeCount = ChunkedTerrain::fullQuadtreeNodeCount(7);
        AssetSpecialFixture::TearDown();
        resources_.reset();
    }
    // The drawn chunk whose node holds the origin.
    const TerrainChunkMesh* originMesh() {
        for (uint32_t node : terrain_->getDrawnNodes()) {
            const AABB box = nodeBounds(node);
            if (box.GetMin().x <= 0.0f && box.GetMax().x > 0.0f && box.GetMin().z <= 0.0f && box.GetMax().z > 0.0f)
                return terrain_->getChunk(node);
        }
        return nullptr;
    }
    const EffectParams* originChunk() {
        const TerrainChunkMesh* mesh = originMesh();
        return mesh ? &mesh->geometry->getEffectParams() : nullptr;
    }
    ref_ptr<AbstractRenderTarget> draw(TerrainBatchTechniqueBase& technique, const EffectParams& params) {
        ref_ptr<GeoChunk> chunk = squares_.make(*renderer_, 0.0f, 0.0f);
        ref_ptr<AbstractRenderTarget> out = filled("batch", 1, 1, 1, 1);
        // The terrain's camera update queued its own chunks on the technique: only this one is drawn.
        gfx::ClearDrawCommands();
        technique.addDrawCommand(chunk.get(), params);
        execute(technique, out);
        return out;
    }

    std::unique_ptr<ResourceEngine> resources_;
    ref_ptr<ChunkedTerrain> terrain_;
    ref_ptr<BatchDrawCamera> camera_;
    TerrainChunkSquares squares_;
    int saved_depth_ = 0;
};

TEST_F(TerrainCacheBatchDrawTest, TheBakedColourShowsOnTheChunk) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    ASSERT_NE(terrain_->getBaseEffect(), nullptr);
    auto* shared =
        dynamic_cast<TerrainBatchTechnique*>(terrain_->getBaseEffect()->getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_NE(shared, nullptr);
    TerrainBatchTechnique& technique = *shared;
    ASSERT_TRUE(technique.getShader());
    // The technique's pass asks for the cache; the terrain makes it at its frame.
    terrain_->allowTextureCache(true);
    technique.Begin();
    technique.End();
    ASSERT_TRUE(terrain_->isMakeRequested());
    terrain_->FrameMoveNoPhysic(FrameClock::frame());
    ASSERT_TRUE(terrain_->hasTextureCache());
    EXPECT_EQ(terrain_->getTextureCache()->size(), TerrainTextureCacheRequests::kForwardSlots);
    EXPECT_EQ(terrain_->getTextureCache()->getColorSize(), TerrainTextureCacheRequests::kColorSize);
    graphics_->getScene3D()->clearRenderJobs();

    Effect::setEffectType(Effect::TT_FORWARD);
    terrain_->UpdateFromCamera(camera_.get());
    const EffectParams* before = originChunk();
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->Get(EffectParams::TEXTURE_PARAM_4), nullptr);
    const EffectParams unbaked = *before;
    ASSERT_GT(terrain_->getTextureCache()->numOpenJobs(), 0);

    // Each frame bakes one node, the largest wanted first; its jobs play on the device.
    const EffectParams* baked = nullptr;
    ManagedTexture2* colour = nullptr;
    for (int frame = 0; frame < 4 && colour == nullptr; ++frame) {
        terrain_->FrameMoveNoPhysic(FrameClock::frame());
        ASSERT_EQ(graphics_->getScene3D()->getQueuedJobCount(Scene3D::RJS_DEFAULT), 4u);
        graphics_->getScene3D()->executeRenderJobs();
        // The jobs leave their own view and pass behind.
        lookDown();
        Effect::setEffectType(Effect::TT_FORWARD);
        terrain_->UpdateFromCamera(camera_.get());
        baked = originChunk();
        ASSERT_NE(baked, nullptr);
        colour = baked->Get(EffectParams::TEXTURE_PARAM_4);
    }
    ASSERT_NE(colour, nullptr);
    // The deferred mode's second layer goes with it.
    EXPECT_NE(baked->Get(EffectParams::TEXTURE_PARAM_7), nullptr);

    const ref_ptr<AbstractRenderTarget> cached = draw(technique, *baked);
    writeTerrainPicture("TERRAIN_CACHE_BATCH_DUMP", kSize, [&](int x, int y) { return pixel(cached, x, y); });
    EXPECT_EQ(technique.getStage("batch_texture")->getTexture(), colour->getTexture());
    // The bake cleared the colour target to opaque black and had nothing else to draw: the chunk (from the origin
    // on, so at most the view's quarter beyond it in the white target) shows black where it lies.
    int darkX = -1, darkY = -1, dark = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const Point3D p = pixel(cached, x, y);
            if (p.x + p.y + p.z >= 3.0f / 255.0f) continue;
            ++dark;
            darkX = x;
            darkY = y;
        }
    }
    ASSERT_GT(dark, 0);
    EXPECT_LE(dark, kSize * kSize / 4);
    const Point3D corner = pixel(cached, 2, 2);
    EXPECT_GT(corner.x + corner.y + corner.z, 2.9f);

    // Without a cached texture the same chunk shows the fallback there.
    const ref_ptr<AbstractRenderTarget> fallback = draw(technique, unbaked);
    EXPECT_EQ(technique.getStage("batch_texture")->getTexture(), technique.getFallbackTexture());
    const Point3D plain = pixel(fallback, darkX, darkY);
    EXPECT_GT(plain.x + plain.y + plain.z, 0.1f);

    // The terrain's own chunk, of its own vertex layout, is drawn too: where the compact square lay it shows the
    // bake, where an undrawn chunk would leave the blue target, and the (white) fallback without one.
    const TerrainChunkMesh* own = originMesh();
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->vertices->GetVertexDescription().getStride(), ChunkedTerrain::kChunkVertexBytes);
    const auto drawOwn = [&](const EffectParams& params) {
        ref_ptr<AbstractRenderTarget> out = filled("own", 0, 0, 1, 1);
        gfx::ClearDrawCommands();
        technique.addDrawCommand(own->geometry.get(), params);
        execute(technique, out);
        return out;
    };
    const ref_ptr<AbstractRenderTarget> ownBaked = drawOwn(*baked);
    ASSERT_NE(technique.getBatchWorldVertex(), nullptr);
    EXPECT_TRUE(*technique.getBatchWorldVertex());
    EXPECT_EQ(technique.getStage("batch_texture")->getTexture(), colour->getTexture());
    const Point3D ownCentre = pixel(ownBaked, darkX, darkY);
    EXPECT_LT(ownCentre.x + ownCentre.y + ownCentre.z, 3.0f / 255.0f);
    const Point3D ownPlain = pixel(drawOwn(unbaked), darkX, darkY);
    EXPECT_EQ(technique.getStage("batch_texture")->getTexture(), technique.getFallbackTexture());
    EXPECT_GT(ownPlain.x, 0.5f);
    EXPECT_GT(ownPlain.y, 0.5f);
}

// Puts the pass type back on every exit path.
struct PassType {
    explicit PassType(Effect::TechniqueType type) { Effect::setEffectType(type); }
    ~PassType() { Effect::setEffectType(Effect::TT_FORWARD); }
};

TEST_F(TerrainCacheBatchDrawTest, OnlyTheForwardBlendingPassAsksTheCacheFreed) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainMaterialBlendingTechnique blend(QS_MEDIUM);
    blend.Init();
    ASSERT_TRUE(blend.getShader());
    terrain_->allowTextureCache(true);
    const struct {
        Effect::TechniqueType type;
        bool freed;
    } cases[] = {{Effect::TT_DEFERRED, false},
                 {Effect::TT_TERRAIN_CACHE_0, false},
                 {Effect::TT_ENVIRONMENT, false},
                 {Effect::TT_FORWARD, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ASSERT_TRUE(terrain_->requestTextureCache(TerrainTextureCacheRequests::kForwardSlots,
                                                  TerrainTextureCacheRequests::kColorSize,
                                                  TerrainTextureCacheRequests::kHeightSize, false));
        terrain_->FrameMoveNoPhysic(FrameClock::frame());
        ASSERT_TRUE(terrain_->hasTextureCache());
        {
            const PassType pass(c.type);
            blend.Begin();
            blend.End();
        }
        EXPECT_EQ(terrain_->isReleaseRequested(), c.freed);
        terrain_->FrameMoveNoPhysic(FrameClock::frame());
        EXPECT_EQ(terrain_->hasTextureCache(), !c.freed);
        EXPECT_EQ(terrain_->getTextureCache()->hasCache(), !c.freed);
        graphics_->getScene3D()->clearRenderJobs();
    }
    // The forward pass came last: without a cache it asks nothing.
    ASSERT_FALSE(terrain_->hasTextureCache());
    blend.Begin();
    blend.End();
    EXPECT_FALSE(terrain_->isReleaseRequested());
}

TEST_F(TerrainCacheBatchDrawTest, TheMaterialMapIsATextureOfItsCellsThatTheToneDecalTakes) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // A fresh height grid has no material map.
    EXPECT_EQ(terrain_->getMaterialMap(), nullptr);
    const size_t side = 1024;
    std::vector<uint8_t>& map = terrain_->materialMapData();
    map.assign(side * side * ChunkedTerrain::kMaterialBytes, 0);
    for (size_t t = 0; t < side * side; ++t) map[t * ChunkedTerrain::kMaterialBytes] = 255;
    ManagedTexture2* texture = terrain_->getMaterialMap();
    ASSERT_NE(texture, nullptr);
    ref_ptr<Texture> held = texture->getTexture();
    ASSERT_TRUE(held);
    auto* plane = dynamic_cast<Texture2*>(held.get());
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->getWidth(), side);
    EXPECT_EQ(plane->getHeight(), side);
    // Unchanged, the same texture is handed out; an edit makes it again.
    EXPECT_EQ(terrain_->getMaterialMap(), texture);
    terrain_->materialMapData()[1] = 255;
    ManagedTexture2* edited = terrain_->getMaterialMap();
    ASSERT_NE(edited, nullptr);
    EXPECT_NE(edited->getTexture().get(), held.get());
    // A map of the wrong size gives no texture.
    terrain_->materialMapData().resize(16);
    EXPECT_EQ(terrain_->getMaterialMap(), nullptr);
    terrain_->materialMapData().assign(side * side * ChunkedTerrain::kMaterialBytes, 0);

    ref_ptr<TerrainRenderMaterial> grass(
        new TerrainRenderMaterial({}, 0, 0.5f, 1, 1, 1, 2.0f, 1, 1, 3.0f, 0.25f, 0.5f, 0.75f, 1));
    terrain_->setRenderMaterials({grass}, {0});
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    TerrainDecalDiffuseNormalTerrainToneTechnique tone;
    tone.Init();
    ASSERT_TRUE(tone.getShader() && tone.getMaterialMapStage());
    tone.Begin();
    tone.End();
    ManagedTexture2* current = terrain_->getMaterialMap();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(tone.getMaterialMapStage()->getTexture().get(), current->getTexture().get());
    EXPECT_NEAR(tone.getColourSlot(0).x, 0.5f, 1e-5f);
    EXPECT_NEAR(tone.getColourSlot(0).z, 1.5f, 1e-5f);
}

}  // namespace
