// Weapon particles drawn by the particle engine entity on the GPU device: a
// flat green square on the floor seen from above colours the pixels it covers
// and no others.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include "EngineCore/tests/FloorViewFixture.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/WeaponParticleUpdaters.h"

namespace {

class ParticleDrawTest : public FloorViewFixture {
protected:
    ParticleDrawTest() : FloorViewFixture("particle_draw_cache") {}
    void TearDown() override {
        delete system_;
        delete engine_;
        ParticleSystemEngine::instance_ = previous_;
        FloorViewFixture::TearDown();
    }
    ParticleSystemEngine* previous_ = ParticleSystemEngine::instance_;
    ParticleSystemEngine* engine_ = nullptr;
    CParticleSystemOld* system_ = nullptr;
};

TEST_F(ParticleDrawTest, AFlatSquareColoursTheFloorItCovers) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    engine_ = new ParticleSystemEngine();
    engine_->Init("");
    auto* updater = new BulletParticleUpdater();
    system_ = engine_->createParticleSystem(10, 7, updater, 1, 1);
    BulletParticleParams params;
    params.orientation = AbstractParticleUpdaterOld::ORIENT_HORIZONTAL;
    params.length = 2.0f;  // a square of 4 by 4 units: a fifth of the 20-unit view
    params.direction = Point3D(0, 0, 1);
    Particle* p = updater->emit(params);
    ASSERT_NE(p, nullptr);
    // Past its 100 ms fade-in.
    engine_->frameMoveLegacyParticles(99.0f);
    system_->deferedFrameMove(true, true);
    system_->deferedRender();
    engine_->frameMoveLegacyParticles(2.0f);

    ref_ptr<AbstractRenderTarget> out = filled("colour", 0.0f, 0.0f, 0.0f, 1.0f);
    viewFloorFromAbove();
    renderer_->beginScene();
    out->bind(false);
    engine_->Render();
    out->unbind(false);
    renderer_->endScene(false);
    EXPECT_EQ(engine_->getDrawnFrames(), 1);
    const DWORD centre = pixelOf(out, kSize / 2, kSize / 2);
    EXPECT_GT((centre >> 8) & 0xFF, 200u);  // green
    EXPECT_LT((centre >> 16) & 0xFF, 20u);
    const DWORD corner = pixelOf(out, 2, 2);
    EXPECT_LT((corner >> 8) & 0xFF, 20u);
    int lit = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) lit += ((pixelOf(out, x, y) >> 8) & 0xFF) > 128 ? 1 : 0;
    }
    // 4 by 4 units at 3.2 pixels a unit: about 12.8 by 12.8 pixels.
    EXPECT_NEAR(lit, 164, 40);
}

}  // namespace
