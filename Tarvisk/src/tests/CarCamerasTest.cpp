// The chase view and the kill camera on the small test car, on the scripted
// clock of the car tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KestruneCarTestSupport.h"
#include "FileIO/Settings.h"
#include "Scene/FrameClock.h"
#include "Tarvisk/cameras/CamSplineFollow.h"
#include "Tarvisk/cameras/GameCameraSupport.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/cameras/KestruneCarCamera.h"
#include "Tarvisk/hud/KillCamHUD.h"
#include "Tarvisk/cameras/KestruneKillCamera.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/gfx/techniques/post/MotionBlurPostEffect.h"

namespace {

using kestrune_car_test::CarFixture;

class CarCameraTest : public CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        chase_ = new GenericCarCamera();
    }
    void TearDown() override {
        chase_ = ref_ptr<GenericCarCamera>();
        turrets_.clear();
        MotionBlurTechnique::resetViewports();
        CarFixture::TearDown();
    }
    // The car high above everything, facing +z, moving at that velocity.
    KestruneCar* carAt(const Point3D& velocity) {
        KestruneCar* c = car();
        if (c == nullptr) return nullptr;
        matrix_t pose;
        pose.setTrans(Point3D(0, 80, 0));
        c->setActorPose(pose);
        setVelocity(c, velocity);
        chase_->setCar(ref_ptr<VehicleBase>(c));
        return c;
    }
    static void setVelocity(KestruneCar* c, const Point3D& v) {
        c->getPhysicModel()->getNxActorCurrent()->setLinearVelocity(physx::PxVec3(v.x, v.y, v.z));
        c->getPhysicModel()->updateManaged(0.0f);
    }
    // The car at (0, 80, 0) turned by the heading (radians) about the up axis, moving along its forward axis at 1.
    static void headCar(KestruneCar* c, float heading) {
        matrix_t pose;
        pose.setSideways(Point3D(std::cos(heading), 0.0f, -std::sin(heading)));
        pose.setForward(Point3D(std::sin(heading), 0.0f, std::cos(heading)));
        pose.setTrans(Point3D(0, 80, 0));
        c->setActorPose(pose);
        setVelocity(c, pose.getForward());
    }
    // A box of scenery with those half extents, in the scene until removeStatic.
    static physx::PxRigidStatic* addStaticBox(const physx::PxVec3& at, const physx::PxVec3& half,
                                              physx::PxMaterial& material) {
        physx::PxRigidStatic* box = PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(at));
        box->createShape(physx::PxBoxGeometry(half.x, half.y, half.z), material);
        PhysicEngine::getScene()->addActor(*box);
        return box;
    }
    static void removeStatic(physx::PxRigidStatic* actor) {
        PhysicEngine::getScene()->removeActor(*actor);
        actor->release();
    }
    // Camera frames on the clock alone: the car does not move.
    void cameraFrames(int n, double ms = kFrameMs) {
        for (int i = 0; i < n; ++i) {
            advance(ms);
            chase_->FrameMove(FrameClock::frame());
        }
    }
    // The car's pose carried along its velocity, the camera following.
    void movingFrames(KestruneCar* c, int n, const Point3D& velocity) {
        for (int i = 0; i < n; ++i) {
            matrix_t pose = c->getActorPose();
            pose.setTrans(pose.getTrans() + velocity * static_cast<float>(kFrameMs / 1000.0));
            c->setActorPose(pose);
            setVelocity(c, velocity);
            advance(kFrameMs);
            chase_->FrameMove(FrameClock::frame());
        }
    }
    ref_ptr<GenericCarCamera> chase_;
    std::vector<ref_ptr<Turret>> turrets_;
};

// ---------------------------------------------------------------- chase: settings

TEST_F(CarCameraTest, TheSpeedRangeBorderAndTheTwoSecondBlend) {
    EXPECT_EQ(chase_->getRangeIDFromSpeed(15.0f), 0u) << "a border speed picks the earlier range";
    EXPECT_EQ(chase_->getRangeIDFromSpeed(15.001f), 1u);
    EXPECT_EQ(chase_->getRangeIDFromSpeed(20000.0f), 1u) << "above every range: the last";
    for (int i = 0; i < 25; ++i) chase_->updateCameraSettings(15.0f, 0.1f);
    EXPECT_FLOAT_EQ(chase_->getCurrentCamSettings().distance, 4.6f);
    const float expected[] = {4.65f, 4.7f, 4.75f};
    for (float e : expected) {
        chase_->updateCameraSettings(15.001f, 0.1f);
        EXPECT_NEAR(chase_->getCurrentCamSettings().distance, e, 1e-5f) << "linear in time";
    }
    for (int i = 0; i < 17; ++i) chase_->updateCameraSettings(15.001f, 0.1f);
    EXPECT_NEAR(chase_->getCurrentCamSettings().distance, 5.6f, 1e-5f) << "reached after 2 s";
    EXPECT_EQ(chase_->getCurrentRangeIndex(), 1u);
}

TEST_F(CarCameraTest, TheBlendTruncatesTheFrameCountAndAShorterListChoosesItsRangeAfresh) {
    CameraSettings a, b;
    b.distance = 7.0f;
    b.acceleration_smooth_frames = 3;
    const CameraSettings half = lerpCameraSettings(a, b, 0.5f);
    EXPECT_FLOAT_EQ(half.distance, 6.0f);
    EXPECT_EQ(half.acceleration_smooth_frames, 1) << "0 + trunc(1.5)";
    EXPECT_EQ(lerpCameraSettings(b, a, 0.5f).acceleration_smooth_frames, 2) << "3 + trunc(-1.5)";

    chase_->updateCameraSettings(20.0f, 0.1f);
    ASSERT_EQ(chase_->getCurrentRangeIndex(), 1u);
    // One range of its own, serving every speed, taken at once.
    chase_->setSpeedRanges({CameraSpeedRange(0.0f, 1000.0f, 0.0f, CameraSettings(60, 0, 9, 0, 1, 2))});
    chase_->updateCameraSettings(20.0f, 0.1f);
    EXPECT_EQ(chase_->getCurrentRangeIndex(), 0u);
    EXPECT_FLOAT_EQ(chase_->getCurrentCamSettings().distance, 9.0f);
}

