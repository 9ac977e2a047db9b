// The head-mounted display library over a scripted display. One display at
// most exists, at index 0; the engine's calls are recorded for tests.
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "OVR_CAPI.h"
#include "ovr_platform.h"

namespace {

constexpr const char* kVersionText = "libOVR:0.4.3";

// The connected display. The address of `desc` serves as the handle given to callers, and the
// strings in `desc` point into `script`, so the object must stay in place while a handle is in
// use.
struct Display {
    platform::ovr::ScriptedHmd script;
    ovrHmdDesc desc{};
    bool open = false;
    // The pose recentring made the origin: its yaw and position.
    float originYaw = 0.0f;
    ovrVector3f originPosition{0.0f, 0.0f, 0.0f};
};

// Everything the library remembers between calls. The public functions that touch it take `lock`
// first and the helpers below do not; the mutex is not recursive, so a helper must never call back
// into a public function.
struct State {
    std::mutex lock;
    bool initialized = false;
    std::unique_ptr<Display> display;
    platform::ovr::Record record;
};

State& state() {
    // Built on first use, which the language makes thread-safe.
    static State s;
    return s;
}

// Only the handle of the open display is accepted.
Display* openDisplay(State& s, ovrHmd hmd) {
    // The handle is only compared by address and never read through, so null, a closed display and
    // a foreign pointer all end in null here.
    if (!hmd || !s.display || !s.display->open || hmd != &s.display->desc) return nullptr;
    return s.display.get();
}

// Hamilton product: the result turns by `b` first and then by `a`.
ovrQuatf multiply(const ovrQuatf& a, const ovrQuatf& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Equals the inverse only for quaternions of unit length, which the callers rely on.
ovrQuatf conjugate(const ovrQuatf& q) { return {-q.x, -q.y, -q.z, q.w}; }

// Computes q * v * conjugate(q). A quaternion that is not of unit length would also scale the
// vector.
ovrVector3f rotate(const ovrQuatf& q, const ovrVector3f& v) {
    const ovrQuatf p = multiply(multiply(q, ovrQuatf{v.x, v.y, v.z, 0.0f}), conjugate(q));
    return {p.x, p.y, p.z};
}

// Quaternions hold the half angle: a yaw of 90 degrees gives y = w = 0.707.
ovrQuatf yawRotation(float yaw) { return {0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)}; }

// The heading of the pose's view direction (-z) about the vertical axis.
float yawOf(const ovrQuatf& q) {
    const ovrVector3f forward = rotate(q, ovrVector3f{0.0f, 0.0f, -1.0f});
    // Positive to the left, matching `yawRotation`: turned 90 degrees left, forward is (-1, 0, 0)
    // and atan2(1, 0) gives 90 degrees.
    return std::atan2(-forward.x, -forward.z);
}

ovrPosef rawHeadPose(const Display& d, int framesBegun) {
    if (d.script.headPoses.empty()) return ovrPosef{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    // Frames count from 1, so frame 1 reads pose 0, and so does a call before any frame. With two
    // poses, frame 3 asks for index 2 and is held at 1.
    size_t index = framesBegun > 0 ? static_cast<size_t>(framesBegun - 1) : 0;
    if (index >= d.script.headPoses.size()) index = d.script.headPoses.size() - 1;
    return d.script.headPoses[index];
}

// The head pose relative to the recentred origin.
ovrPosef headPose(const Display& d, int framesBegun) {
    const ovrPosef raw = rawHeadPose(d, framesBegun);
    // Only yaw is undone, so pitch and roll survive recentring and the horizon stays level.
    const ovrQuatf undo = conjugate(yawRotation(d.originYaw));
    const ovrVector3f moved{raw.Position.x - d.originPosition.x, raw.Position.y - d.originPosition.y,
                            raw.Position.z - d.originPosition.z};
    // The origin is subtracted before the turn, because it was stored in unrotated coordinates.
    // The undo stands on the left of the product so that it acts about the world's vertical axis
    // and not the head's own.
    return ovrPosef{multiply(undo, raw.Orientation), rotate(undo, moved)};
}

}  // namespace

ovrBool ovr_Initialize() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.initialized = true;
    return ovrTrue;
}

void ovr_Shutdown() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.initialized = false;
    // The display stays connected and the record is kept; only the handle dies. After another
    // `ovr_Initialize` the display can be created again.
    if (s.display) s.display->open = false;
}

const char* ovr_GetVersionString() { return kVersionText; }

