// A headless drive of the sandbox car: it stands on a plane, pulls away, runs
// up a ramp and leaves it, lands, turns and brakes by a scripted input over
// 20 s. Every 0.25 s it prints the time, forward speed, gear, engine speed, position
// and whether the car is in the air; with --golden FILE it compares that with
// the file (position to 2 cm, speed to 0.3 km/h, gear exactly) and fails on a
// change. With --frames FOLDER it draws the car, its wheels, the ground and
// the ramp on the GL device every 30 frames and writes each as a PNG there.
#include <d3d9_platform.h>
#include <d3dx9.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PrimitivesFrame.h"
#include "Physic/PhysicPose.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Asset/ms3d/M3DScene.h"
#include "../tests/ReferenceDevice.h"
#include "FileIO/Settings.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Physic/demo/ObjHull.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleBase.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Renderer/AbstractPrimitives.h"
#include "RendererDX9/CameraMatrixCalculatorDX.h"
#include "RendererDX9/RendererXBox.h"

using namespace physx;
namespace fs = std::filesystem;

namespace {

using vehicle_demo::present;
constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
constexpr int kFrames = 20 * 60;
constexpr int kPrintEvery = 15;  // 0.25 s
constexpr int kPictureEvery = 30;
constexpr double kPositionTolerance = 0.02;  // metres
constexpr double kSpeedTolerance = 0.3;      // km/h
constexpr double kEngineTolerance = 0.02;    // share of the engine speed
constexpr float kMsToKmh = 3.6f;
constexpr int kWidth = 640, kHeight = 360;
// The ramp: a slab tilted up along +z, its top edge 1.2 m above the plane.
constexpr float kRampAngle = 0.2f;
constexpr float kRampHalfLength = 3.0f, kRampHalfWidth = 3.0f, kRampHalfThickness = 0.25f;
constexpr float kRampZ = 30.0f;

// The driver's script: throttle, steer (positive left) and brake by time.
struct Input {
    float motor, steer, brake;
};
Input script(float t) {
    if (t < 1.0f) return {0.0f, 0.0f, 0.0f};   // at rest
    if (t < 7.0f) return {1.0f, 0.0f, 0.0f};   // pull away, up the ramp and off it
    if (t < 9.0f) return {0.0f, 0.0f, 0.0f};   // coast after landing
    if (t < 13.0f) return {0.7f, 0.5f, 0.0f};  // a left turn
    if (t < 16.0f) return {0.0f, 0.0f, 1.0f};  // brake to a stop
    return {0.0f, 0.0f, 0.0f};
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Sample {
    double t, speed, rpm, x, y, z;
    int gear, air;
};

std::string format(const Sample& s) {
    char line[160];
    std::snprintf(line, sizeof line, "t=%.2f speed=%.2f gear=%d rpm=%.1f pos=%.3f %.3f %.3f air=%d", s.t, s.speed,
                  s.gear, s.rpm, s.x, s.y, s.z, s.air);
    return line;
}

bool parse(const std::string& line, Sample& s) {
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    std::string word;
    auto value = [&](const char* key, double& out) {
        if (!(in >> word) || word.rfind(key, 0) != 0) return false;
        std::istringstream number(word.substr(std::strlen(key)));
        number.imbue(std::locale::classic());
        return static_cast<bool>(number >> out);
    };
    double gear = 0.0, air = 0.0;
    if (!value("t=", s.t) || !value("speed=", s.speed) || !value("gear=", gear) || !value("rpm=", s.rpm) ||
        !value("pos=", s.x) || !(in >> s.y >> s.z) || !value("air=", air)) {
        return false;
    }
    s.gear = static_cast<int>(gear);
    s.air = static_cast<int>(air);
    return true;
}

bool agrees(const Sample& a, const Sample& b) {
    return std::fabs(a.t - b.t) < 1e-6 && std::fabs(a.speed - b.speed) <= kSpeedTolerance && a.gear == b.gear &&
           std::fabs(a.rpm - b.rpm) <= kEngineTolerance * std::max(std::fabs(b.rpm), 10.0) &&
           std::fabs(a.x - b.x) <= kPositionTolerance && std::fabs(a.y - b.y) <= kPositionTolerance &&
           std::fabs(a.z - b.z) <= kPositionTolerance && a.air == b.air;
}

Point3D pt(const PxVec3& v) { return Point3D(v.x, v.y, v.z); }

// The car, its wheels and the scene seen from behind and above the car.
void queueScene(AbstractRenderer* r, AbstractPrimitives* p, VehiclePhysicModel& car, const PxTransform& ramp) {
    PxRigidDynamic* actor = car.getNxActorRiding();
    const PxTransform pose = actor->getGlobalPose();
    const PxVec3 ahead = pose.q.rotate(PxVec3(0.0f, 0.0f, 1.0f));
    const PxVec3 flat = PxVec3(ahead.x, 0.0f, ahead.z).getNormalized();
    // From behind, to the car's right and above it, so the wheels' faces show.
    const PxVec3 side = PxVec3(0.0f, 1.0f, 0.0f).cross(flat);
    const PxVec3 eyeAt = pose.p - flat * 7.0f - side * 5.0f + PxVec3(0.0f, 3.0f, 0.0f);
    const D3DXVECTOR3 eye{eyeAt.x, eyeAt.y, eyeAt.z}, at{pose.p.x, pose.p.y, pose.p.z}, up{0.0f, 1.0f, 0.0f};
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    r->resetView();
    r->setViewMatrix(fromD3DX(view));
    r->setPerspective(60.0f, static_cast<float>(kWidth) / static_cast<float>(kHeight), 0.5f, 200.0f);
    // The plane as a grid of 2 m squares around the car.
    const float cx = std::round(pose.p.x / 2.0f) * 2.0f, cz = std::round(pose.p.z / 2.0f) * 2.0f;
    for (int i = -20; i <= 20; ++i) {
        const RGBA_float grey(0.45f, 0.45f, 0.45f, 1.0f);
        p->drawLine(Point3D(cx + i * 2.0f, 0.0f, cz - 40.0f), Point3D(cx + i * 2.0f, 0.0f, cz + 40.0f), grey, 1.0f,
                    false);
        p->drawLine(Point3D(cx - 40.0f, 0.0f, cz + i * 2.0f), Point3D(cx + 40.0f, 0.0f, cz + i * 2.0f), grey, 1.0f,
                    false);
    }
    p->drawBox(matrixOfPhysicPose(ramp), Point3D(2 * kRampHalfWidth, 2 * kRampHalfThickness, 2 * kRampHalfLength),
               RGBA_float(1.0f, 0.6f, 0.1f, 1.0f));
    // The chassis at its body's size.
    p->drawBox(matrixOfPhysicPose(pose), Point3D(1.8f, 0.5f, 4.0f), RGBA_float(0.2f, 0.8f, 1.0f, 1.0f));
    // Each wheel as a rim of 24 segments with two spokes, in its shape's pose: steer, roll and spin show.
    PxShape* shapes[5] = {};
    const PxU32 n = actor->getShapes(shapes, 5);
    for (PxU32 i = 1; i < n; ++i) {
        const PxTransform wheel = pose * shapes[i]->getLocalPose();
        const float radius = car.getWheel(i - 1)->getDesc().radius;
        const RGBA_float rim(1.0f, 1.0f, 0.2f, 1.0f);
        PxVec3 last = wheel.transform(PxVec3(0.0f, radius, 0.0f));
        for (int s = 1; s <= 24; ++s) {
            const float a = 2.0f * 3.14159265f * static_cast<float>(s) / 24.0f;
            const PxVec3 next = wheel.transform(PxVec3(0.0f, radius * std::cos(a), radius * std::sin(a)));
            p->drawLine(pt(last), pt(next), rim, 1.0f, false);
            last = next;
        }
        p->drawLine(pt(wheel.transform(PxVec3(0.0f, radius, 0.0f))), pt(wheel.transform(PxVec3(0.0f, -radius, 0.0f))),
                    RGBA_float(1.0f, 0.2f, 0.2f, 1.0f), 1.0f, false);
        p->drawLine(pt(wheel.transform(PxVec3(0.0f, 0.0f, radius))), pt(wheel.transform(PxVec3(0.0f, 0.0f, -radius))),
                    RGBA_float(1.0f, 0.2f, 0.2f, 1.0f), 1.0f, false);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string golden, frames;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--golden")
            golden = argv[i + 1];
        else if (flag == "--frames")
            frames = argv[i + 1];
    }
    const fs::path media = fs::path(TARVISK_SOURCE_DIR) / "Tarvisk/media";
    Win32ThreadOS threads;
    Thread::setThreadOSInterface(&threads);
    IOEngine io;
    IOEngine::instance_ = &io;
    ref_ptr<IODirectInterface> plain = new DefaultIOInterface(&io, 3);
    io.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, media.string() + "/", plain, '/'));

