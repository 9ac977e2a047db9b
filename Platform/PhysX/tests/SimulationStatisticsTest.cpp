// The scene's counts after a step: its bodies, the awake ones, and the
// touching shape pairs by their geometry types.
#include <gtest/gtest.h>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"

using namespace physx;

namespace {

// Every pair asks to hear of its touches: the stand-in keeps the touch state of such pairs.
PxFilterFlags simulationStatisticsTouchShader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes,
                                              PxFilterData, PxPairFlags& flags, const void*, PxU32) {
    // Only found and lost touches are asked for; no event callback is set in the scene's
    // descriptor, so the flags serve the pair counts and nothing is delivered to the test.
    flags = PxPairFlag::eCONTACT_DEFAULT | PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    return PxFilterFlag::eDEFAULT;
}

class SimulationStatisticsTest : public physx_test::SceneFixture {
protected:
    SimulationStatisticsTest() : SceneFixture(-10.0f, 0.5f) {}
    void SetUp() override {
        SceneFixture::SetUp();
        // The filter shader is given to a scene when it is created, so the fixture's own scene is
        // dropped and one with the shader above takes its place in scene_, which the helpers and
        // the base TearDown then use.
        scene_->release();
        PxSceneDesc desc(physics_->getTolerancesScale());
        desc.gravity = PxVec3(0.0f, -10.0f, 0.0f);
        desc.filterShader = simulationStatisticsTouchShader;
        desc.cpuDispatcher = dispatcher_;
        scene_ = physics_->createScene(desc);
        ASSERT_NE(scene_, nullptr);
    }
    void TearDown() override {
        // The actors go before the base TearDown, while scene_ is still there to take them out of.
        for (PxRigidActor* a : actors_) {
            scene_->removeActor(*a);
            a->release();
        }
        SceneFixture::TearDown();
    }
    // Actors are kept in the order they were added, and the test relies on it: actors_[0] is the
    // floor and actors_[1] the box.
    PxRigidActor* add(PxRigidActor* actor) {
        actors_.push_back(actor);
        scene_->addActor(*actor);
        return actor;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            scene_->simulate(1.0f / 60.0f);
            scene_->fetchResults(true);
        }
    }
    std::vector<PxRigidActor*> actors_;
};

TEST_F(SimulationStatisticsTest, CountsBodiesTheAwakeOnesAndTouchingPairsByGeometry) {
    // The floor's top lies at -0.5 + 0.5 = 0, so the box and the ball, both with centres at 0.5,
    // start just touching it. They stand 5 apart and never meet, which leaves one pair each.
    add(PxCreateStatic(*physics_, PxTransform(PxVec3(0, -0.5f, 0)), PxBoxGeometry(20, 0.5f, 20), *material_));
    add(PxCreateDynamic(*physics_, PxTransform(PxVec3(0, 0.5f, 0)), PxBoxGeometry(0.5f, 0.5f, 0.5f), *material_, 1));
    auto* ball = static_cast<PxRigidDynamic*>(
        add(PxCreateDynamic(*physics_, PxTransform(PxVec3(5, 0.5f, 0)), PxSphereGeometry(0.5f), *material_, 1)));
    // Far above the floor, falling: awake and touching nothing.
    auto* high = static_cast<PxRigidDynamic*>(
        add(PxCreateDynamic(*physics_, PxTransform(PxVec3(-5, 50, 0)), PxSphereGeometry(0.5f), *material_, 1)));
    // Ten steps are a sixth of a second: the high sphere falls about 0.14 of its 49.5 units of
    // clearance, so it cannot have landed.
    steps(10);
    PxSimulationStatistics stats;
    scene_->getSimulationStatistics(stats);
    EXPECT_EQ(stats.nbStaticBodies, 1u);
    EXPECT_EQ(stats.nbDynamicBodies, 3u);
    EXPECT_EQ(stats.nbDiscreteContactPairs[PxGeometryType::eBOX][PxGeometryType::eBOX], 1u);
    // The sphere on the box floor: the lower type first.
    EXPECT_EQ(stats.nbDiscreteContactPairs[PxGeometryType::eSPHERE][PxGeometryType::eBOX], 1u);
    EXPECT_EQ(stats.nbDiscreteContactPairs[PxGeometryType::eBOX][PxGeometryType::eSPHERE], 0u);
    ASSERT_FALSE(high->isSleeping());
    ball->putToSleep();
    // No step comes between putToSleep and this second query, so the count has to follow the
    // bodies' present sleep state and not that of the last step.
    scene_->getSimulationStatistics(stats);
    const PxU32 awake = (high->isSleeping() ? 0u : 1u) + (ball->isSleeping() ? 0u : 1u) +
                        (static_cast<PxRigidDynamic*>(actors_[1])->isSleeping() ? 0u : 1u);
    EXPECT_EQ(stats.nbActiveDynamicBodies, awake);
    EXPECT_LT(stats.nbActiveDynamicBodies, 3u) << "the ball put to sleep is not counted";
}

}  // namespace
