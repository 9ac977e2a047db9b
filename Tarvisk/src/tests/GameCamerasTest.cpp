// The game's turret, satellite, event-finished and spline-follow cameras, on
// a headless engine with a physics scene and a scripted frame time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "Asset/AttachedComponents.h"
#include "Kernel/ByteWriter.h"
#include "Scene/FrameClock.h"
#include "Scene/MessageEngine.h"
#include "Scene/MessageSubscriber.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/cameras/CamSplineDataRW.h"
#include "Tarvisk/cameras/CamSplineFollow.h"
#include "Tarvisk/cameras/CamSplineFollowMessages.h"
#include "Tarvisk/cameras/EventFinishedCamera.h"
#include "Tarvisk/cameras/GameCameraSupport.h"
#include "Tarvisk/cameras/HWTurretCamera.h"
#include "Tarvisk/cameras/KestruneTurretCamera.h"
#include "Tarvisk/cameras/SatelliteCamera.h"
#include "Tarvisk/events/RaceTrack.h"
#include "Tarvisk/players/GamePlayerManager.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretWeapon.h"
#include "WeaponFixture.h"

namespace {

using weapon_test::WeaponFixture;

// Base for the camera tests: it resets the shared random generator, sets a 30 ms frame and keeps
// the turrets a test creates alive. Tests set the frame time with frame(), call FrameMove with the
// current frame and compare the resulting pose and lens. A frame time stays in force until the
// next frame() call, so loops of FrameMove repeat the same step. The spline tests further down
// build on this class and also listen to the camera's messages.
class GameCameraTest : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        // The generator is static, so without the reset a test's draws would depend on the tests
        // that ran before it.
        GameCamera::resetRandom();
        frame(30.0);
    }
    void TearDown() override {
        // The turrets must go before the base fixture takes down the engine and physics scene they
        // were created in.
        turrets_.clear();
        WeaponFixture::TearDown();
    }
    // Returns a plain pointer; the reference stored in turrets_ owns the turret until TearDown, so
    // tests need not hold one themselves.
    Turret* turret() {
        turrets_.push_back(ref_ptr<Turret>(new Turret()));
        return turrets_.back().get();
    }
    static void expectNear(const Point3D& a, const Point3D& b, float tolerance, const char* what) {
        EXPECT_NEAR(a.x, b.x, tolerance) << what;
        EXPECT_NEAR(a.y, b.y, tolerance) << what;
        EXPECT_NEAR(a.z, b.z, tolerance) << what;
    }
    std::vector<ref_ptr<Turret>> turrets_;
};

// ---------------------------------------------------------------- shared generator

TEST(GameCameraRandom, DrawsFollowTheMultiplierSequenceFromFive) {
    GameCamera::resetRandom();
    uint32_t state = 5;
    for (int i = 0; i < 5; ++i) {
        // The product wraps at 32 bits and the whole state is carried on; the sign bit is masked
        // off just for the result. First draw: 5 * 16807 = 84035, divided by 2^31 is about
        // 0.00004, which maps to about -1.49988 in the range -1.5 to 1.5.
        state *= 16807u;
        const float expected = static_cast<float>(state & 0x7fffffffu) / 2147483648.0f * 3.0f - 1.5f;
        EXPECT_FLOAT_EQ(GameCamera::random(-1.5f, 1.5f), expected) << "draw " << i;
    }
    EXPECT_EQ(GameCamera::randomState(), state);
}

// ---------------------------------------------------------------- turret cameras

TEST_F(GameCameraTest, TheTurretCameraTakesTheOtherCamerasPoseAndStaysThere) {
    ref_ptr<KestruneTurretCamera> from(new KestruneTurretCamera(0));
    from->LookAt(Point3D(1, 2, 3), Point3D(1, 2, 10));
    ref_ptr<KestruneTurretCamera> camera(new KestruneTurretCamera(2));
    EXPECT_FLOAT_EQ(camera->getFOV(), 40.0f);
    EXPECT_FLOAT_EQ(camera->getNearPlane(), 0.3f);
    // The second argument works as a flag through its y: at 0 the camera takes over the other
    // camera's position and the third argument is ignored.
    camera->Initialize(from.get(), Point3D(0, 0, 0), Point3D(9, 9, 9));
    expectNear(camera->getPosition(), Point3D(1, 2, 3), 1e-6f, "flag.y 0 keeps the position");
    EXPECT_FLOAT_EQ(camera->getNearPlane(), 0.5f);
    camera->Initialize(from.get(), Point3D(0, 1, 0), Point3D(9, 8, 7));
    expectNear(camera->getPosition(), Point3D(9, 8, 7), 1e-6f, "flag.y above 0 moves it");
    camera->FrameMove(FrameClock::frame());
    expectNear(camera->getPosition(), Point3D(9, 8, 7), 1e-6f, "the frame leaves the view");
    camera->applyCameraShake(Point3D(3, 0, 0));
    // The shake (3, 0, 0) counts by its direction alone: its unit vector times -2 is the starting
    // velocity, and 0.01 s of it gives -0.02.
    expectNear(camera->calculateCameraShakePos(0.01f), Point3D(-0.02f, 0, 0), 1e-6f, "impulse -2 along the unit");
    frame(10.0);
    // The 10 ms frame is below the lower limit, so the limit is what comes back.
    EXPECT_FLOAT_EQ(camera->getCurrentGameTime(), 33.3f) << "at least 33.3 ms";
}

