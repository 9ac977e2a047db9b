#include <chrono>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <random>
#include <thread>

#include "PhysicTestSupport.h"

using namespace physx;

namespace {
class Listener : public PhysicOnSubstepInterface {
public:
    void onBeforeSimulate() override { record("before", 0.0f); }
    void onSubstep(float seconds) override { record("substep", seconds); }
    void onFetchedResults() override { record("fetched", 0.0f); }
    void record(const char* what, float seconds) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.emplace_back(what, seconds);
        threads.push_back(GetCurrentThreadId());
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, float>> calls;
    std::vector<DWORD> threads;
};
}  // namespace

// These tests are about the physic thread: it takes the steps even on a
// single core, where by default the caller would.
class PhysicStepTest : public PhysicEngineFixture {
protected:
    void SetUp() override {
        PhysicEngineFixture::SetUp();
        engine_->setStepOnCallerOnOneCore(false);
    }
};

TEST_F(PhysicStepTest, SubstepModeRunsTheSubstepsOnThePhysicThread) {
    createScene();
    engine_->setTimeStepMethod(true);
    Listener l;
    engine_->addOnSubstepListener(&l);
    engine_->Simulate(16.0f, 4);
    EXPECT_TRUE(PhysicEngine::isSimulating());
    EXPECT_TRUE(engine_->FetchResults());
    EXPECT_FALSE(PhysicEngine::isSimulating());
    ASSERT_EQ(l.calls.size(), 6u);
    EXPECT_EQ(l.calls.front().first, "before");
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(l.calls[i].first, "substep");
        EXPECT_FLOAT_EQ(l.calls[i].second, 0.004f);
    }
    EXPECT_EQ(l.calls.back().first, "fetched");
    EXPECT_NE(l.threads.front(), GetCurrentThreadId());
    EXPECT_EQ(PhysicEngine::getScene()->getTimestamp(), 4u);
    engine_->removeOnSubstepListener(&l);
}

TEST_F(PhysicStepTest, SingleStepsAreCutAtAFifthOfASecond) {
    createScene();
    Listener l;
    engine_->addOnSubstepListener(&l);
    ref_ptr<ProbeModel> m(new ProbeModel());
    PxRigidDynamic* body = m->createSphere(PxVec3(0, 100, 0), 0.5f, 0, 1.0f, 0.0f, nullptr);
    ASSERT_NE(body, nullptr);
    engine_->Simulate(500.0f, 1);
    engine_->FetchResults();
    ASSERT_EQ(l.calls.size(), 3u);
    EXPECT_FLOAT_EQ(l.calls[1].second, 0.5f);
    EXPECT_EQ(l.threads[1], GetCurrentThreadId());  // fetched on the main thread
    // 0.2 s of free fall at -15.
    EXPECT_NEAR(body->getLinearVelocity().y, -3.0f, 0.05f);
    engine_->removeOnSubstepListener(&l);
}

TEST_F(PhysicStepTest, ZeroSubstepsSimulateTheWholeSingleStepOrNothingInSubsteps) {
    createScene();
    Listener l;
    engine_->addOnSubstepListener(&l);
    engine_->Simulate(16.0f, 0);
    engine_->FetchResults();
    EXPECT_EQ(PhysicEngine::getScene()->getTimestamp(), 1u);
    engine_->setTimeStepMethod(true);
    l.calls.clear();
    engine_->Simulate(16.0f, 0);
    engine_->FetchResults();
    EXPECT_EQ(PhysicEngine::getScene()->getTimestamp(), 1u);
    ASSERT_EQ(l.calls.size(), 2u);
    EXPECT_EQ(l.calls[0].first, "before");
    EXPECT_EQ(l.calls[1].first, "fetched");
    engine_->removeOnSubstepListener(&l);
}

