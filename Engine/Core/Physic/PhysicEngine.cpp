#include "Physic/PhysicEngine.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Kernel/ThreadTasker.h"
#include "Physic/FetchWait.h"
#include "Physic/PhysicCallbacks.h"
#include "Physic/PhysicMaterialManager.h"
#include "Physic/PhysicModel.h"
#include "Physic/RaycastManager.h"

using namespace physx;

PhysicEngine* PhysicEngine::instance_ = nullptr;
PxPhysics* PhysicEngine::physx_ = nullptr;
PxScene* PhysicEngine::physx_scene_ = nullptr;
PxCooking* PhysicEngine::physx_cooking_ = nullptr;
PxFoundation* PhysicEngine::foundation_ = nullptr;
PxDefaultCpuDispatcher* PhysicEngine::cpu_dispatcher_ = nullptr;
bool PhysicEngine::connect_visual_debugger_ = false;
bool PhysicEngine::is_simulating_ = false;
bool PhysicEngine::collision_group_matrix_[kPhysicGroupCount][kPhysicGroupCount];
uint32_t PhysicEngine::actor_pair_flags_[kPhysicGroupCount][kPhysicGroupCount];

namespace {
constexpr int kPhysicThreadPriority = 15;  // time critical
constexpr uint32_t kDispatcherThreads = 4;
constexpr int kVisualDebuggerPort = 5425;
constexpr unsigned kVisualDebuggerTimeoutMs = 100;
constexpr PxU32 kVisualDebuggerFlags = 2;
constexpr float kGravityY = -15.0f;
constexpr float kVisualisationScale = 0.1f;
constexpr float kDefaultStaticFriction = 0.55f;
constexpr float kDefaultDynamicFriction = 0.5f;
constexpr float kDefaultRestitution = 0.1f;
constexpr PxActorTypeSelectionFlags kAllActorTypes = 0x2f;

MyDefaultAllocator& allocator() {
    static MyDefaultAllocator a;
    return a;
}

// Built on first use, so its events exist before it is needed.
ThreadTasker<PhysicEngine>& worker() {
    static ThreadTasker<PhysicEngine> tasker("Physic Thread", THREAD_PHYSX, kPhysicThreadPriority);
    return tasker;
}

// The hand-over of steps to the physic thread. A pass of the thread takes
// every step asked while it runs and ends only after it has waited
// kPassLinger for one, so steps at frame rate need no new pass each, and no
// wake-up through the tasker's events. Every step runs on the physic thread,
// single steps too, so that the listeners' callbacks always meet the thread
// the step mode gives them; the fetch only waits for the step.
// Either side spins a while before it sleeps on the condition: a step of a
// few cars takes a fraction of a millisecond, less than a sleep and a wake-up
// cost on a busy machine. Each side spins about as long as what it waits for
// took the last time, so a long frame costs no more than a short spin; a
// step longer than the fetch's ceiling is slept through until shortly before
// it is due and spun for after (fetchWaitFor). On a single core neither side
// spins: the side waited for runs only once the other gives the core up.
// Every change of `state` is made under the mutex and followed by a notify,
// and sleepers test it under the mutex: a change is never missed.
struct StepHandOver {
    enum State { kIdle, kAsked, kRunning };
    std::mutex mutex;
    std::condition_variable changed;
    // Written under the mutex; read without it while spinning.
    std::atomic<State> state{kIdle};
    bool passActive = false;        // a pass is asked for or running
    std::atomic<bool> quit{false};  // the running pass is to end now
    // How long the last step ran on the physic thread, and when the present
    // one was asked; under the mutex.
    std::chrono::nanoseconds lastRun{0};
    std::chrono::steady_clock::time_point askedAt{};
    // The physic thread's spin for the next step (physic thread only).
    std::chrono::nanoseconds workerSpin{std::chrono::microseconds(100)};
    // The cores the process may run on, as found when the present pass was
    // asked for: on one core neither side spins. Under the mutex.
    int cores = 2;
};
StepHandOver& handOver() {
    static StepHandOver h;
    return h;
}
constexpr std::chrono::milliseconds kPassLinger{50};
// Bounds of the spins: a floor that covers a step of a few bodies or the
// short gap between a fetch and the next step, and ceilings past which
// sleeping costs less than the spin.
constexpr std::chrono::nanoseconds kSpinFloor{std::chrono::microseconds(50)};
constexpr std::chrono::nanoseconds kFetchSpinCeiling{std::chrono::milliseconds(2)};
constexpr std::chrono::nanoseconds kWorkerSpinCeiling{std::chrono::microseconds(500)};

// Before a long step is due, the fetch wakes this share of it (within
// bounds) early: a timed wake-up on a busy machine comes late by the
// timer's slack and the scheduler's delay.
constexpr std::chrono::nanoseconds kWakeLeadFloor{std::chrono::microseconds(200)};
constexpr std::chrono::nanoseconds kWakeLeadCeiling{std::chrono::milliseconds(1)};
constexpr int kWakeLeadShare = 8;

// A spin of about `last` (half as long again, for the scatter), within bounds;
// what took longer than the ceiling is slept for at once.
std::chrono::nanoseconds spinFor(std::chrono::nanoseconds last, std::chrono::nanoseconds ceiling) {
    if (last > ceiling) return kSpinFloor;
    return std::clamp(last + last / 2, kSpinFloor, ceiling);
}

// Spins on `ready` until it holds or `limit` has passed; answers `ready()`.
// For the first kSpinFloor the spin gives its core up to no one: on a loaded
// machine a yield may hand it to another program for a whole time slice, far
// longer than the step. Past that it yields now and then, in case the thread
// it waits for was woken onto this core and waits behind it.
template <class Ready>
bool spinUntil(std::chrono::nanoseconds limit, Ready ready) {
    const auto begin = std::chrono::steady_clock::now();
    const auto end = begin + limit;
    for (unsigned i = 1;; ++i) {
        if (ready()) return true;
        if ((i & 63) == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) return ready();
            if (now - begin >= kSpinFloor) std::this_thread::yield();
        }
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }
}

}  // namespace

