/*
 * Checks rigid-body joints, limits, drives, breakage, world bounds and kinematic targets by
 * swinging a hinged plate under a fixed base. Several tests build the same plate and base in a
 * separate Bullet world, step both worlds equally often and compare the plate's final turn, so
 * Bullet serves as the yardstick; the others compare with closed formulas or expected states.
 * Poses, mass and step length come from the shared constants, and both worlds must start from the
 * same 30-degree pose for a comparison to mean anything. Joints are created, configured and then
 * stepped, since angles, flags and poses are read back between steps.
 */
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <cmath>
#include <memory>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"

using namespace physx;

namespace {

constexpr float kJointPi = 3.14159265358979f;
constexpr float kDegree = kJointPi / 180.0f;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kJointGravity = -10.0f;
// A door-like plate hanging from its top edge: the hinge is kArm above its centre.
const PxVec3 kHalf(0.05f, 0.4f, 0.3f);
// Equals kHalf.y, so the hinge lies exactly on the plate's top edge. The joint frame on the plate
// is therefore (0, kArm, 0) in the tests whose actor origin is the plate's centre.
constexpr float kArm = 0.4f;
const PxVec3 kHinge(0.0f, 2.0f, 0.0f);
constexpr float kPieceMass = 2.0f;

// Ignores the filter data and gives each pair ordinary contact response. The base box overlaps the
// plate's top edge, so the swings rely on PhysX's default of not colliding two actors joined by a
// joint.
PxFilterFlags plainShader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                          PxPairFlags& flags, const void*, PxU32) {
    flags = PxPairFlag::eCONTACT_DEFAULT;
    return PxFilterFlag::eDEFAULT;
}

// The piece's pose when turned by angle about the world z axis through the hinge.
PxTransform hangingPose(float angle) {
    // At 30 degrees the centre lands at x = 0.4 * sin 30 = 0.2 and y = 2 - 0.4 * cos 30 = 1.654. A
    // positive angle thus swings the plate towards +x.
    const PxQuat turn(angle, PxVec3(0.0f, 0.0f, 1.0f));
    return PxTransform(kHinge + turn.rotate(PxVec3(0.0f, -kArm, 0.0f)), turn);
}
// Joint frames whose x axis is the world z axis.
const PxQuat kXToZ(-0.5f * kJointPi, PxVec3(0.0f, 1.0f, 0.0f));

// Fixture with a kinematic base at the hinge, which stays put under gravity and joint load until a
// test gives it a target. Its origin is the hinge point, so joint frames on the base have zero
// offset.
class JointTest : public physx_test::SceneFixture {
protected:
    JointTest() : SceneFixture(kJointGravity, 0.5f) {}
    void describeScene(PxSceneDesc& desc) override { desc.filterShader = plainShader; }
    void SetUp() override {
        SceneFixture::SetUp();
        // A fatal assertion in the parent's SetUp returns only from that function, so without this
        // check the base would be built on pointers that may not be set.
        if (HasFatalFailure()) return;
        base_ = PxCreateDynamic(*physics_, PxTransform(kHinge), PxBoxGeometry(0.1f, 0.1f, 0.1f), *material_, 1.0f);
        base_->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        scene_->addActor(*base_);
    }
    // GoogleTest runs TearDown even when SetUp failed fatally, hence the null test before each
    // release.
    void TearDown() override {
        // The physics object's release frees the scene, joints and bodies still left.
        if (dispatcher_) dispatcher_->release();
        if (physics_) physics_->release();
        if (foundation_) foundation_->release();
    }
    // Adds a 2 kg plate to the scene. The density of 1 alone would give 0.1 * 0.8 * 0.6 = 0.048
    // kg, so the mass is replaced and the inertia scaled with it. Damping is cleared because the
    // Bullet plate has none and the pendulum and free-fall formulas assume none.
    PxRigidDynamic* piece(const PxTransform& pose) {
        PxRigidDynamic* p = PxCreateDynamic(*physics_, pose, PxBoxGeometry(kHalf), *material_, 1.0f);
        PxRigidBodyExt::setMassAndUpdateInertia(*p, kPieceMass);
        p->setAngularDamping(0.0f);
        p->setLinearDamping(0.0f);
        p->setMaxAngularVelocity(100.0f);
        scene_->addActor(*p);
        return p;
    }
    // Waits for each step to finish before the next one starts, so a caller can read poses and
    // velocities as soon as this returns.
    void step(int frames, float dt = kStep) {
        for (int i = 0; i < frames; ++i) {
            scene_->simulate(dt);
            scene_->fetchResults(true);
        }
    }

    PxRigidDynamic* base_ = nullptr;
};