TEST_F(GameCameraTest, FullZoomNarrowsTheShootersViewToFiveDegrees) {
    ref_ptr<HWTurretCamera> camera(new HWTurretCamera());
    const struct {
        float zoom;
        float fov;
    } cases[] = {{0.0f, 40.0f}, {0.5f, 22.5f}, {1.0f, 5.0f}};
    // The field of view falls linearly by the zoom range of 35: 40 - 0.5 * 35 = 22.5, and 40 - 35
    // = 5 at full zoom.
    for (const auto& c : cases) {
        camera->setZoom(c.zoom);
        EXPECT_FLOAT_EQ(camera->getFOV(), c.fov) << "zoom " << c.zoom;
    }
    camera->resetZoom();
    EXPECT_FLOAT_EQ(camera->getFOV(), 40.0f);
}

TEST_F(GameCameraTest, OnlyACameraComponentBoundToANodeSetsTheShootersLens) {
    Turret* t = turret();
    ref_ptr<AttachedCamera> attached(new AttachedCamera());
    attached->fov_ = 55.0f;
    attached->zoom_scale_ = 12.0f;
    // The component already hangs on the weapon here but has no mesh index yet, so its 55 and 12
    // must have no effect on the first frame.
    t->getCurrentWeapon()->weapon_camera_ = attached;
    ref_ptr<HWTurretCamera> camera(new HWTurretCamera());
    camera->setTarget(t);
    camera->setZoom(1.0f);
    camera->FrameMove(FrameClock::frame());
    EXPECT_FLOAT_EQ(camera->getFOV(), 5.0f) << "an unbound component keeps the camera's own lens";
    EXPECT_FLOAT_EQ(camera->getZoomRange(), 35.0f);
    // A mesh index of 0 is a valid binding, so the camera must not treat zero as unbound.
    attached->mesh_index_ = 0;
    camera->FrameMove(FrameClock::frame());
    // The zoom was still 1 when the lens changed. Getting the full 55 and not 43 shows that taking
    // over a new lens also clears the zoom.
    EXPECT_FLOAT_EQ(camera->getFOV(), 55.0f);
    EXPECT_FLOAT_EQ(camera->getBaseFov(), 55.0f);
    EXPECT_FLOAT_EQ(camera->getZoomRange(), 12.0f);
    camera->setZoom(1.0f);
    camera->FrameMove(FrameClock::frame());
    // 55 - 1 * 12 = 43. The zoom is cleared on a change of lens, not on each frame with a bound
    // component; otherwise 55 would come back here.
    EXPECT_FLOAT_EQ(camera->getFOV(), 43.0f) << "the zoom lasts while the component's lens is unchanged";
}

TEST_F(GameCameraTest, TheShootersCameraLooksAlongTheTurretsAimAndSwingsBackAfterAHit) {
    Turret* t = turret();
    matrix_t pose;
    pose.setTrans(Point3D(4, 2, 1));
    t->setCameraPose(pose);
    ref_ptr<HWTurretCamera> camera(new HWTurretCamera());
    camera->setTarget(t);
    camera->FrameMove(FrameClock::frame());
    expectNear(camera->getPosition(), Point3D(4, 2, 1), 1e-5f, "eye at the camera pose");
    // Looking toward -sideways: the camera's stored forward row points the other way.
    expectNear(camera->GetCameraMatrix().getForward(), Point3D(1, 0, 0), 1e-5f, "looks along -x");

    camera->applyCameraShake(Point3D(1, 0, 0));
    float lowest = 0.0f;
    // Sixty frames of a sixtieth of a second make one second, long enough for the swing to die
    // away. The lowest point is recorded on the way, since the end position alone would not show
    // that the eye had moved.
    for (int i = 0; i < 60; ++i) {
        frame(1000.0 / 60.0);
        camera->FrameMove(FrameClock::frame());
        lowest = std::min(lowest, camera->getPosition().x - 4.0f);
    }
    EXPECT_LT(lowest, -0.01f) << "the eye first swings toward -x";
    EXPECT_NEAR(camera->getPosition().x, 4.0f, 1e-4f) << "and comes back to the turret";
}

// ---------------------------------------------------------------- satellite

