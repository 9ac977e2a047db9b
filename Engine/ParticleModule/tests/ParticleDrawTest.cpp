// Weapon particles drawn by the particle engine's flat drawer on the GPU device: a
// flat green square on the floor seen from above colours the pixels it covers
// and no others, and a scene draws it after the post chain, never in its
// colour pass, over which the deferred lighting is laid.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Graphics/tests/FloorViewFixture.h"
#include "Graphics/Scene3D.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleFlatDrawer.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/WeaponParticleUpdaters.h"
#include "ParticleTestSupport.h"

namespace {

constexpr int kGreenLit = 128;

// A 4 by 4 unit green square on the floor, past its 100 ms fade-in: a fifth of the 20-unit view.
CParticleSystemOld* emitSquare(ParticleSystemEngine& engine) {
    auto* updater = new BulletParticleUpdater();
    CParticleSystemOld* system = engine.createParticleSystem(10, 7, updater, 1, 1);
    BulletParticleParams params;
    params.orientation = AbstractParticleUpdaterOld::ORIENT_HORIZONTAL;
    params.length = 2.0f;
    params.direction = Point3D(0, 0, 1);
    EXPECT_NE(updater->emit(params), nullptr);
    engine.frameMoveLegacyParticles(99.0f);
    system->deferedFrameMove(true, true);
    system->deferedRender();
    engine.frameMoveLegacyParticles(2.0f);
    return system;
}

// The floor view with a count of the green pixels of a target.
class FlatSquareFixture : public FloorViewFixture {
protected:
    FlatSquareFixture(const std::string& cacheName, bool deferred) : FloorViewFixture(cacheName, deferred) {}
    static int greenPixels(const ref_ptr<AbstractRenderTarget>& out) {
        int lit = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) lit += ((pixelOf(out, x, y) >> 8) & 0xFF) > kGreenLit ? 1 : 0;
        }
        return lit;
    }
};

class ParticleDrawTest : public FlatSquareFixture {
protected:
    ParticleDrawTest() : FlatSquareFixture("particle_draw_cache", false) {}
    void TearDown() override {
        delete system_;
        delete engine_;
        ParticleSystemEngine::instance_ = previous_;
        FlatSquareFixture::TearDown();
    }
    ParticleSystemEngine* previous_ = ParticleSystemEngine::instance_;
    ParticleSystemEngine* engine_ = nullptr;
    CParticleSystemOld* system_ = nullptr;
};

TEST_F(ParticleDrawTest, AFlatSquareColoursTheFloorItCovers) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    engine_ = new ParticleSystemEngine();
    engine_->Init("");
    system_ = emitSquare(*engine_);

    ref_ptr<AbstractRenderTarget> out = filled("colour", 0.0f, 0.0f, 0.0f, 1.0f);
    viewFloorFromAbove();
    renderer_->beginScene();
    out->bind(false);
    engine_->getFlatDrawer()->Render();
    out->unbind(false);
    renderer_->endScene(false);
    EXPECT_EQ(engine_->getDrawnFrames(), 1);
    const DWORD centre = pixelOf(out, kSize / 2, kSize / 2);
    EXPECT_GT((centre >> 8) & 0xFF, 200u);  // green
    EXPECT_LT((centre >> 16) & 0xFF, 20u);
    const DWORD corner = pixelOf(out, 2, 2);
    EXPECT_LT((corner >> 8) & 0xFF, 20u);
    // 4 by 4 units at 3.2 pixels a unit: about 12.8 by 12.8 pixels.
    EXPECT_NEAR(greenPixels(out), 164, 40);
}

// The engine in a deferred graphics engine's scene, made as the game makes it.
class ParticleSceneDrawTest : public FlatSquareFixture {
protected:
    ParticleSceneDrawTest() : FlatSquareFixture("particle_scene_draw_cache", true) {}
    void SetUp() override {
        FlatSquareFixture::SetUp();
        ParticleSystemEngine::instance_ = nullptr;
        host_ = std::make_unique<TestEngineHost>();
        host_->setGraphicsEngine(graphics_.get());
    }
    void TearDown() override {
        delete system_;
        system_ = nullptr;
        // The scene lets go of the engine and its drawer while the renderer they were made on is there.
        if (graphics_) {
            graphics_->removeEntity(ParticleSystemEngine::kEntityName);
            graphics_->removeEntity(ParticleFlatDrawer::kEntityName);
        }
        host_.reset();
        ParticleSystemEngine::instance_ = previous_;
        FlatSquareFixture::TearDown();
    }
    ParticleSystemEngine* previous_ = ParticleSystemEngine::instance_;
    std::unique_ptr<TestEngineHost> host_;
    CParticleSystemOld* system_ = nullptr;
};

TEST_F(ParticleSceneDrawTest, TheEngineIsASceneStageAndItsFlatDrawerComesAfterThePostChain) {
    ParticleSystemEngine* engine = ParticleSystemEngine::ensureParticleEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->GetRenderStage(), 10);
    EXPECT_TRUE(Scene3D::doRenderStage(engine->GetRenderStage(), SceneRenderJob::kAllContent, false));
    ParticleFlatDrawer* drawer = engine->getFlatDrawer();
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(graphics_->getEntity(ParticleFlatDrawer::kEntityName).get(), drawer);
    EXPECT_GT(drawer->GetRenderStage(), Scene3D::kLastSceneStage);
    EXPECT_FALSE(Scene3D::doRenderStage(drawer->GetRenderStage(), SceneRenderJob::kAllContent, false));
}

// The square drawn by the scene: nothing of it in the colour pass, and after the post chain the very picture the
// flat drawer draws by itself.
TEST_F(ParticleSceneDrawTest, TheSquareIsDrawnAfterTheColourPassAsTheFlatDrawerDrawsIt) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    ParticleSystemEngine* engine = ParticleSystemEngine::ensureParticleEngine();
    ASSERT_NE(engine, nullptr);
    engine->setFrustums({});  // nothing culled
    system_ = emitSquare(*engine);
    Scene3D& scene = *graphics_->getScene3D();
    ref_ptr<AbstractRenderTarget> drawn = filled("scene", 0.0f, 0.0f, 0.0f, 1.0f);
    ref_ptr<AbstractRenderTarget> alone = filled("alone", 0.0f, 0.0f, 0.0f, 1.0f);
    viewFloorFromAbove();
    renderer_->beginScene();
    drawn->bind(false);
    scene.RenderColorScene(SceneRenderJob::kAllContent, nullptr, false, false);
    drawn->unbind(false);
    EXPECT_EQ(greenPixels(drawn), 0) << "drawn in the colour pass";
    EXPECT_EQ(engine->getDrawnFrames(), 0);
    drawn->bind(false);
    scene.RenderPostScene(SceneRenderJob::kAllContent, nullptr);
    drawn->unbind(false);
    EXPECT_EQ(engine->getDrawnFrames(), 1);
    alone->bind(false);
    engine->getFlatDrawer()->draw(*engine);
    alone->unbind(false);
    renderer_->endScene(false);
    EXPECT_NEAR(greenPixels(drawn), 164, 40);
    int differing = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) differing += pixelOf(drawn, x, y) != pixelOf(alone, x, y) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