// The same bodies in a Bullet world of their own: a kinematic base and the plate.
struct ReferenceWorld {
    // The world keeps pointers to the dispatcher, broadphase, solver and configuration, so those
    // members must stay declared before it: they are then built earlier and destroyed later.
    ReferenceWorld() : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration) {
        world.setGravity(btVector3(0, kJointGravity, 0));
        baseShape = std::make_unique<btBoxShape>(btVector3(0.1f, 0.1f, 0.1f));
        // Without a motion state Bullet takes the starting pose from m_startWorldTransform. Mass
        // zero makes the base immovable for the solver.
        btRigidBody::btRigidBodyConstructionInfo baseInfo(0.0f, nullptr, baseShape.get());
        baseInfo.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(kHinge.x, kHinge.y, 0));
        base = std::make_unique<btRigidBody>(baseInfo);
        base->setCollisionFlags(base->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Keeps Bullet from putting the body to sleep, which would freeze a slow swing and spoil
        // the comparison.
        base->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(base.get());

        pieceShape = std::make_unique<btBoxShape>(btVector3(kHalf.x, kHalf.y, kHalf.z));
        // Solid-box inertia from half extents, m / 3 * (a² + b²) for each axis. The z entry, which
        // governs the swing, is 2 / 3 * (0.0025 + 0.16) = 0.108 about the centre of mass.
        const btVector3 inertia(kPieceMass / 3.0f * (kHalf.y * kHalf.y + kHalf.z * kHalf.z),
                                kPieceMass / 3.0f * (kHalf.x * kHalf.x + kHalf.z * kHalf.z),
                                kPieceMass / 3.0f * (kHalf.x * kHalf.x + kHalf.y * kHalf.y));
        btRigidBody::btRigidBodyConstructionInfo info(kPieceMass, nullptr, pieceShape.get(), inertia);
        // The start is fixed at 30 degrees, so a test that compares angles must give its PhysX
        // plate the same turn.
        const PxTransform start = hangingPose(30.0f * kDegree);
        info.m_startWorldTransform = btTransform(btQuaternion(start.q.x, start.q.y, start.q.z, start.q.w),
                                                 btVector3(start.p.x, start.p.y, start.p.z));
        body = std::make_unique<btRigidBody>(info);
        body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(body.get());
    }
    // The bodies and the constraint are declared after the world and so are destroyed before it.
    // They are taken out here first, the constraint ahead of the bodies it links, so that the
    // world's own destructor finds no dangling pointers.
    ~ReferenceWorld() {
        if (constraint) world.removeConstraint(constraint.get());
        world.removeRigidBody(body.get());
        world.removeRigidBody(base.get());
    }
    // Takes ownership of c. Call it once per world: a second call would delete a constraint the
    // world still refers to. The true flag turns off collision between the linked bodies, whose
    // boxes overlap at the hinge.
    void add(btTypedConstraint* c) {
        constraint.reset(c);
        world.addConstraint(c, true);
    }
    void step(int frames) {
        // Zero as the maximum of substeps makes Bullet advance by exactly the time passed in, with
        // no accumulator or interpolation, so one call matches one PhysX step.
        for (int i = 0; i < frames; ++i) world.stepSimulation(kStep, 0, kStep);
    }
    // The plate's turn about the world z axis.
    float angle() const {
        // The turned down vector is (sin a, -cos a, 0), so atan2 of x and -y gives back a with its
        // sign; a hanging plate gives 0.
        const btVector3 down = body->getWorldTransform().getBasis() * btVector3(0, -1, 0);
        return std::atan2(down.x(), -down.y());
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    std::unique_ptr<btCollisionShape> baseShape, pieceShape;
    std::unique_ptr<btRigidBody> base, body;
    std::unique_ptr<btTypedConstraint> constraint;
};

float plateAngle(const PxRigidDynamic& body) {
    // Uses the same formula as ReferenceWorld::angle, so the two results compare directly. Only
    // the rotation enters, so it also works when the actor's origin is not the plate's centre.
    const PxVec3 down = body.getGlobalPose().rotate(PxVec3(0.0f, -1.0f, 0.0f));
    return std::atan2(down.x, -down.y);
}

}  // namespace

