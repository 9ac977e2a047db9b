// Steps of a pile of 1,000 boxes and of 500 spheres, and ray casts, through
// the physics engine and through a plain Bullet world set up alike.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/Thread.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicModel.h"
#include "Kernel/Win32ThreadOS.h"

using namespace physx;

namespace {
constexpr int kSide = 10;  // 10 x 10 x 10 boxes
constexpr float kHalf = 0.5f;
constexpr int kBoxCount = kSide * kSide * kSide;
constexpr int kSphereCount = kSide * kSide * 5;  // 10 x 5 x 10 spheres
constexpr float kRadius = 0.5f;
constexpr float kSphereMass = 1.0f;
constexpr float kPi = 3.14159265358979f;

// A sphere's inertia as the engine's mass helpers work it out (unit inertia
// times volume, scaled to the mass), so both piles start bit for bit alike.
btVector3 engineSphereInertia(float radius, float mass) {
    const float volume = 4.0f / 3.0f * kPi * radius * radius * radius;
    const PxVec3 inertia = (PxVec3(0.4f * radius * radius) + PxVec3(0.0f)) * volume * (mass / volume);
    return btVector3(inertia.x, inertia.y, inertia.z);
}
constexpr float kSpacing = 1.2f;
constexpr float kStepMilliseconds = 1000.0f / 60.0f;
// The engine takes a step in milliseconds and turns it into seconds so: the
// plain world steps by the same float, so both integrate alike.
constexpr float kStepSeconds = kStepMilliseconds * 0.001f;
constexpr int kRaysPerStep = 200;

PxVec3 boxPosition(int i) {
    const int x = i % kSide, z = (i / kSide) % kSide, y = i / (kSide * kSide);
    return PxVec3((static_cast<float>(x) - kSide / 2) * kSpacing, 1.0f + static_cast<float>(y) * kSpacing,
                  (static_cast<float>(z) - kSide / 2) * kSpacing);
}

// The ray of index i: straight down onto the pile's footprint.
void rayOf(int i, PxVec3& from, PxVec3& dir) {
    const float u = static_cast<float>(i % 37) / 37.0f, v = static_cast<float>((i / 37) % 41) / 41.0f;
    from = PxVec3((u - 0.5f) * kSide * kSpacing, 30.0f, (v - 0.5f) * kSide * kSpacing);
    dir = PxVec3(0, -1, 0);
}

using NativeThreads = Win32ThreadOS;

constexpr float kFriction = 0.5f;
constexpr float kRestitution = 0.1f;

// Multiplied values, as Bullet combines them, so both worlds solve the same contacts.
PxMaterial* multiplyingMaterial(float friction, float restitution) {
    PxMaterial* m = PhysicEngine::getSDK()->createMaterial(friction, friction, restitution);
    m->setFrictionCombineMode(PxCombineMode::eMULTIPLY);
    m->setRestitutionCombineMode(PxCombineMode::eMULTIPLY);
    return m;
}

// What a pile is made of.
enum class Pieces { Boxes, Spheres };

class Pile : public PhysicModel {
public:
    Pile(Pieces pieces, const PxMaterial* material) : PhysicModel(PHYT_Dynamic, "Pile") {
        if (pieces == Pieces::Boxes) {
            for (int i = 0; i < kBoxCount; ++i) createBox(boxPosition(i), PxVec3(kHalf), 0, 1.0f, material);
        } else {
            for (int i = 0; i < kSphereCount; ++i)
                createSphere(boxPosition(i), kRadius, 0, 1.0f, kSphereMass, material);
        }
    }
};

struct EngineWorld {
    explicit EngineWorld(Pieces pieces = Pieces::Boxes) {
        Thread::setThreadOSInterface(&threads);
        engine = new PhysicEngine();
        engine->createScene("", "");
        groundMaterial = multiplyingMaterial(1.0f, 1.0f);
        boxMaterial = multiplyingMaterial(kFriction, kRestitution);
        ground = PxCreateStatic(*PhysicEngine::getSDK(), PxTransform(PxVec3(0, -1, 0)), PxBoxGeometry(50, 1, 50),
                                *groundMaterial);
        PhysicEngine::getScene()->addActor(*ground);
        pile = new Pile(pieces, boxMaterial);
    }
    int awakeBodies() const {
        PxScene* scene = PhysicEngine::getScene();
        std::vector<PxActor*> all(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC));
        scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC, all.data(), static_cast<PxU32>(all.size()));
        int awake = 0;
        for (PxActor* a : all) awake += !static_cast<PxRigidDynamic*>(a)->isSleeping();
        return awake;
    }
    double meanHeight() const {
        PxScene* scene = PhysicEngine::getScene();
        std::vector<PxActor*> all(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC));
        scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC, all.data(), static_cast<PxU32>(all.size()));
        double sum = 0.0;
        for (PxActor* a : all) sum += static_cast<PxRigidDynamic*>(a)->getGlobalPose().p.y;
        return sum / static_cast<double>(all.size());
    }
    ~EngineWorld() {
        pile = nullptr;
        ground->release();
        groundMaterial->release();
        boxMaterial->release();
        delete engine;
        Thread::setThreadOSInterface(nullptr);
    }
    NativeThreads threads;
    PhysicEngine* engine;
    PxRigidStatic* ground;
    PxMaterial* groundMaterial;
    PxMaterial* boxMaterial;
    ref_ptr<Pile> pile;
};

