// One thing a frame draws into a render target: a scene view, a shadow or
// depth view, a terrain cache update, or a custom pass whose execute draws
// it all. The scene owns a queued job; once recorded, its recorded job does.
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/ViewportDesc.h"
#include "Graphics/cameras/AbstractCamera.h"

class AbstractRenderer;
struct LitObjectHandle;

class SceneRenderJob {
public:
    // Render stages a pass draws: bit n selects the entities of stage n.
    typedef int32_t SceneContent;
    static constexpr SceneContent kAllContent = -1;

    enum Kind : int32_t {
        KIND_DEPTH = 0,
        KIND_SHADOW_MAP = 1,
        KIND_FORWARD_SCENE = 2,
        KIND_DEFERRED_SCENE = 3,
        KIND_TERRAIN_COLOR_CACHE = 4,
        KIND_TERRAIN_HEIGHT_CACHE = 5,
        KIND_CUSTOM = 7,
    };

    enum CullMode : int32_t { CULL_NONE = 0, CULL_CW = 1, CULL_CCW = 2 };

    static constexpr float kDefaultDepthPassConstantA = 0.0032f;
    static constexpr float kDefaultDepthPassConstantB = 0.0005f;

    SceneRenderJob();
    virtual ~SceneRenderJob();
    SceneRenderJob(const SceneRenderJob&) = delete;
    SceneRenderJob& operator=(const SceneRenderJob&) = delete;

    // Before the job runs; when recording, on the main thread at record time.
    virtual void prepare(AbstractRenderer* renderer);
    // On the drawing thread just before the job's drawing; a custom pass does all its work here.
    virtual void execute(AbstractRenderer* renderer);
    // The lit-object handle of the ground the job draws (a terrain texture-cache job's node), whose lights the
    // terrain and decal techniques take as their local lights; null for every other job.
    virtual LitObjectHandle* getLitObjectHandle() const { return nullptr; }

    ref_ptr<AbstractRenderTarget> target_;
    int32_t color_index_ = 0;
    int32_t kind_ = KIND_FORWARD_SCENE;
    SceneContent content_ = kAllContent;
    ViewportDesc viewport_{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    matrix_t camera_matrix_;
    matrix_t projection_;
    ref_ptr<AbstractCamera> camera_;
    int32_t viewport_index_ = 0;
    bool clear_ = true;
    float clear_color_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool resolve_ = true;
    bool z_prepass_ = true;
    bool clear_whole_target_ = false;
    AABB bounds_{Point3D(-FLT_MAX, -FLT_MAX, -FLT_MAX), Point3D(FLT_MAX, FLT_MAX, FLT_MAX)};
    float depth_pass_constant_a_ = kDefaultDepthPassConstantA;
    float depth_pass_constant_b_ = kDefaultDepthPassConstantB;
    int32_t job_matrix_slot_ = 0;
    matrix_t job_matrix_;
    int32_t cull_mode_ = CULL_CW;
    // Set by the scene for the frame's last view of its main target when that view covers the whole target, of
    // the back buffer's size: the view's post chain may then put the picture straight into the back buffer.
    bool picture_to_screen_ = false;
    // A shadow job's clip-space triangles that no lookup reads, filled with the nearest depth before its casters
    // draw so that their fragments there are refused before shading (see ShadowDepthMask.h); empty for none.
    std::vector<Point3D> depth_mask_;
};