TEST_F(CarCameraTest, TheAccelerationIsClampedAndSmoothedOrAveragedOverItsRing) {
    EXPECT_FLOAT_EQ(chase_->normalizeAcceleration(100.0f, 3.0f, 0.03f, 0.0f, 0), 3.0f) << "100 / 14 clamps to 3";
    ref_ptr<GenericCarCamera> smooth(new GenericCarCamera());
    EXPECT_NEAR(smooth->normalizeAcceleration(14.0f, 3.0f, 0.03f, 0.95f, 0), 0.05f, 1e-6f) << "5 % per 30 ms";
    ref_ptr<GenericCarCamera> slow(new GenericCarCamera());
    EXPECT_NEAR(slow->normalizeAcceleration(14.0f, 3.0f, 1.0f, 0.95f, 0), 1.0f - std::pow(0.95f, 320.0f / 30.0f), 1e-6f)
        << "a 1 s frame counts 320 ms";
    ref_ptr<GenericCarCamera> ring(new GenericCarCamera());
    float last = 0.0f;
    for (int i = 1; i <= 62; ++i) last = ring->normalizeAcceleration(14.0f * 0.01f * i, 3.0f, 0.03f, 0.95f, 3);
    EXPECT_NEAR(last, 0.01f * (60 + 61 + 62) / 3.0f, 1e-5f) << "the mean of the last three across the wrap";
}

TEST_F(CarCameraTest, FixedViewsCycleAndAShakeOfNoDirectionOnlyStopsTheSwing) {
    EXPECT_EQ(chase_->getFixedCameraIndex(), -1);
    chase_->switchToNextFixedCamera();
    EXPECT_EQ(chase_->getFixedCameraIndex(), -1) << "no fixed views";
    chase_->setFixedCameras(std::vector<CameraFixed>(2));
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        chase_->switchToNextFixedCamera();
        seen.push_back(chase_->getFixedCameraIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, -1}));

    chase_->applyCameraShake(Point3D(0, 0, 4));
    const Point3D swung = chase_->calculateCameraShakePos(0.05f);
    EXPECT_NEAR(swung.z, -0.1f, 1e-6f);
    chase_->applyCameraShake(Point3D(0, 0, 0));
    const Point3D held = chase_->calculateCameraShakePos(0.0f);
    EXPECT_FLOAT_EQ(held.z, swung.z) << "the offset stays and springs back from there";
}

// ---------------------------------------------------------------- chase: frames

TEST_F(CarCameraTest, AFrameWithoutTimeMovesNothing) {
    ASSERT_NE(carAt(Point3D(0, 0, 10)), nullptr);
    cameraFrames(10);
    const Point3D eye = chase_->getPosition();
    advance(0.0);
    chase_->FrameMove(FrameClock::frame());
    EXPECT_FALSE(chase_->getPosition().isInvalid());
    EXPECT_FLOAT_EQ(chase_->getPosition().z, eye.z);
    EXPECT_FALSE(chase_->getLinearVelocity().isInvalid());
}

TEST_F(CarCameraTest, TheChaseViewSitsBehindAndAboveTheCar) {
    ASSERT_NE(carAt(Point3D(0, 0, 20)), nullptr);
    cameraFrames(180);
    // Range 1 after its blend: 5.6 back along the travel, the eye 2 up and the target 1.5 up.
    const Point3D eye = chase_->getPosition();
    EXPECT_NEAR(chase_->getTarget().y, 81.5f, 1e-3f);
    EXPECT_LT(eye.z, -5.0f);
    EXPECT_GT(eye.y, 81.5f);
    EXPECT_NEAR((eye - chase_->getTarget()).mag(), std::sqrt(5.6f * 5.6f + 0.25f), 1e-3f);
    EXPECT_FLOAT_EQ(chase_->getFOV(), 56.0f);
}

TEST_F(CarCameraTest, NitroRaisesTheBoostInOneSecondAndItFallsInHalfASecond) {
    KestruneCar* c = carAt(Point3D(0, 0, 20));
    ASSERT_NE(c, nullptr);
    cameraFrames(180);
    c->setAutoBoostEnabled(true);
    c->enableBoost(0.0f);
    ASSERT_FLOAT_EQ(c->getNitroFactor(), 1.0f);
    cameraFrames(30, 1000.0 / 60.0);
    EXPECT_NEAR(chase_->getBoostFactor(), 0.5f, 1e-3f);
    cameraFrames(30, 1000.0 / 60.0);
    EXPECT_NEAR(chase_->getBoostFactor(), 1.0f, 1e-3f);
    EXPECT_NEAR(chase_->getFOV(), 66.0f, 1e-2f) << "boost_fov_add 10 at full boost";
    EXPECT_FLOAT_EQ(MotionBlurTechnique::blur_strength_[0], chase_->getBoostFactor()) << "the motion blur reads it";
    c->setAutoBoostEnabled(false);
    c->enableBoost(0.0f);
    ASSERT_FLOAT_EQ(c->getNitroFactor(), 0.0f);
    cameraFrames(15, 1000.0 / 60.0);
    EXPECT_NEAR(chase_->getBoostFactor(), 0.5f, 1e-3f);
    cameraFrames(15, 1000.0 / 60.0);
    EXPECT_NEAR(chase_->getBoostFactor(), 0.0f, 1e-3f);
}

TEST_F(CarCameraTest, AYawJumpBeyondSixtyDegreesSkipsTheTurnRate) {
    ASSERT_NE(carAt(Point3D(0, 0, 20)), nullptr);
    cameraFrames(180);
    const struct {
        float yaw;
        bool atOnce;
    } cases[] = {{0.5f, false}, {0.5f + 1.2f, true}};
    for (const auto& c : cases) {
        chase_->setCameraYRotation(c.yaw);
        cameraFrames(1);
        const Point3D goal = Point3D(0, 2.0f - 1.5f, -5.6f).rotate(Point3D(0, 1, 0), c.yaw).getNormalized();
        if (c.atOnce) {
            EXPECT_GT(chase_->getViewDirection().dot(goal), 0.9999f) << "yaw " << c.yaw;
        } else {
            EXPECT_LT(chase_->getViewDirection().dot(goal), 0.999f) << "yaw " << c.yaw;
        }
    }
}

