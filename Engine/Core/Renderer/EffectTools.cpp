/*
 * Holds matrices and shadow maps per render job and hands back those of the job being drawn.
 * Setters take the job as an argument while getters use the current job index, so that index must
 * be moved to a job before its values can be read. Both work on the one State made at
 * construction.
 */
#include "Renderer/EffectTools.h"

#include <cstring>

const std::array<matrix_t, EffectTools::kMapsPerJob> EffectTools::identities_{};

EffectTools::EffectTools() : state_(std::make_unique<State>()) {}

EffectTools::~EffectTools() = default;

void EffectTools::setJobMatrix(int job, int n, const matrix_t* matrix) {
    // inRange tests the map index against kNumJobs too, which fits only while kMapsPerJob has the
    // same value.
    if (!inRange(job) || !inRange(n)) return;
    matrix_t& slot = state_->job_matrices[job][n];
    if (matrix) {
        slot = *matrix;
    } else {
        std::memset(slot.m, 0, sizeof slot.m);
    }
}

const matrix_t* EffectTools::getJobMatrix(int n) const {
    if (!inRange(n) || !inRange(state_->current_job)) return &identities_[0];
    // Points into the shared state, so a later setJobMatrix on this slot shows through.
    return &state_->job_matrices[state_->current_job][n];
}

const matrix_t* EffectTools::getJobMatrices() const {
    if (!inRange(state_->current_job)) return identities_.data();
    return state_->job_matrices[state_->current_job].data();
}

void EffectTools::setJobShadowMap(int job, int n, ref_ptr<Texture> map) {
    if (inRange(job) && inRange(n)) assign(state_->job_shadow_maps[job][n], map);
}

ref_ptr<Texture> EffectTools::getJobShadowMap(int n) const {
    if (!inRange(n) || !inRange(state_->current_job)) return ref_ptr<Texture>();
    return state_->job_shadow_maps[state_->current_job][n];
}

void EffectTools::setJobTerrainShadowMap(int job, int n, ref_ptr<Texture> map) {
    if (inRange(job) && inRange(n)) assign(state_->job_terrain_shadow_maps[job][n], map);
}

ref_ptr<Texture> EffectTools::getJobTerrainShadowMap(int n) const {
    if (!inRange(n) || !inRange(state_->current_job)) return ref_ptr<Texture>();
    return state_->job_terrain_shadow_maps[state_->current_job][n];
}