FetchWait fetchWaitFor(std::chrono::nanoseconds lastRun, std::chrono::nanoseconds sinceAsked, int cores) {
    FetchWait wait;
    if (cores <= 1) return wait;
    if (lastRun <= kFetchSpinCeiling) {
        wait.spin = spinFor(lastRun, kFetchSpinCeiling);
        return wait;
    }
    // Steps scatter by a part of their length: the spin past the due time covers a quarter of it.
    const std::chrono::nanoseconds lead = std::clamp(lastRun / kWakeLeadShare, kWakeLeadFloor, kWakeLeadCeiling);
    const std::chrono::nanoseconds due = lastRun - sinceAsked;
    wait.sleep = std::max(due - lead, std::chrono::nanoseconds(0));
    wait.spin = std::min(std::clamp(due, std::chrono::nanoseconds(0), lead) + lastRun / 4, kFetchSpinCeiling);
    return wait;
}

std::chrono::nanoseconds workerSpinFor(std::chrono::nanoseconds idle, int cores) {
    if (cores <= 1) return std::chrono::nanoseconds(0);
    return spinFor(idle, kWorkerSpinCeiling);
}

int coresToRunOn() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

namespace {
double nowSeconds() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart ? static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart) : 0.0;
}
}  // namespace

// Construction and access.

PhysicEngine::PhysicEngine() {
    resetTables();
    visualisation_parameters_.insert(PxVisualizationParameter::eCOLLISION_SHAPES);
    simulation_event_callback_ = new MyPxSimulationEventCallback(this);
    instance_ = this;
    createSDKObject();
}

