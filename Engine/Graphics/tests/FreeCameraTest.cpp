#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <windows.h>

#include "Input/AbstractController.h"
#include "Graphics/cameras/CamBlind.h"
#include "Graphics/cameras/CamFreemove.h"
#include "Graphics/cameras/ObstacleClearance.h"
#include "Scene/FrameContext.h"

namespace {
// A pad whose sticks, triggers and buttons a test sets.
class TestPad : public AbstractController {
public:
    TestPad() { reset(); }
    void setLeftStick(float x, float y) {
        left_stick_x_ = x;
        left_stick_y_ = y;
    }
    void setTriggers(float left, float right) {
        left_trigger_ = left;
        right_trigger_ = right;
    }
    void setY(bool on) { button_y_ = on; }
    void setShoulders(bool lb, bool rb) {
        button_lb_ = lb;
        button_rb_ = rb;
    }
};

// Levels and deltas behave differently here. Keys, buttons and pad values hold until a test
// changes them, while mouse and wheel movement is handed out once and then zeroed. A test that
// wants the wheel turned in several frames must therefore set it again before each FrameMove.
class FakeControls : public CamFreemove::Controls {
public:
    bool isRenderWindowActive() override { return window_active; }
    bool isKeyDown(int key) override { return keys.count(key) > 0; }
    void relativeMouseMovement(int& dx, int& dy) override {
        dx = mouse_dx;
        dy = mouse_dy;
        mouse_dx = mouse_dy = 0;
        ++mouse_reads;
    }
    bool rightButtonPressed() override { return right_button; }
    void relativeWheelMovement(int& delta) override {
        delta = wheel;
        wheel = 0;
    }
    void centreCursor() override {
        ++centred;
        // The warp comes back as movement at the next read.
        mouse_dx = 37;
        mouse_dy = -12;
    }
    AbstractController* pad(unsigned) override { return has_pad ? &test_pad : nullptr; }
    void toggleUIOnOff() override { ++ui_toggles; }
    void setDPadStateReset(bool on) override { dpad_reset = on; }
    unsigned debugControllerIndex() override { return 0; }

    bool window_active = true;
    std::set<int> keys;
    int mouse_dx = 0, mouse_dy = 0, mouse_reads = 0, wheel = 0, centred = 0, ui_toggles = 0;
    bool right_button = false;
    bool has_pad = true;
    bool dpad_reset = true;
    TestPad test_pad;
};

// The camera class reaches its controls through a static pointer, here to a member of the fixture.
// TearDown has to clear it before that member is destroyed, or the pointer would dangle into the
// next test.
class FreeCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        CamFreemove::resetSharedState();
        CamFreemove::setControls(&controls_);
    }
    void TearDown() override {
        CamFreemove::setControls(nullptr);
        CamFreemove::resetSharedState();
    }
    ref_ptr<CamFreemove> camera() { return new CamFreemove(0); }
    FrameContext frame() const {
        FrameContext f;
        f.time_step_ms = frame_ms_;
        return f;
    }

    FakeControls controls_;
    // Equal to the shortest step that the movement test expects the camera to use, so default
    // frames are not stretched.
    float frame_ms_ = 33.3f;
};
}  // namespace

// One frame with the up key divides the zoom by 1.01: 40 / 1.01 = 39.60396. The second camera is
// created after that frame and must start from the changed value, not from 40.
TEST_F(FreeCameraTest, ANewFreeCameraStartsWithTheSharedZoom) {
    ref_ptr<CamFreemove> first = camera();
    EXPECT_FLOAT_EQ(first->getFOV(), 40.0f);
    EXPECT_FLOAT_EQ(first->getNearPlane(), 0.3f);
    EXPECT_FLOAT_EQ(first->getFarPlane(), 7000.0f);
    EXPECT_FLOAT_EQ(first->getMoveSpeed(), 7.0f);
    EXPECT_EQ(first->getTypeName(), "CamFreemove");
    controls_.keys = {VK_UP};
    first->FrameMove(frame());
    EXPECT_NEAR(first->getFOV(), 39.60396f, 1e-4f) << "the camera shows the zoom in the same frame";
    ref_ptr<CamFreemove> next = camera();
    EXPECT_NEAR(next->getFOV(), 39.60396f, 1e-4f) << "the zoom outlives the camera";
}

