// The root of the render pipeline: creates the renderer, owns the scene and
// the render sub-engines, keeps the four split-screen viewports and renders
// each frame either on the calling thread or, with "UseRenderThread", by
// recording it on the main thread and playing it back on the render thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <windows.h>

#include "Kernel/Intersection.h"
#include "Kernel/ThreadEvent.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/ViewportDesc.h"
#include "Scene/AbstractEntity.h"
#include "Graphics/gfx/RenderPipelineHooks.h"

class ApplicationSettings;
class MaterialManager;
class PerformanceSettings;
class RenderProfiler;
class Scene3D;
class TextureManager;

enum ERenderMode : int32_t { RENDER_MODE_FORWARD = 0, RENDER_MODE_DEFERRED = 1 };

class GraphicsEngine {
public:
    static constexpr int kMaxViewports = 4;
    static constexpr const char* kMaterialFolder = "materials";

    GraphicsEngine();
    virtual ~GraphicsEngine();
    GraphicsEngine(const GraphicsEngine&) = delete;
    GraphicsEngine& operator=(const GraphicsEngine&) = delete;

    // False, logged, when the renderer cannot be brought up; the caller ends
    // the program with a failure code.
    bool Initialize(const ApplicationSettings& settings);
    // While held, a frame draws no view (no shadow, scene or post-effect pass, no render target made for
    // them): only the HUD's movies and overlays, straight onto the cleared screen. Held before Initialize (a
    // start-up that shows a 2-D picture first), Initialize also leaves the registered effects, and the post
    // effects and deferred lighting that read their techniques; the release sets them up before the next frame
    // draws the views.
    void holdViews(bool on);
    bool viewsHeld() const { return views_held_; }
    // The frame callbacks pass the root's frame down to the scene's entities and the cameras.
    void FrameMove(const FrameContext& frame);
    void FrameMovePaused();
    void FrameMoveNoPhysic(const FrameContext& frame);
    void FinishRender();
    // Draws the frame; the renderer keeps it as the frame it draws, for what animates while drawing.
    void Render(const FrameContext& frame);
    void SkipRender();
    void RenderThreaded();
    void shutdownEntities();
    void Shutdown();

    bool addEntity(ref_ptr<AbstractEntity> entity);
    bool removeEntity(const std::string& name);
    bool removeEntity(AbstractEntity* entity);
    ref_ptr<AbstractEntity> getEntity(const std::string& name) const;
    size_t getEntityCount() const;

    void SetViewport(int index, const ViewportDesc& viewport);
    ViewportDesc GetViewport(int index) const;
    void resetToSingleView();
    int getNumActiveViewports() const;
    void SetScreen(int width, int height);
    void GetScreen(int& width, int& height) const;
    bool isFullscreen() const { return fullscreen_; }
    void toggleFullscreen();
    AbstractRenderer::ETextureQuality getTextureQuality() const;
    bool getMouseToViewportRay(Ray& ray);

    // "FrameRateSync" to the renderer's synchronisation level.
    static int frameRateSyncLevel(int setting);

    Scene3D* getScene3D() const { return scene_.get(); }
    AbstractRenderer* getRenderer() const { return renderer_; }
    PostEffectHook* getPostEffectEngine() const { return post_effects_.get(); }
    ref_ptr<AbstractEntity> getDeferredLightingEngine() const { return deferred_lighting_; }
    SubEngineHook* getEnvironmentMapEngine() const { return environment_maps_.get(); }
    ShadowMapHook* getShadowMapEngine() const { return shadow_maps_.get(); }
    SubEngineHook* getRenderjobEngine() const { return render_jobs_.get(); }
    LightSceneHook* getLightScene() const { return light_scene_.get(); }
    VRFrameHook* getVRManager() const { return vr_.get(); }
    // The managed textures whose loaded count and bytes each frame sums up.
    TextureManager& getTextureManager() const { return *texture_manager_; }
    MaterialManager* getMaterialManager() const { return materials_.get(); }
    RenderProfiler* getRenderProfiler() const { return profiler_.get(); }
    // The game engine's performance settings, or the engine's own without a game engine.
    PerformanceSettings* getPerformanceSettings() const;
    ERenderMode getRenderMode() const { return render_mode_; }
    // The engine that was made last and still exists, for the techniques that
    // ask for the render mode or the performance settings; null before one.
    static GraphicsEngine* current() { return current_; }
    void setRenderMode(ERenderMode mode) { render_mode_ = mode; }

