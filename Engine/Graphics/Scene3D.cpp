/*
 * Keeps the scene's entities and turns each frame's views into queued render jobs, which are drawn
 * at once or recorded for a later playback. A direct frame goes through Render: shadow views and
 * scene views queue jobs, then executeRenderJobs sets up, draws and deletes them in stage order. A
 * threaded frame splits that work: RecordScenes fills the recorded queue and closes it with a null
 * job, and RenderRecordedScenes plays it back up to that null. Both paths share setUpJob and
 * drawJob, told apart by the JobMode and by whether a recording is passed. The state shared with
 * the effects (targets, technique type, job index, active view count) lives in EffectTools and
 * Effect, so it has to be set before the draws that read it.
 */
#include "Graphics/Scene3D.h"

#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/RenderProfiler.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/GBufferStencil.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/ShadowDepthMask.h"

namespace {
// Viewports are fractions of the target, not pixels: x, y, width, height, then the depth range.
const ViewportDesc kScene3DWholeTarget{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
// addEntity refuses this name just as it refuses an empty one, because the scene finds entities by
// name.
constexpr const char* kNoName = "noname";
// The share of the target's width one eye gets when viewport 0 is drawn twice, side by side.
constexpr float kEyeWidth = 0.5f;

// The shared render state; it exists once the effect registry does.
EffectTools* scene3DTools() {
    // The count is ignored; the call is made for its side effect of bringing up the registry, and
    // the state with it.
    if (!Effect::Tools()) gfx::GetNumEffects();
    return Effect::Tools();
}

// The type is global and stays until the next call, so each job kind sets its own before entities
// record or draw.
void setTechniqueType(int type) { Effect::setEffectType(static_cast<Effect::TechniqueType>(type)); }

// The profiler pass a job kind is measured in while it executes; -1 for none.
int passOfKind(int kind) {
    // Shadow-map jobs answer -1 because executeRenderJobs keeps one shadow pass open across
    // several of them. Both scene kinds are measured under the forward pass.
    switch (kind) {
    case SceneRenderJob::KIND_FORWARD_SCENE:
    case SceneRenderJob::KIND_DEFERRED_SCENE: return RenderProfiler::PS_FORWARD_PASS;
    case SceneRenderJob::KIND_TERRAIN_COLOR_CACHE: return RenderProfiler::PS_TERRAIN_COL_CACHE;
    case SceneRenderJob::KIND_TERRAIN_HEIGHT_CACHE: return RenderProfiler::PS_TERRAIN_HF_CACHE;
    default: return -1;
    }
}

// The frame span a job's clear is counted under.
const char* clearSpanOfKind(int kind) {
    switch (kind) {
    case SceneRenderJob::KIND_DEPTH: return "clear: depth job";
    case SceneRenderJob::KIND_SHADOW_MAP: return "clear: shadow map";
    case SceneRenderJob::KIND_FORWARD_SCENE: return "clear: forward scene";
    case SceneRenderJob::KIND_DEFERRED_SCENE: return "clear: G-buffer";
    case SceneRenderJob::KIND_TERRAIN_COLOR_CACHE: return "clear: terrain colour cache";
    case SceneRenderJob::KIND_TERRAIN_HEIGHT_CACHE: return "clear: terrain height cache";
    default: return "clear: custom job";
    }
}

// The kinds at which an open shadow-map pass ends.
bool endsShadowPass(int kind) {
    // The range test leans on the numeric order of the kinds: a kind inserted between the two ends
    // would close the shadow pass too.
    return kind == SceneRenderJob::KIND_DEPTH ||
           (kind >= SceneRenderJob::KIND_FORWARD_SCENE && kind <= SceneRenderJob::KIND_TERRAIN_HEIGHT_CACHE);
}
}  // namespace

// The owner is not owned and may be null. The methods that need it test it first; without one no
// viewport counts as active and no shadows are wanted.
Scene3D::Scene3D(GraphicsEngine* owner) : owner_(owner) {}

// Jobs hold references to their targets, so the jobs and entities go first and the scene's own
// target references after them.
Scene3D::~Scene3D() {
    release();
    releaseRenderTargets();
}

// The renderer has to be stored before the targets are made, since createRenderTargets does
// nothing without one.
void Scene3D::Init(AbstractRenderer* renderer) {
    renderer_ = renderer;
    StopWatch watch("Scene3D_Init", __FILE__, __LINE__);
    createRenderTargets();
}

// Makes the targets anew with the renderer given to Init. A job queued earlier keeps its own
// reference to the target it was made for.
void Scene3D::ReInit() {
    StopWatch watch("Scene3D_ReInit", __FILE__, __LINE__);
    createRenderTargets();
}

// Returns an empty reference, after logging, when no format works, so callers must expect a
// missing target.
ref_ptr<AbstractRenderTarget> Scene3D::makeTarget(const char* name, uint32_t width, uint32_t height,
                                                  bool retryWithFloat) {
    RenderTargetDesc desc(name);
    desc.has_depth = true;
    desc.num_textures = 1;
    // Halved sizes can reach zero: a main target 1 pixel wide asks for 1 / 2 = 0 here and gets 1.
    desc.width = width > 0 ? width : 1;
    desc.height = height > 0 ? height : 1;
    desc.resolve = true;
    desc.target = Texture::TARGET_RENDER_COLOR;
    desc.color_format = Texture::FORMAT_RGBA8;
    desc.depth_format = Texture::FORMAT_DEPTH32;
    desc.multisample = 0;
    ref_ptr<AbstractRenderTarget> target = renderer_->createRenderTarget();
    if (target && target->create(desc)) return target;
    // The second attempt starts from a fresh target object rather than the one whose create
    // failed, and changes nothing but the colour format.
    if (retryWithFloat) {
        desc.color_format = Texture::FORMAT_RGBA16F;
        target = renderer_->createRenderTarget();
        if (target && target->create(desc)) return target;
    }
    LOG_ERROR(Log::GFX, std::string("the render target \"") + name + "\" could not be created");
    return ref_ptr<AbstractRenderTarget>();
}

// Fetches the main target from the renderer, makes the half-size effect target and the screen-size
// post-effect target, and publishes all three to the effects. A failed one is published as empty,
// replacing the previous reference.
void Scene3D::createRenderTargets() {
    if (!renderer_) return;
    main_target_ = renderer_->getSceneRenderTarget();
    scene3DTools()->setMainRenderTarget(main_target_);
    // Without a main target these stay 1, and the effect target comes out as 1 / 2 = 0, raised to
    // 1 by 1 by makeTarget.
    uint32_t width = 1, height = 1;
    if (main_target_) {
        width = main_target_->getDesc().width;
        height = main_target_->getDesc().height;
    }
    effect_target_ = makeTarget("effect_render_target_", width / 2, height / 2, true);
    scene3DTools()->setEffectRenderTarget(effect_target_);
    int screenWidth = renderer_->getScreenWidth(), screenHeight = renderer_->getScreenHeight();
    // The owner's screen size takes precedence; the renderer's is kept only when there is no
    // owner.
    if (owner_) owner_->GetScreen(screenWidth, screenHeight);
    post_target_ = makeTarget("post_effect_render_target_", static_cast<uint32_t>(screenWidth),
                              static_cast<uint32_t>(screenHeight), false);
    scene3DTools()->setPostEffectRenderTarget(post_target_);
}

void Scene3D::releaseRenderTargets() {
    main_target_ = nullptr;
    effect_target_ = nullptr;
    post_target_ = nullptr;
    // Asks for the state directly instead of through scene3DTools, so that this step does not
    // create the registry merely to empty it.
    if (Effect::Tools()) {
        Effect::Tools()->setMainRenderTarget(ref_ptr<AbstractRenderTarget>());
        Effect::Tools()->setEffectRenderTarget(ref_ptr<AbstractRenderTarget>());
        Effect::Tools()->setPostEffectRenderTarget(ref_ptr<AbstractRenderTarget>());
    }
}

// ---- entities ---------------------------------------------------------------

bool Scene3D::addEntity(ref_ptr<AbstractEntity> entity) {
    // A null entity is refused silently, while a missing or duplicate name is logged as well.
    if (!entity) return false;
    CriticalSectionLock guard(lock_);
    const std::string& name = entity->getName();
    if (name.empty() || name == kNoName) {
        LOG_ERROR(Log::GFX, "an entity needs a name of its own to join the scene: \"" + name + "\"");
        return false;
    }
    if (by_name_.count(name)) {
        LOG_ERROR(Log::GFX, "an entity named \"" + name + "\" is in the scene already");
        return false;
    }
    // The three containers always change together under the lock. The stages are read once, here:
    // a later change of an entity's stage does not move it to another key.
    by_name_.emplace(name, entity);
    by_render_stage_.emplace(entity->GetRenderStage(), entity);
    by_update_stage_.emplace(entity->GetUpdateStage(), entity);
    return true;
}

bool Scene3D::removeEntity(const std::string& name) {
    ref_ptr<AbstractEntity> keep;
    {
        CriticalSectionLock guard(lock_);
        auto it = by_name_.find(name);
        // An unknown name counts as success, so removing twice does no harm.
        if (it == by_name_.end()) return true;
        // Released after the lock: its destructor may reach the scene.
        keep = it->second;
        // Searches by pointer instead of by stage, because the entity's stage may no longer be the
        // one it was filed under.
        for (auto s = by_render_stage_.begin(); s != by_render_stage_.end();) {
            s = s->second.get() == keep.get() ? by_render_stage_.erase(s) : std::next(s);
        }
        for (auto s = by_update_stage_.begin(); s != by_update_stage_.end();) {
            s = s->second.get() == keep.get() ? by_update_stage_.erase(s) : std::next(s);
        }
        by_name_.erase(it);
    }
    return true;
}

ref_ptr<AbstractEntity> Scene3D::getEntity(const std::string& name) {
    CriticalSectionLock guard(lock_);
    auto it = by_name_.find(name);
    return it == by_name_.end() ? ref_ptr<AbstractEntity>() : it->second;
}

size_t Scene3D::getEntityCount() {
    CriticalSectionLock guard(lock_);
    return by_name_.size();
}

// Copies the references under the lock, so entities can join or leave the scene while a caller
// walks the list, and one that is removed meanwhile stays alive until the walk ends. Entities
// filed under stage 0 are left out, as they take no part in rendering.
std::vector<ref_ptr<AbstractEntity>> Scene3D::renderStageSnapshot() {
    CriticalSectionLock guard(lock_);
    std::vector<ref_ptr<AbstractEntity>> out;
    out.reserve(by_render_stage_.size());
    for (auto& entry : by_render_stage_) {
        if (entry.first != 0) out.push_back(entry.second);
    }
    return out;
}

// The update-side counterpart of renderStageSnapshot. Stage 0 means no frame updates, yet Shutdown
// asks for those entities too.
std::vector<ref_ptr<AbstractEntity>> Scene3D::updateStageSnapshot(bool withStageZero) {
    CriticalSectionLock guard(lock_);
    std::vector<ref_ptr<AbstractEntity>> out;
    out.reserve(by_update_stage_.size());
    for (auto& entry : by_update_stage_) {
        if (withStageZero || entry.first != 0) out.push_back(entry.second);
    }
    return out;
}

// A camera engine set on the scene wins over the host's. The result can be null, and callers check
// it.
CameraEngine* Scene3D::getCameraEngine() const {
    if (cameras_) return cameras_;
    return graphics_host::cameras();
}

// Moves the entities first and the cameras last, so the cameras run after every update of this
// frame. The cameras stand still while the current state is not renderable.
void Scene3D::FrameMove(const FrameContext& frame) {
    for (auto& entity : updateStageSnapshot(false)) entity->FrameMove(frame);
    if (graphics_host::currentStateRenderable() && getCameraEngine()) getCameraEngine()->FrameMove(frame);
}

// Leaves the cameras alone, unlike FrameMove.
void Scene3D::FrameMoveNoPhysic(const FrameContext& frame) {
    for (auto& entity : updateStageSnapshot(false)) entity->FrameMoveNoPhysic(frame);
}

// Includes the stage-0 entities, which no frame update reaches but which still need their
// shutdown.
void Scene3D::Shutdown() {
    for (auto& entity : updateStageSnapshot(true)) entity->Shutdown();
}

void Scene3D::release() {
    clearRenderJobs();
    // Takes over the name map so that it outlives the lock. The stage containers are cleared while
    // this map still holds every entity, so no entity's destructor runs with the lock held.
    std::map<std::string, ref_ptr<AbstractEntity>, NameLess> keep;
    {
        CriticalSectionLock guard(lock_);
        keep.swap(by_name_);
        by_render_stage_.clear();
        by_update_stage_.clear();
    }
}

// ---- passes -----------------------------------------------------------------

bool Scene3D::doRenderStage(int stage, SceneRenderJob::SceneContent content, bool) {
    // The content is a bit mask indexed by stage: stage 3 is drawn when (content >> 3) & 1 is 1.
    // The range check comes first, which also keeps negative stages out of the shift.
    if (stage < kFirstSceneStage || stage > kLastSceneStage) return false;
    return (static_cast<uint32_t>(content) >> stage) & 1u;
}

// Calls RenderPrepass on every entity of a positive stage, whatever the job's content mask says.
// setUpJob runs it before it binds the job's target.
void Scene3D::RenderPreScene(SceneRenderJob::SceneContent, const AbstractCamera*) {
    const ScopedFrameSpan span("pre-scene");
    for (auto& entity : renderStageSnapshot()) {
        if (entity->GetRenderStage() > 0) entity->RenderPrepass();
    }
}

// Fills the live draw queues without drawing. RenderColorScene executes them straight away, while
// recordJob pulls them into a recording.
void Scene3D::RecordColorScene(SceneRenderJob::SceneContent content, const AbstractCamera* camera) {
    for (auto& entity : renderStageSnapshot()) {
        if (!doRenderStage(entity->GetRenderStage(), content, false)) continue;
        // The camera has to reach the entity before Render, since one entity may be recorded for
        // several views in a frame.
        if (camera) entity->UpdateFromCamera(camera);
        entity->Render();
    }
}

// Holds the lock across recording and executing. The snapshot inside takes the same lock again, so
// it has to be re-entrant.
void Scene3D::RenderColorScene(SceneRenderJob::SceneContent content, const AbstractCamera* camera, bool, bool) {
    CriticalSectionLock guard(lock_);
    RecordColorScene(content, camera);
    // Executing consumes a stage, so the shared stages 11 and 15 draw once.
    static const int kRanges[][2] = {{1, 4}, {5, 6}, {7, 9}, {10, 11}, {11, 15}, {15, 19}};
    for (const auto& range : kRanges) gfx::ExecuteDrawCommands(range[0], range[1], true);
}

// Draws from the recording instead of asking the entities; without a recording it draws nothing.
void Scene3D::PlaybackColorScene(RecordedRenderJob* recorded, bool, bool) {
    CriticalSectionLock guard(lock_);
    if (recorded) recorded->playStageRange(kFirstTechniqueStage, kLastSceneTechniqueStage);
}

void Scene3D::RecordDepthScene(SceneRenderJob::SceneContent content, const AbstractCamera* camera) {
    // A camera with NaN in either matrix records nothing, so the NaN reaches neither the entities
    // nor their depth draws.
    if (camera && (camera->GetProjectionMatrix().isNaN() || camera->GetCameraMatrix().isNaN())) return;
    for (auto& entity : renderStageSnapshot()) {
        if (entity->GetRenderStage() <= 0) continue;
        // Here the camera update precedes the content test, so entities the job leaves out are
        // updated as well; RecordColorScene updates only those it draws.
        if (camera) entity->UpdateFromCamera(camera);
        if (doRenderStage(entity->GetRenderStage(), content, false)) entity->RenderDepth();
    }
}

void Scene3D::RenderDepthScene(SceneRenderJob::SceneContent content, const AbstractCamera* camera) {
    RecordDepthScene(content, camera);
    gfx::ExecuteDrawCommands(kFirstTechniqueStage, kLastSceneTechniqueStage, true);
}

// Draws the entities whose stage lies beyond the scene stages, which doRenderStage never admits.
// The content and camera are ignored, so RenderPostSceneOnly can pass a null camera.
void Scene3D::RenderPostScene(SceneRenderJob::SceneContent, const AbstractCamera*) {
    CriticalSectionLock guard(lock_);
    setTechniqueType(Effect::TT_FORWARD);
    for (auto& entity : renderStageSnapshot()) {
        if (entity->GetRenderStage() <= kLastSceneStage) continue;
        // The HUD movies, the race map, the labels: each its own span.
        const ScopedFrameSpan span(entity->getName().c_str());
        entity->Render();
    }
}

// ---- the frame's views ------------------------------------------------------

int Scene3D::countActiveViewports() {
    int count = 0;
    CameraEngine* cameras = getCameraEngine();
    for (int i = 0; i < kMaxViewports && cameras && owner_; ++i) {
        // A viewport counts when it has a camera and a width other than zero, the same test
        // processScene uses to skip one.
        if (cameras->GetViewportCamera(i) && owner_->GetViewport(i).width != 0.0f) ++count;
    }
    // Published even when it is 0; clearJobTarget reads it during playback to tell split screen
    // from a single view.
    scene3DTools()->setActiveViewportCount(count);
    return count;
}

// The caller owns the job until addRenderJob takes it. Matrices are copied from the camera now, so
// later camera moves do not change them, while the camera itself is shared.
SceneRenderJob* Scene3D::createSceneRenderJob(const ViewportDesc& viewport, const ref_ptr<AbstractCamera>& camera) {
    SceneRenderJob* job = new SceneRenderJob();
    job->target_ = scene3DTools()->getMainRenderTarget();
    job->kind_ = owner_ && owner_->getRenderMode() == RENDER_MODE_DEFERRED ? SceneRenderJob::KIND_DEFERRED_SCENE
                                                                           : SceneRenderJob::KIND_FORWARD_SCENE;
    job->content_ = SceneRenderJob::kAllContent;
    if (camera) {
        job->camera_matrix_ = camera->GetCameraMatrix();
        job->projection_ = camera->GetProjectionMatrix();
    }
    job->camera_ = camera;
    job->viewport_ = viewport;
    job->z_prepass_ = color_z_prepass_;
    // drawJob hands this to the final unbind, so a scene view leaves the main target without a
    // resolve there.
    job->resolve_ = false;
    return job;
}

// Queues one job per active viewport, or two for viewport 0 when it is drawn for two eyes. Without
// a camera in viewport 0 no view is queued, even if another viewport has one.
void Scene3D::processScene() {
    CameraEngine* cameras = getCameraEngine();
    if (!cameras || !owner_ || !cameras->GetViewportCamera(0)) return;
    VRFrameHook* vr = owner_->getVRManager();
    if ((vr && vr->isActive()) || dual_eye_) {
        const ref_ptr<AbstractCamera> camera = cameras->GetViewportCamera(0);
        const ViewportDesc base = owner_->GetViewport(0);
        for (int eye = 0; eye < 2; ++eye) {
            // Eye 0 starts at 0 * 0.5 = 0 and eye 1 at 1 * 0.5 = 0.5, each half as wide as the
            // target. Only the depth range is taken from viewport 0.
            const ViewportDesc half{eye * kEyeWidth, 0.0f, kEyeWidth, 1.0f, base.min_depth, base.max_depth};
            // Without a VR manager, dual_eye_ draws the same camera into both halves.
            const ref_ptr<AbstractCamera> eyeCamera = vr ? vr->getEyeCamera(eye, camera) : camera;
            SceneRenderJob* job = createSceneRenderJob(half, eyeCamera);
            job->viewport_index_ = 0;
            // Only the first eye may clear beyond its half; the same for the second would wipe the
            // picture just drawn.
            job->clear_whole_target_ = eye == 0;
            addRenderJob(job, RJS_DEFAULT);
        }
        return;
    }
    for (int i = 0; i < kMaxViewports; ++i) {
        const ref_ptr<AbstractCamera> camera = cameras->GetViewportCamera(i);
        const ViewportDesc viewport = owner_->GetViewport(i);
        if (!camera || viewport.width == 0.0f) continue;
        SceneRenderJob* job = createSceneRenderJob(viewport, camera);
        job->viewport_index_ = i;
        addRenderJob(job, RJS_DEFAULT);
    }
}

// No owner or no settings means no shadows.
bool Scene3D::shadowsWanted() const {
    PerformanceSettings* settings = owner_ ? owner_->getPerformanceSettings() : nullptr;
    return settings && settings->calculateShadows();
}

void Scene3D::shadowFrame() {
    ShadowMapHook* shadows = owner_ ? owner_->getShadowMapEngine() : nullptr;
    if (!shadows) return;
    // Without shadow views the maps keep an older frame, which the lights must not read.
    if (shadowsWanted()) {
        shadows->renderShadowFrame(*this);
    } else {
        shadows->skipShadowFrame();
    }
}

// Shadow views come before scene views, so the maps are dealt with before the jobs that read them
// are queued. With no active view, jobs queued from elsewhere are still executed.
void Scene3D::Render() {
    CriticalSectionLock guard(lock_);
    if (countActiveViewports() > 0) {
        {
            const ScopedFrameSpan span("shadow views");
            shadowFrame();
        }
        const ScopedFrameSpan span("scene views");
        processScene();
    }
    if (renderer_) renderer_->defaultStates();
    executeRenderJobs();
}

// Draws the post-scene entities over the whole target with default states and touches no job
// queue.
void Scene3D::RenderPostSceneOnly() {
    if (renderer_) {
        renderer_->defaultStates();
        renderer_->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    }
    RenderPostScene(SceneRenderJob::kAllContent, nullptr);
}

// The recording half of a threaded frame: the same steps as Render, but the jobs end in the
// recorded queue and the lock is held throughout.
void Scene3D::RecordScenes() {
    CriticalSectionLock guard(lock_);
    if (countActiveViewports() > 0) {
        // The setting counts here too: a frame recorded for the render thread
        // casts shadows exactly when one drawn at once would.
        shadowFrame();
        processScene();
    }
    recordRenderJobs();
}

// Takes no lock for the whole playback; the colour playback and the post scene take it for their
// own duration.
void Scene3D::RenderRecordedScenes() {
    if (renderer_) renderer_->defaultStates();
    playbackRenderJobs();
}

// ---- jobs -------------------------------------------------------------------

void Scene3D::addRenderJob(SceneRenderJob* job, RenderJobStage stage) {
    // Takes ownership of the job. A null is ignored, and a stage out of range falls back to the
    // default one, so the job is still run and deleted.
    if (!job) return;
    if (stage < RJS_FIRST || stage >= RJS_COUNT) {
        LOG_ERROR(Log::GFX, "a render job was queued at no job stage; it joins the default stage");
        stage = RJS_DEFAULT;
    }
    jobs_[stage].push_back(job);
}

// Joins the lists by stage first and by queueing order within a stage, and passes ownership to the
// caller. The lists are emptied before any job runs, so a job queued during drawing waits for the
// next call.
std::vector<SceneRenderJob*> Scene3D::takeFrameJobs() {
    std::vector<SceneRenderJob*> all;
    for (auto& list : jobs_) {
        all.insert(all.end(), list.begin(), list.end());
        list.clear();
    }
    markScreenView(all);
    return all;
}

// Decides which job, if any, may have its post-effect chain write directly to the screen. Only the
// last job on the main target can qualify, because anything drawn there later would be missing
// from the screen.
void Scene3D::markScreenView(const std::vector<SceneRenderJob*>& jobs) {
    const ref_ptr<AbstractRenderTarget> main = scene3DTools()->getMainRenderTarget();
    const ref_ptr<AbstractRenderTarget> post = scene3DTools()->getPostEffectRenderTarget();
    SceneRenderJob* last = nullptr;
    for (SceneRenderJob* job : jobs) {
        job->picture_to_screen_ = false;
        if (main && job->target_ == main) last = job;
    }
    if (!last || !post) return;
    const bool scene =
        last->kind_ == SceneRenderJob::KIND_FORWARD_SCENE || last->kind_ == SceneRenderJob::KIND_DEFERRED_SCENE;
    const ViewportDesc& v = last->viewport_;
    const bool whole = v.x == 0.0f && v.y == 0.0f && v.width == 1.0f && v.height == 1.0f;
    // The post-effect target has the back buffer's size: the picture goes there pixel for pixel, as the frame's
    // copy would put it.
    const bool sameSize =
        post->getDesc().width == main->getDesc().width && post->getDesc().height == main->getDesc().height;
    // With both targets at 1920 by 1080, a lone full view qualifies. A last split-screen view of
    // width 0.5 does not, nor does a view on a 1280 by 720 main target.
    last->picture_to_screen_ = scene && whole && sameSize;
}

// Drops the queued jobs without preparing or executing them; frames already recorded stay in their
// queue.
void Scene3D::SkipRender() {
    for (SceneRenderJob* job : takeFrameJobs()) delete job;
}

// Runs at the start of setUpJob in every mode, because prepare, execute and the techniques may
// read these values for the job at hand.
void Scene3D::publishJob(const SceneRenderJob& job) {
    EffectTools* state = scene3DTools();
    state->setJobBounds(job.bounds_);
    state->setCurrentJobIndex(job.viewport_index_);
    state->setViewport(job.viewport_);
}

// Needed both while recording and while drawing, so recordJob and drawJob each call it.
void Scene3D::publishDepthConstants(const SceneRenderJob& job) {
    scene3DTools()->setDepthPassConstantA(job.depth_pass_constant_a_);
    scene3DTools()->setDepthPassConstantB(job.depth_pass_constant_b_);
}

void Scene3D::clearJobTarget(SceneRenderJob& job, JobMode mode) {
    AbstractRenderTarget* target = job.target_.get();
    const float* c = job.clear_color_;
    bool whole = job.clear_whole_target_;
    // Split-screen playback clears the whole target once, with the first player's view. Only scene views share
    // the target that way: a shadow or capture job of viewport 0 keeps to its own rectangle, or player 1's
    // later cascades would wipe the earlier ones.
    const bool sceneView =
        job.kind_ == SceneRenderJob::KIND_FORWARD_SCENE || job.kind_ == SceneRenderJob::KIND_DEFERRED_SCENE;
    // Playback replaces the job's own flag for scene views. With two active views, index 0 gives
    // true and index 1 false; with a single view it is false and the clear keeps to the job's
    // viewport.
    if (mode == JobMode::Playback && sceneView) {
        whole = job.viewport_index_ == 0 && scene3DTools()->getActiveViewportCount() >= 2;
    }
    // A G-buffer plane is read only where the pass draws into it, and written there (the lights that read it
    // everywhere are drawn only where a surface was drawn; the lit picture that ends as texture 0 is the
    // accumulation, traded into its place or copied over the whole of it): of the colour textures only the
    // light's accumulation, read everywhere, is cleared, with the depth and stencil.
    const bool planesDrawn = job.kind_ == SceneRenderJob::KIND_DEFERRED_SCENE && target->isMRT() &&
                             target->getDesc().num_textures > DeferredLightingEngine::kAccumulationIndex;
    auto clear = [&]() {
        // The texture count was checked above, so the accumulation index exists on this target.
        if (planesDrawn) {
            target->clearOneColorAndDepth(DeferredLightingEngine::kAccumulationIndex, c[0], c[1], c[2], c[3]);
        } else {
            target->clear(c[0], c[1], c[2], c[3]);
        }
    };
    if (whole) {
        // The viewport is widened for the clear alone and put back at once, since the draws that
        // follow need the job's own rectangle.
        target->setViewport(kScene3DWholeTarget);
        clear();
        target->setViewport(job.viewport_);
    } else {
        clear();
    }
}

// Returns true when the caller still has something to record or draw. Execute does every step;
// Record runs prepare and stops before the target is touched; Playback skips prepare, which
// already ran when the job was recorded.
bool Scene3D::setUpJob(SceneRenderJob& job, JobMode mode) {
    publishJob(job);
    if (mode != JobMode::Playback) job.prepare(renderer_);
    if (mode != JobMode::Record) job.execute(renderer_);
    // A custom job has done all its work in prepare and execute, and a job without a target has
    // nowhere to draw.
    if (job.kind_ == SceneRenderJob::KIND_CUSTOM || !job.target_) return false;
    if (mode == JobMode::Record) return true;
    if (renderer_) {
        renderer_->setCameraMatrix(&job.camera_matrix_);
        renderer_->loadIdentity();
        renderer_->setProjectionMatrix(&job.projection_);
        renderer_->setCullMode(job.cull_mode_);
    }
    AbstractRenderTarget* target = job.target_.get();
    // A target left bound is released without a resolve first, because the prepasses run before it
    // is bound for this job.
    if (target->isBound()) target->unbind(false);
    if (job.kind_ == SceneRenderJob::KIND_FORWARD_SCENE) {
        setTechniqueType(Effect::TT_FORWARD);
        RenderPreScene(job.content_, job.camera_.get());
    } else if (job.kind_ == SceneRenderJob::KIND_DEFERRED_SCENE) {
        setTechniqueType(Effect::TT_DEFERRED);
        RenderPreScene(job.content_, job.camera_.get());
        // Multiple-target mode starts after the prepasses and before the bind; drawJob ends it
        // ahead of the lights.
        target->beginMRT();
    } else if (job.kind_ == SceneRenderJob::KIND_TERRAIN_COLOR_CACHE && owner_ &&
               owner_->getRenderMode() == RENDER_MODE_DEFERRED) {
        target->beginMRT();
    }
    target->setViewport(job.viewport_);
    target->setCurrentTextureIndex(job.color_index_);
    target->bind(true);
    if (job.clear_) {
        const ScopedFrameSpan span(clearSpanOfKind(job.kind_));
        clearJobTarget(job, mode);
    }
    return true;
}

// Requires a job for which setUpJob returned true, so the target exists and is bound. With a
// recording it plays that back; with null the entities record now and the live queues are
// executed.
void Scene3D::drawJob(SceneRenderJob& job, RecordedRenderJob* recorded) {
    AbstractRenderTarget* target = job.target_.get();
    const AbstractCamera* camera = job.camera_.get();
    auto sceneStages = [&](int first, int last) {
        if (recorded) {
            recorded->playStageRange(first, last);
        } else {
            gfx::ExecuteDrawCommands(first, last, true);
        }
    };
    auto colorScene = [&]() {
        const ScopedFrameSpan span(job.kind_ == SceneRenderJob::KIND_DEFERRED_SCENE  ? "G-buffer"
                                   : job.kind_ == SceneRenderJob::KIND_FORWARD_SCENE ? "forward scene"
                                                                                     : "terrain cache");
        if (recorded) {
            PlaybackColorScene(recorded, job.z_prepass_, false);
        } else {
            RenderColorScene(job.content_, camera, job.z_prepass_, false);
        }
    };
    // The chain, then what the view draws after it: into the back buffer, over the scene's depth, when the
    // chain put the picture there.
    auto postEffectsAndPostScene = [&]() {
        PostEffectHook* post = owner_ ? owner_->getPostEffectEngine() : nullptr;
        if (post) {
            // The chain starts from texture 0, whatever index the job was drawn with.
            target->setCurrentTextureIndex(0);
            if (job.picture_to_screen_) post->allowScreenForNextChain();
            post->renderPostEffects(target, job.viewport_);
        }
        const ScopedFrameSpan span("post scene");
        // Asked after the chain has run, since being allowed onto the screen does not mean the
        // picture went there.
        if (post && post->pictureOnScreen()) {
            target->bindDepth();
            RenderPostScene(job.content_, camera);
            target->unbindDepth();
        } else {
            RenderPostScene(job.content_, camera);
        }
    };
    switch (job.kind_) {
    case SceneRenderJob::KIND_SHADOW_MAP:
    case SceneRenderJob::KIND_DEPTH:
        setTechniqueType(job.kind_ == SceneRenderJob::KIND_SHADOW_MAP ? Effect::TT_SHADOW_DEPTH : Effect::TT_DEPTH);
        publishDepthConstants(job);
        if (job.kind_ == SceneRenderJob::KIND_SHADOW_MAP) {
            scene3DTools()->setJobMatrix(job.viewport_index_, job.job_matrix_slot_, &job.job_matrix_);
            // The mask is drawn ahead of the casters, in playback as well, because it is not part
            // of the recording.
            if (!job.depth_mask_.empty()) shadow_depth_mask::drawOnCurrentRenderer(job.depth_mask_);
        }
        // In playback the entities are not asked again; their commands are already in the
        // recording.
        if (!recorded) RecordDepthScene(job.content_, camera);
        sceneStages(kFirstTechniqueStage, kLastSceneTechniqueStage);
        break;
    case SceneRenderJob::KIND_TERRAIN_COLOR_CACHE:
    case SceneRenderJob::KIND_TERRAIN_HEIGHT_CACHE:
        setTechniqueType(job.kind_ == SceneRenderJob::KIND_TERRAIN_COLOR_CACHE ? Effect::TT_TERRAIN_CACHE_0
                                                                               : Effect::TT_TERRAIN_CACHE_1);
        colorScene();
        break;
    case SceneRenderJob::KIND_FORWARD_SCENE:
        setTechniqueType(Effect::TT_FORWARD);
        colorScene();
        postEffectsAndPostScene();
        break;
    case SceneRenderJob::KIND_DEFERRED_SCENE: {
        setTechniqueType(Effect::TT_DEFERRED);
        // Marks are only trusted on a stencil cleared with the G-buffer.
        const bool marking = job.clear_ && gbuffer_stencil::beginMarking(target);
        // Drops marks from an earlier view, so the lights do not rely on a stencil that does not
        // belong to this one.
        if (!marking) gbuffer_stencil::forget();
        colorScene();
        if (marking) gbuffer_stencil::endMarking();
        target->setCurrentTextureIndex(0);
        // Writing to the G-buffer ends before the lights, because they read its planes.
        target->endMRT();
        // The lighting stages are part of the recording: on the render
        // thread the live queues belong to the next frame.
        {
            const ScopedFrameSpan span("lights");
            sceneStages(kFirstLightingStage, kLastLightingStage);
        }
        // RenderPostScene sets this type itself; setting it here covers the post-effect chain that
        // runs before it.
        setTechniqueType(Effect::TT_FORWARD);
        postEffectsAndPostScene();
        break;
    }
    default: LOG_ERROR(Log::GFX, "a render job of unknown kind " + std::to_string(job.kind_) + " draws nothing"); break;
    }
    const ScopedFrameSpan span("unbind and resolve");
    target->unbind(job.resolve_);
}

// The profiler and the observer are both optional. Every begin needs its endPass, which tells them
// in the same order.
void Scene3D::beginPass(int pass) {
    if (RenderProfiler::instance()) RenderProfiler::instance()->beginPass(pass);
    if (pass_observer_) pass_observer_->passBegun(pass);
}

void Scene3D::endPass(int pass) {
    if (RenderProfiler::instance()) RenderProfiler::instance()->endPass(pass);
    if (pass_observer_) pass_observer_->passEnded(pass);
}

// Draws the frame's jobs in order and deletes each one, drawn or not. The shadow pass is closed
// before the next job is set up, so that job's set-up is not measured as shadow work.
void Scene3D::executeRenderJobs() {
    bool shadowPassOpen = false;
    for (SceneRenderJob* job : takeFrameJobs()) {
        if (job->kind_ == SceneRenderJob::KIND_SHADOW_MAP && !shadowPassOpen) {
            beginPass(RenderProfiler::PS_SHADOWMAP);
            shadowPassOpen = true;
        } else if (shadowPassOpen && endsShadowPass(job->kind_)) {
            endPass(RenderProfiler::PS_SHADOWMAP);
            shadowPassOpen = false;
        }
        bool ready = false;
        {
            const ScopedFrameSpan span("job set-up");
            ready = setUpJob(*job, JobMode::Execute);
        }
        if (ready) {
            const int pass = passOfKind(job->kind_);
            if (pass >= 0) beginPass(pass);
            drawJob(*job, nullptr);
            if (pass >= 0) endPass(pass);
        }
        delete job;
    }
    // Closes the pass when no later job of the frame did.
    if (shadowPassOpen) endPass(RenderProfiler::PS_SHADOWMAP);
}

// Records one job's entities and moves the resulting commands out of the live queues, leaving
// those stages free for the next job. The technique type must be set first, as entities record for
// the type that is current.
void Scene3D::recordJob(SceneRenderJob& job, RecordedRenderJob& recorded) {
    const AbstractCamera* camera = job.camera_.get();
    DrawCommandChunkMap& stages = recorded.getStages();
    switch (job.kind_) {
    case SceneRenderJob::KIND_SHADOW_MAP:
        setTechniqueType(Effect::TT_SHADOW_DEPTH);
        publishDepthConstants(job);
        scene3DTools()->setJobMatrix(job.viewport_index_, job.job_matrix_slot_, &job.job_matrix_);
        RecordDepthScene(job.content_, camera);
        gfx::PullDrawCommands(kFirstTechniqueStage, kLastSceneTechniqueStage, stages);
        break;
    case SceneRenderJob::KIND_DEPTH:
        setTechniqueType(Effect::TT_DEPTH);
        publishDepthConstants(job);
        RecordDepthScene(job.content_, camera);
        gfx::PullDrawCommands(kFirstTechniqueStage, kLastSceneTechniqueStage, stages);
        break;
    case SceneRenderJob::KIND_TERRAIN_COLOR_CACHE:
    case SceneRenderJob::KIND_TERRAIN_HEIGHT_CACHE:
        setTechniqueType(job.kind_ == SceneRenderJob::KIND_TERRAIN_COLOR_CACHE ? Effect::TT_TERRAIN_CACHE_0
                                                                               : Effect::TT_TERRAIN_CACHE_1);
        RecordColorScene(job.content_, camera);
        gfx::PullDrawCommands(kFirstTechniqueStage, kLastSceneTechniqueStage, stages);
        break;
    case SceneRenderJob::KIND_FORWARD_SCENE:
    case SceneRenderJob::KIND_DEFERRED_SCENE:
        setTechniqueType(job.kind_ == SceneRenderJob::KIND_FORWARD_SCENE ? Effect::TT_FORWARD : Effect::TT_DEFERRED);
        RecordColorScene(job.content_, camera);
        // Scene views pull on to the last technique stage so that the lighting stages come along;
        // the other kinds stop at the last scene stage.
        gfx::PullDrawCommands(kFirstTechniqueStage, kLastTechniqueStage, stages);
        break;
    default:
        LOG_ERROR(Log::GFX, "a render job of unknown kind " + std::to_string(job.kind_) + " records nothing");
        break;
    }
}

// Turns each queued job into a recording that refers to it. The recording does not delete the job,
// so whoever drops one deletes both.
void Scene3D::recordRenderJobs() {
    for (SceneRenderJob* job : takeFrameJobs()) {
        RecordedRenderJob* recorded = new RecordedRenderJob(job);
        if (!setUpJob(*job, JobMode::Record)) {
            if (job->kind_ == SceneRenderJob::KIND_CUSTOM) {
                // A custom job is queued with an empty recording, because its execute still has to
                // run during playback, in its place among the others.
                recorded_.push(recorded);
            } else {
                delete job;
                delete recorded;
            }
            continue;
        }
        recordJob(*job, *recorded);
        recorded_.push(recorded);
    }
    // Every frame ends with the sentinel, so its playback always ends.
    recorded_.push(new RecordedRenderJob(nullptr));
}

// Plays one frame: it stops at the first recording without a job, so a second frame already queued
// waits for the next call. Each job is deleted together with its recording.
void Scene3D::playbackRenderJobs() {
    EffectTools* state = scene3DTools();
    RecordedRenderJob* recorded = nullptr;
    // Never waits: an empty queue ends the frame's playback.
    while (recorded_.waitPop(recorded, 0) && recorded) {
        SceneRenderJob* job = recorded->getSceneRenderJob();
        if (!job) {
            delete recorded;
            break;
        }
        // A custom pass draws its own live commands: no recording stands in for them.
        state->setRecordedRenderJob(job->kind_ == SceneRenderJob::KIND_CUSTOM ? nullptr : recorded);
        if (setUpJob(*job, JobMode::Playback)) drawJob(*job, recorded);
        // Cleared before the delete below, so the shared state never points to a recording that is
        // gone.
        state->setRecordedRenderJob(nullptr);
        delete job;
        delete recorded;
        recorded = nullptr;
    }
    state->setRecordedRenderJob(nullptr);
}

// Drops the queued jobs, then the recorded ones up to and including the first end-of-frame entry.
void Scene3D::clearRenderJobs() {
    CriticalSectionLock guard(lock_);
    for (SceneRenderJob* job : takeFrameJobs()) delete job;
    RecordedRenderJob* recorded = nullptr;
    while (recorded_.pop(recorded) && recorded) {
        SceneRenderJob* job = recorded->getSceneRenderJob();
        delete job;
        delete recorded;
        recorded = nullptr;
        // The pointer is only compared with null here, which marks the end-of-frame entry; the job
        // itself is already deleted.
        if (!job) break;
    }
}

// The waiting counterpart to playbackRenderJobs, which never waits itself; the queue's answer is
// passed on unchanged.
bool Scene3D::waitForJobs() { return recorded_.waitForItems(); }
