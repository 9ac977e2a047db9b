#include "ParticleModule/src/ParticleSystemEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/ResourceEngine.h"
#include "Core/Kernel/Log.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/Effect.h"
#include "Core/Renderer/EffectRegistry.h"
#include "Engine/GraphicsEngine.h"
#include "Engine/gfx/techniques/particles/ParticleTechniques.h"
#include "Engine/gfx/techniques/particles/ParticleTextures.h"
#include "Engine/gfx/techniques/post/PostParticleEffects.h"
#include "ParticleModule/src/AbstractParticleUpdaterOld.h"
#include "ParticleModule/src/CParticleSystemOld.h"
#include "ParticleModule/src/CollisionParticleManager.h"
#include "ParticleModule/src/MeshParticleEffect.h"
#include "ParticleModule/src/ParticleManager.h"
#include "win32/win32_crt.h"

namespace {

// The float nearest to 1/32767: table values are C runtime results of 0 to 32767.
constexpr float kRandomScale = 3.0518509e-05f;
constexpr uint32_t kParkMillerMultiplier = 16807;
constexpr uint32_t kLow31Bits = 0x7FFFFFFFu;
constexpr float kTwoPowMinus31 = 4.656612873e-10f;

}  // namespace

ParticleSystemEngine* ParticleSystemEngine::instance_ = nullptr;

const char* const ParticleSystemEngine::kEffectNames[kNumParticleEffects][2] = {
    {"Particle2DEffect", nullptr},
    {"Particle2DFullscreenEffect", nullptr},
    {"Particle2DDiffuseEffect", nullptr},
    {"Particle2DVolumeEffect", nullptr},
    {"Particle2DRefractedEffect", nullptr},
    {"Particle2DHardEffect", nullptr},
    {"Particle2DIlluminationEffect", nullptr},
    {"Particle2DSharpGlow", nullptr},
    {"ParticleEmissiveEffect", "ParticleSoftGlowEffect"},
    {"Particle2DSharpGlow", "Particle2DSharpGlowFlareEffect"},
};

const char* const ParticleSystemEngine::kAtlasNames[kNumParticleStages] = {
    "particles/particles_atlas_0.png",
    "particles/particles_atlas.png",
    "particles/particles_atlas_2.png",
    "particles/particles_atlas_3.png",
};
std::array<int32_t, ParticleSystemEngine::kRandomTableSize> ParticleSystemEngine::random_value_{};
int32_t ParticleSystemEngine::random_value_index_ = 0;
uint32_t ParticleSystemEngine::vector_seed_ = 5;

uint32_t ParticleSystemEngine::nextSeedDraw() {
    vector_seed_ *= kParkMillerMultiplier;
    return vector_seed_ & kLow31Bits;
}

ParticleSystemEngine::ParticleSystemEngine()
    : manager_(new ParticleManager()),
      mesh_particle_loader_(new MeshParticleLoader()),
      collision_particle_manager_(new CollisionParticleManager()),
      ring_(kRingSize, Particle{}) {
    instance_ = this;
    // Effect files are read through the resource engine from now on.
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        resources->addLoader(manager_.get());
        resources->addLoader(mesh_particle_loader_.get());
    }
}

ParticleSystemEngine::~ParticleSystemEngine() {
    // Contacts start no effect once the engine is going.
    collision_particle_manager_ = nullptr;
    manager_->releaseAll();
    // The updaters of systems still held go with the engine; their systems are left without one.
    for (CParticleSystemOld* system : systems_) {
        delete system->updater_;
        system->updater_ = nullptr;
    }
    for (AbstractParticleUpdaterOld* updater : dead_updaters_) delete updater;
    if (instance_ == this && PostParticleTechnique::create_render_commands_ == &createRenderCommandsOfInstance) {
        PostParticleTechnique::create_render_commands_ = nullptr;
    }
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        resources->removeLoader(mesh_particle_loader_.get());
        resources->removeLoader(manager_.get());
    }
    if (instance_ == this) instance_ = nullptr;
}

void ParticleSystemEngine::Init() {
    for (int32_t& value : random_value_) value = crt_rand();
    random_value_index_ = 0;
    lookUpEffects();
    AbstractParticleUpdaterOld::initParams();
    createSharedVertices();
    loadAtlases();
    // The post-particle pass asks the engine for its draws right before it draws the particle stages.
    if (instance_ == this) PostParticleTechnique::create_render_commands_ = &createRenderCommandsOfInstance;
}

