// Steps of a pile of 1,000 boxes and ray casts, through the physics engine
// and through a plain Bullet world set up alike.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <windows.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Core/Kernel/Thread.h"
#include "Core/Physic/PhysicEngine.h"
#include "Core/Physic/PhysicModel.h"

using namespace physx;

namespace {
constexpr int kSide = 10;  // 10 x 10 x 10 boxes
constexpr float kHalf = 0.5f;
constexpr float kSpacing = 1.2f;
constexpr float kStepSeconds = 1.0f / 60.0f;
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

class NativeThreads final : public ThreadOSInterface {
public:
    HANDLE createThread(LPSECURITY_ATTRIBUTES a, SIZE_T s, LPTHREAD_START_ROUTINE f, LPVOID p, DWORD fl,
                        LPDWORD id) override {
        return CreateThread(a, s, f, p, fl, id);
    }
    void sleep(DWORD ms) override { Sleep(ms); }
    BOOL setThreadPriority(HANDLE t, int p) override { return SetThreadPriority(t, p); }
    void exitThread(DWORD c) override { ExitThread(c); }
    DWORD tlsAlloc() override { return TlsAlloc(); }
    BOOL tlsFree(DWORD i) override { return TlsFree(i); }
    LPVOID tlsGetValue(DWORD i) override { return TlsGetValue(i); }
    BOOL tlsSetValue(DWORD i, LPVOID v) override { return TlsSetValue(i, v); }
    void reserved(DWORD) override {}
};

constexpr float kFriction = 0.5f;
constexpr float kRestitution = 0.1f;

// Multiplied values, as Bullet combines them, so both worlds solve the same contacts.
PxMaterial* multiplyingMaterial(float friction, float restitution) {
    PxMaterial* m = PhysicEngine::getSDK()->createMaterial(friction, friction, restitution);
    m->setFrictionCombineMode(PxCombineMode::eMULTIPLY);
    m->setRestitutionCombineMode(PxCombineMode::eMULTIPLY);
    return m;
}

class Pile : public PhysicModel {
public:
    explicit Pile(const PxMaterial* material) : PhysicModel(PHYT_Dynamic, "Pile") {
        for (int i = 0; i < kSide * kSide * kSide; ++i) createBox(boxPosition(i), PxVec3(kHalf), 0, 1.0f, material);
    }
};

struct EngineWorld {
    EngineWorld() {
        Thread::setThreadOSInterface(&threads);
        engine = new PhysicEngine();
        engine->createScene("", "");
        groundMaterial = multiplyingMaterial(1.0f, 1.0f);
        boxMaterial = multiplyingMaterial(kFriction, kRestitution);
        ground = PxCreateStatic(*PhysicEngine::getSDK(), PxTransform(PxVec3(0, -1, 0)), PxBoxGeometry(50, 1, 50),
                                *groundMaterial);
        PhysicEngine::getScene()->addActor(*ground);
        pile = new Pile(boxMaterial);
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
    BulletWorld() {
        world.setGravity(btVector3(0, -15, 0));
        add(new btBoxShape(btVector3(50, 1, 50)), btVector3(0, -1, 0), 0.0f);
        for (int i = 0; i < kSide * kSide * kSide; ++i) {
            const PxVec3 p = boxPosition(i);
            add(new btBoxShape(btVector3(kHalf, kHalf, kHalf)), btVector3(p.x, p.y, p.z), 1.0f);
        }
    }
    void add(btCollisionShape* shape, const btVector3& p, float mass) {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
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
}  // namespace

static void BM_EnginePileSteps(benchmark::State& state) {
    EngineWorld w;
    for (auto _ : state) {
        w.engine->Simulate(kStepSeconds * 1000.0f, 1);
        w.engine->FetchResults();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnginePileSteps)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_BulletPileSteps(benchmark::State& state) {
    BulletWorld w;
    for (auto _ : state) w.world.stepSimulation(kStepSeconds, 0, kStepSeconds);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletPileSteps)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_EngineRaysDuringStep(benchmark::State& state) {
    EngineWorld w;
    for (int i = 0; i < 60; ++i) {
        w.engine->Simulate(kStepSeconds * 1000.0f, 1);
        w.engine->FetchResults();
    }
    int i = 0, hits = 0;
    w.engine->Simulate(kStepSeconds * 1000.0f, 1);
    for (auto _ : state) {
        PxVec3 from, dir;
        rayOf(i, from, dir);
        Point3D hit;
        hits +=
            w.engine->rayCastClosestShape(Point3D(from.x, from.y, from.z), Point3D(dir.x, dir.y, dir.z), 100.0f, hit);
        if (++i % kRaysPerStep == 0) {
            state.PauseTiming();
            w.engine->FetchResults();
            w.engine->Simulate(kStepSeconds * 1000.0f, 1);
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
        engine->Simulate(kStepSeconds * 1000.0f, 1);
        engine->FetchResults();
    }
    delete engine;
    Thread::setThreadOSInterface(nullptr);
}
BENCHMARK(BM_EngineEmptyStep)->Iterations(300)->UseRealTime();
