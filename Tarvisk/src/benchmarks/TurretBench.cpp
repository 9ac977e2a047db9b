// 64 turrets with a laser sight each, aimed and updated for one frame (the
// laser casts its ray and places its beam), against the work a plain engine
// would do for the same: 64 of Bullet's closest-hit rayTests plus the
// head-pose product of each turret (mesh pose, local pose, turn) in glm. The
// goal: turrets per second at least 0.5 times the reference's.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <memory>
#include <vector>

#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicModel.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/gfx/LightScene.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"

namespace {

constexpr int kTurrets = 64;
constexpr float kTurretFrameMs = 16.0f;
constexpr float kTurretSpacing = 6.0f;
constexpr float kWallZ = 40.0f;  // every laser ends on the wall ahead

// Lays the turrets out in rows of eight along x. Turret 10 is in column 2, row 1, and stands at
// (12, 1, 6).
Point3D turretPosition(int i) { return Point3D(float(i % 8) * kTurretSpacing, 1.0f, float(i / 8) * kTurretSpacing); }

class WallModel : public PhysicModel {
public:
    WallModel() : PhysicModel(PHYT_Static, "wall") {}
};

// The scene for the turret benchmark: an engine with a physics scene, one wall to hit, and the
// turrets with their models. The constructor builds everything, and the vectors hold references
// for as long as the yard lives.
struct TurretYard {
    GameEngine* engine = nullptr;
    std::unique_ptr<LightScene> lights;
    physx::PxMaterial* material = nullptr;
    ref_ptr<WallModel> wall;
    std::vector<ref_ptr<Turret>> turrets;
    std::vector<ref_ptr<M3DInstance>> models;

    TurretYard() {
        Log::getInstance().setOutputTargets(0);
        engine = GameEngine::createInstance();
        // The physics scene has to exist before the wall's actor can be added to it.
        engine->getPhysicEngine()->createScene("", "");
        lights = std::make_unique<LightScene>();
        material = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.1f);
        physx::PxRigidStatic* actor = PhysicEngine::getSDK()->createRigidStatic(
            physx::PxTransform(physx::PxVec3(4.0f * kTurretSpacing, 0.0f, kWallZ + 60.0f)));
        // PhysX takes half extents. With the centre at z = 100 the near face lies at z = 99, and
        // the wall spans x from -176 to 224, well past the grid's 0 to 42.
        actor->createShape(physx::PxBoxGeometry(200.0f, 50.0f, 1.0f), *material);
        PhysicEngine::getScene()->addActor(*actor);
        wall = new WallModel();
        wall->AddActor(actor, 0, "wall");
        // One mesh base shared by all the instances; it gets its mesh before the first instance is
        // made from it.
        ref_ptr<M3DBase> base(new M3DBase());
        M3DMeshDesc desc;
        desc.name = "laser_origin";
        base->addMesh(desc);
        for (int i = 0; i < kTurrets; ++i) {
            ref_ptr<Turret> turret(new Turret());
            matrix_t pose;
            pose.setTrans(turretPosition(i));
            turret->setPose(pose);
            ref_ptr<M3DInstance> model(new M3DInstance(base));
            // The model gets the turret's own pose, so the laser's mesh starts where the turret
            // stands.
            model->setPose(pose);
            ref_ptr<WeaponConfigComponent> laser(new WeaponConfigComponent());
            laser->loadLaser("", 0.5f, model, 0, WeaponConfigComponent::AXIS_FORWARD, "");
            turret->getCurrentWeapon()->weapon_configs_.push_back(laser);
            turrets.push_back(turret);
            models.push_back(model);
        }
        // Fixes the frame time and runs the timers once, so the engine has a 16 ms frame before
        // any turret is updated.
        engine->setHwFrameTimeOverride(kTurretFrameMs);
        engine->UpdateGameTimers();
    }
};

