/*
 * Runs the head-mounted display library against scripted displays and checks what it reports, what
 * it records and the projection it computes. The display tests connect a script, initialise,
 * create the handle and then drive frames; `record()` shows what arrived. All of this works on one
 * state shared by the whole process, so the fixture resets it around each test. The projection
 * tests need no display: they compare the matrix with glm's frustums and push corners of the view
 * through it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/mat4x4.hpp>

#include "OVR_CAPI.h"
#include "ovr_platform.h"

namespace {
namespace hmd = platform::ovr;

class OVRTest : public ::testing::Test {
protected:
    // Resetting both before and after keeps a test independent of what ran earlier and leaves no
    // display behind for later ones.
    void SetUp() override { hmd::reset(); }
    void TearDown() override { hmd::reset(); }

    // Initialised, the scripted display opened and configured for Direct3D 9.
    ovrHmd openConfigured(const hmd::ScriptedHmd& script, ovrEyeRenderDesc descs[2]) {
        // The order matters: create finds nothing until a display is connected and the library is
        // initialised, and configuring needs the open handle.
        hmd::connectScriptedHmd(script);
        EXPECT_TRUE(ovr_Initialize());
        ovrHmd h = ovrHmd_Create(0);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_NE(h, nullptr);
        ovrRenderAPIConfig config{};
        config.Header.API = ovrRenderAPI_D3D9;
        config.Header.BackBufferSize = {1280, 800};
        config.Header.Multisample = 1;
        // 0x8B is 0x01 + 0x02 + 0x08 + 0x80, the four distortion flags the interface declares.
        EXPECT_TRUE(ovrHmd_ConfigureRendering(h, &config, 0x8B, script.defaultEyeFov, descs));
        return h;
    }
};

ovrTexture eyeTexture(ovrRenderAPIType api, int eye) {
    ovrTexture t{};
    t.Header.API = api;
    t.Header.TextureSize = {1280, 800};
    // The eyes share one 1280x800 texture: the left takes x 0 to 640, the right starts at 640.
    t.Header.RenderViewport = {{eye * 640, 0}, {640, 800}};
    return t;
}

TEST_F(OVRTest, WithoutADisplayNoneIsCreated) {
    EXPECT_STREQ(ovr_GetVersionString(), "libOVR:0.4.3");
    // Fails here with neither library nor display ready; after initialising, the missing display
    // alone is the reason.
    EXPECT_EQ(ovrHmd_Create(0), nullptr);
    EXPECT_TRUE(ovr_Initialize());
    EXPECT_TRUE(hmd::isInitialized());
    EXPECT_EQ(ovrHmd_Create(0), nullptr);
    // Calls on no display change nothing and do not crash.
    ovrHmd_RecenterPose(nullptr);
    ovrHmd_BeginFrame(nullptr, 0);
    // A begin on a null handle must not advance the frame count, since that would shift the
    // scripted poses.
    EXPECT_EQ(hmd::record().framesBegun, 0);
}

TEST_F(OVRTest, TheScriptedDisplayIsDescribedAndOpenedOnce) {
    hmd::ScriptedHmd script;
    script.productName = "Test Visor";
    script.resolution = {2160, 1200};
    hmd::connectScriptedHmd(script);
    // Not before the library is initialised, and only at index 0.
    EXPECT_EQ(ovrHmd_Create(0), nullptr);
    ASSERT_TRUE(ovr_Initialize());
    EXPECT_EQ(ovrHmd_Create(1), nullptr);
    ovrHmd h = ovrHmd_Create(0);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->ProductName, "Test Visor");
    EXPECT_EQ(h->Resolution.w, 2160);
    // Comes from the script's default, which this test leaves alone.
    EXPECT_EQ(h->FirmwareMinor, 12);
    // The display is already open, so a second handle is refused until the first is destroyed.
    EXPECT_EQ(ovrHmd_Create(0), nullptr);
    EXPECT_EQ(hmd::openHandles(), 1);
    ovrHmd_Destroy(h);
    EXPECT_EQ(hmd::openHandles(), 0);
    // Destroying closes the handle but leaves the display connected, so it can be opened again.
    EXPECT_NE(ovrHmd_Create(0), nullptr);
}

TEST_F(OVRTest, RenderingIsConfiguredOnlyForTheDisplaysApi) {
    hmd::ScriptedHmd script;
    // Differs from the default offset, so the check below cannot pass on a built-in value.
    script.eyeOffsets[0] = {-0.03f, 0.01f, 0.0f};
    hmd::connectScriptedHmd(script);
    ASSERT_TRUE(ovr_Initialize());
    ovrHmd h = ovrHmd_Create(0);
    ASSERT_NE(h, nullptr);
    ovrRenderAPIConfig config{};
    config.Header.API = ovrRenderAPI_D3D11;
    config.Header.BackBufferSize = {1280, 800};
    // Zeroed first, so an offset of 0 after the refused call shows that nothing was filled in.
    ovrEyeRenderDesc descs[2]{};
    EXPECT_FALSE(ovrHmd_ConfigureRendering(h, &config, 0x8B, script.defaultEyeFov, descs));
    EXPECT_FALSE(hmd::record().configured);
    EXPECT_EQ(descs[0].HmdToEyeViewOffset.x, 0.0f);
    config.Header.API = ovrRenderAPI_D3D9;
    ASSERT_TRUE(ovrHmd_ConfigureRendering(h, &config, 0x8B, script.defaultEyeFov, descs));
    // Exact comparison is right here, as the offset is copied and not computed.
    EXPECT_EQ(descs[0].HmdToEyeViewOffset.x, -0.03f);
    EXPECT_EQ(descs[0].HmdToEyeViewOffset.y, 0.01f);
    EXPECT_EQ(descs[1].Eye, ovrEye_Right);
    // Half of the default width of 1920, so the right eye begins at 960.
    EXPECT_EQ(descs[1].DistortedViewport.Pos.x, script.resolution.w / 2);
    const hmd::Record r = hmd::record();
    EXPECT_TRUE(r.configured);
    EXPECT_EQ(r.distortionCaps, 0x8Bu);
    EXPECT_EQ(r.renderConfig.Header.BackBufferSize.w, 1280);
}

TEST_F(OVRTest, RefusedRenderingFillsNothing) {
    hmd::ScriptedHmd script;
    script.refuseRendering = true;
    hmd::connectScriptedHmd(script);
    ASSERT_TRUE(ovr_Initialize());
    ovrHmd h = ovrHmd_Create(0);
    ovrRenderAPIConfig config{};
    // The API and the buffer size are both acceptable, which leaves `refuseRendering` as the only
    // ground for refusal.
    config.Header.API = ovrRenderAPI_D3D9;
    config.Header.BackBufferSize = {1280, 800};
    ovrEyeRenderDesc descs[2]{};
    EXPECT_FALSE(ovrHmd_ConfigureRendering(h, &config, 0, script.defaultEyeFov, descs));
    EXPECT_FALSE(hmd::record().configured);
}

TEST_F(OVRTest, EndFrameRecordsTexturesAndRefusesAnotherApi) {
    ovrEyeRenderDesc descs[2]{};
    ovrHmd h = openConfigured(hmd::ScriptedHmd{}, descs);
    ovrPosef poses[2]{};
    // One value that is not zero, to show that poses reach the record under the right eye.
    poses[1].Position.x = 0.5f;
    const ovrTexture matching[2] = {eyeTexture(ovrRenderAPI_D3D9, 0), eyeTexture(ovrRenderAPI_D3D9, 1)};
    ovrHmd_EndFrame(h, poses, matching);
    // Only the right eye's texture differs; one mismatch is enough to keep the whole frame from
    // being presented.
    const ovrTexture other[2] = {eyeTexture(ovrRenderAPI_D3D9, 0), eyeTexture(ovrRenderAPI_D3D11, 1)};
    ovrHmd_EndFrame(h, poses, other);
    const hmd::Record r = hmd::record();
    // The refused frame is recorded as well, marked as not presented.
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_TRUE(r.frames[0].presented);
    EXPECT_EQ(r.frames[0].textures[1].Header.RenderViewport.Pos.x, 640);
    EXPECT_EQ(r.frames[0].poses[1].Position.x, 0.5f);
    EXPECT_FALSE(r.frames[1].presented);
}

TEST_F(OVRTest, EndFrameBeforeConfigurationPresentsNothing) {
    hmd::connectScriptedHmd(hmd::ScriptedHmd{});
    ASSERT_TRUE(ovr_Initialize());
    ovrHmd h = ovrHmd_Create(0);
    ovrPosef poses[2]{};
    // None equals the API in a record that was never configured, so the textures alone would pass
    // and only the missing configuration stops the frame.
    const ovrTexture textures[2] = {eyeTexture(ovrRenderAPI_None, 0), eyeTexture(ovrRenderAPI_None, 1)};
    ovrHmd_EndFrame(h, poses, textures);
    ASSERT_EQ(hmd::record().frames.size(), 1u);
    EXPECT_FALSE(hmd::record().frames[0].presented);
}

TEST_F(OVRTest, EyePosesFollowTheScriptFrameByFrame) {
    hmd::ScriptedHmd script;
    // The sine and the cosine of 45 degrees, the half angle of a 90 degree turn.
    const float half = std::sqrt(0.5f);
    // Still, then turned 90 degrees left (about +y) and moved up.
    script.headPoses = {ovrPosef{{0, 0, 0, 1}, {0, 0, 0}}, ovrPosef{{0, half, 0, half}, {0, 1, 0}}};
    ovrEyeRenderDesc descs[2]{};
    ovrHmd h = openConfigured(script, descs);
    // Large offsets, so that the eyes' turning shows clearly; these are the caller's values, not
    // the script's `eyeOffsets`.
    const ovrVector3f offsets[2] = {{-0.5f, 0, 0}, {0.5f, 0, 0}};
    ovrPosef poses[2]{};
    ovrTrackingState tracking{};
    // The first frame uses the first pose, so the eyes sit at their plain offsets.
    ovrHmd_BeginFrame(h, 0);
    ovrHmd_GetEyePoses(h, 0, offsets, poses, &tracking);
    EXPECT_NEAR(poses[0].Position.x, -0.5f, 1e-6f);
    EXPECT_NEAR(poses[1].Position.x, 0.5f, 1e-6f);
    // Frame 2 reaches the second pose and frame 3 runs past the script, so both rounds expect the
    // same values.
    for (int frame = 0; frame < 2; ++frame) {
        // The second pose stays past the end of the script.
        ovrHmd_BeginFrame(h, 0);
        ovrHmd_GetEyePoses(h, 0, offsets, poses, &tracking);
        // Turned left, the right eye is toward -z.
        EXPECT_NEAR(poses[1].Position.x, 0.0f, 1e-5f);
        // The offset (0.5, 0, 0) turned 90 degrees left becomes (0, 0, -0.5), and the head's
        // height of 1 is added to it.
        EXPECT_NEAR(poses[1].Position.z, -0.5f, 1e-5f);
        EXPECT_NEAR(poses[1].Position.y, 1.0f, 1e-5f);
        EXPECT_NEAR(poses[0].Orientation.y, half, 1e-6f);
        EXPECT_NEAR(tracking.HeadPose.ThePose.Position.y, 1.0f, 1e-6f);
    }
    // One frame before the loop and two inside it.
    EXPECT_EQ(hmd::record().framesBegun, 3);
}

TEST_F(OVRTest, RecenteringMakesTheCurrentYawAndPositionTheOrigin) {
    hmd::ScriptedHmd script;
    const float turn = 0.7f;
    // Pitched down a little as well, which recentring keeps.
    const ovrQuatf yaw{0, std::sin(turn / 2), 0, std::cos(turn / 2)};
    const float pitch = -0.2f;
    const ovrQuatf down{std::sin(pitch / 2), 0, 0, std::cos(pitch / 2)};
    // The product yaw * down written out, since the library does not export its own. Pitch is
    // applied first and yaw second, so yaw is the part on the left that recentring can take away.
    const ovrQuatf q{yaw.w * down.x + yaw.x * down.w + yaw.y * down.z - yaw.z * down.y,
                     yaw.w * down.y - yaw.x * down.z + yaw.y * down.w + yaw.z * down.x,
                     yaw.w * down.z + yaw.x * down.y - yaw.y * down.x + yaw.z * down.w,
                     yaw.w * down.w - yaw.x * down.x - yaw.y * down.y - yaw.z * down.z};
    script.headPoses = {ovrPosef{q, {3, 1.5f, -2}}};
    ovrEyeRenderDesc descs[2]{};
    ovrHmd h = openConfigured(script, descs);
    // The frame is begun first, so that the scripted pose is current when recentring reads it.
    ovrHmd_BeginFrame(h, 0);
    ovrHmd_RecenterPose(h);
    // With zero offsets each eye's position is the head's own.
    const ovrVector3f offsets[2] = {{0, 0, 0}, {0, 0, 0}};
    ovrPosef poses[2]{};
    // Also covers the call without a tracking state.
    ovrHmd_GetEyePoses(h, 0, offsets, poses, nullptr);
    EXPECT_NEAR(poses[0].Position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(poses[0].Position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(poses[0].Position.z, 0.0f, 1e-5f);
    // Only the pitch is left.
    EXPECT_NEAR(std::fabs(poses[0].Orientation.x), std::fabs(down.x), 1e-5f);
    EXPECT_NEAR(poses[0].Orientation.y, 0.0f, 1e-5f);
    EXPECT_NEAR(poses[0].Orientation.z, 0.0f, 1e-5f);
    EXPECT_EQ(hmd::record().recenters, 1);
}

// A field of view with its depth range, shared by the projection tests.
struct ProjectionCase {
    ovrFovPort fov;
    float nearZ, farZ;
};
// One centred view and three uneven ones, some wider to the left and some to the right, so a
// swapped or wrongly signed tangent shows up.
const ProjectionCase kProjectionCases[] = {
    {{1.0f, 1.0f, 1.0f, 1.0f}, 0.1f, 100.0f},
    {{1.33f, 1.33f, 1.06f, 1.19f}, 0.5f, 5000.0f},
    {{0.9f, 1.4f, 1.3f, 0.8f}, 0.01f, 100.0f},
    {{2.0f, 0.3f, 0.4f, 2.5f}, 2.0f, 30.0f},
};

// The projection in the row-vector layout (transposed) with its depth row negated.
void leftHandedRows(const ovrMatrix4f& m, float rows[4][4]) {
    // Swapping the indices turns a matrix for column vectors into one for row vectors.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) rows[r][k] = m.M[k][r];
    // Row 2 is what the z of a row vector multiplies. Negating it lets z grow forward, and the w
    // factor goes from -1 to 1.
    for (int k = 0; k < 4; ++k) rows[2][k] = -rows[2][k];
}

// An absolute part for entries near zero and a relative part for large ones: 0 allows 0.0001 and
// 100 allows 0.0101.
float tolerance(float expected) { return 1e-4f * (1.0f + std::fabs(expected)); }

TEST_F(OVRTest, ProjectionIsTheRightHandedFrustumOfItsTangents) {
    for (const ProjectionCase& c : kProjectionCases) {
        const ovrMatrix4f m = ovrMatrix4f_Projection(c.fov, c.nearZ, c.farZ, ovrTrue);
        // A frustum takes its edges at the near plane, so each tangent is multiplied by the near
        // distance: 1.06 * 0.5 puts the second case's left edge at -0.53.
        const glm::mat4 expected = glm::frustumRH_ZO(-c.fov.LeftTan * c.nearZ, c.fov.RightTan * c.nearZ,
                                                     -c.fov.DownTan * c.nearZ, c.fov.UpTan * c.nearZ, c.nearZ, c.farZ);
        // glm is column-major: expected[column][row].
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(m.M[r][k], expected[k][r], tolerance(expected[k][r])) << r << "," << k;
    }
}

// glm's left-handed frustum keeps the right-handed sign of its off-centre
// terms (a point at the right edge does not reach x = 1 with it, see the
// corner test below), so those two terms are compared by size and the rest
// exactly; a centred field of view agrees in every term.
TEST_F(OVRTest, ProjectionMadeLeftHandedAgreesWithALeftHandedFrustum) {
    for (const ProjectionCase& c : kProjectionCases) {
        float rows[4][4];
        leftHandedRows(ovrMatrix4f_Projection(c.fov, c.nearZ, c.farZ, ovrTrue), rows);
        const glm::mat4 expected = glm::frustumLH_ZO(-c.fov.LeftTan * c.nearZ, c.fov.RightTan * c.nearZ,
                                                     -c.fov.DownTan * c.nearZ, c.fov.UpTan * c.nearZ, c.nearZ, c.farZ);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) {
                // Entries [2][0] and [2][1] hold the off-centre terms. The indices are not swapped
                // here, because glm's [column][row] order already matches the row-vector layout.
                const bool offCentre = r == 2 && k < 2;
                const float want = offCentre ? -expected[r][k] : expected[r][k];
                EXPECT_NEAR(rows[r][k], want, tolerance(want)) << "row " << r << " column " << k;
            }
    }
    const ovrFovPort centred{1.2f, 1.2f, 0.9f, 0.9f};
    float rows[4][4];
    leftHandedRows(ovrMatrix4f_Projection(centred, 0.5f, 800.0f, ovrTrue), rows);
    // The edges are tangent times near distance: 0.9 * 0.5 = 0.45 and 1.2 * 0.5 = 0.6. The
    // off-centre terms are zero, so no sign has to be adjusted.
    const glm::mat4 expected = glm::frustumLH_ZO(-0.45f, 0.45f, -0.6f, 0.6f, 0.5f, 800.0f);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(rows[r][k], expected[r][k], tolerance(expected[r][k]));
}

// The corners of the field of view at the near and far planes land on the
// corners of the clip volume, in the engine's left-handed row-vector use.
TEST_F(OVRTest, FieldOfViewCornersLandOnTheClipVolume) {
    for (const ProjectionCase& c : kProjectionCases) {
        float rows[4][4];
        leftHandedRows(ovrMatrix4f_Projection(c.fov, c.nearZ, c.farZ, ovrTrue), rows);
        for (const float depth : {c.nearZ, c.farZ}) {
            for (const float sx : {-1.0f, 1.0f}) {
                for (const float sy : {-1.0f, 1.0f}) {
                    // A corner in view space: the edge's tangent times the depth, with z positive
                    // as the left-handed use wants it.
                    const float p[4] = {(sx > 0 ? c.fov.RightTan : -c.fov.LeftTan) * depth,
                                        (sy > 0 ? c.fov.UpTan : -c.fov.DownTan) * depth, depth, 1.0f};
                    float clip[4] = {0, 0, 0, 0};
                    // Row vector times matrix, adding up the rows for each output component.
                    for (int k = 0; k < 4; ++k)
                        for (int r = 0; r < 4; ++r) clip[k] += p[r] * rows[r][k];
                    // clip[3] equals the depth. In the first case at the near plane, the right
                    // edge x = 0.1 stays 0.1, and divided by 0.1 it gives 1.
                    EXPECT_NEAR(clip[0] / clip[3], sx, 1e-4f);
                    EXPECT_NEAR(clip[1] / clip[3], sy, 1e-4f);
                    // The exact comparison works because `depth` is a copy of one of the two
                    // planes.
                    EXPECT_NEAR(clip[2] / clip[3], depth == c.nearZ ? 0.0f : 1.0f, 1e-4f);
                }
            }
        }
    }
}

TEST_F(OVRTest, LeftHandedProjectionIsTheNegatedDepthColumn) {
    // Uneven tangents, so the off-centre terms are not zero and their change of sign is really
    // tested.
    const ovrFovPort fov{0.9f, 1.4f, 1.3f, 0.8f};
    const ovrMatrix4f rh = ovrMatrix4f_Projection(fov, 0.2f, 50.0f, ovrTrue);
    const ovrMatrix4f lh = ovrMatrix4f_Projection(fov, 0.2f, 50.0f, ovrFalse);
    // Column 2 multiplies z, the only axis that flips. The near-plane term in column 3 must stay
    // the same for both hands.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(lh.M[r][k], k == 2 ? -rh.M[r][k] : rh.M[r][k]);
}

}  // namespace