// One turn of 120 multiplies the speed by 1.5, from 7 to 10.5. The loops then run into both
// limits.
TEST_F(FreeCameraTest, TheWheelScalesTheSpeedWithinItsLimits) {
    ref_ptr<CamFreemove> cam = camera();
    controls_.wheel = 120;
    cam->FrameMove(frame());
    EXPECT_FLOAT_EQ(cam->getMoveSpeed(), 10.5f);
    for (int i = 0; i < 20; ++i) {
        controls_.wheel = 360;
        cam->FrameMove(frame());
    }
    EXPECT_FLOAT_EQ(cam->getMoveSpeed(), 50.0f);
    // Going from 50 to 0.01 in 40 frames needs a cut of about a fifth per frame, so even a delta
    // of -1 has to count as a real step and not as 1/120 of one.
    for (int i = 0; i < 40; ++i) {
        controls_.wheel = -1;
        cam->FrameMove(frame());
    }
    EXPECT_FLOAT_EQ(cam->getMoveSpeed(), 0.01f);
}

TEST_F(FreeCameraTest, HoldingWMovesTheTargetByTheSpeedOverTheStepTime) {
    struct Case {
        float frameMs;
        float target;  // distance before smoothing
    } cases[] = {{16.0f, 7.0f * 33.3f / 30.0f}, {100.0f, 7.0f * 100.0f / 30.0f}};
    for (const Case& c : cases) {
        // Without this the second case would inherit shared state from the first.
        CamFreemove::resetSharedState();
        frame_ms_ = c.frameMs;
        controls_.keys = {'W'};
        ref_ptr<CamFreemove> cam = camera();
        cam->FrameMove(frame());
        const float t = std::max(c.frameMs, 33.3f);
        const float kept = std::pow(0.1f, t / 30.0f);
        // Looking along -z: W moves towards -z; the smoothing covers 1 - kept of it.
        EXPECT_NEAR(cam->getPosition().z, -c.target * (1.0f - kept), 1e-3f) << c.frameMs;
        EXPECT_NEAR(cam->getPosition().x, 0.0f, 1e-5f);
    }
}

TEST_F(FreeCameraTest, KeysActOnlyWhileTheRenderWindowIsActive) {
    controls_.window_active = false;
    controls_.keys = {'W', VK_UP};
    ref_ptr<CamFreemove> cam = camera();
    cam->FrameMove(frame());
    EXPECT_EQ(cam->getPosition().z, 0.0f);
    EXPECT_FLOAT_EQ(cam->getFOV(), 40.0f);
}

// Mouse counts turn the view by 0.001 each, so 100 and 50 give 0.1 and 0.05. Centring the cursor
// leaves a movement of 37, -12 behind. If the next frame applied it, yaw would become 0.137.
TEST_F(FreeCameraTest, TurningWithTheMouseDropsTheWarpBackToTheCentre) {
    ref_ptr<CamFreemove> cam = camera();
    controls_.right_button = true;
    controls_.mouse_dx = 100;
    controls_.mouse_dy = 50;
    cam->FrameMove(frame());
    EXPECT_NEAR(cam->getYaw(), 0.1f, 1e-6f);
    EXPECT_NEAR(cam->getPitch(), 0.05f, 1e-6f);
    EXPECT_EQ(controls_.centred, 1);
    controls_.right_button = false;
    cam->FrameMove(frame());
    EXPECT_NEAR(cam->getYaw(), 0.1f, 1e-6f) << "the warp's movement was read and dropped";
    // The view turned: the forward row left the z axis.
    EXPECT_GT(std::fabs(cam->getForward().x), 0.05f);
}

// The trigger value is added to the shared zoom, and the camera's field of view is clamped
// afterwards. The cases use values far beyond a real trigger to hit both limits in one frame: 40 -
// 40 = 0 gives 2, and 40 + 199 = 239 gives 175.
TEST_F(FreeCameraTest, PadTriggersZoomAndTheFieldOfViewIsClamped) {
    ref_ptr<CamFreemove> cam = camera();
    controls_.test_pad.setTriggers(1.0f, 0.0f);
    cam->FrameMove(frame());
    EXPECT_FLOAT_EQ(CamFreemove::getSharedZoom(), 41.0f);
    struct Case {
        float left;
        float fov;
    } cases[] = {{-40.0f, 2.0f}, {199.0f, 175.0f}};
    for (const Case& c : cases) {
        CamFreemove::resetSharedState();
        controls_.test_pad.setTriggers(c.left, 0.0f);
        cam->FrameMove(frame());
        EXPECT_FLOAT_EQ(cam->getFOV(), c.fov) << c.left;
    }
}

// The first position checks are exact, so a stick inside the dead zone must add nothing at all,
// not merely a small drift.
TEST_F(FreeCameraTest, StickDeadZoneAndShoulders) {
    ref_ptr<CamFreemove> cam = camera();
    controls_.test_pad.setLeftStick(0.005f, 0.005f);
    cam->FrameMove(frame());
    EXPECT_EQ(cam->getPosition().x, 0.0f);
    EXPECT_EQ(cam->getPosition().z, 0.0f);
    controls_.test_pad.setLeftStick(0.0f, 0.0f);
    controls_.test_pad.setShoulders(true, true);
    cam->FrameMove(frame());
    EXPECT_LT(cam->getPosition().y, 0.0f) << "LB and RB together move down";
}