    // The sub-engines other parts of the pipeline provide; installed before
    // Initialize, owned from then on.
    void setPostEffectEngine(std::unique_ptr<PostEffectHook> engine) { post_effects_ = std::move(engine); }
    void setShadowMapEngine(std::unique_ptr<ShadowMapHook> engine) { shadow_maps_ = std::move(engine); }
    void setLightScene(std::unique_ptr<LightSceneHook> lights) { light_scene_ = std::move(lights); }
    void setVRManager(std::unique_ptr<VRFrameHook> vr) { vr_ = std::move(vr); }
    void setEnvironmentMapEngine(std::unique_ptr<SubEngineHook> engine) { environment_maps_ = std::move(engine); }
    void setRenderjobEngine(std::unique_ptr<SubEngineHook> engine) { render_jobs_ = std::move(engine); }
    // An entity of the scene, added to it by Initialize.
    void setDeferredLightingEngine(ref_ptr<AbstractEntity> engine) { deferred_lighting_ = engine; }
    // For a renderer made by the caller (the tests' failing one): taken before Initialize.
    void setRenderer(AbstractRenderer* renderer);

    void waitForFinishedRendering();
    // Starts the render thread when switched on without one, stops it when switched off.
    void setUseRenderThread(bool on);
    bool getUseRenderThread() const { return use_render_thread_.load(); }
    bool isRenderThreadRunning() const;
    bool isOnRenderThread() const;
    float getRenderThreadLoopTime() const;
    void syncToBlankWaiter();

    bool LoadMaterials(const std::string& folder);
    bool ReloadMaterials();
    void reloadEffects();
    void resizeScreen(int width, int height);
    void resizeRenderer();

    int getFrameRecorded() const { return frame_recorded_.load(); }
    int getFrameRendered() const { return frame_rendered_.load(); }
    // Frames drawn on the device, and calls of Render (drawn or not, before Initialize too).
    unsigned int getRenderedFrames() const { return rendered_frames_.load(); }
    unsigned int getRenderCalls() const { return render_calls_; }
    unsigned int getSkippedFrames() const { return skipped_frames_; }

    // The renderer's window and pump.
    void pumpMessages();
    HWND getWindowHandle() const;
    bool isWindowClosed() const;
    bool hasLostFullscreenFocus() const;

private:
    void setUpEffects();
    void initPostEffects();
    static inline GraphicsEngine* current_ = nullptr;

    bool startRenderThread();
    void stopRenderThread();
    int currentEngineFrame() const;
    void logMissingSubEngines();

    int32_t screen_width_ = 0;
    int32_t screen_height_ = 0;
    int32_t pending_width_ = 0;
    int32_t pending_height_ = 0;
    ERenderMode render_mode_ = RENDER_MODE_FORWARD;
    std::atomic<bool> use_render_thread_{false};
    ViewportDesc viewports_[kMaxViewports];
    std::unique_ptr<Scene3D> scene_;
    std::atomic<int32_t> frame_recorded_{-1};
    std::atomic<int32_t> frame_rendered_{-1};
    std::unique_ptr<PostEffectHook> post_effects_;
    ref_ptr<AbstractEntity> deferred_lighting_;
    std::unique_ptr<SubEngineHook> environment_maps_;
    std::unique_ptr<ShadowMapHook> shadow_maps_;
    std::unique_ptr<SubEngineHook> render_jobs_;
    std::unique_ptr<LightSceneHook> light_scene_;
    std::unique_ptr<VRFrameHook> vr_;
    std::unique_ptr<RenderProfiler> profiler_;
    AbstractRenderer* renderer_ = nullptr;
    bool fullscreen_ = false;
    std::unique_ptr<MaterialManager> materials_;
    std::unique_ptr<TextureManager> texture_manager_;
    ThreadEvent finished_rendering_event_{"finished_rendering_event_"};
    bool resize_pending_ = false;
    std::unique_ptr<PerformanceSettings> own_performance_settings_;
    bool initialised_ = false;
    bool views_held_ = false;
    // Initialize ran while the views were held and left the effects to their release.
    bool effects_pending_ = false;
    std::string post_effect_file_;
    // What the frame handed to the render thread was recorded with.
    bool recorded_views_held_ = false;
    bool warned_no_post_effects_ = false;
    std::atomic<unsigned int> rendered_frames_{0};
    unsigned int skipped_frames_ = 0;
    unsigned int render_calls_ = 0;
};

// The GPU timing display of the render pipeline's query statistics.
void setGpuTimingDisplay(bool on);
bool getGpuTimingDisplay();
