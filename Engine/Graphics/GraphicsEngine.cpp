/*
 * Owns the renderer, the scene and the render sub-engines, and carries a frame from the game loop
 * to the screen. Initialize must succeed before Render does anything: it brings up the device
 * first, then the effects, then what is built on them. Render either draws in the calling thread
 * or, with the render thread on, waits for the worker's previous frame, records the new one and
 * lets the worker play it back while the game goes on; both ways end in RenderThreaded. What the
 * two threads share is handed over between waitForLoopFinished and nextLoop, while the worker is
 * idle. Entity calls pass through to the scene, and materials are loaded from files and mapped
 * through their effects.
 */
#include "Graphics/GraphicsEngine.h"

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Input/InputEngine.h"
#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Kernel/ThreadTasker.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/MaterialManager.h"
#include "Renderer/RenderProfiler.h"
#include "Renderer/TextureManager.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/Win32XBoxWindow.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/Scene3D.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/EnvironmentMapEngine.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/ShadowMapEngine.h"
#include "Graphics/gfx/VRManager.h"

namespace {
bool g_gpuTimingDisplay = false;

constexpr int kRenderThreadPriority = 15;
constexpr const char* kMaterialExtension = ".mcfg";
constexpr const char* kReInitAction = "Key_T_Pressed";
const ViewportDesc kWholeTarget{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
// Zero width and height mark an unused viewport; getNumActiveViewports stops counting at the first
// one.
const ViewportDesc kNoViewport{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// Profiler sample rings of the frame: the wait for the render thread, the
// recording, the time between frames and the frame on the device.
enum FrameSample { SAMPLE_WAIT = 0, SAMPLE_RECORD = 1, SAMPLE_BETWEEN = 2, SAMPLE_FRAME = 3 };

// The render thread: one per program, driven by whichever engine started it.
// Made on first use, after the platform's handle table.
ThreadTasker<GraphicsEngine>& renderThread() {
    // A function-local static, so merely asking whether the thread is started also constructs the
    // tasker. It belongs to the process and outlives each engine, which is why an engine has to
    // stop the thread before it goes.
    static ThreadTasker<GraphicsEngine> tasker("GraphicsThread", THREAD_GRAPHICS, kRenderThreadPriority);
    return tasker;
}

// The renderer's answer to a closed main window.
void quitEngine() {
    // The window can also be closed while no host runs the game, and then there is nothing to
    // quit.
    if (graphics_host::running()) {
        LOG_INFO(Log::NO_NAME, "the main window was closed: the game ends");
        graphics_host::quit();
    }
}

// Begins or ends one ring's sample; a missing profiler makes it a no-op. The calls pair up per
// ring, though SAMPLE_BETWEEN is ended at the start of a frame and begun again at its end, so it
// spans the gap between two frames.
void sample(RenderProfiler* profiler, int ring, bool begin) {
    if (!profiler) return;
    if (begin) {
        profiler->beginSample(ring, 0);
    } else {
        profiler->endSample(ring);
    }
}

DrawnFrame drawnFrameOf(const FrameContext& frame) {
    return DrawnFrame{frame.time_step_ms, frame.smoothed_time_step_ms, frame.number, frame.clock};
}

}  // namespace

void setGpuTimingDisplay(bool on) { g_gpuTimingDisplay = on; }
bool getGpuTimingDisplay() { return g_gpuTimingDisplay; }

GraphicsEngine::GraphicsEngine()
    : scene_(std::make_unique<Scene3D>(this)),
      light_scene_(std::make_unique<LightScene>()),
      profiler_(std::make_unique<RenderProfiler>()),
      renderer_(AbstractRenderer::createRenderer(AbstractRenderer::RENDER_API_DX9)),
      materials_(std::make_unique<MaterialManager>()),
      texture_manager_(std::make_unique<TextureManager>()) {
    for (ViewportDesc& viewport : viewports_) viewport = kWholeTarget;
    // Signalled from the start, so that waitForFinishedRendering returns at once before the first
    // frame instead of blocking for ever.
    finished_rendering_event_.signal();
    current_ = this;
}

// Tears down in dependency order: the render thread first, since it draws from everything below,
// then the scene and the sub-engines, then the renderer whose device their objects came from.
GraphicsEngine::~GraphicsEngine() {
    // An engine made later has already taken this place and keeps it.
    if (current_ == this) current_ = nullptr;
    if (isRenderThreadRunning()) {
        // Lets the worker complete the frame it has in hand before it is stopped, then handles the
        // window messages that came in meanwhile.
        renderThread().waitForLoopFinished();
        pumpMessages();
    }
    stopRenderThread();
    // Done with the worker stopped and the renderer still alive, because the textures' device
    // objects are released through the renderer.
    ManagedTexture2::releaseDeferredTextures();
    scene_.reset();
    light_scene_.reset();
    // The next engine of the process starts from the default again.
    LightScene::enableLightHandles(true);
    deferred_lighting_ = nullptr;
    environment_maps_.reset();
    shadow_maps_.reset();
    render_jobs_.reset();
    profiler_.reset();
    // The texture list releases its entries, so it goes while the renderer that made them is still there.
    texture_manager_.reset();
    if (renderer_) pumpMessages();
    delete renderer_;
    renderer_ = nullptr;
    materials_.reset();
    post_effects_.reset();
    vr_.reset();
}

// Takes ownership: the renderer held before is deleted, and the destructor deletes the new one.
// Passing the current renderer again must change nothing, or it would be deleted and then kept.
void GraphicsEngine::setRenderer(AbstractRenderer* renderer) {
    if (renderer == renderer_) return;
    delete renderer_;
    renderer_ = renderer;
}

// The running host's settings take precedence. Without them the engine makes its own on first
// request and keeps them, hence the cast in a const method; once a host supplies settings, later
// calls return those instead, so callers should not hold on to the pointer.
PerformanceSettings* GraphicsEngine::getPerformanceSettings() const {
    if (PerformanceSettings* own = graphics_host::performance()) return own;
    if (!own_performance_settings_) {
        const_cast<GraphicsEngine*>(this)->own_performance_settings_ = std::make_unique<PerformanceSettings>();
    }
    return own_performance_settings_.get();
}

// Maps a frame rate setting to the renderer's sync level by the first step that reaches it: 20
// gives 1, 25 passes the 20 step and gives 2, 60 gives 3. Zero, negative values and anything above
// 60 give 0.
int GraphicsEngine::frameRateSyncLevel(int setting) {
    static constexpr struct {
        int upTo;
        int level;
    } kLevels[] = {{0, 0}, {20, 1}, {30, 2}, {60, 3}};
    if (setting <= 0) return 0;
    for (const auto& step : kLevels) {
        if (setting <= step.upTo) return step.level;
    }
    return 0;
}

int GraphicsEngine::currentEngineFrame() const {
    // The running engine's frame counter, as the frame being drawn carries it; the renderer's own without one.
    return graphics_host::running() && renderer_ ? static_cast<int>(renderer_->drawnFrame().number)
                                                 : static_cast<int>(AbstractRenderer::getFrameNumber());
}

// Warns once for each sub-engine that is absent at the moment of the call, so Initialize calls it
// after creating the defaults. Nothing is stopped by it; a missing deferred lighting engine counts
// only in deferred mode.
void GraphicsEngine::logMissingSubEngines() {
    struct Missing {
        bool absent;
        const char* what;
    } list[] = {
        {!post_effects_,
         "the post-effect engine is not yet present: the scene target is copied to the screen as it is"},
        {render_mode_ == RENDER_MODE_DEFERRED && !deferred_lighting_,
         "there is no deferred lighting engine: deferred views are not lit"},
        {!environment_maps_, "the environment map engine is not yet present: no cube maps are captured"},
        {!render_jobs_, "the render-job engine is not yet present: no reflection maps are captured"},
        {!shadow_maps_, "the shadow map engine is not yet present: no shadow views are queued"},
        {!light_scene_, "the light scene is not yet present: lights are not updated"},
    };
    for (const Missing& m : list) {
        if (m.absent) LOG_WARNING(Log::GFX, m.what);
    }
}

// Sets the engine up in an order that matters: device, screen size, quality, effects, scene,
// sub-engines, and the render thread last, when all that it draws with exists. Sub-engines already
// installed are kept. Returns false only when the renderer is missing or fails, and then nothing
// after the renderer has been set up.
bool GraphicsEngine::Initialize(const ApplicationSettings& settings) {
    StopWatch watch("GraphicsEngine_Initialize", __FILE__, __LINE__);
    // Installed before the renderer initialises, so the handler is in place by the time there is a
    // window to close.
    AbstractRenderer::setQuitHandler(quitEngine);
    render_mode_ = settings.use_game_deferred_effects_ ? RENDER_MODE_DEFERRED : RENDER_MODE_FORWARD;
    // Deferred views light every pixel from the light scene; lit objects need no light lists of their own.
    if (render_mode_ == RENDER_MODE_DEFERRED) LightScene::enableLightHandles(false);
    screen_width_ = settings.resolution_width_;
    screen_height_ = settings.resolution_height_;
    if (!renderer_ || !renderer_->initialize(settings)) {
        // The program cannot go on without a device; the caller ends it with a failure code.
        LOG_ERROR(Log::GFX, "the renderer could not be initialised");
        return false;
    }
    // The renderer corrects a size its window and device cannot take; the targets made here must match it.
    screen_width_ = renderer_->getScreenWidth();
    screen_height_ = renderer_->getScreenHeight();
    fullscreen_ = settings.use_fullscreen_;
    renderer_->setFrameRateSync(frameRateSyncLevel(settings.frame_rate_sync_));
    profiler_->createQueries();
    // Leaves viewport 0 covering the whole target and empties the rest, so one viewport is active
    // after start-up.
    for (int i = 1; i < kMaxViewports; ++i) viewports_[i] = kNoViewport;
    PerformanceSettings* performance = getPerformanceSettings();
    performance->init(static_cast<ERenderQuality>(renderer_->getDefaultQualityPreset()));
    // Chosen before gfx::Init, whether that runs just below or later from setUpEffects.
    gfx::SetEffectTechniqueQualityType(performance->useLowEndAssetShader() ? QS_LOW : QS_MEDIUM);
    // With the views held at this point, the effects, the post effects and the deferred lighting
    // set-up are all put off until holdViews(false).
    effects_pending_ = views_held_;
    if (!effects_pending_) gfx::Init();
    scene_->Init(renderer_);
    // The post-effect engine follows the registry and the scene; a test may have installed its own.
    if (!post_effects_) post_effects_ = std::make_unique<PostEffectEngine>();
    // Deferred views are lit by the deferred lighting engine; a test may have installed its own.
    if (render_mode_ == RENDER_MODE_DEFERRED && !deferred_lighting_) deferred_lighting_ = new DeferredLightingEngine();
    if (!render_jobs_) render_jobs_ = std::make_unique<RenderjobEngine>(this);
    if (!environment_maps_) environment_maps_ = std::make_unique<EnvironmentMapEngine>(this);
    // The sun's shadow maps are set up last of the render sub-engines; a test may have installed its own.
    if (!shadow_maps_) shadow_maps_ = std::make_unique<ShadowMapEngine>(this);
    logMissingSubEngines();
    post_effect_file_ = settings.posteffect_file_;
    if (!effects_pending_) initPostEffects();
    if (deferred_lighting_) {
        if (!effects_pending_) deferred_lighting_->Init("");
        // The lighting engine joins the scene even while its Init is still pending; setUpEffects
        // runs that later.
        scene_->addEntity(deferred_lighting_);
    }
    if (environment_maps_) environment_maps_->init();
    if (render_jobs_) render_jobs_->init();
    if (shadow_maps_) shadow_maps_->init(renderer_, settings.shadow_map_resolution_);
    materials_->setMaterialFolderPath(kMaterialFolder);
    // Set before the thread is started, because Render ignores every call until this is true.
    initialised_ = true;
    if (settings.use_render_thread_) startRenderThread();
    // Follows the thread's real state rather than the setting: if the start failed, Render draws
    // in the calling thread.
    use_render_thread_ = settings.use_render_thread_ && renderThread().isStarted();
    // A test may have installed its own display hook.
    if (settings.use_oculus_rift_ && !vr_) vr_ = std::make_unique<VRManagerHook>(settings.use_fullscreen_);
    return true;
}

// While held, frames show only the post-scene part. The first release after an Initialize that put
// the effects off sets them up, before the flag drops, so no scene is drawn without them; later
// holds and releases only switch the flag.
void GraphicsEngine::holdViews(bool on) {
    if (!on && effects_pending_) setUpEffects();
    views_held_ = on;
}

// Runs the effect set-up that Initialize put off. The pending flag is cleared first, so it happens
// once, and a frame being drawn is waited for, since gfx::Init changes what drawing uses.
void GraphicsEngine::setUpEffects() {
    effects_pending_ = false;
    waitForFinishedRendering();
    gfx::Init();
    // What reads the effects' techniques as it sets itself up follows them.
    initPostEffects();
    if (deferred_lighting_) deferred_lighting_->Init("");
}

void GraphicsEngine::initPostEffects() {
    // A failure is only logged: the post-effect engine stays installed and Initialize still
    // succeeds.
    if (post_effects_ && !post_effects_->init(post_effect_file_)) {
        LOG_ERROR(Log::GFX, "the post effects could not be set up from \"" + post_effect_file_ + "\"");
    }
}

// The thread is shared by the process, so if it is already running this returns true without
// binding it to this engine; only a real start makes it call this engine's RenderThreaded.
bool GraphicsEngine::startRenderThread() {
    if (renderThread().isStarted()) return true;
    return renderThread().start(this, &GraphicsEngine::RenderThreaded, nullptr);
}

void GraphicsEngine::stopRenderThread() {
    if (isRenderThreadRunning()) renderThread().stop();
}

bool GraphicsEngine::isRenderThreadRunning() const { return renderThread().isStarted(); }

// Tells playback on the worker from direct drawing in the caller's thread. RenderThreaded takes
// its path by this, and FinishRender uses it to avoid waiting for itself.
bool GraphicsEngine::isOnRenderThread() const {
    return renderThread().isStarted() && renderThread().getWorkerThreadId() == GetCurrentThreadId();
}

float GraphicsEngine::getRenderThreadLoopTime() const { return renderThread().getLastLoopTime(); }

// Waits for the drawing and present of a frame, not for the end of the worker's loop:
// RenderThreaded signals the event before the deferred deletes and its closing bookkeeping. Where
// the worker must be idle, waitForLoopFinished is the wait to use.
void GraphicsEngine::waitForFinishedRendering() { finished_rendering_event_.wait(INFINITE); }

// Switches between threaded and direct rendering after the frame being drawn is done. The flag
// ends up on only if the thread runs: a request before Initialize is logged, stops any running
// thread and leaves it off.
void GraphicsEngine::setUseRenderThread(bool on) {
    waitForFinishedRendering();
    if (on && !initialised_) {
        LOG_ERROR(Log::GFX, "the render thread needs an initialised graphics engine; it stays off");
        on = false;
    }
    // The worker follows the flag, so no frame is ever handed to a thread that does not exist.
    if (on) {
        if (!startRenderThread()) on = false;
    } else {
        stopRenderThread();
    }
    use_render_thread_ = on;
}

void GraphicsEngine::syncToBlankWaiter() {
    if (renderer_) renderer_->syncToVerticleBlank();
}

// ---- frame ------------------------------------------------------------------

void GraphicsEngine::FrameMove(const FrameContext& frame) {
    materials_->update();
    scene_->FrameMove(frame);
}

// A paused frame moves nothing; it only looks for the re-initialise key, so effects can be
// reloaded during a pause.
void GraphicsEngine::FrameMovePaused() {
    InputEngine* input = graphics_host::input();
    if (input && input->getAction(kReInitAction, false)) reloadEffects();
}

void GraphicsEngine::FrameMoveNoPhysic(const FrameContext& frame) {
    texture_manager_->updateStatistics();
    if (light_scene_) light_scene_->update(frame.time_step_ms);
    scene_->FrameMoveNoPhysic(frame);
}

void GraphicsEngine::FinishRender() {
    // Without the render thread Render and SkipRender pump the window themselves.
    if (!use_render_thread_ || isOnRenderThread()) return;
    // The window's messages are handled only once the worker's loop is over, so they do not arrive
    // in the middle of a frame being drawn. On the worker itself this wait could not end, hence
    // the check above.
    renderThread().waitForLoopFinished();
    pumpMessages();
}

// Draws one frame or, in threaded mode, hands it over and returns while it is being drawn. The
// caller then runs one frame ahead: during the call for frame 11 it waits for frame 10's playback,
// records 11 and releases the worker. Calls are counted even when the engine is not ready and
// nothing is drawn.
void GraphicsEngine::Render(const FrameContext& frame) {
    ++render_calls_;
    if (!scene_ || !initialised_) return;
    // Textures the memory manager unloaded since the last frame; their device
    // objects go through the renderer's release queue.
    ManagedTexture2::releaseDeferredTextures();
    if (use_render_thread_ && renderThread().isStarted()) {
        sample(profiler_.get(), SAMPLE_WAIT, true);
        // From here to nextLoop the worker is idle. Everything it reads during playback has to be
        // written inside this stretch; moved after nextLoop, it would change under a frame being
        // drawn.
        renderThread().waitForLoopFinished();
        sample(profiler_.get(), SAMPLE_WAIT, false);
        // Set while the render thread waits: it plays this frame back with this frame's time.
        renderer_->setDrawnFrame(drawnFrameOf(frame));
        if (vr_) vr_->beginFrame();
        sample(profiler_.get(), SAMPLE_RECORD, true);
        // A copy for the worker: holdViews may change the flag while this frame plays back, and
        // the playback must match what was recorded.
        recorded_views_held_ = views_held_;
        if (!recorded_views_held_) scene_->RecordScenes();
        sample(profiler_.get(), SAMPLE_RECORD, false);
        // Marks the recorded frame as under way; RenderThreaded sets it back to -1 when the frame
        // is done.
        frame_recorded_ = currentEngineFrame();
        // Comes before the worker is released here, whereas the direct path below calls it after
        // the frame is drawn.
        if (renderer_->getPrimitivesRenderer()) renderer_->getPrimitivesRenderer()->onFrameEnd();
        renderThread().nextLoop();
        return;
    }
    renderer_->setDrawnFrame(drawnFrameOf(frame));
    if (vr_) vr_->beginFrame();
    RenderThreaded();
    pumpMessages();
    if (renderer_->getPrimitivesRenderer()) renderer_->getPrimitivesRenderer()->onFrameEnd();
}

// Draws and presents one frame, for both modes. On the worker it plays back the recorded scenes;
// in the caller's thread it renders the scene directly. The end-of-frame steps are the same for
// both, so a change below the scene drawing affects both modes.
void GraphicsEngine::RenderThreaded() {
    const bool threaded = isOnRenderThread();
    if (threaded) {
        // Recorded scenes may still have jobs running, and these must finish before playback reads
        // their results.
        scene_->waitForJobs();
    } else {
        frame_rendered_ = currentEngineFrame();
    }
    // Closes the event for the length of the frame; waitForFinishedRendering blocks until the
    // signal after the present.
    finished_rendering_event_.reset();
    sample(profiler_.get(), SAMPLE_BETWEEN, false);
    sample(profiler_.get(), SAMPLE_FRAME, true);
    const bool held = threaded ? recorded_views_held_ : views_held_;
    // The frame's start and its clear to (0, 0, 0, 0) in one device clear:
    // the profiler's pass marks nothing in between. A frame whose copy to the
    // screen writes every pixel before anything else draws there needs none.
    {
        const ScopedFrameSpan span("clear: back buffer");
        // All conditions have to hold before the clear is left out. Held views, for example, make
        // no final copy, so without the clear the old picture would show wherever the post scene
        // draws nothing.
        const bool copiedWhole = !held && post_effects_ && Effect::Tools() && Effect::Tools()->getMainRenderTarget() &&
                                 post_effects_->writesWholeScreen();
        if (copiedWhole) {
            renderer_->beginSceneOverWholePicture();
        } else {
            renderer_->beginSceneAndClear(0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    profiler_->beginPass(RenderProfiler::PS_FULLFRAME);
    if (held) {
        const ScopedFrameSpan span("post scene");
        scene_->RenderPostSceneOnly();
    } else if (threaded) {
        scene_->RenderRecordedScenes();
    } else {
        scene_->Render();
    }
    // Null while views are held, which also skips the depth binding further down. The reference
    // keeps the target alive until the frame is finished with it.
    ref_ptr<AbstractRenderTarget> main = Effect::Tools() && !held ? Effect::Tools()->getMainRenderTarget() : nullptr;
    if (!held) {
        const ScopedFrameSpan span("final copy");
        if (post_effects_) {
            // The post-effect engine does the copy when there is one, even if the main target is
            // null; the plain full-screen quad is only the fallback without it.
            post_effects_->blitTargetToScreen(main.get());
        } else if (main && main->getTexture(0)) {
            renderer_->setViewport(kWholeTarget);
            renderer_->drawTexturedFullScreenQuad(main->getTexture(0).get(), true, false);
        }
    }
    {
        const ScopedFrameSpan span("draw lists cleared");
        // The scenes have been drawn by now; lists left standing would be drawn again with the
        // next frame.
        gfx::ClearDrawCommands();
    }
    profiler_->beginPass(RenderProfiler::PS_PRIMITIVES);
    if (Effect::Tools()) renderer_->setViewport(*Effect::Tools()->getViewport());
    // The primitives are drawn after the copy to the screen, so the scene's depth has to be bound
    // for them separately, and unbound once they are drawn.
    if (main) main->bindDepth();
    if (renderer_->getPrimitivesRenderer()) renderer_->getPrimitivesRenderer()->drawPrimitives();
    if (main) main->unbindDepth();
    profiler_->endPass(RenderProfiler::PS_PRIMITIVES);
    profiler_->beginPass(RenderProfiler::PS_PROFILER_TWEAKER);
    graphics_host::renderProfilerTweaker();
    profiler_->endPass(RenderProfiler::PS_PROFILER_TWEAKER);
    profiler_->endPass(RenderProfiler::PS_FULLFRAME);
    {
        const ScopedFrameSpan span("present");
        if (vr_ && vr_->isActive()) {
            // With an active display the scene is ended with false and the display hook finishes
            // the frame; otherwise the renderer is told true and finishes it itself.
            renderer_->endScene(false);
            vr_->endFrame();
        } else {
            renderer_->endScene(true);
        }
    }
    sample(profiler_.get(), SAMPLE_FRAME, false);
    ++rendered_frames_;
    finished_rendering_event_.signal();
    {
        const ScopedFrameSpan span("deferred deletes");
        renderer_->processDeferredDeletes();
    }
    if (resize_pending_) {
        resizeRenderer();
        resize_pending_ = false;
    }
    // Minus one stands for no frame under way, in either mode.
    frame_recorded_ = -1;
    frame_rendered_ = -1;
    profiler_->endFrame(AbstractRenderer::getFrameNumber());
    sample(profiler_.get(), SAMPLE_BETWEEN, true);
}

// Takes the place of Render for a frame that is not drawn. The draw lists are cleared here because
// RenderThreaded, which otherwise does it, does not run.
void GraphicsEngine::SkipRender() {
    scene_->SkipRender();
    pumpMessages();
    gfx::ClearDrawCommands();
    ++skipped_frames_;
}

// Stops the worker before the scene shuts its entities down, so no playback can reach them. With
// the flag cleared too, a later Render draws in the calling thread.
void GraphicsEngine::shutdownEntities() {
    if (isRenderThreadRunning()) stopRenderThread();
    use_render_thread_ = false;
    scene_->Shutdown();
}

// Releases the effects and then the scene. It does not stop the render thread; shutdownEntities
// does, and so comes first.
void GraphicsEngine::Shutdown() {
    gfx::Shutdown();
    scene_->release();
}

// ---- entities ---------------------------------------------------------------

bool GraphicsEngine::addEntity(ref_ptr<AbstractEntity> entity) { return scene_->addEntity(entity); }

bool GraphicsEngine::removeEntity(const std::string& name) {
    if (!scene_->getEntity(name)) return false;
    return scene_->removeEntity(name);
}

// Goes by the entity's name, so the scene's lookup decides; null gives false.
bool GraphicsEngine::removeEntity(AbstractEntity* entity) { return entity && removeEntity(entity->getName()); }

ref_ptr<AbstractEntity> GraphicsEngine::getEntity(const std::string& name) const { return scene_->getEntity(name); }

size_t GraphicsEngine::getEntityCount() const { return scene_->getEntityCount(); }

// ---- viewports and screen ---------------------------------------------------

void GraphicsEngine::SetViewport(int index, const ViewportDesc& viewport) {
    if (index < 0 || index >= kMaxViewports) {
        LOG_ERROR(Log::GFX, "there is no viewport " + std::to_string(index));
        return;
    }
    viewports_[index] = viewport;
}

ViewportDesc GraphicsEngine::GetViewport(int index) const {
    // An index out of range reads as an unused viewport, without a log entry, while SetViewport
    // logs it and changes nothing.
    if (index < 0 || index >= kMaxViewports) return kNoViewport;
    return viewports_[index];
}

void GraphicsEngine::resetToSingleView() {
    viewports_[0] = kWholeTarget;
    for (int i = 1; i < kMaxViewports; ++i) viewports_[i] = kNoViewport;
}

// Counts from viewport 0 up to the first one with neither width nor height. Viewports must
// therefore be filled without gaps: with 0 and 2 set and 1 empty the answer is 1.
int GraphicsEngine::getNumActiveViewports() const {
    int count = 0;
    while (count < kMaxViewports && (viewports_[count].width != 0.0f || viewports_[count].height != 0.0f)) ++count;
    return count;
}

// Only records the size that GetScreen reports; neither the device nor the window is touched.
void GraphicsEngine::SetScreen(int width, int height) {
    screen_width_ = width;
    screen_height_ = height;
}

void GraphicsEngine::GetScreen(int& width, int& height) const {
    width = screen_width_;
    height = screen_height_;
}

void GraphicsEngine::toggleFullscreen() {}

AbstractRenderer::ETextureQuality GraphicsEngine::getTextureQuality() const {
    return renderer_ ? renderer_->getTextureQuality() : AbstractRenderer::TEXTURE_QUALITY_MEDIUM;
}

// Without an input engine the cursor counts as (0, 0). Without a renderer the ray stays as the
// caller passed it, and the result is still true.
bool GraphicsEngine::getMouseToViewportRay(Ray& ray) {
    int x = 0, y = 0;
    if (InputEngine* input = graphics_host::input()) input->NativeMouseInterface_CursorPosition(x, y);
    Point3D direction;
    if (renderer_) ray.direction = renderer_->getMouseRay(direction, x, y, ray.origin);
    return true;
}

void GraphicsEngine::resizeScreen(int width, int height) {
    // The device keeps its size; the request is kept for the record only.
    pending_width_ = width;
    pending_height_ = height;
}

void GraphicsEngine::resizeRenderer() {}

// ---- materials and effects --------------------------------------------------

namespace {
// Loads one material file and maps its settings through its effect; null when the file cannot be used.
ref_ptr<MaterialConfig> loadMaterialFile(const std::string& folder, const std::string& file) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return ref_ptr<MaterialConfig>();
    // The resource path joins folder and file with a backslash: folder "props" and file
    // "stone.mcfg" give "props\stone.mcfg".
    ref_ptr<MaterialConfig> material = resources->loadAs<MaterialConfig>(folder + "\\" + file, true);
    if (!material) {
        LOG_ERROR(Log::GFX, "the material file \"" + file + "\" could not be loaded; it is skipped");
        return material;
    }
    // A material whose effect is not found is still returned, but without mapped parameters. The
    // effects should therefore be set up before materials are loaded.
    if (Effect* effect = gfx::GetEffect(material->getEffectName())) {
        EffectParams params;
        effect->MapMaterialSettings(material.get(), &params);
        material->setMaterialEffectParams(params);
    }
    return material;
}

std::vector<std::string> materialFiles(const std::string& folder) {
    IOEngine* io = IOEngine::getInstance();
    // Without an IO engine the list is empty, so LoadMaterials then leaves the manager emptied and
    // ReloadMaterials changes nothing.
    if (!io) return {};
    return io->listFilesInDirectory("media:/" + folder + "/", kMaterialExtension, "");
}
}  // namespace

// Makes the folder the current one and replaces the whole set. Files that cannot be used are
// skipped with a log entry, and the result is true even if none was loaded.
bool GraphicsEngine::LoadMaterials(const std::string& folder) {
    materials_->setMaterialFolderPath(folder);
    materials_->clear();
    for (const std::string& file : materialFiles(folder)) {
        ref_ptr<MaterialConfig> material = loadMaterialFile(folder, file);
        if (material) materials_->addMaterial(material);
    }
    return true;
}

// Reads the current folder again without clearing first, setting each material under its own name.
// One whose file is gone or fails to load thus keeps its earlier version, unlike in LoadMaterials.
bool GraphicsEngine::ReloadMaterials() {
    const std::string folder = materials_->getMaterialMapPath();
    for (const std::string& file : materialFiles(folder)) {
        ref_ptr<MaterialConfig> material = loadMaterialFile(folder, file);
        if (material) materials_->setMaterial(material->getMaterialName(), material);
    }
    return true;
}

void GraphicsEngine::reloadEffects() {
    gfx::ReInit();
    // Render jobs set up with the effects as they were before are dropped once the effects have
    // been initialised again.
    scene_->clearRenderJobs();
}

// ---- window -----------------------------------------------------------------

HWND GraphicsEngine::getWindowHandle() const { return renderer_ ? renderer_->getWindowHandle() : nullptr; }

bool GraphicsEngine::isWindowClosed() const {
    // Only this renderer type has a window of its own to ask. Any other type, or no renderer,
    // makes the cast null and counts as not closed.
    auto* dx9 = dynamic_cast<RendererXBox*>(renderer_);
    return dx9 && dx9->getOwnWindow() && dx9->getOwnWindow()->isClosed();
}

// Applies to fullscreen only; a windowed game without focus is not reported.
bool GraphicsEngine::hasLostFullscreenFocus() const {
    return renderer_ && fullscreen_ && !renderer_->isWindowFocused();
}

void GraphicsEngine::pumpMessages() {
    if (renderer_) renderer_->pumpMessages();
}