// Holding the button for three frames counts as one press. The frame with the button up is needed
// before the second press, because the camera has to see the release. The D-pad flag starts as
// true in the fake, so reading false proves that the camera cleared it.
TEST_F(FreeCameraTest, YSwitchesTheUserInterfaceOnItsPressOnly) {
    ref_ptr<CamFreemove> cam = camera();
    controls_.test_pad.setY(true);
    for (int i = 0; i < 3; ++i) cam->FrameMove(frame());
    EXPECT_EQ(controls_.ui_toggles, 1);
    EXPECT_FALSE(controls_.dpad_reset);
    controls_.test_pad.setY(false);
    cam->FrameMove(frame());
    controls_.test_pad.setY(true);
    cam->FrameMove(frame());
    EXPECT_EQ(controls_.ui_toggles, 2);
}

// The fake returns null for the pad here, so the camera must skip its pad input without giving up
// the rest of the frame. The down key multiplies the zoom by 1.01, giving 40.4, and 200 mouse
// counts turn the view by about 0.2.
TEST_F(FreeCameraTest, WithoutAPadTheMouseAndZoomStillSteer) {
    controls_.has_pad = false;
    controls_.keys = {VK_DOWN};
    controls_.right_button = true;
    controls_.mouse_dx = 200;
    ref_ptr<CamFreemove> cam = camera();
    cam->FrameMove(frame());
    EXPECT_NEAR(cam->getFOV(), 40.4f, 1e-4f);
    EXPECT_GT(std::fabs(cam->getForward().x), 0.1f);
    EXPECT_EQ(controls_.ui_toggles, 0);
}

// Both the up key and the trigger would normally change the zoom, and W the position. With
// steering off, the trigger goes to the focal area instead.
TEST_F(FreeCameraTest, WithSteeringOffOnlyTheFocalAreaChanges) {
    ref_ptr<CamFreemove> cam = camera();
    cam->setUpdateViewVec(false);
    controls_.keys = {'W', VK_UP};
    controls_.test_pad.setTriggers(1.0f, 0.0f);
    cam->FrameMove(frame());
    EXPECT_EQ(cam->getPosition().z, 0.0f);
    EXPECT_FLOAT_EQ(cam->getFOV(), 40.0f);
    EXPECT_FLOAT_EQ(cam->getFocalArea(), 8.0f);
}

// A zero second vector makes the call ignore the third point, so y is 1 and not 9. With a nonzero
// one the third point becomes the position. The near plane also changes, from the 0.3 of a new
// camera to 0.5.
TEST_F(FreeCameraTest, InitializeKeepsOrReplacesThePosition) {
    ref_ptr<CamBlind> source = new CamBlind();
    ref_ptr<CamFreemove> cam = camera();
    cam->Initialize(source.get(), Point3D(0, 0, 0), Point3D(9, 9, 9));
    EXPECT_EQ(cam->getPosition().y, 1.0f);
    EXPECT_FLOAT_EQ(cam->getNearPlane(), 0.5f);
    cam->Initialize(source.get(), Point3D(0, 1, 0), Point3D(9, 8, 7));
    EXPECT_EQ(cam->getPosition().x, 9.0f);
    EXPECT_EQ(cam->getPosition().z, 7.0f);
}

