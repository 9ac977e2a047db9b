// A headless run of the wheel and attached particles on the yard: one AI
// driver in the sandbox car (whose vehicle settings name its wheel particle
// file) laps the yard's track as the AI race world drives it, with a scripted
// boost on the first straight and a jump (the chassis thrown upwards) a few
// seconds later, then a tide that floods the flat ground beside the yard, the
// car set down in it. Beside the grid stands a character stand-in whose right
// hand carries the impact sparks effect; its scripted event track starts the
// effect for half a second every two seconds and stops it once early. Every
// half second the log gives the car's speed, what each wheel touches
// (terrain, sea water or another model), the live particles of each wheel
// sub-system and of the hand's effect; some frames are kept as PNG files.
// With --golden the log is compared with a file: lines with particle counts
// to 5 (the particle threads shift a burst by a frame; particles, and km/h
// or metres on those lines), the others to 0.05.
//
// Usage: WheelParticleYardDemo <work folder> [--golden <file>]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Scene/FrameClock.h"
#include "Tarvisk/tools/AiRaceWorld.h"
#include "Tarvisk/tools/LowSun.h"
#include "FileIO/ResourceEngine.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "Graphics/tools/DemoOutput.h"
#include "NaturalMotion/MorphemeAttachedParticleEffect.h"
#include "NaturalMotion/MorphemeCharacterInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/VehicleWheelParticleEffect.h"
#include "ParticleModule/VehicleWheelParticleType.h"
#include "Tarvisk/cameras/GenericCarCamera.h"

namespace fs = std::filesystem;