// A step at the turn rate is Point3D::rotate about the cross of view and goal, normalised: worked out inline and
// scaled by the length's reciprocal rather than divided by it, within an ulp of that (1e-6 of a unit).
TEST_F(CarCameraTest, ATurnAtTheRateStepsAsRotateAndNormaliseWithinAnUlp) {
    ASSERT_NE(carAt(Point3D(0, 0, 20)), nullptr);
    cameraFrames(180);
    const float dt = static_cast<float>(kFrameMs / 1000.0);
    for (const float yaw : {0.3f, 0.6f, 0.9f, 1.2f, 0.8f, -0.2f}) {
        const Point3D before = chase_->getViewDirection();
        chase_->setCameraYRotation(yaw);
        cameraFrames(1);
        const Point3D goal = Point3D(0, 2.0f - 1.5f, -5.6f).rotate(Point3D(0, 1, 0), yaw).getNormalized();
        ASSERT_LT(before.dot(goal), std::cos(GenericCarCamera::kTurnRate * dt))
            << "yaw " << yaw << " turns at the rate";
        const Point3D wanted = before
                                   .rotate(before.cross(goal), std::cos(GenericCarCamera::kTurnRate * dt),
                                           std::sin(GenericCarCamera::kTurnRate * dt))
                                   .getNormalized();
        const Point3D own = chase_->getViewDirection();
        EXPECT_NEAR(own.x, wanted.x, 1e-6f) << "yaw " << yaw;
        EXPECT_NEAR(own.y, wanted.y, 1e-6f) << "yaw " << yaw;
        EXPECT_NEAR(own.z, wanted.z, 1e-6f) << "yaw " << yaw;
        EXPECT_NEAR(own.magsquared(), 1.0f, 1e-6f) << "yaw " << yaw;
    }
}

TEST_F(CarCameraTest, AcrossTheSpeedBorderTheCarsViewMovesOnlyAsItsBlendAllows) {
    // The cars' own settings; the car slows from 16 to 14 and speeds up again, twice, at 3 m/s2.
    for (const char* name : {"sandbox", "gunner"}) {
        std::ifstream in(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/vehicle_config/cameras/" + name +
                         ".settings");
        Settings file;
        ASSERT_TRUE(
            file.loadFromString(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())))
            << name;
        std::vector<CameraSpeedRange> ranges;
        ASSERT_TRUE(readCameraSpeedRanges(file, ranges)) << name;
        chase_ = new GenericCarCamera();
        KestruneCar* c = carAt(Point3D(0, 0, 16));
        ASSERT_NE(c, nullptr);
        chase_->setSpeedRanges(ranges);
        movingFrames(c, 240, Point3D(0, 0, 16));
        float speed = 16.0f, step = -3.0f * static_cast<float>(kFrameMs / 1000.0);
        Point3D before = chase_->getPosition() - chase_->getTarget();
        float largest = 0.0f;
        int turns = 0;
        while (turns < 4) {
            speed += step;
            if (speed < 14.0f || speed > 16.0f) {
                step = -step;
                ++turns;
            }
            movingFrames(c, 1, Point3D(0, 0, speed));
            const Point3D offset = chase_->getPosition() - chase_->getTarget();
            largest = std::max(largest, (offset - before).mag());
            before = offset;
        }
        // A range that came in at once moved the eye by its whole change (about a metre) in one frame.
        // The acceleration's stretch as the throttle turns round moves it less than a tenth.
        EXPECT_LT(largest, 0.2f) << name << ": the largest step of the eye against the car in a frame";
    }
}

TEST_F(CarCameraTest, AWallBetweenTargetAndEyePullsTheEyeToIt) {
    ASSERT_NE(carAt(Point3D(0, 0, 20)), nullptr);
    cameraFrames(180);
    const float free = chase_->getPosition().z;
    physx::PxMaterial* material = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.1f);
    physx::PxRigidStatic* wall = addStaticBox(physx::PxVec3(0, 80, -4), physx::PxVec3(10, 10, 0.1f), *material);
    cameraFrames(1);
    // The sight ray sets it on the wall's face at -3.9; it stays the clearance in front of it.
    EXPECT_NEAR(chase_->getPosition().z, -3.9f + GameCamera::kEyeClearance, 0.01f) << "free it stood at " << free;
    EXPECT_GT(chase_->getPosition().z, -3.9f + GameCamera::kEyeClearance);
    removeStatic(wall);
    material->release();
}

