// The vehicle update against closed-form results of a sprung mass on four
// springs, and against Bullet's own ray-cast vehicle set up alike.
#include <btBulletDynamicsCommon.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"

using namespace physx;

namespace {
constexpr float kG = 9.81f;
constexpr float kVehicleStep = 1.0f / 240.0f;
// The car weighs 1500 * 9.81 = 14715 N, or 3678.75 N on each of four evenly loaded wheels. Most
// expected values in the tests are built from these two figures.
constexpr float kMass = 1500.0f;
constexpr float kRadius = 0.35f;
constexpr float kHalfTrack = 0.8f;
// The heights of the force application points in CarLayout are measured from the same origin, the
// centre of mass, so -kCentreDrop puts a force at the height of the wheel centres.
constexpr float kCentreDrop = 0.3f;  // wheel centres below the centre of mass
constexpr float kSpring = 35000.0f;
// With 375 kg on a spring, critical damping is 2 * sqrt(35000 * 375), about 7246 N s/m, so this
// damper gives a ratio near 0.62 and a disturbed car settles within a second or so.
constexpr float kDamper = 4500.0f;
constexpr float kMaxCompression = 0.3f;
// The static load compresses a spring by 3678.75 / 35000 = 0.105 m, slightly more than this droop.
// A spring hanging at full droop would therefore still push with about 179 N, so its force doesn't
// change sign within the travel.
constexpr float kMaxDroop = 0.1f;
const PxVec3 kChassisHalf(0.9f, 0.25f, 2.0f);

// Only the shape's own word decides: 0xFFFF lets a ray pass on to whatever lies behind, and any
// other value stops it. The query's filter data, the first parameter, is ignored. The shader runs
// just for queries that carry the prefilter flag.
PxQueryHitType::Enum skipUndrivable(PxFilterData, PxFilterData shape, const void*, PxU32, PxHitFlags&) {
    return shape.word3 == 0xFFFFu ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
}

// The defaults describe a symmetric car with four driven wheels. A test changes the few fields it
// is about and passes the layout to makeCar(), which reads it once, so later changes to a layout
// don't reach a car already built.
struct CarLayout {
    float front = 1.4f;  // front axle ahead of the centre of mass
    float rear = 1.4f;   // rear axle behind it
    float damper = kDamper;
    // The two application heights decide which moments act on the chassis. At 0 the longitudinal
    // tyre forces have no lever about the centre of mass and move no load between the axles; lower
    // values make the car pitch under braking and drive.
    float tireAppY = -kCentreDrop;
    float suspAppY = -kCentreDrop;
    float frontShare = 0.45f;
    float brakeTorque = 5000.0f;
    float pairFriction = 1.0f;
    // Must be at least 4: makeCar() passes nbWheels - 4 as the count of undriven wheels, and the
    // subtraction is unsigned, so a smaller value would wrap to a huge number.
    PxU32 nbWheels = 4;
    PxVec3 centreOfMass{0.0f};  // in the actor's frame; the wheel offsets are taken from it
    PxU32 diffType = PxVehicleDifferential4WData::eDIFF_TYPE_LS_4WD;
    float camberPlusSide = 0.0f;  // camber at rest of the wheels on the sideways axis' side
    float camberMinusSide = 0.0f;
    float camberAtMaxCompression = 0.0f;
    // Taken from a default-constructed tyre, so a layout that leaves it alone behaves as if the
    // stiffness had not been set.
    float camberStiffness = PxVehicleTireData().mCamberStiffnessPerUnitGravity;
};

// Wheels 0 and 1 form the front axle and every later index lands on the rear one. With the default
// layout wheel 0 is at (0.8, -0.3, 1.4) and wheel 3 at (-0.8, -0.3, -1.4).
PxVec3 wheelOffset(const CarLayout& layout, PxU32 i) {
    const float x = (i % 2 == 0) ? kHalfTrack : -kHalfTrack;  // even wheels on the sideways axis' side
    const float z = i < 2 ? layout.front : -layout.rear;
    return PxVec3(x, -kCentreDrop, z);
}

// Holds a flat ground, a batch query and the cars of one test. makeCar() adds a car and its result
// storage, then step() or run() advances the scene, casts the wheel rays and updates all cars,
// after which wheel() reads what the last update wrote. cars_ and query_ are parallel vectors, so
// they have to grow and be cleared together.
class VehicleFixture : public physx_test::SceneFixture {
protected:
    VehicleFixture() : SceneFixture(-kG, 1.0f) {}
    void SetUp() override {
        SceneFixture::SetUp();
        // A failed ASSERT in the base's SetUp() returns from that function alone, so the failure
        // has to be tested here before physics_ is dereferenced.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PxInitVehicleSDK(*physics_));
        // The box is 1 m in half height and centred at y = -1, which puts its top at y = 0. All
        // expected heights count from there.
        ground_ = physics_->createRigidStatic(PxTransform(PxVec3(0.0f, -1.0f, 0.0f)));
        ground_->createShape(PxBoxGeometry(500.0f, 1.0f, 500.0f), *material_);
        scene_->addActor(*ground_);
        // Room for kResults raycasts per execute and none for sweeps or overlaps. The hits land in
        // results_, which must outlive the batch query.
        PxBatchQueryDesc bq(kResults, 0, 0);
        bq.queryMemory.userRaycastResultBuffer = results_;
        bq.preFilterShader = skipUndrivable;
        batch_ = scene_->createBatchQuery(bq);
        ASSERT_NE(batch_, nullptr);
    }
    // googletest runs this even after SetUp() failed, hence the null checks. Cars, friction table
    // and batch query go before the vehicle SDK is closed, and the SDK before the base tears down
    // the physics object it was initialised with.
    void TearDown() override {
        for (PxVehicleDrive4W* car : cars_) car->free();
        if (pairs_) pairs_->release();
        if (batch_) batch_->release();
        PxCloseVehicleSDK();
        SceneFixture::TearDown();
    }

    // Height of the centre of mass when the wheels touch the ground at zero jounce: 0.35 + 0.3 =
    // 0.65 m. A spring at zero jounce carries exactly its sprung mass, so an evenly loaded car
    // placed here starts in balance.
    float rideHeight() const { return kRadius + kCentreDrop; }

