/*
 * Turns keyboard, mouse and pad input into the pose and zoom of a free-flying camera. FrameMove
 * runs the mouse and key step first and the pad step second: the first gathers angles, zoom and a
 * smoothed position, the second builds the axes and the field of view from them, with or without a
 * pad. Outside input comes through one replaceable Controls object, by default the running
 * engine's. Zoom, pad speeds and the smoothed position live in one static state common to all free
 * cameras, while angles and wheel speed belong to the single camera.
 */
#include "Graphics/cameras/CamFreemove.h"

#include <algorithm>
#include <cmath>

#include <windows.h>

#include "Input/AbstractController.h"
#include "Input/InputEngine.h"
#include "Kernel/Quaternion.h"
#include "Renderer/AbstractRenderer.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/CameraEngine.h"

namespace {
constexpr float kMinStepMs = 33.3f;         // below 30 frames per second the camera moves by elapsed time
constexpr float kMaxSmoothStepMs = 320.0f;  // longer steps smooth like this one
constexpr float kStepReferenceMs = 30.0f;
constexpr float kSmoothingPerStep = 0.1f;  // share of the distance still to go after one reference step
constexpr float kWheelUpFactor = 1.5f;
constexpr float kWheelDownFactor = 2.0f / 3.0f;
constexpr float kZoomInFactor = 0.990099f;
constexpr float kZoomOutFactor = 1.01f;
constexpr float kMouseTurnPerCount = 0.001f;  // radians
constexpr float kStickTurnPerMs = 0.002f;
constexpr float kStickMovePerMs = 0.003f;
constexpr float kStickDeadZone = 0.01f;
constexpr float kSlowFactor = 0.1f;
constexpr float kFreeFocalArea = 8.0f;
constexpr float kInitialNear = 0.5f;

constexpr int kKeyW = 'W', kKeyS = 'S', kKeyQ = 'Q', kKeyE = 'E', kKeyD = 'D', kKeyA = 'A';

struct SharedState {
    float zoom = 40.0f;
    float pad_move_speed = 7.0f;
    float pad_boost_factor = 10.0f;
    Point3D smoothed_position;
};

SharedState& shared() {
    static SharedState state;
    return state;
}

InputEngine* inputEngine() { return graphics_host::input(); }

AbstractRenderer* renderer() {
    GraphicsEngine* graphics = graphics_host::graphics();
    return graphics ? graphics->getRenderer() : nullptr;
}

// The running engine's side of the camera.
class EngineControls : public CamFreemove::Controls {
public:
    bool isRenderWindowActive() override {
        AbstractRenderer* r = renderer();
        return r && r->getWindowHandle() && GetActiveWindow() == r->getWindowHandle();
    }
    bool isKeyDown(int virtualKey) override { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }
    void relativeMouseMovement(int& dx, int& dy) override {
        dx = dy = 0;
        if (InputEngine* input = inputEngine()) input->NativeMouseInterface_RelativeCursorMovement(dx, dy);
    }
    bool rightButtonPressed() override {
        InputEngine* input = inputEngine();
        return input && input->NativeMouseInterface_RightButtonPressed();
    }
    void relativeWheelMovement(int& delta) override {
        delta = 0;
        if (InputEngine* input = inputEngine()) input->NativeMouseInterface_RelativeWheelMovement(delta);
    }
    void centreCursor() override {
        AbstractRenderer* r = renderer();
        if (!r || !r->getWindowHandle()) return;
        // The middle is in client coordinates, such as 960, 540 for 1920 by 1080, but SetCursorPos
        // wants screen coordinates, so a failed conversion leaves the cursor alone.
        POINT centre{r->getScreenWidth() / 2, r->getScreenHeight() / 2};
        if (ClientToScreen(r->getWindowHandle(), &centre)) SetCursorPos(centre.x, centre.y);
    }
    AbstractController* pad(unsigned index) override {
        InputEngine* input = inputEngine();
        if (!input || index >= input->getControllerCount()) return nullptr;
        AbstractController* controller = input->getController(index);
        return controller && controller->isConnected() ? controller : nullptr;
    }
    void toggleUIOnOff() override { graphics_host::toggleUIOnOff(); }
    void setDPadStateReset(bool on) override {
        if (InputEngine* input = inputEngine()) input->setDPadStateReset(on);
    }
    unsigned debugControllerIndex() override {
        CameraEngine* cameras = graphics_host::cameras();
        return cameras ? cameras->getDebugControllerIndex() : 0u;
    }
};

EngineControls& engineControls() {
    static EngineControls own;
    return own;
}

CamFreemove::Controls*& controls() {
    static CamFreemove::Controls* current = &engineControls();
    return current;
}
}  // namespace