// The sight ray sets the eye on the wall's face, which it lies on only up to rounding; the ground ray from above
// it once started inside the wall as often as not and lifted the eye 3 m. Before a wall the eye keeps its height,
// the car driving at a slant to the wall or straight at it, for the chase view and for the kill camera's view of
// the wreck.
TEST_F(CarCameraTest, AnEyeTheWallStopsKeepsItsHeight) {
    KestruneCar* c = carAt(Point3D(0, 0, 1));
    ASSERT_NE(c, nullptr);
    cameraFrames(180);
    const float freeHeight = chase_->getPosition().y;
    physx::PxMaterial* material = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.1f);
    physx::PxRigidStatic* wall = addStaticBox(physx::PxVec3(0, 80, -4), physx::PxVec3(10, 10, 0.1f), *material);
    int stopped = 0;
    for (const float heading : {-0.3f, -0.1f, 0.0f, 0.1f, 0.3f}) {
        headCar(c, heading);
        for (int i = 0; i < 40; ++i) {
            cameraFrames(1);
            const Point3D eye = chase_->getPosition();
            // Stopped by the wall (the clearance in front of its face at -3.9), lower than the free eye.
            if (eye.z > -3.9f + GameCamera::kEyeClearance + 0.05f) continue;
            ++stopped;
            ASSERT_LT(eye.y, freeHeight + 0.01f) << "heading " << heading << ", frame " << i;
        }
    }
    EXPECT_GT(stopped, 100) << "frames whose eye the wall stopped";

    // The wreck's view: its sight ray ends 2 short of the eye, so the wall stands nearer the car.
    removeStatic(wall);
    matrix_t pose;
    pose.setTrans(Point3D(0, 80, 0));
    c->setActorPose(pose);
    setVelocity(c, Point3D(0, 0, 0));
    cameraFrames(180);
    ref_ptr<KestruneKillCamera> kill(new KestruneKillCamera());
    kill->setCar(c);
    c->getGamePlayer()->setCarCamera(chase_.get());
    ASSERT_TRUE(kill->setMode(KestruneKillCamera::MODE_CAR));
    const Point3D start = chase_->getPosition();
    wall = addStaticBox(physx::PxVec3(0, 80, -2.5f), physx::PxVec3(10, 10, 0.1f), *material);
    for (int i = 0; i < 10; ++i) {
        advance(kFrameMs);
        kill->FrameMove(FrameClock::frame());
        const Point3D eye = kill->getPosition();
        EXPECT_GT(eye.z, -2.4f - 0.01f) << "frame " << i << ": in front of the wall's face";
        EXPECT_LT(eye.z, -2.4f + GameCamera::kEyeClearance + 0.05f) << "frame " << i << ": stopped by it";
        EXPECT_LT(eye.y, start.y + 0.01f) << "frame " << i << ": not lifted";
    }
    removeStatic(wall);
    material->release();
}

// An eye the ground lifts looks along its own line to the target: worked out from that line's unit without
// LookAt's normalising again of rows that are units already, within an ulp of LookAt's (1e-6 of unit rows, the
// eye's own position). Unlifted frames take the sight line's axes, which the test of every frame's pose bounds.
TEST_F(CarCameraTest, AnEyeTheGroundLiftedLooksAsLookAtWouldWithinAnUlp) {
    KestruneCar* c = carAt(Point3D(0, 0, 1));
    ASSERT_NE(c, nullptr);
    cameraFrames(180);
    const float freeHeight = chase_->getPosition().y;
    physx::PxMaterial* material = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.1f);
    // A slab over the free eye, its top 1 above it: the ground test lifts the eye onto it (the sphere then keeps
    // it clear of the slab's edge), and the sight line passes under it.
    const Point3D eye = chase_->getPosition();
    physx::PxRigidStatic* block =
        addStaticBox(physx::PxVec3(0, eye.y + 0.8f, eye.z), physx::PxVec3(2, 0.2f, 0.3f), *material);
    ref_ptr<PositionCamera> reference(new PositionCamera(Point3D(0, 0, 0)));
    int lifted = 0;
    for (const float heading : {-0.3f, -0.1f, 0.0f, 0.1f, 0.3f}) {
        headCar(c, heading);
        for (int i = 0; i < 40; ++i) {
            cameraFrames(1);
            if (chase_->getPosition().y < freeHeight + 0.5f) continue;
            ++lifted;
            reference->LookAt(chase_->getPosition(), chase_->getTarget());
            const matrix_t& own = chase_->GetCameraMatrix();
            const matrix_t& wanted = reference->GetCameraMatrix();
            for (int k = 0; k < 12; ++k) {
                ASSERT_NEAR(own.m[k], wanted.m[k], 1e-6f) << "heading " << heading << ", frame " << i << ", " << k;
            }
            for (int k = 12; k < 16; ++k) {
                ASSERT_EQ(own.m[k], wanted.m[k]) << "heading " << heading << ", frame " << i << ", " << k;
            }
        }
    }
    EXPECT_GT(lifted, 100) << "frames that took the lifted eye's way";
    removeStatic(block);
    material->release();
}

// The chase view's pose, whichever way it was worked out, is LookAt's from its eye to its target: frame by frame
// while the car drives and turns, the view swings round a yaw, shakes, stands before a wall and is lifted off a
// ground below the eye.
TEST_F(CarCameraTest, EveryFramesPoseIsLookAtsFromTheEyeToTheTarget) {
    KestruneCar* c = carAt(Point3D(0, 0, 20));
    ASSERT_NE(c, nullptr);
    cameraFrames(180);
    ref_ptr<PositionCamera> reference(new PositionCamera(Point3D(0, 0, 0)));
    int compared = 0;
    const auto expectLookAtPose = [&](const char* phase, int frame) {
        reference->LookAt(chase_->getPosition(), chase_->getTarget());
        const matrix_t& own = chase_->GetCameraMatrix();
        const matrix_t& wanted = reference->GetCameraMatrix();
        for (int k = 0; k < 16; ++k) {
            ASSERT_NEAR(own.m[k], wanted.m[k], 1e-5f) << phase << ", frame " << frame << ", element " << k;
        }
        ++compared;
    };
    physx::PxMaterial* material = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.1f);
    physx::PxRigidStatic* wall = nullptr;
    const struct {
        const char* phase;
        Point3D velocity;
        float yaw;
        bool shake;
        // A wall behind the car, or a ground just under the eye.
        bool wall, ground;
    } phases[] = {
        {"driving", Point3D(0, 0, 20), 0.0f, false, false, false},
        {"turning", Point3D(8, 0, 18), 0.0f, false, false, false},
        {"swinging round a yaw", Point3D(8, 0, 18), 0.8f, false, false, false},
        {"shaken", Point3D(8, 0, 18), 0.8f, true, false, false},
        {"before a wall", Point3D(0, 0, 1), 0.0f, false, true, false},
        {"lifted off the ground", Point3D(0, 0, 1), 0.0f, false, false, true},
    };
    for (const auto& p : phases) {
        chase_->setCameraYRotation(p.yaw);
        if (p.shake) chase_->applyCameraShake(Point3D(1, 1, 0));
        if (p.wall || p.ground) {
            matrix_t pose;
            pose.setTrans(Point3D(0, 80, 0));
            c->setActorPose(pose);
            const Point3D eye = chase_->getPosition();
            // The wall 4 behind the car across the sight line; the ground's top 0.1 below the eye.
            wall = p.wall ? addStaticBox(physx::PxVec3(0, 80, -4), physx::PxVec3(10, 10, 0.1f), *material)
                          : addStaticBox(physx::PxVec3(eye.x, eye.y - 1.1f, eye.z), physx::PxVec3(1, 1, 1), *material);
        }
        for (int i = 0; i < 30; ++i) {
            if (p.wall || p.ground) {
                cameraFrames(1);
            } else {
                movingFrames(c, 1, p.velocity);
            }
            expectLookAtPose(p.phase, i);
            if (HasFatalFailure()) break;
        }
        if (wall) {
            removeStatic(wall);
            wall = nullptr;
        }
        if (HasFatalFailure()) break;
    }
    material->release();
    EXPECT_EQ(compared, 180);
}