    // A chassis box with its centre of mass at the actor's origin, wheels from the layout.
    PxVehicleDrive4W* makeCar(const CarLayout& layout, const PxVec3& position, PxRigidDynamic** actorOut = nullptr) {
        // The position is that of the actor's origin, which differs from the centre of mass when
        // layout.centreOfMass isn't zero. The caller has to allow for that.
        PxRigidDynamic* actor = physics_->createRigidDynamic(PxTransform(position));
        PxShape* chassis = actor->createShape(PxBoxGeometry(kChassisHalf), *material_);
        PxFilterData undrivable = chassis->getQueryFilterData();
        // Marks the chassis for skipUndrivable(). Without the mark the suspension rays could stop
        // at the car's own box instead of reaching the ground.
        undrivable.word3 = 0xFFFFu;
        chassis->setQueryFilterData(undrivable);
        actor->setMass(kMass);
        // Set by hand from boxInertia() instead of being derived from the shape, so mass and
        // inertia stay the same wherever the layout puts the centre of mass.
        actor->setMassSpaceInertiaTensor(boxInertia());
        actor->setCMassLocalPose(PxTransform(layout.centreOfMass));
        // With no angular damping, pitch and yaw are resisted just by the suspension and the
        // tyres, which is what the closed-form results assume.
        actor->setAngularDamping(0.0f);
        scene_->addActor(*actor);
        PxVehicleWheelsSimData* wheels = PxVehicleWheelsSimData::allocate(layout.nbWheels);
        wheels->setChassisMass(kMass);
        for (PxU32 i = 0; i < layout.nbWheels; ++i) {
            PxVehicleWheelData wheel;
            wheel.mRadius = kRadius;
            wheel.mWidth = 0.25f;
            wheel.mMass = 20.0f;
            // Moment of inertia of a solid cylinder, m * r * r / 2: 0.5 * 20 * 0.35 * 0.35 = 1.225
            // kg m^2.
            wheel.mMOI = 0.5f * wheel.mMass * kRadius * kRadius;
            wheel.mMaxBrakeTorque = layout.brakeTorque;
            // Only the front pair can steer. The steering test relies on the zero here when it
            // expects a rear angle of exactly 0.
            wheel.mMaxSteer = i < 2 ? 0.5f : 0.0f;
            wheels->setWheelData(i, wheel);
            PxVehicleTireData tire;
            // Every tyre is of type 1, so the friction entry that counts in these tests is the one
            // for tyre type 1. makePairs() sets that entry for the ground.
            tire.mType = 1;
            tire.mCamberStiffnessPerUnitGravity = layout.camberStiffness;
            wheels->setTireData(i, tire);
            PxVehicleSuspensionData suspension;
            suspension.mSpringStrength = kSpring;
            suspension.mSpringDamperRate = layout.damper;
            suspension.mMaxCompression = kMaxCompression;
            suspension.mMaxDroop = kMaxDroop;
            // The mass is shared equally, even when the axles sit at unequal distances from the
            // centre of mass. An unevenly loaded car then rests at a jounce other than zero, which
            // is what the axle load test measures.
            suspension.mSprungMass = kMass / static_cast<float>(layout.nbWheels);
            suspension.mCamberAtRest = i % 2 == 0 ? layout.camberPlusSide : layout.camberMinusSide;
            suspension.mCamberAtMaxCompression = layout.camberAtMaxCompression;
            wheels->setSuspensionData(i, suspension);
            wheels->setSuspTravelDirection(i, PxVec3(0.0f, -1.0f, 0.0f));
            const PxVec3 offset = wheelOffset(layout, i);
            wheels->setWheelCentreOffset(i, offset);
            wheels->setSuspForceAppPointOffset(i, PxVec3(offset.x, layout.suspAppY, offset.z));
            wheels->setTireForceAppPointOffset(i, PxVec3(offset.x, layout.tireAppY, offset.z));
            // This word belongs to the query, not to a shape, so skipUndrivable() doesn't look at
            // it; a wheel's ray is filtered by the word of the shape it meets.
            wheels->setSceneQueryFilterData(i, PxFilterData(0, 0, 0, 0xFFFFu));
        }
        PxVehicleDriveSimData4W drive;
        PxVehicleEngineData engine;
        // The launch tests expect the tyres and not the engine to set the limit. That takes about
        // 14715 N * 0.35 m = 5150 N m at the wheels once the gears have multiplied this torque.
        engine.mPeakTorque = 1500.0f;
        drive.setEngineData(engine);
        PxVehicleDifferential4WData diff;
        diff.mFrontRearSplit = layout.frontShare;
        diff.mType = layout.diffType;
        drive.setDiffData(diff);
        PxVehicleAckermannGeometryData ackermann;
        ackermann.mAxleSeparation = layout.front + layout.rear;
        ackermann.mFrontWidth = 2.0f * kHalfTrack;
        ackermann.mRearWidth = 2.0f * kHalfTrack;
        drive.setAckermannGeometryData(ackermann);
        PxVehicleDrive4W* car = PxVehicleDrive4W::allocate(layout.nbWheels);
        // The last argument counts the wheels beyond the four driven ones, 0 for the default
        // layout.
        const bool ok = car->setup(physics_, actor, *wheels, drive, layout.nbWheels - 4);
        // The scratch data is freed straight after setup; from here on the car's data is reached
        // through its own mWheelsSimData.
        wheels->free();
        // An ASSERT can't be used in a function that returns a value, so a failed setup is
        // recorded and the function carries on.
        EXPECT_TRUE(ok);
        cars_.push_back(car);
        // One result array per car at the same index as in cars_; step() hands its size to the
        // vehicle update as the wheel count.
        query_.emplace_back(layout.nbWheels);
        if (actorOut) *actorOut = actor;
        // Each call replaces the friction table for all cars, so with several cars the last
        // layout's friction holds. A test that edits pairs_ has to do so after its last makeCar().
        makePairs(layout.pairFriction);
        return car;
    }

    // Solid box about its centre, m / 12 * (b * b + c * c) per axis with the full edges 1.8, 0.5
    // and 4.0 m. This gives about (2031, 2405, 436) kg m^2 for pitch, yaw and roll.
    static PxVec3 boxInertia() {
        const PxVec3 e = kChassisHalf * 2.0f;
        return PxVec3(kMass / 12.0f * (e.y * e.y + e.z * e.z), kMass / 12.0f * (e.x * e.x + e.z * e.z),
                      kMass / 12.0f * (e.x * e.x + e.y * e.y));
    }

    // Builds a table of two tyre types by one surface type. The lookup goes the other way round,
    // surface first and tyre second, so (0, 1) is the ground under the type 1 tyres that makeCar()
    // fits.
    void makePairs(float friction) {
        if (pairs_) pairs_->release();
        pairs_ = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(2, 1);
        const PxMaterial* materials[] = {material_};
        PxVehicleDrivableSurfaceType types[1];
        pairs_->setup(2, 1, materials, types);
        pairs_->setTypePairFriction(0, 1, friction);
    }

    // One substep as the game runs it: the scene step, then rays and the vehicle update.
    void step(float dt = kVehicleStep) {
        scene_->simulate(dt);
        // Blocks until the step is done. The rays below have to see the new poses, and the scene
        // mustn't be queried for them while it is simulating.
        scene_->fetchResults(true);
        // The SDK takes an array of base class pointers, and an array of derived pointers can't be
        // passed as one, so the list is converted element by element.
        std::vector<PxVehicleWheels*> list(cars_.begin(), cars_.end());
        std::vector<PxVehicleWheelQueryResult> q;
        // Each entry points into the storage in query_, so the update writes its results there and
        // wheel() finds them after this temporary vector is gone.
        for (auto& r : query_) q.push_back(PxVehicleWheelQueryResult{r.data(), static_cast<PxU32>(r.size())});
        // Rays come before the update, which derives each wheel's contact and jounce from their
        // hits. Two four-wheeled cars use up all kResults entries of the shared buffer.
        PxVehicleSuspensionRaycasts(batch_, static_cast<PxU32>(list.size()), list.data(), kResults, results_);
        PxVehicleUpdates(dt, scene_->getGravity(), *pairs_, static_cast<PxU32>(list.size()), list.data(), q.data());
    }
    // A car of the layout settled for a second at its ride height, then at speed along z on rolling wheels with
    // its brakes full on.
    PxVehicleDrive4W* brakingCar(const CarLayout& layout, float speed, PxRigidDynamic** actor) {
        PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f), actor);
        run(1.0f);
        (*actor)->setLinearVelocity(PxVec3(0.0f, 0.0f, speed));
        // Spin that matches the ground speed, so there is no longitudinal slip when the brakes
        // come on: 20 / 0.35 = 57.1 rad/s at 20 m/s.
        for (PxU32 i = 0; i < 4; ++i) car->mWheelsDynData.setWheelRotationSpeed(i, speed / kRadius);
        // The input is set but no step is taken, so the caller can still record the position at
        // the very start of braking.
        car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_BRAKE, 1.0f);
        return car;
    }
    void run(float seconds) {
        // Rounded to the nearest whole step, since the quotient can fall slightly below an integer
        // in floating point and truncation would then lose a step. run(0.25f) makes 60 steps.
        const int n = static_cast<int>(std::lround(seconds / kVehicleStep));
        for (int i = 0; i < n; ++i) step();
    }
    // The car index follows the order of the makeCar() calls. The values are those of the latest
    // update.
    const PxWheelQueryResult& wheel(size_t car, PxU32 i) const { return query_[car][i]; }

    static constexpr PxU32 kResults = 8;
    PxRigidStatic* ground_ = nullptr;
    PxBatchQuery* batch_ = nullptr;
    PxRaycastQueryResult results_[kResults];
    // Null until the first makeCar(), and step() dereferences it, so a test needs a car before it
    // steps.
    PxVehicleDrivableSurfaceToTireFrictionPairs* pairs_ = nullptr;
    std::vector<PxVehicleDrive4W*> cars_;
    std::vector<std::vector<PxWheelQueryResult>> query_;
};

// The parameter is the centre of mass in the actor's frame.
class AtRestFixture : public VehicleFixture, public ::testing::WithParamInterface<PxVec3> {};