CamFreemove::CamFreemove(int controllerId) : AbstractCamera("CamFreemove"), controller_id_(controllerId) {
    fov_ = shared().zoom;
    near_plane_ = kDefaultNear;
    far_plane_ = kDefaultFar;
}

float CamFreemove::getSharedZoom() { return shared().zoom; }
Point3D CamFreemove::getSmoothedPosition() { return shared().smoothed_position; }
void CamFreemove::resetSharedState() { shared() = SharedState(); }
// Keeps the bare pointer, so an installed object must live until another one, or null, is set.
void CamFreemove::setControls(Controls* c) { controls() = c ? c : &engineControls(); }

// Also covers the time before the first FrameMove, when the stored time is 0. A 16 ms frame
// answers 33.3, a 50 ms frame 50.
float CamFreemove::getCurrentGameTime() const { return std::max(frame_time_ms_, kMinStepMs); }

void CamFreemove::Initialize(AbstractCamera* from, const Point3D& flag, const Point3D& position) {
    if (from) camera_matrix_ = from->GetCameraMatrix();
    if (flag.y > 0.0f) camera_matrix_.setTrans(position);
    UpdateDirectionVectors();
    near_plane_ = kInitialNear;
    // moveFromGamePad rebuilds the view axes from these two angles, so they count from zero and
    // not from the copied pose.
    yaw_ = 0.0f;
    pitch_ = 0.0f;
}

void CamFreemove::FrameMove(const FrameContext& frame) {
    frame_time_ms_ = frame.time_step_ms;
    // Read afresh each frame, so the pad that toggled the debug camera steers, whatever
    // setGameControllerID stored before.
    controller_id_ = static_cast<int>(controls()->debugControllerIndex());
    if (update_view_vec_) {
        // The order matters: the turn and zoom collected here reach the axes and fov_ only in the
        // pad step that follows.
        moveFromMouse();
        moveFromGamePad();
    }
    focal_area_ = kFreeFocalArea;
}

void CamFreemove::moveFromMouse() {
    Controls& in = *controls();
    const float t = getCurrentGameTime();
    int dx = 0, dy = 0, wheel = 0;
    in.relativeMouseMovement(dx, dy);
    const bool turning = in.rightButtonPressed();
    in.relativeWheelMovement(wheel);

    // Speed: once per frame, whatever the wheel's amount.
    if (wheel > 0) move_speed_ *= kWheelUpFactor;
    if (wheel < 0) move_speed_ *= kWheelDownFactor;
    move_speed_ = std::clamp(move_speed_, kMinMoveSpeed, kMaxMoveSpeed);

    // Keys: only while the render window is the active one, so typing
    // elsewhere does not fly the camera.
    Point3D move(0.0f, 0.0f, 0.0f);
    if (in.isRenderWindowActive()) {
        // At speed 7 and a 33.3 ms step s is 7.77 units. The axes are still those of the last
        // frame, as this frame's turn is applied later in moveFromGamePad.
        const float s = move_speed_ * t / kStepReferenceMs;
        const Point3D sideways = getSideways(), upward = getUpward(), forward = getForward();
        if (in.isKeyDown(kKeyW)) move = move - forward * s;
        if (in.isKeyDown(kKeyS)) move = move + forward * s;
        if (in.isKeyDown(kKeyQ)) move = move - upward * s;
        if (in.isKeyDown(kKeyE)) move = move + upward * s;
        if (in.isKeyDown(kKeyD)) move = move + sideways * s;
        if (in.isKeyDown(kKeyA)) move = move - sideways * s;
        // A factor per frame held, not scaled by time: 40 becomes about 39.6 after one frame up,
        // and one frame down brings it back.
        if (in.isKeyDown(VK_UP)) shared().zoom *= kZoomInFactor;
        if (in.isKeyDown(VK_DOWN)) shared().zoom *= kZoomOutFactor;
        shared().zoom = std::min(shared().zoom, kMaxKeyZoom);
    }

    if (turning) {
        pitch_ += static_cast<float>(dy) * kMouseTurnPerCount;
        yaw_ += static_cast<float>(dx) * kMouseTurnPerCount;
        in.centreCursor();
        // The jump back to the centre is no movement of the user's.
        int jumpX = 0, jumpY = 0;
        in.relativeMouseMovement(jumpX, jumpY);
    }

    // The weight of the old smoothed position, which shrinks as the step grows: 0.1 to the power
    // 1.11, about 0.078, at 33.3 ms. When the matrix already stands at the smoothed position, a
    // key step of 7.77 thus moves the camera about 7.17.
    const float l = std::pow(kSmoothingPerStep, std::min(t, kMaxSmoothStepMs) / kStepReferenceMs);
    Point3D& smoothed = shared().smoothed_position;
    smoothed = smoothed * l + (camera_matrix_.getTrans() + move) * (1.0f - l);
    camera_matrix_.setTrans(smoothed);
}