TEST_F(JointTest, RevoluteJointSwingsAsBulletsOwnHingeWithTheSameFramesAndLimits) {
    PxRigidDynamic* p = piece(hangingPose(30.0f * kDegree));
    PxRevoluteJoint* joint = PxRevoluteJointCreate(*physics_, base_, PxTransform(PxVec3(0.0f), kXToZ), p,
                                                   PxTransform(PxVec3(0.0f, kArm, 0.0f), kXToZ));
    ASSERT_NE(joint, nullptr);
    EXPECT_NEAR(joint->getAngle(), 30.0f * kDegree, 1e-4f);
    // Allows -18 to 90 degrees. Released at rest from 30, an unlimited plate would swing to about
    // -30, so the lower limit must come into play.
    joint->setLimit(PxJointAngularLimitPair(-0.1f * kJointPi, 0.5f * kJointPi, 0.01f));
    joint->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, true);

    ReferenceWorld ref;
    // Bullet's hinge angle of frames whose z axis is the world z grows against the turn about z.
    auto* hinge = new btHingeConstraint(*ref.base, *ref.body, btVector3(0, 0, 0), btVector3(0, kArm, 0),
                                        btVector3(0, 0, 1), btVector3(0, 0, 1));
    // The PhysX range negated and swapped: -18 to 90 degrees becomes -90 to 18, because this hinge
    // angle has the opposite sign.
    hinge->setLimit(-0.5f * kJointPi, 0.1f * kJointPi);
    ref.add(hinge);

    // Starts above the initial 0.52 rad, so the first sample replaces it. The 120 steps last 2 s,
    // longer than a full swing of about 1.45 s, so the lowest point falls inside the loop.
    float lowest = 1.0f;
    for (int i = 0; i < 120; ++i) {
        step(1);
        ref.step(1);
        lowest = std::min(lowest, joint->getAngle());
    }
    EXPECT_NEAR(plateAngle(*p), ref.angle(), 1.0f * kDegree);
    EXPECT_NEAR(joint->getAngle(), plateAngle(*p), 0.5f * kDegree);
    // The swing met the lower limit of -18 degrees and went no further.
    EXPECT_GT(lowest, -0.1f * kJointPi - 2.0f * kDegree);
    // Together with the check above this puts the turning point between -20 and -16 degrees. A
    // joint that ignored its limit would fail the first check, one that stopped too early would
    // fail this one.
    EXPECT_LT(lowest, -0.1f * kJointPi + 2.0f * kDegree);
    // The hinge point stays where it was.
    EXPECT_NEAR((p->getGlobalPose().transform(PxVec3(0.0f, kArm, 0.0f)) - kHinge).magnitude(), 0.0f, 0.01f);
}

TEST_F(JointTest, SphericalJointSwingsAsBulletsOwnConeTwistWithTheSameFramesAndCone) {
    // The frames' x axis points down along the plate.
    const PxQuat xDown(-0.5f * kJointPi, PxVec3(0.0f, 0.0f, 1.0f));
    PxRigidDynamic* p = piece(hangingPose(30.0f * kDegree));
    PxSphericalJoint* joint = PxSphericalJointCreate(*physics_, base_, PxTransform(PxVec3(0.0f), xDown), p,
                                                     PxTransform(PxVec3(0.0f, kArm, 0.0f), xDown));
    ASSERT_NE(joint, nullptr);
    EXPECT_NEAR(joint->getSwingAngle(), 30.0f * kDegree, 1e-3f);
    // The cone's half angles are 45 and 72 degrees. The plate swings no wider than its starting
    // 30, so this compares free swinging inside the cone, with the limit enabled but not reached.
    joint->setLimitCone(PxJointLimitCone(0.25f * kJointPi, 0.4f * kJointPi, 0.01f));
    joint->setSphericalJointFlag(PxSphericalJointFlag::eLIMIT_ENABLED, true);

    ReferenceWorld ref;
    const btTransform frameA(btQuaternion(btVector3(0, 0, 1), -0.5f * kJointPi), btVector3(0, 0, 0));
    const btTransform frameB(btQuaternion(btVector3(0, 0, 1), -0.5f * kJointPi), btVector3(0, kArm, 0));
    auto* cone = new btConeTwistConstraint(*ref.base, *ref.body, frameA, frameB);
    // Bullet takes the two swing spans in the opposite order to PxJointLimitCone. The huge twist
    // span leaves twisting free, as it is in a PhysX spherical joint.
    cone->setLimit(0.4f * kJointPi, 0.25f * kJointPi, 1e30f);
    ref.add(cone);

    step(120);
    ref.step(120);
    EXPECT_NEAR(plateAngle(*p), ref.angle(), 1.0f * kDegree);
    EXPECT_NEAR((p->getGlobalPose().transform(PxVec3(0.0f, kArm, 0.0f)) - kHinge).magnitude(), 0.0f, 0.01f);
}