ovrHmd ovrHmd_Create(int index) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // A second create while the display is open gets null, so there is at most one live handle.
    if (!s.initialized || index != 0 || !s.display || s.display->open) return nullptr;
    Display& d = *s.display;
    d.open = true;
    // Reopening forgets an earlier recentring, while the record carries on from before.
    d.originYaw = 0.0f;
    d.originPosition = {0.0f, 0.0f, 0.0f};
    // These pointers borrow from the script's strings and last until another display is connected
    // or `reset` runs.
    d.desc.ProductName = d.script.productName.c_str();
    d.desc.Manufacturer = d.script.manufacturer.c_str();
    d.desc.FirmwareMajor = d.script.firmwareMajor;
    d.desc.FirmwareMinor = d.script.firmwareMinor;
    d.desc.Resolution = d.script.resolution;
    d.desc.DefaultEyeFov[0] = d.script.defaultEyeFov[0];
    d.desc.DefaultEyeFov[1] = d.script.defaultEyeFov[1];
    return &d.desc;
}

void ovrHmd_Destroy(ovrHmd hmd) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (Display* d = openDisplay(s, hmd)) d->open = false;
}

ovrBool ovrHmd_AttachToWindow(ovrHmd hmd, void* window, const ovrRecti*, const ovrRecti*) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!openDisplay(s, hmd)) return ovrFalse;
    s.record.attached = true;
    s.record.window = window;
    return ovrTrue;
}

ovrBool ovrHmd_ConfigureRendering(ovrHmd hmd, const ovrRenderAPIConfig* apiConfig, unsigned distortionCaps,
                                  const ovrFovPort eyeFovIn[2], ovrEyeRenderDesc eyeRenderDescOut[2]) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Display* d = openDisplay(s, hmd);
    // Every check comes before the first write, so a refusal leaves both the record and the
    // caller's descriptions as they were.
    if (!d || !apiConfig || !eyeFovIn || !eyeRenderDescOut) return ovrFalse;
    if (d->script.refuseRendering || apiConfig->Header.API != d->script.api) return ovrFalse;
    const ovrSizei size = apiConfig->Header.BackBufferSize;
    if (size.w <= 0 || size.h <= 0) return ovrFalse;
    s.record.configured = true;
    s.record.renderConfig = *apiConfig;
    s.record.distortionCaps = distortionCaps;
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        s.record.requestedFov[eye] = eyeFovIn[eye];
        ovrEyeRenderDesc& out = eyeRenderDescOut[eye];
        out.Eye = static_cast<ovrEyeType>(eye);
        out.Fov = eyeFovIn[eye];
        // Each eye has half of the display.
        const int half = d->script.resolution.w / 2;
        // At 1920x1080 the left eye gets x 0 to 960 and the right eye starts at 960, both at full
        // height.
        out.DistortedViewport = ovrRecti{{eye * half, 0}, {half, d->script.resolution.h}};
        const float across = eyeFovIn[eye].LeftTan + eyeFovIn[eye].RightTan;
        const float down = eyeFovIn[eye].UpTan + eyeFovIn[eye].DownTan;
        // Pixels divided by the whole tangent span: 960 / (1 + 1) = 480 across and 1080 / 2 = 540
        // down. A span of zero or less yields 0 instead of a division.
        out.PixelsPerTanAngleAtCenter =
            ovrVector2f{across > 0.0f ? static_cast<float>(half) / across : 0.0f,
                        down > 0.0f ? static_cast<float>(d->script.resolution.h) / down : 0.0f};
        out.HmdToEyeViewOffset = d->script.eyeOffsets[eye];
    }
    return ovrTrue;
}

void ovrHmd_SetEnabledCaps(ovrHmd hmd, unsigned hmdCaps) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Replaces the earlier value; capabilities do not add up over calls.
    if (openDisplay(s, hmd)) s.record.enabledCaps = hmdCaps;
}

ovrBool ovrHmd_ConfigureTracking(ovrHmd hmd, unsigned supportedTrackingCaps, unsigned requiredTrackingCaps) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!openDisplay(s, hmd)) return ovrFalse;
    s.record.supportedTrackingCaps = supportedTrackingCaps;
    s.record.requiredTrackingCaps = requiredTrackingCaps;
    // The scripted display tracks everything there is.
    return ovrTrue;
}

ovrFrameTiming ovrHmd_BeginFrame(ovrHmd hmd, unsigned) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    ovrFrameTiming timing{0.0, 0.0};
    if (!openDisplay(s, hmd)) return timing;
    // This counter, not the caller's frame index, selects the scripted head pose and sets the
    // time.
    ++s.record.framesBegun;
    constexpr double kFrameSeconds = 1.0 / 75.0;
    // Time is derived from the count and not from a clock, so runs repeat exactly: frame 1 is at
    // 1/75 s and its next frame at 2/75 s.
    timing.ThisFrameSeconds = kFrameSeconds * s.record.framesBegun;
    timing.NextFrameSeconds = timing.ThisFrameSeconds + kFrameSeconds;
    return timing;
}

