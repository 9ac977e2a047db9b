/*
 * Checks the headset device against a scripted display: when it refuses to start, how it turns a
 * head pose, a position and a yaw into an eye view matrix, and how its projection relates to the
 * library's. The fixture's helper connects the script, starts the device on a real renderer and
 * begins one frame, after which the tests read matrices. The scripted display is global state, so
 * it is reset before and after each test.
 */
#include <gtest/gtest.h>

#include <ovr_platform.h>

#include <cmath>

#include "RendererDX9/RendererXBox.h"
#include "Graphics/gfx/RiftDevice.h"
#include "TestSupport/LogCapture.h"

namespace {
namespace hmd = platform::ovr;

ovrQuatf aboutY(float angle) { return {0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2)}; }
ovrQuatf aboutX(float angle) { return {std::sin(angle / 2), 0.0f, 0.0f, std::cos(angle / 2)}; }

class VRRiftDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { hmd::reset(); }
    void TearDown() override {
        // The device was given the renderer's pointer, so it shuts down before the renderer is
        // deleted. A test that never started one deletes null, which does nothing.
        device_.shutdown();
        delete renderer_;
        renderer_ = nullptr;
        hmd::reset();
    }
    // A configured device whose first frame has the given head pose.
    void startWith(const ovrPosef& head) {
        renderer_ = new RendererXBox();
        ASSERT_TRUE(renderer_->initialize(256, 128, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                          false, false, false));
        hmd::ScriptedHmd script;
        // With both eyes at the head's centre, the expected positions need no eye separation.
        script.eyeOffsets[0] = {0.0f, 0.0f, 0.0f};
        script.eyeOffsets[1] = {0.0f, 0.0f, 0.0f};
        script.headPoses = {head};
        hmd::connectScriptedHmd(script);
        ASSERT_TRUE(device_.initialize(renderer_));
        device_.beginFrame();
    }
    static void expectRowsNear(const matrix_t& a, const matrix_t& b) {
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << "element " << i;
    }

    LogCapture log_;
    RendererXBox* renderer_ = nullptr;
    RiftDevice device_;
};

TEST_F(VRRiftDeviceTest, WithoutADisplayOrTargetInitialisingFails) {
    EXPECT_FALSE(device_.initialize(nullptr));
    EXPECT_FALSE(device_.hasHandle());
    hmd::connectScriptedHmd(hmd::ScriptedHmd{});
    EXPECT_FALSE(device_.initialize(nullptr));
    // Exactly one message shows that the first refusal, with no display connected, came from a
    // different check.
    EXPECT_EQ(log_.count("needs the renderer's scene render target"), 1u);
    device_.shutdown();
    EXPECT_EQ(hmd::openHandles(), 0);
    EXPECT_FALSE(hmd::isInitialized());
}

TEST_F(VRRiftDeviceTest, TheYawTurnsTheHeadAndTheEyesPosition) {
    // A head turned by the yaw in the display matches the same yaw given to the matrix.
    const float turn = 0.6f;
    startWith(ovrPosef{aboutY(turn), {0.0f, 0.0f, 0.0f}});
    const matrix_t turnedHead = device_.getEyeViewMatrix(0, Point3D(1, 2, 3), 0.0f);
    // The second start overwrites the renderer pointer, so the first run is taken down here in the
    // same order as in TearDown.
    device_.shutdown();
    delete renderer_;
    renderer_ = nullptr;
    hmd::reset();
    startWith(ovrPosef{{0, 0, 0, 1}, {0.0f, 0.0f, 0.0f}});
    const matrix_t turnedYaw = device_.getEyeViewMatrix(0, Point3D(1, 2, 3), turn);
    expectRowsNear(turnedHead, turnedYaw);
    // Looking along -z turned by the yaw: the forward row is (sin, 0, cos).
    EXPECT_NEAR(turnedYaw.getForwardFast().x, std::sin(turn), 1e-5f);
    EXPECT_NEAR(turnedYaw.getForwardFast().z, std::cos(turn), 1e-5f);
    EXPECT_NEAR(turnedYaw.getTrans().y, 2.0f, 1e-6f);
}

TEST_F(VRRiftDeviceTest, EyeMatrixRowsAreOrthonormalWithTheHeadsPitchAndPlace) {
    const float pitch = -0.4f;
    startWith(ovrPosef{aboutX(pitch), {0.5f, 1.0f, 0.0f}});
    const float yaw = 0.5f * 3.14159265f;
    // The head offset (0.5, 1, 0) turned a quarter about y is (0, 1, -0.5); added to (10, 0, 0) it
    // gives (10, 1, -0.5).
    const matrix_t m = device_.getEyeViewMatrix(1, Point3D(10, 0, 0), yaw);
    const Point3D side = m.getSidewaysFast(), up = m.getUpwardFast(), forward = m.getForwardFast();
    EXPECT_NEAR(std::sqrt(side.dot(side)), 1.0f, 1e-5f);
    EXPECT_NEAR(std::sqrt(up.dot(up)), 1.0f, 1e-5f);
    EXPECT_NEAR(std::sqrt(forward.dot(forward)), 1.0f, 1e-5f);
    EXPECT_NEAR(side.dot(up), 0.0f, 1e-5f);
    EXPECT_NEAR(up.dot(forward), 0.0f, 1e-5f);
    // Pitched down, the view (the negative forward row) points below the horizon.
    EXPECT_NEAR(-forward.y, std::sin(pitch), 1e-5f);
    // The head's offset turns with the yaw: +x becomes -z at a quarter turn.
    EXPECT_NEAR(m.getTrans().x, 10.0f, 1e-5f);
    EXPECT_NEAR(m.getTrans().y, 1.0f, 1e-5f);
    EXPECT_NEAR(m.getTrans().z, -0.5f, 1e-5f);
    EXPECT_EQ(m(0, 3), 0.0f);
    EXPECT_EQ(m(3, 3), 1.0f);
}

TEST_F(VRRiftDeviceTest, TheEyeProjectionIsTheLibrarysTransposed) {
    startWith(ovrPosef{{0, 0, 0, 1}, {0, 0, 0}});
    const matrix_t p = device_.getEyeProjection(1, 0.25f, 300.0f);
    const ovrMatrix4f library = ovrMatrix4f_Projection(device_.getEyeRenderDesc(1).Fov, 0.25f, 300.0f, ovrTrue);
    // Both sides come from the same field of view and planes, so swapping the indices must match
    // exactly, without a tolerance.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(p(r, c), library.M[c][r]);
    // Right-handed: a point 0.25 ahead along -z is at depth 0.
    const Point4D clip = p * Point4D(0.0f, 0.0f, -0.25f, 1.0f);
    EXPECT_NEAR(clip.z / clip.w, 0.0f, 1e-5f);
}

}  // namespace
