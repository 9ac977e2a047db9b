// A headless tour of the game's cameras over the yard. The engine starts on
// the GL device and the yard loads as the game loads it; then, in viewport 0:
// - the level's camera flights ("level_cam_data": the circle round the yard
//   and the pass along the start) and the countdown flight
//   ("countdown_cam_data"), played to their end;
// - 20 s of the sandbox car driven by script round the race's gates behind
//   its chase camera: nitro from 8 s to 11 s, a ramp laid in its path at
//   11 s so it takes off at about 12 s, the car's first fixed view from 15 s
//   to 17 s;
// - 4 s of the satellite camera over the race's twelve gates;
// - homing rockets fired at the car, seen through the chase camera, until it
//   is wrecked, and then 4 s of the kill camera's view of the wreck.
// Every 0.25 s it logs the camera (name, eye, target, field of view, aspect
// ratio) and what happened since (flight messages, switches, hits); every
// 0.5 s it keeps the frame as a PNG file. The ramp is a physics plank drawn
// as a yard crate stretched to its size. With --golden the log is compared
// with a file.
//
// Usage: GameCamerasDemo <work folder> [--golden <file>]
#include <d3d9_platform.h>
#include <stb/stb_image_write.h>
#include <win32/win32_time.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "LowSun.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterial.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Graphics/CellObjectStreamer.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Scene/FrameClock.h"
#include "Scene/MessageEngine.h"
#include "Scene/MessageSubscriber.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/tools/DemoOutput.h"
#include "Graphics/tools/WorldFrame.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "Tarvisk/cameras/CamSplineFollow.h"
#include "Tarvisk/cameras/CamSplineFollowMessages.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/cameras/KestruneKillCamera.h"
#include "Tarvisk/cameras/SatelliteCamera.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/events/TarviskRaceTrackReaderWriter.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

namespace fs = std::filesystem;

