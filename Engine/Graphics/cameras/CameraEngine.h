// Which camera looks through which viewport: one slot per viewport, cameras
// registered by name, and a free debug camera that takes over every viewport
// while it is active. Main thread only; no lock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Renderer/ViewportDesc.h"
#include "Graphics/cameras/AbstractCamera.h"

class CameraEngine {
public:
    // What the frame update reads of its neighbours: the graphics engine's
    // screen and viewports and the input engine's actions. The engine's own
    // are used unless a test installs another.
    class Surroundings {
    public:
        virtual ~Surroundings() = default;
        // False when there is no screen to read.
        virtual bool getScreen(int& width, int& height) = 0;
        virtual ViewportDesc getViewport(int index) = 0;
        // Asked without consuming the action.
        virtual bool isActionTriggered(const std::string& action) = 0;
    };

    explicit CameraEngine(int numViewports);
    virtual ~CameraEngine();
    CameraEngine(const CameraEngine&) = delete;
    CameraEngine& operator=(const CameraEngine&) = delete;

    void Initialize() {}
    // Moves each viewport camera and rebuilds its projection with its
    // viewport's aspect ratio; then FrameMovePaused.
    void FrameMove(const FrameContext& frame);
    // The debug camera's toggle and, while it is active, its move.
    void FrameMovePaused(const FrameContext& frame);
    void Render();

    void SetViewportCamera(int index, ref_ptr<AbstractCamera> camera);
    // A name that is not registered leaves the slot untouched.
    void SetViewportCamera(int index, const std::string& name);
    // The debug camera for every index while it is active; otherwise the slot.
    // An index outside the slots answers an empty camera of its own, logged.
    ref_ptr<AbstractCamera>& GetViewportCamera(int index);
    // False, keeping the first camera, when the name is taken.
    bool RegisterCam(ref_ptr<AbstractCamera> camera, const std::string& name);
    ref_ptr<AbstractCamera> GetRegisteredCamera(const std::string& name) const;

    void setDebugCam(ref_ptr<AbstractCamera> camera) { debug_camera_ = camera; }
    void toggleDebugCam(unsigned controllerIndex);
    ref_ptr<AbstractCamera> getDebugCam() const { return debug_camera_; }
    bool isDebugCamActive() const { return debug_camera_active_; }
    unsigned getDebugControllerIndex() const { return debug_controller_index_; }
    int getNumViewports() const { return num_viewports_; }
    void setPaused(bool paused) { paused_ = paused; }
    bool isPaused() const { return paused_; }

    // Null puts the engine's own back.
    void setSurroundings(Surroundings* surroundings);

private:
    // The aspect ratio of a viewport in pixels, or false for one of no size.
    bool viewportAspect(int index, float& aspect);
    void invertDebugCam();

    bool paused_ = false;
    std::map<std::string, ref_ptr<AbstractCamera>> registered_cameras_;
    int num_viewports_;
    std::vector<ref_ptr<AbstractCamera>> viewport_cameras_;
    ref_ptr<AbstractCamera> debug_camera_;
    bool debug_camera_active_ = false;
    unsigned debug_controller_index_ = 0;
    ref_ptr<AbstractCamera> outside_;
    Surroundings* surroundings_;
};
