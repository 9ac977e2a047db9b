// A headless fight on the yard: the engine starts on the GL device, the yard
// level loads as the game loads it, and two cars are made through their
// drivers: B, the sandbox car with its breakable shell, and A, the gunner with
// the yard turret on its roof. Under scripted input B drives a loop round the
// yard while A follows it, and a scripted turret player on A fires at B: the
// gatling first, B's electric shield goes up once and sends bullets back, one
// gatling round from beside B takes its rear wheel off, after which the roof
// turret switches to its own rockets and locks on B, then homing rockets until
// B is a wreck, its wheels and pieces flung off; then four gatlings beside the
// wreck fire into it together, the heavy fire under which its sparks sound,
// and the wreck is watched until they have died away. As in the game, the
// network entity the start screen makes is there, and the level's actors and
// the cars get their network indices as they are made, so that the rounds leave
// bullet holes where they strike; the frames are drawn deferred, where those
// marks are drawn. The level loads with the turret listeners, as the game loads
// it, so the gunner's roof turret is a turret the turret player sits in: it
// turns its head and gun towards B every frame, and the player fires its weapon
// instances from the gun along the gun's aim: through their triggers from the
// barrels' tip, so each round leaves with its muzzle flash; only the round from
// beside B is launched as a remote turret's, without one. Frames that are not
// drawn still run the particles' frame, so a flash lives its own 40 ms. The
// game's effect set is registered before the engine starts, as the game does. It
// logs the trail effects the level's trail manager found, the turret's aim (its
// error from the line to B), each hit the shooter hears of (frame, bullet,
// weapon, piece or chassis, how far from B's nearest wheel, damage), B's health
// each update, absorptions, ricochets, each lost wheel and piece by name, the
// kill with its killer, the wreck's velocities and the impact decals the level
// holds at the close picture; some frames are kept as PNG files, among them one
// as a gatling round leaves the gun (its tracer), one close behind B where the
// rounds strike, one beside B after its wheel was shot off, and two beside A's
// gun, the frame before a round and the frame it leaves, with the count of
// flash-coloured pixels round the tip in each (the program fails when the
// second shows no flash). The drivers' and the gunner's sound logics run each
// frame with the listener above B: the mix goes to "car_combat.wav" (or the
// stand-in's PLATFORM_FMOD_WAV_FILE when set), and each start of a body or seat
// sound is logged by frame and written to "car_combat_sounds.txt" with its time
// in the mix, each end too (in the file only), for check_combat_wav.py. With
// --golden the log is compared with a file. The last two pictures are of the wreck: the dust its rounds throw
// up under the gatlings' fire, and the smoke risen over it at the end. With TARVISK_PARTICLES=0, as in the game,
// no particle is drawn and the flash is not looked for: combat_particles_run.sh holds such a run's pictures
// against the fight's own.
//
// Usage: CarCombatDemo <work folder> [--golden <file>]
#include <d3d9_platform.h>
#include <win32/win32_time.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fmod_event.hpp>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "Audio/AudioEngine.h"
#include "Audio/SoundFX.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/DestructibleCompound.h"
#include "Vehicle/DestructiblePiece.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Vehicle/VehicleWheel.h"
#include "Graphics/CellObjectStreamer.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DemoOutput.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/ImpactEffectManager.h"
#include "Korvane/Korvane.h"
#include "NaturalMotion/AttachedAssetContainer.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/WeaponParticleSystem.h"
#include "ParticleModule/VertexTrailManager.h"
#include "Scene/FrameClock.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/tools/LowSun.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/sound/KestruneTurretSoundBehaviors.h"
#include "Tarvisk/sound/KestruneVehicleContactSoundBehaviors.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"
#include "d3dximage/PngPicture.h"

namespace fs = std::filesystem;

