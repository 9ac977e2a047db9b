// The frame's scene: the entities that draw themselves, the scene's render
// targets and the frame's render jobs. Once a frame it turns the active
// viewports into scene views and runs (or records for the render thread)
// every queued job over the entities' passes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Kernel/CriticalSection.h"
#include "Kernel/KernelUtils.h"
#include "Kernel/Point3D.h"
#include "Kernel/ThreadSafePointerQueue.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/ViewportDesc.h"
#include "Scene/AbstractEntity.h"
#include "Graphics/gfx/SceneRenderJob.h"

class AbstractCamera;
class AbstractRenderer;
class CameraEngine;
class GraphicsEngine;

// Told where each profiler pass of job execution begins and ends.
class ProfilerPassObserver {
public:
    virtual ~ProfilerPassObserver() = default;
    virtual void passBegun(int pass) = 0;
    virtual void passEnded(int pass) = 0;
};

class Scene3D {
public:
    enum RenderJobStage { RJS_FIRST = 0, RJS_DEFAULT = 1, RJS_LAST = 2, RJS_COUNT = 3 };

    // Entity render stages: 1 to 12 are drawn by the scene passes, above 12
    // after the post effects; 0 is never drawn.
    static constexpr int kFirstSceneStage = 1;
    static constexpr int kLastSceneStage = 12;
    // Technique stage ranges the passes execute.
    static constexpr int kFirstTechniqueStage = 1;
    static constexpr int kLastSceneTechniqueStage = 19;
    static constexpr int kFirstLightingStage = 20;
    static constexpr int kLastLightingStage = 22;
    static constexpr int kLastTechniqueStage = 31;
    static constexpr int kMaxViewports = 4;
    static constexpr int kMaxJobMatrices = 4;

    explicit Scene3D(GraphicsEngine* owner);
    virtual ~Scene3D();
    Scene3D(const Scene3D&) = delete;
    Scene3D& operator=(const Scene3D&) = delete;

    void Init(AbstractRenderer* renderer);
    void ReInit();
    void createRenderTargets();
    void releaseRenderTargets();
    AbstractRenderer* getRenderer() const { return renderer_; }

    // Refused for an empty name, "noname" and a name present in any letter case.
    bool addEntity(ref_ptr<AbstractEntity> entity);
    bool removeEntity(const std::string& name);
    ref_ptr<AbstractEntity> getEntity(const std::string& name);
    size_t getEntityCount();

    // Each entity's frame callback with the root's frame, then (FrameMove) the cameras'.
    void FrameMove(const FrameContext& frame);
    void FrameMoveNoPhysic(const FrameContext& frame);
    void Shutdown();

    // Builds and executes the frame's jobs at once (no render thread).
    void Render();
    // The HUD's movies and overlays alone, onto the screen's whole viewport: a frame that draws no view.
    void RenderPostSceneOnly();
    // Builds and records the frame's jobs for the render thread (main thread).
    void RecordScenes();
    // Plays the recorded jobs back (render thread).
    void RenderRecordedScenes();
    // Deletes the queued jobs unexecuted.
    void SkipRender();

    // The scene owns the job from now on.
    void addRenderJob(SceneRenderJob* job, RenderJobStage stage = RJS_DEFAULT);
    void executeRenderJobs();
    void recordRenderJobs();
    // Marks the job whose post chain may put the picture straight into the back buffer, if any.
    void markScreenView(const std::vector<SceneRenderJob*>& jobs);
    void playbackRenderJobs();
    void clearRenderJobs();
    // True at once when recorded work is queued, else waits for it.
    bool waitForJobs();
    size_t getQueuedJobCount(RenderJobStage stage) const { return jobs_[stage].size(); }
    const std::vector<SceneRenderJob*>& getQueuedJobs(RenderJobStage stage) const { return jobs_[stage]; }
    unsigned getRecordedJobCount() { return recorded_.size(); }

    void RenderPreScene(SceneRenderJob::SceneContent content, const AbstractCamera* camera);
    void RecordColorScene(SceneRenderJob::SceneContent content, const AbstractCamera* camera);
    void RenderColorScene(SceneRenderJob::SceneContent content, const AbstractCamera* camera, bool zPrepass,
                          bool unused);
    void PlaybackColorScene(RecordedRenderJob* recorded, bool zPrepass, bool unused);
    void RecordDepthScene(SceneRenderJob::SceneContent content, const AbstractCamera* camera);
    void RenderDepthScene(SceneRenderJob::SceneContent content, const AbstractCamera* camera);
    void RenderPostScene(SceneRenderJob::SceneContent content, const AbstractCamera* camera);