// The sphere cast one sphere a step, every step asked of the scene: what the cast answers, however it groups its
// queries.
bool sphereWalk(const Point3D& target, Point3D& eye, float radius) {
    const physx::PxScene& scene = *PhysicEngine::getScene();
    const auto touches = [&](const Point3D& at, std::vector<const physx::PxRigidActor*>& actors) {
        physx::PxOverlapHit hits[64];
        physx::PxOverlapBuffer buffer(hits, 64);
        scene.overlap(physx::PxSphereGeometry(radius), physx::PxTransform(physx::PxVec3(at.x, at.y, at.z)), buffer);
        bool scenery = false;
        actors.clear();
        for (physx::PxU32 i = 0; i < buffer.getNbTouches(); ++i) {
            scenery = scenery || buffer.getTouch(i).actor->getType() == physx::PxActorType::eRIGID_STATIC;
            actors.push_back(buffer.getTouch(i).actor);
        }
        return scenery;
    };
    std::vector<const physx::PxRigidActor*> start, here;
    if (touches(target, start)) return false;
    const Point3D line = eye - target;
    const float length = line.mag();
    const auto blocked = [&](float t) {
        if (touches(target + line * t, here)) return true;
        return std::any_of(here.begin(), here.end(), [&](const physx::PxRigidActor* a) {
            return std::find(start.begin(), start.end(), a) == start.end();
        });
    };
    const int steps = static_cast<int>(std::ceil(length / radius));
    float free = 0.0f;
    for (int i = 1; i <= steps; ++i) {
        const float t = std::min(static_cast<float>(i) * radius / length, 1.0f);
        if (!blocked(t)) {
            free = t;
            continue;
        }
        float touching = t;
        for (int k = 0; k < 6; ++k) {
            const float middle = 0.5f * (free + touching);
            (blocked(middle) ? touching : free) = middle;
        }
        eye = target + line * free;
        return true;
    }
    return false;
}

TEST_F(CarCameraTest, TheSphereCastStopsWhereAStepByStepWalkStops) {
    const Point3D target(40.0f, 60.0f, 0.0f), eye(40.5f, 61.0f, -7.0f);
    const Point3D unit = (eye - target).getNormalized();
    const Point3D side = unit.cross(Point3D(0.0f, 1.0f, 0.0f)).getNormalized();
    physx::PxMaterial* material = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.1f);
    constexpr float kBall = 0.05f;
    // A small ball that far along the line and that far beside it: on it, between two steps, just within and just
    // beyond the clearance, near the target and at the eye.
    const struct {
        float along;
        float beside;
    } cases[] = {{0.5f, 0.0f},  {1.37f, 0.0f}, {2.0f, 0.3f}, {3.1f, 0.34f}, {3.1f, 0.36f},
                 {4.45f, 0.2f}, {5.8f, 0.1f},  {6.9f, 0.0f}, {7.07f, 0.0f}, {7.5f, 0.0f}};
    for (const auto& c : cases) {
        const Point3D at = target + unit * c.along + side * c.beside;
        physx::PxRigidStatic* ball =
            PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(physx::PxVec3(at.x, at.y, at.z)));
        ball->createShape(physx::PxSphereGeometry(kBall), *material);
        PhysicEngine::getScene()->addActor(*ball);
        Point3D cast = eye, walked = eye;
        const bool castMoved = GameCamera::keepEyeClear(target, cast);
        const bool walkMoved = sphereWalk(target, walked, GameCamera::kEyeClearance);
        EXPECT_EQ(castMoved, walkMoved) << c.along << " along, " << c.beside << " beside";
        EXPECT_EQ(cast.x, walked.x) << c.along << " along, " << c.beside << " beside";
        EXPECT_EQ(cast.y, walked.y);
        EXPECT_EQ(cast.z, walked.z);
        PhysicEngine::getScene()->removeActor(*ball);
        ball->release();
    }
    material->release();
}