TEST_F(GameCameraTest, TheSatelliteFrameMovesSevenPercentPerThirtyMilliseconds) {
    ref_ptr<SatelliteCamera> camera(new SatelliteCamera());
    matrix_t start;
    camera->initFromRaceTrack(&start, nullptr);
    EXPECT_FALSE(camera->getPath()) << "no track, no path";
    camera->followed_pose_.setTrans(Point3D(10, 0, 0));
    camera->FrameMove(FrameClock::frame());
    // One 30 ms frame leaves 0.93 of the distance, so of 10 units 0.7 are covered.
    expectNear(camera->getSmoothedFrame().getTrans(), Point3D(0.7f, 0, 0), 1e-5f, "7 % of the way");
    EXPECT_FLOAT_EQ(camera->getFOV(), 40.0f);

    // A second camera is needed because the first has already moved off the origin, and the
    // expected value below counts from there.
    ref_ptr<SatelliteCamera> slow(new SatelliteCamera());
    slow->initFromRaceTrack(&start, nullptr);
    slow->followed_pose_.setTrans(Point3D(10, 0, 0));
    frame(1000.0);
    slow->FrameMove(FrameClock::frame());
    // The engine hands out at most 128 ms a frame, under the blend's own 320 ms cap.
    const float kept = std::pow(0.93f, 128.0f / 30.0f);
    // The share kept is 0.93 to the power of the frame time over 30 ms. With 128 ms that is about
    // 0.734, so the camera covers about 2.66 of the 10 units.
    EXPECT_NEAR(slow->getSmoothedFrame().getTrans().x, 10.0f * (1.0f - kept), 1e-4f) << "a long frame";
}

TEST_F(GameCameraTest, TheSatelliteRidesThePathThroughTheGateCentresAndRisesWithSpeed) {
    RaceTrack track;
    for (int i = 0; i < 5; ++i) {
        RaceGate gate;
        // The posts stand at x -4 and 4, so the gate centres lie at (0, 1, 0), (0, 1, 20) and so
        // on up to z 80.
        gate.first_post_ = Point3D(-4, 1, 20.0f * i);
        gate.second_post_ = Point3D(4, 1, 20.0f * i);
        track.getAllRaceGates().push_back(gate);
    }
    ref_ptr<SatelliteCamera> camera(new SatelliteCamera());
    matrix_t start;
    camera->initFromRaceTrack(&start, &track);
    ASSERT_TRUE(camera->getPath());
    EXPECT_EQ(camera->getPath()->getNumControlPoints(), 5);
    EXPECT_EQ(camera->getPath()->getControlPoint(2).y, 1.0f) << "control points at the gate centres";

    // This is the centre of the third gate, so the nearest place on the path is known exactly.
    camera->followed_pose_.setTrans(Point3D(0, 1, 40));
    // After 300 frames the share of the distance left is 0.93^300, far below the tolerance, so the
    // smoothed frame can be compared with its goal.
    for (int i = 0; i < 300; ++i) camera->FrameMove(FrameClock::frame());
    expectNear(camera->getSmoothedFrame().getTrans(), Point3D(0, 1, 40), 1e-3f, "a still car: on the path point");
    // The path point is at height 1, and 1 + 34 = 35.
    EXPECT_NEAR(camera->getPosition().y, 35.0f, 1e-2f) << "the eye 34 above";
    expectNear(camera->getTarget(), Point3D(0, 1.5f, 48), 1e-2f, "it looks 8 ahead and 0.5 up");
    expectNear((camera->getTarget() - camera->getPosition()).getNormalized(), -camera->GetCameraMatrix().getForward(),
               1e-4f, "the target lies on the view");

    camera->followed_velocity_ = Point3D(0, 0, 20);
    camera->followed_pose_.setTrans(Point3D(0, 1, 34));
    for (int i = 0; i < 300; ++i) camera->FrameMove(FrameClock::frame());
    // All the control points are at height 1, so the height does not depend on where along the
    // path the car is: 1 + 20 = 21.
    EXPECT_NEAR(camera->getSmoothedFrame().getTrans().y, 21.0f, 1e-2f) << "20 units per second lift it by 20";
}

// ---------------------------------------------------------------- event finished

TEST_F(GameCameraTest, WithoutViewpointsTheFinishedEventStaysOnTheCarAndRestartsItsClock) {
    ref_ptr<GamePlayerManager> players(new GamePlayerManager());
    ref_ptr<EventFinishedCamera> camera(new EventFinishedCamera());
    camera->setPlayerManager(players.get());
    frame(100.0);
    // 100 frames of 100 ms bring the clock to exactly 10 s, which is not yet past the limit; the
    // frame after the loop is.
    for (int i = 0; i < 100; ++i) camera->FrameMove(FrameClock::frame());
    EXPECT_FLOAT_EQ(camera->getViewTime(), 10000.0f);
    camera->FrameMove(FrameClock::frame());
    EXPECT_EQ(camera->getMode(), EventFinishedCamera::MODE_CAR);
    EXPECT_FLOAT_EQ(camera->getViewTime(), 0.0f) << "past 10 s the clock starts again";
    EXPECT_FLOAT_EQ(camera->getFOV(), 40.0f);
    expectNear(camera->getPosition(), Point3D(2, 1, 5.5f), 1e-5f, "the eye offset in the focus pose");
}