namespace {

using demo_output::keepFrame;
using demo_output::newestFrame;
using demo_output::out;
using demo_output::say;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
constexpr int kMaxFrames = 1300;
constexpr int kGatlingUntil = 780;    // then the rockets
constexpr int kShieldAt = 30;         // B's electric shield, raised once
constexpr int kGatlingEvery = 45;     // frames between gatling rounds
constexpr int kRocketEvery = 75;      // frames between rockets: a little over the launcher's 1.2 s
constexpr int kAfterKill = 60;        // frames watched after the kill
constexpr int kPiecesFlying = 20;     // a picture this many frames after the kill, the wheels and pieces in the air
constexpr int kFiredAt = 495;         // a picture as this gatling round leaves the gun: its tracer
constexpr int kMarksAt = 640;         // a picture of B's back, close, where the gatling's rounds strike
constexpr int kMarksCloseFrom = 600;  // from here to that picture the camera stands close behind B
constexpr int kWheelShotAt = 720;     // this gatling round comes from beside B, at its rear wheel
constexpr int kWheelGoneAt = kWheelShotAt + 20;  // a picture from beside B, its wheel gone
constexpr float kWheelShotFrom = 3.0f;           // metres out from that wheel, where the wheel is in clear view
static_assert(kWheelShotAt % kGatlingEvery == 0 && kWheelShotAt < kGatlingUntil, "the side round is a gatling round");
// Once the wreck has been watched, four gatlings beside it fire into it through their triggers for a while: over
// 30 rounds strike it within 2 s, the fire under which the sparks sound (one gatling's fire interval lands at most
// 25 in that time). Then the wreck is watched until its window of hits has emptied and the sparks are let out.
constexpr int kSparkGuns = 4;
constexpr int kSparksFireFrames = 90;   // 1.5 s: 18 rounds from each gun
constexpr int kSparksWatched = 240;     // frames watched after that fire
constexpr float kSparkGunsFrom = 3.0f;  // metres beside the wreck's middle
// Two more pictures of the wreck, the last ones (check_combat_particles.py holds them against a run without
// particles): at the first drawn frame from this many frames into that fire on, the dust its rounds throw up, and
// at the last frame the smoke that has risen over it since it was wrecked. The first is a frame drawn anyway, so
// the fight runs as it did without it.
constexpr int kPuffsFrom = kSparksFireFrames / 2;
constexpr int kSmokeAt = kSparksFireFrames + kSparksWatched;
// After the round from beside B the roof turret switches to its own rockets, through its weapon switch, and
// keeps B in its sights until the first rocket leaves: its switch, its locking tone and its lock are heard. The
// rounds themselves still leave from the program's own weapons along the turret's aim.
constexpr int kRocketSwitchAt = kWheelShotAt + 1;
constexpr int kLockFrames = 48;  // the launcher's 0.8 s lock-on time, in frames
static_assert(kRocketSwitchAt + kLockFrames < kGatlingUntil, "the lock is full before the first rocket");
constexpr int kHomingGuidance = 2;     // a weapon type's guidance that locks on a target
constexpr float kWearPerFrame = 0.1f;  // health changes above this in one frame are a hit's
constexpr int kAimEvery = 60;          // frames between the turret's aim lines
constexpr int kAimSettled = 90;        // from this frame on the turret's aim stays on its target
constexpr float kAimTolerance = 3.0f;  // degrees the settled aim may be off its target
constexpr float kBarrelLength = 1.2f;  // the gatling's barrels reach this far along the aim from the gun's pivot
constexpr int kFlashAt = 675;          // a picture beside A's turret as this gatling round leaves: its muzzle flash
static_assert(kFlashAt % kGatlingEvery == 0 && kFlashAt < kGatlingUntil && kFlashAt != kWheelShotAt &&
                  kFlashAt > kMarksAt,
              "the flash picture is of a gatling round from the roof turret");
constexpr float kFlashView = 3.0f;  // the flash picture's eye stands this far beside and behind the tip
constexpr int kFlashWindow = 80;    // pixels each way of the picture's middle, where the tip is, searched for the flash
constexpr int kFlashPixelsMore = 200;  // the flash colours at least this many more pixels there than a frame before
constexpr float kLoopRadius = 14.0f;
constexpr float kLoopLead = 0.45f;   // radians of the loop ahead of the car that it steers to
constexpr float kLoopSpeed = 8.0f;   // metres a second on the loop
constexpr float kFollowGap = 9.0f;   // A keeps this far behind B
constexpr float kSteerSign = -1.0f;  // a positive steer input turns the car to its left
constexpr float kMaxMotor = 0.7f;
constexpr float kMotorPerMs = 0.4f;
constexpr float kShieldEnergy = 2.0f;  // two seconds of shield
constexpr int kDrawnBefore = 3;
constexpr int kDrawEvery = 20;
constexpr unsigned kFirstGear = 2;  // after reverse and neutral
constexpr float kPi = 3.14159265f;
const char* const kLevel = "levels/yard/yard.cfg";
const char* const kCarB = "media:/vehicle_config/sandbox/CombatCar.vehicle";
const char* const kCarA = "media:/vehicle_config/gunner/VehicleConfig.vehicle";

// A pose's translation read as the matrix's own floats: the matrix hands out its rows as references to points
// laid over its float array, and a point read through such a reference may be moved past the stores that made
// the matrix, as the two types are taken not to overlap.
Point3D positionOf(const matrix_t& pose) { return Point3D(pose.m[12], pose.m[13], pose.m[14]); }

float tidy(float v) { return std::fabs(v) < 0.00005f ? 0.0f : v; }

float degreesBetween(Point3D a, Point3D b) {
    a.normalize();
    b.normalize();
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, a.dot(b)))) * 180.0f / 3.14159265f;
}

// The gunner's roof turret: the level's turret whose asset is the one attached to the car.
Turret* roofTurretOf(KestruneCar& car) {
    const TurretManager* manager = TurretManager::getInstance();
    if (!manager || !car.getAttachedAssetContainer()) return nullptr;
    for (const AttachedAsset& attached : car.getAttachedAssetContainer()->getAttachedAssets()) {
        for (const ref_ptr<Turret>& t : manager->getAllTurrets())
            if (attached.instance_ && t->getAssetInstance().get() == attached.instance_.get()) return t.get();
    }
    return nullptr;
}

// The turret player on A's roof numbers the bullets it fires; each frame the
// bullets that struck since are logged with the damage the car took from them.
struct FiredBullet {
    int id;
    std::string weapon;
    ref_ptr<Bullet> bullet;
    Point3D fired;  // the direction it left the muzzle in
    bool logged;
    bool sentBack;
};

// The muzzle flash particles of a weapon's type that are alive now.
int liveFlashParticles(const WeaponInstance& weapon) {
    const WeaponParticleSystem* flashes = weapon.getWeaponType() ? weapon.getWeaponType()->getMuzzleFlashes() : nullptr;
    const CParticleSystemOld* system = flashes ? flashes->getSystem() : nullptr;
    return system && system->GetParticleUpdater() ? system->GetParticleUpdater()->GetCurrentActive() : 0;
}

// The pixels of a picture's middle in the flash's colour: bright red and green, little blue (the flash and its
// smoke are orange, the gatling's tracer is paler and B is red); -1 when the picture does not read.
int flashPixels(const fs::path& png) {
    const d3dximage::PngPicture picture = d3dximage::readPng(png, 4);
    if (picture.empty()) return -1;
    const int width = picture.width, height = picture.height;
    int count = 0;
    for (int y = std::max(0, height / 2 - kFlashWindow); y < std::min(height, height / 2 + kFlashWindow); ++y) {
        for (int x = std::max(0, width / 2 - kFlashWindow); x < std::min(width, width / 2 + kFlashWindow); ++x) {
            const uint8_t* p = picture.at(x, y);
            if (p[0] >= 200 && p[1] >= 130 && p[2] <= 140) ++count;
        }
    }
    return count;
}

// A hit this close to a car's centre is on that car.
constexpr float kOnCar = 4.0f;