// The axle nearer the centre of mass carries more. With arms of 1.1 and 1.7 m the front takes
// 14715 * 1.7 / 2.8 = 8934 N and the rear 5781 N. Per wheel that is 788 N above and below the
// sprung weight, so the front springs sit 0.0225 m in and the rear ones 0.0225 m out.
TEST_P(AtRestFixture, AxleLoadsFollowTheLeverRuleAndTheJounceTheSprings) {
    CarLayout layout;
    layout.front = 1.1f;
    layout.rear = 1.7f;
    layout.suspAppY = 0.0f;  // forces at the height of the centre of mass: pitch moves no lever arm
    layout.tireAppY = 0.0f;
    layout.centreOfMass = GetParam();
    PxRigidDynamic* actor = nullptr;
    // Shifting the start by the centre of mass puts that point, not the actor's origin, at the
    // ride height for every parameter.
    PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f) - layout.centreOfMass, &actor);
    // The brakes hold the car in place while it pitches into its rest position.
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_BRAKE, 1.0f);
    run(3.0f);
    const PxVec3 settled = actor->getGlobalPose().p;
    run(1.0f);
    // Less than a millimetre of movement in the last second shows that the car is in equilibrium,
    // without which the static loads below wouldn't apply.
    EXPECT_LT((actor->getGlobalPose().p - settled).magnitude(), 1e-3f);
    const float wheelBase = layout.front + layout.rear;
    const float frontLoad = kMass * kG * layout.rear / wheelBase;
    const float rearLoad = kMass * kG * layout.front / wheelBase;
    EXPECT_NEAR(wheel(0, 0).suspSpringForce + wheel(0, 1).suspSpringForce, frontLoad, 0.01f * frontLoad);
    EXPECT_NEAR(wheel(0, 2).suspSpringForce + wheel(0, 3).suspSpringForce, rearLoad, 0.01f * rearLoad);
    const float sprungWeight = kMass / 4.0f * kG;
    const float frontJounce = (frontLoad / 2.0f - sprungWeight) / kSpring;
    const float rearJounce = (rearLoad / 2.0f - sprungWeight) / kSpring;
    for (PxU32 i = 0; i < 4; ++i) {
        const float expected = i < 2 ? frontJounce : rearJounce;
        // The rear jounce is negative, so the tolerance is taken from its magnitude; EXPECT_NEAR
        // needs a positive bound. One percent is about 0.2 mm here.
        EXPECT_NEAR(wheel(0, i).suspJounce, expected, 0.01f * std::fabs(expected)) << "wheel " << i;
        EXPECT_FALSE(wheel(0, i).isInAir);
    }
    // The centre of mass sits at radius + centre drop - jounce, the mean of the axles by the lever rule.
    const float meanJounce = (frontJounce * layout.rear + rearJounce * layout.front) / wheelBase;
    // The two jounces cancel but for the difference of the arms: 0.0225 * (1.7 - 1.1) / 2.8 =
    // 0.0048 m, so the expected height is about 0.645 m.
    const float expectedHeight = rideHeight() - meanJounce;
    const PxVec3 centre = actor->getGlobalPose().transform(layout.centreOfMass);
    EXPECT_NEAR(centre.y, expectedHeight, 0.01f * expectedHeight);
}

// The actor's origin on the centre of mass, and a centre of mass below and ahead of it.
INSTANTIATE_TEST_SUITE_P(CentresOfMass, AtRestFixture,
                         ::testing::Values(PxVec3(0.0f), PxVec3(0.0f, -0.2f, 0.3f), PxVec3(0.0f, 0.15f, -0.4f)));

// A drop from 5 cm above balance makes the car oscillate, and the period is measured between
// upward crossings of the rest height. The amplitude stays below the 0.1 m of droop, so the wheels
// keep contact and the springs stay linear. The expected period is 2 * pi * sqrt(1500 / 140000),
// about 0.65 s, which gives four crossings in the 3 s.
TEST_F(VehicleFixture, WithoutDampingTheChassisHeavesAtTheSpringPeriod) {
    CarLayout layout;
    layout.damper = 0.0f;
    PxRigidDynamic* actor = nullptr;
    makeCar(layout, PxVec3(0.0f, rideHeight() + 0.05f, 0.0f), &actor);
    std::vector<float> upCrossings;
    float previous = actor->getGlobalPose().p.y - rideHeight();
    float time = 0.0f;
    while (time < 3.0f) {
        step();
        time += kVehicleStep;
        const float y = actor->getGlobalPose().p.y - rideHeight();
        // Interpolates the moment of crossing inside the step. From -0.001 to 0.003 the crossing
        // lies three quarters of a step before the current time. The condition makes y - previous
        // positive, so the division is defined.
        if (previous < 0.0f && y >= 0.0f) upCrossings.push_back(time - kVehicleStep * y / (y - previous));
        previous = y;
    }
    // Also guards the division below, as n crossings enclose n - 1 periods.
    ASSERT_GE(upCrossings.size(), 3u);
    const float period = (upCrossings.back() - upCrossings.front()) / static_cast<float>(upCrossings.size() - 1);
    const float expected = 2.0f * 3.1415927f * std::sqrt(kMass / (4.0f * kSpring));
    EXPECT_NEAR(period, expected, 0.01f * expected);
}

TEST_F(VehicleFixture, BrakingMovesTheLoadForwardByMassAccelerationHeightOverWheelBase) {
    CarLayout layout;
    // Puts the tyre forces 0.65 m below the centre of mass, the full lever for the load transfer,
    // while the suspension forces at height 0 add no moment of their own from fore and aft
    // components.
    layout.tireAppY = -(kCentreDrop + kRadius);  // the tyre forces act at the road
    layout.suspAppY = 0.0f;
    const float speed = 20.0f;
    PxRigidDynamic* actor = nullptr;
    brakingCar(layout, speed, &actor);
    // Lets the first pitch motion die out. Together with the half second of sampling, the car has
    // been braking for 1 s of the roughly 2 s it needs to stop, so it is still sliding throughout
    // the window.
    run(0.5f);
    // Average over a window past the first pitch.
    const float v0 = actor->getLinearVelocity().z;
    float front = 0.0f, rear = 0.0f;
    const int samples = 120;
    for (int s = 0; s < samples; ++s) {
        step();
        front += wheel(0, 0).suspSpringForce + wheel(0, 1).suspSpringForce;
        rear += wheel(0, 2).suspSpringForce + wheel(0, 3).suspSpringForce;
    }
    front /= samples;
    rear /= samples;
    const float deceleration = (v0 - actor->getLinearVelocity().z) / (samples * kVehicleStep);
    const float height = -layout.tireAppY;  // the tyre forces' lever about the centre of mass
    const float wheelBase = layout.front + layout.rear;
    // At about 1 g this is 1500 * 9.81 * 0.65 / 2.8 = 3416 N, taking the front axle from 7358 to
    // about 10770 N and the rear down to about 3940 N. The measured deceleration is used, so an
    // error in friction shows up in the last check and not here.
    const float transfer = kMass * deceleration * height / wheelBase;
    EXPECT_NEAR(front - kMass * kG / 2.0f, transfer, 0.05f * transfer);
    EXPECT_NEAR(kMass * kG / 2.0f - rear, transfer, 0.05f * transfer);
    // Friction 1 and locked or saturated tyres make the deceleration mu * g = g.
    EXPECT_NEAR(deceleration, kG, 0.05f * kG);
}

// All kinetic energy goes into sliding friction, so the distance is v * v / (2 * mu * g): 20.4 m
// for a pair friction of 1 and 40.8 m for 0.5. The mass drops out.
TEST_F(VehicleFixture, LockedStopTakesTheFrictionDistanceOfThePair) {
    for (const float mu : {1.0f, 0.5f}) {
        SCOPED_TRACE(mu);
        CarLayout layout;
        layout.pairFriction = mu;
        const float speed = 20.0f;
        PxRigidDynamic* actor = nullptr;
        PxVehicleDrive4W* car = brakingCar(layout, speed, &actor);
        const float z0 = actor->getGlobalPose().p.z;
        float time = 0.0f;
        // The time limit stops a car that doesn't slow down from hanging the test; at friction 0.5
        // the stop takes about 4.1 s.
        while (actor->getLinearVelocity().z > 0.01f && time < 10.0f) {
            step();
            time += kVehicleStep;
        }
        const float expected = speed * speed / (2.0f * mu * kG);
        EXPECT_NEAR(actor->getGlobalPose().p.z - z0, expected, 0.05f * expected);
        EXPECT_EQ(car->mWheelsDynData.getWheelRotationSpeed(0), 0.0f) << "the wheels lock";
        // The second pass builds a new car, so this one is removed from the scene and both
        // parallel vectors are emptied. Otherwise wheel(0, i) would still mean the old car and
        // TearDown() would free it a second time.
        actor->release();
        car->free();
        cars_.clear();
        query_.clear();
    }
}