// Sweeps x between 10 and 30: frame 0 gives 20, frame 157 nearly 30. The aim therefore changes
// from frame to frame, and both benchmarks follow the same path.
Point3D targetAt(int frame) { return Point3D(20.0f + 10.0f * std::sin(0.01f * float(frame)), 2.0f, kWallZ); }

void BM_SixtyFourTurretsWithLasers(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count. The yard is built once, outside the timed loop.
    static TurretYard yard;
    int frame = 0;
    for (auto _ : state) {
        const Point3D target = targetAt(frame++);
        for (const ref_ptr<Turret>& turret : yard.turrets) {
            // The plain difference, not normalized: turret 0 at frame 0 gets (20, 1, 40).
            turret->setShootingDirection(target - turret->getMatrix().getTrans());
            turret->update(kTurretFrameMs);
        }
    }
    state.counters["turrets/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTurrets, benchmark::Counter::kIsRate);
    // The first turret's last beam, a check on the output that the laser really was cast.
    state.counters["beam length"] = yard.turrets[0]->getCurrentWeapon()->weapon_configs_[0]->getLastLaserLength();
}
BENCHMARK(BM_SixtyFourTurretsWithLasers)->Unit(benchmark::kMicrosecond);

void BM_SixtyFourRayTestsAndPoseProducts(benchmark::State& state) {
    // The world uses the three objects declared before it, so they must outlive it; reverse
    // destruction order sees to that.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    // Bullet also takes half extents, so size and position match the yard's wall.
    btBoxShape shape(btVector3(200.0f, 50.0f, 1.0f));
    btCollisionObject object;
    object.setCollisionShape(&shape);
    // Set before the object is added, since the world derives its bounding box from the transform.
    object.setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(4.0f * kTurretSpacing, 0.0f, kWallZ + 60.0f)));
    world.addCollisionObject(&object);
    world.updateAabbs();
    // The local poses are identity but are still multiplied, so the product costs as much as with
    // real ones.
    std::vector<glm::mat4> meshPoses(kTurrets), localPoses(kTurrets, glm::mat4(1.0f));
    for (int i = 0; i < kTurrets; ++i) {
        const Point3D p = turretPosition(i);
        meshPoses[size_t(i)] = glm::translate(glm::mat4(1.0f), glm::vec3(p.x, p.y, p.z));
    }
    int frame = 0;
    for (auto _ : state) {
        const Point3D target = targetAt(frame++);
        for (int i = 0; i < kTurrets; ++i) {
            const Point3D p = turretPosition(i);
            const Point3D d = (target - p).getNormalized();
            // For turret 0 at frame 0 this is atan2 of 20 to 40, about 0.46 rad; normalizing
            // doesn't change the ratio.
            const float turn = std::atan2(d.x, d.z);
            const glm::mat4 pose = meshPoses[size_t(i)] * localPoses[size_t(i)] *
                                   glm::rotate(glm::mat4(1.0f), turn, glm::vec3(0.0f, 0.0f, 1.0f));
            // Without this the compiler could drop the unused product, and the reference would
            // look faster than it is.
            benchmark::DoNotOptimize(pose);
            // A 300 unit ray straight along z, whatever the target. From the first row it starts
            // at z = 4 and meets the wall at 99, a hit fraction of about 0.32.
            const btVector3 from(p.x, p.y, p.z + 4.0f), to(p.x, p.y, p.z + 304.0f);
            // Made anew for each ray, because it keeps the closest fraction found so far and would
            // reject farther hits.
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            world.rayTest(from, to, result);
            benchmark::DoNotOptimize(result.m_closestHitFraction);
        }
    }
    state.counters["turrets/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTurrets, benchmark::Counter::kIsRate);
    // The object and its shape are destroyed before the world, so the world must let go of them
    // first.
    world.removeCollisionObject(&object);
}
BENCHMARK(BM_SixtyFourRayTestsAndPoseProducts)->Unit(benchmark::kMicrosecond);

}  // namespace