class RoofGunner {
public:
    void fired(const ref_ptr<Bullet>& bullet, const std::string& weapon) {
        ++next_;
        if (bullet) bullets_.push_back({next_, weapon, bullet, bullet->getDirection(), false, false});
    }
    // The bullets B's shield turned round this frame, the hits of this frame, and the damage the shooter heard of
    // since the last frame.
    void report(int frame, const KestruneTurretGamePlayer& shooter, bool shielded, const Point3D& a, const Point3D& b,
                const std::vector<Point3D>& wheelsOfB) {
        for (FiredBullet& f : bullets_) {
            if (f.logged) continue;
            if (!f.sentBack && f.bullet->getDirection().dot(f.fired) < 0.0f) {
                f.sentBack = true;
                say("frame %d: bullet %d sent back by B's shield", frame, f.id);
            }
            if (!f.bullet->isHit()) continue;
            f.logged = true;
            const Point3D at = f.bullet->getHitPosition();
            const char* where = (at - b).mag() < kOnCar   ? (shielded ? "on B, absorbed by its shield" : "on B")
                                : (at - a).mag() < kOnCar ? "on A"
                                                          : "off both cars";
            // The wheel of B nearest to the bullet where it struck: gunfire within a wheel's radius takes it off.
            int nearest = -1;
            for (size_t i = 0; i < wheelsOfB.size(); ++i) {
                if (nearest < 0 || (wheelsOfB[i] - f.bullet->getPosition()).mag() <
                                       (wheelsOfB[nearest] - f.bullet->getPosition()).mag())
                    nearest = static_cast<int>(i);
            }
            std::string wheel;
            if (nearest >= 0 && (at - b).mag() < kOnCar) {
                char text[64];
                std::snprintf(text, sizeof(text), ", %.2f m from its wheel %d",
                              (wheelsOfB[nearest] - f.bullet->getPosition()).mag(), nearest);
                wheel = text;
            }
            // The struck actor by its index in the network's actor table.
            say("frame %d hit: bullet %d, %s, actor %d, at (%.2f, %.2f, %.2f), %s%s%s", frame, f.id, f.weapon.c_str(),
                f.bullet->getHitActorIndex(), tidy(at.x), tidy(at.y), tidy(at.z), where, wheel.c_str(),
                f.sentBack ? " after coming back" : "");
        }
        const auto& hits = shooter.getShootableHits();
        for (; heard_ < hits.size(); ++heard_) say("frame %d damage dealt: %.2f", frame, hits[heard_].second);
        if (shooter.hasRicochetPlayer() && !ricochet_) {
            ricochet_ = true;
            say("frame %d: a bullet came back off the shield of player %u", frame,
                static_cast<unsigned>(shooter.getRicochetPlayer().guid_));
        }
    }

private:
    std::vector<FiredBullet> bullets_;
    size_t heard_ = 0;
    bool ricochet_ = false;
    int next_ = 0;
};

// The point of the loop a little ahead of where a car is: round the yard's middle, counter-clockwise, clear of
// the props that stand within 11 m of it.
Point3D loopPointAhead(const Point3D& at) {
    const float a = std::atan2(at.z, at.x) + kLoopLead;
    return Point3D(kLoopRadius * std::cos(a), 0.0f, kLoopRadius * std::sin(a));
}

// The scripted input of both cars: steering towards a point, the motor held to a speed and the brake used above
// it.
void driveTowards(KestruneCar& car, const Point3D& target, float speed) {
    const matrix_t pose = car.getPose();
    Point3D to = target - positionOf(pose);
    to.y = 0.0f;
    const Point3D ahead = pose.getForward();
    const Point3D side = pose.getSideways();
    const float s = to.x * side.x + to.z * side.z;
    const float f = to.x * ahead.x + to.z * ahead.z;
    const float steer = kSteerSign * std::atan2(s, std::fabs(f) + 0.001f) / (0.5f * kPi);
    VehiclePhysicModel* model = car.getPhysicModel().get();
    if (!model) return;
    const Point3D v = model->getLinearVelocity();
    const float forward = v.x * ahead.x + v.z * ahead.z;
    const float motor = std::fmax(0.0f, std::fmin(kMaxMotor, (speed - forward) * kMotorPerMs));
    const float brake = std::fmax(0.0f, std::fmin(1.0f, (forward - speed - 1.0f) * 0.5f));
    car.setSteerInput(std::fmax(-1.0f, std::fmin(1.0f, steer)));
    car.setMotorInput(motor);
    car.setBrakeInput(brake);
    // A car put to sleep at its placing takes no input until woken.
    if (motor > 0.0f && model->getNxActorCurrent()) model->getNxActorCurrent()->wakeUp();
    if (motor > 0.0f && model->getCurrentEngineGear() < kFirstGear) model->forceEngineGearChange(kFirstGear);
}

// The engine's clock, moved on by whole frames: the shields and the impact windows count game time.
long long g_ticks = 1'000'000'000LL;

void nextFrame(GameEngine* engine) {
    g_ticks += static_cast<long long>(kFrameMs * 1e6);
    engine->UpdateGameTimers();
}

// The fight's body and turret sounds: every event of the cars' contact, rolling, scrape, sparks and shield
// behaviours and of the gunner's seat, by a name of its own, and each start logged by frame. The mix goes to
// the stand-in's WAV file from the first sounding frame on, one frame of samples a frame.
struct Listener : sound::ListenerSource {
    sound::ListenerPose pose{Point3D(0, 2, 0), Point3D(0, 0, 1), Point3D(0, 1, 0)};
    int getNumActiveViewports() const override { return 1; }
    bool getViewportListener(int, sound::ListenerPose& out) const override {
        out = pose;
        return true;
    }
};

class FightSounds {
public:
    void track(const std::string& who, SoundLogic* logic) {
        if (logic) logics_.emplace_back(who, logic);
    }
    // Starts seen this frame, logged with the frame and the mix's time; ends written to the file.
    void log(int frame) {
        for (const auto& [name, event] : events()) {
            FMOD_EVENT_STATE state = 0;
            const bool now = event && event->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING);
            bool& was = playing_[name];
            const double at = (frame - first_) * kFrameMs / 1000.0;
            if (now && !was) {
                say("frame %d: sound %s starts at %.3f s of the mix", frame, name.c_str(), at);
                if (file_) file_ << name << " " << at << std::endl;
            }
            // The ends go to the file only: a loop's sound is measured up to where it ended.
            if (was && !now && file_) file_ << name << " stops " << at << std::endl;
            was = now;
        }
    }
    void setFirstFrame(int frame) { first_ = frame; }
    // The starts are also written to a file of their own, for the check of the mix.
    void writeTo(const fs::path& file) { file_.open(file); }

