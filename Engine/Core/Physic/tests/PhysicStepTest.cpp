#include <mutex>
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

using PhysicStepTest = PhysicEngineFixture;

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
