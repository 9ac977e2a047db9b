// Bodies whose centre of mass and inertia axes are set away from the actor's
// origin: they turn about that centre with that inertia, and the actor's pose,
// shapes and rays stay where the actor puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"

using namespace physx;

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kDt = 1.0f / 240.0f;

class MassFrameTest : public physx_test::SceneFixture {
protected:
    MassFrameTest() : SceneFixture(-9.81f, 0.5f) {}
    // A free-floating box of unit mass, no damping, no gravity.
    PxRigidDynamic* floatingBox(const PxVec3& position) {
        PxRigidDynamic* body = physics_->createRigidDynamic(PxTransform(position));
        body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material_);
        body->setMass(1.0f);
        body->setMassSpaceInertiaTensor(PxVec3(1.0f));
        body->setAngularDamping(0.0f);
        body->setLinearDamping(0.0f);
        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        scene_->addActor(*body);
        return body;
    }
    void run(float seconds) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kDt)); i < n; ++i) {
            scene_->simulate(kDt);
            scene_->fetchResults(true);
        }
    }
};

TEST_F(MassFrameTest, SettingTheCentreKeepsThePoseAndTheShapesWhereTheyWere) {
    PxRigidDynamic* body = floatingBox(PxVec3(0.0f, 10.0f, 0.0f));
    const PxTransform pose(PxVec3(1.0f, 10.0f, 2.0f), PxQuat(0.4f, PxVec3(0.0f, 1.0f, 0.0f)));
    body->setGlobalPose(pose);
    body->setCMassLocalPose(PxTransform(PxVec3(0.3f, -0.2f, 0.1f), PxQuat(0.7f, PxVec3(0.0f, 0.0f, 1.0f))));
    const PxTransform after = body->getGlobalPose();
    EXPECT_NEAR((after.p - pose.p).magnitude(), 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(after.q.w * pose.q.w + after.q.x * pose.q.x + after.q.y * pose.q.y + after.q.z * pose.q.z),
                1.0f, 1e-5f);
    run(kDt);
    // A ray straight down onto the box's top meets it where the actor's pose and the shape say.
    PxRaycastBuffer hit;
    ASSERT_TRUE(scene_->raycast(PxVec3(1.0f, 20.0f, 2.0f), PxVec3(0.0f, -1.0f, 0.0f), 20.0f, hit));
    EXPECT_NEAR(hit.block.position.y, 10.5f, 1e-3f);
}

TEST_F(MassFrameTest, ABodyTurnsAboutItsCentreOfMass) {
    PxRigidDynamic* body = floatingBox(PxVec3(0.0f, 10.0f, 0.0f));
    body->setCMassLocalPose(PxTransform(PxVec3(1.0f, 0.0f, 0.0f)));
    // Half a turn a second about the centre, which stays still.
    body->setLinearVelocity(PxVec3(0.0f));
    body->setAngularVelocity(PxVec3(0.0f, kPi, 0.0f));
    run(1.0f);
    const PxTransform pose = body->getGlobalPose();
    EXPECT_NEAR(pose.p.x, 2.0f, 0.01f);
    EXPECT_NEAR(pose.p.z, 0.0f, 0.01f);
    EXPECT_NEAR(pose.transform(PxVec3(1.0f, 0.0f, 0.0f)).x, 1.0f, 1e-3f) << "the centre did not move";
}