namespace {
using demo_output::keepFrame;
using demo_output::say;

constexpr int kWidth = 480;
constexpr int kHeight = 270;
constexpr int kLogEvery = 30;  // frames of 1/60 s: half a second
constexpr double kEndSeconds = 16.0;
constexpr double kBoostAt = 5.0, kBoostEnd = 7.0;
constexpr double kJumpAt = 9.0;
constexpr float kJumpSpeed = 6.0f;
// At 12.5 s the tide floods gentle ground off the road (and the yard below it), 30 cm over the spot the car
// is set down on, and the car rolls through it at 8 m/s.
constexpr double kSeaAt = 12.5;
constexpr float kSlabHalf = 24.0f, kClear = 12.0f;
constexpr float kSeaSearch = 300.0f, kRoadBand = 0.05f, kGentle = 4.0f, kTideDepth = 0.3f, kSeaSpeed = 8.0f;
// The character's event track: a start every two seconds from 1 s, one stop at 5.25 s.
constexpr int32_t kStartEvent = 7, kStopEvent = 9;
constexpr double kEventEvery = 2.0, kFirstEvent = 1.0, kStopAt = 5.25;
const double kPictures[] = {4.0, 6.0, 9.5, 12.0, 15.0};
constexpr double kCountTolerance = 5.0;
const char* kHandEffect = "media:/particle_config/impact_sparks.pfx";

const char* touched(const WheelParticleWheelState& w) {
    if (!w.has_contact) return "air";
    switch (w.touched_kind) {
    case 1: return "terrain";
    case 2: return "water";
    default: return "model";
    }
}

// The yard's sea lies beyond the end of the terrain's height grid, round land that has no collision: no wheel can
// reach it. So the tide comes in: the car is set down on the first gentle ground off the slab and away from the road
// out from where it drives (straight away from the middle), the sea rising over that ground, facing and rolling back
// towards the middle so its wheels run through the water.
void putIntoTheSea(KestruneCar& car, double t) {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    SeaWaterLevel* sea = SeaWaterLevel::current();
    physx::PxRigidDynamic* chassis = car.getPhysicModel()->getNxActorRiding();
    if (!terrain || !sea || !chassis) return (void)say("t %.2f no sea to drive into", t);
    const Point3D from = car.getActorPose().getTrans();
    Point3D out(from.x, 0.0f, from.z);
    if (out.mag() < 1.0f) out = Point3D(1.0f, 0.0f, 0.0f);
    out.normalize();
    for (float d = 1.0f; d < kSeaSearch; d += 1.0f) {
        const Point3D at = from + out * d;
        float height = 0.0f;
        // Off the slab, and flat ground all round: no road (its ground is level with the slab's top) within reach.
        if (std::max(std::fabs(at.x), std::fabs(at.z)) < kSlabHalf) continue;
        float low = 1e9f, high = -1e9f;
        bool ground = true;
        for (const Point3D& o : {Point3D(0, 0, 0), Point3D(kClear, 0, 0), Point3D(-kClear, 0, 0), Point3D(0, 0, kClear),
                                 Point3D(0, 0, -kClear)}) {
            ground = ground && terrain->getHeight(at.x + o.x, at.z + o.z, height) && std::fabs(height) > kRoadBand;
            low = std::min(low, height), high = std::max(high, height);
        }
        if (!ground || high - low > kGentle) continue;
        terrain->getHeight(at.x, at.z, height);
        const float tide = height + kTideDepth;
        // Upright, facing the middle, with the sideways axis on the side the car's own pose has it.
        const matrix_t own = car.getActorPose();
        const Point3D up(0.0f, 1.0f, 0.0f), forward = out * -1.0f;
        Point3D side = up.cross(forward);
        if ((own.getSideways().cross(own.getUpward()).dot(own.getForward()) > 0.0f) !=
            (side.cross(up).dot(forward) > 0.0f)) {
            side = side * -1.0f;
        }
        matrix_t pose = own;
        pose.setSideways(side);
        pose.setUpward(up);
        pose.setForward(forward);
        pose.setTrans(Point3D(at.x, height + 0.8f, at.z));
        car.getPhysicModel()->setActorPose(pose, true);
        const Point3D v = forward * kSeaSpeed;
        chassis->setLinearVelocity(physx::PxVec3(v.x, 0.0f, v.z));
        chassis->setAngularVelocity(physx::PxVec3(0.0f, 0.0f, 0.0f));
        say("t %.2f the tide: the sea rises from %.2f to %.2f; the car set down %.0f m out on ground at %.2f", t,
            sea->getLevelHeight(), tide, d, height);
        sea->setLevelHeight(tide);
        return;
    }
    say("t %.2f no gentle ground off the road within %.0f m", t, kSeaSearch);
}

void drawFrame(GameEngine* engine, const ref_ptr<AbstractCamera>& camera) {
    engine->getCamera()->SetViewportCamera(0, camera);
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    graphics->FrameMoveNoPhysic(FrameClock::frame());
    graphics->FrameMove(FrameClock::frame());
    graphics->Render(FrameClock::frame());
    graphics->FinishRender();
}

int run(const fs::path& work) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    ai_race::World world;
    if (const std::string failure = world.start(work, TARVISK_SOURCE_DIR, 1, kWidth, kHeight); !failure.empty())
        return say("FAILED: %s", failure.c_str()), 1;
    GameEngine* engine = world.engine();
    // A low sun, as the race demonstration lights the yard, so the cars and the particles stand out.
    race_demo::lightWithLowSun(engine);
    KestruneCar* car = world.racers()[0].driver->getCar().get();
    VehicleWheelParticleEffect* wheels = car->getWheelParticles();
    if (!wheels || !wheels->isLoaded()) return say("FAILED: the sandbox car has no wheel particles"), 1;
    for (size_t i = 0; i < wheels->getParticleSubSystems().size(); ++i)
        say("wheel sub-system %zu: %s", i, wheels->getParticleSubSystemType(i)->name_.c_str());

    // The character stands 4 m to the side of the grid, its right hand raised.
    const matrix_t start = world.race().getVehicleStartPose(0);
    const Point3D stand = start.getTrans() + start.getSideways() * 4.0f;
    MorphemeCharacterInstance character;
    matrix_t hand;
    hand.setTrans(stand + Point3D(0.0f, 1.4f, 0.0f));
    character.setBone("spine", matrix_t());
    character.setBone("hand_r", hand);
    MorphemeAttachedParticleEffectContainer attached;
    MorphemeAttachedParticleEffect* sparks = attached.addEffect();
    sparks->setBoneName("hand_r");
    sparks->mode_ = 1;
    sparks->trigger_duration_ = 500;
    sparks->start_events_ = {kStartEvent};
    sparks->stop_events_ = {kStopEvent};
    if (ResourceEngine* resources = ResourceEngine::getInstance())
        sparks->effect_type_ = resources->loadAs<ParticleEffectType>(kHandEffect, true);
    if (!sparks->effect_type_) return say("FAILED: the hand's effect %s", kHandEffect), 1;
    sparks->createInstance();

