// Controls and inspection of the head-mounted display library for tests. None
// of this exists on the real platform. By default no display is connected; a
// test connects a scripted one and reads back what the engine handed it.
#pragma once

#include <string>
#include <vector>

#include "OVR_CAPI.h"

namespace platform {
namespace ovr {

struct ScriptedHmd {
    std::string productName = "Scripted Display";
    std::string manufacturer = "Tarvisk Test";
    short firmwareMajor = 2;
    short firmwareMinor = 12;
    ovrSizei resolution{1920, 1080};
    ovrFovPort defaultEyeFov[ovrEye_Count] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    // What the rendering configuration reports as each eye's place on the head.
    ovrVector3f eyeOffsets[ovrEye_Count] = {{-0.032f, 0.0f, 0.0f}, {0.032f, 0.0f, 0.0f}};
    // The head pose of each begun frame, in order; past the end the last one
    // stays; none means the identity pose at the origin.
    std::vector<ovrPosef> headPoses;
    // The only render API the rendering configuration accepts.
    ovrRenderAPIType api = ovrRenderAPI_D3D9;
    bool refuseRendering = false;
};

// One frame handed to ovrHmd_EndFrame.
struct SubmittedFrame {
    ovrPosef poses[ovrEye_Count];
    ovrTexture textures[ovrEye_Count];
    // False when a texture's API code was not the configured one: nothing was shown.
    bool presented = false;
};

struct Record {
    bool attached = false;
    void* window = nullptr;
    bool configured = false;
    ovrRenderAPIConfig renderConfig{};
    unsigned distortionCaps = 0;
    ovrFovPort requestedFov[ovrEye_Count]{};
    unsigned enabledCaps = 0;
    unsigned supportedTrackingCaps = 0;
    unsigned requiredTrackingCaps = 0;
    int framesBegun = 0;
    int recenters = 0;
    std::vector<SubmittedFrame> frames;
};

// The next ovrHmd_Create (index 0) finds this display.
void connectScriptedHmd(const ScriptedHmd& hmd);
// Back to no display, no record and the library not initialised. A handle
// still held by a caller must not be used afterwards.
void reset();
// What the engine did with the display since it was connected.
Record record();
bool isInitialized();
int openHandles();

}  // namespace ovr
}  // namespace platform