private:
    std::vector<std::pair<std::string, FMOD::Event*>> events() const {
        static const std::map<int, const char*> kKeys = {{0, "ground"}, {1, "chassis"},   {2, "other_car"},
                                                         {3, "roof"},   {4, "underbody"}, {5, "front"},
                                                         {6, "rear"},   {7, "side"},      {20, "crash"}};
        std::vector<std::pair<std::string, FMOD::Event*>> list;
        for (const auto& [who, logic] : logics_) {
            for (const auto& [name, effect] : logic->getSoundEffects()) {
                const auto* impl = effect ? dynamic_cast<sound::FMODSoundFXImpl*>(effect->getImpl()) : nullptr;
                sound::TriggerSoundBehavior* b = impl ? impl->getBehaviour() : nullptr;
                const std::string at = who + " ";
                if (auto* contact = dynamic_cast<sound::KestruneVehicleOnContactSoundBehavior*>(b)) {
                    for (const auto& [key, slot] : contact->getSlots())
                        list.emplace_back(at + kKeys.at(key), slot.definition_.event_);
                    for (const auto& [id, d] : contact->getAssetImpactEvents())
                        list.emplace_back(at + "impact " + d.event_name_, d.event_);
                } else if (auto* ground = dynamic_cast<sound::KestruneVehicleOnGroundSoundBehavior*>(b)) {
                    list.emplace_back(at + name, ground->getMainDefinition().event_);
                } else if (auto* sparks = dynamic_cast<sound::KestruneVehicleImpactSparksSoundBehavior*>(b)) {
                    list.emplace_back(at + name, sparks->getDefinition().event_);
                } else if (auto* shield = dynamic_cast<sound::KestruneVehiclePlasmaShieldSoundBehavior*>(b)) {
                    list.emplace_back(at + name, shield->getDefinition().event_);
                } else if (auto* scrape = dynamic_cast<sound::KestruneVehicleChassisOnGroundSoundBehavior*>(b)) {
                    for (const auto& [id, d] : scrape->getDefinitions())
                        list.emplace_back(at + d.event_name_, d.event_);
                } else if (auto* hover = dynamic_cast<sound::KestruneTurretHoverSoundBehavior*>(b)) {
                    list.emplace_back(at + name, hover->getDefinition().event_);
                } else if (auto* rail = dynamic_cast<sound::KestruneTurretMoveOnRailSoundBehavior*>(b)) {
                    list.emplace_back(at + name, rail->getDefinition().event_);
                } else if (auto* change = dynamic_cast<sound::KestruneTurretWeaponTransformSoundBehavior*>(b)) {
                    for (const auto& [id, d] : change->getDefinitions())
                        list.emplace_back(at + d.event_name_, d.event_);
                } else if (auto* lock = dynamic_cast<sound::KestruneTurretMissileLockSoundBehavior*>(b)) {
                    list.emplace_back(at + "lock", lock->getLockDefinition().event_);
                    list.emplace_back(at + "homing", lock->getHomingDefinition().event_);
                }
            }
        }
        return list;
    }

    std::vector<std::pair<std::string, SoundLogic*>> logics_;
    std::map<std::string, bool> playing_;
    int first_ = 0;
    std::ofstream file_;
};