TEST_F(VehicleFixture, FullThrottleLaunchesAtTheTyreLimitAndRunsStraight) {
    // Tyre forces at the height of the centre of mass move no load, so an even split saturates every tyre.
    CarLayout layout;
    layout.tireAppY = 0.0f;
    layout.frontShare = 0.5f;
    PxRigidDynamic* actor = nullptr;
    PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f), &actor);
    run(1.0f);
    // Engages first gear at once, without the switch time that a gear-up request takes.
    car->mDriveDynData.forceGearChange(PxVehicleGearsData::eFIRST);
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL, 1.0f);
    // Skips the spin-up of engine and wheels, so the half second that follows measures steady
    // acceleration.
    run(0.25f);
    const float v0 = actor->getLinearVelocity().z;
    run(0.5f);
    const float acceleration = (actor->getLinearVelocity().z - v0) / 0.5f;
    EXPECT_NEAR(acceleration, kG, 0.05f * kG);
    EXPECT_GT(car->mDriveDynData.getEngineRotationSpeed(), 0.0f);
    const float x0 = actor->getGlobalPose().p.x;
    // Turned on after the acceleration was measured in first gear; the shifts needed to reach 100
    // m then can't disturb that figure.
    car->mDriveDynData.setUseAutoGears(true);
    float time = 0.0f;
    // Covers the rest of the 100 m, with a time limit in case the car stalls.
    while (actor->getGlobalPose().p.z < 100.0f && time < 30.0f) {
        step();
        time += kVehicleStep;
    }
    EXPECT_GE(actor->getGlobalPose().p.z, 100.0f);
    EXPECT_LT(std::fabs(actor->getGlobalPose().p.x - x0), 0.01f);
    EXPECT_GT(car->mDriveDynData.getCurrentGear(), static_cast<PxU32>(PxVehicleGearsData::eFIRST))
        << "the automatic box shifted up";
}

// Seen along +z with y up, left is +x, and a left turn is a positive rotation about y. Hence the
// positive x, the positive yaw rate and wheel 0 as the inner one. By the Ackermann geometry the
// inner wheel runs on the smaller circle and has to turn further.
TEST_F(VehicleFixture, SteeringLeftTurnsTowardsTheSidewaysAxisWithTheInnerWheelFurther) {
    CarLayout layout;
    PxRigidDynamic* actor = nullptr;
    PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f), &actor);
    run(0.5f);
    actor->setLinearVelocity(PxVec3(0.0f, 0.0f, 10.0f));
    for (PxU32 i = 0; i < 4; ++i) car->mWheelsDynData.setWheelRotationSpeed(i, 10.0f / kRadius);
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_LEFT, 0.5f);
    run(1.0f);
    EXPECT_GT(actor->getGlobalPose().p.x, 0.5f);
    EXPECT_GT(actor->getAngularVelocity().y, 0.0f);
    // Wheel 0 is on the +x side, the inside of this turn.
    EXPECT_GT(wheel(0, 0).steerAngle, wheel(0, 1).steerAngle);
    EXPECT_GT(wheel(0, 1).steerAngle, 0.0f);
    EXPECT_EQ(wheel(0, 2).steerAngle, 0.0f);
}

// Wheel 2 is at the rear on the sideways axis' side. Its speed must stay exactly 0 under full
// throttle, while wheel 3 on the same axle turns, which shows that the drive passes the disabled
// wheel by.
TEST_F(VehicleFixture, DisabledWheelCastsNoRayAndTakesNoTorque) {
    CarLayout layout;
    PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f));
    car->mWheelsSimData.disableWheel(2);
    car->mDriveDynData.forceGearChange(PxVehicleGearsData::eFIRST);
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL, 1.0f);
    run(0.5f);
    EXPECT_TRUE(wheel(0, 2).isInAir);
    EXPECT_EQ(car->mWheelsDynData.getWheelRotationSpeed(2), 0.0f);
    EXPECT_GT(car->mWheelsDynData.getWheelRotationSpeed(3), 0.0f);
    EXPECT_FALSE(wheel(0, 3).isInAir);
}

// At 5 m the rays end far above the ground, and one step is enough because the jounce follows from
// the missing hit and not from a motion of the wheel.
TEST_F(VehicleFixture, OffTheGroundTheWheelsHangAtFullDroop) {
    CarLayout layout;
    makeCar(layout, PxVec3(0.0f, 5.0f, 0.0f));
    step();
    for (PxU32 i = 0; i < 4; ++i) {
        EXPECT_TRUE(wheel(0, i).isInAir);
        EXPECT_FLOAT_EQ(wheel(0, i).suspJounce, -kMaxDroop);
        EXPECT_EQ(wheel(0, i).suspSpringForce, 0.0f);
        EXPECT_EQ(wheel(0, i).tireContactShape, nullptr);
    }
}

// Two cars need eight results and get room for four. The first car's four wheels fit; the second
// car gets no hits and must read as airborne instead of using the first one's.
TEST_F(VehicleFixture, TooFewRayResultsAreReportedAndLeaveTheLaterCarInTheAir) {
    CarLayout layout;
    makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f));
    makeCar(layout, PxVec3(5.0f, rideHeight(), 0.0f));
    std::vector<PxVehicleWheels*> list(cars_.begin(), cars_.end());
    scene_->simulate(kVehicleStep);
    scene_->fetchResults(true);
    // Called directly because step() passes the full kResults.
    PxVehicleSuspensionRaycasts(batch_, 2, list.data(), 4, results_);
    EXPECT_TRUE(errors_.saw("not enough results"));
    std::vector<PxVehicleWheelQueryResult> q;
    for (auto& r : query_) q.push_back(PxVehicleWheelQueryResult{r.data(), static_cast<PxU32>(r.size())});
    PxVehicleUpdates(kVehicleStep, scene_->getGravity(), *pairs_, 2, list.data(), q.data());
    EXPECT_FALSE(wheel(0, 0).isInAir);
    EXPECT_TRUE(wheel(1, 0).isInAir);
}

TEST_F(VehicleFixture, TheSurfaceMaterialPicksTheFrictionPair) {
    CarLayout layout;
    makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f));
    // Changed after makeCar(), which rebuilds the table. The value 1.8 differs from both the
    // default and the layout's 1.0, so reading it back shows that the pair's friction is used.
    pairs_->setTypePairFriction(0, 1, 1.8f);
    run(0.1f);
    EXPECT_EQ(wheel(0, 0).tireSurfaceMaterial, material_);
    EXPECT_EQ(wheel(0, 0).tireSurfaceType, 0u);
    EXPECT_FLOAT_EQ(wheel(0, 0).tireFriction, 1.8f);
    EXPECT_EQ(wheel(0, 0).tireContactActor, ground_);
}

// A gear-up request sets the target at once, but the current gear still reads first until the
// switch time has run out. The checks bracket that moment: still first after one step and 0.9 of
// the time, second after 1.1 of it.
TEST_F(VehicleFixture, GearSwitchPassesThroughNeutralForTheSwitchTime) {
    CarLayout layout;
    PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f));
    car->mDriveDynData.forceGearChange(PxVehicleGearsData::eFIRST);
    car->mDriveDynData.setGearUp(true);
    step();
    // The request is held for a single step, so it can't ask for another gear once the first shift
    // is over.
    car->mDriveDynData.setGearUp(false);
    EXPECT_EQ(car->mDriveDynData.getTargetGear(), static_cast<PxU32>(PxVehicleGearsData::eSECOND));
    EXPECT_EQ(car->mDriveDynData.getCurrentGear(), static_cast<PxU32>(PxVehicleGearsData::eFIRST));
    run(car->mDriveSimData.getGearsData().mSwitchTime * 0.9f);
    EXPECT_EQ(car->mDriveDynData.getCurrentGear(), static_cast<PxU32>(PxVehicleGearsData::eFIRST));
    run(car->mDriveSimData.getGearsData().mSwitchTime * 0.2f);
    EXPECT_EQ(car->mDriveDynData.getCurrentGear(), static_cast<PxU32>(PxVehicleGearsData::eSECOND));
    // Reverse drives backwards.
    car->mDriveDynData.forceGearChange(PxVehicleGearsData::eREVERSE);
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL, 1.0f);
    run(1.0f);
    EXPECT_LT(car->computeForwardSpeed(), -1.0f);
}