TEST_F(PhysicStepTest, PausingCompletesTheOutstandingStepThenStepsNoMore) {
    createScene();
    engine_->setTimeStepMethod(true);
    Listener l;
    engine_->addOnSubstepListener(&l);
    engine_->Simulate(16.0f, 4);
    engine_->pauseSimulation(true);
    EXPECT_FALSE(PhysicEngine::isSimulating());
    EXPECT_EQ(l.calls.size(), 6u);
    engine_->Simulate(16.0f, 4);
    EXPECT_FALSE(PhysicEngine::isSimulating());
    EXPECT_TRUE(engine_->FetchResults());
    engine_->pauseSimulation(false);
    engine_->Simulate(16.0f, 4);
    EXPECT_TRUE(PhysicEngine::isSimulating());
    engine_->FetchResults();
    EXPECT_EQ(l.calls.size(), 12u);
    engine_->removeOnSubstepListener(&l);
}

TEST_F(PhysicStepTest, FetchWithoutAStepReturnsAtOnceAndASecondSimulateIsRefused) {
    createScene();
    EXPECT_TRUE(engine_->FetchResults());  // single-step mode: would wait for a fetch forever
    engine_->Simulate(16.0f, 1);
    engine_->Simulate(16.0f, 1);
    EXPECT_TRUE(engine_->FetchResults());
    EXPECT_EQ(PhysicEngine::getScene()->getTimestamp(), 1u);
    EXPECT_EQ(engine_->getRequestedSteps(), 2u);
}

TEST_F(PhysicStepTest, AListenerAddedTwiceIsCalledTwiceAndRemovedOnce) {
    createScene();
    engine_->setTimeStepMethod(true);
    Listener l;
    engine_->addOnSubstepListener(&l);
    engine_->addOnSubstepListener(&l);
    engine_->Simulate(8.0f, 2);
    engine_->FetchResults();
    EXPECT_EQ(l.calls.size(), 8u);
    engine_->removeOnSubstepListener(&l);
    engine_->Simulate(8.0f, 2);
    engine_->FetchResults();
    EXPECT_EQ(l.calls.size(), 8u);
}

TEST_F(PhysicStepTest, AThousandHandshakesWithTheWorker) {
    createScene();
    engine_->setTimeStepMethod(true);
    Listener l;
    engine_->addOnSubstepListener(&l);
    ref_ptr<ProbeModel> m(new ProbeModel());
    PxRigidDynamic* body = m->createBox(PxVec3(0, 1000, 0), PxVec3(0.5f, 0.5f, 0.5f), 0, 1.0f, nullptr);
    for (int i = 0; i < 1000; ++i) {
        frame(4.1666665f, 1);
        // Between steps the main thread owns the scene.
        if (i % 100 == 0) {
            fetch();
            body->setLinearVelocity(PxVec3(0, 0, 0));
        }
    }
    fetch();
    EXPECT_EQ(l.calls.size(), 3000u);
    engine_->removeOnSubstepListener(&l);
}

namespace {
// Busy for a random while, so that the fetch sometimes comes before the
// physic thread has begun its step and sometimes after it has ended.
void busyFor(std::mt19937& rng) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 400);
    while (std::chrono::steady_clock::now() < until) {
    }
}
}  // namespace

