/*
 * Runs the particle frame: the main thread settles cameras and frame time and starts a loop that
 * emits, culls, steps, sorts and writes quads, on a worker thread when there is one and on the
 * caller otherwise. Particles are records in a ring whose used window runs from ring_start_ to
 * ring_end_; an ended record stays there without an updater until the next step packs the window.
 * Main-thread code that changes the ring or the system lists calls ThreadFinish first, as the loop
 * uses them without a lock. createRenderCommands draws the quads, grouped by stage and effect.
 */
#include "ParticleModule/ParticleSystemEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/RenderProfiler.h"
#include "Kernel/ThreadTasker.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/techniques/particles/ParticleTechniques.h"
#include "Graphics/gfx/techniques/particles/ParticleTextures.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/CollisionParticleManager.h"
#include "ParticleModule/EnvironmentParticleSystemUpdater.h"
#include "ParticleModule/EnvironmentParticles.h"
#include "ParticleModule/MeshParticleEffect.h"
#include "ParticleModule/ParticleEngineHost.h"
#include "ParticleModule/ParticleFlatDrawer.h"
#include "ParticleModule/ParticleManager.h"
#include "win32/win32_crt.h"

namespace {

// The float nearest to 1/32767: table values are C runtime results of 0 to 32767.
constexpr float kRandomScale = 3.0518509e-05f;
constexpr uint32_t kParkMillerMultiplier = 16807;
constexpr uint32_t kLow31Bits = 0x7FFFFFFFu;
constexpr float kTwoPowMinus31 = 4.656612873e-10f;

// The longest run of one updater's particles stepped at once.
constexpr int32_t kStepRun = 64;

// AABB::ExpandBy where the step loop can inline it: it runs once for every particle stepped.
inline void expandBy(AABB& box, const Point3D& p) {
    // Each end is tested on its own, without else: the first point put into an inverted (empty)
    // box has to set both its maximum and its minimum.
    Point3D& hi = box.GetMax();
    Point3D& lo = box.GetMin();
    if (p.x > hi.x) hi.x = p.x;
    if (p.x < lo.x) lo.x = p.x;
    if (p.y > hi.y) hi.y = p.y;
    if (p.y < lo.y) lo.y = p.y;
    if (p.z > hi.z) hi.z = p.z;
    if (p.z < lo.z) lo.z = p.z;
}

}  // namespace

ParticleSystemEngine* ParticleSystemEngine::instance_ = nullptr;

namespace {
// The engines alive, oldest first: when the instance goes, the newest one left takes over, so no pointer to a
// destroyed engine stays behind (a test's engine made beside the game's, ended in either order).
std::vector<ParticleSystemEngine*>& liveEngines() {
    static std::vector<ParticleSystemEngine*> engines;
    return engines;
}
}  // namespace

// Indexed by shader effect 0 to 9: the main effect and an optional second one that draws the same
// quads again. Effects 7 and 9 share their main name; only 9 adds the flare.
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

// Indexed by stage, which does not match the numbers in the names: stage 1 is the file without a
// number.
const char* const ParticleSystemEngine::kAtlasNames[kNumParticleStages] = {
    "particles/particles_atlas_0.png",
    "particles/particles_atlas.png",
    "particles/particles_atlas_2.png",
    "particles/particles_atlas_3.png",
};
// All zero until Init fills it; before that, getRandomMinMax_ returns its lower bound.
std::array<int32_t, ParticleSystemEngine::kRandomTableSize> ParticleSystemEngine::random_value_{};
int32_t ParticleSystemEngine::random_value_index_ = 0;
// Two seeds, so draws of getEffectRandomVec do not shift the sequence of getRandomVec. Both start
// odd, and an odd number times the odd multiplier stays odd, so neither can fall to 0 and stick
// there.
uint32_t ParticleSystemEngine::vector_seed_ = 5;
uint32_t ParticleSystemEngine::effect_vector_seed_ = 5;

namespace {
// One tasker for the whole process, made at first use. An engine built while it already runs does
// not get it and steps its particles on the calling thread.
ThreadTasker<ParticleSystemEngine>& particleThread() {
    static ThreadTasker<ParticleSystemEngine> tasker("ParticleThread", THREAD_PARTICLES, 2);
    return tasker;
}

void fillTurningTables(std::array<float, ParticleSystemEngine::kDegrees>& xs,
                       std::array<float, ParticleSystemEngine::kDegrees>& ys) {
    for (int32_t i = 0; i < ParticleSystemEngine::kDegrees; ++i) {
        const float a = static_cast<float>(i) * 3.1415927f / 180.0f;
        xs[static_cast<size_t>(i)] = std::cos(a);
        ys[static_cast<size_t>(i)] = std::sin(a);
    }
}
std::array<float, ParticleSystemEngine::kDegrees> turningTable(bool sine) {
    std::array<float, ParticleSystemEngine::kDegrees> xs{}, ys{};
    fillTurningTables(xs, ys);
    return sine ? ys : xs;
}
}  // namespace

// Filled before any code runs, so quads can be turned without an engine.
std::array<float, ParticleSystemEngine::kDegrees> ParticleSystemEngine::turning_x_value_ = turningTable(false);
std::array<float, ParticleSystemEngine::kDegrees> ParticleSystemEngine::turning_y_value_ = turningTable(true);

// The product wraps at 2^32 and the seed keeps its top bit; only the returned value is masked.
// Later draws are the same either way, since the low 31 bits of a product depend only on the low
// 31 bits of its factors. From seed 5 the first draw is 84035.
uint32_t ParticleSystemEngine::nextSeedDraw() {
    vector_seed_ *= kParkMillerMultiplier;
    return vector_seed_ & kLow31Bits;
}

ParticleSystemEngine::ParticleSystemEngine()
    : AbstractEntity(kEntityName, kRenderStage),
      manager_(new ParticleManager()),
      mesh_particle_loader_(new MeshParticleLoader()),
      collision_particle_manager_(new CollisionParticleManager()),
      flat_drawer_(new ParticleFlatDrawer()) {
    // The newest engine serves: a tool or test that makes its own takes over from the one the game made.
    instance_ = this;
    liveEngines().push_back(this);
    // Effect files are read through the resource engine from now on.
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        resources->addLoader(manager_.get());
        resources->addLoader(mesh_particle_loader_.get());
    }
    initDensityVector(kDensityEntries);
    // One particle thread serves the one engine; without a thread interface the loops run on the caller.
    if (instance_ == this && !particleThread().isStarted()) {
        owns_thread_ =
            particleThread().start(this, &ParticleSystemEngine::ThreadUpdate, &ParticleSystemEngine::ThreadUpdateSync);
    }
}