// No gear is engaged, so the test relies on a new car being in neutral. Full throttle has to rev
// the engine without passing mMaxOmega, both in rad/s, and none of it may reach the wheels.
TEST_F(VehicleFixture, InNeutralTheEngineRevsWithoutMovingTheCar) {
    CarLayout layout;
    PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f));
    run(0.5f);
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL, 1.0f);
    run(1.0f);
    EXPECT_GT(car->mDriveDynData.getEngineRotationSpeed(), 100.0f);
    EXPECT_LE(car->mDriveDynData.getEngineRotationSpeed(), car->mDriveSimData.getEngineData().mMaxOmega);
    EXPECT_LT(std::fabs(car->computeForwardSpeed()), 0.01f);
}

// A case changes one field through the public setter and reads the same field back. The lambdas
// capture nothing, so they convert to these plain function pointers.
struct BadValue {
    const char* name;
    void (*apply)(PxVehicleWheelsSimData&);
    float (*read)(const PxVehicleWheelsSimData&);
};
// Each entry starts from the car's current, valid data and spoils one field, so a refusal can be
// blamed on that field alone.
const BadValue kBadValues[] = {
    {"nan radius",
     [](PxVehicleWheelsSimData& d) {
         PxVehicleWheelData w = d.getWheelData(0);
         w.mRadius = std::nanf("");
         d.setWheelData(0, w);
     },
     [](const PxVehicleWheelsSimData& d) { return d.getWheelData(0).mRadius; }},
    {"zero radius",
     [](PxVehicleWheelsSimData& d) {
         PxVehicleWheelData w = d.getWheelData(0);
         w.mRadius = 0.0f;
         d.setWheelData(0, w);
     },
     [](const PxVehicleWheelsSimData& d) { return d.getWheelData(0).mRadius; }},
    {"negative wheel mass",
     [](PxVehicleWheelsSimData& d) {
         PxVehicleWheelData w = d.getWheelData(0);
         w.mMass = -1.0f;
         d.setWheelData(0, w);
     },
     [](const PxVehicleWheelsSimData& d) { return d.getWheelData(0).mMass; }},
    {"infinite spring",
     [](PxVehicleWheelsSimData& d) {
         PxVehicleSuspensionData s = d.getSuspensionData(0);
         s.mSpringStrength = INFINITY;
         d.setSuspensionData(0, s);
     },
     [](const PxVehicleWheelsSimData& d) { return d.getSuspensionData(0).mSpringStrength; }},
    {"zero sprung mass",
     [](PxVehicleWheelsSimData& d) {
         PxVehicleSuspensionData s = d.getSuspensionData(0);
         s.mSprungMass = 0.0f;
         d.setSuspensionData(0, s);
     },
     [](const PxVehicleWheelsSimData& d) { return d.getSuspensionData(0).mSprungMass; }},
    {"nan chassis mass", [](PxVehicleWheelsSimData& d) { d.setChassisMass(std::nanf("")); },
     [](const PxVehicleWheelsSimData& d) { return d.getChassisMass(); }},
};

TEST_F(VehicleFixture, BadValuesAreReportedAndTheOldOnesKept) {
    CarLayout layout;
    PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f));
    for (const BadValue& bad : kBadValues) {
        SCOPED_TRACE(bad.name);
        const float before = bad.read(car->mWheelsSimData);
        const size_t reports = errors_.messages.size();
        bad.apply(car->mWheelsSimData);
        // Exactly one more message: a setter that stays silent fails, and so does one that reports
        // the same value twice.
        EXPECT_EQ(errors_.messages.size(), reports + 1);
        // Holds for NaN as well. The earlier value is an ordinary number, and a stored NaN would
        // compare unequal to it.
        EXPECT_EQ(bad.read(car->mWheelsSimData), before);
    }
    PxVehicleGearsData gears;
    // Neutral must have ratio 0, as any other value would couple the engine to the wheels.
    gears.mRatios[PxVehicleGearsData::eNEUTRAL] = 4.0f;
    car->mDriveSimData.setGearsData(gears);
    EXPECT_TRUE(errors_.saw("invalid gear ratios"));
    EXPECT_EQ(car->mDriveSimData.getGearsData().mRatios[PxVehicleGearsData::eNEUTRAL], 0.0f);
    PxVehicleEngineData engine;
    engine.mTorqueCurve.clear();
    car->mDriveSimData.setEngineData(engine);
    EXPECT_TRUE(errors_.saw("invalid engine data"));
    // makeCar() alters just the peak torque, so the three points are those of the default torque
    // curve, still there after the empty one was refused.
    EXPECT_EQ(car->mDriveSimData.getEngineData().mTorqueCurve.getNbDataPairs(), 3u);
}

// Both ways in are checked: allocating a car for three wheels gives null, and a four-wheel car
// refuses wheel data made for three. This car isn't in cars_ and the actor isn't in the scene, so
// the test releases everything itself.
TEST_F(VehicleFixture, TheDriveNeedsFourDrivenWheels) {
    EXPECT_EQ(PxVehicleDrive4W::allocate(3), nullptr);
    PxVehicleDrive4W* car = PxVehicleDrive4W::allocate(4);
    PxVehicleWheelsSimData* wheels = PxVehicleWheelsSimData::allocate(3);
    PxRigidDynamic* actor = physics_->createRigidDynamic(PxTransform(PxIdentity));
    EXPECT_FALSE(car->setup(physics_, actor, *wheels, PxVehicleDriveSimData4W(), 0));
    EXPECT_TRUE(errors_.saw("four driven wheels"));
    wheels->free();
    car->free();
    actor->release();
}

// A ray from y = 3 straight down meets the roof at 2.1 first and the ground at 0 behind it. With
// the mark on the roof the hit must be the ground, and without it the roof. A blocking hit is
// expected either way.
TEST_F(VehicleFixture, SuspensionRaysSkipShapesMarkedUndrivable) {
    PxRigidStatic* roof = physics_->createRigidStatic(PxTransform(PxVec3(0.0f, 2.0f, 0.0f)));
    PxShape* shape = roof->createShape(PxBoxGeometry(1.0f, 0.1f, 1.0f), *material_);
    scene_->addActor(*roof);
    for (const PxU32 word3 : {0xFFFFu, 0u}) {
        PxFilterData data;
        data.word3 = word3;
        shape->setQueryFilterData(data);
        // Goes to the batch query directly, with the prefilter flag that makes it run
        // skipUndrivable(). It is the one query in the batch, so its result is the first in
        // results_.
        batch_->raycast(
            PxVec3(0.0f, 3.0f, 0.0f), PxVec3(0.0f, -1.0f, 0.0f), 10.0f, 0, PxHitFlag::eDEFAULT,
            PxQueryFilterData(PxFilterData(0, 0, 0, 0xFFFFu), PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER));
        batch_->execute();
        ASSERT_TRUE(results_[0].hasBlock);
        EXPECT_EQ(results_[0].block.shape == shape, word3 == 0u) << word3;
    }
    roof->release();
}

TEST_F(VehicleFixture, FrictionPairsRefuseTypesOutOfRange) {
    // Five tyre types by one surface type, so the valid tyre indices are 0 to 4 and the one valid
    // surface index is 0. Setter and getter take the surface first, the reverse of the order here.
    PxVehicleDrivableSurfaceToTireFrictionPairs* pairs = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(5, 1);
    const PxMaterial* materials[] = {material_};
    PxVehicleDrivableSurfaceType types[1];
    pairs->setup(5, 1, materials, types);
    EXPECT_EQ(pairs->getTypePairFriction(0, 4), 1.0f);
    pairs->setTypePairFriction(0, 4, 1.8f);
    EXPECT_EQ(pairs->getTypePairFriction(0, 4), 1.8f);
    pairs->setTypePairFriction(1, 0, 2.0f);
    pairs->setTypePairFriction(0, 5, 2.0f);
    pairs->setTypePairFriction(0, 0, std::nanf(""));
    // Three refusals: surface 1, tyre 5 and a NaN friction. The count is taken before the
    // oversized allocation below, so a report from that one can't change it.
    EXPECT_EQ(errors_.messages.size(), 3u);
    EXPECT_EQ(pairs->getTypePairFriction(0, 0), 1.0f);
    pairs->release();
    EXPECT_EQ(PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 257), nullptr);
}