struct BulletWorld {
    explicit BulletWorld(Pieces pieces = Pieces::Boxes) {
        world.setGravity(btVector3(0, -15, 0));
        add(new btBoxShape(btVector3(50, 1, 50)), btVector3(0, -1, 0), 0.0f);
        const int count = pieces == Pieces::Boxes ? kBoxCount : kSphereCount;
        for (int i = 0; i < count; ++i) {
            const PxVec3 p = boxPosition(i);
            if (pieces == Pieces::Boxes) {
                add(new btBoxShape(btVector3(kHalf, kHalf, kHalf)), btVector3(p.x, p.y, p.z), 1.0f);
            } else {
                const btVector3 inertia = engineSphereInertia(kRadius, kSphereMass);
                add(new btSphereShape(kRadius), btVector3(p.x, p.y, p.z), kSphereMass, &inertia);
            }
        }
    }
    int awakeBodies() const {
        int awake = 0;
        for (const auto& b : bodies) awake += !b->isStaticObject() && b->isActive();
        return awake;
    }
    double meanHeight() const {
        double sum = 0.0;
        for (size_t i = 1; i < bodies.size(); ++i) sum += bodies[i]->getWorldTransform().getOrigin().y();
        return sum / static_cast<double>(bodies.size() - 1);
    }
    void add(btCollisionShape* shape, const btVector3& p, float mass, const btVector3* given = nullptr) {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
        if (given) inertia = *given;
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(p);
        info.m_friction = mass > 0.0f ? kFriction : 1.0f;
        info.m_restitution = mass > 0.0f ? kRestitution : 1.0f;
        bodies.emplace_back(new btRigidBody(info));
        // The engine's default angular damping of 0.5, as 1 / (1 + dt * d) per step.
        bodies.back()->setDamping(0.0f, 1.0f - std::pow(1.0f + kStepSeconds * 0.5f, -1.0f / kStepSeconds));
        world.addRigidBody(bodies.back().get());
    }
    ~BulletWorld() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};
// Every body of the engine's pile stands exactly where the plain world's
// does: the stand-in adds work around Bullet's step but must not change it.
bool sameEndPositions(const BulletWorld& b) {
    PxScene* scene = PhysicEngine::getScene();
    std::vector<PxActor*> all(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC));
    scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC, all.data(), static_cast<PxU32>(all.size()));
    if (all.size() + 1 != b.bodies.size()) return false;
    for (size_t i = 0; i < all.size(); ++i) {
        const PxTransform pose = static_cast<PxRigidDynamic*>(all[i])->getGlobalPose();
        const btTransform& t = b.bodies[i + 1]->getWorldTransform();
        const btQuaternion q = t.getRotation();
        if (pose.p.x != t.getOrigin().x() || pose.p.y != t.getOrigin().y() || pose.p.z != t.getOrigin().z() ||
            pose.q.x != q.x() || pose.q.y != q.y() || pose.q.z != q.z() || pose.q.w != q.w()) {
            return false;
        }
    }
    return true;
}
}  // namespace

// "awake" counts the bodies still awake after the steps and "height" is their
// mean height: both worlds should agree, and the engine's run stops with an
// error unless every body ends where a plain world stepped as often puts it.
// The CPU column is the whole process's, the physic thread's included, so the
// work is compared apart from the hand-over's waits on a loaded machine.
static void BM_EnginePileSteps(benchmark::State& state, Pieces pieces) {
    EngineWorld w(pieces);
    for (auto _ : state) {
        w.engine->Simulate(kStepMilliseconds, 1);
        w.engine->FetchResults();
    }
    state.counters["awake"] = w.awakeBodies();
    state.counters["height"] = w.meanHeight();
    state.SetItemsProcessed(state.iterations());
    BulletWorld reference(pieces);
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        reference.world.stepSimulation(kStepSeconds, 0, kStepSeconds);
    }
    if (!sameEndPositions(reference)) state.SkipWithError("the end positions differ from plain Bullet's");
}
BENCHMARK_CAPTURE(BM_EnginePileSteps, boxes, Pieces::Boxes)
    ->Iterations(300)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EnginePileSteps, spheres, Pieces::Spheres)
    ->Iterations(300)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