int run(const fs::path& work) {
    platform::setPerformanceCounterSource([] { return g_ticks; });
    std::error_code ignored;
    fs::remove_all(work, ignored);
    // The fight's mix is written beside its pictures unless the caller names a file of its own.
    fs::create_directories(work, ignored);
    const fs::path wav = work / "car_combat.wav";
    if (!std::getenv("PLATFORM_FMOD_WAV_FILE")) setenv("PLATFORM_FMOD_WAV_FILE", wav.c_str(), 1);
    // The game's network entity, unconnected, as the start screen makes it: its actor table names what bullets
    // hit, and a bullet leaves its mark only on an actor the table names.
    NetworkEntity network;
    demo_engine::HeadlessEngine headless([] { Korvane::unloadLevel(); });
    // The game draws its frames deferred, and the impact marks only there.
    headless.useDeferredPipeline(true);
    // The game's effect set, registered before the engine starts as the game does: the post chain is made of the
    // effects registered then (the particle pass among them), and the level's trail manager looks its tyre-track
    // and beam effects up among them.
    Korvane::registerGameDeferredEffects();
    if (const std::string failure = headless.start(work, TARVISK_SOURCE_DIR, kWidth, kHeight); !failure.empty())
        return say("FAILED: %s", failure.c_str()), 1;
    GameEngine* engine = headless.engine();
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    PhysicEngine* physics = engine->getPhysicEngine();
    engine->setHwFrameTimeOverride(kFrameMs);
    engine->addEntityIfMissing<M3DScene>("M3DScene");
    // The weapons' tracers, trails and muzzle flashes are particles: the game's entity list makes their engine.
    ParticleSystemEngine* particleEngine = ParticleSystemEngine::ensureParticleEngine();
    if (!particleEngine) return say("FAILED: no particle engine"), 1;
    // TARVISK_PARTICLES=0, as in the game, fights without drawing any particle: pictures to hold against the
    // fight's own (check_combat_particles.py). The muzzle flash is not looked for then.
    const char* particlesSwitch = std::getenv("TARVISK_PARTICLES");
    const bool particlesOn = !(particlesSwitch && std::string(particlesSwitch) == "0");
    if (!particlesOn) {
        particleEngine->enableEngine(false);
        say("particle engine switched off (TARVISK_PARTICLES=0)");
    }
    // The game's scene reads both: the cars' and the shields' materials, and who reports contacts with whom.
    if (!physics->loadMaterialFile("materials/physic_materials.xml", false))
        return say("FAILED: the physic materials"), 1;
    if (!physics->loadPhysicCollisionParameters("media:/collision_groups.xml"))
        return say("FAILED: the collision groups"), 1;

    // As the game starts a level with turrets: the event nodes, the asset entity and its turret listeners.
    if (!Korvane::installEventModule()) return say("FAILED: the event node module"), 1;
    engine->addEntityIfMissing<AssetEntity>("AssetEntity");
    ref_ptr<AssetEntity> assets = engine->getEntityAs<AssetEntity>("AssetEntity");
    if (!KestruneGameScene::setupComponentListeners(assets.get())) return say("FAILED: the turret listeners"), 1;

    Settings level;
    if (!level.load(IO_MEDIA_PREFIX + kLevel)) return say("FAILED: the level file %s", kLevel), 1;
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    // As the game loads a level: its actors, and the cars made with it, get their network indices meanwhile.
    network.setPhysicActorTableActive(true);
    const bool loaded = Korvane::loadLevel(level, description);
    network.setPhysicActorTableActive(false);
    if (!loaded) return say("FAILED: the level load"), 1;
    say("level %s loaded", kLevel);
    // The level's trail manager looked its three effects up among those the game registered.
    say("trail effects: tyre tracks %s, beams %s, colour-variance beams %s",
        VertexTrailManager::terrain_track_effect_ ? "found" : "MISSING",
        VertexTrailManager::beam_effect_ ? "found" : "MISSING",
        VertexTrailManager::beam_color_variance_effect_ ? "found" : "MISSING");

    // The gameplay configuration and the shields' tiers, as the game reads them at its start.
    KestruneSettings::initialize();
    createCollisionMeshCache();
    LightScene* lights = new LightScene();
    // The level load made the vehicle manager: the cars register with it and its substeps run their wheels.
    VehicleManager* vehicles = VehicleManager::getInstance();
    if (!vehicles) return say("FAILED: the level made no vehicle manager"), 1;
    ref_ptr<WeaponManager> weapons(new WeaponManager());
    ref_ptr<KestrunePlayerManager> players(new KestrunePlayerManager());
    KestruneCar::resetWreckRandom();
    nextFrame(engine);

    auto makeDriver = [&](int id, const char* file) {
        GamePlayerDescription d;
        d.controller_type = GamePlayerDescription::CT_AI;
        d.player_class = GamePlayerDescription::PC_DRIVER;
        d.player_id.guid_ = id;
        d.team_id = static_cast<uint16_t>(id);
        ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(d));
        driver->setPlayerManager(players.get());
        players->addPlayer(ref_ptr<GamePlayer>(driver.get()));
        if (!driver->createVehicle(file, VehicleLoadingConfig(), "ai", 0)) return ref_ptr<KestruneVehiclePlayer>();
        return driver;
    };
    network.setPhysicActorTableActive(true);
    ref_ptr<KestruneVehiclePlayer> driverB = makeDriver(1, kCarB);
    ref_ptr<KestruneVehiclePlayer> driverA = makeDriver(2, kCarA);
    network.setPhysicActorTableActive(false);
    int result = 0;
    if (!driverB || !driverA) {
        say("FAILED: a car does not load");
        result = 1;
    }
    GamePlayerDescription gunnerDesc;
    gunnerDesc.controller_type = GamePlayerDescription::CT_AI;
    gunnerDesc.player_class = GamePlayerDescription::PC_SHOOTER;
    gunnerDesc.player_id.guid_ = 3;
    gunnerDesc.team_id = 2;
    ref_ptr<KestruneTurretGamePlayer> gunner(new KestruneTurretGamePlayer(gunnerDesc));
    RoofGunner log;
    players->addPlayer(ref_ptr<GamePlayer>(gunner.get()));
    ref_ptr<WeaponInstance> gatling = weapons->createWeapon("media:/weapons/gatling.settings");
    ref_ptr<WeaponInstance> rockets = weapons->createWeapon("media:/weapons/homing_rocket.settings");
    std::vector<ref_ptr<WeaponInstance>> sparkGuns;
    for (int i = 0; i < kSparkGuns; ++i) {
        sparkGuns.push_back(weapons->createWeapon("media:/weapons/gatling.settings"));
        if (!sparkGuns.back()) {
            say("FAILED: the gatlings beside the wreck do not load");
            result = 1;
            break;
        }
        sparkGuns.back()->setShooter(gunner.get(), false);
        sparkGuns.back()->enableCrossHairCorrection(false);
    }
    if (!gatling || !rockets) {
        say("FAILED: the weapons do not load");
        result = 1;
    } else {
        // The rounds are the turret player's; it aims them itself, straight along the gun.
        for (WeaponInstance* weapon : {gatling.get(), rockets.get()}) {
            weapon->setShooter(gunner.get(), false);
            weapon->enableCrossHairCorrection(false);
        }
    }

    // A low sun from behind the camera, so the cars stand out from the ground.
    race_demo::lightWithLowSun(engine);
    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(55.0f, static_cast<float>(kWidth) / kHeight, 0.3f, 300.0f);
    engine->getCamera()->SetViewportCamera(0, camera);

    if (result == 0) {
        KestruneCar& b = *driverB->getCar();
        KestruneCar& a = *driverA->getCar();
        matrix_t at;
        at.setTrans(Point3D(kLoopRadius, 1.0f, 0.0f));
        b.setActorPose(at);
        at.setTrans(Point3D(kLoopRadius, 1.0f, -kFollowGap));
        a.setActorPose(at);
        std::vector<DestructiblePiece*> pieces;
        if (DestructibleCompound* compound = b.getDestructableCompound().get())
            pieces = compound->getAllDestructiblePieces();
        say("B %s health %.2f, A %s health %.2f", kCarB, b.getHealth(), kCarA, a.getHealth());
        CellObjectStreamer* streamer = engine->getCellObjectStreamer();
        if (streamer) streamer->Update(positionOf(b.getPose()));
        Turret* turret = roofTurretOf(a);
        if (!turret) {
            say("FAILED: A's roof turret is not a turret");
            result = 1;
        } else {
            say("A's roof turret: one of the level's %zu turrets",
                TurretManager::getInstance()->getAllTurrets().size());
            // The turret player takes the seat: an occupied turret moves its head and gun.
            if (!gunner->switchToTurret(ref_ptr<Turret>(turret), TimeStamp{})) {
                say("FAILED: the turret player does not take the roof turret");
                result = 1;
            }
            // As the AI turret controller aims: straight to the direction asked, no coasting.
            turret->setTurnTiltSmoothingEnabled(false);
        }
        float worstSettledAim = 0.0f;
        int flashPixelsBefore = 0;
        ref_ptr<AbstractEntity> particles = engine->getEntity(ParticleSystemEngine::kEntityName);
        int killedAt = -1;
        bool shieldWasUp = false;
        float lastHealth = b.getHealth();
        int wheelsLost = 0;
        int piecesLost = 0;
        Point3D wreckedAt;
        Point3D wheelSide;  // out from B towards the wheel shot off, in B's frame at the shot
        float wheelSideAlong = 0.0f;
        std::vector<bool> wheelGone(4, false);
        std::vector<bool> pieceGone(pieces.size(), false);
        // The drivers' and the gunner's sound logics run every frame, as their players run them in the game;
        // the listener rides above B, whose knocks would drown under A's engine beside a listener on A.
        AudioEngine* audio = engine->getAudioEngine();
        Listener listener;
        FightSounds sounds;
        if (audio && audio->isValidDevice()) {
            audio->setListenerSource(&listener);
            sounds.track("B", driverB->getVehicleSoundlogic());
            sounds.track("A", driverA->getVehicleSoundlogic());
            sounds.track("turret", gunner->getTurretSoundLogic().get());
            sounds.setFirstFrame(1);
            sounds.writeTo(work / "car_combat_sounds.txt");
            say("the sound mix starts at frame 1, %.3f ms a frame", kFrameMs);
        } else {
            say("FAILED: no audio device");
            result = 1;
        }
        for (int frame = 1; frame <= kMaxFrames; ++frame) {
            nextFrame(engine);
            if (PhysicEngine::isSimulating()) physics->FetchResults();
            if (streamer) streamer->Update(positionOf(b.getPose()));
            if (audio && audio->isValidDevice()) {
                if (SoundLogic* logic = driverB->getVehicleSoundlogic()) logic->update(&b);
                if (SoundLogic* logic = driverA->getVehicleSoundlogic()) logic->update(&a);
                if (turret && gunner->getTurretSoundLogic()) gunner->getTurretSoundLogic()->update(turret);
                listener.pose = sound::ListenerPose{positionOf(b.getPose()) + Point3D(0.0f, 3.0f, 0.0f),
                                                    Point3D(0, 0, 1), Point3D(0, 1, 0)};
                audio->FrameMove(&listener.pose, kFrameMs);
                sounds.log(frame);
            }
            const Point3D bAt = positionOf(b.getPose());
            if (!(b.getHealth() <= 0.0f)) driveTowards(b, loopPointAhead(bAt), kLoopSpeed);
            const float gap = (bAt - positionOf(a.getPose())).mag();
            const bool wrecked = b.getHealth() <= 0.0f;
            driveTowards(a, bAt,
                         wrecked ? 0.0f : std::fmax(0.0f, std::fmin(kLoopSpeed * 1.5f, kLoopSpeed + gap - kFollowGap)));
            if (frame == kShieldAt) {
                b.setElectricShieldEnergy(kShieldEnergy);
                b.enableElectricShield();
                say("frame %d: B raises its electric shield: %s", frame,
                    !b.getElectricShield() ? "NO SHIELD" : (b.isElectricShieldEnabled() ? "up" : "NOT UP"));
            }
            // The roof turret turns towards its target, B's body.
            const Point3D target = positionOf(b.getPose()) + Point3D(0.0f, 0.3f, 0.0f);
            if (turret) {
                turret->setShootingDirection(target - positionOf(turret->getAimingPose()));
                turret->update(kFrameMs);
            }
            if (turret && frame == kRocketSwitchAt) {
                int homing = -1;
                for (size_t i = 0; i < turret->getWeapons().size(); ++i) {
                    const WeaponType* type = turret->getWeapons()[i]->weapon_type_;
                    if (homing < 0 && type && type->bullet_.BulletGuidanceType == kHomingGuidance)
                        homing = static_cast<int>(i);
                }
                const WeaponID before = turret->getCurrentWeaponID();
                const WeaponID now =
                    homing >= 0 ? turret->switchToWeaponIndex(static_cast<unsigned>(homing), 0) : wID_INVALID;
                say("frame %d: the roof turret switches from weapon %d to its rockets, weapon %d", frame,
                    static_cast<int>(before), static_cast<int>(now));
                if (homing < 0 || now == wID_INVALID) {
                    say("FAILED: the roof turret has no rockets to switch to");
                    result = 1;
                }
            }
            const matrix_t gun = turret ? turret->getAimingPose() : a.getPose();
            // Where the turret player has its turret pointing: along the barrels.
            Point3D aim = turret ? gunner->getCurrentTurretForward() : gun.getForward();
            aim.normalize();
            const float aimError = degreesBetween(aim, target - positionOf(gun));
            if (frame >= kAimSettled && !(b.getHealth() <= 0.0f))
                worstSettledAim = std::fmax(worstSettledAim, aimError);
            if (frame % kAimEvery == 0) {
                say("frame %d: the roof turret aims at B: head %.1f, gun %.1f degrees, %.2f degrees off", frame,
                    tidy(turret ? turret->getHeadTurnValue() * 180.0f / kPi : 0.0f),
                    tidy(turret ? turret->getGunUpDownValue() * 180.0f / kPi : 0.0f), aimError);
            }
            // Both weapons fire as the gun's weapon nodes fire them: from the barrels' tip along the aim, through
            // their triggers, so that each round leaves with its muzzle flash, which follows the tip while it lives.
            const Point3D tip = positionOf(gun) + aim * kBarrelLength;
            const auto fire = [&](WeaponInstance& weapon, const char* name) {
                if (weapon.firePullTrigger() && !weapon.getBullets().empty()) {
                    log.fired(weapon.getBullets().back(), name);
                } else {
                    say("FAILED: frame %d: the %s does not fire", frame, name);
                    result = 1;
                }
                weapon.fireReleaseTrigger();
            };
            for (WeaponInstance* weapon : {gatling.get(), rockets.get()})
                if (weapon) weapon->setOrientation(tip, aim);
            if (gatling && !(b.getHealth() <= 0.0f) && frame < kGatlingUntil && frame % kGatlingEvery == 0 &&
                frame != kWheelShotAt) {
                fire(*gatling, "gatling");
                if (frame == kFlashAt)
                    say("frame %d: a gatling round leaves the tip at (%.2f, %.2f, %.2f), %d muzzle flash particles "
                        "live",
                        frame, tidy(tip.x), tidy(tip.y), tidy(tip.z), liveFlashParticles(*gatling));
            }
            if (rockets && !(b.getHealth() <= 0.0f) && frame >= kGatlingUntil &&
                (frame - kGatlingUntil) % kRocketEvery == 0)
                fire(*rockets, "homing_rocket");
            // From the roof turret behind B its rear body shields its rear wheels: one round comes from the side
            // instead, so that B loses a wheel to gunfire; dragging that corner then wears its health down.
            if (frame == kWheelShotAt && !(b.getHealth() <= 0.0f) && b.getPhysicModel()) {
                const matrix_t pose = b.getPose();
                const std::vector<VehicleWheel*>& wheels = b.getPhysicModel()->getWheels();
                int rear = -1;
                float rearmost = 0.0f;
                for (size_t i = 0; i < wheels.size(); ++i) {
                    if (!wheels[i]) continue;
                    const float back = -(positionOf(wheels[i]->world_pose_) - positionOf(pose)).dot(pose.getForward());
                    if (rear < 0 || back > rearmost + 0.01f) rear = static_cast<int>(i), rearmost = back;
                }
                if (rear >= 0) {
                    const Point3D wheelAt = positionOf(wheels[rear]->world_pose_);
                    Point3D& out = wheelSide;
                    out = pose.getSideways();
                    if ((wheelAt - positionOf(pose)).dot(out) < 0.0f) out = -out;
                    out.y = 0.0f;
                    out.normalize();
                    say("frame %d: this gatling round comes from %.1f m beside B, at its wheel %d", frame,
                        kWheelShotFrom, rear);
                    log.fired(gatling->emitBulletExternal(wheelAt + out * kWheelShotFrom, -out, gunner.get()),
                              "gatling");
                }
            }
            // The wreck under the fire of the gatlings beside it, a little apart along it, each aimed at its middle.
            const int sparksFrame = killedAt > 0 ? frame - (killedAt + kAfterKill) : 0;
            if (sparksFrame >= 1 && sparksFrame <= kSparksFireFrames) {
                if (sparksFrame == 1) say("frame %d: %d gatlings beside the wreck open fire", frame, kSparkGuns);
                const Point3D middle = positionOf(b.getPose());
                for (int i = 0; i < kSparkGuns; ++i) {
                    WeaponInstance& gun = *sparkGuns[i];
                    const float along = 0.4f * (static_cast<float>(i) - 0.5f * (kSparkGuns - 1));
                    const Point3D from = middle + Point3D(kSparkGunsFrom, 0.5f, along);
                    Point3D to = middle - from;
                    to.normalize();
                    gun.setOrientation(from, to);
                    if (gun.firePullTrigger() && !gun.getBullets().empty())
                        log.fired(gun.getBullets().back(), "gatling");
                    if (sparksFrame == kSparksFireFrames) gun.fireReleaseTrigger();
                }
                if (sparksFrame == kSparksFireFrames) say("frame %d: the gatlings beside the wreck cease fire", frame);
            }
            physics->FrameMove();
            vehicles->frameMoveWithTime(kFrameMs);
            weapons->frameMove(kFrameMs);
            physics->Simulate(kFrameMs, kSubsteps);
            // Behind A while B drives; once B is a wreck, beside the place it was killed, to watch it fall apart.
            Point3D eye = (killedAt > 0 ? wreckedAt : positionOf(a.getPose())) + Point3D(-6.0f, 5.0f, -6.0f);
            if (frame >= kMarksCloseFrom && frame <= kMarksAt)
                eye = positionOf(b.getPose()) - b.getPose().getForward() * 4.0f + Point3D(0.0f, 0.9f, 0.0f);
            // On the side of the wheel shot off, a little behind it.
            if (frame == kWheelShotAt) wheelSideAlong = wheelSide.dot(b.getPose().getSideways());
            if (frame > kWheelShotAt && frame <= kWheelGoneAt && wheelSideAlong != 0.0f) {
                Point3D side = b.getPose().getSideways() * (wheelSideAlong > 0.0f ? 1.0f : -1.0f);
                side.y = 0.0f;
                side.normalize();
                eye =
                    positionOf(b.getPose()) + side * 4.5f - b.getPose().getForward() * 1.5f + Point3D(0.0f, 0.8f, 0.0f);
            }
            Point3D lookAt = positionOf(b.getPose());
            // Beside and a little behind the tip of A's gun, which stands in the middle of the picture.
            if (frame + kDrawnBefore >= kFlashAt && frame <= kFlashAt) {
                Point3D side = aim.cross(Point3D(0.0f, 1.0f, 0.0f));
                side.normalize();
                eye = tip + side * kFlashView - aim * kFlashView + Point3D(0.0f, 1.0f, 0.0f);
                lookAt = tip;
            }
            camera->SetCameraMatrix(deferred_demo::cameraPose(eye, lookAt));
            camera->CalculateFrustumFromProjectionMatrix();
            std::vector<Point3D> wheelsOfB;
            if (b.getPhysicModel())
                for (VehicleWheel* w : b.getPhysicModel()->getWheels())
                    wheelsOfB.push_back(w ? positionOf(w->world_pose_) : Point3D(1e9f, 1e9f, 1e9f));
            log.report(frame, *gunner, b.isElectricShieldEnabled(), positionOf(a.getPose()), positionOf(b.getPose()),
                       wheelsOfB);
            if (shieldWasUp && !b.isElectricShieldEnabled()) say("frame %d: B's electric shield is down", frame);
            shieldWasUp = b.isElectricShieldEnabled();
            if (frame % 60 == 0) {
                const Point3D d = positionOf(b.getPose()) - positionOf(a.getPose());
                say("frame %d: B at (%.2f, %.2f, %.2f), %.2f m from A, B's wheels %s, its health %.2f", frame,
                    tidy(positionOf(b.getPose()).x), tidy(positionOf(b.getPose()).y), tidy(positionOf(b.getPose()).z),
                    d.mag(), b.getAnyWheelGroundTime() > 0.0f ? "on the ground" : "all in the air", b.getHealth());
            }
            // A hit's change at once; the slow wear of a dragged corner only in the lines every 60 frames.
            if (std::fabs(b.getHealth() - lastHealth) > kWearPerFrame)
                say("frame %d: B health %.2f", frame, b.getHealth());
            lastHealth = b.getHealth();
            // Lost wheels and pieces, each named once when it goes.
            const std::vector<VehicleWheel*> noWheels;
            const std::vector<VehicleWheel*>& wheels = b.getPhysicModel() ? b.getPhysicModel()->getWheels() : noWheels;
            for (size_t i = 0; i < wheels.size() && i < wheelGone.size(); ++i) {
                if (!wheels[i] || wheels[i]->isDisabled() == wheelGone[i]) continue;
                wheelGone[i] = wheels[i]->isDisabled();
                if (wheelGone[i]) ++wheelsLost;
                say("frame %d: B %s wheel %zu (%d lost)", frame, wheelGone[i] ? "loses" : "gets back", i, wheelsLost);
            }
            for (size_t i = 0; i < pieces.size(); ++i) {
                const bool gone = pieces[i]->getState() == DestructiblePiece::DESTRUCTIBLE_DETACHED;
                if (gone == pieceGone[i]) continue;
                pieceGone[i] = gone;
                if (gone) ++piecesLost;
                const std::string name = pieces[i]->isWheel() ? "wheel piece " + std::to_string(pieces[i]->getWheelID())
                                                              : pieces[i]->getName();
                say("frame %d: B %s its %s (%d pieces off)", frame, gone ? "loses" : "gets back", name.c_str(),
                    piecesLost);
            }
            if (killedAt < 0 && (b.getHealth() <= 0.0f)) {
                killedAt = frame;
                wreckedAt = positionOf(b.getPose());
                say("frame %d: B destroyed, killer %s %u", frame, b.hasKiller() ? "player" : "none",
                    b.hasKiller() ? static_cast<unsigned>(b.getKillerID().guid_) : 0u);
            }
            if (killedAt > 0 && frame == killedAt + 1 && b.getPhysicModel()) {
                const Point3D v = b.getPhysicModel()->getLinearVelocity();
                const Point3D w = b.getPhysicModel()->getAngularVelocity();
                say("frame %d: wreck velocity (%.4f, %.4f, %.4f), spin (%.4f, %.4f, %.4f)", frame, tidy(v.x), tidy(v.y),
                    tidy(v.z), tidy(w.x), tidy(w.y), tidy(w.z));
            }
            // Only the frames before a picture are drawn: the software GL device is slow.
            const bool picture =
                frame == kShieldAt + 10 || frame == kGatlingUntil - 60 || frame == kFiredAt || frame == kMarksAt ||
                frame == kWheelGoneAt || frame == kFlashAt - 1 || frame == kFlashAt ||
                (killedAt > 0 &&
                 (frame == killedAt + 2 || frame == killedAt + kPiecesFlying || frame == killedAt + kAfterKill ||
                  (frame >= killedAt + kAfterKill + kPuffsFrom &&
                   frame < killedAt + kAfterKill + kPuffsFrom + kDrawEvery && frame % kDrawEvery == 0) ||
                  frame == killedAt + kAfterKill + kSmokeAt));
            const auto near = [frame](int at) { return frame + kDrawnBefore >= at && frame <= at; };
            const bool soon = near(kShieldAt + 10) || near(kFiredAt) || near(kMarksAt) || near(kWheelGoneAt) ||
                              near(kFlashAt) || (killedAt > 0 && near(killedAt + kAfterKill + kSmokeAt));
            if (soon || picture || frame % kDrawEvery == 0 || (killedAt > 0 && frame <= killedAt + kAfterKill)) {
                graphics->FrameMoveNoPhysic(FrameClock::frame());
                graphics->FrameMove(FrameClock::frame());
                graphics->Render(FrameClock::frame());
                graphics->FinishRender();
            } else if (particles) {
                // Not drawn, the particles still live their frame: a flash lasts its own time, not a number of
                // pictures. The particle frame is the entity's no-physics step; its physics step only moves the
                // shared system types.
                particles->FrameMove(FrameClock::frame());
                particles->FrameMoveNoPhysic(FrameClock::frame());
            }
            if (frame == kMarksAt) {
                // The marks the rounds left: the decals the level's impact manager holds.
                const ImpactEffectManager* impacts = ImpactEffectManager::getInstance();
                say("frame %d: %zu impact decals; decal effects %s and %s", frame,
                    impacts ? impacts->numDecals() : size_t(0),
                    impacts && impacts->getDecalEffect() ? "found" : "MISSING",
                    impacts && impacts->getTexturedDecalEffect() ? "found" : "MISSING");
            }
            if (picture) {
                const fs::path png = work / ("car_combat_" + std::to_string(frame) + ".png");
                if (!keepFrame(work / "frames", png)) say("FAILED: frame %d not written", frame);
                if (frame == kFlashAt - 1 || frame == kFlashAt) {
                    const int count = flashPixels(png);
                    say("frame %d: %d pixels in the flash's colour round the gun's tip", frame, count);
                    if (frame == kFlashAt - 1) flashPixelsBefore = count;
                    if (frame == kFlashAt && particlesOn &&
                        !(count >= 0 && count >= flashPixelsBefore + kFlashPixelsMore)) {
                        say("FAILED: no muzzle flash at the gun's tip");
                        result = 1;
                    }
                }
            }
            if (killedAt > 0 && frame >= killedAt + kAfterKill + kSmokeAt) break;
        }
        if (killedAt < 0) {
            say("FAILED: B survived %d frames", kMaxFrames);
            result = 1;
        }
        if (turret && !(worstSettledAim <= kAimTolerance)) {
            say("FAILED: the roof turret's aim strayed %.2f degrees from its target", worstSettledAim);
            result = 1;
        }
        say("hits heard by the gunner: %zu, kills %zu", gunner->getShootableHits().size(), gunner->getKills().size());
        if (audio) audio->setListenerSource(nullptr);
    }
    camera = nullptr;
    engine->getCamera()->SetViewportCamera(0, ref_ptr<AbstractCamera>());
    if (gunner) gunner->leaveCurrentTurret();
    if (PhysicEngine::isSimulating()) physics->FetchResults();
    if (gatling) gatling->clearBullets();
    if (rockets) rockets->clearBullets();
    for (ref_ptr<WeaponInstance>& gun : sparkGuns)
        if (gun) gun->clearBullets();
    sparkGuns.clear();
    gatling = rockets = ref_ptr<WeaponInstance>();
    for (ref_ptr<KestruneVehiclePlayer>* d : {&driverA, &driverB})
        if (*d && (*d)->getCar()) (*d)->getCar()->removeVehicleModel();
    driverA = driverB = ref_ptr<KestruneVehiclePlayer>();
    gunner = ref_ptr<KestruneTurretGamePlayer>();
    players = ref_ptr<KestrunePlayerManager>();
    weapons = ref_ptr<WeaponManager>();
    // The turrets hold the asset instances of their parts: they go while the physics they stand in is there.
    if (TurretManager::getInstance()) TurretManager::removeInstance();
    assets = ref_ptr<AssetEntity>();
    delete lights;
    destroyCollisionMeshCache();
    KestruneSettings::destroy();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    return demo_output::runDemo(
        argc, argv, "CarCombatDemo", 1e-4,
        [](const fs::path& work) {
            const int result = run(work);
            platform::setPerformanceCounterSource({});
            return result;
        },
        // A flash's pixel count moves with whatever else the frame draws (the car's shape, its wheels' dust);
        // the run itself checks that the flash is there. Counts agree within a tenth.
        [](const std::vector<std::string>& words) {
            const bool flash = words.size() > 6 && words[3] == "pixels" && words[6] == "flash's";
            return flash ? std::max(1.0, std::atof(words[2].c_str()) * 0.1) : 1e-4;
        });
}