void PhysicEngine::resetTables() {
    for (uint32_t a = 0; a < kPhysicGroupCount; ++a) {
        for (uint32_t b = 0; b < kPhysicGroupCount; ++b) {
            collision_group_matrix_[a][b] = true;
            actor_pair_flags_[a][b] = kDefaultActorPairFlags;
        }
    }
}

void PhysicEngine::createSDKObject() {
    if (physx_) return;
    if (!foundation_) foundation_ = PxCreateFoundation(PX_PHYSICS_VERSION, allocator(), physicErrorCallback());
    if (!foundation_) {
        LOG_ERROR(Log::PHYSX, "the PhysX foundation could not be created; physics is off");
        return;
    }
    const PxTolerancesScale scale;
    physx_ = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation_, scale, false, nullptr);
    if (!physx_) {
        LOG_ERROR(Log::PHYSX, "the PhysX physics object could not be created; physics is off");
        return;
    }
    if (connect_visual_debugger_ && physx_->getPvdConnectionManager()) {
        PxVisualDebuggerExt::createConnection(physx_->getPvdConnectionManager(), "127.0.0.1", kVisualDebuggerPort,
                                              kVisualDebuggerTimeoutMs, kVisualDebuggerFlags);
    }
    physx_cooking_ = PxCreateCooking(PX_PHYSICS_VERSION, *foundation_, PxCookingParams(scale));
    material_manager_ = nullptr;
    physx_scene_ = nullptr;
}

PhysicEngine::~PhysicEngine() {
    models_.clear();
    releaseScene();
    if (physx_) physx_->release();
    physx_ = nullptr;
    if (physx_cooking_) physx_cooking_->release();
    physx_cooking_ = nullptr;
    if (physx_scene_) physx_scene_->release();
    physx_scene_ = nullptr;
    delete simulation_event_callback_;
    // Made with the scene; freed with the engine, after the scene that used them.
    delete contact_modify_callback_;
    delete ccd_contact_modify_callback_;
    for (QueuedContact& c : contacts_) delete[] c.stream;
    contacts_.clear();
    is_simulating_ = false;
    if (instance_ == this) instance_ = nullptr;
}

void PhysicEngine::FrameMove() {
    if (raycast_manager_) raycast_manager_->frameMove();
}

bool PhysicEngine::refuseWithoutScene(const char* what) const {
    if (physx_ && physx_scene_) return false;
    if (!refusal_logged_) {
        refusal_logged_ = true;
        LOG_ERROR(Log::PHYSX, std::string(what) + ": there is no PhysX " + (physx_ ? "scene" : "physics object"));
    }
    return true;
}

// Scene.

bool PhysicEngine::createScene(const std::string& materialFile, const std::string& collisionFile) {
    if (physx_scene_) return false;
    if (!physx_) {
        refuseWithoutScene("createScene");
        return false;
    }
    PxSceneDesc desc(physx_->getTolerancesScale());
    desc.gravity = PxVec3(0.0f, kGravityY, 0.0f);
    desc.flags |= PxSceneFlag::eENABLE_CCD;
    desc.simulationEventCallback = simulation_event_callback_;
    if (!cpu_dispatcher_) cpu_dispatcher_ = PxDefaultCpuDispatcherCreate(kDispatcherThreads);
    desc.cpuDispatcher = cpu_dispatcher_;
    desc.filterShader = &PhysicEngine::filterShader;
    if (!contact_modify_callback_) contact_modify_callback_ = new MyPxContactModifyCallback(this);
    if (!ccd_contact_modify_callback_) ccd_contact_modify_callback_ = new MyPxCCDContactModifyCallback(this);
    desc.contactModifyCallback = contact_modify_callback_;
    desc.ccdContactModifyCallback = ccd_contact_modify_callback_;
    physx_scene_ = physx_->createScene(desc);
    if (!physx_scene_) {
        LOG_ERROR(Log::PHYSX, "createScene: PhysX refused the scene");
        return false;
    }
    physx_scene_->setFlag(PxSceneFlag::eENABLE_KINEMATIC_STATIC_PAIRS, true);
    raycast_manager_ = new RaycastManager(physx_scene_);
    material_manager_ = new PhysicMaterialManager(physx_);
    if (!materialFile.empty()) {
        loadMaterialFile(materialFile, false);
        default_material_ = material_manager_->getMaterial("default");
    }
    if (!default_material_.valid()) {
        PxMaterial* m = physx_->createMaterial(kDefaultStaticFriction, kDefaultDynamicFriction, kDefaultRestitution);
        default_material_ = new PhysicMaterial(PhysicMaterialProperties(), 0, m, "default");
    }
    if (!collisionFile.empty() && actor_groups_.empty()) {
        loadPhysicCollisionParameters(IO_MEDIA_PREFIX + collisionFile);
    }
    {
        std::lock_guard<std::mutex> lock(handOver().mutex);
        handOver().quit = false;
        handOver().passActive = false;
        handOver().state = StepHandOver::kIdle;
    }
    if (!worker().start(this, &PhysicEngine::simulateOnWorker, nullptr)) {
        LOG_ERROR(Log::PHYSX, "createScene: the \"Physic Thread\" could not start; steps run on the caller");
    }
    return true;
}

