/*
 * Holds the camera slots of the viewports and drives the cameras in them each frame. FrameMove
 * moves the camera of every filled slot, rebuilds its projection and then runs FrameMovePaused,
 * which handles the debug camera alone. While the debug camera is active GetViewportCamera answers
 * it in place of a slot, but the slots keep their cameras and go on moving them. Toggling does
 * nothing until setDebugCam has given a camera.
 */
#include "Graphics/cameras/CameraEngine.h"

#include "Input/InputEngine.h"
#include "Kernel/Log.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"

namespace {
const char* const kToggleFreeCamAction = "ToggleFreeCam";

// The running engine's graphics and input engines; either may be missing.
class EngineSurroundings : public CameraEngine::Surroundings {
public:
    bool getScreen(int& width, int& height) override {
        GraphicsEngine* graphics = graphicsEngine();
        if (!graphics) return false;
        graphics->GetScreen(width, height);
        return true;
    }
    ViewportDesc getViewport(int index) override {
        GraphicsEngine* graphics = graphicsEngine();
        // Without graphics the viewport has no size, and viewportAspect answers false for it.
        return graphics ? graphics->GetViewport(index) : ViewportDesc{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    }
    bool isActionTriggered(const std::string& action) override {
        InputEngine* input = graphics_host::input();
        return input && input->getAction(action, false);
    }

private:
    static GraphicsEngine* graphicsEngine() { return graphics_host::graphics(); }
};

EngineSurroundings& engineSurroundings() {
    static EngineSurroundings surroundings;
    return surroundings;
}
}  // namespace

// A negative count means no slots. num_viewports_ must stay declared ahead of viewport_cameras_,
// whose size is taken from it.
CameraEngine::CameraEngine(int numViewports)
    : num_viewports_(numViewports > 0 ? numViewports : 0),
      viewport_cameras_(static_cast<size_t>(num_viewports_)),
      surroundings_(&engineSurroundings()) {}

CameraEngine::~CameraEngine() {
    viewport_cameras_.clear();
    debug_camera_ = nullptr;
    registered_cameras_.clear();
}

void CameraEngine::setSurroundings(Surroundings* surroundings) {
    surroundings_ = surroundings ? surroundings : &engineSurroundings();
}

bool CameraEngine::viewportAspect(int index, float& aspect) {
    int width = 0, height = 0;
    if (!surroundings_->getScreen(width, height)) return false;
    const ViewportDesc viewport = surroundings_->getViewport(index);
    // Viewport sizes are shares of the screen: half the width and the full height of 1920 by 1080
    // give 960 / 1080, about 0.89.
    const float pw = static_cast<float>(width) * viewport.width;
    const float ph = static_cast<float>(height) * viewport.height;
    if (pw * ph == 0.0f) return false;
    aspect = pw / ph;
    return true;
}

void CameraEngine::FrameMove(const FrameContext& frame) {
    for (int i = 0; i < num_viewports_; ++i) {
        // The copy holds a reference, so the camera outlives its own move even if that empties the
        // slot.
        const ref_ptr<AbstractCamera> camera = viewport_cameras_[static_cast<size_t>(i)];
        if (!camera) continue;
        camera->FrameMove(frame);
        float aspect = 0.0f;
        // A viewport of no size keeps its camera's last projection.
        if (viewportAspect(i, aspect)) camera->CalculateFrustum(aspect);
    }
    FrameMovePaused(frame);
}

// FrameMove ends with this, so a frame calls one of the two: the action is not consumed, and a
// second pass could toggle straight back.
void CameraEngine::FrameMovePaused(const FrameContext& frame) {
    if (surroundings_->isActionTriggered(kToggleFreeCamAction)) {
        debug_controller_index_ = 0;
        invertDebugCam();
    }
    if (debug_camera_active_ && debug_camera_) {
        debug_camera_->FrameMove(frame);
        float aspect = 0.0f;
        if (viewportAspect(0, aspect)) debug_camera_->CalculateFrustum(aspect);
    }
}

void CameraEngine::Render() {
    for (const ref_ptr<AbstractCamera>& camera : viewport_cameras_) {
        if (camera) camera->Render();
    }
    if (debug_camera_active_ && debug_camera_) debug_camera_->Render();
}

void CameraEngine::invertDebugCam() {
    if (!debug_camera_) return;
    debug_camera_active_ = !debug_camera_active_;
    // The free flight starts where the main view was.
    if (debug_camera_active_ && num_viewports_ > 0 && viewport_cameras_[0]) {
        debug_camera_->SetCameraMatrix(viewport_cameras_[0]->GetCameraMatrix());
    }
}

void CameraEngine::toggleDebugCam(unsigned controllerIndex) {
    debug_controller_index_ = controllerIndex;
    invertDebugCam();
}

void CameraEngine::SetViewportCamera(int index, ref_ptr<AbstractCamera> camera) {
    if (index < 0 || index >= num_viewports_) {
        LOG_ERROR(Log::NO_NAME, "no viewport camera slot " + std::to_string(index) + "; the camera is not set");
        return;
    }
    ref_ptr<AbstractCamera>& slot = viewport_cameras_[static_cast<size_t>(index)];
    // Unbinding comes before binding, so that setting the slot's own camera again leaves it marked
    // as bound. A null camera just empties the slot.
    if (slot) slot->bound_to_viewport_ = false;
    slot = camera;
    if (camera) {
        camera->viewport_id_ = index;
        camera->bound_to_viewport_ = true;
    }
}

void CameraEngine::SetViewportCamera(int index, const std::string& name) {
    ref_ptr<AbstractCamera> camera = GetRegisteredCamera(name);
    if (camera) SetViewportCamera(index, camera);
}

ref_ptr<AbstractCamera>& CameraEngine::GetViewportCamera(int index) {
    // Tested before the index, so while the debug camera is active even an index outside the slots
    // gets it and nothing is logged. The result is a reference: assigning through it replaces the
    // slot or the debug camera without touching the bound mark.
    if (debug_camera_active_ && debug_camera_) return debug_camera_;
    if (index < 0 || index >= num_viewports_) {
        LOG_ERROR(Log::NO_NAME, "no viewport camera slot " + std::to_string(index));
        // Emptied on every such call, so nothing a caller assigned through the reference comes
        // back.
        outside_ = nullptr;
        return outside_;
    }
    return viewport_cameras_[static_cast<size_t>(index)];
}

bool CameraEngine::RegisterCam(ref_ptr<AbstractCamera> camera, const std::string& name) {
    return registered_cameras_.emplace(name, camera).second;
}

ref_ptr<AbstractCamera> CameraEngine::GetRegisteredCamera(const std::string& name) const {
    auto it = registered_cameras_.find(name);
    return it == registered_cameras_.end() ? ref_ptr<AbstractCamera>() : it->second;
}
