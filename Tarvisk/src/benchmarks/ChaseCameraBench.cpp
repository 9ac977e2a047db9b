// One chase-view frame of a car between a wall and the ground, against the
// two ray casts that frame makes (the sight line and the ground clearance)
// made alone through the same physics, from the same points. The frame also
// keeps its eye a sphere clear of what it stands before; its queries alone
// (the two rays and that sphere cast) are the second peer, which first checks
// that it puts the eye where the frame does. Both peers drive the car round a
// bend, a pose a pass, so the frame does what a driving car's does. The goal:
// the frame costs at most 1.1 times its queries alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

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
// The bend: the car's poses of that many frames, one after another, then from the first again.
constexpr int kBendFrames = 64;
// Laps of the bend before the passes: the camera's smoothing settles into the lap's repeat.
constexpr int kBendWarmLaps = 8;
constexpr float kBendSpeed = 1.8f;  // m/s: the eye stays before the wall the whole bend
constexpr float kBendTurn = 0.35f;  // radians over the bend
constexpr float kBendStartZ = -1.9f;

// A car whose pose and velocity the bench sets, as the physics would each frame.
class DrivenModel : public VehiclePhysicModel {
public:
    DrivenModel() : VehiclePhysicModel("bench") {}
    void drive(const matrix_t& pose, const Point3D& velocity) {
        actor_pose_ = pose;
        linear_velocity_ = velocity;
    }
};

struct BendPose {
    matrix_t pose;
    Point3D velocity;
};

// The car at kBendSpeed along an arc from (0, 0, kBendStartZ) heading +z, turning toward +x.
std::vector<BendPose> bendPoses() {
    std::vector<BendPose> poses(kBendFrames);
    const float step = kBendSpeed * static_cast<float>(kChaseCameraFrameMs / 1000.0);
    Point3D at(0.0f, 0.0f, kBendStartZ);
    for (int i = 0; i < kBendFrames; ++i) {
        const float heading = kBendTurn * static_cast<float>(i) / static_cast<float>(kBendFrames);
        const Point3D forward(std::sin(heading), 0.0f, std::cos(heading));
        BendPose& p = poses[i];
        p.pose.identity();
        p.pose.setSideways(Point3D(std::cos(heading), 0.0f, -std::sin(heading)));
        p.pose.setUpward(Point3D(0.0f, 1.0f, 0.0f));
        p.pose.setForward(forward);
        p.pose.setTrans(at);
        p.velocity = forward * kBendSpeed;
        at += forward * step;
    }
    return poses;
}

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
        model = new DrivenModel();
        car->getPhysicModel() = model;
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
    DrivenModel* model = nullptr;  // the car's
    ref_ptr<GenericCarCamera> camera;
    std::vector<BendPose> bend = bendPoses();

    // The car at the bend's pose, the camera's frame.
    void driveFrame(int i) {
        model->drive(bend[i].pose, bend[i].velocity);
        camera->FrameMove(FrameClock::frame());
    }
    // Warm laps, leaving the car before the bend's first pose.
    void warmBend() {
        for (int lap = 0; lap < kBendWarmLaps; ++lap) {
            for (int i = 0; i < kBendFrames; ++i) driveFrame(i);
        }
    }
};

void BM_ChaseFrameMove(benchmark::State& state) {
    ChaseScene scene;
    scene.warmBend();
    int i = 0;
    for (auto _ : state) {
        scene.driveFrame(i);
        benchmark::DoNotOptimize(scene.camera->getPosition());
        i = i + 1 == kBendFrames ? 0 : i + 1;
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
// above where it hit (a hair back from the face), the clearance, then the sphere cast back from the target. The
// eye they leave.
Point3D frameQueries(RaycastManager& rays, PhysicEngine& physics, RaycastQuery& query, const Point3D& target) {
    Point3D eye = query.origin_ + query.direction_ * query.length_;
    const bool onFace = rays.doRaycastImmediately(query) && query.hit_;
    if (onFace) eye = query.hit_position_;
    Point3D ground;
    if (physics.rayCastClosestShape(GameCamera::groundRayStart(eye, 3.0f, onFace, query.direction_),
                                    Point3D(0.0f, -1.0f, 0.0f), 10.0f, ground) &&
        eye.y < ground.y + 0.2f)
        eye.y = ground.y + 0.2f;
    GameCamera::keepEyeClear(target, eye);
    return eye;
}

void BM_ChaseQueriesAlone(benchmark::State& state) {
    // Each pose's sight ray from the frame's target toward the eye the camera without the wall shows, and the
    // eye the frame leaves: a lap after the warm laps of each scene.
    std::vector<Point3D> openEyes(kBendFrames);
    {
        ChaseScene open(false);
        open.warmBend();
        for (int i = 0; i < kBendFrames; ++i) {
            open.driveFrame(i);
            openEyes[i] = open.camera->getPosition();
        }
    }
    ChaseScene scene;
    scene.warmBend();
    struct Pass {
        Point3D target, origin, unit, eye;
        float length;
    };
    std::vector<Pass> passes(kBendFrames);
    for (int i = 0; i < kBendFrames; ++i) {
        scene.driveFrame(i);
        Pass& p = passes[i];
        p.target = scene.camera->getTarget();
        p.eye = scene.camera->getPosition();
        const Point3D sight = openEyes[i] - p.target;
        const float length = sight.mag();
        p.unit = sight / length;
        p.origin = p.target + p.unit * 2.0f;
        p.length = length - 2.0f;
    }
    RaycastManager& rays = *scene.engine->getPhysicEngine()->getRaycastManager();
    PhysicEngine& physics = *scene.engine->getPhysicEngine();
    RaycastQuery query(passes[0].origin, passes[0].unit, passes[0].length, -1, 1, 2, 0);
    // The pass sets the query as the frame does.
    const auto pass = [&](int i) {
        const Pass& p = passes[i];
        query.origin_ = p.origin;
        query.direction_ = p.unit;
        query.length_ = p.length;
        return frameQueries(rays, physics, query, p.target);
    };
    for (int i = 0; i < kBendFrames; ++i) {
        if ((pass(i) - passes[i].eye).mag() > 1e-4f) {
            state.SkipWithError("the queries alone put the eye elsewhere than the frame");
            return;
        }
        // The wall stops the sight of every pose, as it stops the frame's.
        if (!query.hit_) {
            state.SkipWithError("a sight ray of the bend misses the wall");
            return;
        }
    }
    int i = 0;
    for (auto _ : state) {
        // The car driven as in the frame's passes, which costs both peers the same.
        scene.model->drive(scene.bend[i].pose, scene.bend[i].velocity);
        benchmark::DoNotOptimize(pass(i));
        i = i + 1 == kBendFrames ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChaseQueriesAlone);

}  // namespace