namespace {

using demo_output::keepFrame;
using demo_output::out;
using demo_output::say;

constexpr int kWidth = 480;
constexpr int kHeight = 270;
constexpr int kFramesPerSecond = 60;
constexpr float kFrameMs = 1000.0f / kFramesPerSecond;
constexpr int kSubsteps = 4;
constexpr int kLogEvery = kFramesPerSecond / 4;
constexpr int kPictureEvery = kFramesPerSecond / 2;
constexpr int kFlightsLongest = 40 * kFramesPerSecond;
constexpr int kDriveFrames = 20 * kFramesPerSecond;
constexpr int kNitroFrom = 8 * kFramesPerSecond, kNitroUntil = 11 * kFramesPerSecond;
constexpr int kRampLaidAt = 11 * kFramesPerSecond;  // where the car will be at the jump's top
constexpr int kFixedFrom = 15 * kFramesPerSecond, kFixedUntil = 17 * kFramesPerSecond;
constexpr int kSatelliteFrames = 4 * kFramesPerSecond;
constexpr int kRocketsLongest = 8 * kFramesPerSecond;
constexpr int kRocketEvery = kFramesPerSecond / 2;
constexpr int kKillFrames = 4 * kFramesPerSecond;
constexpr float kPi = 3.14159265f;
// The drive: to full speed in 5 s, faster than the chase camera's first range.
constexpr float kLoopRadius = 14.0f;
constexpr float kTopSpeed = 18.0f;
constexpr float kSpeedUpSeconds = 5.0f;
constexpr float kRestHeight = 0.285f;  // the car's pose standing on the yard
// The jump over the ramp, and the ramp: a plank tilted by this much, under the middle of the jump.
constexpr float kJumpAt = 12.0f;
constexpr float kJumpSeconds = 1.2f;
constexpr float kJumpHeight = 3.0f;
constexpr float kRampTilt = 0.2f;
const physx::PxVec3 kRampHalf(2.5f, 0.2f, 3.0f);
const char* const kRampLook = "assets/yard/crate.xml";  // a unit box
const char* const kLevel = "levels/yard/yard.cfg";
const char* const kRace = "/Tarvisk/media/levels/yard/yard.race";
const char* const kCar = "media:/vehicle_config/sandbox/VehicleConfig.vehicle";
const char* const kRockets = "media:/weapons/homing_rocket.settings";
const Point3D kLauncher(7.0f, 4.0f, -7.0f);  // above the static turret

float tidy(float v) { return std::fabs(v) < 0.005f ? 0.0f : v; }

// The flight messages of the spline-follow camera, as they are dispatched.
class FlightListener : public MessageSubscriber {
public:
    void onMessage(GSMessage* message) override {
        if (auto* passed = dynamic_cast<CamSplineFollowNodePassedMessage*>(message)) {
            say("  message: node passed, segment %d", passed->segment_);
        } else if (dynamic_cast<CamSplineFollowFinishedTransitionMessage*>(message)) {
            say("  message: flights finished");
            finished_ = true;
        } else if (auto* load = dynamic_cast<CamSplineFollowLoadHUDMessage*>(message)) {
            say("  message: load overlay %s", load->movie_.c_str());
        } else if (auto* call = dynamic_cast<CamSplineFollowCallHUDMessageMessage*>(message)) {
            say("  message: overlay call %s", call->call_.c_str());
        }
    }
    bool takeFinished() { return std::exchange(finished_, false); }

private:
    bool finished_ = false;
};

// The scripted drive: round a circle about the yard's middle, speeding up
// evenly to full speed and then holding it, with one jump. The pose and the
// velocity the script gives the car at a time.
struct DrivePoint {
    matrix_t pose;
    Point3D velocity;
};

DrivePoint drivePoint(float t) {
    const float along =
        t < kSpeedUpSeconds ? 0.5f * kTopSpeed * t * t / kSpeedUpSeconds : kTopSpeed * (t - 0.5f * kSpeedUpSeconds);
    const float speed = kTopSpeed * std::min(t / kSpeedUpSeconds, 1.0f);
    const float a = along / kLoopRadius;
    const Point3D forward(-std::sin(a), 0.0f, std::cos(a));
    float height = kRestHeight, climb = 0.0f;
    if (t > kJumpAt && t < kJumpAt + kJumpSeconds) {
        const float u = (t - kJumpAt) / kJumpSeconds;
        height += 4.0f * kJumpHeight * u * (1.0f - u);
        climb = 4.0f * kJumpHeight * (1.0f - 2.0f * u) / kJumpSeconds;
    }
    DrivePoint p;
    p.pose.setSideways(Point3D(std::cos(a), 0.0f, std::sin(a)));
    p.pose.setUpward(Point3D(0.0f, 1.0f, 0.0f));
    p.pose.setForward(forward);
    p.pose.setTrans(Point3D(kLoopRadius * std::cos(a), height, kLoopRadius * std::sin(a)));
    p.velocity = forward * speed + Point3D(0.0f, climb, 0.0f);
    return p;
}

void place(KestruneCar& car, const DrivePoint& p) {
    car.setActorPose(p.pose);
    if (physx::PxRigidDynamic* actor = car.getPhysicModel() ? car.getPhysicModel()->getNxActorCurrent() : nullptr)
        actor->setLinearVelocity(physx::PxVec3(p.velocity.x, p.velocity.y, p.velocity.z));
    car.getPhysicModel()->updateManaged(0.0f);
    // The car's drawing takes the carried pose at once.
    car.getPhysicModel()->updateRenderables();
}

// The engine's clock, moved on by whole frames.
long long g_ticks = 1'000'000'000LL;

class Tour {
public:
    Tour(GameEngine* engine, const fs::path& work) : engine_(engine), work_(work) {}

