// The world of eight armed player cars the car benchmarks drive: a headless
// engine on a fixed frame time with a physics scene, a ground plane, the
// vehicle manager, the weapon manager and eight AI drivers in a row, each
// with a car on full throttle. Everything is undone when it goes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Vehicle/tests/ReferenceDevice.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/gfx/LightScene.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

namespace armed_cars {
constexpr int kCars = 8;
// Gun g aims at car g + 1, so this must stay below kCars for all the guns to fire.
constexpr int kFiring = 2;
constexpr float kFrameMs = 1000.0f / 60.0f;
// Each substep is about 4.17 ms, a quarter of the frame.
constexpr int kSubsteps = 4;
constexpr float kSpacing = 6.0f;
// carFile() writes the same mass as text, so a change here must be made there too.
constexpr float kMass = 1500.0f;
inline const std::filesystem::path kMedia = std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk" / "media";

// A box of 1.8 x 0.5 x 4 as OBJ text. The bits of i choose the signs of x, y and z: i = 5 gives
// (0.9, -0.25, 2), which is vertex 6, as OBJ counts from 1.
inline std::string hullObj() {
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += "v " + std::string(i & 1 ? "0.9" : "-0.9") + (i & 2 ? " 0.25 " : " -0.25 ") + (i & 4 ? "2" : "-2") + "\n";
    // Two triangles for each of the six sides, wound so that their normals point outward.
    return s +
           "f 1 3 2\nf 2 3 4\nf 5 6 7\nf 6 8 7\nf 1 2 5\nf 2 6 5\nf 3 7 4\nf 4 7 8\nf 1 5 3\nf 3 5 7\n"
           "f 2 4 6\nf 4 8 6\n";
}

inline std::string carFile() {
    std::string car =
        "chassis_actor_desc\n{\ncollision_mass=1500.0\ncollision_model_path=\"hull.obj\"\n}\n"
        "initial_health=1.0e9\n";
    // Odd wheels sit at positive x and the first two at the front: wheel 2 is at (-0.8, -0.3,
    // -1.35). The ray-cast vehicles use the same x and z.
    for (int i = 0; i < 4; ++i) {
        car += "wheel[" + std::to_string(i) + "]\n{\nradius=0.35\nwheel_width=0.25\nspring_max_compression=0.3\n" +
               "initial_position=(" + (i % 2 ? "0.8" : "-0.8") + ",-0.3," + (i < 2 ? "1.35" : "-1.35") + ")\n}\n";
    }
    return car;
}

// Holds one engine instance and a folder named after the process, so let one scene go before
// making the next in the same process.
struct ArmedCars {
    ArmedCars() {
        namespace fs = std::filesystem;
        Log::getInstance().setOutputTargets(0);
        folder = fs::temp_directory_path() / ("armed_cars_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder / "materials");
        // copy_file fails on an existing target, so the destructor's removal of the folder matters
        // to the next scene.
        fs::copy_file(kMedia / "materials" / "physic_materials.xml", folder / "materials" / "physic_materials.xml");
        fs::copy_file(kMedia / "collision_groups.xml", folder / "collision_groups.xml");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the engine looks for it.
        std::ofstream(folder / "hull.obj") << hullObj();
        std::ofstream(folder / "car.vehicle") << carFile();
        engine = GameEngine::createInstance();
        renderer = vehicle_test::startReferenceRenderer();
        // The paths starting with "media:/" below are meant to be found in this folder.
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
        // Set before the first timer update, so no frame takes its length from the real clock.
        engine->setHwFrameTimeOverride(kFrameMs);
        engine->UpdateGameTimers();
        // The box geometry takes half extents, so the top lies at -1.7 + 1 = -0.7. A wheel's
        // lowest point starts at -0.3 - 0.35 = -0.65, just above it.
        ground = physx::PxCreateStatic(*PhysicEngine::getSDK(), physx::PxTransform(physx::PxVec3(0, -1.7f, 0)),
                                       physx::PxBoxGeometry(500, 1, 500),
                                       *engine->getPhysicEngine()->getDefaultMaterial()->getPxMaterial());
        PhysicEngine::getScene()->addActor(*ground);
        for (int c = 0; c < kCars; ++c) {
            GamePlayerDescription d;
            d.controller_type = GamePlayerDescription::CT_AI;
            d.player_class = GamePlayerDescription::PC_DRIVER;
            // Drivers get 100 to 107 and shooters 200 and 201, so no two players share an id.
            d.player_id.guid_ = 100 + c;
            d.team_id = static_cast<uint16_t>(c);
            ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(d));
            driver->setPlayerManager(players.get());
            players->addPlayer(ref_ptr<GamePlayer>(driver.get()));
            // A car that fails to load leaves drivers shorter and shifts the later ones down;
            // callers should compare its size with kCars.
            if (!driver->createVehicle("media:/car.vehicle", VehicleLoadingConfig(), "ai", 0)) continue;
            matrix_t at;
            at.setTrans(Point3D(kSpacing * c, 0.0f, 0.0f));
            driver->getCar()->setActorPose(at);
            // Given once; frame() does not renew it.
            driver->getCar()->getPhysicModel()->setMotorInput(1.0f);
            drivers.push_back(driver);
        }
        for (int g = 0; g < kFiring; ++g) {
            GamePlayerDescription d;
            d.controller_type = GamePlayerDescription::CT_AI;
            d.player_class = GamePlayerDescription::PC_SHOOTER;
            d.player_id.guid_ = 200 + g;
            // The shooter shares the team of the car it fires from, and its target, the next car,
            // is on another team.
            d.team_id = static_cast<uint16_t>(g);
            shooters.push_back(ref_ptr<KestruneTurretGamePlayer>(new KestruneTurretGamePlayer(d)));
            players->addPlayer(ref_ptr<GamePlayer>(shooters.back().get()));
            guns.push_back(weapons->createNewWeapon("GATLING" + std::to_string(g)));
            // One frame's flight is 200 * 16.67 / 1000, about 3.33 units, the length the Bullet
            // run gives its rays along x.
            guns.back()->getWeaponType()->bullet_.BulletVelocity = 200.0f;
            guns.back()->getWeaponType()->bullet_.BulletLifetime = 1000.0f;
        }
    }
    ~ArmedCars() {
        // frame() leaves a step running, and PhysX does not allow actors to be removed until its
        // results are fetched.
        if (PhysicEngine::isSimulating()) engine->getPhysicEngine()->FetchResults();
        // The bullets go while their shooters and the weapon manager still exist.
        for (const ref_ptr<WeaponInstance>& gun : guns) gun->clearBullets();
        guns.clear();
        // The vehicle models are taken out before the drivers are let go, with the engine still
        // up.
        for (ref_ptr<KestruneVehiclePlayer>& driver : drivers)
            if (driver->getCar()) driver->getCar()->removeVehicleModel();
        drivers.clear();
        shooters.clear();
        players = ref_ptr<KestrunePlayerManager>();
        weapons = ref_ptr<WeaponManager>();
        // Released by hand, and before the engine that provides the physics goes.
        ground->release();
        delete vehicles;
        delete lights;
        meshes = ref_ptr<M3DScene>();
        destroyCollisionMeshCache();
        // The engine goes after the objects built on it, and the renderer is stopped only after
        // the engine.
        GameEngine::deleteInstance();
        vehicle_test::stopReferenceRenderer(renderer);
        std::filesystem::remove_all(folder);
    }
    // Each firing car's gun shoots one bullet from its roof at the next car.
    void frame() {
        PhysicEngine* physics = engine->getPhysicEngine();
        engine->UpdateGameTimers();
        // Ends the step the previous frame started; on the first frame none is running. The wait
        // for that step thus counts in this frame's time.
        if (PhysicEngine::isSimulating()) physics->FetchResults();
        // The bound on g + 1 ensures that the gun has both a car to fire from and a neighbour to
        // aim at.
        for (size_t g = 0; firing && g < guns.size() && g + 1 < drivers.size(); ++g) {
            const Point3D from = drivers[g]->getCar()->getPose().getTrans() + Point3D(0.0f, 1.5f, 0.0f);
            // An offset, not a point, until normalized: for level cars 6 apart it is (6, -1.5, 0),
            // giving a direction of about (0.97, -0.24, 0).
            Point3D to = drivers[g + 1]->getCar()->getPose().getTrans() - from;
            to.normalize();
            guns[g]->emitBulletExternal(from, to, shooters[g].get());
        }
        physics->FrameMove();
        vehicles->frameMoveWithTime(kFrameMs);
        weapons->frameMove(kFrameMs);
        // Adds the bullets still held after the move, so one that flies for ten frames counts ten
        // times.
        for (const ref_ptr<WeaponInstance>& gun : guns) rays += static_cast<double>(gun->getBullets().size());
        // Comes last: the work on the scene above needs the span between fetching one step and
        // starting the next.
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
    // Holds only drivers whose car was created; players also keeps those whose car failed.
    std::vector<ref_ptr<KestruneVehiclePlayer>> drivers;
    // Parallel to guns: shooter g is passed as the one who fires gun g.
    std::vector<ref_ptr<KestruneTurretGamePlayer>> shooters;
    std::vector<ref_ptr<WeaponInstance>> guns;
    // A total over all frames; divide by the number of frames for rays per frame.
    double rays = 0.0;
    // Off: the guns hold their fire and a frame is the cars' own.
    bool firing = true;
};

// The reference: eight ray-cast vehicles, wheels driven, and the bullets' rays cast across the row of cars.

}  // namespace armed_cars
