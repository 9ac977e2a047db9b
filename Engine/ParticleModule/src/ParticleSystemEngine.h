// The particle engine's shared services: the random table read through a
// moving cursor, the private vector seed, the turning table, the manager of
// everything that advances on its own, the ring of legacy particles with the
// systems that hold them, the shared vertex buffer they are written into with
// the shader effects and stage atlases they are drawn with, and the register
// of particles that shots can hit. Its particle frame runs on the calling
// thread (the main thread here).
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/EffectParams.h"
#include "Core/Renderer/Texture.h"
#include "Core/Renderer/VertexBuffer.h"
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

    // Fills the random table from the C runtime generator and sets the cursor to 0, fetches the particle effects
    // from the effect registry (a missing one is logged and its systems are left to the engine entity's flat
    // drawing), makes the shared vertex buffer (vertices of the engine's own without a renderer) and loads the
    // four stage atlases.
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
    static constexpr int32_t kNumParticleStages = 4;
    // The shared buffer holds this many particle quads, four vertices each.
    static constexpr int32_t kSharedQuads = 10000;
    static constexpr const char* kSharedBufferName = "ParticleSystemEngine";
    // Main and secondary effect of each shader effect index (null for none), and the atlas of each stage.
    static const char* const kEffectNames[kNumParticleEffects][2];
    static const char* const kAtlasNames[kNumParticleStages];

    // A new system of the updater under the shader effect (0 to 9) and render stage (0 to 3); it takes the updater.
    CParticleSystemOld* createParticleSystem(int maxParticles, unsigned int unused, AbstractParticleUpdaterOld* updater,
                                             int32_t effect, int32_t stage);
    // The system leaves the engine's lists; its particles end with their updater.
    void removeParticleSystem(CParticleSystemOld* system);
    // The updater is flagged dead and deleted once it holds no particle.
    void deleteUpdater(AbstractParticleUpdaterOld* updater);
    // A zero-filled record owned by the updater; with every record taken, the oldest particle ends for it.
    Particle* getFreeParticle(AbstractParticleUpdaterOld* updater);
    // One particle frame of dt milliseconds: the deferred frame moves, every particle's step, then the fill of the
    // shared vertices, far to near from the camera of viewport 0, grouped by stage and shader effect.
    void frameMoveLegacyParticles(float dt);
    // Uploads the filled vertices and queues one range of them per stage and effect that has particles with the
    // effect (and its secondary one), carrying the stage's atlas. The post-particle pass calls it before it draws
    // the particle stages. Groups whose effect is not installed are left to the engine entity.
    void createRenderCommands();
    // The particle pass's entry: the commands of the engine that exists.
    static void createRenderCommandsOfInstance();
    // While disabled no command is queued.
    void enableEngine(bool enabled) { engine_enabled_ = enabled; }
    bool isEngineEnabled() const { return engine_enabled_; }

    // What the last fill wrote, four vertices a particle: the group of stage s and effect e holds the quads from
    // its first slot on.
    const ParticleVertex* getSharedVertices() const { return vertex_data_; }
    VertexBuffer* getSharedVertexBuffer() const { return shared_vertex_buffer_.get(); }
    int32_t getStageEffectCount(int32_t stage, int32_t effect) const;
    int32_t getStageEffectFirstSlot(int32_t stage, int32_t effect) const;
    int32_t getNumRenderedParticles() const { return num_rendered_particles_; }
    // The parameters each stage's groups are drawn with: its atlas as void parameter 1.
    const EffectParams& getStageParams(int32_t stage) const;
    // The effects a shader effect index draws with; null when none is installed.
    Effect* getParticleEffect(int32_t index) const;
    Effect* getSecondaryParticleEffect(int32_t index) const;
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
    void fillSharedVertices();
    // Fetches the table again when the effect registry has changed since (effects registered later, or the registry
    // destroyed, which leaves no pointer of the old table standing).
    void lookUpEffects() const;
    void createSharedVertices();
    void loadAtlases();

    struct EffectPair {
        Effect* main = nullptr;
        Effect* secondary = nullptr;
    };

    ref_ptr<ParticleManager> manager_;
    ref_ptr<MeshParticleLoader> mesh_particle_loader_;
    ref_ptr<CollisionParticleManager> collision_particle_manager_;
    std::vector<Particle> ring_;
    int32_t ring_cursor_ = 0;
    int32_t live_particles_ = 0;
    std::vector<CParticleSystemOld*> systems_;
    std::vector<AbstractParticleUpdaterOld*> dead_updaters_;
    mutable std::array<EffectPair, kNumParticleEffects> shader_effects_{};
    mutable uint32_t effects_generation_ = 0;
    mutable bool effects_looked_up_ = false;
    // The names said missing already: each is logged once.
    mutable std::vector<std::string> missing_effects_logged_;
    ref_ptr<VertexBuffer> shared_vertex_buffer_;
    // Without a renderer the fill writes here, so the particles are still laid out.
    std::vector<ParticleVertex> own_vertices_;
    ParticleVertex* vertex_data_ = nullptr;
    bool vertex_buffer_filled_ = false;
    std::array<ref_ptr<Texture>, kNumParticleStages> atlas_textures_;
    std::array<EffectParams, kNumParticleStages> stage_params_;
    int32_t stage_effect_counts_[kNumParticleStages][kNumParticleEffects] = {};
    int32_t stage_effect_first_slots_[kNumParticleStages][kNumParticleEffects] = {};
    int32_t num_rendered_particles_ = 0;
    bool engine_enabled_ = true;
    // Scratch of the fill: the qualifying records far to near, with their squared camera distances.
    std::vector<std::pair<float, const Particle*>> fill_order_;
    std::array<std::vector<HitableParticle>, kNumHitableLists> hitables_;
    bool paused_ = false;
};