    // One frame of the world and the viewport's camera; the chase camera also
    // moves while another camera is shown, so it is current when it comes back.
    void frame(KestruneCar* car, const std::function<void()>& script = {}) {
        ++frame_;
        g_ticks += static_cast<long long>(kFrameMs * 1e6);
        engine_->UpdateGameTimers();
        PhysicEngine* physics = engine_->getPhysicEngine();
        // The level's cells stream round the car, or the yard's middle before there is one.
        if (engine_->getCellObjectStreamer())
            engine_->getCellObjectStreamer()->Update(car ? car->getPose().getTrans() : Point3D(0.0f, 0.0f, 0.0f));
        physics->FrameMove();
        if (vehicles_) vehicles_->frameMoveWithTime(kFrameMs);
        if (weapons_) weapons_->frameMove(kFrameMs);
        // The step is fetched within the frame: between frames the scene may take new actors.
        physics->Simulate(kFrameMs, kSubsteps);
        if (PhysicEngine::isSimulating()) physics->FetchResults();
        if (script) script();
        CameraEngine* cameras = engine_->getCamera();
        cameras->FrameMove(FrameClock::frame());
        if (chase_ && cameras->GetViewportCamera(0).get() != chase_.get()) chase_->FrameMove(FrameClock::frame());
        engine_->getMessageEngine()->dispatch();
        if (frame_ % kLogEvery == 0) logCamera();
        // The frame before a picture is drawn too, so the picture's frame is not the first after a switch.
        if ((frame_ + 1) % kPictureEvery == 0 || frame_ % kPictureEvery == 0) draw();
        if (frame_ % kPictureEvery == 0) {
            const fs::path png = work_ / ("game_cameras_" + std::to_string(frame_ / kPictureEvery) + ".png");
            if (!keepFrame(work_ / "frames", png)) say("FAILED: frame %d not written", frame_);
        }
    }

    void show(const ref_ptr<AbstractCamera>& camera, const char* why) {
        engine_->getCamera()->SetViewportCamera(0, camera);
        say("%.2f s: %s, camera %s", seconds(), why, camera->getTypeName().c_str());
    }
    float seconds() const { return static_cast<float>(frame_) / kFramesPerSecond; }
    int frames() const { return frame_; }

    VehicleManager* vehicles_ = nullptr;
    WeaponManager* weapons_ = nullptr;
    ref_ptr<GenericCarCamera> chase_;

private:
    void logCamera() {
        const ref_ptr<AbstractCamera>& camera = engine_->getCamera()->GetViewportCamera(0);
        if (!camera) return;
        const Point3D eye = camera->getPosition(), target = camera->getTarget();
        say("%.2f s: %s eye %.3f %.3f %.3f target %.3f %.3f %.3f fov %.3f aspect %.4f", seconds(),
            camera->getTypeName().c_str(), tidy(eye.x), tidy(eye.y), tidy(eye.z), tidy(target.x), tidy(target.y),
            tidy(target.z), camera->getFOV(), camera->getAspectRatio());
    }
    void draw() {
        GraphicsEngine* graphics = engine_->getGraphicsEngine();
        world_frame::draw(graphics);
    }