void ParticleSystemEngine::lookUpEffects() const {
    const uint32_t generation = gfx::GetRegistryGeneration();
    if (effects_looked_up_ && generation == effects_generation_) return;
    effects_looked_up_ = true;
    effects_generation_ = generation;
    for (int32_t e = 0; e < kNumParticleEffects; ++e) {
        Effect* found[2] = {nullptr, nullptr};
        for (int k = 0; k < 2; ++k) {
            const char* name = kEffectNames[e][k];
            if (!name) continue;
            found[k] = gfx::GetEffect(name);
            if (found[k] || std::find(missing_effects_logged_.begin(), missing_effects_logged_.end(), name) !=
                                missing_effects_logged_.end()) {
                continue;
            }
            missing_effects_logged_.emplace_back(name);
            LOG_WARNING(Log::GFX, std::string("the particle effect \"") + name +
                                      "\" is not registered; its particles are drawn flat after the post chain");
        }
        shader_effects_[static_cast<size_t>(e)] = EffectPair{found[0], found[1]};
    }
    for (CParticleSystemOld* system : systems_) {
        const int32_t e = system->shader_effect_;
        system->effect_ = e >= 0 && e < kNumParticleEffects ? shader_effects_[static_cast<size_t>(e)].main : nullptr;
    }
}

void ParticleSystemEngine::createSharedVertices() {
    shared_vertex_buffer_ = ref_ptr<VertexBuffer>();
    own_vertices_.clear();
    vertex_data_ = nullptr;
    vertex_buffer_filled_ = false;
    const unsigned count = static_cast<unsigned>(4 * kSharedQuads);
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        ref_ptr<VertexBuffer> buffer =
            renderer->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, kSharedBufferName, false, 0);
        if (buffer) {
            buffer->SetPrimitive(VertexBuffer::PRIMITIVE_QUADS);
            buffer->setVertexDescription(&particleVertexDescription());
            if (buffer->Allocate(count)) {
                // The fills write through the address taken here, once.
                vertex_data_ = static_cast<ParticleVertex*>(buffer->LockVertices("undefined"));
                buffer->UnlockVertices();
            }
            if (vertex_data_) {
                shared_vertex_buffer_ = buffer;
            } else {
                LOG_ERROR(Log::GFX, "the shared particle vertex buffer cannot be made; particles are not drawn");
            }
        }
    }
    if (!vertex_data_) {
        own_vertices_.assign(count, ParticleVertex{});
        vertex_data_ = own_vertices_.data();
    }
    for (CParticleSystemOld* system : systems_) system->vertex_buffer_ = shared_vertex_buffer_;
}

void ParticleSystemEngine::loadAtlases() {
    for (int32_t s = 0; s < kNumParticleStages; ++s) {
        atlas_textures_[static_cast<size_t>(s)] = particle_textures::load(IO_MEDIA_PREFIX + kAtlasNames[s]);
        stage_params_[static_cast<size_t>(s)].Set(EffectParams::VOID_PARAM_1,
                                                  static_cast<void*>(atlas_textures_[static_cast<size_t>(s)].get()));
    }
}

ref_ptr<CollisionParticleManager> ParticleSystemEngine::getCollisionParticleManager() const {
    return collision_particle_manager_;
}

bool ParticleSystemEngine::loadCollisionParticleConfig(const std::string& path) {
    return collision_particle_manager_ && collision_particle_manager_->loadCollisionParticleConfig(path);
}

bool ParticleSystemEngine::saveCollisionParticleConfig(const std::string& path) {
    return collision_particle_manager_ && collision_particle_manager_->saveCollisionParticleConfig(path);
}

void ParticleSystemEngine::FrameMoveParticles(float dt) {
    if (!paused_) manager_->frameMove(dt);
}

int32_t ParticleSystemEngine::nextTableValue() {
    const int32_t value = random_value_[static_cast<size_t>(random_value_index_)];
    random_value_index_ = random_value_index_ + 1 >= kRandomTableSize ? 0 : random_value_index_ + 1;
    return value;
}

int32_t ParticleSystemEngine::getRandomMinMax_(int32_t a, int32_t b) {
    const float v = static_cast<float>(nextTableValue());
    return a + static_cast<int32_t>(static_cast<float>(b - a) * (v * kRandomScale));
}

float ParticleSystemEngine::getRandomMinMax_(float a, float b) {
    const float v = static_cast<float>(nextTableValue());
    return (b - a) * (v * kRandomScale) + a;
}

