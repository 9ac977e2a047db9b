// The particle frame on the worker "ParticleThread": main-thread emission,
// system changes and reads meet the running loop only through its waits, and
// work the loop hands to the main thread runs there. Built for
// ThreadSanitizer, which checks that no field is shared without them.
#include <gtest/gtest.h>

#include <atomic>

#include "Core/Kernel/Thread.h"
#include "Core/Kernel/Win32ThreadOS.h"
#include "Engine/gfx/techniques/particles/ParticleTechniques.h"
#include "ParticleModule/src/CParticleSystemOld.h"
#include "ParticleModule/src/ParticleSystemInstance.h"
#include "ParticleTestSupport.h"

namespace {

class ParticleThreadTest : public ParticleFixture {
protected:
    void SetUp() override {
        previous_os_ = Thread::getThreadOSInterface();
        Thread::setThreadOSInterface(&os_);
        ParticleFixture::SetUp();
    }
    void TearDown() override {
        ParticleFixture::TearDown();
        Thread::setThreadOSInterface(previous_os_);
    }
    Win32ThreadOS os_;
    ThreadOSInterface* previous_os_ = nullptr;
};

// Ends each particle by handing a note to the main thread.
class HandingUpdater : public AbstractParticleUpdaterOld {
public:
    HandingUpdater() : AbstractParticleUpdaterOld("HandingUpdater") {}
    void OnInit() override {}
    void OnInitNewParticle(Particle* p) override { p->lifetime = 20.0f; }
    void OnFillVertexBufferForParticle(void*, int, const Particle&) override {}
    void OnPerFrameUpdate() override {}
    void OnUpdateParticleParameters(Particle* p) override { p->position.y += 0.1f; }
    void OnParticleLifeEnds(Particle*) override {
        if (ParticleSystemEngine::onParticleThread()) ++ended_on_worker;
        ParticleSystemEngine::instance_->runOnMainThread([this]() {
            if (!ParticleSystemEngine::onParticleThread()) ++handed_to_main;
        });
    }
    const VertexDescription& GetVertexDescription() const override { return particleVertexDescription(); }
    void EmitParticles(int) override {
        Particle* p = ParticleSystemEngine::getFreeParticle(this);
        ++iCurrentActiveParticles;
        OnInitNewParticle(p);
    }
    std::atomic<int> ended_on_worker{0};
    int handed_to_main = 0;
};

TEST_F(ParticleThreadTest, MainThreadEmissionAndChangesWaitForTheLoop) {
    ASSERT_TRUE(engine_->isParticleThreadRunning());
    ref_ptr<ParticleSystemType> type(new ParticleSystemType());
    type->curve(ParticleSystemType::RateCurve).setRange(200.0f, 200.0f);
    type->LifeMin = type->LifeMax = 300;
    ref_ptr<ParticleSystemInstance> smoke(new ParticleSystemInstance(type, nullptr, matrix_t()));
    int bursts = 0;
    for (int frame = 0; frame < 60; ++frame) {
        smoke->frameMove(16.0f, true, true, true);
        engine_->FrameMoveParticles(16.0f);
        // While the loop may be running: a burst, a system made and dropped, and the counts read.
        bursts += smoke->triggerBurst(2);
        ref_ptr<ParticleSystemInstance> brief(new ParticleSystemInstance(type, nullptr, matrix_t()));
        brief->triggerBurst(1);
        engine_->createRenderCommands();
        EXPECT_GE(engine_->getNumActiveParticles(), 0);
    }
    engine_->ThreadFinish();
    EXPECT_GT(bursts, 0);
    EXPECT_GT(smoke->getActiveParticleCount(), 0);
    EXPECT_LE(smoke->getActiveParticleCount(), type->NumParticles);
}

TEST_F(ParticleThreadTest, WorkOfTheLoopForTheMainThreadRunsThere) {
    auto* updater = new HandingUpdater();
    CParticleSystemOld* system = engine_->createParticleSystem(50, 7, updater, 0, 1);
    for (int frame = 0; frame < 10; ++frame) {
        system->deferedFrameMove(true, true);
        system->deferedRender();
        engine_->FrameMoveParticles(16.0f);
    }
    engine_->ThreadFinish();
    engine_->FrameMoveParticles(16.0f);  // runs what the last loop handed over
    engine_->ThreadFinish();
    EXPECT_GT(updater->ended_on_worker.load(), 0);
    EXPECT_GT(updater->handed_to_main, 0);
    delete system;
}

}  // namespace