    GameEngine* engine_;
    fs::path work_;
    int frame_ = 0;
};

// A static plank on the car's way, tilted up along it, its middle under the jump's top.
physx::PxRigidStatic* layRamp(physx::PxMaterial& material, const DrivePoint& top) {
    const Point3D forward = top.pose.getForward();
    const Point3D at(top.pose.getTrans().x, kRampHalf.z * std::sin(kRampTilt), top.pose.getTrans().z);
    const float heading = std::atan2(forward.x, forward.z);
    const physx::PxQuat turn(heading, physx::PxVec3(0, 1, 0));
    const physx::PxQuat tilt(-kRampTilt, physx::PxVec3(1, 0, 0));
    physx::PxRigidStatic* ramp =
        physx::PxCreateStatic(*PhysicEngine::getSDK(), physx::PxTransform(physx::PxVec3(at.x, at.y, at.z), turn * tilt),
                              physx::PxBoxGeometry(kRampHalf), material);
    PhysicEngine::getScene()->addActor(*ramp);
    say("  ramp laid at %.2f %.2f %.2f, heading %.1f degrees", tidy(at.x), tidy(at.y), tidy(at.z),
        heading * 180.0f / kPi);
    return ramp;
}

// What the ramp looks like: the unit crate stretched over the plank's pose, with no collision of its own.
ref_ptr<AssetInstance> showRamp(GameEngine& engine, const physx::PxRigidStatic& ramp) {
    ref_ptr<AssetEntity> assets = engine.getEntityAs<AssetEntity>("AssetEntity");
    if (!assets || !assets->getDefaultInstanceScene()) return {};
    const physx::PxTransform pose = ramp.getGlobalPose();
    auto axis = [&](const physx::PxVec3& unit, float length) {
        const physx::PxVec3 turned = pose.q.rotate(unit) * length;
        return Point3D(turned.x, turned.y, turned.z);
    };
    AssetInstanceDesc shown;
    shown.guid_ = "ramp";
    shown.pose_.setSideways(axis(physx::PxVec3(1, 0, 0), 2.0f * kRampHalf.x));
    shown.pose_.setUpward(axis(physx::PxVec3(0, 1, 0), 2.0f * kRampHalf.y));
    shown.pose_.setForward(axis(physx::PxVec3(0, 0, 1), 2.0f * kRampHalf.z));
    shown.pose_.setTrans(Point3D(pose.p.x, pose.p.y, pose.p.z));
    ref_ptr<AssetInstance> look = assets->getDefaultInstanceScene()->createAssetInstance(kRampLook, {0}, shown);
    if (look) look->setCollisionEnabled(false);
    return look;
}

int run(const fs::path& work) {
    platform::setPerformanceCounterSource([] { return g_ticks; });
    std::error_code ignored;
    fs::remove_all(work, ignored);
    demo_engine::HeadlessEngine headless([] { Korvane::unloadLevel(); });
    if (const std::string failure = headless.start(work, TARVISK_SOURCE_DIR, kWidth, kHeight); !failure.empty())
        return say("FAILED: %s", failure.c_str()), 1;
    GameEngine* engine = headless.engine();
    PhysicEngine* physics = engine->getPhysicEngine();
    engine->setHwFrameTimeOverride(kFrameMs);
    engine->addEntityIfMissing<M3DScene>("M3DScene");
    if (!physics->loadPhysicCollisionParameters("media:/collision_groups.xml"))
        return say("FAILED: the collision groups"), 1;
    Settings level;
    if (!level.load(IO_MEDIA_PREFIX + kLevel)) return say("FAILED: the level file %s", kLevel), 1;
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    if (!Korvane::loadLevel(level, description)) return say("FAILED: the level load"), 1;
    say("level %s loaded", kLevel);
    race_demo::lightWithLowSun(engine);

    createCollisionMeshCache();
    LightScene* lights = new LightScene();
    VehicleManager* vehicles = new VehicleManager();
    vehicles->Init("");
    ref_ptr<WeaponManager> weapons(new WeaponManager());
    ref_ptr<KestrunePlayerManager> players(new KestrunePlayerManager());
    KestruneCar::resetWreckRandom();
    GameCamera::resetRandom();
    FlightListener listener;
    engine->getMessageEngine()->addSubscriber(&listener);
    Tour tour(engine, work);
    tour.vehicles_ = vehicles;
    tour.weapons_ = weapons.get();
    int result = 0;

    // The race's gates and grid.
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    {
        TarviskRaceTrackReaderWriter file;
        std::string body;
        const std::string path = std::string(TARVISK_SOURCE_DIR) + kRace;
        if (!file.getRaceFromFile(path, "yard", body)) {
            say("FAILED: the race file");
            result = 1;
        } else {
            ByteReader bytes(body.data(), static_cast<uint32_t>(body.size()), false);
            if (!race->deserialize(bytes)) say("FAILED: the race does not read"), result = 1;
        }
    }
    const unsigned gates = race->getNumGates();
    say("race: %u gates", gates);

    // The driver, whose car hands its chase camera the car's camera settings.
    GamePlayerDescription d;
    d.controller_type = GamePlayerDescription::CT_HUMAN;
    d.player_class = GamePlayerDescription::PC_DRIVER;
    d.player_id.guid_ = 1;
    d.team_id = 1;
    ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(d));
    driver->setPlayerManager(players.get());
    players->addPlayer(ref_ptr<GamePlayer>(driver.get()));
    tour.chase_ = new GenericCarCamera();
    driver->setCarCamera(tour.chase_.get());
    VehicleLoadingConfig loading;
    loading.load_mesh_now = true;
    loading.load_textures_now = true;
    if (!driver->createVehicle(kCar, loading, "human", 0) || gates == 0) {
        say("FAILED: the car does not load or the race has no gates");
        result = 1;
    }
    GamePlayerDescription g;
    g.controller_type = GamePlayerDescription::CT_AI;
    g.player_class = GamePlayerDescription::PC_SHOOTER;
    g.player_id.guid_ = 2;
    g.team_id = 2;
    ref_ptr<KestruneTurretGamePlayer> gunner(new KestruneTurretGamePlayer(g));
    players->addPlayer(ref_ptr<GamePlayer>(gunner.get()));
    ref_ptr<WeaponInstance> rockets = weapons->createWeapon(kRockets);
    if (!rockets) say("FAILED: the rockets do not load"), result = 1;