TEST_F(JointTest, D6JointWithADrivenLimitedTwistSwingsAsBulletsOwnSixDofSpring) {
    PxRigidDynamic* p = piece(hangingPose(30.0f * kDegree));
    PxD6Joint* joint = PxD6JointCreate(*physics_, base_, PxTransform(PxVec3(0.0f), kXToZ), p,
                                       PxTransform(PxVec3(0.0f, kArm, 0.0f), kXToZ));
    ASSERT_NE(joint, nullptr);
    // A D6 joint starts with all its axes locked, so opening the twist alone turns it into a hinge
    // about the frame's x axis, which here is the world z axis.
    joint->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    joint->setTwistLimit(PxJointAngularLimitPair(-0.1f * kJointPi, 0.5f * kJointPi, 0.01f));
    // A spring of 3 N·m per radian towards zero twist, with a force limit too large to matter. At
    // the start it adds 3 * 0.52 = 1.57 N·m to gravity's 2 * 10 * 0.4 * sin 30 = 4 N·m.
    const PxD6JointDrive drive(3.0f, 0.2f, 3.4e38f);
    ASSERT_TRUE(drive.isValid());
    joint->setDrive(PxD6Drive::eTWIST, drive);
    EXPECT_NEAR(joint->getTwist(), 30.0f * kDegree, 1e-4f);

    ReferenceWorld ref;
    const btTransform frameA(btQuaternion(btVector3(0, 1, 0), -0.5f * kJointPi), btVector3(0, 0, 0));
    const btTransform frameB(btQuaternion(btVector3(0, 1, 0), -0.5f * kJointPi), btVector3(0, kArm, 0));
    auto* six = new btGeneric6DofSpring2Constraint(*ref.base, *ref.body, frameA, frameB, RO_XYZ);
    // Equal lower and upper limits lock an axis in Bullet. Indices 0 to 2 are translations and 3
    // to 5 rotations, so the next call reopens only the turn about x. This angle has the PhysX
    // sign, so the range is not mirrored as it is for the hinge.
    for (int axis = 0; axis < 6; ++axis) six->setLimit(axis, 0.0f, 0.0f);
    six->setLimit(3, -0.1f * kJointPi, 0.5f * kJointPi);
    six->enableSpring(3, true);
    // The false argument stops Bullet from lowering the stiffness, and below the damping, to suit
    // the step length, which would make its spring differ from the drive.
    six->setStiffness(3, 3.0f, false);
    six->setDamping(3, 0.2f, false);
    six->setEquilibriumPoint(3, 0.0f);
    ref.add(six);

    step(120);
    ref.step(120);
    EXPECT_NEAR(plateAngle(*p), ref.angle(), 1.0f * kDegree);
    EXPECT_NEAR(joint->getTwist(), plateAngle(*p), 0.5f * kDegree);
}

TEST_F(JointTest, SmallSwingsOfAHingedPlateKeepThePendulumPeriod) {
    // Three degrees keeps the amplitude's effect on the period far below the 2 percent tolerance,
    // so the small-angle formula holds.
    PxRigidDynamic* p = piece(hangingPose(3.0f * kDegree));
    PxRevoluteJoint* joint = PxRevoluteJointCreate(*physics_, base_, PxTransform(PxVec3(0.0f), kXToZ), p,
                                                   PxTransform(PxVec3(0.0f, kArm, 0.0f), kXToZ));
    ASSERT_NE(joint, nullptr);
    // Swings this small are slower than the default sleep threshold.
    p->setSleepThreshold(0.0f);
    // The inertia about the hinge by the parallel-axis rule: 0.108 about the centre plus 2 * 0.4²
    // = 0.32, together 0.428.
    const float inertia = kPieceMass / 3.0f * (kHalf.x * kHalf.x + kHalf.y * kHalf.y) + kPieceMass * kArm * kArm;
    // Period 2π * sqrt(I / (m g d)) = 2π * sqrt(0.428 / 8), about 1.45 s. Gravity is stored as a
    // negative number, hence the minus sign.
    const float expected = 2.0f * kJointPi * std::sqrt(inertia / (kPieceMass * -kJointGravity * kArm));

    // Times the angle crosses zero going down, interpolated within the step.
    const float dt = 1.0f / 240.0f;
    std::vector<float> crossings;
    float before = joint->getAngle();
    // Six seconds at most. The fourth downward crossing is due after 3.25 periods, about 4.7 s, so
    // a working joint ends the loop early and a stuck one cannot hang the test.
    for (int i = 1; i <= 240 * 6 && crossings.size() < 4; ++i) {
        step(1, dt);
        const float now = joint->getAngle();
        // Step i covers the time from (i - 1) * dt to i * dt, and the crossing lies before /
        // (before - now) of the way through: 0.002 falling to -0.001 gives two thirds. The strict
        // and non-strict comparisons count a sample of exactly zero once.
        if (before > 0.0f && now <= 0.0f) crossings.push_back((i - 1 + before / (before - now)) * dt);
        before = now;
    }
    ASSERT_EQ(crossings.size(), 4u);
    // Four crossings in the same direction span three whole periods.
    const float period = (crossings.back() - crossings.front()) / 3.0f;
    EXPECT_NEAR(period, expected, 0.02f * expected);
}

