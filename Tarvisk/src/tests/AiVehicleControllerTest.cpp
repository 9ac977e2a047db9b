#include <gtest/gtest.h>

#include <win32/win32_crt.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtx/vector_angle.hpp>

#include "Kernel/ByteWriter.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Scene/MessageEngine.h"
#include "Scene/Path3DManager.h"
#include "KestruneCarTestSupport.h"
#include "Tarvisk/players/AiVehicleController.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/VehicleUpdateMessage.h"
#include "Tarvisk/players/ai/AiNodeData.h"
#include "Tarvisk/players/ai/AiStuckWatch.h"
#include "Tarvisk/players/ai/PathEventMessage.h"

namespace {

using kestrune_car_test::CarFixture;

const std::string kYardTrack = std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/levels/yard/track.pth";

// A pose at the position facing along the direction on the ground, as the controller places cars.
matrix_t poseAlong(const Point3D& at, Point3D forward) {
    forward.normalize();
    matrix_t pose;
    pose.m[0] = forward.z;
    pose.m[2] = -forward.x;
    pose.m[8] = forward.x;
    pose.m[10] = forward.z;
    pose.setTrans(at);
    return pose;
}

class AiVehicleControllerTest : public CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        controllers_ = new PlayerControllerManager();
        controller_ = controllers_->findAiVehicleController(true);
        ASSERT_TRUE(controller_->loadPathMap(kYardTrack));
        crt_srand(1);
    }
    void TearDown() override {
        controller_ = ref_ptr<AiVehicleController>();
        controllers_ = ref_ptr<PlayerControllerManager>();
        CarFixture::TearDown();
    }
    // An AI driver with a car at the pose, registered and in that playing state.
    KestruneVehiclePlayer* aiDriver(const matrix_t& pose, int32_t state = GamePlayerDescription::PS_RACING,
                                    const std::string& file = "vehicle/plain.vehicle") {
        KestruneCar* c = car(file, GamePlayerDescription::CT_AI);
        EXPECT_NE(c, nullptr);
        KestruneVehiclePlayer* d = driver(drivers_.size() - 1);
        d->respawnToPose(pose);
        d->setPlayingState(state);
        controllers_->createAiVehicleController(ref_ptr<GamePlayer>(d));
        return d;
    }
    // One engine frame and one controller update.
    void step(float ms = float(kFrameMs)) {
        advance(ms);
        controller_->update(ms);
    }
    void sendPathEvent(const std::vector<std::string>& closed, const std::vector<std::string>& open) {
        ASSERT_NE(msgAccess(), nullptr);
        msgAccess()->sendMessage(new PathEventMessage(closed, open), true);
    }
    ref_ptr<PlayerControllerManager> controllers_;
    ref_ptr<AiVehicleController> controller_;
};

}  // namespace

TEST(AiSteerAngle, StraightAcrossIsZeroAndAlongTheNegativeSidewaysAxisIsTheSmallValue) {
    matrix_t pose;  // sideways +x
    pose.setTrans(Point3D(3, 0, 4));
    EXPECT_EQ(AiVehicleController::calcSteerAngle(pose, Point3D(3, 7, 20)), 0.0f);
    EXPECT_EQ(AiVehicleController::calcSteerAngle(pose, Point3D(-10, 0, 4)), 0.0001f);
    EXPECT_FLOAT_EQ(AiVehicleController::calcSteerAngle(pose, Point3D(10, 0, 4)), 1.5707964f);
    EXPECT_EQ(AiVehicleController::calcSteerAngle(pose, Point3D(3, 5, 4)), 0.0f);  // no ground direction
}

TEST(AiSteerAngle, AgreesWithTheOrientedAngleOnTheGroundPlane) {
    for (float yaw : {0.0f, 0.7f, -2.1f, 3.0f}) {
        // A pose turned about the upward axis: sideways and forward rows stay a right-handed pair.
        matrix_t pose;
        pose.m[0] = std::cos(yaw), pose.m[2] = -std::sin(yaw);
        pose.m[8] = std::sin(yaw), pose.m[10] = std::cos(yaw);
        pose.setTrans(Point3D(1, 2, -3));
        const glm::vec2 forward(pose.m[8], pose.m[10]);
        for (int i = -17; i <= 17; ++i) {
            const float phi = float(i) * 0.09f;  // targets in front, up to 1.53 either way
            const glm::vec2 d = glm::rotate(forward, -phi);
            const Point3D target(1 + 8 * d.x, 5, -3 + 8 * d.y);
            const float expected = -glm::orientedAngle(forward, glm::normalize(d));
            EXPECT_NEAR(AiVehicleController::calcSteerAngle(pose, target), expected, 1e-5f)
                << "yaw " << yaw << " phi " << phi;
        }
    }
}