// Single steps on the physic thread, fetched early or late: every step runs
// once with its listeners in order, and the bodies end where steps run only on
// the caller (the engine without a physic thread) put them.
TEST_F(PhysicStepTest, SingleStepsOnThePhysicThreadEndWhereStepsOnTheCallerDo) {
    constexpr int kFrames = 240;
    auto run = [&](bool withWorker, Listener& l) {
        std::mt19937 rng(34);
        if (!withWorker) Thread::setThreadOSInterface(nullptr);
        engine_->setStepOnCallerOnOneCore(false);
        createScene();
        if (!withWorker) Thread::setThreadOSInterface(&os_);
        engine_->addOnSubstepListener(&l);
        ref_ptr<ProbeModel> m(new ProbeModel());
        addStaticBox(PxVec3(0, -1, 0), PxVec3(20, 1, 20));
        std::vector<PxRigidDynamic*> bodies;
        for (int i = 0; i < 12; ++i) {
            bodies.push_back(m->createBox(PxVec3(static_cast<float>(i % 3) * 0.7f, 1.0f + static_cast<float>(i) * 1.1f,
                                                 static_cast<float>(i % 2) * 0.4f),
                                          PxVec3(0.5f, 0.5f, 0.5f), 0, 1.0f, nullptr));
        }
        for (int i = 0; i < kFrames; ++i) {
            engine_->Simulate(1000.0f / 60.0f, 1);
            if (withWorker) busyFor(rng);
            EXPECT_TRUE(engine_->FetchResults());
        }
        std::vector<PxTransform> poses;
        for (PxRigidDynamic* b : bodies) poses.push_back(b->getGlobalPose());
        EXPECT_EQ(PhysicEngine::getScene()->getTimestamp(), static_cast<PxU32>(kFrames));
        engine_->removeOnSubstepListener(&l);
        m = nullptr;
        delete engine_;
        engine_ = new PhysicEngine();
        return poses;
    };
    Listener onCaller, either;
    const std::vector<PxTransform> plain = run(false, onCaller);
    const std::vector<PxTransform> taken = run(true, either);
    ASSERT_EQ(either.calls.size(), static_cast<size_t>(kFrames) * 3);
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(either.calls[i * 3].first, "before");
        EXPECT_EQ(either.calls[i * 3 + 1].first, "substep");
        EXPECT_EQ(either.calls[i * 3 + 2].first, "fetched");
    }
    ASSERT_EQ(plain.size(), taken.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].p.x, taken[i].p.x) << "body " << i;
        EXPECT_EQ(plain[i].p.y, taken[i].p.y) << "body " << i;
        EXPECT_EQ(plain[i].p.z, taken[i].p.z) << "body " << i;
        EXPECT_EQ(plain[i].q.w, taken[i].q.w) << "body " << i;
    }
    // The pile fell and came to rest on the floor.
    EXPECT_LT(plain.back().p.y, 12.0f);
}

// Whether the fetch comes at once or after the caller's work, every callback
// runs on the thread of its step mode: in single steps onBeforeSimulate on the
// physic thread and onSubstep and onFetchedResults on the caller, in substeps
// all three on the physic thread.
TEST_F(PhysicStepTest, EveryCallbackRunsOnTheThreadOfItsStepModeHoweverSoonTheFetchComes) {
    createScene();
    Listener l;
    engine_->addOnSubstepListener(&l);
    ref_ptr<ProbeModel> m(new ProbeModel());
    m->createBox(PxVec3(0, 1000, 0), PxVec3(0.5f, 0.5f, 0.5f), 0, 1.0f, nullptr);
    struct Case {
        bool substeps;
        std::chrono::microseconds work;
    };
    const Case cases[] = {{false, std::chrono::microseconds(0)},    {false, std::chrono::microseconds(30)},
                          {false, std::chrono::microseconds(4000)}, {false, std::chrono::microseconds(0)},
                          {true, std::chrono::microseconds(0)},     {true, std::chrono::microseconds(4000)}};
    constexpr int kFrames = 40;
    const DWORD caller = GetCurrentThreadId();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.substeps ? "substeps" : "single steps") << ", fetch after "
                                        << c.work.count() << " us");
        engine_->setTimeStepMethod(c.substeps);
        {
            std::lock_guard<std::mutex> lock(l.mutex);
            l.calls.clear();
            l.threads.clear();
        }
        for (int i = 0; i < kFrames; ++i) {
            engine_->Simulate(1000.0f / 60.0f, 1);
            const auto until = std::chrono::steady_clock::now() + c.work;
            while (std::chrono::steady_clock::now() < until) {
            }
            EXPECT_TRUE(engine_->FetchResults());
        }
        std::lock_guard<std::mutex> lock(l.mutex);
        ASSERT_EQ(l.calls.size(), static_cast<size_t>(kFrames) * 3);
        for (size_t i = 0; i < l.calls.size(); ++i) {
            const bool onPhysicThread = c.substeps || l.calls[i].first == "before";
            EXPECT_EQ(l.threads[i] != caller, onPhysicThread) << l.calls[i].first << " of frame " << i / 3;
        }
    }
    engine_->removeOnSubstepListener(&l);
}