TEST_F(CarCameraTest, TheSphereCastStopsWhereAStepByStepWalkStopsBeforeWallsCarsAndGround) {
    // What a chase eye meets, away from the car of the fixture, plain and turned: the cast's spheres against the
    // walk's, step by step.
    const Point3D target(-40.0f, 60.0f, 0.0f);
    physx::PxMaterial* material = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.1f);
    const physx::PxQuat straight(0.0f, 0.0f, 0.0f, 1.0f), turned(0.5f, physx::PxVec3(0.0f, 1.0f, 0.0f));
    const struct {
        const char* name;
        bool dynamic;
        physx::PxVec3 at;
        physx::PxVec3 half;  // a box; a half height of 0 is a sphere of radius half.x
        physx::PxQuat turn;
        Point3D eye;
    } cases[] = {
        {"a wall behind", false, {-40.0f, 61.0f, -4.0f}, {10.0f, 10.0f, 0.1f}, straight, {-40.0f, 60.5f, -3.9f}},
        {"a wall at a slant", false, {-40.0f, 61.0f, -4.0f}, {10.0f, 10.0f, 0.1f}, turned, {-38.5f, 60.5f, -6.0f}},
        {"a car beside the line", true, {-39.2f, 60.0f, -3.0f}, {0.9f, 0.6f, 2.0f}, straight, {-40.0f, 61.0f, -6.0f}},
        {"a turned car on it", true, {-40.0f, 60.2f, -3.5f}, {0.9f, 0.6f, 2.0f}, turned, {-40.0f, 61.0f, -6.0f}},
        {"the ground under a low eye",
         false,
         {-40.0f, 58.5f, 0.0f},
         {20.0f, 1.0f, 20.0f},
         straight,
         {-40.0f, 59.65f, -6.0f}},
        {"the ground just clear", false, {-40.0f, 58.5f, 0.0f}, {20.0f, 1.0f, 20.0f}, straight, {-40.0f, 59.9f, -6.0f}},
        {"nothing near", false, {-40.0f, 40.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, straight, {-40.5f, 61.0f, -6.0f}},
        {"a ball past the eye", true, {-40.0f, 61.0f, -6.6f}, {0.2f, 0.0f, 0.0f}, straight, {-40.0f, 61.0f, -6.0f}},
        {"a target inside a wall",
         false,
         {-40.0f, 60.0f, 0.0f},
         {10.0f, 10.0f, 0.1f},
         straight,
         {-40.0f, 61.0f, -6.0f}},
    };
    int pulled = 0, left = 0;
    for (const auto& c : cases) {
        const physx::PxTransform pose(c.at, c.turn);
        physx::PxRigidActor* body =
            c.dynamic ? static_cast<physx::PxRigidActor*>(PhysicEngine::getSDK()->createRigidDynamic(pose))
                      : static_cast<physx::PxRigidActor*>(PhysicEngine::getSDK()->createRigidStatic(pose));
        if (c.half.y == 0.0f) {
            body->createShape(physx::PxSphereGeometry(c.half.x), *material);
        } else {
            body->createShape(physx::PxBoxGeometry(c.half), *material);
        }
        if (c.dynamic)
            static_cast<physx::PxRigidDynamic*>(body)->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, true);
        PhysicEngine::getScene()->addActor(*body);
        for (const float radius : {GameCamera::kEyeClearance, 0.12f, 0.7f}) {
            Point3D cast = c.eye, walked = c.eye;
            const bool castMoved = GameCamera::keepEyeClear(target, cast, radius);
            const bool walkMoved = sphereWalk(target, walked, radius);
            if (radius == GameCamera::kEyeClearance) ++(castMoved ? pulled : left);
            EXPECT_EQ(castMoved, walkMoved) << c.name << ", radius " << radius;
            EXPECT_EQ(cast.x, walked.x) << c.name << ", radius " << radius;
            EXPECT_EQ(cast.y, walked.y) << c.name << ", radius " << radius;
            EXPECT_EQ(cast.z, walked.z) << c.name << ", radius " << radius;
        }
        PhysicEngine::getScene()->removeActor(*body);
        body->release();
    }
    material->release();
    // Both answers came up: eyes pulled in and eyes left where they were.
    EXPECT_GE(pulled, 4);
    EXPECT_GE(left, 3);
}

// A 480 by 270 screen with one full viewport and no input: what the camera engine reads each frame.
class WideScreen : public CameraEngine::Surroundings {
public:
    bool getScreen(int& width, int& height) override {
        width = 480;
        height = 270;
        return true;
    }
    ViewportDesc getViewport(int) override { return ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}; }
    bool isActionTriggered(const std::string&) override { return false; }
};

// The box a car of the test's size fills at its pose.
AABB carBox(KestruneCar& c) {
    const Point3D at = c.getPose().getTrans();
    AABB box;
    box.ExpandBy(at - Point3D(0.9f, 0.25f, 2.0f));
    box.ExpandBy(at + Point3D(0.9f, 0.85f, 2.0f));
    return box;
}

