/*
 * Drives a head-mounted display through its library, with both eyes side by side in one Direct3D 9
 * render target. Initialisation creates the handle, splits the scene target into two viewports and
 * fills the textures and eye descriptions that later calls read. For a frame, beginFrame stores
 * the eye poses, the matrix getters turn poses and eye descriptions into engine matrices, and
 * endFrame hands the same poses back with the textures. Without a handle the frame calls do
 * nothing.
 */
#include "Graphics/gfx/RiftDevice.h"

#include <cmath>

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/Texture2XBox.h"

namespace {
constexpr size_t kVersionPrefix = 7;  // "libOVR:"
constexpr int kMultisample = 1;

// The rotation of a unit quaternion, for column vectors: r(i, j) of M v.
void quaternionRotation(const ovrQuatf& q, float r[3][3]) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // q must have length 1, or the result is no pure rotation. A quarter turn about y, q = (0,
    // 0.7071, 0, 0.7071), gives r[0][0] = 0, r[0][2] = 1 and r[2][0] = -1.
    r[0][0] = 1 - 2 * (y * y + z * z);
    r[0][1] = 2 * (x * y - z * w);
    r[0][2] = 2 * (x * z + y * w);
    r[1][0] = 2 * (x * y + z * w);
    r[1][1] = 1 - 2 * (x * x + z * z);
    r[1][2] = 2 * (y * z - x * w);
    r[2][0] = 2 * (x * z - y * w);
    r[2][1] = 2 * (y * z + x * w);
    r[2][2] = 1 - 2 * (x * x + y * y);
}
}  // namespace

bool RiftDevice::initialize() { return initialize(AbstractRenderer::getCurrentRenderer()); }

bool RiftDevice::initialize(AbstractRenderer* renderer) {
    library_ = ovr_Initialize() != ovrFalse;
    // A handle kept from an earlier call is reused, so a repeated call configures the same display
    // again.
    if (!hmd_) hmd_ = ovrHmd_Create(0);
    if (!hmd_) {
        LOG_INFO(Log::GFX, "no head-mounted display is connected");
        return false;
    }
    ref_ptr<AbstractRenderTarget> target = renderer ? renderer->getSceneRenderTarget() : nullptr;
    if (!target || !target->isCreated()) {
        LOG_ERROR(Log::GFX, "the head-mounted display needs the renderer's scene render target");
        return false;
    }
    ovrHmd_AttachToWindow(hmd_, renderer->getWindowHandle(), nullptr, nullptr);

    const int w = static_cast<int>(target->getDesc().width);
    const int h = static_cast<int>(target->getDesc().height);
    // Two halves of one side-by-side target; an odd width leaves the middle column out.
    viewports_[0] = ovrRecti{{0, 0}, {w / 2, h}};
    // Rounding the start up keeps the halves equal: for w = 1921 both are 960 wide and the right
    // one starts at 961, so column 960 belongs to neither.
    viewports_[1] = ovrRecti{{(w + 1) / 2, 0}, {w / 2, h}};

    ref_ptr<Texture2> colour = target->getTexture(0);
    // The cast gives null for any other texture class, and pTexture is then null as well.
    auto* dxColour = dynamic_cast<Texture2XBox*>(colour.get());
    for (int eye = 0; eye < kEyes; ++eye) {
        ovrD3D9Texture& t = textures_[eye];
        t = ovrD3D9Texture{};
        // The same code as the rendering configuration: the library refuses
        // textures of another API.
        t.D3D9.Header.API = kRenderApi;
        t.D3D9.Header.TextureSize = ovrSizei{w, h};
        t.D3D9.Header.RenderViewport = viewports_[eye];
        t.D3D9.pTexture = dxColour ? dxColour->getD3DTexture() : nullptr;
    }

    ovrD3D9Config config{};
    config.D3D9.Header.API = kRenderApi;
    config.D3D9.Header.BackBufferSize = ovrSizei{w, h};
    config.D3D9.Header.Multisample = kMultisample;
    auto* dx = dynamic_cast<RendererXBox*>(renderer);
    config.D3D9.Device = dx ? dx->getDevice() : nullptr;
    // The software device presents through the device itself and has no
    // separate swap chain objects to hand over.
    config.D3D9.SwapChain = nullptr;
    if (!ovrHmd_ConfigureRendering(hmd_, &config.Config, kDistortionCaps, hmd_->DefaultEyeFov, render_desc_)) {
        LOG_ERROR(Log::GFX, "the head-mounted display refused the rendering configuration");
        return false;
    }
    // The eyes sit twice as far apart in the scene as the display reports.
    for (ovrEyeRenderDesc& desc : render_desc_) desc.HmdToEyeViewOffset.x *= 2.0f;
    ovrHmd_SetEnabledCaps(hmd_, kDisplayCaps);
    ovrHmd_ConfigureTracking(hmd_, kTrackingCaps, 0);
    return true;
}