// The order matters. The thread stops first, so nothing else walks the ring, and the queue is run
// for the work its last loop left. Then the holders of updaters let go one after another: weather,
// live particles, registered effects, filed systems. The updaters waiting for deletion go after
// them, when no record points to them any more.
ParticleSystemEngine::~ParticleSystemEngine() {
    if (owns_thread_) particleThread().stop();
    owns_thread_ = false;
    runMainThreadQueue();
    // The environment systems give their updaters back while the engine can still take them.
    environment_effects_.clear();
    environment_type_ = nullptr;
    // Contacts start no effect once the engine is going.
    collision_particle_manager_ = nullptr;
    // Every particle still held ends with its updater.
    const bool wasPaused = paused_;
    // UpdateParticles returns at once while paused, so the pause is lifted for the clean-up and
    // put back after it.
    paused_ = false;
    frame_time_ms_ = 0.0f;
    if (!particle_ring_.empty()) {
        UpdateParticles();
        // Walks the storage rather than the window, so a record is found wherever the ring has put
        // it. The updater is cleared before its callback, so the record already counts as free
        // inside OnParticleLifeEnds.
        for (Particle& p : particle_storage_) {
            if (AbstractParticleUpdaterOld* u = p.updater) {
                p.updater = nullptr;
                --u->iCurrentActiveParticles;
                u->OnParticleLifeEnds(&p);
            }
        }
        UpdateParticles();
    }
    paused_ = wasPaused;
    runMainThreadQueue();
    manager_->releaseAll();
    runMainThreadQueue();
    // The updaters of systems still held go with the engine; their systems are left without one.
    for (CParticleSystemOld* system : getLegacySystems()) {
        // The system objects are not deleted here, so their pointers are cleared rather than left
        // dangling.
        delete system->updater_;
        system->updater_ = nullptr;
    }
    for (AbstractParticleUpdaterOld* updater : updaters_to_delete_) delete updater;
    updaters_to_delete_.clear();
    // The hook is taken back only when this engine is the current one and the hook is still this
    // function; a different hook is left alone.
    if (instance_ == this && PostParticleTechnique::create_render_commands_ == &createRenderCommandsOfInstance) {
        PostParticleTechnique::create_render_commands_ = nullptr;
    }
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        resources->removeLoader(mesh_particle_loader_.get());
        resources->removeLoader(manager_.get());
    }
    std::vector<ParticleSystemEngine*>& live = liveEngines();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (instance_ == this) instance_ = live.empty() ? nullptr : live.back();
}

// Waits for the loop first, since what follows replaces memory it reads: tables, vertices, records
// and ring. Until this has run the ring is empty, and getFreeParticle, UpdateParticles and
// FrameMoveParticles turn back on that.
void ParticleSystemEngine::Init() {
    ThreadFinish();
    // Successive draws of the C runtime's generator on the calling thread, so the table follows the caller's seed;
    // a program that needs the same numbers every run seeds the runtime itself.
    for (int32_t& value : random_value_) value = crt_rand();
    random_value_index_ = 0;
    fillTurningTables(turning_x_value_, turning_y_value_);
    lookUpEffects();
    AbstractParticleUpdaterOld::initParams();
    createSharedVertices();
    // The ring: record i named by entry i, all free.
    particle_storage_.assign(static_cast<size_t>(kRingSize), Particle{});
    // The ring holds pointers, so packing it swaps addresses and leaves the records where they
    // are.
    particle_ring_.resize(static_cast<size_t>(kRingSize));
    for (int32_t i = 0; i < kRingSize; ++i)
        particle_ring_[static_cast<size_t>(i)] = &particle_storage_[static_cast<size_t>(i)];
    particle_distances_.assign(static_cast<size_t>(kRingSize) + 1, 0.0f);
    // Equal ends mean an empty window, so the ring holds at most kRingSize - 1 particles; a
    // completely full one would look empty.
    ring_start_ = ring_end_ = 0;
    num_active_particles_ = num_emitted_particles_ = num_rendered_particles_ = 0;
    // A start-up showing a 2-D picture first holds the views; the atlases, which only views draw, wait for the
    // first frame after the hold.
    atlases_pending_ = particle_host::viewsHeld();
    if (!atlases_pending_) loadAtlases();
    // The post-particle pass asks the engine for its draws right before it draws the particle stages.
    if (instance_ == this) PostParticleTechnique::create_render_commands_ = &createRenderCommandsOfInstance;
}

// The string is not used. After the plain Init this sees to the flat drawer: without a scene the
// engine's own is only initialised; with one, a drawer already there is reused, or the own one is
// added.
void ParticleSystemEngine::Init(const char*) {
    Init();
    if (!particle_host::hasScene()) {
        flat_drawer_->Init("");
        return;
    }
    // A drawer left in the scene by an engine made before is taken over, so the scene draws the flat quads once.
    AbstractEntity* held = particle_host::findEntity(ParticleFlatDrawer::kEntityName);
    if (auto* drawer = dynamic_cast<ParticleFlatDrawer*>(held)) {
        flat_drawer_ = drawer;
        return;
    }
    flat_drawer_->Init("");
    if (held) {
        LOG_ERROR(Log::NO_NAME,
                  "an entity named \"ParticleFlatDrawer\" is not the particle engine's flat drawer; "
                  "particles without an installed effect are not drawn");
        return;
    }
    if (!particle_host::addEntity(flat_drawer_.get()))
        LOG_ERROR(Log::NO_NAME,
                  "the scene takes no particle flat drawer; particles without an installed effect "
                  "are not drawn");
}

// The step goes to the current instance, not to this engine, so an older engine that still gets
// frames passes them to the newest. The atlases are this engine's own.
void ParticleSystemEngine::FrameMove(const FrameContext& frame) {
    if (atlases_pending_ && !particle_host::viewsHeld()) loadAtlases();
    if (instance_) instance_->FrameMovePhysic(frame.time_step_ms);
}

void ParticleSystemEngine::FrameMoveNoPhysic(const FrameContext& frame) {
    if (instance_) instance_->FrameMoveParticles(frame.time_step_ms);
}

int ParticleSystemEngine::getDrawnFrames() const { return flat_drawer_->getDrawnFrames(); }

