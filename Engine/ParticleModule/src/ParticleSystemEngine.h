// The particle engine's shared services: the random table read through a
// moving cursor, the private vector seed, the turning table, the manager of
// everything that advances on its own, the ring of legacy particles with the
// systems that hold them, and the register of particles that shots can hit.
// Its particle frame runs on the calling thread (the main thread here).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/ref_ptr.h"
#include "ParticleModule/src/Particle.h"

class AbstractParticleUpdaterOld;
class CollisionParticleManager;
class CParticleSystemOld;
class Effect;
class MeshParticleLoader;
class ParticleManager;
class ParticleSystemInstance;

// One particle that shots can hit: where it is, the system it belongs to and its index there.
struct HitableParticle {
    Point3D position;
    ParticleSystemInstance* system = nullptr;
    int32_t index = -1;
};

class ParticleSystemEngine {
public:
    static constexpr int32_t kRandomTableSize = 2039;

    // Becomes the instance; the manager exists with the engine.
    ParticleSystemEngine();
    ~ParticleSystemEngine();
    ParticleSystemEngine(const ParticleSystemEngine&) = delete;
    ParticleSystemEngine& operator=(const ParticleSystemEngine&) = delete;

    // Fills the random table from the C runtime generator and sets the cursor to 0.
    void Init();
    // Advances every auto-updated effect by dt milliseconds.
    void FrameMoveParticles(float dt);
    // While paused neither particle frame moves anything (a paused game holds its smoke and sparks still).
    void setPaused(bool paused) { paused_ = paused; }
    bool isPaused() const { return paused_; }

    ParticleManager* getParticleLoader() const { return manager_.get(); }
    MeshParticleLoader* getMeshParticleLoader() const { return mesh_particle_loader_.get(); }
    // Present from construction to destruction; callers include its header.
    ref_ptr<CollisionParticleManager> getCollisionParticleManager() const;
    // Forwarded to the collision particle manager; false without one.
    bool loadCollisionParticleConfig(const std::string& path);
    bool saveCollisionParticleConfig(const std::string& path);

    // a + (b - a) times the next table value over 32767, truncated; the cursor wraps after the last entry.
    static int32_t getRandomMinMax_(int32_t a, int32_t b);
    static float getRandomMinMax_(float a, float b);
    // Three Park-Miller draws from the vector seed, z first, each scaled into [a, b).
    static Point3D getRandomVec(float a, float b);
    // Cosine and sine of a whole number of degrees; any number is brought into 0 to 359 first.
    static void getTurning(int32_t degrees, float& cosine, float& sine);

    // Legacy particle systems. The ring holds kRingSize records.
    static constexpr int32_t kRingSize = 32768;
    static constexpr int32_t kNumParticleEffects = 10;
    // A new system of the updater under the shader effect (0 to 9) and render stage (0 to 3); it takes the updater.
    CParticleSystemOld* createParticleSystem(int maxParticles, unsigned int unused, AbstractParticleUpdaterOld* updater,
                                             int32_t effect, int32_t stage);
    // The system leaves the engine's lists; its particles end with their updater.
    void removeParticleSystem(CParticleSystemOld* system);
    // The updater is flagged dead and deleted once it holds no particle.
    void deleteUpdater(AbstractParticleUpdaterOld* updater);
    // A zero-filled record owned by the updater; with every record taken, the oldest particle ends for it.
    Particle* getFreeParticle(AbstractParticleUpdaterOld* updater);
    // One particle frame of dt milliseconds: the deferred frame moves, then every particle's step.
    void frameMoveLegacyParticles(float dt);
    // Writes the particles of every system to be drawn this frame, system after system; returns the count.
    int32_t fillLegacyVertices(std::vector<ParticleVertex>& vertices);
    // Hands the written particles to each system's effect (nothing for a system whose effect is not installed).
    void renderLegacyParticles();
    // What the last renderLegacyParticles wrote, four vertices a particle, system after system.
    const std::vector<ParticleVertex>& getLegacyVertices() const { return vertices_; }
    // The effect a shader effect index draws with, installed by the particle techniques; null when none is.
    void setParticleEffect(int32_t index, Effect* effect);
    Effect* getParticleEffect(int32_t index) const;
    const std::vector<CParticleSystemOld*>& getLegacySystems() const { return systems_; }
    // Calls fn on every live particle of the updater.
    template <class Fn>
    void forEachParticleOf(const AbstractParticleUpdaterOld* updater, Fn&& fn) {
        for (Particle& p : ring_) {
            if (p.updater == updater) fn(p);
        }
    }
    int32_t getNumLiveParticles() const { return live_particles_; }
    size_t getNumPendingUpdaters() const { return dead_updaters_.size(); }

    // The register of hit-able particles, by list (list 0 holds those shots meet). At most kMaxHitableResults
    // particles are returned by a query, nearest first.
    static constexpr int32_t kNumHitableLists = 2;
    static constexpr int32_t kMaxHitableResults = 32;
    void registerHitableParticle(int32_t list, const HitableParticle& particle);
    void clearHitableParticles(int32_t list);
    // Particles within radius of the segment from start to start + displacement.
    int32_t sweepHitableParticles(int32_t list, const Point3D& start, const Point3D& displacement, float radius,
                                  HitableParticle* out) const;
    // Particles within radius of the centre.
    int32_t sphereHitableParticles(int32_t list, const Point3D& centre, float radius, HitableParticle* out) const;

    static ParticleSystemEngine* instance_;

private:
    friend class ParticleSystemEngineTestAccess;
    static int32_t nextTableValue();
    static uint32_t nextSeedDraw();

    static std::array<int32_t, kRandomTableSize> random_value_;
    static int32_t random_value_index_;
    // Park-Miller state of getRandomVec, 5 at program start.
    static uint32_t vector_seed_;

    void endParticle(Particle& particle);

    ref_ptr<ParticleManager> manager_;
    ref_ptr<MeshParticleLoader> mesh_particle_loader_;
    ref_ptr<CollisionParticleManager> collision_particle_manager_;
    std::vector<Particle> ring_;
    int32_t ring_cursor_ = 0;
    int32_t live_particles_ = 0;
    std::vector<CParticleSystemOld*> systems_;
    std::vector<AbstractParticleUpdaterOld*> dead_updaters_;
    std::array<Effect*, kNumParticleEffects> effects_{};
    std::vector<ParticleVertex> vertices_;
    std::array<std::vector<HitableParticle>, kNumHitableLists> hitables_;
    bool paused_ = false;
};