TEST_F(MassFrameTest, TheInertiaLiesAlongTheCentreOfMassAxes) {
    struct Case {
        PxQuat frame;
        PxVec3 torque;  // world
        PxVec3 spin;    // expected world angular velocity after the impulse
    } cases[] = {
        // Inertia (1, 10, 10) in the frame: unturned, a push about world x meets 1, about world y 10.
        {PxQuat(PxIdentity), PxVec3(1.0f, 0.0f, 0.0f), PxVec3(1.0f, 0.0f, 0.0f)},
        {PxQuat(PxIdentity), PxVec3(0.0f, 1.0f, 0.0f), PxVec3(0.0f, 0.1f, 0.0f)},
        // A quarter turn about z brings the frame's x onto world y.
        {PxQuat(kPi / 2.0f, PxVec3(0.0f, 0.0f, 1.0f)), PxVec3(0.0f, 1.0f, 0.0f), PxVec3(0.0f, 1.0f, 0.0f)},
        {PxQuat(kPi / 2.0f, PxVec3(0.0f, 0.0f, 1.0f)), PxVec3(1.0f, 0.0f, 0.0f), PxVec3(0.1f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.torque.x << " " << c.torque.y << " " << c.frame.z);
        PxRigidDynamic* body = floatingBox(PxVec3(0.0f, 10.0f, 0.0f));
        body->setMassSpaceInertiaTensor(PxVec3(1.0f, 10.0f, 10.0f));
        body->setCMassLocalPose(PxTransform(PxVec3(0.0f), c.frame));
        body->addTorque(c.torque, PxForceMode::eIMPULSE);
        const PxVec3 spin = body->getAngularVelocity();
        EXPECT_NEAR(spin.x, c.spin.x, 1e-4f);
        EXPECT_NEAR(spin.y, c.spin.y, 1e-4f);
        EXPECT_NEAR(spin.z, c.spin.z, 1e-4f);
        body->release();
    }
}

TEST_F(MassFrameTest, AKinematicTargetPlacesTheActorNotItsCentre) {
    PxRigidDynamic* body = floatingBox(PxVec3(0.0f, 10.0f, 0.0f));
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    body->setCMassLocalPose(PxTransform(PxVec3(0.0f, -0.5f, 0.0f)));
    body->setKinematicTarget(PxTransform(PxVec3(3.0f, 4.0f, 5.0f)));
    run(kDt);
    const PxVec3 p = body->getGlobalPose().p;
    EXPECT_NEAR((p - PxVec3(3.0f, 4.0f, 5.0f)).magnitude(), 0.0f, 1e-4f);
}

TEST_F(MassFrameTest, APoseThatIsNotFiniteOrNotUnitIsRefused) {
    PxRigidDynamic* body = floatingBox(PxVec3(0.0f, 10.0f, 0.0f));
    const PxTransform good(PxVec3(0.0f, -0.25f, 0.0f));
    body->setCMassLocalPose(good);
    const PxTransform bad[] = {
        PxTransform(PxVec3(std::nanf(""), 0.0f, 0.0f)),
        PxTransform(PxVec3(0.0f), PxQuat(0.0f, 0.0f, 0.0f, 2.0f)),
        PxTransform(PxVec3(0.0f), PxQuat(INFINITY, 0.0f, 0.0f, 1.0f)),
    };
    for (const PxTransform& pose : bad) {
        const int before = errors_.count;
        body->setCMassLocalPose(pose);
        EXPECT_EQ(errors_.count, before + 1);
        EXPECT_EQ(body->getCMassLocalPose().p.y, -0.25f);
    }
    EXPECT_TRUE(errors_.saw("setCMassLocalPose"));
}

}  // namespace

// A hull modelled away from its actor's origin (as a car's door is) is
// weighed about its own centroid: the body's centre of mass moves there and
// its inertia is taken about it, unless a centre is given.
TEST_F(MassFrameTest, MassFromAHullIsCentredOnTheHull) {
    std::vector<PxVec3> cube;
    for (int i = 0; i < 8; ++i) cube.emplace_back(i & 1 ? 1.5f : 0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 2.5f : 1.5f);
    PxConvexMesh* hull = physx_test::cookHull(*foundation_, *physics_, cube);
    ASSERT_NE(hull, nullptr);
    PxRigidDynamic* body = physics_->createRigidDynamic(PxTransform(PxVec3(0, 5, 0)));
    body->createShape(PxConvexMeshGeometry(hull), *material_);
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 6.0f));
    const PxVec3 centre = body->getCMassLocalPose().p;
    EXPECT_NEAR(centre.x, 1.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.z, 2.0f, 1e-4f);
    // A unit cube of mass 6 about its centre: 6 (1 + 1) / 12 on each axis.
    const PxVec3 inertia = body->getMassSpaceInertiaTensor();
    EXPECT_NEAR(inertia.x, 1.0f, 1e-3f);
    EXPECT_NEAR(inertia.y, 1.0f, 1e-3f);
    EXPECT_NEAR(inertia.z, 1.0f, 1e-3f);
    // About a given centre, one metre below the hull's: the parallel axes add m d^2 across y.
    const PxVec3 below(1.0f, -1.0f, 2.0f);
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 6.0f, &below));
    EXPECT_NEAR(body->getCMassLocalPose().p.y, -1.0f, 1e-5f);
    EXPECT_NEAR(body->getMassSpaceInertiaTensor().x, 7.0f, 1e-3f);
    EXPECT_NEAR(body->getMassSpaceInertiaTensor().y, 1.0f, 1e-3f);
    EXPECT_NEAR(body->getMassSpaceInertiaTensor().z, 7.0f, 1e-3f);
    // Weighed by density, the centre is the hull's again and the mass its volume's.
    ASSERT_TRUE(PxRigidBodyExt::updateMassAndInertia(*body, 2.0f));
    EXPECT_NEAR(body->getCMassLocalPose().p.y, 0.0f, 1e-4f);
    EXPECT_NEAR(body->getMass(), 2.0f, 1e-4f);
    body->release();
    hull->release();
}