    std::unique_ptr<RendererXBox> renderer;
    fs::path scratch;
    if (!frames.empty()) {
        fs::create_directories(frames);
        scratch = fs::temp_directory_path() / ("vehicle_demo_" + std::to_string(getpid()));
        fs::create_directories(scratch / "cache");
        // The renderer's own shaders and their compiled cache.
        io.addInterfaceMapping(
            IOInterfaceMappingDesc("korvanemedia:/", std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/", plain, '/'));
        io.addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", (scratch / "cache").string() + "/", plain, '/'));
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
        renderer = std::make_unique<RendererXBox>();
        if (!renderer->initialize(kWidth, kHeight, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                  false, false, false)) {
            std::fprintf(stderr, "the renderer did not start\n");
            return 3;
        }
    } else {
        // No pictures: a small reference device still gives the models, and the hulls cooked from them, their buffers.
        renderer.reset(vehicle_test::startReferenceRenderer());
        if (!renderer) {
            std::fprintf(stderr, "the reference device did not start\n");
            return 3;
        }
    }

    int status = 0;
    std::vector<std::string> output;
    {
        // The chassis hull is cooked from its model, read through the mesh loader.
        ResourceEngine resources;
        ref_ptr<M3DScene> meshes = new M3DScene();
        PhysicEngine engine;
        if (!engine.createScene("materials/physic_materials.xml", "collision_groups.xml")) {
            std::fprintf(stderr, "no physics scene\n");
            return 1;
        }
        PxMaterial* groundMaterial = engine.getDefaultMaterial()->getPxMaterial();
        // The ground and the ramp are the generated models' hulls.
        PxConvexMesh* groundHull = demo_hull::hullOfObj("media:/models/sandbox/ground.obj");
        PxConvexMesh* rampHull = demo_hull::hullOfObj("media:/models/sandbox/ramp.obj");
        if (!groundHull || !rampHull) return 1;
        PxRigidStatic* ground = PhysicEngine::getSDK()->createRigidStatic(PxTransform(PxIdentity));
        ground->createShape(PxConvexMeshGeometry(groundHull), *groundMaterial);
        groundHull->release();
        PhysicEngine::getScene()->addActor(*ground);
        // The ramp's top face rises along +z; its far edge ends in the air.
        const PxQuat tilt(-kRampAngle, PxVec3(1.0f, 0.0f, 0.0f));
        const float lift = std::sin(kRampAngle) * kRampHalfLength - std::cos(kRampAngle) * kRampHalfThickness;
        const PxTransform rampPose(PxVec3(0.0f, lift, kRampZ), tilt);
        PxRigidStatic* ramp = PhysicEngine::getSDK()->createRigidStatic(rampPose);
        ramp->createShape(PxConvexMeshGeometry(rampHull), *groundMaterial);
        rampHull->release();
        PhysicEngine::getScene()->addActor(*ramp);

        VehicleManager* manager = new VehicleManager();
        manager->Init("");
        Settings tree;
        if (!tree.loadFromString(readFile(media / "vehicle_config/sandbox/VehicleConfig.vehicle"))) {
            std::fprintf(stderr, "the sandbox settings did not read\n");
            return 1;
        }
        VehiclePhysicModelDesc d = VehicleBase::createVehiclePhysicModelDesc(tree, "human");
        std::vector<VehicleWheelDesc> w = VehicleBase::createVehicleWheelDesc(tree);
        VehicleControlDesc control = VehicleBase::createVehicleControlDesc(tree);
        std::vector<VehicleTriggerDesc> triggers = VehicleBase::createVehicleTriggerDesc(tree);
        ref_ptr<VehiclePhysicModel> car = new VehiclePhysicModel("human");
        if (!car->loadFromDesc(d, w, control, triggers, VehicleLoadingConfig())) {
            std::fprintf(stderr, "the sandbox car did not load\n");
            return 1;
        }
        car->getNxActorRiding()->setGlobalPose(PxTransform(PxVec3(0.0f, 0.8f, 0.0f)));
        manager->registerVehicle(car);

        AbstractPrimitives* primitives = !frames.empty() ? renderer->getPrimitivesRenderer() : nullptr;
        int pictures = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            const float t = static_cast<float>(frame) * kFrameMs * 0.001f;
            const Input input = script(t);
            car->setMotorInput(input.motor);
            car->setSteerInput(input.steer);
            car->setBrakeInput(input.brake);
            if (PhysicEngine::isSimulating()) engine.FetchResults();
            engine.FrameMove();
            manager->frameMoveWithTime(kFrameMs);
            engine.Simulate(kFrameMs, kSubsteps);
            if (PhysicEngine::isSimulating()) engine.FetchResults();
            if (frame % kPrintEvery == 0) {
                const PxVec3 p = car->getNxActorRiding()->getGlobalPose().p;
                Sample s{t,
                         std::fabs(car->getPxVehicle()->computeForwardSpeed()) * kMsToKmh,
                         car->getCurrentEngineRPM(),
                         p.x,
                         p.y,
                         p.z,
                         static_cast<int>(car->getCurrentEngineGear()) - 1,
                         car->isInAir() ? 1 : 0};
                output.push_back(format(s));
                std::printf("%s\n", output.back().c_str());
            }
            if (primitives && frame % kPictureEvery == 0) {
                // The batch queued in one frame is drawn in the next: the second present shows the car, and the
                // device writes that one out.
                queueScene(renderer.get(), primitives, *car, rampPose);
                present(renderer.get(), primitives);
                setenv("PLATFORM_D3D9_FRAMES_DIR", scratch.c_str(), 1);
                present(renderer.get(), primitives);
                unsetenv("PLATFORM_D3D9_FRAMES_DIR");
                char name[32];
                std::snprintf(name, sizeof name, "vehicle_%04d.png", frame);
                std::error_code error;
                const unsigned count = platform::d3d9::presentCount(renderer->getDevice());
                char shot[32];
                std::snprintf(shot, sizeof shot, "frame_%06u.png", count);
                fs::copy_file(scratch / shot, fs::path(frames) / name, fs::copy_options::overwrite_existing, error);
                if (error) {
                    std::fprintf(stderr, "no frame image: %s\n", error.message().c_str());
                    status = 1;
                }
                ++pictures;
            }
        }
        manager->unregisterVehicle(car);
        car = nullptr;
        delete manager;
        ramp->release();
        ground->release();
    }
    renderer.reset();
    if (!scratch.empty()) fs::remove_all(scratch);
    platform::d3d9::clearDeviceKind();
    IOEngine::instance_ = nullptr;
    Thread::setThreadOSInterface(nullptr);

    if (!golden.empty()) {
        std::ifstream in(golden);
        std::string line;
        size_t i = 0;
        while (std::getline(in, line)) {
            Sample want{}, got{};
            if (i >= output.size() || !parse(line, want) || !parse(output[i], got) || !agrees(got, want)) {
                std::fprintf(stderr, "line %zu differs:\n  golden: %s\n  now:    %s\n", i + 1, line.c_str(),
                             i < output.size() ? output[i].c_str() : "(nothing)");
                return 1;
            }
            ++i;
        }
        if (i != output.size()) {
            std::fprintf(stderr, "the golden file has %zu lines, the run %zu\n", i, output.size());
            return 1;
        }
    }
    return status;
}
