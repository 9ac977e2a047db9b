// A box resting on a kinematic platform that is carried up and sideways by
// targets set once a frame, against the same platform and box in a Bullet
// world that moves its own kinematic body before each step.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"

using namespace physx;

namespace {

constexpr float kGravity = -10.0f;
constexpr float kFriction = 0.8f;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kSubsteps = 4;
constexpr int kSettleFrames = 30;
constexpr int kMovingFrames = 60;
const PxVec3 kPlatformHalf(2.0f, 0.25f, 2.0f);
constexpr float kBoxHalf = 0.25f;
constexpr float kBoxMass = 1.0f;
const PxVec3 kPlatformStart(0.0f, 1.0f, 0.0f);
const PxVec3 kBoxStart = kPlatformStart + PxVec3(0.0f, kPlatformHalf.y + kBoxHalf, 0.0f);

// The platform starts moving after the settling frames: p(t) = v t + a t² / 2.
struct Motion {
    const char* name;
    PxVec3 velocity;
    PxVec3 acceleration;
};

PxVec3 platformAt(const Motion& m, int frame) {
    const float t = static_cast<float>(std::max(frame - kSettleFrames, 0)) * kFrame;
    return kPlatformStart + m.velocity * t + m.acceleration * (0.5f * t * t);
}

// How deep the box sank into the platform and how far it slid on it.
struct Carry {
    float worstSink = 0.0f;
    float worstSlide = 0.0f;
    PxVec3 boxEnd;
    // The box's height over the platform's centre after the last step.
    float restHeight = 0.0f;

    void measure(const PxVec3& platform, const PxVec3& box) {
        const float sink = (platform.y + kPlatformHalf.y) - (box.y - kBoxHalf);
        worstSink = std::max(worstSink, sink);
        const PxVec3 offset = box - platform - (kBoxStart - kPlatformStart);
        worstSlide = std::max(worstSlide, std::hypot(offset.x, offset.z));
        boxEnd = box;
        restHeight = box.y - platform.y;
    }
};

class KinematicCarryTest : public physx_test::SceneFixture, public ::testing::WithParamInterface<Motion> {
protected:
    KinematicCarryTest() : SceneFixture(kGravity, kFriction) {}