// Looks the names up again only when the registry's generation has changed, so it can be called
// before each use of the effect table and otherwise costs one comparison.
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
            // A missing effect is logged once per name, then tried again silently at each new
            // generation. Its slot holds null, and createRenderCommands passes over a missing main
            // effect.
            if (found[k] || std::find(missing_effects_logged_.begin(), missing_effects_logged_.end(), name) !=
                                missing_effects_logged_.end()) {
                continue;
            }
            missing_effects_logged_.emplace_back(name);
            LOG_WARNING(Log::GFX, std::string("the particle effect \"") + name +
                                      "\" is not registered; its particles are not drawn");
        }
        shader_effects_[static_cast<size_t>(e)] = EffectPair{found[0], found[1]};
    }
    // Systems keep their own copy of the main effect's pointer, so the filed ones are renewed
    // together with the table.
    for (CParticleSystemOld* system : getLegacySystems()) {
        const int32_t e = system->shader_effect_;
        system->effect_ = e >= 0 && e < kNumParticleEffects ? shader_effects_[static_cast<size_t>(e)].main : nullptr;
    }
}

// Makes room for four vertices for each of kSharedQuads quads. Without a renderer, or when the
// buffer cannot be made, the fills go to own_vertices_ instead: the simulation still runs, and
// only createRenderCommands finds no buffer to draw from.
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
    for (CParticleSystemOld* system : getLegacySystems()) system->vertex_buffer_ = shared_vertex_buffer_;
}

void ParticleSystemEngine::loadAtlases() {
    atlases_pending_ = false;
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

// ---- the particle loop and its thread ----

bool ParticleSystemEngine::onParticleThread() {
    // An id of 0 means no worker runs, and then every caller counts as being off the particle
    // thread, even inside a loop run by ThreadBegin itself.
    const uint32_t worker = particleThread().getWorkerThreadId();
    return worker != 0 && worker == GetCurrentThreadId();
}

bool ParticleSystemEngine::isParticleThreadRunning() const { return owns_thread_ && particleThread().isStarted(); }

// Starts one loop. The snapshot fixes which systems it walks, and takeRequests is called on each,
// both before the worker wakes. Without a worker the two callbacks run here one after the other,
// and the loop is over on return.
void ParticleSystemEngine::ThreadBegin() {
    // Taken while no loop runs: the lists as the loop will walk them.
    ThreadFinish();
    loop_snapshot_.clear();
    for (int32_t b = 0; b < kNumCullingBlocks; ++b)
        for (int32_t s = 0; s < kNumParticleStages; ++s)
            for (int32_t e = 0; e < kNumParticleEffects; ++e)
                loop_snapshot_.insert(loop_snapshot_.end(), particle_systems_[b][s][e].begin(),
                                      particle_systems_[b][s][e].end());
    for (CParticleSystemOld* system : loop_snapshot_) system->takeRequests();
    if (isParticleThreadRunning()) {
        particleThread().nextLoop();
        return;
    }
    ThreadUpdateSync();
    ThreadUpdate();
}

// Does nothing for an engine without the thread, whose loops are over when ThreadBegin returns. On
// the particle thread it would wait for the very loop it is called from, so getFreeParticle,
// createParticleSystem and removeParticleSystem test onParticleThread first.
void ParticleSystemEngine::ThreadFinish() const {
    if (owns_thread_ && particleThread().isStarted()) particleThread().waitForLoopFinished();
}

void ParticleSystemEngine::ThreadUpdateSync() {
    // The render thread may still be drawing the last frame's ranges of the shared vertices.
    if (GraphicsEngine* graphics = GraphicsEngine::current(); graphics && graphics->isRenderThreadRunning()) {
        graphics->waitForFinishedRendering();
    }
}

void ParticleSystemEngine::ThreadUpdate() {
    // The loop's CPU time goes into the profiler's ring of the particle thread, beside the render thread's.
    RenderProfiler* profiler = RenderProfiler::instance();
    if (profiler) profiler->beginSample(kProfilerSample, 0);
    OnCameraUpdate();
    if (profiler) profiler->endSample(kProfilerSample);
}

// Off the particle thread the work runs at once, before the call returns; on it the work waits
// until the next runMainThreadQueue, so whatever it captures must live that long.
void ParticleSystemEngine::runOnMainThread(std::function<void()> work) {
    if (!onParticleThread()) {
        work();
        return;
    }
    std::lock_guard<std::mutex> lock(main_queue_mutex_);
    main_queue_.push_back(std::move(work));
}

void ParticleSystemEngine::runMainThreadQueue() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(main_queue_mutex_);
        // Swapped out under the lock and run after it is released, so the particle thread can
        // queue more while this batch runs. That later work waits for the next call.
        work.swap(main_queue_);
    }
    for (std::function<void()>& w : work) w();
}

// An updater goes only when its particles are gone, because each live record points to it. Those
// of a dead updater end in the next UpdateParticles that runs.
void ParticleSystemEngine::deleteFinishedUpdaters() {
    for (auto it = updaters_to_delete_.begin(); it != updaters_to_delete_.end();) {
        if ((*it)->iCurrentActiveParticles < 1) {
            delete *it;
            it = updaters_to_delete_.erase(it);
        } else {
            ++it;
        }
    }
}

void ParticleSystemEngine::takeCameras() {
    CameraEngine* cameras = particle_host::cameras();
    // When the flag is off, the frustums already set are kept. With it on and no usable camera the
    // list ends up empty, and cullUpdatersWithSetCameras then takes everything as in view.
    if (frustums_from_cameras_) {
        frustums_.clear();
        const int n = cameras ? cameras->getNumViewports() : 0;
        for (int i = 0; i < n; ++i) {
            const AbstractCamera* camera = cameras->GetViewportCamera(i).get();
            if (camera && camera->hasValidFrustum()) {
                frustums_.push_back(camera->getFrustum());
                frustums_.back().getEye() = camera->getPosition();
            }
        }
    }
}

void ParticleSystemEngine::FrameMovePhysic(float dt) {
    // The running loop emits physics particles and reads their bodies: their step waits for it.
    ThreadFinish();
    manager_->frameMovePhysic(dt);
}

// The last frame's loop is closed before anything changes: wait, run what it queued, free finished
// updaters. Then come the registered effects, the values the loop reads, the weather, and last
// ThreadBegin; after that the main thread must not write what the loop reads.
void ParticleSystemEngine::FrameMoveParticles(float dt) {
    ThreadFinish();
    runMainThreadQueue();
    deleteFinishedUpdaters();
    AbstractParticleUpdaterOld::dbg_num_fillbuffers_per_frame_ = 0;
    AbstractParticleUpdaterOld::dbg_num_particle_updates_per_frame_ = 0;
    AbstractParticleUpdaterOld::dbg_num_framemoves_per_frame_ = 0;
    // A paused engine starts no loop but keeps its last counts and vertices, so
    // createRenderCommands goes on drawing the frozen picture; a disabled one is not drawn either.
    if (paused_ || !engine_enabled_ || particle_ring_.empty()) return;
    manager_->frameMove(dt);
    runMainThreadQueue();
    // The camera, wind and frame time are taken here, on the main thread, so the loop reads settled values.
    AbstractParticleUpdaterOld::updateStaticParams(dt);
    camera_position_ = AbstractParticleUpdaterOld::camera_position_;
    frame_time_ms_ = dt;
    takeCameras();
    frameMoveEnvironment(dt);
    ThreadBegin();
}