bool PhysicEngine::releaseScene() {
    if (!physx_scene_) return true;
    if (is_simulating_) FetchResults();
    if (!triggers_.empty()) processTriggers();
    if (!contacts_.empty()) processContacts();
    delete raycast_manager_;
    raycast_manager_ = nullptr;
    {
        std::lock_guard<std::mutex> lock(handOver().mutex);
        handOver().quit = true;
    }
    handOver().changed.notify_all();
    worker().stop();
    for (void (*callback)() : scene_delete_callbacks_) callback();
    validateEmptyScene();
    collision_groups_.clear();
    dominance_groups_.clear();
    physx_scene_->release();
    physx_scene_ = nullptr;
    default_material_ = nullptr;
    delete material_manager_;
    material_manager_ = nullptr;
    return true;
}

bool PhysicEngine::validateEmptyScene() const {
    if (!models_.empty()) return false;
    if (!physx_scene_) return true;
    const PxU32 count = physx_scene_->getNbActors(kAllActorTypes);
    if (count == 0) return true;
    std::vector<PxActor*> actors(count);
    physx_scene_->getActors(kAllActorTypes, actors.data(), count);
    std::string names;
    for (PxActor* a : actors) names += std::string(" ") + (a->getName() ? a->getName() : "(unnamed)");
    LOG_WARNING(Log::PHYSX, "the scene still holds " + std::to_string(count) + " actors:" + names);
    return false;
}

void PhysicEngine::addPxActorToScene(PxActor* actor, PhysicSceneType) {
    if (physx_scene_ && actor) physx_scene_->addActor(*actor);
}

void PhysicEngine::removePxActorFromScene(PxActor* actor, PhysicSceneType) {
    if (physx_scene_ && actor) physx_scene_->removeActor(*actor, true);
}

void PhysicEngine::addOnSceneDeleteCallback(void (*callback)()) {
    if (callback) scene_delete_callbacks_.insert(callback);
}

// Models.

void PhysicEngine::AddModel(PhysicModel* model) {
    if (!model) return;
    model->Init();
    models_.emplace_back(model, model->getName());
}

void PhysicEngine::RemoveModel(PhysicModel* model) {
    if (!model) return;
    const bool registered =
        std::any_of(models_.begin(), models_.end(), [model](const auto& e) { return e.first == model; });
    // A model that never got registered may still hold actors: it is destroyed all the same.
    if (!registered) {
        LOG_WARNING(Log::PHYSX, std::string("RemoveModel: model \"") + model->getName() +
                                    "\" is not registered; it is destroyed all the same");
    }
    model->Destroy();
    model->Cleanup();
    models_.remove_if([model](const auto& e) { return e.first == model; });
}

