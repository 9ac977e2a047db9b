// The sandbox car's own sounds through its driver's real sound logic, headless
// on a scripted clock. The car pulls away on a flat road, boosts, side-hops,
// is dropped from 4 m and lands, drives over three low bumps, raises its
// electric shield and is locked by a missile, first without and then with a
// homing shot on its way. The listener rides 6 m behind the car. The run
// writes the mix as a WAV file with sox's spectrogram beside it, and a log of
// every start and end of the car's events with their parameters, the car and
// its engine's "rpm" and "load" every 0.5 s, and sox's levels and engine pitch
// per 0.5 s; with --golden it compares the log with a golden file.
//   CarSoundDemo <output folder> [--golden <file>]
#include <stdlib.h>
#include <windows.h>

#include <fmod_event.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "Audio/AudioEngine.h"
#include "Audio/FMODDSPEffectManager.h"
#include "Audio/SoundFX.h"
#include "Audio/tools/WavAnalysis.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Physic/demo/ObjHull.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/tools/DemoOutput.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/sound/KestruneVehicleEngineSoundBehavior.h"
#include "Tarvisk/sound/KestruneVehicleSoundBehaviors.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"
#include "platform_fmod/SoundBank.h"
#include "platform_fmod/Testing.h"

namespace fs = std::filesystem;
using demo_output::say;

namespace {
// The clock, the physics and the audio all advance by this step. 25 frames of 20 ms make one log
// step of 0.5 s, and 28 steps make a run of 14 s.
constexpr float kFrameMs = 20.0f;
constexpr int kFramesPerStep = 25;  // a log line every 0.5 s
constexpr int kSteps = 28;
constexpr int kSampleRate = platform::fmod::kMixRate;
constexpr int kWidth = 320, kHeight = 180;
const char* const kCar = "media:/vehicle_config/sandbox/CombatCar.vehicle";
// The script, in seconds of the run.
constexpr double kThrottleAt = 1.0;
// Start times are inclusive and end times exclusive: the boost is on from the frame at 3.00 s to
// the one at 4.48 s.
constexpr double kBoostAt = 3.0, kBoostEnd = 4.5;
constexpr double kHopAt = 5.5;
constexpr double kDropAt = 7.5;
constexpr float kDropHeight = 4.0f;
constexpr double kShieldAt = 10.0;
// From 11 s to 12 s the car is only locked; from 12 s to 12.8 s it is locked with a homing shot as
// well. The remaining 1.2 s of the run let the warning end be logged.
constexpr double kLockAt = 11.0, kHomedAt = 12.0, kLockEnd = 12.8;
// The bumps across the road, ahead of where the car is at about 8.5 s.
constexpr float kBumpHeight = 0.06f;
const float kBumpsZ[] = {95.0f, 101.0f, 107.0f};
// The shipped engine loop: 110 Hz under its "rpm" pitch curve, raw pitch -0.125 at 0 to 0.25 at 8000.
constexpr double kLoopHz = 110.0;
constexpr double kPitchAtRest = -0.125, kPitchAtMax = 0.25, kCurveMaxRpm = 8000.0;
// An amplitude of 1e-6 is -120 dB. Anything below it is printed as silent, which also keeps zero
// away from the logarithm.
constexpr double kSilence = 1e-6;
// One list serves every event; an event is logged with those of the names it has.
const char* const kParameters[] = {"rpm", "load", "boost", "pitch", "speed", "cycle", "intensity"};

// The scripted performance counter. A frame of 20 ms adds 20,000,000, so one tick is a nanosecond,
// and time stands still between frames however long the work takes.
long long g_ticks = 1'000'000'000LL;

// The ear rides behind the car, looking where it drives.
struct Listener : sound::ListenerSource {
    // This is only the pose before the first frame; the main loop rewrites it after each car
    // update.
    sound::ListenerPose pose{Point3D(0, 2, -6), Point3D(0, 0, 1), Point3D(0, 1, 0)};
    int getNumActiveViewports() const override { return 1; }
    bool getViewportListener(int, sound::ListenerPose& out) const override {
        out = pose;
        return true;
    }
};

// One unit of raw pitch is four octaves here. At 0 rpm the exponent is 4 * -0.125 = -0.5, giving
// about 78 Hz; at 4000 rpm it is 0.25, giving about 131 Hz; at 8000 rpm it is 1, giving 220 Hz.
// Values outside the curve are clamped to its ends.
double engineHz(double rpm) {
    const double share = std::clamp(rpm / kCurveMaxRpm, 0.0, 1.0);
    return kLoopHz * std::pow(2.0, 4.0 * (kPitchAtRest + (kPitchAtMax - kPitchAtRest) * share));
}

// Converts a linear amplitude to decibels relative to 1: 1.0 gives 0.0 and 0.5 gives -6.0.
std::string dB(double level) {
    if (level < kSilence) return "silent";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(level));
    return text;
}