TEST_F(VehicleFixture, TelemetryKeepsTheLastSamplesOfTheUpdatedCar) {
    CarLayout layout;
    PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f));
    PxVehicleTelemetryData* telemetry = PxVehicleTelemetryData::allocate(4);
    const float xs[4] = {0.75f, 0.25f, 0.75f, 0.25f}, ys[4] = {0.75f, 0.75f, 0.25f, 0.25f};
    telemetry->setup(0.25f, 0.25f, 0.5f, 0.5f, xs, ys, PxVec3(255, 255, 255), PxVec3(255, 0, 0), PxVec3(0, 0, 0));
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL, 1.0f);
    PxVehicleWheels* list[] = {car};
    // Ten samples more than the telemetry holds, so the oldest have to be dropped. The loop
    // replaces step() because the samples are stored by a different update function.
    for (PxU32 i = 0; i < PxVehicleTelemetryData::eMAX_NB_SAMPLES + 10; ++i) {
        scene_->simulate(kVehicleStep);
        scene_->fetchResults(true);
        PxVehicleSuspensionRaycasts(batch_, 1, list, kResults, results_);
        PxVehicleWheelQueryResult q{query_[0].data(), 4};
        PxVehicleUpdateSingleVehicleAndStoreTelemetryData(kVehicleStep, scene_->getGravity(), *pairs_, car, &q,
                                                          *telemetry);
    }
    ASSERT_EQ(telemetry->getSamples().size(), static_cast<size_t>(PxVehicleTelemetryData::eMAX_NB_SAMPLES));
    const PxVehicleTelemetryData::Sample& last = telemetry->getSamples().back();
    // Equality with the car's present engine speed shows that the newest sample is at the back.
    // The slower one at the front is the oldest still kept.
    EXPECT_FLOAT_EQ(last.engine_speed, car->mDriveDynData.getEngineRotationSpeed());
    EXPECT_GT(last.engine_speed, telemetry->getSamples().front().engine_speed);
    ASSERT_EQ(last.jounce.size(), 4u);
    EXPECT_FLOAT_EQ(last.spring_force[2], wheel(0, 2).suspSpringForce);
    PxVehicleTelemetryData* other = PxVehicleTelemetryData::allocate(6);
    // Telemetry for six wheels doesn't match a four-wheeled car and must be reported.
    PxVehicleUpdateSingleVehicleAndStoreTelemetryData(kVehicleStep, scene_->getGravity(), *pairs_, car, nullptr,
                                                      *other);
    EXPECT_TRUE(errors_.saw("another wheel count"));
    other->free();
    telemetry->free();
}

// The graphs lie where the layout puts them and draw the samples of the car: channel 9 of a wheel is its
// sideways force over the friction limit, of the engine the forward speed.
TEST_F(VehicleFixture, TelemetryGraphsDrawTheCarsChannelsInTheirAreas) {
    CarLayout layout;
    PxRigidDynamic* actor = nullptr;
    PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f), &actor);
    PxVehicleTelemetryData* telemetry = PxVehicleTelemetryData::allocate(4);
    const float xs[4] = {0.75f, 0.25f, 0.75f, 0.25f}, ys[4] = {0.75f, 0.75f, 0.25f, 0.25f};
    const PxVec3 high(255, 0, 0), low(0, 0, 0);
    // The first pair is the size of each graph, the second the centre of the engine graph; xs and
    // ys hold the centres of the wheel graphs.
    telemetry->setup(0.25f, 0.25f, 0.5f, 0.5f, xs, ys, PxVec3(255, 255, 255), high, low);
    float box[4];
    telemetry->getEngineGraph().getBackgroundCoords(box[0], box[1], box[2], box[3]);
    // The box is left, bottom, right, top: centre 0.5 and size 0.25 give 0.375 to 0.625. Wheel 1,
    // centred at (0.25, 0.75), gives 0.125 to 0.375 and 0.625 to 0.875.
    EXPECT_THAT(box, ::testing::Pointwise(::testing::FloatEq(), {0.375f, 0.375f, 0.625f, 0.625f}));
    telemetry->getWheelGraph(1).getBackgroundCoords(box[0], box[1], box[2], box[3]);
    EXPECT_THAT(box, ::testing::Pointwise(::testing::FloatEq(), {0.125f, 0.625f, 0.375f, 0.875f}));
    car->mDriveDynData.forceGearChange(PxVehicleGearsData::eFIRST);
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL, 1.0f);
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_LEFT, 0.5f);
    PxVehicleWheels* list[] = {car};
    for (PxU32 i = 0; i < 300; ++i) {
        scene_->simulate(kVehicleStep);
        scene_->fetchResults(true);
        PxVehicleSuspensionRaycasts(batch_, 1, list, kResults, results_);
        PxVehicleWheelQueryResult q{query_[0].data(), 4};
        PxVehicleUpdateSingleVehicleAndStoreTelemetryData(kVehicleStep, scene_->getGravity(), *pairs_, car, &q,
                                                          *telemetry);
    }
    const PxVehicleTelemetryData::Sample& last = telemetry->getSamples().back();
    // Within the friction circle, and the loads carry the chassis.
    float loads = 0.0f;
    for (PxU32 w = 0; w < 4; ++w) {
        // Forces are normalised by the friction limit, so 1 is a saturated tyre; the small margin
        // allows for rounding.
        EXPECT_LE(std::fabs(last.normalized_long_force[w]), 1.0f + 1e-4f);
        EXPECT_LE(std::fabs(last.normalized_lat_force[w]), 1.0f + 1e-4f);
        loads += last.tire_load[w];
    }
    EXPECT_NEAR(loads, actor->getMass() * kG, 0.05f * actor->getMass() * kG);
    EXPECT_GT(last.drive_torque, 0.0f);

    constexpr PxU32 kPoints = PxVehicleGraph::eMAX_NB_SAMPLES;
    // Points are interleaved, x of sample i at 2 * i and y at 2 * i + 1. The last point belongs to
    // the newest sample, so it is compared with last.
    std::vector<float> xy(2 * kPoints);
    std::vector<PxVec3> colours(kPoints);
    char title[PxVehicleGraph::eMAX_NB_TITLE_CHARS];
    // Hides the fixture's wheel() method for the rest of this test.
    const PxVehicleGraph& wheel = telemetry->getWheelGraph(0);
    wheel.computeGraphChannel(PxVehicleGraph::eCHANNEL_NORM_TIRE_LAT_FORCE, xy.data(), colours.data(), title);
    wheel.getBackgroundCoords(box[0], box[1], box[2], box[3]);
    EXPECT_STREQ(title, "lateral force / limit");
    EXPECT_FLOAT_EQ(xy[0], box[0]);
    EXPECT_FLOAT_EQ(xy[2 * (kPoints - 1)], box[2]);
    const float lateral = last.normalized_lat_force[0];
    // A zero force would sit on the middle line and leave the colour check below without a sign to
    // test.
    EXPECT_NE(lateral, 0.0f);
    // The range -1 to 1 is spread over the height of the box: 0 falls in the middle and 0.5 at
    // three quarters.
    EXPECT_NEAR(xy[2 * kPoints - 1], box[1] + (box[3] - box[1]) * (lateral + 1.0f) / 2.0f, 1e-5f);
    EXPECT_EQ(colours[kPoints - 1], lateral > 0.0f ? high : low);
    const PxVehicleGraph& engine = telemetry->getEngineGraph();
    engine.computeGraphChannel(PxVehicleGraph::eCHANNEL_FORWARD_SPEED, xy.data(), colours.data(), title);
    EXPECT_STREQ(title, "forward speed");
    EXPECT_FLOAT_EQ(last.forward_speed, car->computeForwardSpeed());
    EXPECT_GT(last.forward_speed, 1.0f);
    // The engine box reaches from 0.375 to 0.625, so 0.5 is its middle, and a forward speed has to
    // be drawn above it in the high colour.
    EXPECT_GT(xy[2 * kPoints - 1], 0.5f);
    EXPECT_EQ(colours[kPoints - 1], high);
    // A channel the graph lacks.
    const size_t reported = errors_.messages.size();
    // The channel count used as an index is one past the last channel. It must be reported once
    // and leave an empty title and a flat line at the bottom edge in the low colour. Here box
    // still holds the area of wheel 0.
    wheel.computeGraphChannel(PxVehicleGraph::eMAX_NB_WHEEL_CHANNELS, xy.data(), colours.data(), title);
    EXPECT_EQ(errors_.messages.size(), reported + 1);
    EXPECT_STREQ(title, "");
    EXPECT_FLOAT_EQ(xy[2 * kPoints - 1], box[1]);
    EXPECT_EQ(colours[kPoints - 1], low);
    telemetry->free();
}