// Visualisation.

void PhysicEngine::TogglePhysikVisualisation() {
    visualisation_ = !visualisation_;
    if (!physx_scene_) return;
    physx_scene_->setVisualizationParameter(PxVisualizationParameter::eSCALE,
                                            visualisation_ ? kVisualisationScale : 0.0f);
    for (PxVisualizationParameter::Enum p : visualisation_parameters_) physx_scene_->setVisualizationParameter(p, 1.0f);
}

// Rays.

bool PhysicEngine::rayCastClosestShape(const Point3D& origin, const Point3D& direction, float distance,
                                       Point3D& hitPosition, Point3D* hitNormal, const uint32_t* filter) const {
    if (distance < 0.0f) return false;
    PxRaycastHit hit;
    if (!rayCastClosestShape(origin, direction, distance, hit, filter)) return false;
    hitPosition = Point3D(hit.position.x, hit.position.y, hit.position.z);
    if (hitNormal) *hitNormal = Point3D(hit.normal.x, hit.normal.y, hit.normal.z);
    return true;
}

bool PhysicEngine::rayCastClosestShape(const Point3D& origin, const Point3D& direction, float distance,
                                       PxRaycastHit& hit, const uint32_t* filter) const {
    if (!physx_scene_ || !(distance >= 0.0f)) return false;
    PxVec3 dir(direction.x, direction.y, direction.z);
    if (dir.normalize() == 0.0f) return false;
    PxQueryFilterData data(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC);
    if (filter) data.data.word0 = *filter;
    PxRaycastBuffer buffer;
    if (!physx_scene_->raycast(PxVec3(origin.x, origin.y, origin.z), dir, distance, buffer,
                               PxHitFlag::ePOSITION | PxHitFlag::eNORMAL, data) ||
        !buffer.hasBlock) {
        return false;
    }
    hit = buffer.block;
    return true;
}

// Material file.

bool PhysicEngine::loadMaterialFile(const std::string& fileName, bool binary) {
    IOEngine* io = IOEngine::getInstance();
    if (!material_manager_ || !io) return false;
    const std::string path = (binary ? IO_PMEDIA_PREFIX : IO_MEDIA_PREFIX) + fileName;
    std::string contents;
    if (io->readEntireFileBlocking(path, contents) != IOSTATUS_OK) {
        LOG_ERROR(Log::PHYSX, "physic material file \"" + path + "\" cannot be read; no material is loaded from it");
        return false;
    }
    io->clearHooks(material_manager_);
    io->addFileHook(path, material_manager_);
    material_manager_->setHookedFileBinary(binary);
    bool ok;
    if (binary) {
        ByteReader reader(contents.data(), static_cast<uint32_t>(contents.size()), false);
        ok = material_manager_->readMaterialFileData(reader);
    } else {
        ok = material_manager_->readMaterialFileData(contents);
    }
    if (!ok) return false;
    material_file_binary_ = binary;
    material_file_ = path;
    return true;
}

bool PhysicEngine::reloadMaterialFile() {
    IOEngine* io = IOEngine::getInstance();
    if (!io || !material_manager_) return false;
    std::string contents;
    if (io->readEntireFileBlocking(material_file_, contents) != IOSTATUS_OK) {
        LOG_ERROR(Log::PHYSX, "physic material file \"" + material_file_ +
                                  "\" cannot be read again; the materials stay as they were");
        return false;
    }
    io->clearHooks(material_manager_);
    io->addFileHook(material_file_, material_manager_);
    material_manager_->setHookedFileBinary(material_file_binary_);
    if (material_file_binary_) {
        ByteReader reader(contents.data(), static_cast<uint32_t>(contents.size()), false);
        return material_manager_->readMaterialFileData(reader);
    }
    return material_manager_->readMaterialFileData(contents);
}

// Step.