TEST_F(AiVehicleControllerTest, BeforeTheStartTheEngineRevsInRandomStepsAndNothingElse) {
    KestruneVehiclePlayer* d =
        aiDriver(poseAlong(Point3D(0, 0.5f, -15), Point3D(1, 0, 0)), GamePlayerDescription::PS_COUNTDOWN);
    step(100.0f);  // takes the car's configuration
    uint32_t seed = 5;
    auto draw = [&seed] {
        seed *= 16807u;
        return float(seed & 0x7FFFFFFFu) / 2147483648.0f;
    };
    float motor = 0.0f;
    for (int i = 0; i < 5; ++i) {
        step(100.0f);
        motor += 0.1f * 2.0f * draw();
        if (motor > 1.0f) motor = 0.0f;
        EXPECT_NEAR(d->getCar()->getPhysicModel()->getMotorInput(), motor, 1e-5f) << i;
        EXPECT_EQ(d->getCar()->getPhysicModel()->getSteerInput(), 0.0f);
    }
    // A new controller starts its own generator again.
    ref_ptr<AiVehicleController> other(new AiVehicleController(nullptr));
    uint32_t fresh = 5 * 16807u;
    EXPECT_EQ(other->drawIdleRandom(), float(fresh & 0x7FFFFFFFu) / 2147483648.0f);
}

TEST_F(AiVehicleControllerTest, OneCarSteersByItsAngleWidenedByTheSeparationTerm) {
    // Racing, beside the south straight and turned a little off it.
    KestruneVehiclePlayer* d = aiDriver(poseAlong(Point3D(-2, 0.5f, -13.5f), Point3D(1, 0, 0.3f)));
    step();
    step();
    ref_ptr<AiControlledVehicle> v = controller_->getControlledVehicle(d);
    ASSERT_TRUE(v);
    const AiVehicleConfig& config = *v->config_;
    const float a =
        AiVehicleController::calcSteerAngle(v->getActuatorMatrix(), v->steer_target_) * config.ai_steering_sensitivity;
    const float nearRatio = v->observer_.section_.near_ratio;
    // The car takes its steer input growing to the right, against the angle's sideways axis.
    const float expected = -std::clamp(a * (1.0f + (1.0f - nearRatio) * config.ai_controll_seperation), -1.0f, 1.0f);
    EXPECT_NE(a, 0.0f);
    EXPECT_NEAR(v->last_input_.steer, expected, 1e-6f);
    EXPECT_GT(v->last_input_.motor, 0.0f);
    EXPECT_EQ(v->observer_.section_.from.path, 0);
}

