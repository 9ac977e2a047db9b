// Eight armed player cars at 60 frames a second with 4 substeps, two of them
// firing a gatling at a neighbour every frame, through the game's car, vehicle
// manager, weapon manager and physics engine; against eight Bullet ray-cast
// vehicles in a plain Bullet world stepped alike that also casts as many rays
// as the guns' bullets did. The goal: at least 0.45 times Bullet's frames per second.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../../Engine/Core/Physic/Vehicle/tests/ReferenceDevice.h"
#include "Asset/src/CollisionMesh.h"
#include "Asset/src/ms3d/M3DScene.h"
#include "Core/Kernel/Log.h"
#include "Core/Physic/PhysicEngine.h"
#include "Core/Physic/Vehicle/VehicleManager.h"
#include "Core/Physic/Vehicle/VehiclePhysicModel.h"
#include "Engine/GameEngine.h"
#include "Engine/gfx/LightScene.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

namespace {
constexpr int kCars = 8;
constexpr int kFiring = 2;
constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
constexpr float kSpacing = 6.0f;
constexpr float kMass = 1500.0f;
const std::filesystem::path kMedia = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "media";

// The rays the engine's bullets cast per frame, handed to the Bullet run that follows.
double g_rays_per_frame = 0.0;

std::string hullObj() {
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += "v " + std::string(i & 1 ? "0.9" : "-0.9") + (i & 2 ? " 0.25 " : " -0.25 ") + (i & 4 ? "2" : "-2") + "\n";
    return s +
           "f 1 3 2\nf 2 3 4\nf 5 6 7\nf 6 8 7\nf 1 2 5\nf 2 6 5\nf 3 7 4\nf 4 7 8\nf 1 5 3\nf 3 5 7\n"
           "f 2 4 6\nf 4 8 6\n";
}

std::string carFile() {
    std::string car =
        "chassis_actor_desc\n{\ncollision_mass=1500.0\ncollision_model_path=\"hull.obj\"\n}\n"
        "initial_health=1.0e9\n";
    for (int i = 0; i < 4; ++i) {
        car += "wheel[" + std::to_string(i) + "]\n{\nradius=0.35\nwheel_width=0.25\nspring_max_compression=0.3\n" +
               "initial_position=(" + (i % 2 ? "0.8" : "-0.8") + ",-0.3," + (i < 2 ? "1.35" : "-1.35") + ")\n}\n";
    }
    return car;
}

struct ArmedCars {
    ArmedCars() {
        namespace fs = std::filesystem;
        Log::getInstance().setOutputTargets(0);
        folder = fs::temp_directory_path() / ("armed_cars_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder / "materials");
        fs::copy_file(kMedia / "materials" / "physic_materials.xml", folder / "materials" / "physic_materials.xml");
        fs::copy_file(kMedia / "collision_groups.xml", folder / "collision_groups.xml");
        std::ofstream(folder / "hull.obj") << hullObj();
        std::ofstream(folder / "car.vehicle") << carFile();
        engine = GameEngine::createInstance();
        renderer = vehicle_test::startReferenceRenderer();
        engine->addMediaPath(folder.string() + "/");
        engine->getPhysicEngine()->createScene("media:/materials/physic_materials.xml", "media:/collision_groups.xml");
        engine->getPhysicEngine()->setTimeStepMethod(true);
        createCollisionMeshCache();
        meshes = new M3DScene();
        lights = new LightScene();
        vehicles = new VehicleManager();
        vehicles->Init("");
        weapons = ref_ptr<WeaponManager>(new WeaponManager());
        players = ref_ptr<KestrunePlayerManager>(new KestrunePlayerManager());
        engine->setHwFrameTimeOverride(kFrameMs);
        engine->UpdateGameTimers();
        ground = physx::PxCreateStatic(*PhysicEngine::getSDK(), physx::PxTransform(physx::PxVec3(0, -1.7f, 0)),
                                       physx::PxBoxGeometry(500, 1, 500),
                                       *engine->getPhysicEngine()->getDefaultMaterial()->getPxMaterial());
        PhysicEngine::getScene()->addActor(*ground);
        for (int c = 0; c < kCars; ++c) {
            GamePlayerDescription d;
            d.controller_type_ = GamePlayerDescription::CT_AI;
            d.player_class_ = GamePlayerDescription::PC_DRIVER;
            d.player_id_.guid_ = 100 + c;
            d.team_id_ = static_cast<uint16_t>(c);
            ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(d));
            driver->setPlayerManager(players.get());
            players->addPlayer(ref_ptr<GamePlayer>(driver.get()));
            if (!driver->createVehicle("media:/car.vehicle", VehicleLoadingConfig(), "ai", 0)) continue;
            matrix_t at;
            at.setTrans(Point3D(kSpacing * c, 0.0f, 0.0f));
            driver->getCar()->setActorPose(at);
            driver->getCar()->getPhysicModel()->setMotorInput(1.0f);
            drivers.push_back(driver);
        }
        for (int g = 0; g < kFiring; ++g) {
            GamePlayerDescription d;
            d.controller_type_ = GamePlayerDescription::CT_AI;
            d.player_class_ = GamePlayerDescription::PC_SHOOTER;
            d.player_id_.guid_ = 200 + g;
            d.team_id_ = static_cast<uint16_t>(g);
            shooters.push_back(ref_ptr<KestruneTurretGamePlayer>(new KestruneTurretGamePlayer(d)));
            players->addPlayer(ref_ptr<GamePlayer>(shooters.back().get()));
            guns.push_back(weapons->createNewWeapon("GATLING" + std::to_string(g)));
            guns.back()->getWeaponType()->bullet_.BulletVelocity = 200.0f;
            guns.back()->getWeaponType()->bullet_.BulletLifetime = 1000.0f;
        }
    }
    ~ArmedCars() {
        if (PhysicEngine::isSimulating()) engine->getPhysicEngine()->FetchResults();
        for (const ref_ptr<WeaponInstance>& gun : guns) gun->clearBullets();
        guns.clear();
        for (ref_ptr<KestruneVehiclePlayer>& driver : drivers)
            if (driver->getCar()) driver->getCar()->removeVehicleModel();
        drivers.clear();
        shooters.clear();
        players = ref_ptr<KestrunePlayerManager>();
        weapons = ref_ptr<WeaponManager>();
        ground->release();
        delete vehicles;
        delete lights;
        meshes = ref_ptr<M3DScene>();
        destroyCollisionMeshCache();
        GameEngine::deleteInstance();
        vehicle_test::stopReferenceRenderer(renderer);
        std::filesystem::remove_all(folder);
    }
    // Each firing car's gun shoots one bullet from its roof at the next car.
    void frame() {
        PhysicEngine* physics = engine->getPhysicEngine();
        engine->UpdateGameTimers();
        if (PhysicEngine::isSimulating()) physics->FetchResults();
        for (size_t g = 0; g < guns.size() && g + 1 < drivers.size(); ++g) {
            const Point3D from = drivers[g]->getCar()->getPose().getTrans() + Point3D(0.0f, 1.5f, 0.0f);
            Point3D to = drivers[g + 1]->getCar()->getPose().getTrans() - from;
            to.normalize();
            guns[g]->emitBulletExternal(from, to, shooters[g].get());
        }
        physics->FrameMove();
        vehicles->frameMoveWithTime(kFrameMs);
        weapons->frameMove(kFrameMs);
        for (const ref_ptr<WeaponInstance>& gun : guns) rays += static_cast<double>(gun->getBullets().size());
        physics->Simulate(kFrameMs, kSubsteps);
    }