    const float aspect = float(kWidth) / float(kHeight);
    ref_ptr<GenericCarCamera> chase(new GenericCarCamera());
    chase->setCar(ref_ptr<VehicleBase>(car));
    chase->setSpeedRanges(car->getCameraSettings());
    chase->setPerspective(70.0f, aspect, 0.3f, 300.0f);

    bool jumped = false, stopped = false, sailed = false;
    double nextEvent = kFirstEvent;
    size_t nextPicture = 0;
    int maxWheel = 0, maxHand = 0;
    while (world.seconds() < kEndSeconds) {
        // The boost is the script's alone: the AI driver sets the car's boost from its own input inside the step,
        // before the car hands its state to the wheel particles, so it may burn nitro only in the window.
        const bool boosting = world.seconds() + ai_race::kFrameMs * 0.001 >= kBoostAt &&
                              world.seconds() + ai_race::kFrameMs * 0.001 < kBoostEnd;
        car->setNitroLoad(boosting ? 1.0f : 0.0f);
        car->setAutoBoostEnabled(boosting);
        world.step();
        const double t = world.seconds();
        car->enableBoost(boosting ? 1.0f : 0.0f);
        if (!jumped && t >= kJumpAt) {
            if (physx::PxRigidDynamic* chassis = car->getPhysicModel()->getNxActorRiding()) {
                physx::PxVec3 v = chassis->getLinearVelocity();
                v.y += kJumpSpeed;
                chassis->setLinearVelocity(v);
            }
            say("t %.2f jump: %.1f m/s upwards", t, kJumpSpeed);
            jumped = true;
        }
        if (!sailed && t >= kSeaAt) {
            sailed = true;
            putIntoTheSea(*car, t);
        }
        if (t >= nextEvent) {
            character.fireEvent(0, 0, 1.0f, kStartEvent);
            say("t %.2f hand event: start", t);
            nextEvent += kEventEvery;
        }
        if (!stopped && t >= kStopAt) {
            character.fireEvent(0, 0, 1.0f, kStopEvent);
            say("t %.2f hand event: stop", t);
            stopped = true;
        }
        attached.update(character, true, true, true, ai_race::kFrameMs);
        chase->FrameMove(FrameClock::frame());
        chase->CalculateFrustum(aspect);
        // The particle loops run in the engine's drawn frame: every frame is drawn, as in the game.
        drawFrame(engine, chase);
        maxWheel = std::max(maxWheel, wheels->getParticleCount());
        maxHand = std::max(maxHand, attached.getNumParticles());
        if (world.frame() % kLogEvery == 0) {
            std::string kinds;
            for (const WheelParticleWheelState& w : wheels->getVehicleState().wheels) {
                kinds += ' ';
                kinds += touched(w);
            }
            std::string counts;
            for (VehicleWheelParticles* s : wheels->getParticleSubSystems()) {
                char c[16];
                std::snprintf(c, sizeof c, " %d", s->getUpdater() ? s->getUpdater()->getParticleCount() : 0);
                counts += c;
            }
            say("t %.2f speed %.1f height %.2f nitro %.2f wheels%s particles%s hand %d emitting %d", t,
                car->getSpeedKMH(), car->getActorPose().getTrans().y, car->getNitroFactor(), kinds.c_str(),
                counts.c_str(), attached.getNumParticles(), sparks->getEmittedLastFrame() ? 1 : 0);
        }
        if (nextPicture < std::size(kPictures) && t >= kPictures[nextPicture]) {
            char name[48];
            std::snprintf(name, sizeof name, "wheel_particles_%02d.png", int(nextPicture));
            if (!keepFrame(work / "frames", work / name)) say("frame %s missing", name);
            ++nextPicture;
        }
    }
    say("most wheel particles %d, most hand particles %d", maxWheel, maxHand);
    attached.clear();
    world.end();
    return maxWheel > 0 && maxHand > 0 ? 0 : (say("FAILED: an effect never showed a particle"), 1);
}
}  // namespace

int main(int argc, char** argv) {
    return demo_output::runDemo(
        argc, argv, "WheelParticleYardDemo", 0.05,
        [](const fs::path& work) {
            const int result = run(work);
            std::fputs(demo_output::out().str().c_str(), stdout);
            return result;
        },
        [](const std::vector<std::string>& words) {
            return std::find(words.begin(), words.end(), "particles") != words.end() ? kCountTolerance : 0.05;
        });
}
