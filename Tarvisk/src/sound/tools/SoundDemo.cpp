// A headless run of the game's sound over the sandbox car on a scripted clock. The
// camera stands 10 m off the road looking at it; the music plays its gameplay
// playlist and the countdown fades it; the car pulls away through its gears past
// the camera, left to right, up to 100 km/h, its engine loop driven by a sound
// behaviour from the factory ("rpm" from the engine, placed at the chassis with
// its velocity); an announcer line ducks the engine and the music. It writes the
// mix as a WAV file, a PNG frame from the camera every 0.5 s (GL device), sox's
// spectrogram, and a log of the car, the sound states and volumes, and sox's
// measure of the engine's fundamental and the channel levels per 0.5 s; with
// --golden it compares the log with a golden file (numbers within 0.3).
//   SoundDemo <output folder> [--golden <file>]
#include <d3d9_platform.h>
#include <d3dx9.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Audio/tools/WavAnalysis.h"
#include "Audio/AudioEngine.h"
#include "Audio/FMODJukeboxPlayer.h"
#include "Audio/SoundFX.h"
#include "Audio/SoundManagerAnnouncer.h"
#include "Audio/SplitScreenSoundManager.h"
#include "Audio/SoundTools.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicPose.h"
#include "Vehicle/VehicleBase.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Renderer/AbstractPrimitives.h"
#include "RendererDX9/CameraMatrixCalculatorDX.h"
#include "RendererDX9/RendererXBox.h"
#include "Asset/ms3d/M3DScene.h"
#include "Physic/demo/GoldenLog.h"
#include "Physic/demo/ObjHull.h"
#include "platform_fmod/SoundBank.h"
#include "platform_fmod/Testing.h"

using namespace physx;
namespace fs = std::filesystem;

