/*
 * Derives a camera for each eye from a source camera and draws a render target as a screen before
 * each eye, through static functions that forward to a single instance. The constructor connects
 * the device, creates both eye cameras and loads the cursor image. Frame calls, eye cameras and
 * the overlay need a present display and stereo switched on together; otherwise they return early.
 * The eye cameras are reused from frame to frame, so each request overwrites the matrices of the
 * one before.
 */
#include "Graphics/gfx/VRManager.h"

#include <cmath>
#include <numbers>

#include <windows.h>

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "RendererDX9/PrimitivesXBox.h"

VRManager* VRManager::instance_ = nullptr;

namespace {
constexpr const char* kNoDisplayText = "No Rift Detected, install latest runtime driver ( ";
constexpr const char* kUnknownVersion = "0.4.x";
// The overlay screen: 10 units across, 10 in front of the eye.
constexpr float kOverlayDistance = 10.0f;
constexpr float kOverlaySize = 10.0f;
constexpr float kOverlayNear = 0.01f;
constexpr float kOverlayFar = 100.0f;
constexpr float kCursorSize = 0.1f;
}  // namespace

VRManager::VRManager(bool fullscreen) : fullscreen_(fullscreen) {
    instance_ = this;
    // Presence is decided here alone: a display connected later is not noticed until the manager
    // is destroyed and created again.
    present_ = device_.initialize();
    active_ = false;
    for (ref_ptr<VRCam>& eye : eyes_) eye = new VRCam();
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (resources) {
        TextureLoadDesc desc{};
        desc.uncompressed = false;
        desc.cubeMap = false;
        desc.thumbnail = false;
        desc.noReloader = false;
        desc.cached = true;
        desc.mipMaps = true;
        desc.detailBias = 0;
        desc.forceDXT1 = false;
        desc.volume = false;
        ref_ptr<Texture> texture = resources->loadTexture(kCursorTexture, desc);
        // The cast gives null for a texture of another kind as well as for a failed load, so the
        // warning below covers both; the overlay then goes without a cursor.
        cursor_ = dynamic_cast<Texture2*>(texture.get());
    }
    if (!cursor_) LOG_WARNING(Log::GFX, std::string("the display's cursor texture is missing: ") + kCursorTexture);
}

VRManager::~VRManager() {
    device_.shutdown();
    if (instance_ == this) instance_ = nullptr;
}

void VRManager::create(bool fullscreen) {
    if (instance_) return;
    // The constructor stores itself in instance_, so the result of new need not be kept here.
    new VRManager(fullscreen);
}

// Deleting null does nothing and the destructor resets instance_, so destroy may be repeated and
// create works again afterwards.
void VRManager::destroy() { delete instance_; }

bool VRManager::isActive() { return instance_ && instance_->present_ && instance_->active_; }

bool VRManager::isPresent() { return instance_ && instance_->present_; }

void VRManager::setActive(bool active) {
    // The flag is kept even when no display is present; isActive still answers false then, because
    // it tests both.
    if (instance_) instance_->active_ = active;
}

bool VRManager::beginFrame() {
    if (!isActive()) return false;
    instance_->device_.beginFrame();
    return true;
}

bool VRManager::endFrame() {
    if (!isActive()) return false;
    instance_->device_.endFrame();
    return true;
}

// The sign of x picks the half turn, since the arctangent alone cannot tell (1, 1) from (-1, -1).
// For (1, 1) the result is pi/2 - pi/4 = pi/4; for (-1, 1) it is 3pi/2 + pi/4 = 7pi/4. An x of
// zero is answered first to avoid the division, and (0, 0) gives 0.
float VRManager::yawOfForward(float x, float z) {
    constexpr float pi = std::numbers::pi_v<float>;
    if (x == 0.0f) return z < 0.0f ? pi : 0.0f;
    return (x < 0.0f ? 1.5f * pi : 0.5f * pi) - std::atan(z / x);
}

ref_ptr<AbstractCamera> VRManager::getEyeCamera(int eye, const ref_ptr<AbstractCamera>& source) {
    if (!isActive() || !source) return source;
    if (eye < 0 || eye >= RiftDevice::kEyes) {
        LOG_ERROR(Log::GFX, "an eye camera was asked for an eye other than 0 and 1");
        return source;
    }
    const matrix_t& sourceMatrix = source->GetCameraMatrix();
    const Point3D forward = sourceMatrix.getForwardFast();
    // Only the heading and position of the source reach the device; its pitch and roll are
    // dropped.
    const float yaw = yawOfForward(forward.x, forward.z);
    RiftDevice& device = instance_->device_;
    VRCam* camera = instance_->eyes_[eye].get();
    const float nearZ = source->getNearPlane();
    const float farZ = source->getFarPlane();
    matrix_t projection = device.getEyeProjection(eye, nearZ, farZ);
    // Right-handed to the engine's left-handed depth.
    for (int c = 0; c < 4; ++c) projection(2, c) = -projection(2, c);
    // The lens first: setting it rebuilds the projection, which the eye's own then replaces.
    camera->setPerspective(kEyeFov, source->getAspectRatio(), nearZ, farZ);
    camera->SetCameraMatrix(device.getEyeViewMatrix(eye, source->getPosition(), yaw));
    camera->SetProjectionMatrix(projection);
    // Must follow SetProjectionMatrix, or the frustum would be that of the plain lens set above
    // instead of the eye's own.
    camera->CalculateFrustumFromProjectionMatrix();
    // An unusable pose stays in the eye camera but is not handed out; the next call overwrites it.
    if (camera->GetCameraMatrix().isNaN()) return source;
    return ref_ptr<AbstractCamera>(camera);
}