void RiftDevice::shutdown() {
    // The handle has to go before the library is shut down. Clearing both fields makes a second
    // call, such as the destructor's, do nothing.
    if (hmd_) ovrHmd_Destroy(hmd_);
    hmd_ = nullptr;
    if (library_) ovr_Shutdown();
    library_ = false;
}

void RiftDevice::beginFrame() {
    if (!hmd_) return;
    ovrHmd_BeginFrame(hmd_, 0);
    // These offsets already carry the doubled eye distance, so the poses read here include it.
    const ovrVector3f offsets[kEyes] = {render_desc_[0].HmdToEyeViewOffset, render_desc_[1].HmdToEyeViewOffset};
    ovrHmd_GetEyePoses(hmd_, 0, offsets, poses_, &tracking_);
}

void RiftDevice::endFrame() {
    if (!hmd_) return;
    // The time warp corrects from the poses the picture was drawn with, so poses_ must not change
    // between drawing the eyes and this call.
    const ovrTexture textures[kEyes] = {textures_[0].Texture, textures_[1].Texture};
    ovrHmd_EndFrame(hmd_, poses_, textures);
}

void RiftDevice::recenter() {
    if (hmd_) ovrHmd_RecenterPose(hmd_);
}

matrix_t RiftDevice::getEyeViewMatrix(int eye, const Point3D& position, float yaw) const {
    const ovrPosef& pose = poses_[clampEye(eye)];
    const float c = std::cos(yaw), s = std::sin(yaw);
    // Turns about y, counter-clockwise seen from above: with a level head, yaw 0 looks along (0,
    // 0, -1) and a yaw of pi/2 along (-1, 0, 0).
    const float y[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
    float q[3][3];
    quaternionRotation(pose.Orientation, q);
    float m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = y[i][0] * q[0][j] + y[i][1] * q[1][j] + y[i][2] * q[2][j];
    // up = M (0, 1, 0), f = M (0, 0, -1).
    const Point3D up(m[0][1], m[1][1], m[2][1]);
    const Point3D f(-m[0][2], -m[1][2], -m[2][2]);
    const ovrVector3f& p = pose.Position;
    // The tracked head position is turned by the yaw only, not by the head's own rotation; its
    // height p.y passes through unchanged.
    const Point3D offset(y[0][0] * p.x + y[0][2] * p.z, p.y, y[2][0] * p.x + y[2][2] * p.z);

    matrix_t result = matrix_t::IDENTITY;
    result.setSideways(f.cross(up));
    result.setUpward(up);
    // The matrix stores the backward axis as its forward vector, so the camera looks along the
    // negative of it.
    result.setForward(Point3D(-f.x, -f.y, -f.z));
    result.setTrans(position + offset);
    return result;
}

matrix_t RiftDevice::getEyeProjection(int eye, float nearZ, float farZ) const {
    // The library's matrix is for column vectors, so the loop below swaps rows and columns to suit
    // the engine's row vectors.
    const ovrMatrix4f p = ovrMatrix4f_Projection(render_desc_[clampEye(eye)].Fov, nearZ, farZ, ovrTrue);
    matrix_t result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) result(r, c) = p.M[c][r];
    return result;
}

std::string RiftDevice::getVersionText() {
    const std::string text = ovr_GetVersionString() ? ovr_GetVersionString() : "";
    // Only the length is tested, not the prefix text; a shorter string gives an empty result,
    // where substr would throw.
    return text.size() >= kVersionPrefix ? text.substr(kVersionPrefix) : std::string();
}