namespace {
// Axis-aligned boxes as the scene's assets, a flat terrain optional.
class BoxProbe : public CameraObstacleProbe {
public:
    struct Box {
        Point3D min, max;
    };
    // Clips the ray against each box's three pairs of planes and keeps the nearest entry. For a
    // wall from z = 0 to 1 and a ray along +z from z = -0.1, the entry is at 0.1, the exit at 1.1,
    // and the normal points to -z. An origin inside a box counts as a hit at distance 0, without
    // any face's normal. Distances are multiples of the direction's length.
    bool raycastAssets(const Point3D& origin, const Point3D& direction, float length, Point3D& hit,
                       Point3D& normal) override {
        bool any = false;
        float best = length;
        for (const Box& b : boxes) {
            float tNear = 0.0f, tFar = length;
            Point3D n;
            bool miss = false;
            for (int axis = 0; axis < 3 && !miss; ++axis) {
                const float o = (&origin.x)[axis], d = (&direction.x)[axis];
                const float lo = (&b.min.x)[axis], hi = (&b.max.x)[axis];
                // A ray parallel to this pair of planes never crosses them, so it misses only if
                // it starts outside them. Handling it here also keeps the divisions below from
                // dividing by zero.
                if (d == 0.0f) {
                    miss = o < lo || o > hi;
                    continue;
                }
                float t0 = (lo - o) / d, t1 = (hi - o) / d;
                Point3D face;
                (&face.x)[axis] = d > 0.0f ? -1.0f : 1.0f;
                // A ray running towards negative values meets the high plane first, so the two are
                // swapped to keep t0 as the entry.
                if (t0 > t1) std::swap(t0, t1);
                if (t0 > tNear) {
                    tNear = t0;
                    n = face;
                }
                tFar = std::min(tFar, t1);
                // Leaving one pair of planes before entering another means a miss. A box behind
                // the origin ends here too, since its exit is negative while tNear starts at 0.
                miss = tNear > tFar;
            }
            if (!miss && tNear <= best) {
                best = tNear;
                hit = origin + direction * tNear;
                normal = n;
                any = true;
            }
        }
        return any;
    }
    bool highestGround(const Point3D&, float& height) override {
        height = ground;
        return has_terrain;
    }
    bool terrainHeight(float, float, float& height) override {
        height = ground;
        return has_terrain;
    }
    std::vector<Box> boxes;
    bool has_terrain = false;
    float ground = 0.0f;
};
}  // namespace

// The point ends 0.35 from the wall, less than the margin of 0.5, so the margin is not a promised
// distance from a side face. Its height must not change.
TEST(ObstacleClearanceTest, APointByAWallIsPushedOffItAlongItsFace) {
    BoxProbe probe;
    // A wall whose face at z = 0 looks towards -z.
    probe.boxes.push_back({Point3D(-10, 0, 0), Point3D(10, 20, 1)});
    Point3D point(0.0f, 5.0f, -0.1f);
    EXPECT_TRUE(pushCameraClearOfObstacles(point, 0.5f, probe));
    EXPECT_NEAR(point.z, -0.35f, 1e-5f);
    EXPECT_NEAR(point.y, 5.0f, 1e-5f);
}

// Above a surface the full margin applies: top 2 + 0.5 = 2.5.
TEST(ObstacleClearanceTest, APointJustAboveABoxTopIsLiftedToTheMargin) {
    BoxProbe probe;
    probe.boxes.push_back({Point3D(-5, 0, -5), Point3D(5, 2, 5)});
    Point3D point(0.0f, 2.2f, 0.0f);
    EXPECT_TRUE(pushCameraClearOfObstacles(point, 0.5f, probe));
    EXPECT_NEAR(point.y, 2.5f, 1e-5f);
}

// The point starts below the ground, at 1 against 2, and is raised to 2 + 0.5 without moving
// sideways. With nothing around it the function returns false.
TEST(ObstacleClearanceTest, OverOpenGroundOnlyTheTerrainActs) {
    BoxProbe probe;
    Point3D point(3.0f, 1.0f, 4.0f);
    EXPECT_FALSE(pushCameraClearOfObstacles(point, 0.5f, probe)) << "no terrain, no assets";
    probe.has_terrain = true;
    probe.ground = 2.0f;
    EXPECT_TRUE(pushCameraClearOfObstacles(point, 0.5f, probe));
    EXPECT_NEAR(point.y, 2.5f, 1e-6f);
    EXPECT_EQ(point.x, 3.0f);
}

// The line runs from z = 0 to the point at z = 10. A wall at 5 pulls the point to z = 5 and lifts
// it by the margin, 1 + 0.3 = 1.3. A wall at 9.6, only 0.4 short of the point, leaves z alone. The
// result is true in both cases, so callers cannot read it as a sign that the point was pulled in.
TEST(ObstacleClearanceTest, ASightLineWallMovesThePointOntoItUnlessItIsAtTheEnd) {
    struct Case {
        float wallZ;
        bool moved;
    } cases[] = {{5.0f, true}, {9.6f, false}};
    for (const Case& c : cases) {
        BoxProbe probe;
        probe.boxes.push_back({Point3D(-10, -10, c.wallZ), Point3D(10, 10, c.wallZ + 0.1f)});
        Point3D point(0.0f, 1.0f, 10.0f);
        EXPECT_TRUE(clearCameraSightLine(point, Point3D(0.0f, 1.0f, 0.0f), 0.3f, probe)) << c.wallZ;
        if (c.moved) {
            EXPECT_NEAR(point.z, c.wallZ, 1e-5f);
            EXPECT_NEAR(point.y, 1.3f, 1e-5f);
        } else {
            EXPECT_EQ(point.z, 10.0f);
        }
    }
}