TEST_F(JointTest, RevoluteDriveTurnsThePieceAtTheDriveVelocity) {
    // With no gravity the drive is the only thing that turns the plate, so the angle should grow
    // steadily.
    scene_->setGravity(PxVec3(0.0f));
    PxRigidDynamic* p = piece(hangingPose(0.0f));
    PxRevoluteJoint* joint = PxRevoluteJointCreate(*physics_, base_, PxTransform(PxVec3(0.0f), kXToZ), p,
                                                   PxTransform(PxVec3(0.0f, kArm, 0.0f), kXToZ));
    ASSERT_NE(joint, nullptr);
    joint->setDriveVelocity(2.0f);
    joint->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
    step(30);
    EXPECT_NEAR(joint->getVelocity(), 2.0f, 0.05f);
    // Two radians per second for half a second make 1 rad; the tolerance leaves room for getting
    // up to speed.
    EXPECT_NEAR(joint->getAngle(), 2.0f * 30.0f * kStep, 0.1f);
}

TEST_F(JointTest, BreakForceBreaksTheJointOnceItsLoadIsExceeded) {
    struct Case {
        float breakForce;
        bool breaks;
    };
    // The hanging plate pulls with 20 N.
    for (const Case& c : {Case{1.5f, true}, Case{3.4e38f, false}, Case{1000.0f, false}}) {
        SCOPED_TRACE(c.breakForce);
        PxRigidDynamic* p = piece(hangingPose(0.0f));
        PxRevoluteJoint* joint = PxRevoluteJointCreate(*physics_, base_, PxTransform(PxVec3(0.0f), kXToZ), p,
                                                       PxTransform(PxVec3(0.0f, kArm, 0.0f), kXToZ));
        ASSERT_NE(joint, nullptr);
        // Sets the force and the torque threshold to the same number. 1.5 is well below the
        // plate's weight, 1000 well above it, and 3.4e38 is close to the largest float, in effect
        // unbreakable.
        joint->setBreakForce(c.breakForce, c.breakForce);
        step(60);
        EXPECT_EQ((joint->getConstraintFlags() & PxConstraintFlag::eBROKEN) != 0, c.breaks);
        // The distance the plate has sunk below its hanging pose. One second of free fall covers
        // about 5 m, so 1 m clearly separates a broken joint from one that holds within 1 cm.
        const float drop = hangingPose(0.0f).p.y - p->getGlobalPose().p.y;
        if (c.breaks) {
            EXPECT_GT(drop, 1.0f);
        } else {
            EXPECT_LT(drop, 0.01f);
        }
        // Each case needs an empty space at the hinge, as the next plate is created in the same
        // pose beside the same base.
        joint->release();
        p->release();
    }
}

TEST_F(JointTest, ReleasedJointLetsThePieceFall) {
    PxRigidDynamic* p = piece(hangingPose(0.0f));
    PxRevoluteJoint* joint = PxRevoluteJointCreate(*physics_, base_, PxTransform(PxVec3(0.0f), kXToZ), p,
                                                   PxTransform(PxVec3(0.0f, kArm, 0.0f), kXToZ));
    ASSERT_NE(joint, nullptr);
    step(10);
    EXPECT_NEAR(p->getGlobalPose().p.y, hangingPose(0.0f).p.y, 0.01f);
    joint->release();
    step(30);
    // Thirty steps are half a second, in which free fall covers about 1.25 m, so a drop of 1 m
    // shows that nothing holds the plate any more.
    EXPECT_LT(p->getGlobalPose().p.y, hangingPose(0.0f).p.y - 1.0f);
}

TEST_F(JointTest, AJointOfAReleasedActorIsBrokenAndStepsGoOn) {
    PxRigidDynamic* p = piece(hangingPose(0.0f));
    PxSphericalJoint* joint =
        PxSphericalJointCreate(*physics_, base_, PxTransform(PxVec3(0.0f)), p, PxTransform(PxVec3(0.0f, kArm, 0.0f)));
    ASSERT_NE(joint, nullptr);
    step(5);
    // The joint object outlives its actor: it stays valid for queries and must still be released
    // by the caller, while p may not be used again.
    p->release();
    step(5);
    EXPECT_NE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0);
    PxRigidActor* a0 = nullptr;
    PxRigidActor* a1 = nullptr;
    joint->getActors(a0, a1);
    EXPECT_EQ(a0, base_);
    EXPECT_EQ(a1, nullptr);
    joint->release();
}