TEST_F(GameCameraTest, TheFinishedEventsEyeComesOutOfACarStandingWhereItWouldBe) {
    // Another car across the eye's place ahead of the followed one (the focus pose is the origin's here).
    ref_ptr<GamePlayerManager> players(new GamePlayerManager());
    ref_ptr<EventFinishedCamera> camera(new EventFinishedCamera());
    camera->setPlayerManager(players.get());
    // The box spans x 1.3 to 3.3, y 0.1 to 1.5 and z 3.8 to 8.2, so the usual eye place (2, 1,
    // 5.5) lies inside it.
    const Point3D carAt(2.3f, 0.8f, 6.0f);
    const physx::PxBoxGeometry carBox(1.0f, 0.7f, 2.2f);
    body(carBox, carAt);
    frame(33.3);
    camera->FrameMove(FrameClock::frame());
    const Point3D eye = camera->getPosition();
    const Point3D focus(-0.6f, 0.5f, 0.0f);
    // How far the eye is from the box.
    const Point3D outside(std::max(std::fabs(eye.x - carAt.x) - carBox.halfExtents.x, 0.0f),
                          std::max(std::fabs(eye.y - carAt.y) - carBox.halfExtents.y, 0.0f),
                          std::max(std::fabs(eye.z - carAt.z) - carBox.halfExtents.z, 0.0f));
    // The two limits together pin the eye to the clearance distance, so neither staying in the box
    // nor pulling in too far passes.
    EXPECT_GT(outside.mag(), GameCamera::kEyeClearance - 0.01f) << "the eye stays clear of the other car";
    EXPECT_LT(outside.mag(), GameCamera::kEyeClearance + 0.02f) << "and comes no nearer the focus than needed";
    // The ground rule alone would set it on the other car's roof, 0.1 above it, where the lens cuts into it.
    EXPECT_LT((eye - focus).mag(), (Point3D(2, 1, 5.5f) - focus).mag() - 1.0f) << "in front of the car";
}

TEST_F(GameCameraTest, TheTourTakesTheEarlierOfTwoEqualViewpointsAndNarrowsWithDistance) {
    ref_ptr<EventFinishedCamera> camera(new EventFinishedCamera());
    // The look-ahead point is the focus point (-0.6, 0.5, 0) plus 60 forward.
    const Point3D focus(-0.6f, 0.5f, 0.0f);
    // Both 100 from the look-ahead point and from the focus point.
    const float side = std::sqrt(100.0f * 100.0f - 30.0f * 30.0f);
    // The third viewpoint is 300 from the look-ahead point, so it must lose to the two equal ones.
    camera->viewpoints_ = {focus + Point3D(side, 0, 30), focus + Point3D(-side, 0, 30), focus + Point3D(0, 300, 60)};
    frame(100.0);
    // One frame more than 100 takes the clock past 10 s, and with viewpoints present the camera
    // then changes to the tour. The viewpoint itself is chosen on the frame after that.
    for (int i = 0; i <= 100; ++i) camera->FrameMove(FrameClock::frame());
    ASSERT_EQ(camera->getMode(), EventFinishedCamera::MODE_TOUR);
    camera->FrameMove(FrameClock::frame());
    expectNear(camera->getCurrentViewpoint(), focus + Point3D(side, 0, 30), 1e-4f, "equal distances: the first");
    // The distance is 100, so 50 / (0.15 * 10 + 1) = 50 / 2.5 = 20.
    EXPECT_NEAR(camera->getFOV(), 20.0f, 1e-3f) << "50 / (0.15 * sqrt(100) + 1)";
}

TEST_F(GameCameraTest, AViewpointBlockedForMoreThanASecondIsPickedAnew) {
    ref_ptr<EventFinishedCamera> camera(new EventFinishedCamera());
    const Point3D focus(-0.6f, 0.5f, 0.0f);
    camera->viewpoints_ = {focus + Point3D(0, 0, 40)};
    // A thin wall halfway between the focus and the single viewpoint, which blocks the line of
    // sight for the whole test.
    body(physx::PxBoxGeometry(5, 5, 0.1f), focus + Point3D(0, 0, 20), false);
    frame(100.0);
    for (int i = 0; i <= 100; ++i) camera->FrameMove(FrameClock::frame());
    ASSERT_EQ(camera->getMode(), EventFinishedCamera::MODE_TOUR);
    camera->FrameMove(FrameClock::frame());
    EXPECT_FLOAT_EQ(camera->getViewpointTimer(), 0.0f) << "picked on the tour's first frame";
    // The frame that picked the viewpoint already counted as blocked, so nine more make 10 * 100
    // ms = 1000 ms. That is the limit itself, and the limit must be exceeded.
    for (int i = 0; i < 9; ++i) camera->FrameMove(FrameClock::frame());
    EXPECT_FLOAT_EQ(camera->getBlockedTime(), 1000.0f);
    camera->FrameMove(FrameClock::frame());
    EXPECT_FLOAT_EQ(camera->getBlockedTime(), 0.0f) << "past one second";
    EXPECT_FLOAT_EQ(camera->getViewpointTimer(), 3500.0f) << "so the next frame picks again";
    // Picking resets the timer, so a 0 here is the sign that a choice was made even though the
    // single viewpoint is chosen again.
    camera->FrameMove(FrameClock::frame());
    EXPECT_FLOAT_EQ(camera->getViewpointTimer(), 0.0f);
    expectNear(camera->getCurrentViewpoint(), focus + Point3D(0, 0, 40), 1e-5f, "which may be the same one");
}