    std::filesystem::path folder;
    GameEngine* engine = nullptr;
    RendererXBox* renderer = nullptr;
    ref_ptr<M3DScene> meshes;
    LightScene* lights = nullptr;
    VehicleManager* vehicles = nullptr;
    ref_ptr<WeaponManager> weapons;
    ref_ptr<KestrunePlayerManager> players;
    physx::PxRigidStatic* ground = nullptr;
    std::vector<ref_ptr<KestruneVehiclePlayer>> drivers;
    std::vector<ref_ptr<KestruneTurretGamePlayer>> shooters;
    std::vector<ref_ptr<WeaponInstance>> guns;
    double rays = 0.0;
};

// The reference: eight ray-cast vehicles, wheels driven, and the bullets' rays cast across the row of cars.
struct RaycastCars {
    RaycastCars() {
        world.setGravity(btVector3(0, -9.81f, 0));
        ground = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &plane));
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.7f, 0)));
        world.addRigidBody(ground.get());
        btVector3 inertia;
        hull.calculateLocalInertia(kMass, inertia);
        btRaycastVehicle::btVehicleTuning tuning;
        tuning.m_suspensionStiffness = 35000.0f / kMass;
        tuning.m_maxSuspensionForce = 1e6f;
        for (int c = 0; c < kCars; ++c) {
            btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &hull, inertia);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(kSpacing * c, 0, 0));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(bodies.back().get());
            cars.push_back(std::make_unique<btRaycastVehicle>(tuning, bodies.back().get(), &raycaster));
            cars.back()->setCoordinateSystem(0, 1, 2);
            for (int i = 0; i < 4; ++i) {
                const btVector3 at(i % 2 ? 0.8f : -0.8f, 0.0f, i < 2 ? 1.35f : -1.35f);
                cars.back()->addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.4f, 0.35f, tuning, i < 2);
                cars.back()->applyEngineForce(3000.0f, i);
            }
            world.addAction(cars.back().get());
        }
    }
    ~RaycastCars() {
        for (auto& car : cars) world.removeAction(car.get());
        for (auto& body : bodies) world.removeRigidBody(body.get());
        world.removeRigidBody(ground.get());
    }
    void frame(int rays) {
        world.stepSimulation(kFrameMs / 1000.0f, kSubsteps, kFrameMs / 1000.0f / kSubsteps);
        for (int r = 0; r < rays; ++r) {
            const btVector3 from(kSpacing * (r % kFiring), 1.5f, static_cast<float>(r % 7) * 0.1f);
            const btVector3 to = from + btVector3(200.0f * kFrameMs / 1000.0f, -0.2f, 0.0f);
            btCollisionWorld::ClosestRayResultCallback hit(from, to);
            world.rayTest(from, to, hit);
            benchmark::DoNotOptimize(hit.m_closestHitFraction);
        }
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btDefaultVehicleRaycaster raycaster{&world};
    btStaticPlaneShape plane{btVector3(0, 1, 0), 0.0f};
    btBoxShape hull{btVector3(0.9f, 0.25f, 2.0f)};
    std::unique_ptr<btRigidBody> ground;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btRaycastVehicle>> cars;
};

void BM_EightArmedCarsTwoFiring(benchmark::State& state) {
    ArmedCars scene;
    state.counters["cars"] = static_cast<double>(scene.drivers.size());
    for (auto _ : state) scene.frame();
    g_rays_per_frame = scene.rays / static_cast<double>(state.iterations());
    state.counters["rays/frame"] = g_rays_per_frame;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EightArmedCarsTwoFiring)->Iterations(600)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EightRaycastVehiclesAsManyRays(benchmark::State& state) {
    RaycastCars scene;
    const int rays = static_cast<int>(g_rays_per_frame + 0.5);
    state.counters["rays/frame"] = rays;
    for (auto _ : state) scene.frame(rays);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EightRaycastVehiclesAsManyRays)->Iterations(600)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
