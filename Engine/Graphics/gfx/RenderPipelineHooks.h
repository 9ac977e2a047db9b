// What the graphics engine and the scene ask of the render sub-engines that
// live beside them (post effects, shadows, lights, head-mounted display, the
// capture engines). Each sub-engine is reached through the small interface
// below; one that is not installed leaves its step out, and the graphics
// engine logs that once when it initialises.
#pragma once

#include <string>

#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/ViewportDesc.h"
#include "Graphics/cameras/AbstractCamera.h"

class AbstractRenderer;
class Scene3D;

class PostEffectHook {
public:
    virtual ~PostEffectHook() = default;
    // False when no chain could be set up (an unreadable file falls back to the default chain).
    virtual bool init(const std::string& settingsFile) = 0;
    // The chain over the scene target (colour index 0) inside the job's viewport.
    virtual void renderPostEffects(AbstractRenderTarget* target, const ViewportDesc& viewport) = 0;
    // Copies the scene's main target to the back buffer, unless a chain already drew the frame's picture there.
    virtual void blitTargetToScreen(AbstractRenderTarget* mainTarget) = 0;
    // Allows the next chain only to draw its last pass into the back buffer instead of the scene target: given for
    // the frame's last view of the main target, which covers the whole of it, the back buffer's size.
    virtual void allowScreenForNextChain() {}
    // Whether the last chain drew its picture into the back buffer, leaving the scene target as it was and no
    // target bound: what the view still draws goes to the back buffer, over the scene's depth.
    virtual bool pictureOnScreen() const { return false; }
    // Whether blitTargetToScreen, given a main target, writes every pixel of the back buffer opaquely (by its copy
    // or by a chain that drew the picture there), so the frame needs no clear of the back buffer before it.
    virtual bool writesWholeScreen() const { return false; }
};

class ShadowMapHook {
public:
    virtual ~ShadowMapHook() = default;
    virtual bool init(AbstractRenderer* renderer, int resolution) = 0;
    // Queues the frame's shadow views on the scene.
    virtual void renderShadowFrame(Scene3D& scene) = 0;
    // The frame draws no shadow views (they are switched off).
    virtual void skipShadowFrame() {}
};

class LightSceneHook {
public:
    virtual ~LightSceneHook() = default;
    // Once a frame, with the frame's time step in milliseconds: commits the dynamic lights.
    virtual void update(float frameTimeMs) = 0;
};

class VRFrameHook {
public:
    virtual ~VRFrameHook() = default;
    virtual bool isActive() const = 0;
    virtual void beginFrame() = 0;
    // Distorts and presents both eyes.
    virtual void endFrame() = 0;
    virtual ref_ptr<AbstractCamera> getEyeCamera(int eye, const ref_ptr<AbstractCamera>& camera) = 0;
};

// The capture engines (environment maps, render-job engine) need only their start-up here.
class SubEngineHook {
public:
    virtual ~SubEngineHook() = default;
    virtual bool init() = 0;
};