// ---------------------------------------------------------------- spline follow

class SplineFollowTest : public GameCameraTest, public MessageSubscriber {
protected:
    void SetUp() override {
        GameCameraTest::SetUp();
        // A failure here skips the test body, but TearDown still runs, which is why TearDown
        // checks msgAccess() before using it.
        ASSERT_NE(msgAccess(), nullptr);
        msgAccess()->addSubscriber(this);
        camera_ = new CamSplineFollow();
    }
    void TearDown() override {
        // The message engine must drop this object before it is destroyed, or a later dispatch
        // would call into a dead fixture.
        if (msgAccess()) msgAccess()->removeSubscriber(this);
        camera_ = ref_ptr<CamSplineFollow>();
        GameCameraTest::TearDown();
    }
    // Turns the four camera messages into short text lines so a test can compare order and content
    // in one go. Other message types are ignored.
    void onMessage(GSMessage* message) override {
        if (auto* passed = dynamic_cast<CamSplineFollowNodePassedMessage*>(message)) {
            log_.push_back("passed " + std::to_string(passed->segment_));
        } else if (dynamic_cast<CamSplineFollowFinishedTransitionMessage*>(message)) {
            log_.push_back("finished");
        } else if (auto* load = dynamic_cast<CamSplineFollowLoadHUDMessage*>(message)) {
            log_.push_back("load " + load->movie_);
        } else if (auto* call = dynamic_cast<CamSplineFollowCallHUDMessageMessage*>(message)) {
            log_.push_back("call " + call->call_);
        }
    }
    // Dispatches first so that messages still waiting reach onMessage, then empties the log by the
    // swap. A second call therefore returns just what was sent since the first.
    std::vector<std::string> messages() {
        msgAccess()->dispatch();
        std::vector<std::string> out;
        out.swap(log_);
        return out;
    }
    // Builds a flight whose per-node lists have the same length as the positions. Targets lie 10
    // along +z from their positions, so the view direction stays constant, and the cleared curve
    // flags make the segments straight.
    static ref_ptr<CamSplineFollowData> flight(const std::vector<Point3D>& positions, float speed = 3.0f, int order = 0,
                                               const std::string& name = "f") {
        ref_ptr<CamSplineFollowData> f(new CamSplineFollowData());
        f->name_ = name;
        f->order_ = order;
        f->positions_ = positions;
        for (const Point3D& p : positions) f->targets_.push_back(p + Point3D(0, 0, 10));
        f->velocities_.assign(positions.size(), speed);
        f->rolls_.assign(positions.size(), 0.0f);
        f->fovs_.assign(positions.size(), 60.0f);
        f->position_curve_flags_.assign(positions.size(), false);
        f->target_curve_flags_.assign(positions.size(), false);
        return f;
    }
    ref_ptr<CamSplineFollow> camera_;
    std::vector<std::string> log_;
};

TEST_F(SplineFollowTest, AStraightSegmentAdvancesThreePointThreeThreeUnitsPerFrame) {
    frame(33.3);
    camera_->setCamData({flight({Point3D(0, 0, 0), Point3D(10, 0, 0)})});
    camera_->start(0, 0);
    EXPECT_TRUE(camera_->isActive());
    // start() already makes the first step. Speed is in units per 30 ms, so 3 * 33.3 / 30 = 3.33
    // units, a third of the 10 unit segment.
    EXPECT_NEAR(camera_->getPosition().x, 3.33f, 1e-4f);
    EXPECT_NEAR(camera_->getPercentagePos(), 0.333f, 1e-5f);
    camera_->FrameMove(FrameClock::frame());
    EXPECT_NEAR(camera_->getPosition().x, 6.66f, 1e-4f);
    expectNear((camera_->getTarget() - camera_->getPosition()).getNormalized(),
               -camera_->GetCameraMatrix().getForward(), 1e-4f, "the flight's target lies on the view");
    EXPECT_FLOAT_EQ(camera_->getFOV(), 60.0f);
    EXPECT_FLOAT_EQ(camera_->getFocalArea(), 20.0f) << "no terrain: 20";
    EXPECT_TRUE(messages().empty());
}

TEST_F(SplineFollowTest, ALongFrameCarriesOverAndReportsEachNodePassed) {
    frame(30.0);
    // 2.5 units a frame over segments of 1, 1 and 8.
    camera_->setCamData({flight({Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(2, 0, 0), Point3D(10, 0, 0)}, 2.5f)});
    camera_->setCameraSpeed(2.5f);
    camera_->start(0, 0);
    // The first step of 2.5 uses up the segments of length 1 and 1 and goes 0.5 into the third,
    // passing two nodes at once.
    EXPECT_EQ(camera_->getCurrentIndex(), 2);
    EXPECT_NEAR(camera_->getPosition().x, 2.5f, 1e-5f);
    EXPECT_EQ(messages(), (std::vector<std::string>{"passed 0", "passed 1"}));
    // The next frames take the eye to 5, 7.5 and 10; the fourth puts the end of the flight beyond
    // doubt.
    for (int i = 0; i < 4; ++i) camera_->FrameMove(FrameClock::frame());
    EXPECT_FALSE(camera_->isActive()) << "the end of the last flight stops the camera";
    EXPECT_EQ(messages(), (std::vector<std::string>{"passed 2", "finished"}));
    camera_->FrameMove(FrameClock::frame());
    EXPECT_TRUE(messages().empty()) << "finished once";
}