// Without a camera engine the count is 1, so there is still one weather instance; with one, only
// viewports that have a camera count.
int ParticleSystemEngine::getActiveViewportCount() {
    CameraEngine* cameras = particle_host::cameras();
    if (!cameras) return 1;
    int n = 0;
    for (int i = 0; i < cameras->getNumViewports(); ++i) {
        if (cameras->GetViewportCamera(i)) ++n;
    }
    return n;
}

void ParticleSystemEngine::frameMoveEnvironment(float dt) {
    const int n = getActiveViewportCount();
    // A changed number of views rebuilds the instances from environment_type_; with no type loaded
    // the call fails and the list stays as it is.
    if (static_cast<size_t>(n) != environment_effects_.size()) initEnvironmentParticleViewports(n);
    if (!environment_effects_active_ || environment_effects_.empty() || !environment_effects_[0]) return;
    CameraEngine* cameras = particle_host::cameras();
    if (cameras && cameras->getNumViewports() > 0) {
        if (const AbstractCamera* camera = cameras->GetViewportCamera(0).get()) {
            EnvironmentParticleContainerInstance::setCameraParameters(*camera);
        }
    }
    // Rain and snow (effects 1 and 2 of a level's file) fall as hard as the weather is bad; their intensity decays
    // each frame, so it is renewed here.
    if (Environment* weather = Environment::Instance()) {
        for (unsigned effect : {kRainEffect, kSnowEffect}) {
            environment_effects_[0]->setIntensity(effect, weather->getBadWeatherFactor());
        }
    }
    environment_effects_[0]->frameMove(dt, true, true, true);
}

// The type is loaded before anything is cleared, so a failed load keeps the weather. With clear
// false and weather present, the new container is added to the first instance; the type is then
// taken from that instance, and the viewports' instances are made anew from it.
bool ParticleSystemEngine::loadEnvironmentParticleFX(const std::string& path, bool clear) {
    ThreadFinish();
    ResourceEngine* resources = ResourceEngine::getInstance();
    ref_ptr<EnvironmentParticleContainerType> type =
        resources ? resources->loadAs<EnvironmentParticleContainerType>(path, true)
                  : ref_ptr<EnvironmentParticleContainerType>();
    if (!type) {
        LOG_ERROR(Log::LOADING, "environment particles " + path + " could not be loaded; the weather stays as it was");
        return false;
    }
    if (clear) clearEnvironmentParticleFX();
    if (environment_effects_.empty() || !environment_effects_[0]) {
        environment_effects_.assign(1, type->createInstance());
    } else {
        environment_effects_[0]->addParticleSystemContainer(type->createInstance());
    }
    environment_type_ = environment_effects_[0]->getType();
    initEnvironmentParticleViewports(getActiveViewportCount());
    return true;
}

void ParticleSystemEngine::clearEnvironmentParticleFX() {
    ThreadFinish();
    environment_effects_.clear();
    environment_type_ = nullptr;
}

// Drops and remakes the instances, whatever their number was. A count of 0 leaves none but keeps
// the type for a later call.
bool ParticleSystemEngine::initEnvironmentParticleViewports(int count) {
    if (!environment_type_) return false;
    ThreadFinish();
    environment_effects_.clear();
    for (int i = 0; i < count; ++i) environment_effects_.push_back(environment_type_->createInstance());
    return true;
}

EnvironmentParticleContainerInstance* ParticleSystemEngine::getEnvironmentEffect(unsigned index) const {
    return index < environment_effects_.size() ? environment_effects_[index].get() : nullptr;
}

// A frame without overlap: the loop is started and waited for, then its queue and finished
// updaters are dealt with, so results can be read on return.
void ParticleSystemEngine::frameMoveLegacyParticles(float dt) {
    FrameMoveParticles(dt);
    ThreadFinish();
    runMainThreadQueue();
    deleteFinishedUpdaters();
}

// The body of the loop. Emission comes first, with the visibility found by the last culling.
// Culling then marks the emitters in view, UpdateParticles steps their particles and grows their
// boxes, the boxes decide what is drawn, and the fill writes it. Moved out of this order, a step
// would read flags or boxes of the frame before.
void ParticleSystemEngine::OnCameraUpdate() {
    // Deferred frame moves, over the lists as they were when the loop started.
    for (size_t i = 0; i < loop_snapshot_.size(); ++i) {
        // Read by index each time: a system removed on this thread leaves a null in its place, and
        // the snapshot keeps its length.
        CParticleSystemOld* system = loop_snapshot_[i];
        if (!system) continue;  // removed during this loop
        AbstractParticleUpdaterOld* updater = system->updater_;
        if (!updater) continue;
        if (system->deferred_emit_ || system->deferred_update_) {
            system->ManagedFrameMove(updater->emitter_in_camera_frustum_);
            ++AbstractParticleUpdaterOld::dbg_num_framemoves_per_frame_;
            system->render_this_frame_ = system->deferred_render_;
            system->deferred_emit_ = system->deferred_update_ = system->deferred_render_ = false;
            // The flags are cleared only when there are views to set them again; without any,
            // culling sets both to true.
            if (!frustums_.empty()) {
                updater->particles_in_camera_frustum_ = false;
                updater->emitter_in_camera_frustum_ = false;
            }
        }
    }
    noise_field_.advance(frame_time_ms_);
    updateRandomIndex();
    cullUpdatersWithSetCameras();
    UpdateParticles();
    cullParticleBoundsWithSetCameras();
    sortAndFill();
}

// ---- culling ----

void ParticleSystemEngine::checkStaticUpdaterTree() {
    // Built on demand: a filled tree is kept, so whoever changes the static block calls
    // invalidateStaticUpdaterTree. Block 0 holds the static systems; dead updaters are left out.
    if (static_updater_tree_.count_ > 0) return;
    std::vector<AbstractParticleUpdaterOld*> list;
    for (int32_t s = 0; s < kNumParticleStages; ++s)
        for (int32_t e = 0; e < kNumParticleEffects; ++e)
            for (CParticleSystemOld* system : particle_systems_[0][s][e])
                if (system->updater_ && !system->updater_->dead_) list.push_back(system->updater_);
    static_updater_tree_.build(list);
}

