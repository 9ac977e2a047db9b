/*
 * Takes one system through a particle frame: the requests made since the last loop become its
 * deferred flags, the frame move spends them on the updater, the fill step notes the first slot of
 * its quads, and the render step draws that stretch of the shared vertex buffer. The fill step
 * here writes no vertices and leaves the count at zero, so the count must be raised before the
 * render step for anything to be drawn.
 */
#include "ParticleModule/CParticleSystemOld.h"

#include "Renderer/Effect.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/ParticleSystemEngine.h"

namespace {
constexpr int kAllComponents = -1;
}

CParticleSystemOld::CParticleSystemOld(int maxParticles, unsigned int, AbstractParticleUpdaterOld* updater,
                                       ref_ptr<VertexBuffer> vertexBuffer)
    : updater_(updater), max_particles_(maxParticles), vertex_buffer_(std::move(vertexBuffer)) {
    if (updater_) {
        updater_->max_particles_ = maxParticles;
        updater_->iCurrentActiveParticles = 0;
        // OnInit already sees the maximum and a zero active count, but the back pointer to this
        // system is set only after it returns.
        updater_->OnInit();
        updater_->particle_system_ = this;
    }
}

CParticleSystemOld::CParticleSystemOld(const CParticleSystemOld& other) = default;
CParticleSystemOld& CParticleSystemOld::operator=(const CParticleSystemOld& other) = default;

CParticleSystemOld::~CParticleSystemOld() {
    if (ParticleSystemEngine* engine = ParticleSystemEngine::instance_) {
        engine->removeParticleSystem(this);
        if (updater_) engine->deleteUpdater(updater_);
    } else if (updater_) {
        updater_->setDead();
        delete updater_;
    }
    updater_ = nullptr;
    vertex_buffer_ = ref_ptr<VertexBuffer>();
}

void CParticleSystemOld::SetMaxParticles(int32_t count) {
    max_particles_ = count;
    if (updater_) updater_->max_particles_ = count;
}

void CParticleSystemOld::takeRequests() {
    deferred_emit_ = requested_emit_;
    deferred_update_ = requested_update_;
    deferred_render_ = deferred_render_ || requested_render_;  // kept until a loop moves the system
    // Each request is handed over once; a system that should move again has to be asked again.
    requested_emit_ = requested_update_ = requested_render_ = false;
}

void CParticleSystemOld::ManagedFrameMove(bool emitterVisible) {
    if (!updater_) return;
    if (deferred_update_) updater_->OnPerFrameUpdate();
    // An emitter out of view still gets its per-frame update; only the emission is skipped.
    if (deferred_emit_ && emitterVisible) updater_->EmitParticles(0);
    sorted_this_frame_ = false;
}

void CParticleSystemOld::ManagedSortToCurrentCamera() {
    if (do_sorted_frame_move_) sorted_this_frame_ = true;
}

int CParticleSystemOld::ManagedFillBuffer(void*, int firstSlot, int) {
    first_slot_ = firstSlot;
    num_filled_ = 0;
    return 0;
}

void CParticleSystemOld::ManagedRender() {
    if (!updater_ || !effect_ || !render_this_frame_ || num_filled_ < 1 || !vertex_buffer_) return;
    effect_->FillBuffer(nullptr, updater_->getEffectParams());
    vertex_buffer_->SetComponentMask(kAllComponents);
    // A slot is four vertices: first slot 3 with 2 filled passes 12 and 20, the second being an
    // end and not a length.
    vertex_buffer_->drawRange(static_cast<unsigned>(4 * first_slot_),
                              static_cast<unsigned>(4 * (first_slot_ + num_filled_)));
}