TEST_F(SplineFollowTest, LoopingStartsTheFirstFlightAgainWithoutAFinishedMessage) {
    frame(30.0);
    camera_->setLooping(true);
    camera_->setCamData({flight({Point3D(0, 0, 0), Point3D(4, 0, 0)}, 3.0f, 0, "a"),
                         flight({Point3D(0, 0, 0), Point3D(0, 4, 0)}, 3.0f, 1, "b")});
    camera_->start(0, 0);
    camera_->FrameMove(FrameClock::frame());
    EXPECT_EQ(camera_->getCurrentFlight(), 1u) << "the next flight starts in the same frame";
    // The first flight had 1 of its 4 units left, yet the second starts with a full step of 3 and
    // not with the remaining 2.
    EXPECT_NEAR(camera_->getPosition().y, 3.0f, 1e-5f) << "and moves at once";
    // 3 + 3 is past the second flight's 4 units, so looping leads back to flight 0.
    camera_->FrameMove(FrameClock::frame());
    EXPECT_EQ(camera_->getCurrentFlight(), 0u);
    EXPECT_TRUE(camera_->isActive());
    for (const std::string& m : messages()) EXPECT_NE(m, "finished");
}

TEST_F(SplineFollowTest, FlightsShorterThanAFrameCannotHoldTheFrame) {
    frame(100.0);
    camera_->setLooping(true);
    // A step here is 50 * 100 / 30, about 167 units, against flights of 0.01. Carrying the rest
    // over from flight to flight without a limit would go round thousands of times within one
    // frame.
    camera_->setCamData({flight({Point3D(0, 0, 0), Point3D(0.01f, 0, 0)}, 50.0f),
                         flight({Point3D(0, 0, 0), Point3D(0, 0.01f, 0)}, 50.0f)});
    camera_->start(0, 0);
    camera_->FrameMove(FrameClock::frame());
    EXPECT_TRUE(camera_->isActive());
    EXPECT_FALSE(camera_->getPosition().isInvalid());
    size_t passed = 0;
    for (const std::string& m : messages()) passed += m.rfind("passed", 0) == 0;
    // start() and the one FrameMove are two moves, so six allows three passed nodes for each.
    EXPECT_LE(passed, 6u) << "one pass of the two flights per frame at most";
}

TEST_F(SplineFollowTest, AZeroLengthSegmentIsPassedByAnyPositiveStep) {
    frame(30.0);
    camera_->setCamData({flight({Point3D(1, 0, 0), Point3D(1, 0, 0), Point3D(5, 0, 0)}, 1.0f)});
    camera_->setCameraSpeed(1.0f);
    camera_->start(0, 0);
    // The first two nodes coincide, so the segment uses up none of the step; the whole unit goes
    // into the next segment and the eye ends at 1 + 1 = 2. Dividing by the zero length would give
    // an invalid position.
    EXPECT_EQ(camera_->getCurrentIndex(), 1);
    EXPECT_FALSE(camera_->getPosition().isInvalid());
    EXPECT_NEAR(camera_->getPosition().x, 2.0f, 1e-5f);
    EXPECT_EQ(messages(), (std::vector<std::string>{"passed 0"}));
    float t = 0.0f;
    int segment = 0;
    camera_->setCamData({flight({Point3D(1, 0, 0), Point3D(1, 0, 0), Point3D(5, 0, 0)}, 1.0f)});
    // Calls the stepping directly: progress and segment are passed by reference and must come back
    // unchanged, with false for no end reached.
    EXPECT_FALSE(camera_->updateProgressValues(t, segment, 0.0f));
    EXPECT_EQ(segment, 0) << "a step of no length stays";
    EXPECT_EQ(t, 0.0f);
}

