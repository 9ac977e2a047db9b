// Eight cars at 60 frames a second with 4 substeps, driven through the physics
// engine and the vehicle manager, against eight Bullet ray-cast vehicles in a
// plain Bullet world stepped alike.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Asset/ms3d/M3DScene.h"
#include "../tests/ReferenceDevice.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/VehiclePhysicModel.h"

using namespace physx;

namespace {
constexpr int kCars = 8;
constexpr float kVehicleFrameMs = 1000.0f / 60.0f;
constexpr int kVehicleSubsteps = 4;
constexpr float kMass = 1500.0f;
constexpr float kRadius = 0.35f;
constexpr float kSpring = 35000.0f;
constexpr float kDamper = 4500.0f;
constexpr float kVehicleGravity = 15.0f;
constexpr float kVehicleSpacing = 6.0f;

// Wheels 0 and 1 sit at z = 1.35 and wheels 2 and 3 at z = -1.35, even numbers at negative x.
// Wheel 2, for one, is at (-0.8, -0.3, -1.35). Both worlds take their wheels from here, and
// BulletCars' i < 2 test for front wheels relies on this order.
PxVec3 wheelAt(int i) { return PxVec3(i % 2 == 0 ? -0.8f : 0.8f, -0.3f, i < 2 ? 1.35f : -1.35f); }

struct EngineCars {
    // The order matters: file mappings and device exist before the hull is read, and the scene and
    // ground before the cars are loaded into them.
    EngineCars() {
        Thread::setThreadOSInterface(&threads);
        char pattern[] = "/tmp/vehicle_bench_XXXXXX";
        folder = mkdtemp(pattern);
        // The corners span 0.9, 0.25 and 2 either side of the origin, the half extents of
        // BulletCars' box; change the two together.
        std::ofstream(folder + "/hull.obj") << "v -0.9 -0.25 -2\nv 0.9 -0.25 -2\nv -0.9 0.25 -2\nv 0.9 0.25 -2\n"
                                               "v -0.9 -0.25 2\nv 0.9 -0.25 2\nv -0.9 0.25 2\nv 0.9 0.25 2\n"
                                               "f 1 3 4\nf 1 4 2\nf 5 6 8\nf 5 8 7\nf 1 2 6\nf 1 6 5\nf 3 7 8\nf 3 8 "
                                               "4\nf 1 5 7\nf 1 7 3\nf 2 4 8\nf 2 8 6\n";
        io = new IOEngine();
        IOEngine::instance_ = io;
        plain = new DefaultIOInterface(io, 3);
        io->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder + "/", plain, '\\'));
        // The chassis hull is cooked from its model, read through the mesh loader on a device.
        renderer = vehicle_test::startReferenceRenderer();
        resources = new ResourceEngine();
        scene = new M3DScene();
        engine = new PhysicEngine();
        engine->setTimeStepMethod(true);  // substeps on the physics thread, as the game runs
        engine->createScene("", "");
        // The box is 1 thick either side of its centre, so its top lies at -1.7 + 1 = -0.7. A
        // wheel's lowest point starts at -0.3 - 0.35 = -0.65, which leaves a gap of 0.05, less
        // than the droop of 0.1.
        ground = PxCreateStatic(*PhysicEngine::getSDK(), PxTransform(PxVec3(0, -1.7f, 0)), PxBoxGeometry(500, 1, 500),
                                *engine->getDefaultMaterial()->getPxMaterial());
        PhysicEngine::getScene()->addActor(*ground);
        manager = new VehicleManager();
        manager->Init("");
        for (int c = 0; c < kCars; ++c) {
            VehiclePhysicModelDesc d;
            d.chassis_actor_desc.collision_mass = kMass;
            d.chassis_actor_desc.collision_model_path = "hull.obj";
            d.engine_desc.gear_ratios = {-4.0f, 0.0f, 4.0f, 2.0f, 1.5f, 1.1f, 1.0f};
            std::vector<VehicleWheelDesc> wheels(4);
            for (int i = 0; i < 4; ++i) {
                const PxVec3 p = wheelAt(i);
                wheels[i].radius = kRadius;
                wheels[i].spring_strength = kSpring;
                wheels[i].spring_damper_rate = kDamper;
                wheels[i].spring_max_compression = 0.3f;
                wheels[i].spring_max_droop = 0.1f;
                wheels[i].initial_position = Point3D(p.x, p.y, p.z);
                wheels[i].suspension_travel_dir = Point3D(0, -1, 0);
            }
            VehicleControlDesc control;
            std::vector<VehicleTriggerDesc> triggers;
            ref_ptr<VehiclePhysicModel> m = new VehiclePhysicModel("ai");
            m->loadFromDesc(d, wheels, control, triggers, VehicleLoadingConfig());
            // The chassis actor is there to be placed once the description is loaded. Cars stand 6
            // apart along x and are 1.8 wide, so 4.2 stays free between neighbours.
            m->getNxActorRiding()->setGlobalPose(PxTransform(PxVec3(kVehicleSpacing * c, 0.0f, 0.0f)));
            m->setMotorInput(1.0f);
            manager->registerVehicle(m);
            cars.push_back(m);
        }
    }
    // Teardown runs from the users to what they use: cars leave the manager and drop their
    // references before manager and engine go, and the IO engine outlives the resources.
    ~EngineCars() {
        // Actors change only between steps.
        if (PhysicEngine::isSimulating()) engine->FetchResults();
        for (auto& m : cars) manager->unregisterVehicle(m);
        cars.clear();
        delete manager;
        ground->release();
        delete engine;
        scene = nullptr;
        delete resources;
        vehicle_test::stopReferenceRenderer(renderer);
        plain = nullptr;
        IOEngine::instance_ = nullptr;
        delete io;
        std::remove((folder + "/hull.obj").c_str());
        // rmdir removes an empty folder only, so the hull file has to be deleted first; any
        // further file written there needs its own removal.
        rmdir(folder.c_str());
        // The interface is a member of this struct, so the global pointer must not outlast it.
        Thread::setThreadOSInterface(nullptr);
    }
    // Simulate starts a step that the next call collects, so each frame first waits for the one
    // before it. The first call finds none running, and the last step is collected by the
    // destructor.
    void frame() {
        if (PhysicEngine::isSimulating()) engine->FetchResults();
        engine->FrameMove();
        manager->frameMoveWithTime(kVehicleFrameMs);
        engine->Simulate(kVehicleFrameMs, kVehicleSubsteps);
    }
    Win32ThreadOS threads;
    std::string folder;
    IOEngine* io = nullptr;
    RendererXBox* renderer = nullptr;
    ResourceEngine* resources = nullptr;
    ref_ptr<M3DScene> scene;
    ref_ptr<IODirectInterface> plain;
    PhysicEngine* engine = nullptr;
    PxRigidStatic* ground = nullptr;
    VehicleManager* manager = nullptr;
    std::vector<ref_ptr<VehiclePhysicModel>> cars;
};

