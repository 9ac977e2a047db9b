// 64 turret laser sights among 1,000 boxes: each sight's frame update (its
// mesh pose, the ray into the physics scene and the beam's placement)
// against 64 of Bullet's closest-hit rayTests over the same rays in a plain
// Bullet world holding the same boxes, each with the mesh-pose product done
// in glm. The goal: the sights' updates per second at least 0.5 times the
// reference's.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <memory>
#include <vector>

#include "Asset/ms3d/M3DBase.h"
#include "BulletBoxGrid.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/gfx/LightScene.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"

namespace {
constexpr int kSide = 10;  // 10 x 10 x 10 boxes
constexpr float kHalf = 0.5f;
constexpr float kTurretLaserSpacing = 3.0f;
constexpr int kLasers = 64;

Point3D turretLaserBoxPosition(int i) {
    return Point3D(static_cast<float>(i % kSide) * kTurretLaserSpacing,
                   static_cast<float>(i / (kSide * kSide)) * kTurretLaserSpacing,
                   static_cast<float>((i / kSide) % kSide) * kTurretLaserSpacing);
}

// Laser i stands before the grid, in line with a column of boxes and turned a little about y, so that most
// rays strike a box somewhere down the rows; its mesh sits 0.5 above the turret.
matrix_t turretPose(int i) {
    const float a = 0.02f * static_cast<float>(i % 8) - 0.07f;
    matrix_t pose;
    pose.setSideways(Point3D(std::cos(a), 0.0f, -std::sin(a)));
    pose.setForward(Point3D(std::sin(a), 0.0f, std::cos(a)));
    pose.setTrans(Point3D(static_cast<float>(i % 8) * kTurretLaserSpacing,
                          static_cast<float>(i / 8) * kTurretLaserSpacing - 0.5f, -8.0f));
    return pose;
}

matrix_t meshOffset() {
    matrix_t m;
    m.setTrans(Point3D(0.0f, 0.5f, 0.0f));
    return m;
}

struct Scene {
    GameEngine* engine = nullptr;
    std::unique_ptr<LightScene> lights;
    physx::PxMaterial* material = nullptr;
    std::vector<ref_ptr<M3DInstance>> models;
    std::vector<ref_ptr<WeaponConfigComponent>> lasers;

    Scene() {
        Log::getInstance().setOutputTargets(0);
        engine = GameEngine::createInstance();
        engine->getPhysicEngine()->createScene("", "");
        lights = std::make_unique<LightScene>();
        material = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.1f);
        for (int i = 0; i < kSide * kSide * kSide; ++i) {
            const Point3D p = turretLaserBoxPosition(i);
            physx::PxRigidStatic* actor =
                PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(physx::PxVec3(p.x, p.y, p.z)));
            actor->createShape(physx::PxBoxGeometry(kHalf, kHalf, kHalf), *material);
            PhysicEngine::getScene()->addActor(*actor);
        }
        ref_ptr<M3DBase> base(new M3DBase());
        M3DMeshDesc desc;
        desc.name = "laser_origin";
        desc.pose = meshOffset();
        base->addMesh(desc);
        for (int i = 0; i < kLasers; ++i) {
            models.emplace_back(new M3DInstance(base));
            lasers.emplace_back(new WeaponConfigComponent());
            lasers.back()->loadLaser("", 0.05f, models.back(), 0, WeaponConfigComponent::AXIS_FORWARD, "");
        }
    }
    ~Scene() {
        lasers.clear();
        models.clear();
        lights.reset();
        if (material) material->release();
        GameEngine::deleteInstance();
    }
};

void BM_TurretLaserUpdatesOf64(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        // The turrets move every frame, so every sight recomputes its mesh pose.
        for (int i = 0; i < kLasers; ++i) {
            scene.models[i]->setPose(turretPose(i));
            scene.lasers[i]->onFrameMove(nullptr);
        }
        benchmark::DoNotOptimize(scene.lasers[0]->getLastLaserLength());
    }
    state.counters["lasers/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLasers, benchmark::Counter::kIsRate);
    int hits = 0;
    for (const ref_ptr<WeaponConfigComponent>& laser : scene.lasers)
        hits += laser->getLastLaserLength() < WeaponConfigComponent::kMissLength;
    state.counters["hits"] = hits;
}
BENCHMARK(BM_TurretLaserUpdatesOf64)->Unit(benchmark::kMicrosecond);

void BM_BulletRayTestsAndGlmPosesOf64(benchmark::State& state) {
    BulletBoxGrid grid(kHalf, kSide * kSide * kSide, turretLaserBoxPosition);
    btCollisionWorld& world = grid.world();
    // Row-vector matrices read as glm's column-major ones multiply in the same order transposed.
    const glm::mat4 offset = glm::make_mat4(meshOffset().m);
    std::vector<glm::mat4> turrets;
    for (int i = 0; i < kLasers; ++i) turrets.push_back(glm::make_mat4(turretPose(i).m));
    for (auto _ : state) {
        for (int i = 0; i < kLasers; ++i) {
            const glm::mat4 mesh = turrets[i] * offset;
            const glm::vec3 origin(mesh[3]), forward = glm::normalize(glm::vec3(mesh[2]));
            const glm::vec3 start = origin + forward * WeaponConfigComponent::kRayStartOffset;
            const glm::vec3 end = start + forward * WeaponConfigComponent::kRayLength;
            const btVector3 from(start.x, start.y, start.z), to(end.x, end.y, end.z);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            world.rayTest(from, to, result);
            benchmark::DoNotOptimize(result.m_closestHitFraction);
        }
    }
    int hits = 0;
    for (int i = 0; i < kLasers; ++i) {
        const glm::mat4 mesh = turrets[i] * offset;
        const glm::vec3 origin(mesh[3]), forward = glm::normalize(glm::vec3(mesh[2]));
        const glm::vec3 start = origin + forward * WeaponConfigComponent::kRayStartOffset;
        const glm::vec3 end = start + forward * WeaponConfigComponent::kRayLength;
        btCollisionWorld::ClosestRayResultCallback result(btVector3(start.x, start.y, start.z),
                                                          btVector3(end.x, end.y, end.z));
        world.rayTest(result.m_rayFromWorld, result.m_rayToWorld, result);
        hits += result.hasHit();
    }
    state.counters["hits"] = hits;
    state.counters["lasers/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLasers, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BulletRayTestsAndGlmPosesOf64)->Unit(benchmark::kMicrosecond);

}  // namespace