Point3D ParticleSystemEngine::getRandomVec(float a, float b) {
    const float z = static_cast<float>(nextSeedDraw()) * kTwoPowMinus31 * (b - a) + a;
    const float y = static_cast<float>(nextSeedDraw()) * kTwoPowMinus31 * (b - a) + a;
    const float x = static_cast<float>(nextSeedDraw()) * kTwoPowMinus31 * (b - a) + a;
    vector_seed_ &= kLow31Bits;
    return Point3D(x, y, z);
}

namespace {
constexpr int32_t kDegrees = 360;
constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;

std::array<float, 2 * kDegrees> makeTurning() {
    std::array<float, 2 * kDegrees> t{};
    for (int32_t d = 0; d < kDegrees; ++d) {
        t[2 * d] = std::cos(static_cast<float>(d) * kRadiansPerDegree);
        t[2 * d + 1] = std::sin(static_cast<float>(d) * kRadiansPerDegree);
    }
    return t;
}

// Squared distance from p to the segment a + t·d, t in [0, 1], and t.
float segmentDistance2(const Point3D& p, const Point3D& a, const Point3D& d, float& t) {
    const float len2 = d.dot(d);
    t = len2 > 0.0f ? std::clamp((p - a).dot(d) / len2, 0.0f, 1.0f) : 0.0f;
    const Point3D q = a + d * t - p;
    return q.dot(q);
}
}  // namespace

void ParticleSystemEngine::getTurning(int32_t degrees, float& cosine, float& sine) {
    static const std::array<float, 2 * kDegrees> table = makeTurning();
    int32_t d = degrees % kDegrees;
    if (d < 0) d += kDegrees;
    cosine = table[2 * static_cast<size_t>(d)];
    sine = table[2 * static_cast<size_t>(d) + 1];
}

CParticleSystemOld* ParticleSystemEngine::createParticleSystem(int maxParticles, unsigned int unused,
                                                               AbstractParticleUpdaterOld* updater, int32_t effect,
                                                               int32_t stage) {
    if (!updater) return nullptr;
    auto* system = new CParticleSystemOld(maxParticles, unused, updater, shared_vertex_buffer_);
    system->shader_effect_ = effect;
    system->shader_stage_ = stage;
    system->effect_ = getParticleEffect(effect);
    system->render_this_frame_ = system->deferred_render_ = false;
    systems_.push_back(system);
    return system;
}

void ParticleSystemEngine::removeParticleSystem(CParticleSystemOld* system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), system), systems_.end());
}

void ParticleSystemEngine::deleteUpdater(AbstractParticleUpdaterOld* updater) {
    if (!updater) return;
    updater->setDead();
    updater->particle_system_ = nullptr;
    if (std::find(dead_updaters_.begin(), dead_updaters_.end(), updater) == dead_updaters_.end()) {
        dead_updaters_.push_back(updater);
    }
}

void ParticleSystemEngine::endParticle(Particle& p) {
    AbstractParticleUpdaterOld* updater = p.updater;
    if (!updater) return;
    updater->OnParticleLifeEnds(&p);
    --updater->iCurrentActiveParticles;
    --live_particles_;
    p.position = Point3D(0, 0, 0);
    p.updater = nullptr;
}

Particle* ParticleSystemEngine::getFreeParticle(AbstractParticleUpdaterOld* updater) {
    if (!updater) return nullptr;
    Particle* chosen = &ring_[static_cast<size_t>(ring_cursor_)];
    if (live_particles_ < kRingSize) {
        // There is a free record: the first one from the cursor on.
        for (int32_t n = 0; n < kRingSize && ring_[static_cast<size_t>(ring_cursor_)].updater; ++n) {
            ring_cursor_ = (ring_cursor_ + 1) % kRingSize;
        }
        chosen = &ring_[static_cast<size_t>(ring_cursor_)];
    } else {
        endParticle(*chosen);  // the ring is full: the record longest handed out goes
    }
    ring_cursor_ = (ring_cursor_ + 1) % kRingSize;
    *chosen = Particle{};
    chosen->updater = updater;
    ++live_particles_;
    return chosen;
}