struct BulletCars {
    BulletCars() {
        world.setGravity(btVector3(0, -kVehicleGravity, 0));
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, &plane);
        ground = std::make_unique<btRigidBody>(groundInfo);
        // The plane passes through its body's origin, so this puts the ground at -0.7, level with
        // the top of the engine's ground box.
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.7f, 0)));
        world.addRigidBody(ground.get());
        btVector3 inertia;
        box.calculateLocalInertia(kMass, inertia);
        raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
        btRaycastVehicle::btVehicleTuning tuning;
        // Bullet multiplies stiffness and damping by the chassis mass, hence the division: 35000 /
        // 1500 = 23.3.
        tuning.m_suspensionStiffness = kSpring / kMass;
        tuning.m_suspensionCompression = kDamper / kMass;
        tuning.m_suspensionDamping = kDamper / kMass;
        // High enough not to cut the spring force; a wheel at rest already carries 1500 / 4 * 15 =
        // 5625.
        tuning.m_maxSuspensionForce = 1e6f;
        // The spring's free length is 0.3 plus its sag under a quarter of the car: 5625 / 35000 =
        // 0.16, so 0.46 in all. Mounted 0.3 above the wheel position, a settled wheel hangs just
        // at that position.
        const float rest = 0.3f + kMass / 4.0f * kVehicleGravity / kSpring;
        tuning.m_maxSuspensionTravelCm = rest * 100.0f;
        for (int c = 0; c < kCars; ++c) {
            btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &box, inertia);
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(kVehicleSpacing * c, 0.0f, 0.0f));
            chassis.push_back(std::make_unique<btRigidBody>(info));
            chassis.back()->setActivationState(DISABLE_DEACTIVATION);
            // The mask admits static bodies alone, so cars pass through one another. It also hides
            // the chassis from the wheel rays, which are cast in the default group and start
            // inside the box.
            world.addRigidBody(chassis.back().get(), 64, btBroadphaseProxy::StaticFilter);
            vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, chassis.back().get(), raycaster.get()));
            btRaycastVehicle& v = *vehicles.back();
            v.setCoordinateSystem(0, 1, 2);
            for (int i = 0; i < 4; ++i) {
                const PxVec3 p = wheelAt(i);
                v.addWheel(btVector3(p.x, p.y + 0.3f, p.z), btVector3(0, -1, 0), btVector3(-1, 0, 0), rest, kRadius,
                           tuning, i < 2);
                // Bullet keeps the force until it is set again, so one call drives the whole run.
                // Four wheels at 5625 push with the car's weight, 22500.
                v.applyEngineForce(kMass * kVehicleGravity / 4.0f, i);
            }
            // As an action the vehicle is updated in every substep, where it casts its wheel rays
            // and applies suspension and drive.
            world.addAction(&v);
        }
    }
    // The world holds plain pointers and, declared earlier, is destroyed after the vehicles and
    // bodies, so they must be taken out here.
    ~BulletCars() {
        for (auto& v : vehicles) world.removeAction(v.get());
        for (auto& c : chassis) world.removeRigidBody(c.get());
        world.removeRigidBody(ground.get());
    }
    void frame() {
        const float h = kVehicleFrameMs / 1000.0f / kVehicleSubsteps;
        // A frame of 1/60 s is cut into fixed steps of 1/240 s, four at most.
        world.stepSimulation(kVehicleFrameMs / 1000.0f, kVehicleSubsteps, h);
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btStaticPlaneShape plane{btVector3(0, 1, 0), 0.0f};
    btBoxShape box{btVector3(0.9f, 0.25f, 2.0f)};
    std::unique_ptr<btRigidBody> ground;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::vector<std::unique_ptr<btRigidBody>> chassis;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
};
}  // namespace

static void BM_EngineEightCarsFrames(benchmark::State& state) {
    EngineCars cars;
    for (auto _ : state) cars.frame();
    state.SetItemsProcessed(state.iterations());
}
// Real time is measured because the substeps run on the physics thread, which the calling thread's
// CPU time would miss. 600 iterations make 10 simulated seconds; building and tearing down the
// cars stays outside the timed loop.
BENCHMARK(BM_EngineEightCarsFrames)->Iterations(600)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_BulletEightCarsFrames(benchmark::State& state) {
    BulletCars cars;
    for (auto _ : state) cars.frame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletEightCarsFrames)->Iterations(600)->UseRealTime()->Unit(benchmark::kMillisecond);