TEST_F(SplineFollowTest, TheControlWindowsAndShortValueLists) {
    std::vector<Point3D> nodes;
    // A node's x equals its index, so the x of a control point tells which node it is.
    for (int i = 0; i < 5; ++i) nodes.push_back(Point3D(static_cast<float>(i), 0, 0));
    ref_ptr<CamSplineFollowData> f = flight(nodes);
    camera_->setCamData({f});
    const struct {
        int segment;
        float p0, p1, p2, p3;
    } cases[] = {{0, 0, 0, 1, 2}, {1, 0, 1, 2, 3}, {2, 1, 2, 3, 4}, {3, 2, 3, 4, 4}};
    for (const auto& c : cases) {
        Point3D p0, p1, p2, p3;
        camera_->getSourrounding4Points(true, c.segment, p0, p1, p2, p3);
        EXPECT_EQ(p0.x, c.p0) << c.segment;
        EXPECT_EQ(p1.x, c.p1) << c.segment;
        EXPECT_EQ(p2.x, c.p2) << c.segment;
        EXPECT_EQ(p3.x, c.p3) << c.segment;
    }
    camera_->setCamData({flight({Point3D(0, 0, 0), Point3D(6, 0, 0)})});
    Point3D p0, p1, p2, p3;
    camera_->getSourrounding4Points(true, 0, p0, p1, p2, p3);
    // 0 + 0 + 6 + 6 = 12: with two nodes both ends are repeated.
    EXPECT_EQ(p0.x + p1.x + p2.x + p3.x, 12.0f) << "two nodes: (P0, P0, P1, P1)";
    // The value lists now have one entry against five positions, so a lookup by segment index must
    // not run past their end.
    f->velocities_ = {7.0f};
    f->fovs_ = {33.0f};
    camera_->setCamData({f});
    EXPECT_FLOAT_EQ(camera_->getVelocityFromPercentage(0.5f, 0), 7.0f) << "one value: that value";
    EXPECT_FLOAT_EQ(camera_->getFoVFromPercentage(0.5f, 0), 33.0f);
    EXPECT_FLOAT_EQ(camera_->getDistance(1), 1.0f) << "a straight segment's arc length";
}

TEST_F(SplineFollowTest, FlightsPlayInOrderAndANegativeOrderIsLeftOut) {
    std::vector<std::pair<std::string, ByteWriter>> blocks(3);
    // Written out of order on purpose, so that file order and play order differ and the negative
    // one sits in the middle.
    const int orders[] = {2, -1, 0};
    const char* names[] = {"two", "minus", "zero"};
    for (int i = 0; i < 3; ++i) {
        blocks[i].first = names[i];
        flight({Point3D(0, 0, 0), Point3D(1, 0, 0)}, 3.0f, orders[i], names[i])->serialize(blocks[i].second);
    }
    const std::string path = folder_ / "flights.cam";
    ASSERT_TRUE(CamSplineDataRW::writeAllCamDataToFile(path, blocks));
    ASSERT_TRUE(camera_->loadCamFlightFromFile(path));
    ASSERT_EQ(camera_->getCamData().size(), 2u);
    EXPECT_EQ(camera_->getCamData()[0]->name_, "zero");
    EXPECT_EQ(camera_->getCamData()[1]->name_, "two");
    EXPECT_FALSE(camera_->isActive()) << "loading does not start the camera";
    EXPECT_FALSE(camera_->loadCamFlightFromFile(folder_ / "missing.cam"));
    EXPECT_EQ(camera_->getCamData().size(), 2u) << "a failed load leaves the camera as it was";
}

TEST_F(SplineFollowTest, TheShakeAmplitudeIsTheSquaredFactor) {
    frame(100.0);  // k = 100 * 3.75 / 300 >= 1: the shake lands on its goal
    camera_->setShakeEnabled(true);
    camera_->setCamData({flight({Point3D(0, 0, 0), Point3D(100, 0, 0)})});
    // Taken before start(), which draws the shake. The loop below replays the same three draws in
    // x, y, z order, so a further draw by the camera before them would break the comparison.
    uint32_t state = GameCamera::randomState();
    float r[3];
    // Half-widths of the draw per axis; y has a far larger range than x and z.
    const float range[3] = {0.01f, 1.5f, 0.01f};
    for (int i = 0; i < 3; ++i) {
        state *= 16807u;
        r[i] = static_cast<float>(state & 0x7fffffffu) / 2147483648.0f * 2.0f * range[i] - range[i];
    }
    camera_->start(0, 0);
    // The shake factor here is 0.1 and is applied squared, hence the 0.01.
    expectNear(camera_->getShakeOffset(), Point3D(r[0], r[1], r[2]) * 0.01f, 1e-7f, "0.1 squared");
}

TEST_F(SplineFollowTest, AMovieNameLeavingTheMediaStorageIsNotLoaded) {
    frame(30.0);
    ref_ptr<CamSplineFollowData> f = flight({Point3D(0, 0, 0), Point3D(10, 0, 0)});
    f->hud_movie_ = "../../outside.swf";
    f->hud_call_ = "intro";
    camera_->setCamData({f});
    camera_->start(0, 0);
    EXPECT_FALSE(camera_->getCamOverlayHud());
    // The load message goes out with the name as given even though no overlay was made, so
    // listeners hear of it either way.
    EXPECT_EQ(messages(), (std::vector<std::string>{"load ../../outside.swf", "call intro"}));
    // Turning HUD messaging off holds back the call message but not the load message.
    camera_->setHudMessagingEnabled(false);
    camera_->start(0, 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{"load ../../outside.swf"}));
}