TEST_F(JointTest, AJointWaitsUntilBothActorsAreInTheSceneAndLeavesWithThem) {
    // Built by hand because piece() would put the plate into the scene at once, and this test
    // needs the joint to exist before that.
    PxRigidDynamic* p = PxCreateDynamic(*physics_, hangingPose(0.0f), PxBoxGeometry(kHalf), *material_, 1.0f);
    PxRevoluteJoint* joint = PxRevoluteJointCreate(*physics_, base_, PxTransform(PxVec3(0.0f), kXToZ), p,
                                                   PxTransform(PxVec3(0.0f, kArm, 0.0f), kXToZ));
    ASSERT_NE(joint, nullptr);
    step(5);
    // The base is in the scene but the plate is not, so the joint belongs to no scene and the
    // steps just taken ran without it.
    EXPECT_EQ(joint->getScene(), nullptr);
    scene_->addActor(*p);
    step(30);
    EXPECT_EQ(joint->getScene(), scene_);
    EXPECT_NEAR(p->getGlobalPose().p.y, hangingPose(0.0f).p.y, 0.01f);
    // Taking out one of the two actors is enough to detach the joint. Both remain alive and are
    // released separately below.
    scene_->removeActor(*p);
    EXPECT_EQ(joint->getScene(), nullptr);
    step(5);
    p->release();
    joint->release();
}

TEST_F(JointTest, InvalidJointsAndLimitsAreRefused) {
    PxRigidStatic* wall = PxCreateStatic(*physics_, PxTransform(PxVec3(0.0f)), PxBoxGeometry(1, 1, 1), *material_);
    // A null actor stands for the world, so a static wall joined to it leaves nothing that could
    // move, and creation returns null.
    EXPECT_EQ(PxRevoluteJointCreate(*physics_, wall, PxTransform(PxIdentity), nullptr, PxTransform(PxIdentity)),
              nullptr);
    // The same actor on both sides leaves no relative motion to constrain.
    EXPECT_EQ(PxD6JointCreate(*physics_, base_, PxTransform(PxIdentity), base_, PxTransform(PxIdentity)), nullptr);
    EXPECT_EQ(
        PxSphericalJointCreate(*physics_, base_, PxTransform(PxVec3(NAN, 0, 0)), nullptr, PxTransform(PxIdentity)),
        nullptr);
    EXPECT_TRUE(errors_.saw("PxRevoluteJointCreate"));

    // The base counts as a dynamic actor although it is kinematic, so joining it to the world is
    // accepted.
    PxRevoluteJoint* joint =
        PxRevoluteJointCreate(*physics_, base_, PxTransform(PxIdentity), nullptr, PxTransform(PxIdentity));
    ASSERT_NE(joint, nullptr);
    // The lower limit lies above the upper one, so the call reports an error and the joint keeps
    // its default lower limit of minus a quarter turn.
    joint->setLimit(PxJointAngularLimitPair(0.5f, -0.5f));
    EXPECT_FLOAT_EQ(joint->getLimit().lower, -0.5f * kJointPi);
    EXPECT_TRUE(errors_.saw("setLimit"));
    EXPECT_FALSE(PxD6JointDrive(-1.0f, 0.0f, 1.0f).isValid());
    EXPECT_FALSE(PxD6JointDrive(1.0f, NAN, 1.0f).isValid());
    // Zero damping is valid; negative or NaN coefficients, as in the two lines above, are not.
    EXPECT_TRUE(PxD6JointDrive(0.5f, 0.0f, 3.4e38f).isValid());
    joint->release();
    wall->release();
}

TEST(JointFrames, ProjectionTolerancesAreKept) {
    // Built directly with no actors and identity frames: the tolerances are plain stored values,
    // so this test needs no scene or fixture.
    PxRevoluteJoint revolute(nullptr, PxTransform(PxIdentity), nullptr, PxTransform(PxIdentity));
    revolute.setProjectionLinearTolerance(0.15f);
    revolute.setProjectionAngularTolerance(0.25f);
    EXPECT_FLOAT_EQ(revolute.getProjectionLinearTolerance(), 0.15f);
    EXPECT_FLOAT_EQ(revolute.getProjectionAngularTolerance(), 0.25f);
}

TEST_F(JointTest, WorldBoundsSurroundTheShapesGrownByTheFactor) {
    PxRigidDynamic* p = piece(PxTransform(PxVec3(1.0f, 2.0f, 3.0f)));
    const PxBounds3 b = p->getWorldBounds(1.0f);
    EXPECT_NEAR(b.minimum.x, 1.0f - kHalf.x, 1e-3f);
    EXPECT_NEAR(b.maximum.y, 2.0f + kHalf.y, 1e-3f);
    EXPECT_NEAR(b.maximum.z, 3.0f + kHalf.z, 1e-3f);
    const PxBounds3 grown = p->getWorldBounds(1.1f);
    // The factor scales the box about its centre, so the height grows from 0.8 to 0.88, that is
    // 0.04 at each end.
    EXPECT_NEAR(grown.maximum.y - grown.minimum.y, 1.1f * 2.0f * kHalf.y, 1e-3f);
    PxRigidDynamic* bare = physics_->createRigidDynamic(PxTransform(PxIdentity));
    // An actor without shapes has nothing to surround and reports empty bounds rather than a point
    // at its origin.
    EXPECT_TRUE(bare->getWorldBounds().isEmpty());
    bare->release();
}