namespace {
// Casts a ray down onto each body every substep and pushes the body by what
// the ray saw, as suspension rays do: every substep reads the ray-cast copies
// the substep before it left.
class RayPusher : public PhysicOnSubstepInterface {
public:
    explicit RayPusher(std::vector<PxRigidDynamic*>& bodies) : bodies_(bodies) {}
    void onSubstep(float) override {
        for (PxRigidDynamic* b : bodies_) {
            const PxVec3 at = b->getGlobalPose().p;
            PxRaycastBuffer hit;
            if (!PhysicEngine::getScene()->raycast(PxVec3(at.x + 0.2f, 30.0f, at.z), PxVec3(0, -1, 0), 40.0f, hit) ||
                !hit.hasBlock) {
                ++misses;
                continue;
            }
            b->addForce(PxVec3(hit.block.distance - 20.0f, 0.0f, 0.0f), PxForceMode::eACCELERATION);
            ++hits;
        }
    }
    std::vector<PxRigidDynamic*>& bodies_;
    int hits = 0, misses = 0;
};
}  // namespace

// Substeps run on the physic thread, however long the main thread takes
// between a step and its fetch (a spinning wait, or one that gave up and
// slept), leave every body bit for bit where the same substeps run on the
// caller leave it, rays read between the substeps included.
TEST_F(PhysicStepTest, SubstepsOnThePhysicThreadEndWhereSubstepsOnTheCallerDo) {
    constexpr int kFrames = 300;
    struct Result {
        std::vector<PxTransform> poses;
        std::vector<PxVec3> velocities;
        int hits = 0;
    };
    auto run = [&](bool withWorker) {
        std::mt19937 rng(37);
        if (!withWorker) Thread::setThreadOSInterface(nullptr);
        engine_->setStepOnCallerOnOneCore(false);
        createScene();
        if (!withWorker) Thread::setThreadOSInterface(&os_);
        engine_->setTimeStepMethod(true);
        ref_ptr<ProbeModel> m(new ProbeModel());
        addStaticBox(PxVec3(0, -1, 0), PxVec3(30, 1, 30));
        std::vector<PxRigidDynamic*> bodies;
        for (int i = 0; i < 10; ++i) {
            const PxVec3 p(static_cast<float>(i % 4) * 0.8f, 1.0f + static_cast<float>(i) * 1.2f,
                           static_cast<float>(i % 3) * 0.5f);
            bodies.push_back(i % 2 ? m->createSphere(p, 0.45f, 0, 1.0f, 0.0f, nullptr)
                                   : m->createBox(p, PxVec3(0.5f, 0.4f, 0.3f), 0, 1.0f, nullptr));
        }
        RayPusher pusher(bodies);
        engine_->addOnSubstepListener(&pusher);
        for (int i = 0; i < kFrames; ++i) {
            if (PhysicEngine::isSimulating()) {
                EXPECT_TRUE(engine_->FetchResults());
            }
            engine_->FrameMove();
            engine_->Simulate(1000.0f / 60.0f, 4);
            if (!withWorker) continue;
            if (i % 37 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            } else {
                busyFor(rng);
            }
        }
        fetch();
        Result r;
        for (PxRigidDynamic* b : bodies) {
            r.poses.push_back(b->getGlobalPose());
            r.velocities.push_back(b->getLinearVelocity());
        }
        r.hits = pusher.hits;
        EXPECT_EQ(PhysicEngine::getScene()->getTimestamp(), static_cast<PxU32>(kFrames * 4));
        engine_->removeOnSubstepListener(&pusher);
        m = nullptr;
        delete engine_;
        engine_ = new PhysicEngine();
        return r;
    };
    const Result plain = run(false);
    const Result taken = run(true);
    EXPECT_GT(plain.hits, kFrames * 4 * 9);
    EXPECT_EQ(plain.hits, taken.hits);
    ASSERT_EQ(plain.poses.size(), taken.poses.size());
    for (size_t i = 0; i < plain.poses.size(); ++i) {
        EXPECT_EQ(std::memcmp(&plain.poses[i], &taken.poses[i], sizeof(PxTransform)), 0)
            << "body " << i << " at (" << plain.poses[i].p.x << ", " << plain.poses[i].p.y << ", " << plain.poses[i].p.z
            << ") against (" << taken.poses[i].p.x << ", " << taken.poses[i].p.y << ", " << taken.poses[i].p.z << ")";
        EXPECT_EQ(std::memcmp(&plain.velocities[i], &taken.velocities[i], sizeof(PxVec3)), 0) << "body " << i;
    }
    // The rays pushed the pile along: it did not just fall straight down.
    EXPECT_GT(plain.poses.front().p.x, 1.0f);
}

