#include "ParticleModule/src/ParticleSystemEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Core/FileIO/ResourceEngine.h"
#include "Core/Kernel/Log.h"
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
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        resources->removeLoader(mesh_particle_loader_.get());
        resources->removeLoader(manager_.get());
    }
    if (instance_ == this) instance_ = nullptr;
}

void ParticleSystemEngine::Init() {
    for (int32_t& value : random_value_) value = crt_rand();
    random_value_index_ = 0;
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
    auto* system = new CParticleSystemOld(maxParticles, unused, updater, ref_ptr<VertexBuffer>());
    system->shader_effect_ = effect;
    system->shader_stage_ = stage;
    system->effect_ = getParticleEffect(effect);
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
}

int32_t ParticleSystemEngine::fillLegacyVertices(std::vector<ParticleVertex>& vertices) {
    vertices.clear();
    std::unordered_map<const AbstractParticleUpdaterOld*, std::vector<const Particle*>> byUpdater;
    for (const Particle& p : ring_) {
        if (p.updater) byUpdater[p.updater].push_back(&p);
    }
    int32_t slot = 0;
    for (CParticleSystemOld* system : systems_) {
        AbstractParticleUpdaterOld* updater = system->updater_;
        system->first_slot_ = slot;
        system->num_filled_ = 0;
        if (!updater || !system->render_this_frame_ ||
            !(updater->particles_in_camera_frustum_ || updater->render_always_)) {
            continue;
        }
        auto found = byUpdater.find(updater);
        if (found == byUpdater.end()) continue;
        vertices.resize(vertices.size() + 4 * found->second.size());
        for (const Particle* p : found->second) {
            updater->OnFillVertexBufferForParticle(vertices.data(), slot, *p);
            ++slot;
            ++system->num_filled_;
        }
    }
    return slot;
}

void ParticleSystemEngine::renderLegacyParticles() {
    fillLegacyVertices(vertices_);
    for (CParticleSystemOld* system : systems_) {
        system->effect_ = getParticleEffect(system->shader_effect_);
        system->ManagedRender();
    }
}

void ParticleSystemEngine::setParticleEffect(int32_t index, Effect* effect) {
    if (index >= 0 && index < kNumParticleEffects) effects_[static_cast<size_t>(index)] = effect;
}

Effect* ParticleSystemEngine::getParticleEffect(int32_t index) const {
    return index >= 0 && index < kNumParticleEffects ? effects_[static_cast<size_t>(index)] : nullptr;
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
