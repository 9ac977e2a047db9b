// One chase-view frame of a car between a wall and the ground, against the
// two ray casts that frame makes (the sight line and the ground clearance)
// made alone through the same physics, from the same points. The frame also
// keeps its eye a sphere clear of what it stands before; its queries alone
// (the two rays and that sphere cast) are the second peer, which first checks
// that it puts the eye where the frame does. The goal: the frame costs at most
// 1.1 times its queries alone.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Scene/FrameClock.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterial.h"
#include "Physic/RaycastManager.h"
#include "Vehicle/VehicleBase.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/cameras/GameCameraSupport.h"
#include "Tarvisk/cameras/GenericCarCamera.h"

namespace {

constexpr double kChaseCameraFrameMs = 1000.0 / 60.0;

struct ChaseScene {
    explicit ChaseScene(bool withWall = true) {
        Log::getInstance().setOutputTargets(0);
        engine = GameEngine::createInstance();
        engine->getPhysicEngine()->createScene("", "");
        physx::PxMaterial& material = *engine->getPhysicEngine()->getDefaultMaterial()->getPxMaterial();
        // The ground under the car and a wall behind it: both rays of a frame hit.
        ground = physx::PxCreateStatic(*PhysicEngine::getSDK(), physx::PxTransform(physx::PxVec3(0, -1.0f, 0)),
                                       physx::PxBoxGeometry(50, 0.5f, 50), material);
        wall = physx::PxCreateStatic(*PhysicEngine::getSDK(), physx::PxTransform(physx::PxVec3(0, 2.0f, -4.0f)),
                                     physx::PxBoxGeometry(10, 10, 0.1f), material);
        PhysicEngine::getScene()->addActor(*ground);
        if (withWall) PhysicEngine::getScene()->addActor(*wall);
        car = new VehicleBase();
        car->getPhysicModel() = new VehiclePhysicModel("bench");
        camera = new GenericCarCamera();
        camera->setCar(car);
        engine->setHwFrameTimeOverride(kChaseCameraFrameMs);
        engine->UpdateGameTimers();
        for (int i = 0; i < 200; ++i) camera->FrameMove(FrameClock::frame());
    }
    ~ChaseScene() {
        camera = ref_ptr<GenericCarCamera>();
        car = ref_ptr<VehicleBase>();
        ground->release();
        wall->release();
        GameEngine::deleteInstance();
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
    }
    GameEngine* engine = nullptr;
    physx::PxRigidStatic* ground = nullptr;
    physx::PxRigidStatic* wall = nullptr;
    ref_ptr<VehicleBase> car;
    ref_ptr<GenericCarCamera> camera;
};

void BM_ChaseFrameMove(benchmark::State& state) {
    ChaseScene scene;
    for (auto _ : state) {
        scene.camera->FrameMove(FrameClock::frame());
        benchmark::DoNotOptimize(scene.camera->getPosition());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChaseFrameMove);

void BM_ChaseTwoRaysAlone(benchmark::State& state) {
    // The frame's sight ray runs from the target to where the eye would stand without the wall, and its
    // ground ray starts above the eye the wall stopped: the same camera without the wall shows the first.
    Point3D openEye;
    {
        ChaseScene open(false);
        openEye = open.camera->getPosition();
    }
    ChaseScene scene;
    const Point3D target = scene.camera->getTarget();
    const Point3D eye = scene.camera->getPosition();
    const Point3D sight = openEye - target;
    const float length = sight.mag();
    const Point3D unit = sight / length;
    RaycastManager* rays = scene.engine->getPhysicEngine()->getRaycastManager();
    PhysicEngine* physics = scene.engine->getPhysicEngine();
    int64_t hits = 0;
    // One query for every pass, as the camera keeps one for every frame.
    RaycastQuery query(target + unit * 2.0f, unit, length - 2.0f, -1, 1, 2, 0);
    for (auto _ : state) {
        hits += rays->doRaycastImmediately(query) && query.hit_;
        Point3D hit;
        hits += physics->rayCastClosestShape(eye + Point3D(0.0f, 3.0f, 0.0f), Point3D(0.0f, -1.0f, 0.0f), 10.0f, hit);
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations());
    // Both rays of each pass hit, as the frame's do: 2.
    state.counters["hits_per_pass"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ChaseTwoRaysAlone);

// The frame's queries in the frame's order: the sight ray from the target toward the open eye, the ground ray
// above where it hit, the clearance, then the sphere cast back from the target. The eye they leave.
Point3D frameQueries(RaycastManager& rays, PhysicEngine& physics, RaycastQuery& query, const Point3D& target) {
    Point3D eye = query.origin_ + query.direction_ * query.length_;
    if (rays.doRaycastImmediately(query) && query.hit_) eye = query.hit_position_;
    Point3D ground;
    if (physics.rayCastClosestShape(eye + Point3D(0.0f, 3.0f, 0.0f), Point3D(0.0f, -1.0f, 0.0f), 10.0f, ground) &&
        eye.y < ground.y + 0.2f)
        eye.y = ground.y + 0.2f;
    GameCamera::keepEyeClear(target, eye);
    return eye;
}

void BM_ChaseQueriesAlone(benchmark::State& state) {
    Point3D openEye;
    {
        ChaseScene open(false);
        openEye = open.camera->getPosition();
    }
    ChaseScene scene;
    const Point3D target = scene.camera->getTarget();
    const Point3D sight = openEye - target;
    const float length = sight.mag();
    const Point3D unit = sight / length;
    RaycastManager& rays = *scene.engine->getPhysicEngine()->getRaycastManager();
    PhysicEngine& physics = *scene.engine->getPhysicEngine();
    RaycastQuery query(target + unit * 2.0f, unit, length - 2.0f, -1, 1, 2, 0);
    const Point3D answer = frameQueries(rays, physics, query, target);
    if ((answer - scene.camera->getPosition()).mag() > 1e-4f) {
        state.SkipWithError("the queries alone put the eye elsewhere than the frame");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(frameQueries(rays, physics, query, target));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChaseQueriesAlone);

}  // namespace