static void BM_BulletPileSteps(benchmark::State& state, Pieces pieces) {
    BulletWorld w(pieces);
    for (auto _ : state) w.world.stepSimulation(kStepSeconds, 0, kStepSeconds);
    state.counters["awake"] = w.awakeBodies();
    state.counters["height"] = w.meanHeight();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_BulletPileSteps, boxes, Pieces::Boxes)
    ->Iterations(300)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BulletPileSteps, spheres, Pieces::Spheres)
    ->Iterations(300)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Both piles stepped in turns of a few steps each, so that whatever else the
// machine runs weighs on both alike: on a shared machine the two separate
// benchmarks above, run seconds apart, can differ by more than the engine's
// own cost. The time is the engine's; "bullet_ms" is the plain world's for a
// step and "speed" the plain world's time over the engine's (1 is as fast);
// "turn_speed" is the median of the turns' own speeds, steadier on a loaded machine.
namespace {
constexpr int kTurns = 30, kStepsPerTurn = 10;
constexpr double kTurnSteps = kTurns * kStepsPerTurn;
struct TurnSeconds {
    double engine = 0.0;
    double bullet = 0.0;
    // Each turn's plain time over the engine's.
    std::vector<double> turnSpeeds;
    // The middle of the turns' speeds: a burst of other work on the machine
    // that slows a few turns of either world moves it little, where it moves
    // the totals' speed by its whole length.
    double medianSpeed() const {
        if (turnSpeeds.empty()) return 0.0;
        std::vector<double> sorted = turnSpeeds;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
    }
};
// Steps both worlds in turns of a few steps each, the engine's first;
// `entering(world)` is told as each world's turn starts (0 the engine's, 1
// the plain one's). The time each world spent stepping.
template <class Entering>
TurnSeconds stepInTurns(EngineWorld& w, BulletWorld& reference, Entering entering) {
    TurnSeconds spent;
    for (int turn = 0; turn < kTurns; ++turn) {
        entering(0);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kStepsPerTurn; ++i) {
            w.engine->Simulate(kStepMilliseconds, 1);
            w.engine->FetchResults();
        }
        const auto middle = std::chrono::steady_clock::now();
        entering(1);
        for (int i = 0; i < kStepsPerTurn; ++i) reference.world.stepSimulation(kStepSeconds, 0, kStepSeconds);
        const auto end = std::chrono::steady_clock::now();
        const double engine = std::chrono::duration<double>(middle - start).count();
        const double bullet = std::chrono::duration<double>(end - middle).count();
        spent.engine += engine;
        spent.bullet += bullet;
        spent.turnSpeeds.push_back(bullet / engine);
    }
    return spent;
}
}  // namespace

static void BM_PileStepsInTurns(benchmark::State& state, Pieces pieces) {
    for (auto _ : state) {
        EngineWorld w(pieces);
        BulletWorld reference(pieces);
        const TurnSeconds spent = stepInTurns(w, reference, [](int) {});
        if (!sameEndPositions(reference)) {
            state.SkipWithError("the end positions differ from plain Bullet's");
            return;
        }
        state.SetIterationTime(spent.engine / kTurnSteps);
        state.counters["bullet_ms"] = spent.bullet * 1e3 / kTurnSteps;
        state.counters["speed"] = spent.bullet / spent.engine;
        state.counters["turn_speed"] = spent.medianSpeed();
    }
}
BENCHMARK_CAPTURE(BM_PileStepsInTurns, boxes, Pieces::Boxes)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PileStepsInTurns, spheres, Pieces::Spheres)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

namespace {
// Time spent in each named pass of a step (Bullet's own and the engine's), by
// world, through Bullet's profile hooks. The engine steps on its physic
// thread and fetches on the benchmark's, so every thread's passes count, each
// thread with its own nesting.
class PassTimes {
public:
    PassTimes() : enter_(btGetCurrentEnterProfileZoneFunc()), leave_(btGetCurrentLeaveProfileZoneFunc()) {
        btSetCustomEnterProfileZoneFunc(enter);
        btSetCustomLeaveProfileZoneFunc(leave);
    }
    ~PassTimes() {
        btSetCustomEnterProfileZoneFunc(enter_);
        btSetCustomLeaveProfileZoneFunc(leave_);
        totals_[0].clear();
        totals_[1].clear();
    }
    PassTimes(const PassTimes&) = delete;
    PassTimes& operator=(const PassTimes&) = delete;
    // The world whose passes are timed from now on: 0 the engine's, 1 the plain one.
    static void timeWorld(int world) { world_ = world; }
    static double seconds(int world, const char* pass) {
        std::lock_guard<std::mutex> lock(totals_mutex_);
        const auto at = totals_[world].find(pass);
        return at == totals_[world].end() ? 0.0 : at->second;
    }

private:
    struct Open {
        const char* pass;
        std::chrono::steady_clock::time_point start;
    };
    static void enter(const char* pass) { open_.push_back(Open{pass, std::chrono::steady_clock::now()}); }
    static void leave() {
        if (open_.empty()) return;
        const Open o = open_.back();
        open_.pop_back();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - o.start).count();
        std::lock_guard<std::mutex> lock(totals_mutex_);
        totals_[world_][o.pass] += seconds;
    }
    btEnterProfileZoneFunc* enter_;
    btLeaveProfileZoneFunc* leave_;
    static inline std::atomic<int> world_ = 0;
    static inline thread_local std::vector<Open> open_;
    static inline std::mutex totals_mutex_;
    static inline std::map<std::string, double> totals_[2];
};
}  // namespace