void ParticleSystemEngine::frameMoveLegacyParticles(float dt) {
    if (paused_) return;
    // The render thread may still be drawing the last frame's ranges of the shared vertices.
    if (GraphicsEngine* graphics = GraphicsEngine::current(); graphics && graphics->isRenderThreadRunning()) {
        graphics->waitForFinishedRendering();
    }
    AbstractParticleUpdaterOld::dbg_num_fillbuffers_per_frame_ = 0;
    AbstractParticleUpdaterOld::dbg_num_particle_updates_per_frame_ = 0;
    AbstractParticleUpdaterOld::dbg_num_framemoves_per_frame_ = 0;
    AbstractParticleUpdaterOld::updateStaticParams(dt);
    // Deferred frame moves. Nothing here culls, so every emitter and its particles count as in view.
    for (CParticleSystemOld* system : systems_) {
        AbstractParticleUpdaterOld* updater = system->updater_;
        if (!updater) continue;
        updater->emitter_in_camera_frustum_ = true;
        updater->particles_in_camera_frustum_ = true;
        if (system->deferred_emit_ || system->deferred_update_) {
            system->ManagedFrameMove(updater->emitter_in_camera_frustum_);
            ++AbstractParticleUpdaterOld::dbg_num_framemoves_per_frame_;
            system->render_this_frame_ = system->deferred_render_;
            system->deferred_emit_ = system->deferred_update_ = system->deferred_render_ = false;
        }
    }
    // Each particle ages, then ends or is stepped.
    for (Particle& p : ring_) {
        AbstractParticleUpdaterOld* updater = p.updater;
        if (!updater) continue;
        p.age += dt;
        if (updater->isDead() || p.age >= p.lifetime || p.age < 0.0f) {
            endParticle(p);
            continue;
        }
        if (updater->update_always_ || updater->emitter_in_camera_frustum_) {
            updater->particles_bound_.ExpandBy(p.position);
            updater->OnUpdateParticleParameters(&p);
            ++AbstractParticleUpdaterOld::dbg_num_particle_updates_per_frame_;
        }
    }
    for (auto it = dead_updaters_.begin(); it != dead_updaters_.end();) {
        if ((*it)->iCurrentActiveParticles < 1) {
            delete *it;
            it = dead_updaters_.erase(it);
        } else {
            ++it;
        }
    }
    if (vertex_data_) fillSharedVertices();
}