    // The stand-in: one target a frame, four steps to reach it.
    Carry carryInScene(const Motion& m) {
        PxRigidDynamic* platform =
            PxCreateDynamic(*physics_, PxTransform(kPlatformStart), PxBoxGeometry(kPlatformHalf), *material_, 1.0f);
        platform->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        PxRigidDynamic* box =
            PxCreateDynamic(*physics_, PxTransform(kBoxStart), PxBoxGeometry(PxVec3(kBoxHalf)), *material_, 1.0f);
        PxRigidBodyExt::setMassAndUpdateInertia(*box, kBoxMass);
        box->setLinearDamping(0.0f);
        box->setAngularDamping(0.0f);
        scene_->addActor(*platform);
        scene_->addActor(*box);
        Carry carry;
        for (int frame = 1; frame <= kSettleFrames + kMovingFrames; ++frame) {
            platform->setKinematicTarget(PxTransform(platformAt(m, frame)));
            for (int s = 0; s < kSubsteps; ++s) {
                scene_->simulate(kFrame / kSubsteps);
                scene_->fetchResults(true);
                if (frame > kSettleFrames) carry.measure(platform->getGlobalPose().p, box->getGlobalPose().p);
            }
        }
        EXPECT_NEAR((platform->getGlobalPose().p - platformAt(m, kSettleFrames + kMovingFrames)).magnitude(), 0.0f,
                    1e-4f);
        box->release();
        platform->release();
        return carry;
    }
};

// The same in Bullet: the kinematic platform is placed at each step's share of the frame's way before the step.
struct BulletCarry {
    BulletCarry() : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration) {
        world.setGravity(btVector3(0, kGravity, 0));
        btRigidBody::btRigidBodyConstructionInfo platformInfo(0.0f, nullptr, &platformShape);
        platformInfo.m_startWorldTransform = at(kPlatformStart);
        platform = std::make_unique<btRigidBody>(platformInfo);
        platform->setCollisionFlags(platform->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        platform->setActivationState(DISABLE_DEACTIVATION);
        btVector3 inertia;
        boxShape.calculateLocalInertia(kBoxMass, inertia);
        btRigidBody::btRigidBodyConstructionInfo boxInfo(kBoxMass, nullptr, &boxShape, inertia);
        boxInfo.m_startWorldTransform = at(kBoxStart);
        box = std::make_unique<btRigidBody>(boxInfo);
        // Bullet multiplies the two bodies' friction; the stand-in's materials average it.
        for (btRigidBody* b : {platform.get(), box.get()}) {
            b->setFriction(std::sqrt(kFriction));
            b->setRestitution(0.0f);
            world.addRigidBody(b);
        }
    }
    ~BulletCarry() {
        world.removeRigidBody(box.get());
        world.removeRigidBody(platform.get());
    }
    static btTransform at(const PxVec3& p) {
        return btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
    }
    static PxVec3 px(const btVector3& v) { return PxVec3(v.x(), v.y(), v.z()); }

    Carry carry(const Motion& m) {
        Carry carry;
        for (int frame = 1; frame <= kSettleFrames + kMovingFrames; ++frame) {
            const PxVec3 from = platformAt(m, frame - 1), to = platformAt(m, frame);
            for (int s = 1; s <= kSubsteps; ++s) {
                platform->setWorldTransform(at(from + (to - from) * (static_cast<float>(s) / kSubsteps)));
                world.stepSimulation(kFrame / kSubsteps, 0, kFrame / kSubsteps);
                if (frame > kSettleFrames) {
                    carry.measure(px(platform->getWorldTransform().getOrigin()),
                                  px(box->getWorldTransform().getOrigin()));
                }
            }
        }
        return carry;
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btBoxShape platformShape{btVector3(kPlatformHalf.x, kPlatformHalf.y, kPlatformHalf.z)};
    btBoxShape boxShape{btVector3(kBoxHalf, kBoxHalf, kBoxHalf)};
    std::unique_ptr<btRigidBody> platform, box;
};

}  // namespace

TEST_P(KinematicCarryTest, ABoxOnAMovingKinematicPlatformIsCarriedWithoutSinkingAsInBullet) {
    const Motion& m = GetParam();
    const Carry ours = carryInScene(m);
    BulletCarry reference;
    const Carry bullet = reference.carry(m);
    // A resting contact sinks about a millimetre under the solver's position correction; a platform that moved
    // under a box held still would sink it by its speed times the step (up to 12 mm here).
    EXPECT_LT(ours.worstSink, 0.004f);
    EXPECT_NEAR(ours.worstSink, bullet.worstSink, 0.002f);
    // Both worlds leave the box riding at the same height on the platform.
    EXPECT_NEAR(ours.restHeight, bullet.restHeight, 0.001f);
    // Bullet's bodies meet the platform where its step takes it and move with its velocity, so a carried box
    // leads or trails it by up to one step's travel, and no more.
    const PxVec3 endSpeed = m.velocity + m.acceleration * (kMovingFrames * kFrame);
    const float stepTime = kFrame / kSubsteps;
    // Accelerations under the friction's grip (0.8 × 10 m/s²) carry the box without slipping.
    if (m.velocity.magnitude() == 0.0f) {
        EXPECT_LT(ours.worstSlide, std::hypot(endSpeed.x, endSpeed.z) * stepTime + 0.005f);
    }
    EXPECT_NEAR(ours.worstSlide, bullet.worstSlide, 0.01f);
    EXPECT_NEAR((ours.boxEnd - bullet.boxEnd).magnitude(), 0.0f, 0.01f);
    // The box went where the platform went.
    const PxVec3 platformEnd = platformAt(m, kSettleFrames + kMovingFrames);
    EXPECT_NEAR(ours.boxEnd.y - platformEnd.y, kBoxStart.y - kPlatformStart.y, endSpeed.y * stepTime + 0.005f);
    EXPECT_EQ(errors_.count, 0);
}

INSTANTIATE_TEST_SUITE_P(Motions, KinematicCarryTest,
                         ::testing::Values(Motion{"Up", PxVec3(0.0f, 3.0f, 0.0f), PxVec3(0.0f)},
                                           Motion{"UpAccelerating", PxVec3(0.0f), PxVec3(0.0f, 6.0f, 0.0f)},
                                           Motion{"Sideways", PxVec3(0.0f), PxVec3(5.0f, 0.0f, -2.0f)},
                                           Motion{"UpAndSideways", PxVec3(0.0f), PxVec3(4.0f, 3.0f, 0.0f)},
                                           Motion{"SidewaysAtSpeed", PxVec3(2.0f, 0.0f, 0.0f), PxVec3(0.0f)}),
                         [](const ::testing::TestParamInfo<Motion>& info) { return std::string(info.param.name); });

TEST_F(KinematicCarryTest, ABodyLetGoOfAfterBeingCarriedRestsOnTheGround) {
    PxRigidStatic* ground =
        PxCreateStatic(*physics_, PxTransform(PxVec3(0.0f, -1.0f, 0.0f)), PxBoxGeometry(50, 1, 50), *material_);
    scene_->addActor(*ground);
    PxRigidDynamic* box =
        PxCreateDynamic(*physics_, PxTransform(PxVec3(0.0f)), PxBoxGeometry(PxVec3(kBoxHalf)), *material_, 1.0f);
    box->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    scene_->addActor(*box);
    for (int frame = 1; frame <= 10; ++frame) {
        box->setKinematicTarget(PxTransform(PxVec3(0.1f * frame, 1.0f, 0.0f)));
        for (int s = 0; s < kSubsteps; ++s) {
            scene_->simulate(kFrame / kSubsteps);
            scene_->fetchResults(true);
        }
    }
    PxRigidBodyExt::setMassAndUpdateInertia(*box, 20.0f);
    box->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, false);
    for (int frame = 1; frame <= 120; ++frame) {
        for (int s = 0; s < kSubsteps; ++s) {
            scene_->simulate(kFrame / kSubsteps);
            scene_->fetchResults(true);
        }
    }
    EXPECT_NEAR(box->getGlobalPose().p.y, kBoxHalf, 0.01f);
    box->release();
    ground->release();
}