void PhysicEngine::Simulate(float milliseconds, int substeps) {
    ++requested_steps_;
    last_step_ms_ = milliseconds;
    last_sub_steps_ = substeps;
    if (!physx_scene_ || paused_) return;
    if (is_simulating_) {
        LOG_ERROR(Log::PHYSX, "Simulate: a step is still outstanding; fetch it first");
        return;
    }
    is_simulating_ = true;
    step_time_ = milliseconds * 0.001f;
    substep_time_ = substeps <= 0 ? step_time_ : step_time_ / static_cast<float>(substeps);
    substep_count_ = substeps;
    // On a single core the physic thread could only run while this one waits
    // for it: the step runs here, sparing the hand-over's two thread switches.
    stepped_here_ = !worker().isStarted() || stepsOnCaller();
    if (stepped_here_) {
        simulateThreaded();
        return;
    }
    StepHandOver& h = handOver();
    bool askPass = false;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.state = StepHandOver::kAsked;
        h.askedAt = std::chrono::steady_clock::now();
        askPass = !h.passActive;
        // Found once a pass: asking the system is a call into it.
        if (askPass) h.cores = coresToRunOn();
        h.passActive = true;
    }
    h.changed.notify_all();
    if (askPass) worker().nextLoop();
}

void PhysicEngine::simulateOnWorker() {
    StepHandOver& h = handOver();
    std::unique_lock<std::mutex> lock(h.mutex);
    auto idleSince = std::chrono::steady_clock::now();
    for (;;) {
        auto askedOrQuit = [&] { return h.quit || h.state == StepHandOver::kAsked; };
        if (!askedOrQuit() && h.workerSpin.count() > 0) {
            lock.unlock();
            spinUntil(h.workerSpin, askedOrQuit);
            lock.lock();
        }
        const bool asked = h.changed.wait_for(lock, kPassLinger, askedOrQuit);
        if (!asked || h.quit) {
            h.passActive = false;
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        h.workerSpin = workerSpinFor(start - idleSince, h.cores);
        h.state = StepHandOver::kRunning;
        lock.unlock();
        simulateThreaded();
        lock.lock();
        idleSince = std::chrono::steady_clock::now();
        h.lastRun = idleSince - start;
        h.state = StepHandOver::kIdle;
        h.changed.notify_all();
    }
}

std::vector<PhysicOnSubstepInterface*> PhysicEngine::copyListenersLocked() {
    auto& list = substep_listeners_.lock();
    return std::vector<PhysicOnSubstepInterface*>(list.begin(), list.end());
}

void PhysicEngine::simulateThreaded() {
    step_start_time_ = nowSeconds();
    if (time_step_method_) {
        const std::vector<PhysicOnSubstepInterface*> listeners = copyListenersLocked();
        for (PhysicOnSubstepInterface* l : listeners) l->onBeforeSimulate();
        for (int32_t i = 0; i < substep_count_; ++i) {
            physx_scene_->simulate(substep_time_, nullptr, nullptr, 0, true);
            physx_scene_->fetchResults(true);
            for (PhysicOnSubstepInterface* l : listeners) l->onSubstep(substep_time_);
        }
        for (PhysicOnSubstepInterface* l : listeners) l->onFetchedResults();
        substep_listeners_.unlock();
        step_end_time_ = nowSeconds();
        last_calculation_time_ = static_cast<float>(step_end_time_ - step_start_time_);
        return;
    }
    const std::vector<PhysicOnSubstepInterface*> listeners = copyListenersLocked();
    for (PhysicOnSubstepInterface* l : listeners) l->onBeforeSimulate();
    substep_listeners_.unlock();
    physx_scene_->simulate(std::min(step_time_, kMaxSingleStepSeconds), nullptr, nullptr, 0, true);
}

bool PhysicEngine::stepsOnCaller() {
    if (!step_on_caller_on_one_core_) return false;
    // Asked of the system now and then, not at every step: it is a call into it.
    if (cores_asked_at_ == 0 || requested_steps_ - cores_asked_at_ >= kStepsBetweenCoreLooks) {
        cores_ = coresToRunOn();
        cores_asked_at_ = requested_steps_;
    }
    return cores_ <= 1;
}

bool PhysicEngine::FetchResults() {
    if (paused_) return true;
    if (!is_simulating_) return true;
    if (!stepped_here_) {
        StepHandOver& h = handOver();
        std::unique_lock<std::mutex> lock(h.mutex);
        auto idle = [&] { return h.state == StepHandOver::kIdle; };
        if (!idle()) {
            const FetchWait wait = fetchWaitFor(h.lastRun, std::chrono::steady_clock::now() - h.askedAt, h.cores);
            if (wait.sleep.count() > 0) h.changed.wait_for(lock, wait.sleep, idle);
            if (!idle() && wait.spin.count() > 0) {
                lock.unlock();
                spinUntil(wait.spin, idle);
                lock.lock();
            }
        }
        h.changed.wait(lock, idle);
    }
    if (!time_step_method_) {
        PxU32 error = 0;
        if (!physx_scene_->fetchResults(true, &error)) {
            LOG_ERROR(Log::PHYSX, "FetchResults: PhysX had no step to fetch");
        }
        const std::vector<PhysicOnSubstepInterface*> listeners = copyListenersLocked();
        for (PhysicOnSubstepInterface* l : listeners) {
            l->onSubstep(step_time_);
            l->onFetchedResults();
        }
        substep_listeners_.unlock();
        step_end_time_ = nowSeconds();
        last_calculation_time_ = static_cast<float>(step_end_time_ - step_start_time_);
    }
    is_simulating_ = false;
    processContacts();
    processTriggers();
    return true;
}

void PhysicEngine::pauseSimulation(bool pause) {
    if (pause && is_simulating_) FetchResults();
    paused_ = pause;
}

void PhysicEngine::addOnSubstepListener(PhysicOnSubstepInterface* listener) { substep_listeners_.push(listener); }

void PhysicEngine::removeOnSubstepListener(PhysicOnSubstepInterface* listener) {
    auto& list = substep_listeners_.lock();
    list.remove(listener);
    substep_listeners_.unlock();
}

// Contacts and triggers.

void PhysicEngine::OnContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) {
    if (header.flags & (PxContactPairHeaderFlag::eREMOVED_ACTOR_0 | PxContactPairHeaderFlag::eREMOVED_ACTOR_1)) return;
    for (PxU32 i = 0; i < count; ++i) {
        QueuedContact c;
        c.pair = pairs[i];
        if (pairs[i].requiredBufferSize > 0 && pairs[i].contactStream) {
            c.stream = new uint8_t[pairs[i].requiredBufferSize];
            std::memcpy(c.stream, pairs[i].contactStream, pairs[i].requiredBufferSize);
        }
        c.pair.contactStream = c.stream;
        contacts_.push_back(c);
    }
}

