// The particle engine's shared services: the random table read through a
// moving cursor, the private vector seed, the turning tables, the density
// weights and the curl noise, the manager of everything that advances on its
// own, the ring of legacy particles with the systems that hold them (filed by
// culling block, stage and shader effect), the shared vertex buffer they are
// written into with the shader effects and stage atlases they are drawn with,
// and the lookup of particles that shots can hit. Its particle frame runs on
// the worker "ParticleThread" (on the calling thread where no worker can be
// started); the main thread waits for it before it touches what the frame uses.
// It is also the scene's entity "ParticleSystemEngine" of render stage 10, made
// by the game engine at start-up: each frame it runs the particle frame, whose
// particles the post-particle pass draws through their shader effects. It draws
// nothing in the scene's colour pass; the groups no installed effect drew are
// drawn as flat quads after the post chain by its entity "ParticleFlatDrawer".
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "Kernel/Frustum.h"
#include "Kernel/Point3D.h"
#include "Kernel/RadixSort.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexBuffer.h"
#include "ParticleModule/Particle.h"
#include "ParticleModule/ParticleLookupManager.h"
#include "ParticleModule/ParticleNoise.h"
#include "ParticleModule/StaticUpdaterTree.h"
#include "Scene/AbstractEntity.h"

class AbstractParticleUpdaterOld;
class CollisionParticleManager;
class CParticleSystemOld;
class Effect;
class MeshParticleLoader;
class ParticleFlatDrawer;
class ParticleManager;
class ParticleSystemInstance;
class EnvironmentParticleContainerInstance;
class EnvironmentParticleContainerType;

class ParticleSystemEngine : public AbstractEntity {
public:
    static constexpr const char* kEntityName = "ParticleSystemEngine";
    // A scene stage, whose Render draws nothing: the post-particle pass collects the draw commands, and the flat
    // quads are drawn by the engine's ParticleFlatDrawer at its stage after the post chain.
    static constexpr int kRenderStage = 10;

    static constexpr int32_t kRandomTableSize = 2039;
    static constexpr int32_t kDegrees = 360;
    static constexpr int32_t kDensityEntries = 256;
    enum NoiseTypes : int32_t { NOISE_RANDOM = 0, NOISE_VECTOR = 1, NOISE_CURL = 2 };
    enum CullingType : int32_t { CULL_STATIC = 0, CULL_DYNAMIC = 1 };

    // Becomes the instance unless one exists; the manager exists with the engine, and the particle thread is
    // started by the instance (the frames run on the caller where no thread can be started).
    ParticleSystemEngine();
    // Public, unlike an entity's: tools and tests keep an engine of their own on the stack or in a unique_ptr.
    ~ParticleSystemEngine() override;
    ParticleSystemEngine(const ParticleSystemEngine&) = delete;
    ParticleSystemEngine& operator=(const ParticleSystemEngine&) = delete;
    ENTITY_TYPE_OPERATIONS(ParticleSystemEngine)

    // The entity's start: Init(), the flat drawer's vertex buffer on the current renderer, and the flat drawer in
    // the running engine's scene (one the scene holds already is taken over).
    void Init(const char* argument) override;
    // The scene's frame hooks run the particle frames of the engine that serves (the newest, as a tool's or test's
    // own takes over from the game's) with the frame clock's step; the flat quads come from that engine too.
    void FrameMove(const FrameContext& frame) override;
    void FrameMoveNoPhysic(const FrameContext& frame) override;
    // Nothing: the particles are drawn by the post-particle pass and the flat drawer.
    void Render() override {}
    // The entity that draws the flat quads, and the frames it has drawn.
    ParticleFlatDrawer* getFlatDrawer() const { return flat_drawer_.get(); }
    int getDrawnFrames() const;
    // The serving engine, made and added to the running engine's scene under kEntityName when missing; null when
    // no engine runs to hold it.
    static ParticleSystemEngine* ensureParticleEngine();

    // Fills the random and turning tables and sets the cursor to 0, fetches the particle effects from the effect
    // registry (a missing one is logged and its groups are not drawn), makes the shared vertex buffer (vertices of
    // the engine's own without a renderer), allocates the ring and loads the four stage atlases.
    void Init();
    // The main-thread particle frame of dt milliseconds: waits for the particle loop, runs what the particle thread
    // queued for the main thread, deletes the dead updaters without particles, advances every auto-updated effect,
    // takes the viewport cameras and starts the particle loop. Paused or disabled, only the first three happen.
    void FrameMoveParticles(float dt);
    // Steps the shared system types' physics (the engine's physics phase), after waiting for the particle loop.
    void FrameMovePhysic(float dt);
    // While paused neither particle frame moves anything (a paused game holds its smoke and sparks still).
    void setPaused(bool paused) { paused_ = paused; }
    bool isPaused() const { return paused_; }