void ParticleSystemEngine::cullUpdatersWithSetCameras() {
    visible_updaters_.clear();
    static_candidates_.clear();
    if (frustums_.empty()) {
        // No view to cull against (tools without a camera): every emitter and its particles count as in view.
        for (CParticleSystemOld* system : loop_snapshot_) {
            if (!system || !system->updater_) continue;
            system->updater_->emitter_in_camera_frustum_ = true;
            system->updater_->particles_in_camera_frustum_ = true;
        }
        return;
    }
    const float scale = static_updater_tree_.distance_scale_;
    for (const Frustum& f : frustums_) {
        const Point3D& P = f.getEye();
        for (int32_t s = 0; s < kNumParticleStages; ++s) {
            for (int32_t e = 0; e < kNumParticleEffects; ++e) {
                for (CParticleSystemOld* system : particle_systems_[1][s][e]) {
                    AbstractParticleUpdaterOld* u = system->updater_;
                    // Seen by an earlier view already: its fade stays that of the first view that
                    // found it.
                    if (!u || u->emitter_in_camera_frustum_) continue;
                    const Frustum::ECullResult r = f.AABBInFrustum(u->emitter_bound_);
                    const float d = (P - u->emitter_bound_.GetCenter()).mag();
                    // Both limits are exclusive: with a start of 5 and a cull distance of 100, an
                    // emitter at 5 or 100 is out. An eye inside the box counts as seen whatever
                    // the frustum test says.
                    if (d < u->cull_distance_ && d > u->cull_start_distance_ &&
                        (u->emitter_bound_.Contains(P) || r != Frustum::CULL_OUTSIDE)) {
                        u->emitter_in_camera_frustum_ = true;
                        u->calculateCameraDistanceAlphaFade(P);
                        visible_updaters_.push_back(u);
                    }
                }
            }
        }
        checkStaticUpdaterTree();
        StaticUpdaterTreeNode* root = static_updater_tree_.root_;
        if (root && static_updater_tree_.count_ > 0) {
            // The distance to the nearest point of the root's box is a lower bound for what lies
            // inside it, so one test can drop the whole static block.
            const Point3D c = root->bound_.ClosestPointOnAABB(P);
            const Frustum::ECullResult r = f.AABBInFrustum(root->bound_);
            if (!((c - P).mag() > root->max_cull_distance_ * scale) && r != Frustum::CULL_OUTSIDE) {
                if (r == Frustum::CULL_INSIDE || root->isLeaf()) {
                    root->collectInRange(P, scale, static_candidates_);
                } else {
                    root->left_->collectInFrustum(f, scale, static_candidates_);
                    root->right_->collectInFrustum(f, scale, static_candidates_);
                }
            }
        }
        // The tree only gathers candidates; the same distance limits as for dynamic emitters
        // decide here, on each emitter's own centre.
        for (AbstractParticleUpdaterOld* u : static_candidates_) {
            const float d = (P - u->emitter_bound_.GetCenter()).mag();
            if (u->cull_distance_ > d && u->cull_start_distance_ < d) {
                u->emitter_in_camera_frustum_ = true;
                u->calculateCameraDistanceAlphaFade(P);
                visible_updaters_.push_back(u);
            }
        }
    }
}

// Tests the box of the particles rather than of the emitter, since particles can drift far from
// their source. UpdateParticles grew the box from the positions before the step. It is reset once
// a view has seen it and otherwise left as it is.
void ParticleSystemEngine::cullParticleBoundsWithSetCameras() {
    for (const Frustum& f : frustums_) {
        for (AbstractParticleUpdaterOld* u : visible_updaters_) {
            if (u->particles_in_camera_frustum_) continue;
            if (f.AABBInFrustum(u->particles_bound_) != Frustum::CULL_OUTSIDE) {
                u->particles_in_camera_frustum_ = true;
                u->particles_bound_.Reset();
            }
        }
    }
}

// ---- the ring ----

Particle* ParticleSystemEngine::getFreeParticle(AbstractParticleUpdaterOld* updater) {
    ParticleSystemEngine* engine = instance_;
    // Null without an updater, without an engine or before Init has made the ring, so emitters
    // must test the result.
    if (!updater || !engine || engine->particle_ring_.empty()) return nullptr;
    // A main-thread emitter never meets the running loop in the ring.
    if (!onParticleThread()) engine->ThreadFinish();
    return engine->takeRecord(updater);
}

// Hands out the slot at ring_end_ and moves the end on. When the end meets the start, the oldest
// particle is ended early and the start moves too, so a full pool still yields a record.
// iCurrentActiveParticles is lowered wherever this code ends a particle, but it is not raised
// here.
Particle* ParticleSystemEngine::takeRecord(AbstractParticleUpdaterOld* updater) {
    const int32_t index = ring_end_;
    ring_end_ = index + 1 >= kRingSize ? 0 : index + 1;
    if (ring_end_ == ring_start_) {
        // The pool is full: the oldest record ends and is the next one handed out.
        Particle* oldest = particle_ring_[static_cast<size_t>(ring_start_)];
        if (AbstractParticleUpdaterOld* u = oldest->updater) {
            u->OnParticleLifeEnds(oldest);
            --u->iCurrentActiveParticles;
            oldest->updater = nullptr;
        }
        ring_start_ = ring_start_ + 1 >= kRingSize ? 0 : ring_start_ + 1;
    }
    ++num_emitted_particles_;
    Particle* p = particle_ring_[static_cast<size_t>(index)];
    // Records are reused, so everything from the previous particle is cleared; the updater, set
    // afterwards, is what marks the record as live.
    std::memset(static_cast<void*>(p), 0, sizeof(Particle));
    p->updater = updater;
    return p;
}

// Counts owners rather than the window's length, which still includes particles that ended since
// the last packing.
int32_t ParticleSystemEngine::getNumLiveParticles() const {
    int32_t live = 0;
    const int32_t n = windowSize();
    for (int32_t i = 0; i < n; ++i) {
        if (particle_ring_[static_cast<size_t>((ring_start_ + i) % kRingSize)]->updater) ++live;
    }
    return live;
}