// On a flat ground a racing car set off beside the south straight (z = -15, driven towards +x) and turned
// away from it steers back: its heading turns towards the path and it ends nearer the path than it began.
TEST_F(AiVehicleControllerTest, OnTheGroundACarTurnedAwayFromThePathSteersBackToIt) {
    physx::PxRigidStatic* ground = physx::PxCreateStatic(
        *PhysicEngine::getSDK(), physx::PxTransform(physx::PxVec3(0, -1.0f, 0)), physx::PxBoxGeometry(100, 1, 100),
        *engine_->getPhysicEngine()->getDefaultMaterial()->getPxMaterial());
    PhysicEngine::getScene()->addActor(*ground);
    struct Release {
        physx::PxRigidStatic* actor;
        ~Release() { actor->release(); }
    } release{ground};
    struct Case {
        float z;        // where the car starts across the straight
        float heading;  // the z share of its heading: away from the path
    };
    const Case cases[] = {{-11.0f, 0.35f}, {-19.0f, -0.35f}};
    // The game's sandbox car, whose front wheels steer.
    engine_->addMediaPath(std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/");
    std::vector<KestruneVehiclePlayer*> cars;
    for (const Case& c : cases) {
        cars.push_back(aiDriver(poseAlong(Point3D(-6, 0.6f, c.z), Point3D(1, 0, c.heading)),
                                GamePlayerDescription::PS_RACING, "vehicle_config/sandbox/VehicleConfig.vehicle"));
    }
    for (int frame = 0; frame < 180; ++frame) {  // short of the stuck check's 4 s
        controller_->update(float(kFrameMs));
        frames(1);
    }
    for (size_t i = 0; i < cars.size(); ++i) {
        const matrix_t pose = cars[i]->getCar()->getPhysicModel()->getActorPose();
        const float towards = cases[i].z < -15.0f ? 1.0f : -1.0f;  // the path's side in z
        const float away = std::fabs(cases[i].heading) / std::sqrt(1.0f + cases[i].heading * cases[i].heading);
        EXPECT_GT(pose.getTrans().x, -5.5f) << i;  // it drove on
        EXPECT_LT(std::fabs(pose.getTrans().z + 15.0f), std::fabs(cases[i].z + 15.0f) - 0.5f) << i;
        EXPECT_GT(pose.getForward().z * towards, -away + 0.2f) << i;  // turned back towards the path
    }
}

// Static boxes in the physics scene for one test, released at its end.
class StaticBoxes {
public:
    void add(const physx::PxVec3& centre, const physx::PxVec3& halfExtents) {
        physx::PxRigidStatic* box = physx::PxCreateStatic(
            *PhysicEngine::getSDK(), physx::PxTransform(centre), physx::PxBoxGeometry(halfExtents),
            *engine()->getPhysicEngine()->getDefaultMaterial()->getPxMaterial());
        PhysicEngine::getScene()->addActor(*box);
        boxes_.push_back(box);
    }
    ~StaticBoxes() {
        for (physx::PxRigidStatic* box : boxes_) box->release();
    }

private:
    static GameEngine* engine() { return GameEngine::getGameEngine(); }
    std::vector<physx::PxRigidStatic*> boxes_;
};

// A car driven nose first into a wall across the south straight pushes at it and gains no ground: it backs out
// in reverse, and as the wall still bars the way it is put back on its path. Nothing touches it before it
// reaches the wall.
TEST_F(AiVehicleControllerTest, ACarWithItsNoseInAWallBacksOutAndThenIsPutBack) {
    StaticBoxes boxes;
    boxes.add(physx::PxVec3(0, -1.0f, 0), physx::PxVec3(100, 1, 100));
    boxes.add(physx::PxVec3(4.0f, 2.0f, -15.0f), physx::PxVec3(0.5f, 2.0f, 20.0f));
    engine_->addMediaPath(std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/");
    KestruneVehiclePlayer* d =
        aiDriver(poseAlong(Point3D(-8, 0.6f, -15), Point3D(1, 0, 0)), GamePlayerDescription::PS_RACING,
                 "vehicle_config/sandbox/VehicleConfig.vehicle");
    ref_ptr<AiControlledVehicle> v = controller_->getControlledVehicle(d);
    const float frameSeconds = float(kFrameMs) * 0.001f;
    float t = 0.0f, reachedWall = -1.0f, backOutStart = -1.0f, backOutEnd = -1.0f, putBack = -1.0f;
    float xAtBackOut = 0.0f, xLeastBacking = 0.0f;
    int reverseFrames = 0;
    while (t < 14.0f && putBack < 0.0f) {
        controller_->update(float(kFrameMs));
        frames(1);
        t += frameSeconds;
        const float x = d->getCar()->getPhysicModel()->getActorPose().getTrans().x;
        if (reachedWall < 0.0f && x > 1.0f) reachedWall = t;
        const bool backing = v->progress_watch_.backingOut();
        if (backing && backOutStart < 0.0f) {
            backOutStart = t;
            xAtBackOut = xLeastBacking = x;
        }
        if (backing) {
            // Full reverse, or none while it already backs at a walking pace.
            EXPECT_TRUE(v->last_input_.motor == -1.0f || v->last_input_.motor == 0.0f) << t;
            if (v->last_input_.motor < 0.0f) ++reverseFrames;
            xLeastBacking = std::min(xLeastBacking, x);
        }
        if (!backing && backOutStart >= 0.0f && backOutEnd < 0.0f) backOutEnd = t;
        if (v->respawned_) putBack = t;
    }
    ASSERT_GT(reachedWall, 0.0f) << "the car drove to the wall";
    ASSERT_GT(backOutStart, 0.0f) << "it backed out";
    EXPECT_GE(backOutStart, reachedWall + AiStuckWatch::kStallSeconds - 1.0f);
    EXPECT_LT(backOutStart, reachedWall + AiStuckWatch::kStallSeconds + 1.5f);
    EXPECT_GT(reverseFrames, 0);
    EXPECT_LT(xLeastBacking, xAtBackOut - 0.5f) << "backing out took it away from the wall";
    ASSERT_GT(backOutEnd, 0.0f);
    // Backing out lasts its whole time or ends once the car is 3 m back along its path.
    EXPECT_LE(backOutEnd - backOutStart, AiStuckWatch::kBackOutSeconds + 2.0f * frameSeconds);
    EXPECT_TRUE(backOutEnd - backOutStart >= AiStuckWatch::kBackOutSeconds - 2.0f * frameSeconds ||
                xLeastBacking < xAtBackOut - AiStuckWatch::kBackOutMetres + 0.5f)
        << "backed out " << backOutEnd - backOutStart << " s, " << xAtBackOut - xLeastBacking << " m";
    ASSERT_GT(putBack, backOutEnd) << "put back only after backing out";
    EXPECT_LT(putBack, backOutEnd + AiStuckWatch::kRecoverSeconds + 0.5f);
}

// A car that rolled upright facing away from its line and drove into a barrier beside the south straight, 7 m
// off its line with the barrier reaching to 5.5 m of it, backs out and, gaining ground again, drives back to its
// line at the throttle of a car on it: not at the least throttle of a car far off its line, at which it crept
// back and rolled on backwards from backing out meanwhile. It is back on its line promptly and never put back.
TEST_F(AiVehicleControllerTest, ACarThatGainsGroundAfterBackingOutReturnsToItsLinePromptly) {
    StaticBoxes boxes;
    boxes.add(physx::PxVec3(0, -1.0f, 0), physx::PxVec3(100, 1, 100));
    boxes.add(physx::PxVec3(-1.5f, 2.0f, -24.25f), physx::PxVec3(0.5f, 2.0f, 3.75f));  // z -28 to -20.5
    engine_->addMediaPath(std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/");
    // The near and far distances of the race's circuit: 3 m and 5 m either side of the line.
    for (int i = 0; const AiPath* path = controller_->getPathMap().getPath(i); ++i)
        for (const std::unique_ptr<AiNodeData>& node : path->getNodes()) {
            node->inner_distance_ = 3.0f;
            node->outer_distance_ = 5.0f;
        }
    KestruneVehiclePlayer* d =
        aiDriver(poseAlong(Point3D(-6, 0.6f, -22), Point3D(1, 0, -0.3f)), GamePlayerDescription::PS_RACING,
                 "vehicle_config/sandbox/VehicleConfig.vehicle");
    ref_ptr<AiControlledVehicle> v = controller_->getControlledVehicle(d);
    const float frameSeconds = float(kFrameMs) * 0.001f;
    float t = 0.0f, backOutStart = -1.0f, backOutEnd = -1.0f, onLine = -1.0f;
    float leastRejoinMotor = 1.0f;
    while (t < 16.0f && onLine < 0.0f) {
        controller_->update(float(kFrameMs));
        frames(1);
        t += frameSeconds;
        ASSERT_FALSE(v->respawned_) << "put back at " << t << " s";
        const bool backing = v->progress_watch_.backingOut();
        if (backing && backOutStart < 0.0f) backOutStart = t;
        if (!backing && backOutStart >= 0.0f && backOutEnd < 0.0f) backOutEnd = t;
        if (v->progress_watch_.rejoining()) leastRejoinMotor = std::min(leastRejoinMotor, v->last_input_.motor);
        const Point3D at = d->getCar()->getPhysicModel()->getActorPose().getTrans();
        if (backOutEnd > 0.0f && std::fabs(at.z + 15.0f) < 3.0f && at.x > -1.0f) onLine = t;
    }
    ASSERT_GT(backOutStart, 0.0f) << "it drove into the barrier and backed out";
    ASSERT_GT(backOutEnd, backOutStart);
    ASSERT_GT(onLine, 0.0f) << "back on its line past the barrier";
    EXPECT_LT(onLine - backOutEnd, 3.0f) << "back on its line " << onLine - backOutEnd << " s after backing out";
    EXPECT_GT(leastRejoinMotor, v->config_->ai_min_gas + 0.3f) << "the throttle while rejoining";
    EXPECT_FALSE(v->progress_watch_.rejoining()) << "on its line it drives as usual";
}

// A car held at its start place with its race already running (its playing state racing, as the countdown's end
// sets it a frame before the car is let go) is never backed out nor put back, however long it is held; let go,
// it drives away along its path untouched.
TEST_F(AiVehicleControllerTest, ACarHeldOnTheGridIsNeverTouchedAndLetGoDrivesAway) {
    StaticBoxes boxes;
    boxes.add(physx::PxVec3(0, -1.0f, 0), physx::PxVec3(100, 1, 100));
    engine_->addMediaPath(std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/");
    KestruneVehiclePlayer* d =
        aiDriver(poseAlong(Point3D(-8, 0.6f, -15), Point3D(1, 0, 0)), GamePlayerDescription::PS_RACING,
                 "vehicle_config/sandbox/VehicleConfig.vehicle");
    d->getCar()->setFixedPose(true);
    ref_ptr<AiControlledVehicle> v = controller_->getControlledVehicle(d);
    const int heldFrames = int(std::lround(8000.0 / kFrameMs));
    for (int frame = 0; frame < heldFrames + 150; ++frame) {
        if (frame == heldFrames) d->getCar()->setFixedPose(false);
        controller_->update(float(kFrameMs));
        frames(1);
        ASSERT_FALSE(v->respawned_) << frame;
        ASSERT_FALSE(v->progress_watch_.backingOut()) << frame;
        if (frame > 1) {
            ASSERT_GT(v->last_input_.motor, 0.0f) << frame;
        }
    }
    EXPECT_GT(d->getCar()->getPhysicModel()->getActorPose().getTrans().x, -4.0f) << "it drove away";
}

TEST_F(AiVehicleControllerTest, AStandingCarIsResetAfterFourSecondsAndOneBelowTheGroundAtOnce) {
    KestruneVehiclePlayer* d = aiDriver(poseAlong(Point3D(0, 0.5f, -15), Point3D(1, 0, 0)));
    step();  // configuration
    ref_ptr<AiControlledVehicle> v = controller_->getControlledVehicle(d);
    int resetAt = -1;
    float accumulated = 0.0f;
    for (int frame = 1; frame <= 260 && resetAt < 0; ++frame) {
        const float before = v->stuck_time_;
        step();
        if (before > 0.0f && v->stuck_time_ == 0.0f) resetAt = frame;
        if (resetAt < 0) accumulated = v->stuck_time_;
    }
    ASSERT_GT(resetAt, 0);
    EXPECT_GT(accumulated + float(kFrameMs), 4000.0f);
    EXPECT_LE(accumulated, 4000.0f);
    EXPECT_TRUE(v->respawned_);

    d->respawnToPose(poseAlong(Point3D(15, -2.0f, 0), Point3D(0, 0, 1)));
    step();
    EXPECT_GE(v->getActuatorPosition().y, 0.0f);
    EXPECT_EQ(v->stuck_time_, 0.0f);
}

TEST_F(AiVehicleControllerTest, AMovingCarIsNeverStuck) {
    KestruneVehiclePlayer* d = aiDriver(poseAlong(Point3D(0, 0.5f, -15), Point3D(1, 0, 0)));
    step();
    ref_ptr<AiControlledVehicle> v = controller_->getControlledVehicle(d);
    for (int frame = 0; frame < 180; ++frame) {  // short of the stuck check's 4 s
        // 1.2 units a second along the straight.
        d->respawnToPose(poseAlong(Point3D(-6.0f + float(frame) * 0.02f, 0.5f, -15), Point3D(1, 0, 0)));
        step();
        ASSERT_FALSE(v->respawned_) << frame;
    }
    EXPECT_EQ(v->stuck_time_, 0.0f);
}

TEST_F(AiVehicleControllerTest, TheClosestPathSearchFallsBackToAllPathsAndThenTheNearestBox) {
    matrix_t pose;
    // The yard's middle lies on the closed shortcut only: the loop round it is taken.
    ASSERT_TRUE(controller_->calculateClosestPathPose(Point3D(0, 0, 0), pose));
    const Point3D onLoop = pose.getTrans();
    EXPECT_GE(std::max(std::fabs(onLoop.x), std::fabs(onLoop.z)), 13.0f);
    // Far outside every box: the nearest box's path, at its nearest point.
    ASSERT_TRUE(controller_->calculateClosestPathPose(Point3D(200, 0, 200), pose));
    EXPECT_NEAR(pose.getTrans().x, 13.0f, 1e-3f);
    EXPECT_NEAR(pose.getTrans().z, 13.0f, 1e-3f);
    EXPECT_FLOAT_EQ(pose.m[5], 1.0f);
    // A level event opens the shortcut in the controller's own map.
    sendPathEvent({}, {"shortcut"});
    ASSERT_TRUE(controller_->calculateClosestPathPose(Point3D(0.5f, 0, 2), pose));
    EXPECT_NEAR(pose.getTrans().x, 0.0f, 1e-4f);
    EXPECT_NEAR(pose.getTrans().z, 2.0f, 1e-4f);
    EXPECT_NEAR(pose.m[10], 1.0f, 1e-5f);  // along the shortcut, northwards
}

TEST_F(AiVehicleControllerTest, APathPoseIsARotationACarCanStandIn) {
    matrix_t pose;
    ASSERT_TRUE(controller_->calculateClosestPathPose(Point3D(0, 0, -16), pose));  // the south straight, eastwards
    const Point3D side(pose.m[0], pose.m[1], pose.m[2]), up(pose.m[4], pose.m[5], pose.m[6]),
        forward(pose.m[8], pose.m[9], pose.m[10]);
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    // Right-handed as the identity is: sideways is up across forward.
    const Point3D expectedSide(up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
                               up.x * forward.y - up.y * forward.x);
    EXPECT_NEAR((side - expectedSide).mag(), 0.0f, 1e-5f);
    KestruneVehiclePlayer* d = aiDriver(pose);
    const matrix_t held = d->getCar()->getPhysicModel()->getActorPose();
    EXPECT_NEAR(held.m[8], 1.0f, 1e-4f) << "the car faces along the path";
    EXPECT_NEAR(held.m[0], side.x, 1e-4f);
    EXPECT_NEAR(held.m[2], side.z, 1e-4f);
}

TEST_F(AiVehicleControllerTest, ALostCarWaitsWithALightHandbrakeUntilARespawnSearchesAgain) {
    sendPathEvent({"loop", "shortcut"}, {});
    KestruneVehiclePlayer* d = aiDriver(poseAlong(Point3D(0, 0.5f, -15), Point3D(1, 0, 0)));
    step();
    step();
    ref_ptr<AiControlledVehicle> v = controller_->getControlledVehicle(d);
    EXPECT_TRUE(v->lost_);
    step();
    EXPECT_EQ(v->last_input_.handbrake, 0.2f);
    EXPECT_EQ(v->last_input_.motor, 0.0f);
    sendPathEvent({}, {"loop"});
    step();
    EXPECT_TRUE(v->lost_);  // nothing but a reset ends it
    controller_->notifyPlayerRespawned(d);
    step();
    EXPECT_FALSE(v->lost_);
    EXPECT_EQ(v->last_input_.handbrake, 0.0f);
    EXPECT_GT(v->last_input_.motor, 0.0f);
    EXPECT_TRUE(v->observer_.section_.from.valid);
}

TEST_F(AiVehicleControllerTest, CarsFromTheEleventhOnKeepADistanceScaleOfATenth) {
    for (int i = 0; i < 12; ++i) aiDriver(poseAlong(Point3D(-10.0f + float(i) * 1.5f, 0.5f, -15), Point3D(1, 0, 0)));
    step();
    step();
    ASSERT_EQ(controller_->getVehicles().size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        const float scale = controller_->getVehicles()[i]->observer_.distance_scale_;
        EXPECT_FLOAT_EQ(scale, std::max(1.0f - 0.1f * float(i), 0.1f)) << i;
        EXPECT_GT(scale, 0.0f);
    }
}

TEST_F(AiVehicleControllerTest, AboveTheThresholdTheMotorIsHeldAndTheRestBecomesOverdriveEachFrameAfresh) {
    KestruneVehiclePlayer* d = aiDriver(poseAlong(Point3D(0, 0.5f, -15), Point3D(1, 0, 0)));
    step();
    ref_ptr<AiControlledVehicle> v = controller_->getControlledVehicle(d);
    Settings tuning;
    tuning.set("ai_overdrive_threshold_", 0.5f);
    v->config_ = new AiVehicleConfig(tuning);
    v->observer_.config_ = v->config_;
    for (int i = 0; i < 10; ++i) step();
    EXPECT_GT(v->last_input_.overdrive, 0.0f);
    EXPECT_NEAR(d->getCar()->getPhysicModel()->getMotorOverdrive(), v->last_input_.overdrive, 1e-6f);
    EXPECT_EQ(v->last_input_.motor, 0.5f);
}

// A fork: "main" runs east and goes on into "north" or "south", which start at the same point.
class AiNextPathTest : public AiVehicleControllerTest {
protected:
    std::string writeFork(int32_t southMask) {
        Path3DManager manager;
        auto add = [&](const std::string& name, std::vector<Point3D> points, std::vector<uint32_t> next, int32_t mask) {
            manager.createPath(name);
            ref_ptr<Path> path = manager.getPath(name);
            AiPathData data;
            data.next_paths_ = next;
            data.ai_mask_ = mask;
            ByteWriter record;
            data.serialize(record);
            path->setUserDataSize(record.getBufferSize());
            char* bytes = new char[size_t(record.getBufferSize())];
            std::memcpy(bytes, record.getBuffer(), size_t(record.getBufferSize()));
            path->addUserData(bytes);
            for (const Point3D& p : points) path->addControlPoint(p, 0.0f, "");
        };
        // Names sort as the indices: main 0, north 1, south 2.
        add("a_main", {Point3D(0, 0, 0), Point3D(10, 0, 0)}, {1, 2}, 1);
        add("b_north", {Point3D(10, 0, 0), Point3D(20, 0, 5)}, {}, 1);
        add("c_south", {Point3D(10, 0, 0), Point3D(20, 0, -5)}, {}, southMask);
        const std::string file = (folder_.root() / "fork.pth").string();
        EXPECT_TRUE(manager.writePath3DFile(file));
        return file;
    }
    // The path an observer past the end of "main" goes on into.
    int32_t nextPathFor(int32_t biasChannel, unsigned seed) {
        Settings tuning;
        tuning.set("path_biass_channel_", biasChannel);
        PathObserver observer;
        observer.config_ = new AiVehicleConfig(tuning);
        observer.section_.from = KestruneCarIndexedTrackPosition{true, 0, 0};
        observer.section_.to = KestruneCarIndexedTrackPosition{true, 0, 1};
        observer.position_ = observer.projected_position_ = Point3D(10.5f, 0, 0);
        // Seeds far apart: the runtime's first draw after a small seed is always small.
        crt_srand(seed * 4099u);
        controller_->registerPathObserver(&observer);
        controller_->update(float(kFrameMs));
        controller_->unregisterPathObserver(&observer);
        EXPECT_EQ(observer.section_.from.path, 0);
        EXPECT_EQ(observer.section_.from.node, 1);
        return observer.section_.to.path;
    }
};

TEST_F(AiNextPathTest, TheBiasChannelOutweighsTheRandomShareAndTheDrawsRepeatPerSeed) {
    ASSERT_TRUE(controller_->loadPathMap(writeFork(1 | (1 << 3))));
    std::set<int32_t> unbiased, biased;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        const int32_t free = nextPathFor(-1, seed);
        EXPECT_EQ(nextPathFor(-1, seed), free) << seed;  // the C runtime's draws for the seed
        unbiased.insert(free);
        biased.insert(nextPathFor(0, seed));
    }
    EXPECT_EQ(unbiased, (std::set<int32_t>{1, 2}));
    EXPECT_EQ(biased, (std::set<int32_t>{2}));
    // Bit 3 + channel: channel 1 finds no bias on "south".
    std::set<int32_t> otherChannel;
    for (unsigned seed = 1; seed <= 24; ++seed) otherChannel.insert(nextPathFor(1, seed));
    EXPECT_EQ(otherChannel, (std::set<int32_t>{1, 2}));
}

TEST_F(AiVehicleControllerTest, EachDrivenFrameSendsTheCarsStateToThePeers) {
    LoopbackTransport transport;
    NetworkEntity local(&transport, 1), peer(&transport, 2);
    ASSERT_EQ(NetworkEntity::getInstance(), &local);
    ASSERT_TRUE(peer.registerMessageType(new VehicleUpdateMessage(), true));
    struct Got : UserNetworkListener {
        std::vector<VehicleUpdatePayload> updates;
        void onNetworkMessage(NetworkMessage* message) override {
            if (auto* update = dynamic_cast<VehicleUpdateMessage*>(message)) updates.push_back(update->getPayload());
        }
    } got;
    peer.addUserListener(&got);
    KestruneVehiclePlayer* d = aiDriver(poseAlong(Point3D(-2, 0.5f, -13.5f), Point3D(1, 0, 0)));
    step();  // configuration only: nothing sent
    peer.FrameMove();
    EXPECT_TRUE(got.updates.empty());
    step();
    peer.FrameMove();
    ASSERT_EQ(got.updates.size(), 1u);
    ref_ptr<AiControlledVehicle> v = controller_->getControlledVehicle(d);
    EXPECT_TRUE(got.updates[0].player_id == d->getPlayerID());
    EXPECT_EQ(got.updates[0].motor, v->last_input_.motor);
    EXPECT_EQ(got.updates[0].steer, v->last_input_.steer);
    EXPECT_EQ(got.updates[0].anglefire, 0.0f);
    EXPECT_NEAR(got.updates[0].pose.getTrans().x, v->getActuatorPosition().x, 1e-5f);
    peer.removeUserListener(&got);
}

// The target a driven observer steers at lies ahead of it on the segment it drives, also past the loop's last
// point, where the segment runs on to the loop's first point: the yard's loop closes in its south-west bend.
TEST_F(AiVehicleControllerTest, TheTargetLiesAheadOnTheSegmentAlsoRoundTheLoopsClosingBend) {
    struct Case {
        int32_t from;      // the loop's segment the observer starts on
        Point3D at;        // where it stands, on the ground
        int32_t nextFrom;  // the segment it drives once updated
        int32_t nextTo;
    };
    const Case cases[] = {
        {3, Point3D(15, 0, -2), 3, 4},            // the east straight
        {10, Point3D(-12.5f, 0, -13.3f), 11, 0},  // just past the south-west bend, the loop's last point
    };
    const Path* loop = controller_->getPathMap().getPath(0)->getPath().get();
    for (const Case& c : cases) {
        PathObserver observer;
        observer.section_.from = KestruneCarIndexedTrackPosition{true, 0, c.from};
        observer.section_.to = KestruneCarIndexedTrackPosition{true, 0, c.from + 1};
        observer.position_ = observer.projected_position_ = c.at;
        controller_->registerPathObserver(&observer);
        controller_->update(float(kFrameMs));
        controller_->update(float(kFrameMs));
        controller_->unregisterPathObserver(&observer);
        ASSERT_EQ(observer.section_.from.node, c.nextFrom) << c.from;
        ASSERT_EQ(observer.section_.to.path, 0) << c.from;
        ASSERT_EQ(observer.section_.to.node, c.nextTo) << c.from;
        const Point3D a = loop->getControlPoint(c.nextFrom), b = loop->getControlPoint(c.nextTo);
        Point3D along = b - a;
        along.normalize();
        const Point3D target = observer.path_target_;
        const Point3D across = (target - a) - along * (target - a).dot(along);
        EXPECT_LT(across.mag(), 0.5f) << c.from;                              // on the segment
        EXPECT_GT((target - c.at).dot(along), 0.5f) << c.from;                // ahead of the observer
        EXPECT_LT((target - a).dot(along), (b - a).mag() + 1e-3f) << c.from;  // not past its end
    }
}