TEST_F(JointTest, ABodySwitchedToDynamicKeepsItsPoseAndVelocityAndFliesBallistically) {
    scene_->setGravity(PxVec3(0.0f, -15.0f, 0.0f));
    PxRigidDynamic* p = piece(PxTransform(PxVec3(0.0f, 5.0f, 0.0f)));
    p->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    // Carried along at 4 m/s, as a piece on a moving car.
    const PxVec3 v(4.0f, 0.0f, 0.0f);
    for (int i = 1; i <= 10; ++i) {
        // The targets advance by 4 / 60 = 0.067 m a step, and the body's velocity follows from
        // that motion; the test sets none itself.
        p->setKinematicTarget(PxTransform(PxVec3(0.0f, 5.0f, 0.0f) + v * (i * kStep)));
        step(1);
    }
    const PxVec3 p0 = p->getGlobalPose().p;
    EXPECT_NEAR(p->getLinearVelocity().x, v.x, 1e-3f);
    // Leaves a target 3 m higher pending when the body turns dynamic. The checks below expect it
    // to be dropped, with neither a jump in pose nor a change in sideways speed.
    p->setKinematicTarget(PxTransform(p0 + PxVec3(0.0f, 3.0f, 0.0f)));
    p->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, false);
    EXPECT_NEAR((p->getGlobalPose().p - p0).magnitude(), 0.0f, 1e-6f);
    EXPECT_NEAR(p->getLinearVelocity().x, v.x, 1e-3f);
    // Four steps a frame, as the engine steps, keep the integration's lag within a centimetre.
    const float dt = kStep / 4.0f;
    for (int i = 1; i <= 72; ++i) {
        step(1, dt);
        const float t = i * dt;
        // The parabola of free flight from p0. Updating velocity before position makes the fall
        // run ahead of it by 0.5 * 15 * t * dt: after 72 steps, at 0.3 s, that is 0.0094 m, just
        // inside the tolerance. More steps or a longer dt would exceed it.
        const PxVec3 expected = p0 + v * t + PxVec3(0.0f, 0.5f * -15.0f * t * t, 0.0f);
        ASSERT_NEAR((p->getGlobalPose().p - expected).magnitude(), 0.0f, 0.01f) << "at " << t << " s";
    }
}

namespace {
constexpr int kJointSubsteps = 4;
// The base is carried along x, as a car's body shell: its pose after t seconds.
PxVec3 carried(float t) {
    // Starting from rest, the base has moved 1.5 m after one second.
    constexpr float kAcceleration = 3.0f;
    return kHinge + PxVec3(0.5f * kAcceleration * t * t, 0.0f, 0.0f);
}
}  // namespace

TEST_F(JointTest, ATargetSetOnceAFrameIsReachedEvenlyOverTheFramesSubsteps) {
    const float dt = kStep / kJointSubsteps;
    const PxVec3 v(11.0f, 0.0f, 0.0f);
    for (int frame = 1; frame <= 5; ++frame) {
        // Must be read before the frame's first step, as the expected substep positions count from
        // where the frame began.
        const PxVec3 from = base_->getGlobalPose().p;
        // Targets are absolute positions, 11 / 60 = 0.183 m apart. The base should cover a quarter
        // of that, about 0.046 m, in each substep rather than the whole distance in the first one.
        base_->setKinematicTarget(PxTransform(kHinge + v * (frame * kStep)));
        for (int k = 1; k <= kJointSubsteps; ++k) {
            step(1, dt);
            // The first frame knows no span yet and jumps; the later ones glide at the frame's speed.
            if (frame == 1) continue;
            SCOPED_TRACE(testing::Message() << "frame " << frame << " substep " << k);
            const PxVec3 expected = from + v * (k * dt);
            EXPECT_NEAR((base_->getGlobalPose().p - expected).magnitude(), 0.0f, 1e-4f);
            EXPECT_NEAR(base_->getLinearVelocity().x, v.x, 1e-2f);
        }
    }
    PxTransform target;
    // Once the frame's last substep has reached the target, none is left pending.
    EXPECT_FALSE(base_->getKinematicTarget(target));
    // Targets that come rarely are reached in the next step.
    step(20, dt);
    // Twenty substeps without a target have passed, so the spacing of the earlier frames no longer
    // applies and the whole move happens in one step.
    base_->setKinematicTarget(PxTransform(PxVec3(0.0f, 7.0f, 0.0f)));
    step(1, dt);
    EXPECT_NEAR((base_->getGlobalPose().p - PxVec3(0.0f, 7.0f, 0.0f)).magnitude(), 0.0f, 1e-4f);
}

