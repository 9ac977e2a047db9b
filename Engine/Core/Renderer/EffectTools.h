// The state of the render job being drawn, left by the render pipeline for
// the techniques that draw it: the job's matrices and shadow maps, which
// viewport it is, the scene's render targets, the environment cube maps, the
// depth-pass constants and the recorded job in playback. Every accessor is
// one field access behind one pointer, since techniques call them per draw.
#pragma once

#include <array>
#include <memory>

#include "Kernel/AABB.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/Texture.h"
#include "Renderer/ViewportDesc.h"

class RecordedRenderJob;
class SceneRenderJob;

class EffectTools {
public:
    // A job is a viewport slot of the frame; each has four matrices and maps.
    static constexpr int kNumJobs = 4;
    static constexpr int kMapsPerJob = 4;
    static constexpr float kDefaultDepthPassConstantA = 0.0032f;
    static constexpr float kDefaultDepthPassConstantB = 0.0005f;

    EffectTools();
    ~EffectTools();
    EffectTools(const EffectTools&) = delete;
    EffectTools& operator=(const EffectTools&) = delete;

    // A null matrix stores zeros; a job or index outside 0 to 3 changes nothing.
    void setJobMatrix(int job, int n, const matrix_t* matrix);
    // Outside 0 to 3 (index or current job) the answer is the identity.
    const matrix_t* getJobMatrix(int n) const;
    const matrix_t* getJobMatrices() const;
    void setJobShadowMap(int job, int n, ref_ptr<Texture> map);
    // Empty outside 0 to 3, the current job index included.
    ref_ptr<Texture> getJobShadowMap(int n) const;
    void setJobTerrainShadowMap(int job, int n, ref_ptr<Texture> map);
    ref_ptr<Texture> getJobTerrainShadowMap(int n) const;

    void setMainRenderTarget(ref_ptr<AbstractRenderTarget> target) { assign(state_->main_target, target); }
    ref_ptr<AbstractRenderTarget> getMainRenderTarget() const { return state_->main_target; }
    void setEffectRenderTarget(ref_ptr<AbstractRenderTarget> target) { assign(state_->effect_target, target); }
    ref_ptr<AbstractRenderTarget> getEffectRenderTarget() const { return state_->effect_target; }
    void setPostEffectRenderTarget(ref_ptr<AbstractRenderTarget> target) { assign(state_->post_target, target); }
    ref_ptr<AbstractRenderTarget> getPostEffectRenderTarget() const { return state_->post_target; }
    void setEnvironmentCubeMap(ref_ptr<Texture> map) { assign(state_->cube_map, map); }
    ref_ptr<Texture> getEnvironmentCubeMap() const { return state_->cube_map; }
    void setNextEnvironmentCubeMap(ref_ptr<Texture> map) { assign(state_->next_cube_map, map); }
    ref_ptr<Texture> getNextEnvironmentCubeMap() const { return state_->next_cube_map; }
    void setDefaultTexture(ref_ptr<Texture> texture) { assign(state_->default_texture, texture); }
    ref_ptr<Texture> getDefaultTexture() const { return state_->default_texture; }
    void setEnvironmentBlend(float blend) { state_->environment_blend = blend; }
    float getEnvironmentBlend() const { return state_->environment_blend; }
    void setCurrentJobIndex(int job) { state_->current_job = job; }
    int getCurrentJobIndex() const { return state_->current_job; }
    void setActiveViewportCount(int count) { state_->active_viewports = count; }
    int getActiveViewportCount() const { return state_->active_viewports; }
    void setViewport(const ViewportDesc& viewport) { state_->viewport = viewport; }
    const ViewportDesc* getViewport() const { return &state_->viewport; }
    void setJobBounds(const AABB& bounds) { state_->job_bounds = bounds; }
    const AABB* getJobBounds() const { return &state_->job_bounds; }
    void setTerrainCacheJob(SceneRenderJob* job) { state_->terrain_cache_job = job; }
    SceneRenderJob* getTerrainCacheJob() const { return state_->terrain_cache_job; }
    void setRecordedRenderJob(RecordedRenderJob* job) { state_->recorded_job = job; }
    RecordedRenderJob* getRecordedRenderJob() const { return state_->recorded_job; }
    // The depth the post-chain particles test against; kept until replaced.
    void setParticleDepthTexture(ref_ptr<Texture> depth) { assign(state_->particle_depth, depth); }
    ref_ptr<Texture> getParticleDepthTexture() const { return state_->particle_depth; }
    void setDepthPassConstantA(float value) { state_->depth_constant_a = value; }
    float getDepthPassConstantA() const { return state_->depth_constant_a; }
    void setDepthPassConstantB(float value) { state_->depth_constant_b = value; }
    float getDepthPassConstantB() const { return state_->depth_constant_b; }

private:
    struct State {
        std::array<std::array<matrix_t, kMapsPerJob>, kNumJobs> job_matrices;
        std::array<std::array<ref_ptr<Texture>, kMapsPerJob>, kNumJobs> job_shadow_maps;
        std::array<std::array<ref_ptr<Texture>, kMapsPerJob>, kNumJobs> job_terrain_shadow_maps;
        ref_ptr<Texture> cube_map;
        ref_ptr<Texture> next_cube_map;
        ref_ptr<Texture> particle_depth;
        ref_ptr<Texture> default_texture;
        float environment_blend = 1.0f;
        ref_ptr<AbstractRenderTarget> main_target;
        ref_ptr<AbstractRenderTarget> effect_target;
        ref_ptr<AbstractRenderTarget> post_target;
        int current_job = 0;
        int active_viewports = 0;
        ViewportDesc viewport{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        AABB job_bounds;
        SceneRenderJob* terrain_cache_job = nullptr;
        RecordedRenderJob* recorded_job = nullptr;
        float depth_constant_a = kDefaultDepthPassConstantA;
        float depth_constant_b = kDefaultDepthPassConstantB;
    };

    static bool inRange(int i) { return i >= 0 && i < kNumJobs; }
    // Takes the new reference before the old one goes; the same value changes nothing.
    template <typename T>
    static void assign(ref_ptr<T>& slot, const ref_ptr<T>& value) {
        if (slot.get() != value.get()) slot = value;
    }

    std::unique_ptr<State> state_;
    // What a job outside 0 to 3 reads: four identities.
    static const std::array<matrix_t, kMapsPerJob> identities_;
};