// Bullet's own ray-cast vehicle with the same mass, springs (per unit chassis mass), geometry and friction.
class BulletCar {
public:
    // The first bit above Bullet's predefined collision filter groups, so it matches none of their
    // masks by accident.
    static constexpr int kChassisGroup = 64;
    explicit BulletCar(float mu) : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
        world_.setGravity(btVector3(0, -kG, 0));
        // A plane at y = 0, level with the top of the fixture's ground box.
        groundShape_ = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0.0f);
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, groundShape_.get());
        ground_ = std::make_unique<btRigidBody>(groundInfo);
        world_.addRigidBody(ground_.get());
        chassisShape_ = std::make_unique<btBoxShape>(btVector3(kChassisHalf.x, kChassisHalf.y, kChassisHalf.z));
        btVector3 inertia;
        chassisShape_->calculateLocalInertia(kMass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, chassisShape_.get(), inertia);
        info.m_startWorldTransform.setOrigin(btVector3(0, kRadius + kCentreDrop, 0));
        chassis_ = std::make_unique<btRigidBody>(info);
        // Bullet would otherwise put a resting chassis to sleep, and later engine or brake
        // settings would have no effect.
        chassis_->setActivationState(DISABLE_DEACTIVATION);
        // The wheel rays start inside the chassis; its own group keeps them off it.
        world_.addRigidBody(chassis_.get(), kChassisGroup, btBroadphaseProxy::StaticFilter);
        raycaster_ = std::make_unique<btDefaultVehicleRaycaster>(&world_);
        btRaycastVehicle::btVehicleTuning tuning;
        // Bullet multiplies these by the chassis mass, so dividing by it here restores the same
        // forces: 35000 / 1500 = 23.3 for the spring and 4500 / 1500 = 3 for the damper.
        tuning.m_suspensionStiffness = kSpring / kMass;
        tuning.m_suspensionCompression = kDamper / kMass;
        tuning.m_suspensionDamping = kDamper / kMass;
        tuning.m_frictionSlip = mu;
        // Far above the 3679 N of a resting wheel, so Bullet's cap on the suspension force doesn't
        // come into play.
        tuning.m_maxSuspensionForce = 1e6f;
        // Bullet's spring has no force at its rest length, while ours carries the sprung weight at
        // zero jounce. Adding the static compression makes up for this: 0.3 + 0.105 = 0.405 m,
        // which shortens to 0.3 m under the car's weight.
        const float rest = kMaxCompression + kMass / 4.0f * kG / kSpring;
        tuning.m_maxSuspensionTravelCm = rest * 100.0f;
        vehicle_ = std::make_unique<btRaycastVehicle>(tuning, chassis_.get(), raycaster_.get());
        // Right is x, up is y and forward is z, as in the fixture.
        vehicle_->setCoordinateSystem(0, 1, 2);
        CarLayout layout;
        for (PxU32 i = 0; i < 4; ++i) {
            const PxVec3 o = wheelOffset(layout, i);
            // The mount lies 0.3 m above the wheel centre, the length left under static load, so
            // the car comes to rest at the same 0.65 m. The axle points along -x because Bullet
            // takes forward as up cross axle, which then is +z; the opposite sign would drive the
            // car backwards.
            vehicle_->addWheel(btVector3(o.x, o.y + kMaxCompression, o.z), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                               rest, kRadius, tuning, i < 2);
        }
        world_.addAction(vehicle_.get());
    }
    // The vehicle and the bodies are declared after the world and so are destroyed before it. They
    // have to be taken out first, or the world would be left with dangling pointers.
    ~BulletCar() {
        world_.removeAction(vehicle_.get());
        world_.removeRigidBody(chassis_.get());
        world_.removeRigidBody(ground_.get());
    }
    // Zero substeps makes Bullet take a single step of exactly the given time, with no accumulator
    // or interpolation, so both cars advance in equal steps.
    void step() { world_.stepSimulation(kVehicleStep, 0, kVehicleStep); }
    void run(float seconds) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kVehicleStep)); i < n; ++i) step();
    }
    btRigidBody& chassis() { return *chassis_; }
    btRaycastVehicle& vehicle() { return *vehicle_; }

private:
    // The order of declaration matters: the world takes the addresses of the four members above
    // it, bodies refer to their shapes, and the vehicle refers to the raycaster and the chassis.
    // Destruction runs in reverse, so each is gone before what it points to.
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    std::unique_ptr<btStaticPlaneShape> groundShape_;
    std::unique_ptr<btBoxShape> chassisShape_;
    std::unique_ptr<btRigidBody> ground_, chassis_;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster_;
    std::unique_ptr<btRaycastVehicle> vehicle_;
};

// Both cars go through the same three phases, at rest, launch and locked stop, and are compared
// after each. The launch and the stop are also held against the closed form, so the two can't
// agree on a wrong value unnoticed.
TEST_F(VehicleFixture, RideHeightLaunchAndLockedStopAgreeWithBulletsRaycastVehicle) {
    const float mu = 1.0f;
    CarLayout layout;
    layout.tireAppY = 0.0f;
    layout.frontShare = 0.5f;
    PxRigidDynamic* actor = nullptr;
    PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f), &actor);
    BulletCar reference(mu);
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_BRAKE, 1.0f);
    // Bullet takes a brake as an impulse per step: 3678.75 N / 240 = 15.3 N s for each wheel.
    for (int i = 0; i < 4; ++i) reference.vehicle().setBrake(mu * kMass * kG / 4.0f * kVehicleStep, i);
    run(2.0f);
    reference.run(2.0f);
    const float ours = actor->getGlobalPose().p.y;
    const float theirs = reference.chassis().getCenterOfMassPosition().y();
    EXPECT_NEAR(ours, theirs, 0.05f * theirs);

    // Launch: our engine through the clutch and first gear; Bullet's car gets the tyre limit as a force.
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_BRAKE, 0.0f);
    car->mDriveDynData.forceGearChange(PxVehicleGearsData::eFIRST);
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL, 1.0f);
    for (int i = 0; i < 4; ++i) {
        reference.vehicle().setBrake(0.0f, i);
        // Four times 3678.75 N on 1500 kg is 1 g, the most the tyres can pass on at this friction.
        reference.vehicle().applyEngineForce(mu * kMass * kG / 4.0f, i);
    }
    // The engine takes a moment to spin up; the accelerations past it are compared.
    run(0.25f);
    reference.run(0.25f);
    const float ourStartSpeed = actor->getLinearVelocity().z;
    const float theirStartSpeed = reference.chassis().getLinearVelocity().z();
    run(0.75f);
    reference.run(0.75f);
    const float ourAcceleration = (actor->getLinearVelocity().z - ourStartSpeed) / 0.75f;
    const float theirAcceleration = (reference.chassis().getLinearVelocity().z() - theirStartSpeed) / 0.75f;
    EXPECT_NEAR(ourAcceleration, theirAcceleration, 0.05f * theirAcceleration);
    EXPECT_NEAR(theirAcceleration, mu * kG, 0.05f * mu * kG);
    EXPECT_LT(std::fabs(reference.chassis().getCenterOfMassPosition().x()), 0.01f);
    EXPECT_LT(std::fabs(actor->getGlobalPose().p.x), 0.01f);

    // Locked stop from 20 m/s.
    const float speed = 20.0f;
    actor->setLinearVelocity(PxVec3(0.0f, 0.0f, speed));
    for (PxU32 i = 0; i < 4; ++i) car->mWheelsDynData.setWheelRotationSpeed(i, speed / kRadius);
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL, 0.0f);
    // Takes the engine out of the drive line, so that just the brakes act on the wheels.
    car->mDriveDynData.forceGearChange(PxVehicleGearsData::eNEUTRAL);
    car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_BRAKE, 1.0f);
    reference.chassis().setLinearVelocity(btVector3(0, 0, speed));
    for (int i = 0; i < 4; ++i) {
        reference.vehicle().applyEngineForce(0.0f, i);
        reference.vehicle().setBrake(mu * kMass * kG / 4.0f * kVehicleStep, i);
    }
    const float ourStart = actor->getGlobalPose().p.z;
    const float theirStart = reference.chassis().getCenterOfMassPosition().z();
    for (int i = 0;
         i < 2400 && (actor->getLinearVelocity().z > 0.01f || reference.chassis().getLinearVelocity().z() > 0.01f);
         ++i) {
        // Each car is stepped until it has stopped and then left alone, so the slower one can
        // finish without the other creeping on. The loop ends after 2400 steps, or 10 s, in any
        // case.
        if (actor->getLinearVelocity().z > 0.01f) step();
        if (reference.chassis().getLinearVelocity().z() > 0.01f) reference.step();
    }
    const float ourDistance = actor->getGlobalPose().p.z - ourStart;
    const float theirDistance = reference.chassis().getCenterOfMassPosition().z() - theirStart;
    // Bullet's brake is an impulse per step, given here as the static tyre limit: its car stops a little later.
    EXPECT_NEAR(ourDistance, theirDistance, 0.1f * theirDistance);
    // About 20.4 m, the same formula as in the locked stop test.
    EXPECT_NEAR(ourDistance, speed * speed / (2.0f * mu * kG), 0.05f * ourDistance);
}