namespace {
class ListedBodiesTest : public physx_test::SceneFixture {
protected:
    ListedBodiesTest() : SceneFixture(0.0f, kFriction) {}
    void step() {
        scene_->simulate(kFrame);
        scene_->fetchResults(true);
    }
    PxRigidDynamic* box(const PxVec3& at) {
        return PxCreateDynamic(*physics_, PxTransform(at), PxBoxGeometry(PxVec3(kBoxHalf)), *material_, 1.0f);
    }
};
}  // namespace

// The scene lists the bodies it is to step towards a target and those whose
// damping it is to set again. Bodies leave from the first, a middle and the
// last place of both lists: the bodies left are still stepped and damped, and
// a body put back is listed afresh.
TEST_F(ListedBodiesTest, BodiesLeavingAnyPlaceOfTheListsLeaveTheOthersListed) {
    constexpr int kBodies = 6;
    std::vector<PxRigidDynamic*> carried, sliding;
    for (int i = 0; i < kBodies; ++i) {
        const float x = 3.0f * static_cast<float>(i);
        carried.push_back(box(PxVec3(x, 5.0f, 0.0f)));
        carried.back()->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        sliding.push_back(box(PxVec3(x, 20.0f, 0.0f)));
        sliding.back()->setLinearDamping(0.0f);
        scene_->addActor(*carried.back());
        scene_->addActor(*sliding.back());
    }
    // A first step sets every body's damping for the step time; damping set
    // after it lists the body to be damped anew.
    step();
    for (int i = 0; i < kBodies; ++i) {
        const float x = 3.0f * static_cast<float>(i);
        carried[i]->setKinematicTarget(PxTransform(PxVec3(x, 6.0f, 0.0f)));
        sliding[i]->setLinearVelocity(PxVec3(1.0f, 0.0f, 0.0f));
        sliding[i]->setLinearDamping(10.0f);
    }
    const std::vector<int> leaving = {0, 3, kBodies - 1};
    for (int i : leaving) {
        scene_->removeActor(*carried[i]);
        scene_->removeActor(*sliding[i]);
    }
    step();
    for (int i = 0; i < kBodies; ++i) {
        if (std::find(leaving.begin(), leaving.end(), i) != leaving.end()) continue;
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(carried[i]->getGlobalPose().p.y, 6.0f);
        EXPECT_LT(sliding[i]->getLinearVelocity().x, 0.9f);
    }
    scene_->addActor(*carried[3]);
    carried[3]->setKinematicTarget(PxTransform(PxVec3(9.0f, 8.0f, 0.0f)));
    step();
    EXPECT_FLOAT_EQ(carried[3]->getGlobalPose().p.y, 8.0f);
    for (PxRigidDynamic* b : carried) b->release();
    for (PxRigidDynamic* b : sliding) b->release();
}