// The state is a set of bits, so the playing bit is masked out rather than compared. A null event,
// or one whose state cannot be read, counts as not playing.
bool playing(FMOD::Event* event) {
    FMOD_EVENT_STATE state = 0;
    return event && event->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING);
}

// The event must not be null. Each item begins with a space, as in " rpm 3000.00 load 0.50", so
// the callers append the text directly after a word.
std::string parameters(FMOD::Event* event) {
    std::string text;
    for (const char* name : kParameters) {
        FMOD::EventParameter* p = nullptr;
        float v = 0.0f;
        // A parameter the event lacks is the normal case here and is passed over without a
        // message.
        if (event->getParameter(name, &p) != FMOD_OK || !p || p->getValue(&v) != FMOD_OK) continue;
        char item[48];
        std::snprintf(item, sizeof item, " %s %.2f", name, v);
        text += item;
    }
    return text;
}

// The events of the car's behaviours, by a name of their own: what each behaviour holds now.
std::map<std::string, FMOD::Event*> carEvents(KestruneVehicleSoundlogic& logic) {
    // Built anew on each call, since a behaviour may hold another event by the next frame. The map
    // sorts by name, which keeps the order of the log lines independent of the order of the
    // effects.
    std::map<std::string, FMOD::Event*> events;
    for (const auto& [name, effect] : logic.getSoundEffects()) {
        // A null effect, another kind of implementation or an absent behaviour ends up as a null
        // b, for which every cast below fails and no entry is made.
        const auto* impl = effect ? dynamic_cast<sound::FMODSoundFXImpl*>(effect->getImpl()) : nullptr;
        sound::TriggerSoundBehavior* b = impl ? impl->getBehaviour() : nullptr;
        if (auto* engine = dynamic_cast<sound::KestruneVehicleEngineSoundBehavior*>(b)) {
            // The "engine " prefix is what the step log later searches for to pick the engine's
            // parameters. Events that are still null are entered too: they are reported as
            // unresolved and count as not playing.
            events["engine " + engine->getEventName()] = engine->getEngineDefinition().event_;
            events["gear shift"] = engine->getGearShiftDefinition().event_;
        } else if (auto* boost = dynamic_cast<sound::KestruneVehicleBoostSoundBehavior*>(b)) {
            events[name] = boost->getDefinition().event_;
        } else if (auto* hop = dynamic_cast<sound::KestruneVehicleBarrelRollSoundBehavior*>(b)) {
            events[name] = hop->getDefinition(0).event_;
            events[name + " 1"] = hop->getDefinition(1).event_;
        } else if (auto* damper = dynamic_cast<sound::KestruneVehicleDamperSoundBehavior*>(b)) {
            events[name] = damper->getDefinition().event_;
        } else if (auto* loop = dynamic_cast<sound::KestruneVehicleStateLoopSoundBehavior*>(b)) {
            events[name] = loop->getDefinition().event_;
        } else if (auto* landing = dynamic_cast<sound::KestruneVehicleLandOnGroundSoundBehavior*>(b)) {
            events[name] = landing->getDefinition().event_;
        } else if (auto* lock = dynamic_cast<sound::KestruneVehicleMissileLockSoundBehavior*>(b)) {
            events[name] = lock->getLockDefinition().event_;
            events[name + " homing"] = lock->getHomingDefinition().event_;
        }
    }
    return events;
}