TEST_F(CarCameraTest, AsTheViewportCameraTheChaseViewCullsLikeAPositionCameraWithItsPose) {
    KestruneCar* c = carAt(Point3D(0, 0, 20));
    ASSERT_NE(c, nullptr);
    // A lens set once, while the camera still stands at the origin looking down -z, as a program sets it.
    chase_->setPerspective(70.0f, 480.0f / 270.0f, 0.3f, 300.0f);
    // Moved by its own frames alone, the view keeps the planes of that lens: the car, far above, is culled.
    cameraFrames(120);
    EXPECT_EQ(chase_->AABBInFrustum(carBox(*c)), AbstractCamera::CULL_OUTSIDE);
    EXPECT_NE(chase_->getFOV(), 70.0f);

    // In a viewport slot the camera engine moves it and rebuilds lens and planes for the viewport.
    WideScreen screen;
    CameraEngine cameras(1);
    cameras.setSurroundings(&screen);
    cameras.SetViewportCamera(0, chase_);
    for (int i = 0; i < 60; ++i) {
        advance(kFrameMs);
        cameras.FrameMove(FrameClock::frame());
    }
    EXPECT_NE(chase_->AABBInFrustum(carBox(*c)), AbstractCamera::CULL_OUTSIDE);

    ref_ptr<PositionCamera> same(new PositionCamera(Point3D(0, 0, 0)));
    same->SetCameraMatrix(chase_->GetCameraMatrix());
    same->setPerspective(chase_->getFOV(), chase_->getAspectRatio(), chase_->getNearPlane(), chase_->getFarPlane());
    EXPECT_FLOAT_EQ(chase_->getAspectRatio(), 480.0f / 270.0f);
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(chase_->GetProjectionMatrix().m[k], same->GetProjectionMatrix().m[k]);
    // Boxes round the car, in and out of view and across the planes, are culled alike by both.
    int inside = 0;
    for (int x = -6; x <= 6; x += 2) {
        for (int z = -12; z <= 12; z += 3) {
            AABB box;
            box.ExpandBy(c->getPose().getTrans() + Point3D(float(x), -1.0f, float(z)));
            box.ExpandBy(c->getPose().getTrans() + Point3D(float(x) + 1.5f, 1.0f, float(z) + 1.5f));
            const AbstractCamera::CullResult r = chase_->AABBInFrustum(box);
            EXPECT_EQ(r, same->AABBInFrustum(box)) << x << " " << z;
            inside += r != AbstractCamera::CULL_OUTSIDE ? 1 : 0;
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, 63);
    cameras.SetViewportCamera(0, ref_ptr<AbstractCamera>());
    EXPECT_FALSE(chase_->isBoundToAnyViewport());
}

// ---------------------------------------------------------------- kill camera

TEST_F(CarCameraTest, TheKillCameraNeedsWhatItsViewsFollow) {
    ref_ptr<KestruneKillCamera> kill(new KestruneKillCamera());
    EXPECT_EQ(kill->getMode(), KestruneKillCamera::MODE_NONE);
    EXPECT_FALSE(kill->setMode(KestruneKillCamera::MODE_NONE));
    EXPECT_FALSE(kill->setMode(KestruneKillCamera::MODE_TURRET)) << "no turret";
    EXPECT_FALSE(kill->setMode(KestruneKillCamera::MODE_CAR)) << "no car";
    turrets_.push_back(ref_ptr<Turret>(new Turret()));
    matrix_t pose;
    pose.setTrans(Point3D(10, 0, 20));
    turrets_.back()->setPose(pose);
    kill->setTurret(turrets_.back().get());
    ASSERT_TRUE(kill->setMode(KestruneKillCamera::MODE_TURRET));
    EXPECT_FLOAT_EQ(kill->getFOV(), 88.0f);
    EXPECT_NEAR(kill->getPosition().y, 2.5f, 1e-5f);
    EXPECT_NEAR(kill->getPosition().z, 21.6f, 1e-5f) << "1.6 along the turret's forward axis";
    EXPECT_FALSE(kill->setMode(KestruneKillCamera::MODE_NONE));
    EXPECT_EQ(kill->getMode(), KestruneKillCamera::MODE_TURRET) << "2 leaves the view running";
}

TEST_F(CarCameraTest, TheWrecksViewDriftsToAStopAndWidensAsTheCarRecedes) {
    KestruneCar* c = carAt(Point3D(0, 0, -20));
    ASSERT_NE(c, nullptr);
    movingFrames(c, 180, Point3D(0, 0, -20));
    ref_ptr<KestruneKillCamera> kill(new KestruneKillCamera());
    kill->setCar(c);
    // Without a chase camera of its driver the switch succeeds and leaves the view.
    c->getGamePlayer()->setCarCamera(nullptr);
    ASSERT_TRUE(kill->setMode(KestruneKillCamera::MODE_CAR));
    EXPECT_EQ(kill->getMode(), KestruneKillCamera::MODE_CAR);
    EXPECT_FLOAT_EQ(kill->getStartFov(), 0.0f);
    EXPECT_TRUE(kill->getPosition().isZero());
    // The kill camera finds the chase camera through the car's driver.
    c->getGamePlayer()->setCarCamera(chase_.get());
    ASSERT_TRUE(kill->setMode(KestruneKillCamera::MODE_CAR));
    EXPECT_FLOAT_EQ(kill->getStartFov(), chase_->getFOV());
    const Point3D v0 = kill->getEyeVelocity();
    ASSERT_GT(v0.mag(), 1.0f) << "the chase eye was moving";
    const float startDistance = (chase_->getPosition() - kill->getTarget()).mag();
    for (int i = 0; i < 60; ++i) {
        advance(1000.0 / 60.0);
        kill->FrameMove(FrameClock::frame());
    }
    EXPECT_NEAR(kill->getEyeVelocity().mag() / v0.mag(), std::pow(0.92f, 30.0f), 1e-4f) << "0.92^30 after 1 s";
    const float distance = (kill->getPosition() - kill->getTarget()).mag();
    const float start = kill->getStartFov() / 57.29578f;
    const float width = 2.0f * startDistance * std::tan(start / 2.0f);
    EXPECT_NEAR(kill->getFOV(), (kill->getStartFov() + 2.0f * std::atan(width / 2.0f / distance) * 57.29578f) / 2.0f,
                1e-3f);
    EXPECT_LT(kill->getFOV(), kill->getStartFov()) << "narrower as the wreck recedes";
}

TEST_F(CarCameraTest, OnlyAnObstacleMoreThanTwoShortOfTheEyePullsTheTurretViewIn) {
    turrets_.push_back(ref_ptr<Turret>(new Turret()));
    matrix_t pose;
    pose.setTrans(Point3D(0, 50, 0));
    turrets_.back()->setPose(pose);
    turrets_.back()->setCameraPose(pose);
    ref_ptr<KestruneKillCamera> kill(new KestruneKillCamera());
    kill->setTurret(turrets_.back().get());
    ASSERT_TRUE(kill->setMode(KestruneKillCamera::MODE_TURRET));
    // Eye (0, 52.5, 1.6), target (-13, 49, -13).
    const Point3D eye(0.0f, 52.5f, 1.6f), target(-13.0f, 49.0f, -13.0f);
    const Point3D unit = (eye - target).getNormalized();
    physx::PxMaterial* material = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.1f);
    // A small ball on the line whose side toward the target lies that far from the eye.
    const struct {
        float fromEye;
        bool pulls;
    } cases[] = {{1.2f, false}, {4.0f, true}};
    constexpr float kRadius = 0.2f;
    for (const auto& c : cases) {
        const Point3D at = eye - unit * (c.fromEye - kRadius);
        physx::PxRigidStatic* wall =
            PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(physx::PxVec3(at.x, at.y, at.z)));
        wall->createShape(physx::PxSphereGeometry(kRadius), *material);
        PhysicEngine::getScene()->addActor(*wall);
        advance(kFrameMs);
        kill->FrameMove(FrameClock::frame());
        const float moved = (kill->getPosition() - eye).mag();
        if (c.pulls) {
            // Pulled to the hit; the ground clearance may lift it onto the ball afterwards.
            const Point3D hit = eye - unit * c.fromEye;
            EXPECT_NEAR(kill->getPosition().x, hit.x, 0.02f) << "pulled to the obstacle";
            EXPECT_NEAR(kill->getPosition().z, hit.z, 0.02f);
        } else {
            EXPECT_LT(moved, 1e-3f) << "within 2 of the eye";
        }
        PhysicEngine::getScene()->removeActor(*wall);
        wall->release();
    }
    material->release();
}

