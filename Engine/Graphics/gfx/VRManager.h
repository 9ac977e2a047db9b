// The head-mounted display manager: one display connection and two eye
// cameras. While the display is present and stereo is active the scene
// renders both eyes side by side into its main render target, the display
// library distorts and presents them, and the HUD is drawn as a screen in
// front of each eye. Everything is reached through the one instance; every
// operation does nothing (or answers the source camera) without it.
//
// Threads: beginFrame and getEyeCamera run on the main thread while it
// records the frame. endFrame and drawOverlay draw with the device, so they
// run on the thread that renders (the render thread with "UseRenderThread",
// else the main thread) while it holds the renderer's render context: the
// HUD's overlay is drawn from its post-scene render, which plays back there.
// drawOverlay refuses, with an error, a caller that does not hold the context.
#pragma once

#include <memory>
#include <string>

#include "Kernel/ref_ptr.h"
#include "Graphics/gfx/RenderPipelineHooks.h"
#include "Graphics/gfx/RiftDevice.h"
#include "Graphics/gfx/VRCam.h"

class AbstractRenderTarget;
class Texture2;

class VRManager {
public:
    static constexpr float kEyeFov = 80.0f;
    static constexpr const char* kCursorTexture = "media:/hud/minimap/car_icon.png";

    // Connects to the display over the current renderer; a second create
    // while one exists changes nothing. The fullscreen flag decides how the
    // mouse cursor is placed inside the display.
    static void create(bool fullscreen = false);
    static void destroy();
    static VRManager* getInstance() { return instance_; }

    static bool isActive();
    static bool isPresent();
    // The main menu and the countdown switch stereo on when the display is present.
    static void setActive(bool active);
    static bool beginFrame();
    static bool endFrame();
    // The eye's camera following the source camera, or the source camera
    // itself while stereo is off or the eye's matrix is not usable.
    static ref_ptr<AbstractCamera> getEyeCamera(int eye, const ref_ptr<AbstractCamera>& source);
    static std::string getStatusText();
    static void recenter();
    static void drawOverlay(int eye, AbstractRenderTarget* target);

    // The yaw about the vertical axis of a forward row (x, z), from +z toward +x.
    static float yawOfForward(float x, float z);

    RiftDevice& getDevice() { return device_; }
    ref_ptr<VRCam> getEyeCameraObject(int eye) const { return eyes_[eye <= 0 ? 0 : 1]; }

private:
    explicit VRManager(bool fullscreen);
    ~VRManager();
    VRManager(const VRManager&) = delete;
    VRManager& operator=(const VRManager&) = delete;

    static VRManager* instance_;

    RiftDevice device_;
    bool present_ = false;
    bool active_ = false;
    bool fullscreen_ = false;
    ref_ptr<VRCam> eyes_[RiftDevice::kEyes];
    ref_ptr<Texture2> cursor_;
};

// The graphics engine's view of the manager: owning it creates the manager
// and dropping it destroys the manager.
class VRManagerHook : public VRFrameHook {
public:
    explicit VRManagerHook(bool fullscreen = false) { VRManager::create(fullscreen); }
    ~VRManagerHook() override { VRManager::destroy(); }
    bool isActive() const override { return VRManager::isActive(); }
    void beginFrame() override { VRManager::beginFrame(); }
    void endFrame() override { VRManager::endFrame(); }
    ref_ptr<AbstractCamera> getEyeCamera(int eye, const ref_ptr<AbstractCamera>& camera) override {
        return VRManager::getEyeCamera(eye, camera);
    }
};