    physx::PxRigidStatic* ramp = nullptr;
    ref_ptr<AssetInstance> rampLook;
    if (result == 0) {
        KestruneCar& car = *driver->getCar();
        const matrix_t start = drivePoint(0.0f).pose;
        car.setActorPose(start);
        say("car %s at %.2f %.2f %.2f, %zu speed ranges, %zu fixed views", kCar, tidy(start.getTrans().x),
            tidy(start.getTrans().y), tidy(start.getTrans().z), tour.chase_->getSpeedRanges().size(),
            tour.chase_->getFixedCameras().size());
        tour.chase_->setCar(ref_ptr<VehicleBase>(&car));
        // The flights of the level and of the countdown, over the car waiting at its start.
        for (const std::string& file : {description.level_cam_data, description.countdown_cam_data}) {
            ref_ptr<CamSplineFollow> flight(new CamSplineFollow());
            if (file.empty() || !flight->loadCamFlightFromFile(IO_MEDIA_PREFIX + file)) {
                say("FAILED: the camera flights \"%s\"", file.c_str());
                result = 1;
                continue;
            }
            flight->start(0, 0);
            tour.show(flight, ("flights " + file).c_str());
            const int started = tour.frames();
            bool finished = false;
            while (!finished && tour.frames() - started < kFlightsLongest) {
                tour.frame(&car, [&] { place(car, drivePoint(0.0f)); });
                finished = listener.takeFinished();
            }
            if (!finished) say("FAILED: the flights of %s did not finish", file.c_str());
            flight->stop();
        }

        // The wheels of the sandbox car do not reach the yard's ground in this build, so the
        // script carries the car along its way, pose and velocity, each frame.
        const int driveStart = tour.frames();
        tour.show(tour.chase_, "the drive");
        auto drive = [&] { place(car, drivePoint(static_cast<float>(tour.frames() - driveStart) / kFramesPerSecond)); };
        for (int f = 0; f < kDriveFrames; ++f) {
            const int at = tour.frames() - driveStart;
            if (at == kNitroFrom || at == kNitroUntil) {
                car.setAutoBoostEnabled(at == kNitroFrom);
                car.enableBoost(0.0f);
                say("%.2f s: nitro %s, factor %.2f", tour.seconds(), at == kNitroFrom ? "on" : "off",
                    car.getNitroFactor());
            }
            if (at == kRampLaidAt) {
                ramp =
                    layRamp(*physics->getDefaultMaterial()->getPxMaterial(), drivePoint(kJumpAt + 0.5f * kJumpSeconds));
                rampLook = showRamp(*engine, *ramp);
                if (!rampLook) say("FAILED: the ramp's look does not load"), result = 1;
            }
            if (at == kFixedFrom || at == kFixedUntil) {
                tour.chase_->switchToNextFixedCamera();
                if (at == kFixedUntil)
                    while (tour.chase_->getFixedCameraIndex() != -1) tour.chase_->switchToNextFixedCamera();
                say("%.2f s: fixed view %d", tour.seconds(), tour.chase_->getFixedCameraIndex());
            }
            tour.frame(&car, drive);
        }

        ref_ptr<SatelliteCamera> satellite(new SatelliteCamera());
        const matrix_t pose = car.getPose();
        satellite->initFromRaceTrack(&pose, &race->getRaceTrack());
        tour.show(satellite, "over the gates");
        for (int f = 0; f < kSatelliteFrames; ++f) {
            tour.frame(&car, [&] {
                drive();
                satellite->followed_pose_ = car.getPose();
                satellite->followed_velocity_ = car.getLinearVelocity();
            });
        }

        tour.show(tour.chase_, "rockets");
        int wreckedAt = -1;
        int fired = 0;
        for (int f = 0; f < kRocketsLongest && wreckedAt < 0; ++f) {
            if (f % kRocketEvery == 0) {
                Point3D aim = car.getPose().getTrans() + Point3D(0.0f, 0.5f, 0.0f) - kLauncher;
                aim.normalize();
                rockets->emitBulletExternal(kLauncher, aim, gunner.get());
                say("%.2f s: rocket %d fired", tour.seconds(), ++fired);
            }
            tour.frame(&car, drive);
            if (car.getHealth() <= 0.0f) {
                wreckedAt = tour.frames();
                say("%.2f s: the car is wrecked, killer %s", tour.seconds(), car.hasKiller() ? "the gunner" : "none");
            }
        }
        if (wreckedAt < 0) {
            say("FAILED: the car survived the rockets");
            result = 1;
        } else {
            ref_ptr<KestruneKillCamera> kill(new KestruneKillCamera());
            kill->setCar(&car);
            const bool switched = kill->setMode(KestruneKillCamera::MODE_CAR);
            say("%.2f s: kill camera car view %s, start fov %.3f", tour.seconds(), switched ? "taken" : "REFUSED",
                kill->getStartFov());
            tour.show(kill, "the wreck");
            for (int f = 0; f < kKillFrames; ++f) tour.frame(&car);
        }
    }

