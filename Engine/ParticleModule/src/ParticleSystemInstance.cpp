#include "ParticleModule/src/ParticleSystemInstance.h"

ParticleSystemInstance::ParticleSystemInstance(const ref_ptr<ParticleSystemType>& type, EntityNodeInstance* parent,
                                               const matrix_t& pose)
    : EntityNodeInstance(type.get(), parent, pose), type_(type) {}

void ParticleSystemInstance::frameMove(float dt, bool emit, bool update, bool render, float remaining) {
    (void)dt;
    (void)update;
    (void)render;
    emitting_ = emit;
    last_remaining_ = remaining;
    trail_cleared_ = false;
    ++frames_;
}