// A strip of ice under the wheels on the sideways axis' side; the rear-wheel drive pulls away in first gear.
struct SplitFrictionRun {
    float speed = 0.0f;
    float iceWheelSpeed = 0.0f, gripWheelSpeed = 0.0f;
};

class SplitFrictionFixture : public VehicleFixture {
protected:
    // Builds strip, car and friction table, runs the launch and removes strip and car again, so a
    // test can call it repeatedly and each run starts from a lone car on the plain ground.
    SplitFrictionRun launch(PxU32 diffType) {
        PxMaterial* ice = physics_->createMaterial(0.05f, 0.05f, 0.0f);
        // The strip covers x from 0.4 to 1.2, under the wheels at 0.8, and z from -20 to 60. Its
        // top lies at -0.0099 + 0.01 = 0.0001 m, a tenth of a millimetre above the ground, so the
        // rays meet the ice first without lifting the car noticeably.
        PxRigidStatic* strip = physics_->createRigidStatic(PxTransform(PxVec3(kHalfTrack, -0.0099f, 20.0f)));
        strip->createShape(PxBoxGeometry(0.4f, 0.01f, 40.0f), *ice);
        scene_->addActor(*strip);
        CarLayout layout;
        layout.diffType = diffType;
        PxRigidDynamic* actor = nullptr;
        PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f), &actor);
        // makeCar() has just made a table with one surface type. It is replaced by one with two,
        // in which the ground stays type 0 and the ice becomes type 1, so this has to follow
        // makeCar().
        pairs_->release();
        pairs_ = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(2, 2);
        const PxMaterial* materials[] = {material_, ice};
        PxVehicleDrivableSurfaceType types[2];
        types[1].mType = 1;
        pairs_->setup(2, 2, materials, types);
        // Ice under the type 1 tyres. The ground's entry isn't set and keeps the table's initial
        // friction.
        pairs_->setTypePairFriction(1, 1, 0.05f);
        run(0.5f);
        car->mDriveDynData.forceGearChange(PxVehicleGearsData::eFIRST);
        car->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL, 1.0f);
        run(1.5f);
        // Confirms that the rear wheel still stood on the ice at the end, or the comparison of
        // wheel speeds would mean nothing.
        EXPECT_EQ(wheel(0, PxVehicleDrive4WWheelOrder::eREAR_LEFT).tireSurfaceMaterial, ice);
        SplitFrictionRun result;
        result.speed = car->computeForwardSpeed();
        result.iceWheelSpeed = car->mWheelsDynData.getWheelRotationSpeed(PxVehicleDrive4WWheelOrder::eREAR_LEFT);
        result.gripWheelSpeed = car->mWheelsDynData.getWheelRotationSpeed(PxVehicleDrive4WWheelOrder::eREAR_RIGHT);
        actor->release();
        car->free();
        cars_.clear();
        query_.clear();
        strip->release();
        ice->release();
        return result;
    }
};

// An open differential gives both wheels the same torque, so the gripping side can push no harder
// than the ice allows the other side to, about 0.05 of its load. A limited slip one holds the
// speeds together and sends the surplus across.
TEST_F(SplitFrictionFixture, ALimitedSlipRearAxleHandsTheSpinningWheelsTorqueToTheGrippingOne) {
    const SplitFrictionRun open = launch(PxVehicleDifferential4WData::eDIFF_TYPE_OPEN_REARWD);
    const SplitFrictionRun limited = launch(PxVehicleDifferential4WData::eDIFF_TYPE_LS_REARWD);
    // The open axle spins the wheel on ice and pulls with its small torque on the other side.
    EXPECT_GT(open.iceWheelSpeed, 4.0f * open.gripWheelSpeed);
    // The limited one keeps the wheels within twice the bias of each other and pulls harder.
    const float bias = PxVehicleDifferential4WData().mRearBias;
    // The factor 1.05 is slack for the measurement.
    EXPECT_LE(limited.iceWheelSpeed, 2.0f * bias * limited.gripWheelSpeed * 1.05f);
    EXPECT_GT(limited.speed, 1.5f * open.speed);
    EXPECT_GT(open.speed, 0.0f);
}

// The two angles are the rest cambers in radians of the wheels on either side. The sign is that of
// the expected change in x, with 0 for cambers that cancel.
struct CamberCase {
    const char* name;
    float plusSide, minusSide;
    float sign;  // of the sideways drift
};
class CamberFixture : public VehicleFixture, public ::testing::WithParamInterface<CamberCase> {};

TEST_P(CamberFixture, LeanedTyresPushTowardsTheirLeanAndEvenCamberCancels) {
    CarLayout layout;
    layout.camberPlusSide = GetParam().plusSide;
    layout.camberMinusSide = GetParam().minusSide;
    layout.camberStiffness = 1000.0f;
    PxRigidDynamic* actor = nullptr;
    PxVehicleDrive4W* car = makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f), &actor);
    run(0.5f);
    const float speed = 10.0f;
    actor->setLinearVelocity(PxVec3(0.0f, 0.0f, speed));
    for (PxU32 i = 0; i < 4; ++i) car->mWheelsDynData.setWheelRotationSpeed(i, speed / kRadius);
    const float x0 = actor->getGlobalPose().p.x;
    run(1.0f);
    const float drift = actor->getGlobalPose().p.x - x0;
    if (GetParam().sign == 0.0f) {
        EXPECT_LT(std::fabs(drift), 1e-3f);
    } else {
        // Multiplying by the sign folds both directions into one check: a drift of -0.03 m with
        // sign -1 passes as 0.03.
        EXPECT_GT(drift * GetParam().sign, 0.02f);
    }
    // Each wheel's top leans outwards by its camber, so the axle's outer end dips: wheel 0 is on the sideways
    // axis' side, wheel 1 opposite.
    const PxVec3 axle(1.0f, 0.0f, 0.0f);
    // A wheel turned by its camber carries its axle with it: for 0.1 rad the outer end of wheel 0
    // drops by sin(0.1) = 0.0998. Wheel 1 leans the other way in the car's frame, hence the
    // opposite sign.
    EXPECT_NEAR(wheel(0, 0).localPose.q.rotate(axle).y, -std::sin(GetParam().plusSide), 1e-3f);
    EXPECT_NEAR(wheel(0, 1).localPose.q.rotate(axle).y, std::sin(GetParam().minusSide), 1e-3f);
}

// The generator uses the case name as the test's suffix, so names have to be unique and consist of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cambers, CamberFixture,
                         ::testing::Values(CamberCase{"even", 0.1f, 0.1f, 0.0f}, CamberCase{"plus", 0.1f, 0.0f, 1.0f},
                                           CamberCase{"minus", 0.0f, 0.1f, -1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// On the compression side the camber runs linearly from its rest value to that at full
// compression: 0.02 at zero jounce, -0.04 halfway at 0.15 m and -0.1 at 0.3 m.
TEST_F(VehicleFixture, TheCamberFollowsTheJounceBetweenRestAndFullCompression) {
    CarLayout layout;
    layout.camberPlusSide = 0.02f;
    layout.camberMinusSide = 0.02f;
    layout.camberAtMaxCompression = -0.1f;
    makeCar(layout, PxVec3(0.0f, rideHeight(), 0.0f));
    run(2.0f);
    const float jounce = wheel(0, 0).suspJounce;
    // The formula below covers compression alone, so a drooping wheel has to end the test here.
    ASSERT_GT(jounce, 0.0f);
    const float expected = 0.02f + (-0.1f - 0.02f) * jounce / kMaxCompression;
    EXPECT_NEAR(wheel(0, 0).localPose.q.rotate(PxVec3(1.0f, 0.0f, 0.0f)).y, -std::sin(expected), 1e-3f);
    EXPECT_NEAR(wheel(0, 1).localPose.q.rotate(PxVec3(1.0f, 0.0f, 0.0f)).y, std::sin(expected), 1e-3f);
}

}  // namespace