    engine->getMessageEngine()->removeSubscriber(&listener);
    engine->getCamera()->SetViewportCamera(0, ref_ptr<AbstractCamera>());
    if (PhysicEngine::isSimulating()) physics->FetchResults();
    if (rampLook) {
        if (ref_ptr<AssetEntity> assets = engine->getEntityAs<AssetEntity>("AssetEntity"))
            assets->getDefaultInstanceScene()->deleteAssetInstance(rampLook);
        rampLook = ref_ptr<AssetInstance>();
    }
    if (ramp) {
        PhysicEngine::getScene()->removeActor(*ramp);
        ramp->release();
    }
    if (rockets) rockets->clearBullets();
    rockets = ref_ptr<WeaponInstance>();
    tour.chase_ = ref_ptr<GenericCarCamera>();
    if (driver && driver->getCar()) driver->getCar()->removeVehicleModel();
    driver = ref_ptr<KestruneVehiclePlayer>();
    gunner = ref_ptr<KestruneTurretGamePlayer>();
    players = ref_ptr<KestrunePlayerManager>();
    weapons = ref_ptr<WeaponManager>();
    race = ref_ptr<TarviskRaceTrackManager>();
    delete vehicles;
    delete lights;
    destroyCollisionMeshCache();
    return result;
}

}  // namespace

// The log compared at 1 cm and a hundredth of a degree.
int main(int argc, char** argv) {
    return demo_output::runDemo(argc, argv, "GameCamerasDemo", 0.01, [](const fs::path& work) {
        const int result = run(work);
        platform::setPerformanceCounterSource({});
        return result;
    });
}