void PhysicEngine::OnTrigger(PxTriggerPair* pairs, PxU32 count) {
    for (PxU32 i = 0; i < count; ++i) {
        const PxTriggerPair& p = pairs[i];
        triggers_.push_back(
            QueuedTrigger{(p.flags & PxTriggerPairFlag::eDELETED_SHAPE_TRIGGER) ? nullptr : p.triggerShape,
                          (p.flags & PxTriggerPairFlag::eDELETED_SHAPE_OTHER) ? nullptr : p.otherShape,
                          static_cast<uint32_t>(p.status)});
    }
}

void PhysicEngine::OnContactModify(PxContactModifyPair* const pairs, PxU32 count) {
    for (PxU32 i = 0; i < count; ++i) {
        PhysicContactModify m;
        m.actor0 = pairs[i].actor[0] ? static_cast<PhysicActor*>(pairs[i].actor[0]->userData) : nullptr;
        m.actor1 = pairs[i].actor[1] ? static_cast<PhysicActor*>(pairs[i].actor[1]->userData) : nullptr;
        m.contacts = &pairs[i].contacts;
        if (m.actor0 && m.actor0->getModel() &&
            m.actor0->getModel()->getContactModifyMode() == PhysicModel::CONTACT_MODIFY_ON) {
            m.own_index = 0;
            m.actor0->getModel()->OnModifyContact(m);
        }
        if (m.actor1 && m.actor1->getModel() &&
            m.actor1->getModel()->getContactModifyMode() == PhysicModel::CONTACT_MODIFY_ON) {
            m.own_index = 1;
            m.actor1->getModel()->OnModifyContact(m);
        }
    }
}