// Two passes over the window. The first packs live records to the front in their order: A, free,
// B, C becomes A, B, C, free, and ring_end_ moves back to the first free one. The second ages the
// packed records, ends those that are due and steps the others; those it ends stay as gaps for the
// next call.
void ParticleSystemEngine::UpdateParticles() {
    if (paused_ || particle_ring_.empty()) return;
    const int32_t n = windowSize();
    int32_t count = 0;
    // Ring positions step and wrap by hand: a remainder by the ring's size on every record costs more than the move.
    Particle** ring = particle_ring_.data();
    for (int32_t i = 0, idx = ring_start_, target = ring_start_; i < n; ++i, idx = idx + 1 == kRingSize ? 0 : idx + 1) {
        Particle* p = ring[idx];
        if (!p->updater) {
            p->position = Point3D(0, 0, 0);
            continue;
        }
        const int32_t here = target;
        target = target + 1 == kRingSize ? 0 : target + 1;
        if (idx != here) {
            std::swap(ring[idx], ring[here]);
            // What moved back is free (every record between target and idx was); detach it all the same.
            Particle* moved = ring[idx];
            if (AbstractParticleUpdaterOld* u = moved->updater) {
                --u->iCurrentActiveParticles;
                moved->updater = nullptr;
            }
        }
        ++count;
    }
    num_active_particles_ = count;
    ring_end_ = (ring_start_ + count) % kRingSize;
    num_emitted_particles_ = 0;
    const float dt = AbstractParticleUpdaterOld::last_frame_time_millis_;
    AbstractParticleUpdaterOld::beginStep();
    // Consecutive particles of an updater that steps in runs are stepped together once the run ends; every other
    // step happens in place, after the run before it.
    Particle* run[kStepRun];
    int32_t run_count = 0;
    AbstractParticleUpdaterOld* run_updater = nullptr;
    auto flush = [&]() {
        if (run_count > 0) run_updater->OnUpdateParticlesParameters(run, run_count);
        run_count = 0;
        run_updater = nullptr;
    };
    for (int32_t i = 0; i < count; ++i) {
        // The start is read each time: a particle born in an update may end the oldest and move it.
        int32_t at = ring_start_ + i;
        if (at >= kRingSize) at -= kRingSize;
        Particle* p = ring[at];
        AbstractParticleUpdaterOld* u = p->updater;
        p->age += dt;
        // Written as !(age < lifetime), the test ends a particle at exactly its lifetime and also
        // one whose age is not a number. In steps of 16 ms a lifetime of 100 lasts through 96 and
        // ends at 112.
        if (u->dead_ || !(p->age < p->lifetime) || p->age < 0.0f) {
            --u->iCurrentActiveParticles;
            u->OnParticleLifeEnds(p);
            // The record stays in the window until the next packing, and sortAndFill still
            // measures its distance; the fill then skips it for want of an updater.
            p->position = Point3D(0, 0, 0);
            p->updater = nullptr;
            --num_active_particles_;
        } else if (u->update_always_ || u->emitter_in_camera_frustum_) {
            // Only particles of emitters in view, or with update_always_, get here; the rest still
            // age and end but are not stepped. The box takes the position before this step.
            expandBy(u->particles_bound_, p->position);
            if (u->steps_in_runs_) {
                if (u != run_updater || run_count == kStepRun) {
                    flush();
                    run_updater = u;
                }
                run[run_count++] = p;
            } else {
                // The waiting run goes first, so particles are stepped in ring order.
                flush();
                u->OnUpdateParticleParameters(p);
            }
            ++AbstractParticleUpdaterOld::dbg_num_particle_updates_per_frame_;
        }
    }
    flush();
    AbstractParticleUpdaterOld::endStep();
}

// Sorts the window by distance from the camera and hands it to the fill. Counts and slots are
// cleared first, so an early return leaves createRenderCommands with nothing to draw.
void ParticleSystemEngine::sortAndFill() {
    const int32_t n = windowSize();
    std::memset(stage_effect_counts_, 0, sizeof stage_effect_counts_);
    std::memset(stage_effect_first_slots_, 0, sizeof stage_effect_first_slots_);
    if (num_active_particles_ < 1 || n < 1) {
        // Nothing lives: nothing is drawn, so the quads of ended particles do not stay on the screen.
        num_rendered_particles_ = 0;
        return;
    }
    const int32_t count = std::min(n, kRingSize);
    for (int32_t i = 0, at = ring_start_; i < count; ++i) {
        const Point3D d = particle_ring_[static_cast<size_t>(at)]->position - camera_position_;
        particle_distances_[static_cast<size_t>(i)] = d.dot(d);
        if (++at == kRingSize) at = 0;
    }
    // The ranks are offsets from ring_start_, not ring positions; the fill adds the start back.
    radix_sort_.sortFloats(particle_distances_.data(), static_cast<uint32_t>(count));
    if (radix_sort_.getRanks() && vertex_data_) fillSharedVertexBufferSharedParticles();
}

// Quads of one stage and effect must lie together to be drawn as one range. So the first pass
// counts the groups, running sums give each group its first slot, and the second pass writes in
// list order, which keeps far to near inside every group.
void ParticleSystemEngine::fillSharedVertexBufferSharedParticles() {
    const int32_t n = std::min(windowSize(), kRingSize);
    const int32_t limit = kSharedQuads;
    const uint32_t* ranks = radix_sort_.getRanks();
    // One walk far to near keeps each drawn particle with its group; the writes then follow that list, so the
    // ring and the updaters' systems are read once a particle instead of twice.
    fill_particles_.resize(static_cast<size_t>(std::min(n, limit)));
    fill_groups_.resize(fill_particles_.size());
    fill_updaters_.resize(fill_particles_.size());
    int32_t* counts = &stage_effect_counts_[0][0];
    int32_t total = 0;
    // Walks the ranks from the back, farthest first. If more than kSharedQuads particles qualify,
    // those left out are the nearest.
    for (int32_t i = n - 1; i >= 0 && total < limit; --i) {
        int32_t at = static_cast<int32_t>(ranks[i]) + ring_start_;
        if (at >= kRingSize) at -= kRingSize;
        const Particle* p = particle_ring_[static_cast<size_t>(at)];
        const AbstractParticleUpdaterOld* u = p->updater;
        if (!u || !(u->particles_in_camera_frustum_ || u->render_always_)) continue;
        const CParticleSystemOld* system = u->particle_system_;
        if (!system || !system->render_this_frame_) continue;
        const int32_t s = system->shader_stage_, e = system->shader_effect_;
        if (s < 0 || s >= kNumParticleStages || e < 0 || e >= kNumParticleEffects) continue;
        // With ten effects, stage 1 and effect 8 make group 18; the highest is 39, which fits the
        // uint8_t list.
        const int32_t group = s * kNumParticleEffects + e;
        ++counts[group];
        fill_particles_[static_cast<size_t>(total)] = p;
        fill_updaters_[static_cast<size_t>(total)] = p->updater;
        fill_groups_[static_cast<size_t>(total)] = static_cast<uint8_t>(group);
        ++total;
    }
    int32_t next[kNumParticleStages * kNumParticleEffects];
    // Running sums: counts of 3, 0 and 2 give first slots 0, 3 and 3. next starts as a copy and
    // moves on as quads are written, while the first slots stay for the draws.
    int32_t slot = 0;
    for (int32_t g = 0; g < kNumParticleStages * kNumParticleEffects; ++g) {
        (&stage_effect_first_slots_[0][0])[g] = slot;
        next[g] = slot;
        slot += counts[g];
    }
    AbstractParticleUpdaterOld::beginFill();
    // A run of one updater's particles shares its group, so its slots follow each other: the updater writes the
    // run at once, with what its quads share looked up once.
    const Particle* const* particles = fill_particles_.data();
    AbstractParticleUpdaterOld* const* updaters = fill_updaters_.data();
    for (int32_t k = 0; k < total;) {
        AbstractParticleUpdaterOld* u = updaters[k];
        int32_t end = k + 1;
        while (end < total && updaters[end] == u) ++end;
        int32_t& slots = next[fill_groups_[static_cast<size_t>(k)]];
        // Systems mixed far to near make runs of one quad, which the single write serves at less cost.
        if (end - k == 1) {
            u->OnFillVertexBufferForParticle(vertex_data_, slots, *particles[k]);
        } else {
            u->OnFillVertexBufferForParticles(vertex_data_, slots, particles + k, end - k);
        }
        slots += end - k;
        k = end;
    }
    AbstractParticleUpdaterOld::endFill();
    num_rendered_particles_ = total;
    vertex_buffer_filled_ = true;
}