// The turns above with each pass of a step timed in both worlds: "<pass>" is
// the engine's microseconds a step, "<pass>_bullet" the plain world's. The
// engine's own passes (judgeContacts, collectReports, syncQueryCopies) have
// no counterpart. Timing each pass costs time itself, so the totals here are
// not the turns' figures; they say where the two worlds' steps differ.
static void BM_PilePassesInTurns(benchmark::State& state, Pieces pieces) {
    static const char* const kBulletPasses[] = {
        "internalSingleStepSimulation", "predictUnconstraintMotion",  "updateAabbs",      "calculateOverlappingPairs",
        "dispatchAllCollisionPairs",    "calculateSimulationIslands", "solveConstraints", "integrateTransforms"};
    static const char* const kEnginePasses[] = {"judgeContacts", "collectReports", "syncQueryCopies"};
    for (auto _ : state) {
        EngineWorld w(pieces);
        BulletWorld reference(pieces);
        PassTimes times;
        stepInTurns(w, reference, [](int world) { PassTimes::timeWorld(world); });
        if (!sameEndPositions(reference)) {
            state.SkipWithError("the end positions differ from plain Bullet's");
            return;
        }
        constexpr double kMicrosecondsAStep = 1e6 / kTurnSteps;
        for (const char* pass : kBulletPasses) {
            state.counters[pass] = PassTimes::seconds(0, pass) * kMicrosecondsAStep;
            state.counters[std::string(pass) + "_bullet"] = PassTimes::seconds(1, pass) * kMicrosecondsAStep;
        }
        for (const char* pass : kEnginePasses) state.counters[pass] = PassTimes::seconds(0, pass) * kMicrosecondsAStep;
    }
}
BENCHMARK_CAPTURE(BM_PilePassesInTurns, boxes, Pieces::Boxes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PilePassesInTurns, spheres, Pieces::Spheres)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_EngineRaysDuringStep(benchmark::State& state) {
    EngineWorld w;
    for (int i = 0; i < 60; ++i) {
        w.engine->Simulate(kStepMilliseconds, 1);
        w.engine->FetchResults();
    }
    int i = 0, hits = 0;
    w.engine->Simulate(kStepMilliseconds, 1);
    for (auto _ : state) {
        PxVec3 from, dir;
        rayOf(i, from, dir);
        Point3D hit;
        hits +=
            w.engine->rayCastClosestShape(Point3D(from.x, from.y, from.z), Point3D(dir.x, dir.y, dir.z), 100.0f, hit);
        if (++i % kRaysPerStep == 0) {
            state.PauseTiming();
            w.engine->FetchResults();
            w.engine->Simulate(kStepMilliseconds, 1);
            state.ResumeTiming();
        }
    }
    w.engine->FetchResults();
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineRaysDuringStep)->Iterations(20000)->UseRealTime();

static void BM_BulletRayTest(benchmark::State& state) {
    BulletWorld w;
    for (int i = 0; i < 60; ++i) w.world.stepSimulation(kStepSeconds, 0, kStepSeconds);
    int i = 0, hits = 0;
    for (auto _ : state) {
        PxVec3 from, dir;
        rayOf(i++, from, dir);
        const btVector3 a(from.x, from.y, from.z), b(from.x, from.y - 100.0f, from.z);
        btCollisionWorld::ClosestRayResultCallback cb(a, b);
        w.world.rayTest(a, b, cb);
        hits += cb.hasHit();
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletRayTest)->Iterations(20000)->UseRealTime();

static void BM_EngineEmptyStep(benchmark::State& state) {
    NativeThreads threads;
    Thread::setThreadOSInterface(&threads);
    auto* engine = new PhysicEngine();
    engine->createScene("", "");
    for (auto _ : state) {
        engine->Simulate(kStepMilliseconds, 1);
        engine->FetchResults();
    }
    delete engine;
    Thread::setThreadOSInterface(nullptr);
}
BENCHMARK(BM_EngineEmptyStep)->Iterations(300)->UseRealTime();