// A static box standing on the road, its top at height.
void addBox(PhysicEngine* physics, const physx::PxVec3& centre, const physx::PxVec3& half) {
    // The box reaches half to each side of its centre. A bump centred at y 0 with a half height of
    // 0.06 therefore has its top at 0.06 and its lower half below y 0.
    physx::PxRigidStatic* box = PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(centre));
    box->createShape(physx::PxBoxGeometry(half), *physics->getDefaultMaterial()->getPxMaterial());
    PhysicEngine::getScene()->addActor(*box);
}

// Sets up a headless world with the sandbox car, plays the script frame by frame while collecting
// the mix, takes the world down again and only then writes and measures the WAV file. Returns 0 on
// success and 1 on a failure, which is logged first.
int run(const fs::path& work) {
    // Set before the engine starts, so that its timers never mix real time with the scripted
    // clock. The caller removes the source after the run.
    platform::setPerformanceCounterSource([] { return g_ticks; });
    platform::fmod::captureMixedSamples(true);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    demo_engine::HeadlessEngine headless;
    // An empty string means the start succeeded. The comma in the return logs the message and then
    // yields 1, a form used for the other early failures as well.
    if (const std::string failure = headless.start(work, TARVISK_SOURCE_DIR, kWidth, kHeight); !failure.empty())
        return say("FAILED: %s", failure.c_str()), 1;
    GameEngine* engine = headless.engine();
    PhysicEngine* physics = engine->getPhysicEngine();
    engine->setHwFrameTimeOverride(kFrameMs);
    engine->addEntityIfMissing<M3DScene>("M3DScene");
    // The electric shield is an asset of the car: it is made only where there is the asset entity.
    engine->addEntityIfMissing<AssetEntity>("AssetEntity");
    ref_ptr<AssetEntity> assets = engine->getEntityAs<AssetEntity>("AssetEntity");
    if (!physics->loadMaterialFile("materials/physic_materials.xml", false))
        return say("FAILED: the physic materials"), 1;
    if (!physics->loadPhysicCollisionParameters("media:/collision_groups.xml"))
        return say("FAILED: the collision groups"), 1;
    AudioEngine* audio = engine->getAudioEngine();
    if (!audio || !audio->isValidDevice()) return say("FAILED: no audio device"), 1;
    Listener listener;
    // The audio engine is given the address of a local, so the source is set back to null in the
    // teardown, before the listener goes out of scope.
    audio->setListenerSource(&listener);
    // The boost switches its effect in play: the effect manager's requests for the car's effects are logged.
    sound::FMODDSPEffectManager* dsp = audio->getFMODDSPEffectManager();
    if (dsp) dsp->getRequestRecord().setRecording(true);

    // The road is the sandbox's ground, the hull of its generated model, 1 km square.
    physx::PxConvexMesh* groundHull = demo_hull::hullOfObj("media:/models/sandbox/ground.obj");
    if (!groundHull) return say("FAILED: the sandbox ground"), 1;
    physx::PxRigidStatic* ground = PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(physx::PxIdentity));
    ground->createShape(physx::PxConvexMeshGeometry(groundHull), *physics->getDefaultMaterial()->getPxMaterial());
    // The shape holds its own reference to the mesh, so this gives up only the one held here.
    groundHull->release();
    PhysicEngine::getScene()->addActor(*ground);
    // Each bump is 8 m wide and 0.6 m long in the driving direction.
    for (float z : kBumpsZ) addBox(physics, physx::PxVec3(0.0f, 0.0f, z), physx::PxVec3(4.0f, kBumpHeight, 0.3f));

    KestruneSettings::initialize();
    createCollisionMeshCache();
    LightScene* lights = new LightScene();
    auto* vehicles = new VehicleManager();
    vehicles->Init("");
    ref_ptr<WeaponManager> weapons(new WeaponManager());
    ref_ptr<KestrunePlayerManager> players(new KestrunePlayerManager());
    KestruneCar::resetWreckRandom();
    // The counter has to move before the timers read it; the other way round, the engine would see
    // each frame one step late.
    auto nextFrame = [&] {
        g_ticks += static_cast<long long>(kFrameMs * 1e6);
        engine->UpdateGameTimers();
    };
    nextFrame();

    GamePlayerDescription d;
    d.controller_type = GamePlayerDescription::CT_HUMAN;
    d.player_class = GamePlayerDescription::PC_DRIVER;
    d.player_id.guid_ = 1;
    ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(d));
    driver->setPlayerManager(players.get());
    players->addPlayer(ref_ptr<GamePlayer>(driver.get()));
    int result = 0;
    std::vector<float> runMix;
    // start and count are in sample frames, one for both channels together. expectHz is the mean
    // expected engine pitch of the step, or 0 when no engine event was heard in it.
    struct Step {
        double t;
        size_t start, count;
        double expectHz;
    };
    std::vector<Step> steps;
    if (!driver->createVehicle(kCar, VehicleLoadingConfig(), "human", 0) || !driver->getCar() ||
        !driver->getVehicleSoundlogic()) {
        say("FAILED: the sandbox car or its sound logic");
        // No return here: the world is already built, so a failure has to pass through the same
        // teardown as a full run.
        result = 1;
    } else {
        KestruneCar* car = driver->getCar().get();
        KestruneVehicleSoundlogic* logic = driver->getVehicleSoundlogic();
        VehiclePhysicModel* model = car->getPhysicModel().get();
        say("car %s, sound logic %s with %zu sound effects, engine %s in %s", kCar, logic->getPlayerType().c_str(),
            logic->getSoundEffects().size(), logic->getEngineEventName().c_str(), logic->getEngineGroupPath().c_str());
        for (const auto& [name, event] : carEvents(*logic))
            say("  event %s %s", name.c_str(), event ? "resolved" : "unresolved");
        car->setNitroLoad(1.0f);
        // The playing state of each event at the end of the previous frame. A name seen for the
        // first time is entered as false, so an event already playing then is logged as a start.
        std::map<std::string, bool> was;
        bool shielded = false, dropped = false, hopped = false;
        int frame = 0;
        for (int step = 0; step < kSteps; ++step) {
            std::vector<float> mixed;
            double expectSum = 0.0;
            int expectFrames = 0;
            for (int f = 0; f < kFramesPerStep; ++f, ++frame) {
                // Computed from the frame count, not summed up, so that no rounding error builds
                // up: frame 275 is 5.5 s, the moment of the side hop. The count runs on across the
                // steps.
                const double t = frame * kFrameMs * 0.001;
                nextFrame();
                const bool gas = t >= kThrottleAt;
                car->setMotorInput(gas ? 1.0f : 0.0f);
                car->enableBoost(t >= kBoostAt && t < kBoostEnd ? 1.0f : 0.0f);
                // PhysX lets a body at rest fall asleep, and the car has been standing for a
                // second by now.
                if (gas && model->getNxActorCurrent()) model->getNxActorCurrent()->wakeUp();
                // Gears below 2 do not drive the car forward in this script. The step log prints
                // the gear less one, so 2 appears there as 1.
                if (gas && model->getCurrentEngineGear() < 2) model->forceEngineGearChange(2);
                if (!hopped && t >= kHopAt) {
                    car->doSideHop(1.0f);
                    say("t %.2f side hop of kind %d", t, static_cast<int>(car->getSideHopType()));
                    hopped = true;
                }
                if (!dropped && t >= kDropAt) {
                    physx::PxRigidDynamic* chassis = model->getNxActorRiding();
                    physx::PxTransform pose = chassis->getGlobalPose();
                    // Only the position changes. The chassis keeps its velocity and so flies on
                    // along the road while it falls.
                    pose.p.y += kDropHeight;
                    chassis->setGlobalPose(pose);
                    say("t %.2f lifted by %.1f m to %.2f", t, kDropHeight, pose.p.y);
                    dropped = true;
                }
                if (!shielded && t >= kShieldAt) {
                    car->setElectricShieldEnergy(1.0f);
                    car->enableElectricShield();
                    say("t %.2f electric shield %s", t, car->isElectricShieldEnabled() ? "on" : "not on");
                    shielded = true;
                }
                // Results of a simulation still running must be fetched before the scene is
                // changed or simulated again. The second fetch, after Simulate, waits for this
                // frame's step, so that the logic and the listener below see the new poses.
                if (PhysicEngine::isSimulating()) physics->FetchResults();
                physics->FrameMove();
                vehicles->frameMoveWithTime(engine->getCurrentFrameTime());
                physics->Simulate(kFrameMs, 4);
                if (PhysicEngine::isSimulating()) physics->FetchResults();
                // The car clears its homed-shot flag in its own update: the script sets both after it.
                car->setLockedByMissile(t >= kLockAt && t < kLockEnd);
                car->setIsHomedShotThisFrame(t >= kHomedAt && t < kLockEnd);
                // Runs after the script has set the car's flags and before the audio frame, so
                // that the sounds it starts belong to the mix and the log of this same frame.
                logic->update(car);

                const Point3D at = car->getActorPose().getTrans();
                // The offset and the directions are in world axes and do not turn with the car,
                // which suits a road running along positive z.
                listener.pose =
                    sound::ListenerPose{at + Point3D(0.0f, 2.0f, -6.0f), Point3D(0, 0, 1), Point3D(0, 1, 0)};
                audio->FrameMove(&listener.pose, kFrameMs);
                // Taken once a frame, so the samples gathered over a step are those mixed during
                // its 25 frames.
                const std::vector<float> part = platform::fmod::takeMixedSamples();
                mixed.insert(mixed.end(), part.begin(), part.end());

                if (dsp) {
                    for (const sound::SoundRequest& r : dsp->getRequestRecord().get())
                        if (r.name.find("VEHICLE") != std::string::npos)
                            say("t %.2f dsp %s %s %s", t, r.call.c_str(), r.name.c_str(), r.args.c_str());
                    // Cleared each frame, so that a request is logged once and under the time it
                    // was made.
                    dsp->getRequestRecord().clear();
                }
                for (const auto& [name, event] : carEvents(*logic)) {
                    // Only changes between the ends of two frames are seen; an event that stops
                    // and starts again within one frame leaves no line.
                    const bool now = playing(event);
                    if (now == was[name]) continue;
                    was[name] = now;
                    say("t %.2f %s %s%s", t, name.c_str(), now ? "starts" : "ends",
                        now ? parameters(event).c_str() : "");
                }
                for (const auto& [name, effect] : logic->getSoundEffects()) {
                    const auto* impl = effect ? dynamic_cast<sound::FMODSoundFXImpl*>(effect->getImpl()) : nullptr;
                    if (auto* e = impl ? dynamic_cast<sound::KestruneVehicleEngineSoundBehavior*>(impl->getBehaviour())
                                       : nullptr) {
                        FMOD::EventParameter* p = nullptr;
                        float rpm = 0.0f;
                        if (FMOD::Event* event = e->getEngineDefinition().event_;
                            playing(event) && event->getParameter("rpm", &p) == FMOD_OK && p &&
                            p->getValue(&rpm) == FMOD_OK) {
                            // The pitch is summed per frame because rpm moves during a step.
                            // Frames in which the engine is not playing are left out, so 10
                            // sounding frames of 25 are averaged over 10.
                            expectSum += engineHz(rpm);
                            ++expectFrames;
                        }
                    }
                }
            }
            // The mix is interleaved stereo, hence the half. The position is taken before the
            // step's samples are appended, so it points at their first frame.
            const size_t start = runMix.size() / 2;
            runMix.insert(runMix.end(), mixed.begin(), mixed.end());
            const double t = (step + 1) * kFramesPerStep * kFrameMs * 0.001;
            std::string engineText;
            for (const auto& [name, event] : carEvents(*logic))
                if (name.rfind("engine ", 0) == 0 && event) engineText = parameters(event);
            say(
                "t %.1f speed %.1f gear %d height %.2f wheels in air %d nitro %.2f shield %d locked %d%s", t,
                car->getSpeedKMH(), static_cast<int>(model->getCurrentEngineGear()) - 1,
                car->getActorPose().getTrans().y,
                [&] {
                    int n = 0;
                    for (int w = 0; w < 4; ++w) n += car->getAirTimeWheel(w) > 0.0f;
                    return n;
                }(),
                car->getNitroFactor(), car->isElectricShieldEnabled() ? 1 : 0, car->getLockedByMissile() ? 1 : 0,
                engineText.c_str());
            // The test for zero frames avoids a division by zero, and the 0 it stores later prints
            // as "none".
            steps.push_back(Step{t, start, mixed.size() / 2, expectFrames ? expectSum / expectFrames : 0.0});
        }
        // Stopped while the car, its logic and the audio engine all still exist.
        for (const auto& [name, effect] : logic->getSoundEffects())
            if (effect) effect->stopSound();
    }
    // The teardown goes from the users to what they use: the listener and the car's model, then
    // the driver and the managers, then the shared caches and settings, and the engine last.
    audio->setListenerSource(nullptr);
    if (driver->getCar()) driver->getCar()->removeVehicleModel();
    driver = ref_ptr<KestruneVehiclePlayer>();
    players = ref_ptr<KestrunePlayerManager>();
    weapons = ref_ptr<WeaponManager>();
    delete vehicles;
    assets = ref_ptr<AssetEntity>();
    delete lights;
    destroyCollisionMeshCache();
    KestruneSettings::destroy();
    // Releasing the actor also takes it out of its scene, so this has to come before the engine
    // ends.
    ground->release();
    headless.end();
    platform::fmod::captureMixedSamples(false);
    // From here on nothing needs the engine; the collected samples and the list of steps are
    // enough.
    if (result != 0) return result;

    const std::string wav = (work / "car_sound_demo.wav").string();
    {
        const std::vector<uint8_t> bytes = platform::fmod::encodeWav(runMix, 2, kSampleRate, true);
        std::ofstream file(wav, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // One test covers both cases: a file that could not be opened leaves the stream in a
        // failed state, and the write then does nothing.
        if (!file) return say("FAILED: cannot write %s", wav.c_str()), 1;
    }
    // sox's reading of each step: the levels of both channels and, while the engine sounds, the pitch of the
    // left channel's tone in a band about the engine loop's expected fundamental.
    for (const Step& step : steps) {
        // The suffix s makes sox count in samples instead of seconds. With steps of 24000 frames,
        // the third would read "trim 48000s 24000s", free of rounding.
        const std::string trim = " trim " + std::to_string(step.start) + "s " + std::to_string(step.count) + "s";
        const std::string left = wav_analysis::runSox("\"" + wav + "\" -n" + trim + " remix 1 stat");
        const std::string right = wav_analysis::runSox("\"" + wav + "\" -n" + trim + " remix 2 stat");
        std::string engineText = "none";
        if (step.expectHz > 0.0) {
            char hz[64];
            std::snprintf(hz, sizeof hz, "%.0f Hz, expected %.0f Hz",
                          wav_analysis::soxToneHz(wav, 1, step.start, step.count, kSampleRate, step.expectHz),
                          step.expectHz);
            engineText = hz;
        }
        // The run of spaces in the key is part of sox's own label in its stat output and has to
        // match it.
        say("sox t %.1f engine %s left %s right %s", step.t, engineText.c_str(),
            dB(wav_analysis::soxValue(left, "RMS     amplitude")).c_str(),
            dB(wav_analysis::soxValue(right, "RMS     amplitude")).c_str());
    }
    wav_analysis::runSox("\"" + wav + "\" -n spectrogram -o \"" + (work / "car_sound_demo_spectrogram.png").string() +
                         "\"");
    // Written last so that the file holds the sox readings as well as the lines of the run.
    std::ofstream(work / "car_sound_demo.log") << demo_output::out().str();
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    return demo_output::runDemo(argc, argv, "CarSoundDemo", 1.5, [](const fs::path& work) {
        const int result = run(work);
        // Done after run() has returned, and so on its early failures too, which puts the counter
        // back for whatever follows.
        platform::setPerformanceCounterSource({});
        return result;
    });
}