void CamFreemove::moveFromGamePad() {
    Controls& in = *controls();
    const float t = getCurrentGameTime();
    // Without a pad the pad's own input is none, but the view still follows
    // the mouse's turn and the zoom keys.
    AbstractController* pad = in.pad(static_cast<unsigned>(controller_id_));
    const bool y = pad && pad->getButtonY();
    // Only the change from up to down switches the UI, so holding Y for many frames does it once.
    // Without a pad y is false, which also clears the held mark.
    if (y && !pad_y_held_) {
        in.toggleUIOnOff();
        in.setDPadStateReset(false);
    }
    pad_y_held_ = y;
    if (pad) {
        yaw_ += pad->getRightStickX() * kStickTurnPerMs * t;
        pitch_ += pad->getRightStickY() * kStickTurnPerMs * t;
    }

    float qPitch[4], qYaw[4], q[4];
    // The axes come from the two summed angles every frame instead of being turned bit by bit, so
    // rounding cannot add up to a roll. The order of the product matters, since quaternion
    // multiplication does not commute.
    EulerToQuat(pitch_, 0.0, 0.0, qPitch);
    AxisAngleToQuat(qYaw, yaw_, 0.0, 1.0, 0.0);
    QuatMult(qPitch, qYaw, q);
    matrix_t rotation;
    QuatToMatrix(q, rotation);
    camera_matrix_.setSideways(rotation.getSidewaysFast());
    camera_matrix_.setUpward(rotation.getUpwardFast());
    camera_matrix_.setForward(rotation.getForwardFast());

    if (pad) {
        // A wins when A and B are both held. With the first speeds and a 33.3 ms step, a full
        // stick moves about 0.7 units, 7 with A and 0.07 with B.
        float v = shared().pad_move_speed;
        if (pad->getButtonA())
            v *= shared().pad_boost_factor;
        else if (pad->getButtonB())
            v *= kSlowFactor;
        const float step = v * t * kStickMovePerMs;
        // The pad's move bypasses the smoothing and goes straight into the matrix; moveFromMouse
        // takes it up next frame as the place to blend towards.
        Point3D position = camera_matrix_.getTrans();
        const float ly = pad->getLeftStickY(), lx = pad->getLeftStickX();
        if (std::fabs(ly) > kStickDeadZone) position = position + camera_matrix_.getForwardFast() * (ly * step);
        if (std::fabs(lx) > kStickDeadZone) position = position + camera_matrix_.getSidewaysFast() * (lx * step);
        float e = 0.0f;
        if (pad->getButtonLB()) e = 1.0f;
        if (pad->getButtonRB()) e = -1.0f;
        if (e != 0.0f) position = position + camera_matrix_.getUpwardFast() * (e * step);
        camera_matrix_.setTrans(position);
        // Per frame, not scaled by time.
        shared().zoom += pad->getLeftTrigger() - pad->getRightTrigger();
    }
    fov_ = std::clamp(shared().zoom, kMinFovFromZoom, kMaxFovFromZoom);
}