void ParticleSystemEngine::fillSharedVertices() {
    std::memset(stage_effect_counts_, 0, sizeof stage_effect_counts_);
    std::memset(stage_effect_first_slots_, 0, sizeof stage_effect_first_slots_);
    num_rendered_particles_ = 0;
    // An empty frame draws nothing: the quads of particles that have ended must not stay on the screen.
    fill_order_.clear();
    const Point3D eye = AbstractParticleUpdaterOld::camera_position_;
    for (const Particle& p : ring_) {
        const AbstractParticleUpdaterOld* u = p.updater;
        if (!u || !u->particle_system_ || !u->particle_system_->render_this_frame_) continue;
        if (!(u->particles_in_camera_frustum_ || u->render_always_)) continue;
        const int32_t stage = u->getShaderStage(), effect = u->getShaderEffect();
        if (stage < 0 || stage >= kNumParticleStages || effect < 0 || effect >= kNumParticleEffects) continue;
        const Point3D d = p.position - eye;
        fill_order_.emplace_back(d.dot(d), &p);
    }
    // Far to near, so that each group blends back to front; equal distances keep the ring's order.
    std::stable_sort(fill_order_.begin(), fill_order_.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // More particles than quads: the farthest go.
    if (fill_order_.size() > static_cast<size_t>(kSharedQuads)) {
        fill_order_.erase(fill_order_.begin(), fill_order_.end() - kSharedQuads);
    }
    for (const auto& entry : fill_order_) {
        const AbstractParticleUpdaterOld* u = entry.second->updater;
        ++stage_effect_counts_[u->getShaderStage()][u->getShaderEffect()];
    }
    int32_t slot = 0;
    for (int32_t s = 0; s < kNumParticleStages; ++s) {
        for (int32_t e = 0; e < kNumParticleEffects; ++e) {
            stage_effect_first_slots_[s][e] = slot;
            slot += stage_effect_counts_[s][e];
        }
    }
    int32_t written[kNumParticleStages][kNumParticleEffects] = {};
    for (const auto& entry : fill_order_) {
        AbstractParticleUpdaterOld* u = entry.second->updater;
        const int32_t s = u->getShaderStage(), e = u->getShaderEffect();
        u->OnFillVertexBufferForParticle(vertex_data_, stage_effect_first_slots_[s][e] + written[s][e], *entry.second);
        ++written[s][e];
        ++num_rendered_particles_;
    }
    vertex_buffer_filled_ = true;
}

void ParticleSystemEngine::createRenderCommands() {
    if (!engine_enabled_) return;
    lookUpEffects();
    if (vertex_buffer_filled_ && shared_vertex_buffer_) shared_vertex_buffer_->Upload(false);
    if (!shared_vertex_buffer_) return;
    for (int32_t s = 0; s < kNumParticleStages; ++s) {
        const EffectParams& params = stage_params_[static_cast<size_t>(s)];
        for (int32_t e = 0; e < kNumParticleEffects; ++e) {
            const int32_t count = stage_effect_counts_[s][e];
            const EffectPair& pair = shader_effects_[static_cast<size_t>(e)];
            if (count < 1 || !pair.main) continue;
            const int32_t first = stage_effect_first_slots_[s][e];
            for (Effect* effect : {pair.main, pair.secondary}) {
                if (!effect) continue;
                effect->addDrawCommand(nullptr, params);
                effect->addDrawCommandLegacyVBParams(shared_vertex_buffer_.get(), 4 * first, 4 * (first + count),
                                                     params);
            }
        }
    }
}

void ParticleSystemEngine::createRenderCommandsOfInstance() {
    if (instance_) instance_->createRenderCommands();
}

int32_t ParticleSystemEngine::getStageEffectCount(int32_t stage, int32_t effect) const {
    if (stage < 0 || stage >= kNumParticleStages || effect < 0 || effect >= kNumParticleEffects) return 0;
    return stage_effect_counts_[stage][effect];
}

int32_t ParticleSystemEngine::getStageEffectFirstSlot(int32_t stage, int32_t effect) const {
    if (stage < 0 || stage >= kNumParticleStages || effect < 0 || effect >= kNumParticleEffects) return 0;
    return stage_effect_first_slots_[stage][effect];
}

const EffectParams& ParticleSystemEngine::getStageParams(int32_t stage) const {
    return stage_params_[static_cast<size_t>(std::clamp(stage, 0, kNumParticleStages - 1))];
}

Effect* ParticleSystemEngine::getParticleEffect(int32_t index) const {
    lookUpEffects();
    return index >= 0 && index < kNumParticleEffects ? shader_effects_[static_cast<size_t>(index)].main : nullptr;
}

Effect* ParticleSystemEngine::getSecondaryParticleEffect(int32_t index) const {
    lookUpEffects();
    return index >= 0 && index < kNumParticleEffects ? shader_effects_[static_cast<size_t>(index)].secondary : nullptr;
}

void ParticleSystemEngine::registerHitableParticle(int32_t list, const HitableParticle& particle) {
    if (list < 0 || list >= kNumHitableLists) {
        LOG_ERROR(Log::NO_NAME, "hit-able particle list " + std::to_string(list) + " does not exist");
        return;
    }
    hitables_[static_cast<size_t>(list)].push_back(particle);
}

void ParticleSystemEngine::clearHitableParticles(int32_t list) {
    if (list >= 0 && list < kNumHitableLists) hitables_[static_cast<size_t>(list)].clear();
}

namespace {
// The nearest kMaxHitableResults of the candidates, by their key.
int32_t nearestOf(std::vector<std::pair<float, HitableParticle>>& found, HitableParticle* out, int32_t limit) {
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(found.size()), limit);
    for (int32_t i = 0; i < n; ++i) out[i] = found[static_cast<size_t>(i)].second;
    return n;
}
}  // namespace

int32_t ParticleSystemEngine::sweepHitableParticles(int32_t list, const Point3D& start, const Point3D& displacement,
                                                    float radius, HitableParticle* out) const {
    if (list < 0 || list >= kNumHitableLists || !out || !(radius >= 0.0f)) return 0;
    std::vector<std::pair<float, HitableParticle>> found;
    for (const HitableParticle& h : hitables_[static_cast<size_t>(list)]) {
        float t;
        if (segmentDistance2(h.position, start, displacement, t) <= radius * radius) found.emplace_back(t, h);
    }
    return nearestOf(found, out, kMaxHitableResults);
}

int32_t ParticleSystemEngine::sphereHitableParticles(int32_t list, const Point3D& centre, float radius,
                                                     HitableParticle* out) const {
    if (list < 0 || list >= kNumHitableLists || !out || !(radius >= 0.0f)) return 0;
    std::vector<std::pair<float, HitableParticle>> found;
    for (const HitableParticle& h : hitables_[static_cast<size_t>(list)]) {
        const Point3D d = h.position - centre;
        if (d.dot(d) <= radius * radius) found.emplace_back(d.dot(d), h);
    }
    return nearestOf(found, out, kMaxHitableResults);
}