// ---------------------------------------------------------------- flights in slow motion (the scripted clock)

TEST_F(CarCameraTest, InSlowMotionAFlightKeepsItsRealTimeSpeed) {
    ref_ptr<CamSplineFollowData> f(new CamSplineFollowData());
    f->positions_ = {Point3D(0, 0, 0), Point3D(100, 0, 0)};
    f->targets_ = {Point3D(0, 0, 10), Point3D(100, 0, 10)};
    f->velocities_ = {3.0f, 3.0f};
    f->rolls_ = {0.0f, 0.0f};
    f->fovs_ = {60.0f, 60.0f};
    f->position_curve_flags_ = {false, false};
    f->target_curve_flags_ = {false, false};
    ref_ptr<CamSplineFollow> flight(new CamSplineFollow());
    flight->setCamData({f});
    engine_->SetGameTimeMult(0.5f);
    advance(33.3);
    ASSERT_NEAR(engine_->getCurrentFrameTime(), 16.65f, 1e-3f);
    flight->start(0, 0);
    EXPECT_NEAR(flight->getPosition().x, 3.33f, 1e-3f) << "the hardware frame time drives it";
    engine_->SetGameTimeMult(1.0f);
    advance(33.3);
    flight->FrameMove(FrameClock::frame());
    EXPECT_NEAR(flight->getPosition().x, 6.66f, 1e-3f);
}

// ---------------------------------------------------------------- the tools' car camera

class KestruneCarCameraTest : public CarCameraTest {
protected:
    void SetUp() override {
        CarCameraTest::SetUp();
        GameCamera::resetRandom();
        camera_ = new KestruneCarCamera();
    }
    void TearDown() override {
        camera_ = ref_ptr<KestruneCarCamera>();
        CarCameraTest::TearDown();
    }
    void run(int n, double ms = kFrameMs) {
        for (int i = 0; i < n; ++i) {
            advance(ms);
            camera_->FrameMove(FrameClock::frame());
        }
    }
    ref_ptr<KestruneCarCamera> camera_;
};

TEST_F(KestruneCarCameraTest, AStandingCarIsFollowedAlongItsForwardAxis) {
    KestruneCar* c = carAt(Point3D(0, 0, 0));
    ASSERT_NE(c, nullptr);
    camera_->setInitialPosition(ref_ptr<VehicleBase>(c), 0);
    camera_->setCarHealth(100.0f);
    run(600);
    EXPECT_NEAR(camera_->getDistance(), 4.6f, 1e-3f);
    EXPECT_LT(camera_->getPosition().z, -4.0f) << "behind the car";
    EXPECT_NEAR(camera_->getPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(camera_->getFOV(), 60.0f * 0.7f, 1e-2f);
    EXPECT_FLOAT_EQ(camera_->getFocalArea(), 8.0f);
}

TEST_F(KestruneCarCameraTest, AWreckedCarDoublesTheDistanceAndNarrowsTheLens) {
    KestruneCar* c = carAt(Point3D(0, 0, 20));
    ASSERT_NE(c, nullptr);
    camera_->setInitialPosition(ref_ptr<VehicleBase>(c), 0);
    const struct {
        float health;
        float distance;
        float fov;
    } cases[] = {{100.0f, 4.6f + 0.22f, 70.0f * 0.7f}, {0.0f, 2.0f * (4.6f + 0.22f), 70.0f * 0.7f * 0.8f}};
    for (const auto& k : cases) {
        camera_->setCarHealth(k.health);
        run(600);
        EXPECT_NEAR(camera_->getDistance(), k.distance, 1e-3f) << "health " << k.health;
        EXPECT_NEAR(camera_->getFOV(), k.fov, 1e-2f) << "health " << k.health;
    }
}

TEST_F(KestruneCarCameraTest, TheKillerViewWaitsForTheWreckedOverlaysTime) {
    KestruneCar* c = carAt(Point3D(0, 0, 0));
    ASSERT_NE(c, nullptr);
    camera_->setInitialPosition(ref_ptr<VehicleBase>(c), 0);
    camera_->setCarHealth(0.0f);
    run(10);
    const Point3D killer(30, 80, 0);
    camera_->setKillCamTimerResetTime(3.0f);
    camera_->setKillerCam(true, killer, "Rex");
    ASSERT_TRUE(camera_->getKillCamOverlay());
    EXPECT_EQ(camera_->getKillCamOverlay()->getKillerName(), "Rex");
    EXPECT_TRUE(camera_->getKillCamOverlay()->isWreckedCamShown());
    run(170);
    EXPECT_TRUE(camera_->getKillCamOverlay()->isWreckedCamShown()) << "still within 3 s";
    EXPECT_GT(camera_->GetCameraMatrix().getTrans().dist2(killer), 150.0f) << "still the car's view";
    run(20);
    EXPECT_FALSE(camera_->getKillCamOverlay()->isWreckedCamShown());
    EXPECT_TRUE(camera_->getKillCamOverlay()->isKillCamShown());
    run(1);
    EXPECT_NEAR(camera_->GetCameraMatrix().getTrans().dist2(killer), 100.0f, 1e-2f) << "10 from the killer";
    camera_->setKillerCam(false, killer, "");
    EXPECT_FALSE(camera_->getKillCamOverlay()->isKillCamShown());

    ref_ptr<KestruneCarCamera> atOnce(new KestruneCarCamera());
    atOnce->setInitialPosition(ref_ptr<VehicleBase>(c), 0);
    atOnce->setKillerCam(true, killer, "Rex");
    advance(kFrameMs);
    atOnce->FrameMove(FrameClock::frame());
    EXPECT_NEAR(atOnce->GetCameraMatrix().getTrans().dist2(killer), 100.0f, 1e-2f) << "reset time -1 turns at once";
}

}  // namespace