TEST_F(SplineFollowTest, AFlightsOverlayPlaysInTheFirstViewportAndHearsItsCall) {
    // The smallest movie file the player accepts: an uncompressed header of 16 bytes.
    std::string movie = "FWS";
    // The header is the signature, a version byte, the file length as four bytes with the lowest
    // first (16, 0, 0, 0) and eight more zero bytes: 3 + 1 + 4 + 8 = 16.
    movie.push_back(10);
    movie.push_back(16);
    movie.append(3, '\0');
    movie.append(8, '\0');
    writeMedia("overlay.swf", movie);
    // The module has to exist before start(), since the overlay is to be playing as soon as the
    // flight begins.
    std::unique_ptr<ScaleformModule> module(new ScaleformModule());
    frame(30.0);
    ref_ptr<CamSplineFollowData> first = flight({Point3D(0, 0, 0), Point3D(4, 0, 0)});
    first->hud_movie_ = "overlay.swf";
    first->hud_call_ = "intro";
    ref_ptr<CamSplineFollowData> second = flight({Point3D(0, 0, 0), Point3D(40, 0, 0)});
    // The second flight names the same movie but no call, so keeping the instance can be told
    // apart from loading it anew.
    second->hud_movie_ = "overlay.swf";
    camera_->setCamData({first, second});
    camera_->start(0, 0);
    ref_ptr<ScaleformMovieInstance> overlay = camera_->getCamOverlayHud();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(module->isPlaying(overlay, 0));
    const std::vector<swf::Invocation> calls = overlay->getInvocations();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "intro");
    EXPECT_TRUE(calls[0].arguments.empty());
    // The first flight is 4 long and start() has covered 3, so this frame moves on to the second.
    camera_->FrameMove(FrameClock::frame());
    ASSERT_EQ(camera_->getCurrentFlight(), 1u);
    EXPECT_EQ(camera_->getCamOverlayHud().get(), overlay.get()) << "the same movie keeps its instance";
    camera_->stop();
    EXPECT_FALSE(module->isPlaying(overlay, 0)) << "stop takes it off the HUD";
    EXPECT_TRUE(camera_->getCamOverlayHud()) << "but the camera still holds it";
    // Releases the camera, and with it its hold on the overlay, while the local module still
    // exists; TearDown would do so after the module is gone.
    camera_ = ref_ptr<CamSplineFollow>();
}

TEST_F(SplineFollowTest, TheRollTurnsTheViewAboutItsOwnAxis) {
    frame(30.0);
    ref_ptr<CamSplineFollowData> f = flight({Point3D(0, 0, 0), Point3D(10, 0, 0)});
    // A quarter turn in radians at both nodes, so the roll is the same wherever between them the
    // eye is.
    f->rolls_ = {1.5707964f, 1.5707964f};
    camera_->setCamData({f});
    camera_->start(0, 0);
    expectNear(camera_->getPosition(), Point3D(3, 0, 0), 1e-5f, "the eye stays on its line");
    expectNear(camera_->GetCameraMatrix().getForward(), Point3D(0, 0, -1), 1e-5f, "still looking along +z");
    // The absolute value leaves open to which side the view turns; the test fixes the axis and the
    // amount.
    EXPECT_NEAR(std::fabs(camera_->GetCameraMatrix().getUpward().x), 1.0f, 1e-5f) << "up turned a quarter";
}

TEST_F(SplineFollowTest, TheYardsLevelFlightsCircleTheYardAndEndOnce) {
    ASSERT_TRUE(camera_->loadCamFlightFromFile(std::string(TARVISK_SOURCE_DIR) +
                                               "/Tarvisk/media/levels/yard/level_flights.cam"));
    ASSERT_EQ(camera_->getCamData().size(), 2u) << "the flight of order -1 is left out";
    EXPECT_EQ(camera_->getCamData()[0]->name_, "yard_circle");
    frame(30.0);
    camera_->start(0, 0);
    float nearest = 1e9f, farthest = 0.0f;
    int frames = 0;
    // The frame limit ends the loop if the camera fails to stop, so the test then fails at the
    // check below and does not hang.
    for (; camera_->isActive() && frames < 2000; ++frames) {
        // The radius and height are checked for the first flight alone, since the second does not
        // follow the circle.
        if (camera_->getCurrentFlight() == 0) {
            const Point3D eye = camera_->getPosition();
            const float r = std::sqrt(eye.x * eye.x + eye.z * eye.z);
            nearest = std::min(nearest, r);
            farthest = std::max(farthest, r);
            EXPECT_NEAR(eye.y, 12.0f, 1e-3f);
        }
        camera_->FrameMove(FrameClock::frame());
    }
    EXPECT_FALSE(camera_->isActive());
    // Together with the next line this keeps the eye within 1.5 of a radius of 30 about the
    // vertical axis.
    EXPECT_GT(nearest, 28.5f);
    EXPECT_LT(farthest, 31.5f);
    const std::vector<std::string> log = messages();
    // Two flights are played, but the message belongs to the end of the whole sequence and so
    // comes once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "finished"), 1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& m) { return m.rfind("passed", 0) == 0; }), 10)
        << "8 segments round the yard and 2 past the start";
}

}  // namespace
