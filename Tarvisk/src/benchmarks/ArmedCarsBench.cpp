// Eight armed player cars at 60 frames a second with 4 substeps, two of them
// firing a gatling at a neighbour every frame, through the game's car, vehicle
// manager, weapon manager and physics engine; against eight Bullet ray-cast
// vehicles in a plain Bullet world stepped alike that also casts as many rays
// as the guns' bullets did. The goal: at least 0.45 times Bullet's frames per second.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ArmedCarsWorld.h"

namespace {
using namespace armed_cars;

// The rays the engine's bullets cast per frame, handed to the Bullet run that follows.
constexpr double kLeastDriven = 5.0;  // metres each car must cover in the 600 frames on full throttle
double g_rays_per_frame = 0.0;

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
    std::vector<Point3D> start;
    for (const auto& driver : scene.drivers) start.push_back(driver->getCar()->getPose().getTrans());
    for (auto _ : state) scene.frame();
    // A figure for cars that never drove (wheels in the air, cars asleep) would compare nothing.
    double driven = 0.0;
    for (size_t c = 0; c < start.size(); ++c)
        driven += (scene.drivers[c]->getCar()->getPose().getTrans() - start[c]).mag();
    driven /= static_cast<double>(std::max<size_t>(1, start.size()));
    state.counters["m driven/car"] = driven;
    if (scene.drivers.size() != static_cast<size_t>(kCars) || driven < kLeastDriven)
        state.SkipWithError("the cars did not drive");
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
