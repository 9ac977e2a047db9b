// The particle frame on the worker "ParticleThread": main-thread emission,
// system changes and reads meet the running loop only through its waits, and
// work the loop hands to the main thread runs there. Built for
// ThreadSanitizer, which checks that no field is shared without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "FileIO/ResourceEngine.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Renderer/RenderProfiler.h"
#include "Graphics/gfx/techniques/particles/ParticleTechniques.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleModule/ParticleSystemInstance.h"
#include "ParticleModule/WeaponParticleUpdaters.h"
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

// Emits one particle a frame and takes its time over each step of it, counting the steps done.
class SlowUpdater : public AbstractParticleUpdaterOld {
public:
    SlowUpdater() : AbstractParticleUpdaterOld("SlowUpdater") {}
    void OnInit() override {}
    void OnInitNewParticle(Particle* p) override { p->lifetime = 1000.0f; }
    void OnFillVertexBufferForParticle(void*, int, const Particle&) override {}
    void OnPerFrameUpdate() override {}
    void OnUpdateParticleParameters(Particle*) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++stepped;
    }
    void OnParticleLifeEnds(Particle*) override {}
    const VertexDescription& GetVertexDescription() const override { return particleVertexDescription(); }
    void EmitParticles(int) override {
        if (Particle* p = ParticleSystemEngine::getFreeParticle(this)) {
            ++iCurrentActiveParticles;
            OnInitNewParticle(p);
        }
    }
    std::atomic<int> stepped{0};
};

// The physics particles the loop emits and reads are stepped by the main thread only once the loop is done.
TEST_F(ParticleThreadTest, ThePhysicsStepWaitsForTheRunningLoop) {
    ASSERT_TRUE(engine_->isParticleThreadRunning());
    auto* slow = new SlowUpdater();
    CParticleSystemOld* system = engine_->createParticleSystem(10, 7, slow, 0, 1);
    ASSERT_NE(system, nullptr);
    for (int frame = 1; frame <= 3; ++frame) {
        system->deferedFrameMove(true, true);
        engine_->FrameMoveParticles(16.0f);  // the loop starts on the worker and steps every particle slowly
        engine_->FrameMovePhysic(16.0f);
        // Particles 1 to frame, each stepped once a frame: 1, 1 + 2, 1 + 2 + 3.
        EXPECT_EQ(slow->stepped.load(), frame * (frame + 1) / 2) << frame;
    }
    engine_->ThreadFinish();
    delete system;
}

