// The connection to one head-mounted display through its library: the
// rendering configuration over the scene render target (both eyes side by
// side), the frame's eye poses and the hand-over of the finished frame.
#pragma once

#include <string>

#include <OVR_CAPI.h>
#include <OVR_CAPI_D3D.h>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"

class AbstractRenderer;

class RiftDevice {
public:
    static constexpr int kEyes = 2;
    // Chromatic correction, time warp, vignette and overdrive.
    static constexpr unsigned kDistortionCaps =
        ovrDistortionCap_Chromatic | ovrDistortionCap_TimeWarp | ovrDistortionCap_Vignette | ovrDistortionCap_Overdrive;
    // Low persistence and dynamic prediction.
    static constexpr unsigned kDisplayCaps = ovrHmdCap_LowPersistence | ovrHmdCap_DynamicPrediction;
    static constexpr unsigned kTrackingCaps =
        ovrTrackingCap_Orientation | ovrTrackingCap_MagYawCorrection | ovrTrackingCap_Position;
    // The render API the device is configured for; the eye textures carry the same code.
    static constexpr ovrRenderAPIType kRenderApi = ovrRenderAPI_D3D9;

    RiftDevice() = default;
    ~RiftDevice() { shutdown(); }
    RiftDevice(const RiftDevice&) = delete;
    RiftDevice& operator=(const RiftDevice&) = delete;

    // The current renderer's scene render target and window.
    bool initialize();
    // False when no display is connected, the renderer has no scene target
    // or the library refuses the rendering configuration.
    bool initialize(AbstractRenderer* renderer);
    void shutdown();

    // Main thread: begins the library's frame and reads both eye poses.
    void beginFrame();
    // The thread that renders, after the scene ended without present:
    // distorts both halves of the scene target onto the display and presents.
    void endFrame();
    void recenter();

    // The eye's camera matrix at position with the given yaw about the vertical axis.
    matrix_t getEyeViewMatrix(int eye, const Point3D& position, float yaw) const;
    // The eye's right-handed projection in the engine's row layout.
    matrix_t getEyeProjection(int eye, float nearZ, float farZ) const;

    bool hasHandle() const { return hmd_ != nullptr; }
    ovrHmd getHandle() const { return hmd_; }
    const ovrRecti& getEyeViewport(int eye) const { return viewports_[clampEye(eye)]; }
    const ovrD3D9Texture& getEyeTexture(int eye) const { return textures_[clampEye(eye)]; }
    const ovrEyeRenderDesc& getEyeRenderDesc(int eye) const { return render_desc_[clampEye(eye)]; }
    const ovrPosef& getEyePose(int eye) const { return poses_[clampEye(eye)]; }
    // The library's version without its "libOVR:" prefix.
    static std::string getVersionText();

private:
    static int clampEye(int eye) { return eye <= 0 ? 0 : kEyes - 1; }

    ovrHmd hmd_ = nullptr;
    bool library_ = false;
    ovrEyeRenderDesc render_desc_[kEyes]{};
    ovrPosef poses_[kEyes]{};
    ovrRecti viewports_[kEyes]{};
    ovrD3D9Texture textures_[kEyes]{};
    ovrTrackingState tracking_{};
};