namespace {

using wav_analysis::rms;
using wav_analysis::runSox;
using wav_analysis::soxToneHz;
using wav_analysis::soxValue;
constexpr float kFrameMs = 20.0f;
constexpr int kSubsteps = 4;
constexpr int kFramesPerStep = 25;  // one log line and one picture every 0.5 s
constexpr int kSteps = 26;
constexpr float kSideOffset = 10.0f;  // the camera's distance from the road
constexpr float kCameraZ = 60.0f;     // where along the road it stands
constexpr float kEarHeight = 1.2f;
constexpr float kMusicMix = 0.1f;
constexpr float kTopSpeedKmh = 100.0f;
constexpr float kMsToKmh = 3.6f;
constexpr float kRadPerSecToRpm = 60.0f / (2.0f * 3.14159265f);
constexpr int kSampleRate = 48000;  // the stand-in's mixing rate
constexpr double kSilence = 1e-6;
constexpr double kTolerance = 0.3;
constexpr std::chrono::seconds kBankOpenLimit{30};
constexpr int kWidth = 320, kHeight = 180;
// The script, in seconds of the run.
constexpr double kCountdownAt = 1.0;
constexpr double kThrottleAt = 2.5;
constexpr double kAnnouncementAt = 9.0;
// The engine loop's pitch curve in the shipped project: raw pitch -0.125 at rest to 0.25 at 8000 rpm,
// over a 110 Hz loop.
constexpr double kLoopHz = 110.0;
constexpr double kPitchAtRest = -0.125, kPitchAtMax = 0.25, kCurveMaxRpm = 8000.0;
constexpr double kSpeedOfSound = 340.0;

const std::string kEngineGroup = "zod/vehicle/engine";
const std::string kEngineEvent = "engine_loop";
const std::string kSuffix = "sound_demo";

sound::ListenerPose cameraPose() {
    return sound::ListenerPose{Point3D(kSideOffset, kEarHeight, kCameraZ), Point3D(-1, 0, 0), Point3D(0, 1, 0)};
}

struct Camera : sound::ListenerSource {
    sound::ListenerPose pose = cameraPose();
    int getNumActiveViewports() const override { return 1; }
    bool getViewportListener(int, sound::ListenerPose& out) const override {
        out = pose;
        return true;
    }
};

// Drives the engine loop from the car it is triggered with: engine speed as "rpm", full load while the
// throttle is down, placed at the chassis with its velocity. Starts the loop on the first trigger.
class DemoEngineBehavior : public sound::TriggerSoundBehavior {
public:
    DemoEngineBehavior() : TriggerSoundBehavior("DemoEngineBehavior") {}
    ref_ptr<sound::TriggerSoundBehavior> clone() override { return new DemoEngineBehavior(*this); }
    void stopSound(FMOD::Event* event) override {
        if (event) event->stop();
    }
    void triggerSound(void* object, FMOD::Event* event) override {
        auto* car = static_cast<VehiclePhysicModel*>(object);
        if (!car || !event) return;
        sound::SoundTools& tools = sound::SoundTools::instance();
        PxRigidDynamic* actor = car->getNxActorRiding();
        const PxVec3 p = actor->getGlobalPose().p;
        const PxVec3 v = actor->getLinearVelocity();
        tools.setSingleParameter(event, "rpm", car->getCurrentEngineRPM() * kRadPerSecToRpm);
        tools.setSingleParameter(event, "load", car->getMotorInput());
        tools.setEvent3DPositionAndVelocity(event, Point3D(p.x, p.y, p.z), Point3D(v.x, v.y, v.z));
        FMOD_EVENT_STATE state = 0;
        if (event->getState(&state) == FMOD_OK && !(state & FMOD_EVENT_STATE_PLAYING)) event->start();
    }
};

// The road seen from the camera: a grid on the ground, the road's edges and the chassis as a box.
void queueScene(AbstractRenderer* r, AbstractPrimitives* p, const PxTransform& chassis) {
    const sound::ListenerPose pose = cameraPose();
    const D3DXVECTOR3 eye{pose.position.x, pose.position.y + 0.3f, pose.position.z};
    const D3DXVECTOR3 at{0.0f, 0.6f, kCameraZ}, up{0.0f, 1.0f, 0.0f};
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    r->resetView();
    r->setViewMatrix(fromD3DX(view));
    r->setPerspective(70.0f, static_cast<float>(kWidth) / static_cast<float>(kHeight), 0.5f, 200.0f);
    const RGBA_float grey(0.45f, 0.45f, 0.45f, 1.0f), edge(0.9f, 0.9f, 0.9f, 1.0f);
    for (int i = -15; i <= 15; ++i) {
        const float z = kCameraZ + static_cast<float>(i) * 2.0f;
        p->drawLine(Point3D(-20.0f, 0.0f, z), Point3D(20.0f, 0.0f, z), grey, 1.0f, false);
    }
    for (float x : {-3.0f, 3.0f}) {
        p->drawLine(Point3D(x, 0.01f, kCameraZ - 40.0f), Point3D(x, 0.01f, kCameraZ + 40.0f), edge, 1.0f, false);
    }
    p->drawBox(matrixOfPhysicPose(chassis), Point3D(1.8f, 0.5f, 4.0f), RGBA_float(0.2f, 0.8f, 1.0f, 1.0f));
}

void present(AbstractRenderer* r, AbstractPrimitives* p) {
    r->beginScene();
    r->clearColorAndDepth(0.08f, 0.1f, 0.14f, 1.0f, 1.0f);
    p->drawPrimitives();
    r->endScene(true);
    p->onFrameEnd();
    r->processDeferredDeletes();
}

std::string dB(double level) {
    if (level < kSilence) return "silent";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 20.0 * std::log10(level));
    return text;
}

// What the engine loop should sound at: its pitch curve over the engine speed, times the Doppler factor
// of the chassis moving relative to the still camera.
double expectedEngineHz(double rpm, const PxVec3& position, const PxVec3& velocity) {
    const double share = std::clamp(rpm / kCurveMaxRpm, 0.0, 1.0);
    const double pitch = kPitchAtRest + (kPitchAtMax - kPitchAtRest) * share;
    const sound::ListenerPose ear = cameraPose();
    const PxVec3 rel = position - PxVec3(ear.position.x, ear.position.y, ear.position.z);
    const float d = rel.magnitude();
    const double away = d > 1e-6f ? velocity.dot(rel / d) : 0.0;
    return kLoopHz * std::pow(2.0, 4.0 * pitch) * kSpeedOfSound / (kSpeedOfSound + away);
}