void PhysicEngine::processContacts() {
    for (QueuedContact& c : contacts_) {
        PhysicActor* first = getPhysicActorFromShape(c.pair.shapes[0]);
        PhysicActor* second = getPhysicActorFromShape(c.pair.shapes[1]);
        if (first && second) {
            PhysicModel* m0 = first->getModel();
            PhysicModel* m1 = second->getModel();
            PhysicContact contact;
            contact.events = c.pair.events;
            contact.points.swap(points_buffer_);
            contact.points.clear();
            const bool wantPoints = (m0 && m0->getContactReportMode() == PhysicModel::CONTACT_REPORT_POINTS) ||
                                    (m1 && m1->getContactReportMode() == PhysicModel::CONTACT_REPORT_POINTS);
            if (wantPoints) {
                contact.points.resize(c.pair.contactCount);
                contact.points.resize(c.pair.extractContacts(contact.points.data(), c.pair.contactCount));
            }
            // Listeners see the pair from the first actor's side unless a model was told last.
            contact.other_actor = second;
            contact.own_actor = first;
            contact.pair = c.pair;
            if (m0 && m0->getContactReportMode() != PhysicModel::CONTACT_REPORT_NONE) m0->Contact(contact);
            if (m1 && m1->getContactReportMode() != PhysicModel::CONTACT_REPORT_NONE) {
                contact.other_actor = first;
                contact.own_actor = second;
                m1->Contact(contact);
            }
            for (CollisionListener* l : global_collision_listeners_) l->notifyCollide(contact);
            contact.points.swap(points_buffer_);
        }
        delete[] c.stream;
    }
    contacts_.clear();
}

void PhysicEngine::processTriggers() {
    for (const QueuedTrigger& t : triggers_) {
        PxRigidActor* triggerActor = getActorFromShape(t.trigger_shape);
        PxRigidActor* otherActor = getActorFromShape(t.other_shape);
        if (!triggerActor || !otherActor) continue;
        auto* tw = static_cast<PhysicActor*>(triggerActor->userData);
        auto* ow = static_cast<PhysicActor*>(otherActor->userData);
        if (!tw || !ow) continue;
        PhysicTrigger trigger;
        trigger.trigger_shape = t.trigger_shape;
        trigger.other_shape = t.other_shape;
        trigger.status = t.status;
        if (tw->getModel()) tw->getModel()->Triggered(trigger);
        if (ow->getModel() && ow->getModel()->getTriggerReportMode() != PhysicModel::TRIGGER_REPORT_NONE) {
            ow->getModel()->Trigger(trigger);
        }
    }
    triggers_.clear();
}

void PhysicEngine::addGlobalCollisionListener(CollisionListener* listener) {
    if (!listener) return;
    if (std::find(global_collision_listeners_.begin(), global_collision_listeners_.end(), listener) ==
        global_collision_listeners_.end()) {
        global_collision_listeners_.push_back(listener);
    }
}

void PhysicEngine::removeGlobalCollisionListener(CollisionListener* listener) {
    auto& l = global_collision_listeners_;
    l.erase(std::remove(l.begin(), l.end(), listener), l.end());
}