    // The particle loop: starting one waits for the one running; waiting returns at once on the particle thread.
    void ThreadBegin();
    void ThreadFinish() const;
    // One loop: the particle frame, timed as the profiler's CPU sample kProfilerSample.
    void ThreadUpdate();
    static constexpr int kProfilerSample = 4;
    void ThreadUpdateSync();
    // The particle frame itself (on the particle thread).
    void OnCameraUpdate();
    bool isParticleThreadRunning() const;
    static bool onParticleThread();
    // Work the particle thread hands to the main thread (sub-effects that finish on their own); run at once on
    // any other thread, else at the start of the next main-thread particle frame.
    void runOnMainThread(std::function<void()> work);

    ParticleManager* getParticleLoader() const { return manager_.get(); }
    MeshParticleLoader* getMeshParticleLoader() const { return mesh_particle_loader_.get(); }
    // Present from construction to destruction; callers include its header.
    ref_ptr<CollisionParticleManager> getCollisionParticleManager() const;
    ParticleLookupManager* getLookupManager() { return &lookup_manager_; }
    // Forwarded to the collision particle manager; false without one.
    bool loadCollisionParticleConfig(const std::string& path);
    bool saveCollisionParticleConfig(const std::string& path);

    // a + (b - a) times the next table value over 32767, truncated; the cursor wraps after the last entry.
    static int32_t getRandomMinMax_(int32_t a, int32_t b);
    static float getRandomMinMax_(float a, float b);
    // Moves the cursor by a random step.
    static void updateRandomIndex();
    // Three Park-Miller draws from the vector seed, z first, each scaled into [a, b). The game's shots draw it;
    // no effect does, so the spread of a round never depends on how much smoke or how many sparks came before.
    static Point3D getRandomVec(float a, float b);
    // The same rule on a state of the effects' own (emitter shapes, random noise, the weapons' puffs), drawn on the
    // particle thread or by main-thread emission after its wait for the loop.
    static Point3D getEffectRandomVec(float a, float b);
    // Cosine and sine of a whole number of degrees; an index outside 0 to 359 is brought into it first.
    static void getTurningValue(int32_t index, float& x, float& y);
    static void getTurning(int32_t degrees, float& cosine, float& sine) { getTurningValue(degrees, cosine, sine); }
    // Vector noise (1), its curl (2) or a random vector in [-amplitude, amplitude) (any other type). A scale of 0
    // gives no flow.
    static Point3D getCurlNoise(const Point3D& position, float scale, float amplitude, int32_t type);
    const ParticleNoiseField& getNoiseField() const { return noise_field_; }
    ParticleNoiseField& getNoiseField() { return noise_field_; }
    // density_vector_[index mod n] / n; a negative index counts from 0.
    float getDensityLifetimeFactor(int32_t index) const;
    void initDensityVector(int32_t n);

    // Legacy particle systems. The ring holds kRingSize records, at most kRingSize - 1 of them live.
    static constexpr int32_t kRingSize = 10000;
    static constexpr int32_t kNumParticleEffects = 10;
    static constexpr int32_t kNumParticleStages = 4;
    static constexpr int32_t kNumCullingBlocks = 2;
    // The shared buffer holds this many particle quads, four vertices each.
    static constexpr int32_t kSharedQuads = 10000;
    static constexpr const char* kSharedBufferName = "ParticleSystemEngine";
    // Main and secondary effect of each shader effect index (null for none), and the atlas of each stage.
    static const char* const kEffectNames[kNumParticleEffects][2];
    static const char* const kAtlasNames[kNumParticleStages];