float categoryVolume(const char* name) {
    float volume = -1.0f;
    if (FMOD::EventCategory* category = sound::SoundTools::instance().getFMODEventCategory(name)) {
        category->getVolume(&volume);
    }
    return volume;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--golden")) {
        std::fprintf(stderr, "usage: SoundDemo <output folder> [--golden <file>]\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path media = fs::path(TARVISK_SOURCE_DIR) / "Tarvisk/media";
    const fs::path frames = out / "frames";
    const fs::path cache = out / "cache";
    fs::remove_all(frames);
    fs::create_directories(frames);
    fs::create_directories(cache);
    fs::create_directories(out / "userdata");
    const std::string wav = (out / "sound_demo.wav").string();

    Win32ThreadOS threads;
    Thread::setThreadOSInterface(&threads);
    IOEngine::createInstance();
    IOEngine& io = *IOEngine::getInstance();
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(&io, 3));
    io.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, media.string() + "/", plain, '/'));
    io.addInterfaceMapping(IOInterfaceMappingDesc(IO_USERDATA_PREFIX, (out / "userdata").string() + "/", plain, '/'));
    // The renderer's own shaders and their compiled cache.
    io.addInterfaceMapping(
        IOInterfaceMappingDesc("korvanemedia:/", std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/", plain, '/'));
    io.addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", cache.string() + "/", plain, '/'));
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
    auto renderer = std::make_unique<RendererXBox>();
    if (!renderer->initialize(kWidth, kHeight, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false,
                              false, false)) {
        std::fprintf(stderr, "SoundDemo: the renderer did not start on the GL device\n");
        return 3;
    }
    platform::fmod::captureMixedSamples(true);

    std::vector<std::string> log;
    int status = 0;
    // Each logged step's text and its stretch of the WAV, for sox once the file is closed.
    struct Step {
        double t;
        std::string text;
        size_t start, count;
        double expectHz;  // the engine loop's pitch the step should sound at, averaged over its frames
    };
    std::vector<Step> steps;
    std::vector<float> runMix;  // the WAV: the run's mix on the scripted clock
    {
        ResourceEngine resources;
        ref_ptr<M3DScene> meshes = new M3DScene();
        PhysicEngine physics;
        if (!physics.createScene("materials/physic_materials.xml", "collision_groups.xml")) {
            std::fprintf(stderr, "SoundDemo: no physics scene\n");
            return 1;
        }
        // The road is the sandbox's ground, the hull of its generated model, 1 km square.
        PxConvexMesh* groundHull = demo_hull::hullOfObj("media:/models/sandbox/ground.obj");
        if (!groundHull) return 1;
        PxRigidStatic* ground = PhysicEngine::getSDK()->createRigidStatic(PxTransform(PxIdentity));
        ground->createShape(PxConvexMeshGeometry(groundHull), *physics.getDefaultMaterial()->getPxMaterial());
        groundHull->release();
        PhysicEngine::getScene()->addActor(*ground);

        auto manager = std::make_unique<VehicleManager>();
        manager->Init("");
        Settings tree;
        std::string settings;
        if (io.readEntireFileBlocking("media:/vehicle_config/sandbox/VehicleConfig.vehicle", settings) != IOSTATUS_OK ||
            !tree.loadFromString(settings)) {
            std::fprintf(stderr, "SoundDemo: the sandbox settings did not read\n");
            return 1;
        }
        ref_ptr<VehiclePhysicModel> car = new VehiclePhysicModel("human");
        VehiclePhysicModelDesc desc = VehicleBase::createVehiclePhysicModelDesc(tree, "human");
        std::vector<VehicleWheelDesc> wheels = VehicleBase::createVehicleWheelDesc(tree);
        VehicleControlDesc control = VehicleBase::createVehicleControlDesc(tree);
        std::vector<VehicleTriggerDesc> triggers = VehicleBase::createVehicleTriggerDesc(tree);
        if (!car->loadFromDesc(desc, wheels, control, triggers, VehicleLoadingConfig())) {
            std::fprintf(stderr, "SoundDemo: the sandbox car did not load\n");
            return 1;
        }
        car->getNxActorRiding()->setGlobalPose(PxTransform(PxVec3(0.0f, 0.8f, 0.0f)));
        manager->registerVehicle(car);

        Camera camera;
        AudioEngine audio;
        audio.setListenerSource(&camera);
        const bool started = audio.init();
        log.push_back(std::string("device ") + (started ? "valid" : "invalid"));
        if (!started) return 1;
        sound::SoundTools& tools = sound::SoundTools::instance();
        LONGLONG now = 1000;
        platform::setPerformanceCounterSource([&now] { return now; });
        auto audioFrame = [&] {
            now += static_cast<LONGLONG>(kFrameMs * 1e6);
            audio.FrameMove(&camera.pose, kFrameMs);
        };

        auto* player = dynamic_cast<sound::FMODJukeboxPlayer*>(audio.getJukeboxPlayer());
        sound::SoundManagerAnnouncer* announcer = audio.getSoundManagerAnnouncer();
        sound::SplitScreenSoundManager* splitScreen = audio.getSplitScreenSoundManager();
        if (!player || !announcer || !splitScreen) {
            std::fprintf(stderr, "SoundDemo: the music player, announcer or split-screen sounds are off\n");
            return 1;
        }
        announcer->init();
        splitScreen->createSplitScreenSoundEffectsMap();
        // Under the engine, so that the car is heard over the music when it is near.
        if (FMOD::EventCategory* music = tools.getFMODEventCategory("music")) music->setVolume(kMusicMix);
        // The banks open on the library's own thread, later on a loaded machine: the run waits for the music
        // bank to be open and read and for the announcer, bounded in wall time, so that its mix does not depend
        // on how fast they opened.
        const auto openDeadline = std::chrono::steady_clock::now() + kBankOpenLimit;
        while (std::chrono::steady_clock::now() < openDeadline &&
               (player->getTracks().empty() || !player->isBankOpen() || !player->isReady() ||
                !announcer->isInitialised())) {
            audioFrame();
            if (!announcer->isInitialised()) announcer->init();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        log.push_back("music tracks " + std::to_string(player->getTracks().size()) + ", announcer " +
                      (announcer->isInitialised() ? "ready" : "off"));
        platform::fmod::takeMixedSamples();  // how long the banks take to open is no part of the run

        tools.getTriggerSoundBehaviorFactory().buildSoundEventPath(kEngineGroup, kEngineEvent, kSuffix,
                                                                   new DemoEngineBehavior());
        ref_ptr<sound::SoundFX> engineSound = sound::loadSoundEffect(kEngineGroup, kEngineEvent, kSuffix, false, false);
        const auto* impl = engineSound ? dynamic_cast<sound::FMODSoundFXImpl*>(engineSound->getImpl()) : nullptr;
        log.push_back(std::string("engine sound ") +
                      (impl && impl->getEvent() && impl->getBehaviour() ? impl->getBehaviour()->getName() : "missing"));
        if (!impl || !impl->getEvent()) return 1;

        player->playPlaylist(false);
        const bool selected = player->selectPlaylist("GAMEPLAY_PLAYLIST", false, 0);
        if (selected) player->playPlaylist(false);
        log.push_back(std::string("playlist GAMEPLAY_PLAYLIST ") + (selected ? "selected" : "missing"));

        AbstractPrimitives* primitives = renderer->getPrimitivesRenderer();
        bool throttle = false, countdown = false, announced = false, topSpeedLogged = false;
        int pictures = 0;
        float lastZ = 0.0f;
        for (int step = 0; step < kSteps; ++step) {
            std::vector<float> mixed;
            double expectedSum = 0.0;  // the engine loop's expected pitch, averaged over the step's frames
            for (int f = 0; f < kFramesPerStep; ++f) {
                const double t = (step * kFramesPerStep + f) * kFrameMs * 0.001;
                if (!countdown && t >= kCountdownAt) {
                    splitScreen->startSFX("start_go", false, false, 0.0f, true);
                    log.push_back(std::string("countdown start_go ") +
                                  (splitScreen->getSoundMap().count("start_go") ? "found" : "missing"));
                    countdown = true;
                }
                if (!throttle && !topSpeedLogged && t >= kThrottleAt) {
                    throttle = true;
                    log.push_back("throttle down");
                }
                if (!announced && t >= kAnnouncementAt) {
                    // "1st" is the announcement the naming tables file the bank's "Race_1st" line under.
                    announcer->startAnnouncement("1st", false);
                    log.push_back("announcement 1st");
                    announced = true;
                }
                const float kmh = std::fabs(car->getPxVehicle()->computeForwardSpeed()) * kMsToKmh;
                if (throttle && kmh >= kTopSpeedKmh) {
                    throttle = false;
                    topSpeedLogged = true;
                    log.push_back("throttle up at 100 km/h");
                }
                car->setMotorInput(throttle ? 1.0f : 0.0f);
                if (PhysicEngine::isSimulating()) physics.FetchResults();
                physics.FrameMove();
                manager->frameMoveWithTime(kFrameMs);
                physics.Simulate(kFrameMs, kSubsteps);
                if (PhysicEngine::isSimulating()) physics.FetchResults();
                if (t >= kThrottleAt) engineSound->trigger(car.get());
                audioFrame();
                const std::vector<float> part = platform::fmod::takeMixedSamples();
                const float z = car->getNxActorRiding()->getGlobalPose().p.z;
                if (lastZ < kCameraZ && z >= kCameraZ) log.push_back("passing the camera");
                lastZ = z;
                mixed.insert(mixed.end(), part.begin(), part.end());
                PxRigidDynamic* chassis = car->getNxActorRiding();
                expectedSum += expectedEngineHz(car->getCurrentEngineRPM() * kRadPerSecToRpm,
                                                chassis->getGlobalPose().p, chassis->getLinearVelocity());
            }
            const size_t stepStart = runMix.size() / 2;
            runMix.insert(runMix.end(), mixed.begin(), mixed.end());

            const PxTransform pose = car->getNxActorRiding()->getGlobalPose();
            const double rpm = car->getCurrentEngineRPM() * kRadPerSecToRpm;
            char line[320];
            std::snprintf(line, sizeof line,
                          "t %.1f speed %.1f gear %d rpm %.0f at %.2f %.2f music %.2f fade %d line %d sfx %.2f "
                          "engine %.2f expect %.1f Hz left %s right %s",
                          (step + 1) * kFramesPerStep * kFrameMs * 0.001,
                          std::fabs(car->getPxVehicle()->computeForwardSpeed()) * kMsToKmh,
                          static_cast<int>(car->getCurrentEngineGear()) - 1, rpm, pose.p.x, pose.p.z,
                          player->getVolume(), splitScreen->getFadeOutMusic() ? 1 : 0,
                          sound::SoundManagerAnnouncer::streamInfo().playing ? 1 : 0, categoryVolume("sfx"),
                          categoryVolume("engine"), expectedSum / kFramesPerStep, dB(rms(mixed, 0)).c_str(),
                          dB(rms(mixed, 1)).c_str());
            log.push_back(line);
            steps.push_back(Step{(step + 1) * kFramesPerStep * kFrameMs * 0.001, line, stepStart, mixed.size() / 2,
                                 expectedSum / kFramesPerStep});
            // The batch queued in one frame is drawn in the next: the second present is the one written out.
            queueScene(renderer.get(), primitives, pose);
            present(renderer.get(), primitives);
            setenv("PLATFORM_D3D9_FRAMES_DIR", frames.c_str(), 1);
            present(renderer.get(), primitives);
            unsetenv("PLATFORM_D3D9_FRAMES_DIR");
            ++pictures;
        }
        engineSound->stopSound();
        engineSound = nullptr;
        platform::setPerformanceCounterSource({});
        manager->unregisterVehicle(car);
        car = nullptr;
        manager.reset();
        ground->release();
        size_t written = 0;
        for (const auto& entry : fs::directory_iterator(frames)) written += entry.path().extension() == ".png";
        log.push_back("frames: " + std::to_string(pictures) + " presented, " + std::to_string(written) + " written");
    }
    platform::fmod::captureMixedSamples(false);
    renderer.reset();
    platform::d3d9::clearDeviceKind();
    IOEngine::deleteInstance();
    Thread::setThreadOSInterface(nullptr);

    {
        const std::vector<uint8_t> bytes = platform::fmod::encodeWav(runMix, 2, kSampleRate, true);
        std::ofstream file(wav, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "SoundDemo: cannot write %s\n", wav.c_str());
            return 1;
        }
    }
    // sox's reading of each step: each channel's RMS and, once the engine plays, the pitch of the left
    // channel's tone in a band about the engine loop's expected fundamental; its harmonics and the music's
    // notes lie outside that band, the announcer's spoken line does not (its test leaves those steps out).
    for (const Step& step : steps) {
        const std::string trim = " trim " + std::to_string(step.start) + "s " + std::to_string(step.count) + "s";
        const std::string left = runSox("\"" + wav + "\" -n" + trim + " remix 1 stat");
        const std::string right = runSox("\"" + wav + "\" -n" + trim + " remix 2 stat");
        std::string engine = "none";
        if (step.t > kThrottleAt) {
            char hz[32];
            std::snprintf(hz, sizeof hz, "%.1f Hz",
                          soxToneHz(wav, 1, step.start, step.count, kSampleRate, step.expectHz));
            engine = hz;
        }
        char line[128];
        std::snprintf(line, sizeof line, "sox t %.1f engine %s left %s right %s", step.t, engine.c_str(),
                      dB(soxValue(left, "RMS     amplitude")).c_str(),
                      dB(soxValue(right, "RMS     amplitude")).c_str());
        log.push_back(line);
    }
    runSox("\"" + wav + "\" -n spectrogram -o \"" + (out / "sound_demo_spectrogram.png").string() + "\"");
    std::ostringstream text;
    for (const std::string& line : log) text << line << "\n";
    {
        std::ofstream file(out / "sound_demo.log");
        file << text.str();
    }
    std::printf("%s", text.str().c_str());
    // Out before the exit-time checks run, so a fault there cannot cut the log.
    std::fflush(stdout);
    if (argc == 4) status = golden_log::compareWithGolden(text.str(), argv[3], kTolerance);
    return status;
}