std::string VRManager::getStatusText() {
    if (isPresent()) {
        const RiftDevice& device = instance_->device_;
        if (!device.hasHandle()) return std::string();
        ovrHmd hmd = device.getHandle();
        // The names are tested because building a std::string from a null pointer is undefined.
        return std::string(hmd->ProductName ? hmd->ProductName : "") + " " +
               (hmd->Manufacturer ? hmd->Manufacturer : "") + " FW: " + std::to_string(hmd->FirmwareMajor) + "." +
               std::to_string(hmd->FirmwareMinor) + " display: " + std::to_string(hmd->Resolution.w) + "x" +
               std::to_string(hmd->Resolution.h);
    }
    return std::string(kNoDisplayText) + (instance_ ? RiftDevice::getVersionText() : kUnknownVersion) + " )";
}

void VRManager::recenter() {
    if (instance_) instance_->device_.recenter();
}

void VRManager::drawOverlay(int eye, AbstractRenderTarget* target) {
    if (!isActive() || !target) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    if (!renderer->hasRenderContext()) {
        LOG_ERROR(Log::GFX, "the display overlay is drawn only on the thread that renders the frame");
        return;
    }
    auto* primitives = dynamic_cast<PrimitivesXBox*>(renderer->getPrimitivesRenderer());
    ref_ptr<Texture2> screen = target->getTexture(0);
    if (!primitives || !screen) return;
    RiftDevice& device = instance_->device_;
    matrix_t view = device.getEyeViewMatrix(eye, Point3D(0.0f, 0.0f, kOverlayDistance), 0.0f);
    const Point3D forward = view.getForwardFast();
    // The device's projection is used here without the negation getEyeCamera applies to it; the
    // view's forward is reversed instead, so change the two together.
    view.setForward(Point3D(-forward.x, -forward.y, -forward.z));
    const matrix_t projection = device.getEyeProjection(eye, kOverlayNear, kOverlayFar);

    // Every early return lies above this push, which keeps it paired with the pop at the end.
    renderer->pushMatrix();
    renderer->setCameraMatrix(&view);
    renderer->setProjectionMatrix(&projection);
    const matrix_t world = *renderer->getWorldMatrix();
    primitives->drawTextured3DQuad(screen, Point3D(0.0f, 0.0f, 0.0f), kOverlaySize, kOverlaySize, world);

    HWND window = renderer->getWindowHandle();
    POINT cursor{};
    RECT area{};
    bool placed = GetCursorPos(&cursor) != FALSE;
    if (placed && instance_->fullscreen_) {
        placed = GetWindowRect(window, &area) != FALSE;
        // GetWindowRect answers in screen coordinates, as GetCursorPos does, so subtracting the
        // corner makes the cursor relative to the window.
        cursor.x -= area.left;
        cursor.y -= area.top;
    } else if (placed) {
        // The client rectangle starts at (0, 0), so here the cursor itself is converted to client
        // coordinates.
        placed = GetClientRect(window, &area) != FALSE && ScreenToClient(window, &cursor) != FALSE;
    }
    const float width = static_cast<float>(area.right - area.left);
    const float height = static_cast<float>(area.bottom - area.top);
    // A minimised or empty window has no area to divide by, and a failed system call leaves placed
    // false; either way only the cursor is skipped.
    if (placed && instance_->cursor_ && width > 0.0f && height > 0.0f) {
        // Maps the window to -10..10 on both axes around the quad's centre. In a 1920 wide window
        // x = 1440 gives 20 * (0.75 - 0.5) = 5. The y term is swapped because window rows count
        // downward: row 0 gives +10.
        const Point3D at(2.0f * kOverlaySize * (cursor.x / width - 0.5f),
                         2.0f * kOverlaySize * (0.5f - cursor.y / height), 0.0f);
        primitives->drawTextured3DQuad(instance_->cursor_, at, kCursorSize, kCursorSize, world);
    }
    renderer->popMatrix();
}