// ---- systems ----

std::vector<CParticleSystemOld*> ParticleSystemEngine::getLegacySystems() const {
    std::vector<CParticleSystemOld*> all;
    for (int32_t b = 0; b < kNumCullingBlocks; ++b)
        for (int32_t s = 0; s < kNumParticleStages; ++s)
            for (int32_t e = 0; e < kNumParticleEffects; ++e)
                all.insert(all.end(), particle_systems_[b][s][e].begin(), particle_systems_[b][s][e].end());
    return all;
}

// Takes effect before stage, whereas unfile takes stage before effect; both are plain integers, so
// a swap still compiles.
void ParticleSystemEngine::fileSystem(CParticleSystemOld* system, int32_t block, int32_t effect, int32_t stage) {
    particle_systems_[block][stage][effect].push_back(system);
}

// False for a place out of range or a system not filed there; the callers then leave everything as
// it was.
bool ParticleSystemEngine::unfile(CParticleSystemOld* system, int32_t block, int32_t stage, int32_t effect) {
    if (block < 0 || block >= kNumCullingBlocks || stage < 0 || stage >= kNumParticleStages || effect < 0 ||
        effect >= kNumParticleEffects) {
        return false;
    }
    std::vector<CParticleSystemOld*>& list = particle_systems_[block][stage][effect];
    const auto it = std::find(list.begin(), list.end(), system);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// Takes over the updater: it is deleted when the effect or stage is refused, so the caller must
// not use it after a null result.
CParticleSystemOld* ParticleSystemEngine::createParticleSystem(int maxParticles, unsigned int unused,
                                                               AbstractParticleUpdaterOld* updater, int32_t effect,
                                                               int32_t stage) {
    if (!updater) return nullptr;
    if (effect < 0 || effect >= kNumParticleEffects || stage < 0 || stage >= kNumParticleStages) {
        LOG_ERROR(Log::NO_NAME, "a particle system of shader effect " + std::to_string(effect) + " and stage " +
                                    std::to_string(stage) + " is refused: effects are 0 to 9, stages 0 to 3");
        delete updater;
        return nullptr;
    }
    // On the particle thread the loop walks its snapshot, so the lists may grow under it.
    if (!onParticleThread()) ThreadFinish();
    auto* system = new CParticleSystemOld(maxParticles, unused, updater, shared_vertex_buffer_);
    system->shader_effect_ = effect;
    system->shader_stage_ = stage;
    system->effect_ = getParticleEffect(effect);
    system->render_this_frame_ = system->deferred_render_ = system->requested_render_ = false;
    fileSystem(system, CULL_DYNAMIC, effect, stage);
    return system;
}

// Takes the system out of the lists by searching them all, without relying on its own effect,
// stage or culling fields. The system itself is not deleted.
void ParticleSystemEngine::removeParticleSystem(CParticleSystemOld* system) {
    if (!system) return;
    if (!onParticleThread()) ThreadFinish();
    bool inStatic = false;
    for (int32_t b = 0; b < kNumCullingBlocks; ++b) {
        for (int32_t s = 0; s < kNumParticleStages; ++s) {
            for (int32_t e = 0; e < kNumParticleEffects; ++e) {
                std::vector<CParticleSystemOld*>& list = particle_systems_[b][s][e];
                const size_t before = list.size();
                list.erase(std::remove(list.begin(), list.end(), system), list.end());
                if (b == CULL_STATIC && list.size() != before) inStatic = true;
            }
        }
    }
    // The running loop walks the snapshot by index, so the entry is blanked instead of erased. Off
    // this thread the loop has finished, and ThreadBegin rebuilds the snapshot.
    if (onParticleThread())
        std::replace(loop_snapshot_.begin(), loop_snapshot_.end(), system, static_cast<CParticleSystemOld*>(nullptr));
    // The bounds test later in the loop would otherwise follow a pointer to an updater that may be
    // gone.
    visible_updaters_.erase(std::remove(visible_updaters_.begin(), visible_updaters_.end(), system->updater_),
                            visible_updaters_.end());
    if (inStatic) invalidateStaticUpdaterTree();
}

bool ParticleSystemEngine::isParticleSystemAdded(const CParticleSystemOld* system) const {
    for (int32_t b = 0; b < kNumCullingBlocks; ++b)
        for (int32_t s = 0; s < kNumParticleStages; ++s)
            for (int32_t e = 0; e < kNumParticleEffects; ++e)
                for (const CParticleSystemOld* filed : particle_systems_[b][s][e])
                    if (filed == system) return true;
    return false;
}

// use_static_culling_ is read for the present block and not written here, so it must still hold
// the old value at the call; otherwise unfile finds nothing and nothing changes. Either direction
// alters the static block, so the tree is invalidated.
void ParticleSystemEngine::changeParticleSystemCullingType(CParticleSystemOld* system, CullingType type) {
    if (!system || !system->updater_ || (type != CULL_STATIC && type != CULL_DYNAMIC)) return;
    ThreadFinish();
    const int32_t from = system->updater_->use_static_culling_ ? CULL_STATIC : CULL_DYNAMIC;
    if (!unfile(system, from, system->shader_stage_, system->shader_effect_)) return;
    fileSystem(system, type, system->shader_effect_, system->shader_stage_);
    invalidateStaticUpdaterTree();
}

// Moves only the filing. shader_effect_ and shader_stage_ are read as the old place and are not
// set here, though the fill groups by them, so they have to be updated after this call, not
// before.
void ParticleSystemEngine::changeParticleSystemShaderEffect(CParticleSystemOld* system, int32_t effect, int32_t stage) {
    if (!system || !system->updater_ || effect < 0 || effect >= kNumParticleEffects || stage < 0 ||
        stage >= kNumParticleStages) {
        return;
    }
    ThreadFinish();
    const int32_t block = system->updater_->use_static_culling_ ? CULL_STATIC : CULL_DYNAMIC;
    if (!unfile(system, block, system->shader_stage_, system->shader_effect_)) return;
    fileSystem(system, block, effect, stage);
}

// Only marks and lists the updater, as live particles still point to it. UpdateParticles ends the
// particles of a dead updater, and deleteFinishedUpdaters frees it once its count is below 1. The
// search keeps a second call from listing, and so deleting, it twice.
void ParticleSystemEngine::deleteUpdater(AbstractParticleUpdaterOld* updater) {
    if (!updater) return;
    updater->setDead();
    updater->particle_system_ = nullptr;
    if (std::find(updaters_to_delete_.begin(), updaters_to_delete_.end(), updater) == updaters_to_delete_.end()) {
        updaters_to_delete_.push_back(updater);
    }
}

// ---- drawing ----

void ParticleSystemEngine::createRenderCommands() {
    if (!engine_enabled_) return;
    // The loop may still be writing counts and vertices; they are read only once it is done.
    ThreadFinish();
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
            // The second effect draws the same range again. Slots become vertices by four: first
            // slot 10 and 3 quads give the bounds 40 and 52.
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
    // Returns a reference, so an index out of range is clamped to a real stage rather than
    // refused.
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

// ---- random tables and noise ----

int32_t ParticleSystemEngine::nextTableValue() {
    const int32_t value = random_value_[static_cast<size_t>(random_value_index_)];
    random_value_index_ = random_value_index_ + 1 >= kRandomTableSize ? 0 : random_value_index_ + 1;
    return value;
}

int32_t ParticleSystemEngine::getRandomMinMax_(int32_t a, int32_t b) {
    const float v = static_cast<float>(nextTableValue());
    // The cast cuts toward zero: from 10 to 20, a table value of 16384 gives 5.0001 and so 15. The
    // upper bound can come up only at the very top of the table's range.
    return a + static_cast<int32_t>(static_cast<float>(b - a) * (v * kRandomScale));
}

float ParticleSystemEngine::getRandomMinMax_(float a, float b) {
    const float v = static_cast<float>(nextTableValue());
    return (b - a) * (v * kRandomScale) + a;
}

void ParticleSystemEngine::updateRandomIndex() {
    // A generator of the engine's own, in the C runtime's range: the shared one feeds the game's AI, whose draws
    // must not move with the particle frames (nor be raced by the particle thread).
    static uint32_t state = 1;
    // Starting from 1, the first state is 2745024, whose upper bits give 41; scaled to 0 to 2039
    // that is 2.55, a step of 2.
    state = state * 214013u + 2531011u;
    const int32_t value = static_cast<int32_t>((state >> 16) & 0x7FFFu);
    const int32_t step = static_cast<int32_t>(static_cast<float>(value) * kRandomScale * 2039.0f);
    random_value_index_ = (random_value_index_ + step) % kRandomTableSize;
}

Point3D ParticleSystemEngine::getRandomVec(float a, float b) {
    // Separate statements fix the order z, y, x; draws made inside the constructor's argument list
    // would have no guaranteed order.
    const float z = static_cast<float>(nextSeedDraw()) * kTwoPowMinus31 * (b - a) + a;
    const float y = static_cast<float>(nextSeedDraw()) * kTwoPowMinus31 * (b - a) + a;
    const float x = static_cast<float>(nextSeedDraw()) * kTwoPowMinus31 * (b - a) + a;
    vector_seed_ &= kLow31Bits;
    return Point3D(x, y, z);
}

Point3D ParticleSystemEngine::getEffectRandomVec(float a, float b) {
    float c[3];
    for (float& value : c) {
        effect_vector_seed_ *= kParkMillerMultiplier;
        value = static_cast<float>(effect_vector_seed_ & kLow31Bits) * kTwoPowMinus31 * (b - a) + a;
    }
    effect_vector_seed_ &= kLow31Bits;
    // The draws fill c in the order z, y, x, as in getRandomVec.
    return Point3D(c[2], c[1], c[0]);
}

void ParticleSystemEngine::getTurningValue(int32_t index, float& x, float& y) {
    // In C++ the remainder keeps the sign, so -1 is brought up to kDegrees - 1 before it is used
    // as an index.
    int32_t d = index % kDegrees;
    if (d < 0) d += kDegrees;
    x = turning_x_value_[static_cast<size_t>(d)];
    y = turning_y_value_[static_cast<size_t>(d)];
}

Point3D ParticleSystemEngine::getCurlNoise(const Point3D& position, float scale, float amplitude, int32_t type) {
    // A type other than the two noises gives random vectors, which need no engine; they advance
    // the effect seed even at amplitude 0.
    if (type != NOISE_VECTOR && type != NOISE_CURL) {
        return getEffectRandomVec(-amplitude, amplitude);
    }
    // Both fields divide by scale, so 0 is turned away here.
    if (amplitude == 0.0f || scale == 0.0f || !instance_) return Point3D(0, 0, 0);
    return type == NOISE_VECTOR ? instance_->noise_field_.vectorNoise(position, scale, amplitude)
                                : instance_->noise_field_.curlNoise(position, scale, amplitude);
}

float ParticleSystemEngine::getDensityLifetimeFactor(int32_t index) const {
    const int32_t n = static_cast<int32_t>(density_vector_.size());
    if (n < 1) return 1.0f;
    if (index < 0) index = -index;
    return density_vector_[static_cast<size_t>(index % n)] / static_cast<float>(n);
}

void ParticleSystemEngine::initDensityVector(int32_t n) {
    if (n < 1) n = 1;
    density_vector_.assign(static_cast<size_t>(n), 0.0f);
    for (int32_t c = 1; c < n; c *= 2) {
        for (int32_t i = 0; i < n; i += c) density_vector_[static_cast<size_t>(i)] = static_cast<float>(2 * c);
    }
    if (n == 1) density_vector_[0] = 1.0f;
}
