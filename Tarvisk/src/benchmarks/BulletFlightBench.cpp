// 2,000 bullets in flight among 1,000 boxes: one weapon-manager frame (each
// bullet's step and its ray) against Bullet's closest-hit rayTest over the
// same 2,000 segments in a plain Bullet world holding the same boxes. The
// goal: the bullets' rays per second at least 0.7 times Bullet's.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "BulletBoxGrid.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicModel.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

namespace {
constexpr int kSide = 10;  // 10 x 10 x 10 boxes
constexpr float kHalf = 0.5f;
constexpr float kSpacing = 3.0f;
constexpr int kBullets = 2000;
constexpr float kFrameMs = 16.0f;
constexpr float kSpeed = 60.0f;  // a frame's segment is about 1 unit: most rays pass between the boxes

Point3D boxPosition(int i) {
    return Point3D(static_cast<float>(i % kSide) * kSpacing, static_cast<float>(i / (kSide * kSide)) * kSpacing,
                   static_cast<float>((i / kSide) % kSide) * kSpacing);
}

// Bullet i starts in the gaps of the box grid and flies slowly along x, y or z in turn.
void bulletOf(int i, Point3D& start, Point3D& direction) {
    const float gap = kSpacing * 0.5f;
    start = Point3D(static_cast<float>(i % 9) * kSpacing + gap, static_cast<float>((i / 9) % 9) * kSpacing + gap,
                    static_cast<float>((i / 81) % 9) * kSpacing + gap);
    direction = Point3D(i % 3 == 0 ? 1.0f : 0.0f, i % 3 == 1 ? 1.0f : 0.0f, i % 3 == 2 ? 1.0f : 0.0f);
}

class BoxModel : public PhysicModel {
public:
    BoxModel() : PhysicModel(PHYT_Dynamic, "box") {}
};

struct Scene {
    GameEngine* engine = nullptr;
    ref_ptr<WeaponManager> manager;
    ref_ptr<WeaponInstance> gun;
    std::vector<ref_ptr<BoxModel>> boxes;
    physx::PxMaterial* material = nullptr;

    Scene() {
        Log::getInstance().setOutputTargets(0);
        engine = GameEngine::createInstance();
        engine->getPhysicEngine()->createScene("", "");
        material = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.1f);
        for (int i = 0; i < kSide * kSide * kSide; ++i) {
            const Point3D p = boxPosition(i);
            physx::PxRigidStatic* actor =
                PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(physx::PxVec3(p.x, p.y, p.z)));
            actor->createShape(physx::PxBoxGeometry(kHalf, kHalf, kHalf), *material);
            PhysicEngine::getScene()->addActor(*actor);
            boxes.emplace_back(new BoxModel());
            boxes.back()->AddActor(actor, 0, "box");
        }
        manager = ref_ptr<WeaponManager>(new WeaponManager());
        gun = manager->createNewWeapon("bench gun");
        gun->getWeaponType()->bullet_.BulletVelocity = kSpeed;
        gun->getWeaponType()->bullet_.BulletLifetime = 1.0e9f;
        for (int i = 0; i < kBullets; ++i) {
            Point3D start, direction;
            bulletOf(i, start, direction);
            gun->emitBulletExternal(start, direction, nullptr);
        }
        engine->setHwFrameTimeOverride(kFrameMs);
        engine->UpdateGameTimers();
    }
    // The engine goes with the scene, so the benchmarks after this one make their own.
    ~Scene() {
        gun->clearBullets();
        gun = ref_ptr<WeaponInstance>();
        manager = ref_ptr<WeaponManager>();
        boxes.clear();
        material->release();
        GameEngine::deleteInstance();
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
};

void BM_WeaponManagerFrameOf2000Bullets(benchmark::State& state) {
    Scene scene;
    std::vector<Point3D> starts(kBullets), directions(kBullets);
    for (int i = 0; i < kBullets; ++i) bulletOf(i, starts[i], directions[i]);
    for (auto _ : state) {
        // Every frame flies the same segments as the reference's rays (the reset is timed with it).
        const std::vector<ref_ptr<Bullet>>& bullets = scene.gun->getBullets();
        for (size_t i = 0; i < bullets.size(); ++i) bullets[i]->setPosition(starts[i]);
        scene.manager->frameMove(kFrameMs);
    }
    state.counters["rays/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBullets, benchmark::Counter::kIsRate);
    state.counters["in flight"] = static_cast<double>(scene.gun->getBullets().size());
}
BENCHMARK(BM_WeaponManagerFrameOf2000Bullets)->Unit(benchmark::kMicrosecond);

void BM_BulletRayTestOver2000Segments(benchmark::State& state) {
    BulletBoxGrid grid(kHalf, kSide * kSide * kSide, boxPosition);
    btCollisionWorld& world = grid.world();
    std::vector<btVector3> from(kBullets), to(kBullets);
    for (int i = 0; i < kBullets; ++i) {
        Point3D start, direction;
        bulletOf(i, start, direction);
        const Point3D end = start + direction * (kSpeed * kFrameMs * 0.001f);
        from[i] = btVector3(start.x, start.y, start.z);
        to[i] = btVector3(end.x, end.y, end.z);
    }
    for (auto _ : state) {
        for (int i = 0; i < kBullets; ++i) {
            btCollisionWorld::ClosestRayResultCallback result(from[i], to[i]);
            world.rayTest(from[i], to[i], result);
            benchmark::DoNotOptimize(result.m_closestHitFraction);
        }
    }
    state.counters["rays/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBullets, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BulletRayTestOver2000Segments)->Unit(benchmark::kMicrosecond);

}  // namespace