TEST_F(JointTest, AHingedPieceOnABaseCarriedByFrameTargetsStaysOnItsHinge) {
    PxRigidDynamic* p = piece(hangingPose(0.0f));
    PxRevoluteJoint* joint = PxRevoluteJointCreate(*physics_, base_, PxTransform(PxVec3(0.0f), kXToZ), p,
                                                   PxTransform(PxVec3(0.0f, kArm, 0.0f), kXToZ));
    ASSERT_NE(joint, nullptr);
    // Limits of 81 degrees either way. With 3 m/s² sideways and 10 down the plate balances near
    // -17 degrees, and starting from 0 it swings to roughly twice that.
    joint->setLimit(PxJointAngularLimitPair(-0.45f * kJointPi, 0.45f * kJointPi, 0.01f));
    joint->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, true);
    // The plate weighs 20 N and is pushed at 3 m/s² with another 6, swinging well short of its limits: the
    // load stays far under the break force.
    joint->setBreakForce(200.0f, 200.0f);
    float worstGap = 0.0f;
    for (int frame = 1; frame <= 60; ++frame) {
        base_->setKinematicTarget(PxTransform(carried(frame * kStep)));
        step(kJointSubsteps, kStep / kJointSubsteps);
        const PxVec3 hook = p->getGlobalPose().transform(PxVec3(0.0f, kArm, 0.0f));
        // Measured against the base's actual pose rather than the target, so it shows how far the
        // hinge is pulled apart, and the worst frame counts rather than the last.
        worstGap = std::max(worstGap, (hook - base_->getGlobalPose().p).magnitude());
    }
    EXPECT_EQ(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0u);
    EXPECT_LT(worstGap, 0.02f);
    // Pushed backwards by the acceleration, the plate swings behind the hinge.
    EXPECT_LT(plateAngle(*p), -1.0f * kDegree);
    joint->release();
    p->release();
}

TEST_F(JointTest, JointFramesHoldForBodiesWhoseCentreOfMassIsNotTheirOrigin) {
    // The plate's actor sits at the hinge, its box and its centre of mass hanging kArm below.
    const PxQuat turn(30.0f * kDegree, PxVec3(0.0f, 0.0f, 1.0f));
    // A bare actor gets no mass properties from its shapes, so mass, centre of mass and inertia
    // are all set by hand below. Its centre of mass starts at the same place as the Bullet body's
    // origin, which is why the two swings are comparable.
    PxRigidDynamic* p = physics_->createRigidDynamic(PxTransform(kHinge, turn));
    PxShape* box = p->createShape(PxBoxGeometry(kHalf), *material_);
    ASSERT_NE(box, nullptr);
    box->setLocalPose(PxTransform(PxVec3(0.0f, -kArm, 0.0f)));
    p->setMass(kPieceMass);
    p->setCMassLocalPose(PxTransform(PxVec3(0.0f, -kArm, 0.0f)));
    // The same three inertia values as in ReferenceWorld, taken about the centre of mass and not
    // about the actor's origin.
    p->setMassSpaceInertiaTensor(PxVec3(kHalf.y * kHalf.y + kHalf.z * kHalf.z, kHalf.x * kHalf.x + kHalf.z * kHalf.z,
                                        kHalf.x * kHalf.x + kHalf.y * kHalf.y) *
                                 (kPieceMass / 3.0f));
    p->setAngularDamping(0.0f);
    p->setMaxAngularVelocity(100.0f);
    scene_->addActor(*p);
    // Joint frames are relative to the actor's origin, not its centre of mass, so the plate's
    // frame has no offset here although Bullet's pivot is at kArm.
    PxRevoluteJoint* joint =
        PxRevoluteJointCreate(*physics_, base_, PxTransform(PxVec3(0.0f), kXToZ), p, PxTransform(PxVec3(0.0f), kXToZ));
    ASSERT_NE(joint, nullptr);
    joint->setBreakForce(200.0f, 200.0f);

    ReferenceWorld ref;
    ref.add(new btHingeConstraint(*ref.base, *ref.body, btVector3(0, 0, 0), btVector3(0, kArm, 0), btVector3(0, 0, 1),
                                  btVector3(0, 0, 1)));
    for (int i = 0; i < 120; ++i) {
        step(1);
        ref.step(1);
    }
    EXPECT_EQ(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0u);
    EXPECT_NEAR(plateAngle(*p), ref.angle(), 1.0f * kDegree);
    EXPECT_NEAR((p->getGlobalPose().p - kHinge).magnitude(), 0.0f, 0.01f);

    // A centre of mass moved while the joint holds: the hinge stays where it is.
    p->setCMassLocalPose(PxTransform(PxVec3(0.0f, -0.5f * kArm, 0.0f)));
    // Bullet is no longer compared from here on, because the shifted centre of mass changes the
    // swing. Only the hinge position and the unbroken state must hold.
    step(60);
    EXPECT_EQ(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0u);
    EXPECT_NEAR((p->getGlobalPose().p - kHinge).magnitude(), 0.0f, 0.01f);
    joint->release();
    p->release();
}