namespace {
// Restores the calling thread's affinity on every way out.
class ThreadAffinity {
public:
    ThreadAffinity() { ok_ = pthread_getaffinity_np(pthread_self(), sizeof(saved_), &saved_) == 0; }
    ~ThreadAffinity() { restore(); }
    bool ok() const { return ok_; }
    int cores() const { return CPU_COUNT(&saved_); }
    bool pinToOne() {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &saved_)) continue;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            return pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
        }
        return false;
    }
    void restore() {
        if (ok_) pthread_setaffinity_np(pthread_self(), sizeof(saved_), &saved_);
    }

private:
    cpu_set_t saved_{};
    bool ok_ = false;
};
}  // namespace

using PhysicOneCoreTest = PhysicEngineFixture;

// On a single core the physic thread could only run while the caller waits for
// it: every callback of a step runs on the caller, in either step mode, and
// once more cores are allowed the steps go back to the physic thread.
TEST_F(PhysicOneCoreTest, StepsRunOnTheCaller) {
    const bool modes[] = {false, true};
    for (const bool substeps : modes) {
        SCOPED_TRACE(substeps ? "substeps" : "single steps");
        delete engine_;
        engine_ = new PhysicEngine();
        ThreadAffinity affinity;
        ASSERT_TRUE(affinity.ok());
        ASSERT_TRUE(affinity.pinToOne());
        createScene();
        engine_->setTimeStepMethod(substeps);
        Listener l;
        engine_->addOnSubstepListener(&l);
        ref_ptr<ProbeModel> m(new ProbeModel());
        m->createBox(PxVec3(0, 1000, 0), PxVec3(0.5f, 0.5f, 0.5f), 0, 1.0f, nullptr);
        const DWORD caller = GetCurrentThreadId();
        constexpr int kFrames = 5;
        for (int i = 0; i < kFrames; ++i) {
            engine_->Simulate(1000.0f / 60.0f, 2);
            EXPECT_TRUE(PhysicEngine::isSimulating());
            EXPECT_TRUE(engine_->FetchResults());
        }
        const size_t callsAFrame = substeps ? 4u : 3u;
        {
            std::lock_guard<std::mutex> lock(l.mutex);
            ASSERT_EQ(l.calls.size(), kFrames * callsAFrame);
            for (size_t i = 0; i < l.threads.size(); ++i) EXPECT_EQ(l.threads[i], caller) << l.calls[i].first;
            l.calls.clear();
            l.threads.clear();
        }
        EXPECT_EQ(PhysicEngine::getScene()->getTimestamp(), static_cast<PxU32>(kFrames * (substeps ? 2 : 1)));
        affinity.restore();
        // The cores are looked at again within a second of steps.
        if (affinity.cores() >= 2) {
            for (int i = 0; i < 60; ++i) {
                engine_->Simulate(1000.0f / 60.0f, 2);
                EXPECT_TRUE(engine_->FetchResults());
            }
            std::lock_guard<std::mutex> lock(l.mutex);
            ASSERT_EQ(l.calls.size(), 60 * callsAFrame);
            EXPECT_EQ(l.calls[l.calls.size() - callsAFrame].first, "before");
            EXPECT_NE(l.threads[l.threads.size() - callsAFrame], caller);
        }
        engine_->removeOnSubstepListener(&l);
    }
}