    // A new system of the updater under the shader effect (0 to 9) and render stage (0 to 3), filed in the dynamic
    // block; it takes the updater. Null for an effect or stage outside those ranges (the updater is deleted).
    CParticleSystemOld* createParticleSystem(int maxParticles, unsigned int unused, AbstractParticleUpdaterOld* updater,
                                             int32_t effect, int32_t stage);
    // The system leaves every list; its particles end with their updater.
    void removeParticleSystem(CParticleSystemOld* system);
    bool isParticleSystemAdded(const CParticleSystemOld* system) const;
    // Moves the system from the block its updater's static flag names into the given block.
    void changeParticleSystemCullingType(CParticleSystemOld* system, CullingType type);
    // Refiles the system under another stage and effect of its block; the caller sets the system's own fields.
    void changeParticleSystemShaderEffect(CParticleSystemOld* system, int32_t effect, int32_t stage);
    // The updater is flagged dead and deleted once it holds no particle.
    void deleteUpdater(AbstractParticleUpdaterOld* updater);
    // A zero-filled record owned by the updater; with the pool full, the oldest particle ends first. Off the
    // particle thread it first waits for the running loop, so the ring is never changed by two threads at once.
    static Particle* getFreeParticle(AbstractParticleUpdaterOld* updater);
    // Compaction and step of every live record (nothing while paused).
    void UpdateParticles();
    // One whole particle frame of dt milliseconds on the calling thread, for tools and tests: the main-thread
    // frame, the loop, and the deletion of updaters whose last particle ended in it.
    void frameMoveLegacyParticles(float dt);
    // Uploads the filled vertices and queues one range of them per stage and effect that has particles with the
    // effect (and its secondary one), carrying the stage's atlas. Waits for the particle loop first.
    void createRenderCommands();
    // The particle pass's entry: the commands of the engine that exists.
    static void createRenderCommandsOfInstance();
    // Environment particles (rain, snow, dust about the camera): one container instance per active viewport, the
    // first advanced each frame with the camera of viewport 0. A load adds to what is there unless clear is set;
    // false, nothing changed, for a file that is missing or not a container.
    bool loadEnvironmentParticleFX(const std::string& path, bool clear);
    void clearEnvironmentParticleFX();
    // count instances of the kept container type (none for 0); false when no file was loaded. The type stays
    // while there are no viewports, so the instances come back with them.
    bool initEnvironmentParticleViewports(int count);
    const std::vector<ref_ptr<EnvironmentParticleContainerInstance>>& getEnvironmentEffects() const {
        return environment_effects_;
    }
    EnvironmentParticleContainerInstance* getEnvironmentEffect(unsigned index) const;
    void setEnvironmentEffectsActive(bool active) { environment_effects_active_ = active; }
    // The effects of a level's environment file whose intensity follows the weather's bad-weather factor.
    static constexpr unsigned kRainEffect = 1;
    static constexpr unsigned kSnowEffect = 2;
    // The viewports with a camera (1 without a camera engine, so tools and tests keep one instance).
    static int getActiveViewportCount();

    // While disabled no command is queued and no loop is started.
    void enableEngine(bool enabled) { engine_enabled_ = enabled; }
    bool isEngineEnabled() const { return engine_enabled_; }

    // What the last fill wrote, four vertices a particle: the group of stage s and effect e holds the quads from
    // its first slot on.
    const ParticleVertex* getSharedVertices() const { return vertex_data_; }
    VertexBuffer* getSharedVertexBuffer() const { return shared_vertex_buffer_.get(); }
    int32_t getStageEffectCount(int32_t stage, int32_t effect) const;
    int32_t getStageEffectFirstSlot(int32_t stage, int32_t effect) const;
    int32_t getNumActiveParticles() const { return num_active_particles_; }
    int32_t getNumEmittedParticles() const { return num_emitted_particles_; }
    int32_t getNumRenderedParticles() const { return num_rendered_particles_; }
    // The parameters each stage's groups are drawn with: its atlas as void parameter 1.
    const EffectParams& getStageParams(int32_t stage) const;
    // The effects a shader effect index draws with; null when none is installed.
    Effect* getParticleEffect(int32_t index) const;
    Effect* getSecondaryParticleEffect(int32_t index) const;
    // Every filed system, block by block, stage by stage, effect by effect.
    std::vector<CParticleSystemOld*> getLegacySystems() const;
    const std::vector<CParticleSystemOld*>& getParticleSystems(int32_t block, int32_t stage, int32_t effect) const {
        return particle_systems_[block][stage][effect];
    }
    // Calls fn on every live particle of the updater.
    template <class Fn>
    void forEachParticleOf(const AbstractParticleUpdaterOld* updater, Fn&& fn) {
        const int32_t n = windowSize();
        for (int32_t i = 0; i < n; ++i) {
            Particle* p = particle_ring_[static_cast<size_t>((ring_start_ + i) % kRingSize)];
            if (p->updater == updater) fn(*p);
        }
    }
    // Records of the window that name an updater.
    int32_t getNumLiveParticles() const;
    size_t getNumPendingUpdaters() const { return updaters_to_delete_.size(); }
    int32_t getRingStart() const { return ring_start_; }
    int32_t getRingEnd() const { return ring_end_; }
    Particle* getRingEntry(int32_t index) const { return particle_ring_[static_cast<size_t>(index % kRingSize)]; }
    // The order of the last fill's sort: window offsets far to near, with their squared distances.
    const std::vector<float>& getLastDistances() const { return particle_distances_; }
    const std::vector<Frustum>& getFrustums() const { return frustums_; }
    // Tools and tests set the views the next loop culls against (empty: nothing is culled).
    void setFrustums(const std::vector<Frustum>& frustums) {
        frustums_ = frustums;
        frustums_from_cameras_ = false;
    }
    void invalidateStaticUpdaterTree() { static_updater_tree_.invalidate(); }
    const StaticUpdaterTree& getStaticUpdaterTree() const { return static_updater_tree_; }
    const std::vector<AbstractParticleUpdaterOld*>& getVisibleUpdaters() const { return visible_updaters_; }