    // Empties the jobs, then the entity containers.
    void release();

    static bool doRenderStage(int stage, SceneRenderJob::SceneContent content, bool unused);
    // Counts the viewports with a camera and a width, and publishes the count.
    int countActiveViewports();
    // Queues one scene view per active viewport (or two eye views).
    void processScene();
    SceneRenderJob* createSceneRenderJob(const ViewportDesc& viewport, const ref_ptr<AbstractCamera>& camera);

    void activateDualEyeRendering(bool on) { dual_eye_ = on ? 1 : 0; }
    void setGlobalLightDir(const Point3D& dir) { global_light_dir_ = dir; }
    const Point3D& getGlobalLightDir() const { return global_light_dir_; }
    void enableGlobalShadowMap(bool on) { global_shadow_map_ = on; }
    bool isGlobalShadowMapEnabled() const { return global_shadow_map_; }
    void enableColorZPrepass(bool on) { color_z_prepass_ = on; }

    // The viewport cameras; without one set, the game engine's.
    void setCameraEngine(CameraEngine* cameras) { cameras_ = cameras; }
    CameraEngine* getCameraEngine() const;
    void setPassObserver(ProfilerPassObserver* observer) { pass_observer_ = observer; }

    ref_ptr<AbstractRenderTarget> getMainRenderTarget() const { return main_target_; }
    ref_ptr<AbstractRenderTarget> getEffectRenderTarget() const { return effect_target_; }
    ref_ptr<AbstractRenderTarget> getPostEffectRenderTarget() const { return post_target_; }

private:
    enum class JobMode { Execute, Record, Playback };

    struct NameLess {
        bool operator()(const std::string& a, const std::string& b) const { return toLowerAscii(a) < toLowerAscii(b); }
    };

    std::vector<SceneRenderJob*> takeFrameJobs();
    // Steps common to every mode; false when the job ends before drawing.
    bool setUpJob(SceneRenderJob& job, JobMode mode);
    void drawJob(SceneRenderJob& job, RecordedRenderJob* recorded);
    void recordJob(SceneRenderJob& job, RecordedRenderJob& recorded);
    void clearJobTarget(SceneRenderJob& job, JobMode mode);
    void publishJob(const SceneRenderJob& job);
    void publishDepthConstants(const SceneRenderJob& job);
    std::vector<ref_ptr<AbstractEntity>> renderStageSnapshot();
    std::vector<ref_ptr<AbstractEntity>> updateStageSnapshot(bool withStageZero);
    void beginPass(int pass);
    void endPass(int pass);
    bool shadowsWanted() const;
    // The frame's shadow views, or word to the shadow engine that there are none.
    void shadowFrame();
    ref_ptr<AbstractRenderTarget> makeTarget(const char* name, uint32_t width, uint32_t height, bool retryWithFloat);

    GraphicsEngine* owner_;
    CriticalSection lock_;
    std::vector<SceneRenderJob*> jobs_[RJS_COUNT];
    int32_t dual_eye_ = 0;
    Point3D global_light_dir_{0.0f, 1.0f, 0.0f};
    bool global_shadow_map_ = true;
    bool color_z_prepass_ = false;
    std::map<std::string, ref_ptr<AbstractEntity>, NameLess> by_name_;
    std::multimap<AbstractEntity::ERenderStage, ref_ptr<AbstractEntity>> by_render_stage_;
    std::multimap<AbstractEntity::EUpdateStage, ref_ptr<AbstractEntity>> by_update_stage_;
    AbstractRenderer* renderer_ = nullptr;
    ThreadSafePointerQueuePump<RecordedRenderJob*> recorded_;
    ref_ptr<AbstractRenderTarget> main_target_;
    ref_ptr<AbstractRenderTarget> effect_target_;
    ref_ptr<AbstractRenderTarget> post_target_;
    CameraEngine* cameras_ = nullptr;
    ProfilerPassObserver* pass_observer_ = nullptr;
};