void ovrHmd_GetEyePoses(ovrHmd hmd, unsigned, const ovrVector3f hmdToEyeViewOffset[2], ovrPosef outEyePoses[2],
                        ovrTrackingState* outHmdTrackingState) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Display* d = openDisplay(s, hmd);
    if (!d || !hmdToEyeViewOffset || !outEyePoses) return;
    // Asking again within a frame gives the same head pose, unless a recentring came in between.
    const ovrPosef head = headPose(*d, s.record.framesBegun);
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        // The offset is given in the head's own axes, so it has to turn with the head before it is
        // added to the position.
        const ovrVector3f offset = rotate(head.Orientation, hmdToEyeViewOffset[eye]);
        outEyePoses[eye].Orientation = head.Orientation;
        outEyePoses[eye].Position = {head.Position.x + offset.x, head.Position.y + offset.y,
                                     head.Position.z + offset.z};
    }
    // The tracking state is optional; null skips it.
    if (outHmdTrackingState) {
        outHmdTrackingState->HeadPose.ThePose = head;
        outHmdTrackingState->HeadPose.TimeInSeconds = s.record.framesBegun / 75.0;
        outHmdTrackingState->StatusFlags = ovrTrackingCap_Orientation | ovrTrackingCap_Position;
    }
}

void ovrHmd_EndFrame(ovrHmd hmd, const ovrPosef renderPose[2], const ovrTexture eyeTexture[2]) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!openDisplay(s, hmd) || !renderPose || !eyeTexture) return;
    platform::ovr::SubmittedFrame frame{};
    // Without a configuration the recorded API is still `ovrRenderAPI_None`, which textures marked
    // None would match, so the flag is needed besides the comparison below.
    frame.presented = s.record.configured;
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        frame.poses[eye] = renderPose[eye];
        frame.textures[eye] = eyeTexture[eye];
        if (eyeTexture[eye].Header.API != s.record.renderConfig.Header.API) frame.presented = false;
    }
    // Frames that were not presented are recorded too, so tests can see the refusal.
    s.record.frames.push_back(frame);
}

void ovrHmd_RecenterPose(ovrHmd hmd) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Display* d = openDisplay(s, hmd);
    if (!d) return;
    // Takes the raw pose, not the one relative to the old origin. Otherwise a second recentring
    // would store a relative pose as if it were absolute.
    const ovrPosef raw = rawHeadPose(*d, s.record.framesBegun);
    d->originYaw = yawOf(raw.Orientation);
    d->originPosition = raw.Position;
    ++s.record.recenters;
}

ovrMatrix4f ovrMatrix4f_Projection(ovrFovPort fov, float znear, float zfar, ovrBool rightHanded) {
    // A right-handed view looks along -z, so the divide is by -z and the
    // off-centre and depth terms change sign with the handedness.
    const float hand = rightHanded ? 1.0f : -1.0f;
    // The two spans are divisors, as is zfar - znear, so none of them may be zero.
    const float across = fov.LeftTan + fov.RightTan;
    const float down = fov.UpTan + fov.DownTan;
    ovrMatrix4f m{};
    m.M[0][0] = 2.0f / across;
    // Moves the centre for uneven tangents. Right-handed at the right edge, x = RightTan * d and z
    // = -d, so the row gives d, and the divide by w = d gives 1.
    m.M[0][2] = hand * (fov.RightTan - fov.LeftTan) / across;
    m.M[1][1] = 2.0f / down;
    m.M[1][2] = hand * (fov.UpTan - fov.DownTan) / down;
    // With near 1 and far 3, right-handed, both depth terms are -1.5: z = -1 gives 0, and z = -3
    // gives 3, which divided by w = 3 is 1.
    m.M[2][2] = -hand * zfar / (zfar - znear);
    m.M[2][3] = -(zfar * znear) / (zfar - znear);
    // Makes w the distance in front of the viewer, positive for either handedness.
    m.M[3][2] = -hand;
    return m;
}

namespace platform {
namespace ovr {

void connectScriptedHmd(const ScriptedHmd& hmd) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Replaces any earlier display, which ends its handle, and starts a new record. Whether the
    // library is initialised does not change.
    s.display = std::make_unique<Display>();
    s.display->script = hmd;
    s.record = Record{};
}

void reset() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.display.reset();
    s.record = Record{};
    s.initialized = false;
}

Record record() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Returns a copy made under the lock, so later calls do not alter what a test already holds.
    return s.record;
}

bool isInitialized() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.initialized;
}

int openHandles() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.display && s.display->open ? 1 : 0;
}

}  // namespace ovr
}  // namespace platform