    static ParticleSystemEngine* getInstance() { return instance_; }
    static ParticleSystemEngine* instance_;

private:
    friend class ParticleSystemEngineTestAccess;
    static int32_t nextTableValue();
    static uint32_t nextSeedDraw();

    static std::array<int32_t, kRandomTableSize> random_value_;
    static int32_t random_value_index_;
    static std::array<float, kDegrees> turning_x_value_;
    static std::array<float, kDegrees> turning_y_value_;
    // Park-Miller state of getRandomVec, 5 at program start.
    static uint32_t vector_seed_;
    // Park-Miller state of getEffectRandomVec, 5 at program start.
    static uint32_t effect_vector_seed_;

    int32_t windowSize() const {
        const int32_t n = ring_end_ - ring_start_;
        return n < 0 ? n + kRingSize : n;
    }
    Particle* takeRecord(AbstractParticleUpdaterOld* updater);
    void fileSystem(CParticleSystemOld* system, int32_t block, int32_t effect, int32_t stage);
    bool unfile(CParticleSystemOld* system, int32_t block, int32_t stage, int32_t effect);
    void deleteFinishedUpdaters();
    void takeCameras();
    void runMainThreadQueue();
    void cullUpdatersWithSetCameras();
    void cullParticleBoundsWithSetCameras();
    void checkStaticUpdaterTree();
    void sortAndFill();
    void fillSharedVertexBufferSharedParticles();
    // Fetches the table again when the effect registry has changed since (effects registered later, or the registry
    // destroyed, which leaves no pointer of the old table standing).
    void lookUpEffects() const;
    void createSharedVertices();
    void loadAtlases();

    struct EffectPair {
        Effect* main = nullptr;
        Effect* secondary = nullptr;
    };

    std::vector<CParticleSystemOld*> particle_systems_[kNumCullingBlocks][kNumParticleStages][kNumParticleEffects];
    std::vector<ref_ptr<EnvironmentParticleContainerInstance>> environment_effects_;
    ref_ptr<EnvironmentParticleContainerType> environment_type_;
    bool environment_effects_active_ = true;
    void frameMoveEnvironment(float dt);
    // What the running loop walks: the lists as they were when it started, with removed systems nulled.
    std::vector<CParticleSystemOld*> loop_snapshot_;
    StaticUpdaterTree static_updater_tree_;
    std::vector<AbstractParticleUpdaterOld*> updaters_to_delete_;
    ParticleLookupManager lookup_manager_;
    ref_ptr<ParticleManager> manager_;
    ref_ptr<MeshParticleLoader> mesh_particle_loader_;
    ref_ptr<CollisionParticleManager> collision_particle_manager_;
    std::vector<AbstractParticleUpdaterOld*> visible_updaters_;
    std::vector<AbstractParticleUpdaterOld*> static_candidates_;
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
    // Init left the atlases to the first frame after the views' hold.
    bool atlases_pending_ = false;
    int32_t stage_effect_counts_[kNumParticleStages][kNumParticleEffects] = {};
    int32_t stage_effect_first_slots_[kNumParticleStages][kNumParticleEffects] = {};
    std::vector<Particle> particle_storage_;
    std::vector<Particle*> particle_ring_;
    std::vector<float> particle_distances_;
    // The fill's drawn particles far to near, each with its group (stage times the effect count plus effect).
    std::vector<const Particle*> fill_particles_;
    std::vector<AbstractParticleUpdaterOld*> fill_updaters_;
    std::vector<uint8_t> fill_groups_;
    int32_t ring_start_ = 0;
    int32_t ring_end_ = 0;
    int32_t num_active_particles_ = 0;
    int32_t num_emitted_particles_ = 0;
    int32_t num_rendered_particles_ = 0;
    RadixSort radix_sort_;
    ParticleNoiseField noise_field_;
    std::vector<float> density_vector_;
    std::vector<Frustum> frustums_;
    bool frustums_from_cameras_ = true;
    Point3D camera_position_{0.0f, 0.0f, 0.0f};
    float frame_time_ms_ = 0.0f;
    bool engine_enabled_ = true;
    bool paused_ = false;
    bool owns_thread_ = false;
    std::mutex main_queue_mutex_;
    std::vector<std::function<void()>> main_queue_;
    ref_ptr<ParticleFlatDrawer> flat_drawer_;
};