// Shots draw the engine's vector stream on the main thread without waiting for the loop, which sheds trail puffs
// with random offsets meanwhile: the draws follow the stream's own rule as if no effect ran.
TEST_F(ParticleThreadTest, ShotsDrawTheirStreamWhileTheLoopShedsPuffs) {
    ASSERT_TRUE(engine_->isParticleThreadRunning());
    auto* trail = new BulletTrailUpdater();
    CParticleSystemOld* system = engine_->createParticleSystem(500, 7, trail, 0, 1);
    BulletTrailParams params;
    params.direction = Point3D(1, 0, 0);
    params.random_pos = 0.5f;
    params.random_vel = 0.5f;
    Particle* head = trail->emit(params);
    ASSERT_NE(head, nullptr);
    head->lifetime = 1.0e6f;
    uint32_t state = ParticleSystemEngineTestAccess::seed();
    for (int frame = 0; frame < 30; ++frame) {
        engine_->ThreadFinish();
        head->position.x += 3.0f;
        system->deferedFrameMove(true, true);
        system->deferedRender();
        engine_->FrameMoveParticles(16.0f);
        // The loop may be running now.
        const Point3D shot = ParticleSystemEngine::getRandomVec(0.0f, 1.0f);
        float want[3];
        for (float& w : want) {
            state *= 16807u;
            w = static_cast<float>(state & 0x7FFFFFFFu) * 4.656612873e-10f;
        }
        state &= 0x7FFFFFFFu;
        ASSERT_EQ(shot.z, want[0]) << frame;
        ASSERT_EQ(shot.y, want[1]) << frame;
        ASSERT_EQ(shot.x, want[2]) << frame;
    }
    engine_->ThreadFinish();
    int puffs = 0;
    engine_->forEachParticleOf(trail, [&](Particle& p) { puffs += p.kind == BulletTrailUpdater::kPuff; });
    EXPECT_GT(puffs, 0);
    delete system;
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

// A system whose particles each carry a sub-effect: those born in the loop wait for the main thread to make it,
// and the sub-effects of ended particles reach the manager through the main thread too.
TEST_F(ParticleThreadTest, SubEffectsOfParticlesOfTheLoopAreMadeAndHandedOverOnTheMainThread) {
    ASSERT_TRUE(engine_->isParticleThreadRunning());
    ResourceEngine resources;
    resources.addLoader(engine_->getParticleLoader());
    {
        // Puffs that outlive their carrier: an ended particle's effect still has some when it is handed over.
        ref_ptr<ParticleEffectType> puff = effectType(400, 0, 0, true);
        puff->getParticleSystemTypes()[0]->curve(ParticleSystemType::RateCurve).setRange(300.0f, 300.0f);
        puff->getParticleSystemTypes()[0]->LifeMin = puff->getParticleSystemTypes()[0]->LifeMax = 500;
        ASSERT_TRUE(puff->writeFile("media:/puff.pfx"));
    }
    ref_ptr<ParticleSystemType> type(new ParticleSystemType());
    type->SubEffectName = "media:/puff.pfx";
    type->initSubParticleEffect(nullptr);
    ASSERT_TRUE(type->getSubEffect());
    type->curve(ParticleSystemType::RateCurve).setRange(120.0f, 120.0f);
    type->LifeMin = type->LifeMax = 100;
    type->NumParticles = 8;
    ref_ptr<ParticleSystemInstance> smoke(new ParticleSystemInstance(type, nullptr, matrix_t()));
    ParticleSystemUpdater* updater = smoke->getUpdater();
    const size_t systemsBefore = engine_->getLegacySystems().size();
    int pending = 0, carried = 0;
    size_t mostSystems = 0;
    for (int frame = 0; frame < 30; ++frame) {
        smoke->frameMove(16.0f, true, true, true);
        engine_->FrameMoveParticles(16.0f);
        engine_->ThreadFinish();
        // Between loops: this loop's newborns wait, those of earlier loops ride with their effect.
        engine_->forEachParticleOf(updater, [&](Particle& p) {
            pending += updater->isSubEffectPending(p);
            if (ParticleEffectInstance* sub = updater->getSubEffectOf(p)) {
                ++carried;
                EXPECT_EQ(sub->getType(), type->getSubEffect());
            }
        });
        mostSystems = std::max(mostSystems, engine_->getLegacySystems().size());
    }
    EXPECT_GT(pending, 0);
    EXPECT_GT(carried, 0);
    EXPECT_GT(mostSystems, systemsBefore) << "each sub-effect files its system";
    EXPECT_GT(engine_->getParticleLoader()->getRegisteredEffectCount(), 0u)
        << "the sub-effects of ended particles finish on their own";
    // Stopped, the parent's particles end and their sub-effects run out and go.
    smoke = nullptr;
    for (int frame = 0; frame < 120; ++frame) engine_->FrameMoveParticles(16.0f);
    engine_->ThreadFinish();
    engine_->FrameMoveParticles(16.0f);
    engine_->ThreadFinish();
    EXPECT_EQ(engine_->getParticleLoader()->getRegisteredEffectCount(), 0u);
}

// The worker is the engine's "ParticleThread" in thread slot 6, and each loop it runs is timed into the
// profiler's CPU sample 4 on that thread.
TEST_F(ParticleThreadTest, TheLoopRunsInTheParticleSlotTimedAsProfilerSampleFour) {
    ASSERT_TRUE(engine_->isParticleThreadRunning());
    RenderProfiler profiler;
    ASSERT_EQ(RenderProfiler::instance(), &profiler);
    const int ring = ParticleSystemEngine::kProfilerSample;
    ASSERT_EQ(ring, 4);
    EXPECT_EQ(profiler.ring(ring).firstThreadId, 0u);
    engine_->ThreadBegin();
    engine_->ThreadFinish();
    const uint32_t worker = engineThreadSlots[THREAD_PARTICLES].load();
    ASSERT_NE(worker, 0u);
    EXPECT_NE(worker, static_cast<uint32_t>(GetCurrentThreadId()));
    EXPECT_EQ(findThreadSlot(worker), THREAD_PARTICLES);
    const RenderProfiler::CpuSampleRing& sample = profiler.ring(ring);
    EXPECT_EQ(sample.firstThreadId, worker) << "the sample is taken on the particle thread";
    EXPECT_FALSE(sample.open);
    EXPECT_EQ(sample.ringIndex, 1);
    EXPECT_GT(sample.start[0], 0.0);
    EXPECT_GE(sample.end[0], sample.start[0]);
    // The other rings are the render thread's and the main thread's: the loop leaves them alone.
    for (int other = 0; other < RenderProfiler::kRings; ++other) {
        if (other != ring) {
            EXPECT_EQ(profiler.ring(other).firstThreadId, 0u) << other;
        }
    }
    // A second loop takes the next slot of the ring.
    engine_->ThreadBegin();
    engine_->ThreadFinish();
    EXPECT_EQ(profiler.ring(ring).ringIndex, 2);
}

}  // namespace
