// A car's lap of the yard through the yard's sound scene, without a window, its
// mix written as a WAV file: the audio engine runs over the game's sound media
// and the yard's own project on a scripted clock, the listener rides the car,
// and the event module runs the scene each frame. The car waits out a
// three-second countdown on the grid, then drives. The log names the
// countdown's start and end, each sound node as it starts and stops, the frame and the WAV's sample frame where it
// did, the music as its playlist starts and the car's place every half second,
// and the first lap's recording as it starts, stops and is dumped to a file;
// yard_sound_wav.py then measures the WAV with sox against that log.
//
// usage: YardSoundRaceDemo <media folder> <output folder>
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

#include "Audio/AudioEngine.h"
#include "Audio/FMODJukeboxPlayer.h"
#include "Audio/SoundTools.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "EngineCore/events/ActuatorRecording.h"
#include "EngineCore/events/JukeboxEvents.h"
#include "EngineCore/events/SoundEvent.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/FrameClock.h"
#include "Scene/TriggerActuator.h"
#include "YardLoopCar.h"
#include "YardSoundScene.h"
#include "platform_fmod/Testing.h"

namespace {

using yard_sound::LoopCar;

constexpr float kFrameMs = 1000.0f / 30.0f;
// The performance counter's units are nanoseconds: 48 kHz makes 1600 sample frames of each frame.
constexpr LONGLONG kFrameNs = 33333333;
constexpr auto kBankOpenLimit = std::chrono::seconds(60);
// The car waits on the grid through the countdown, as in a race: the music's playlist starts with it.
constexpr int kCountdownFrames = 90;

class Clock : public FrameClock {
public:
    FrameContext currentFrame() const override {
        FrameContext f;
        f.time_step_ms = kFrameMs;
        return f;
    }
};

// The listener rides the car, looking where it drives.
struct Listener : sound::ListenerSource {
    sound::ListenerPose pose{Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0)};
    int getNumActiveViewports() const override { return 1; }
    bool getViewportListener(int, sound::ListenerPose& out) const override {
        out = pose;
        return true;
    }
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: YardSoundRaceDemo <media folder> <output folder>\n");
        return 2;
    }
    const std::filesystem::path media = argv[1];
    const std::filesystem::path out = argv[2];
    // No recording of an earlier run is taken for this one's.
    std::filesystem::remove_all(out / "userdata" / yard_sound::kDumpFolder);
    std::filesystem::create_directories(out / "userdata" / yard_sound::kDumpFolder);
    const std::string wav = (out / "yard_sound_race.wav").string();
    setenv("PLATFORM_FMOD_WAV_FILE", wav.c_str(), 1);
    Log::getInstance().setOutputTargets(0);
    const std::string scene = readFile(media / yard_sound::kSceneFile);
    if (scene.empty()) {
        std::fprintf(stderr, "YardSoundRaceDemo: no %s\n", yard_sound::kSceneFile);
        return 1;
    }

    IOEngine::createInstance();
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc(IO_MEDIA_PREFIX, media.string() + "/", plain, 0));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc(IO_USERDATA_PREFIX, (out / "userdata").string() + "/", plain, 0));
    platform::fmod::captureMixedSamples(true);
    Clock clock;
    FrameClock::install(&clock);
    LONGLONG now = 1000;
    platform::setPerformanceCounterSource([&now] { return now; });
    int result = 0;
    {
        Listener listener;
        AudioEngine audio;
        audio.setListenerSource(&listener);
        if (!audio.init()) {
            std::fprintf(stderr, "YardSoundRaceDemo: the audio device did not start\n");
            return 1;
        }
        sound::SoundTools& tools = sound::SoundTools::instance();
        size_t mixed = 0;  // sample frames in the WAV so far
        auto audioFrame = [&] {
            now += kFrameNs;
            audio.FrameMove(&listener.pose, kFrameMs);
            mixed += platform::fmod::takeMixedSamples().size() / 2;
        };
        std::string path = yard_sound::kProjectPath, name = yard_sound::kProjectName;
        if (tools.loadFMODEventProject(path, name, true) != FMOD_OK) {
            std::fprintf(stderr, "YardSoundRaceDemo: the yard's sound project did not load\n");
            return 1;
        }
        auto* player = dynamic_cast<sound::FMODJukeboxPlayer*>(audio.getJukeboxPlayer());
        if (!player) {
            std::fprintf(stderr, "YardSoundRaceDemo: no music player\n");
            return 1;
        }
        // The music bank opens on the library's own thread: the run waits for it, bounded in wall time. The
        // WAV holds the wait as silence; the log gives every sample frame from the WAV's start.
        const auto deadline = std::chrono::steady_clock::now() + kBankOpenLimit;
        while (std::chrono::steady_clock::now() < deadline &&
               (player->getTracks().empty() || !player->isBankOpen() || !player->isReady())) {
            audioFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::printf("music tracks %zu\n", player->getTracks().size());
        jukebox_events::setPlayerSource([&audio] { return audio.getJukeboxPlayer(); });

        ref_ptr<EventModule> module(new EventModule());
        module->Init("");
        for (AbstractEventNode* prototype : std::initializer_list<AbstractEventNode*>{
                 new SoundEvent(), new JukeboxTrackEvent(), new JukeboxActionEvent(), new RecActuatorNode()}) {
            if (!module->registerNodeType(prototype)) delete prototype;
        }
        ByteReader reader(scene.data(), static_cast<uint32_t>(scene.size()), false);
        EventNodeScene* level = module->getScene(EventModule::SCENE_LEVEL);
        if (!level->deserialize(reader)) {
            std::fprintf(stderr, "YardSoundRaceDemo: the yard's sound scene does not read\n");
            return 1;
        }
        std::vector<AbstractEventNode*> nodes;
        RecActuatorNode* lap = nullptr;
        for (AbstractEventNode* node : level->getNodesAll()) {
            if (auto* recording = dynamic_cast<RecActuatorNode*>(node))
                lap = recording;
            else if (dynamic_cast<AbstractEvent*>(node))
                nodes.push_back(node);
        }
        if (!lap) {
            std::fprintf(stderr, "YardSoundRaceDemo: the scene records no lap\n");
            return 1;
        }
        std::vector<bool> active(nodes.size(), false);

        auto car = std::make_unique<LoopCar>();
        car->drive(0.0f);
        std::printf("frame 0 sample %zu: the race is prepared\n", mixed);
        module->prepAllScenes("Gameplay");
        module->beginAllScenes("Gameplay");
        if (!lap->getManager()) {
            std::fprintf(stderr, "YardSoundRaceDemo: no recorder manager\n");
            return 1;
        }
        lap->getManager()->setDumpPath(std::string(IO_USERDATA_PREFIX) + yard_sound::kDumpFolder);
        bool music = false;
        // The recording's file, once dumped.
        std::string dumped;
        objectRecordingBase::RecorderStatus recording = objectRecordingBase::REC_IDLE;
        // A lap, on to the gate again, and the second after it.
        const float distance = LoopCar::lapLength() + 11.0f;
        const int frames =
            kCountdownFrames + static_cast<int>((distance / LoopCar::kSpeed + 1.0f) * 1000.0f / kFrameMs);
        for (int frame = 1; frame <= frames; ++frame) {
            const size_t at = mixed;
            if (frame == 1) std::printf("frame %d sample %zu: the countdown starts\n", frame, at);
            if (frame == kCountdownFrames + 1) std::printf("frame %d sample %zu: the countdown ends\n", frame, at);
            const int driven = std::max(0, frame - kCountdownFrames);
            car->drive(static_cast<float>(driven) * kFrameMs * 0.001f * LoopCar::kSpeed);
            listener.pose = sound::ListenerPose{car->getActuatorPosition(), car->heading(), Point3D(0, 1, 0)};
            module->FrameMove(FrameClock::frame());
            module->FrameMoveNoPhysic(FrameClock::frame());
            for (size_t i = 0; i < nodes.size(); ++i) {
                if (nodes[i]->isActive() == active[i]) continue;
                active[i] = nodes[i]->isActive();
                std::printf("frame %d sample %zu: %s %s\n", frame, at, nodes[i]->getName().c_str(),
                            active[i] ? "starts" : "stops");
            }
            if (!lap->getEntries().empty()) {
                objectRecordingBase* recorder = lap->getEntries()[0].recorder.get();
                const objectRecordingBase::RecorderStatus status = recorder->getCurrentStatus();
                if (status == objectRecordingBase::REC_RECORDING && recording != status) {
                    std::printf("frame %d sample %zu: recording %s starts\n", frame, at, recorder->getObjId().c_str());
                } else if (status == objectRecordingBase::REC_IDLE && recording == objectRecordingBase::REC_RECORDING) {
                    std::printf("frame %d sample %zu: recording %s stops with %zu samples over %.2f s\n", frame, at,
                                recorder->getObjId().c_str(), recorder->getBuffers().size(),
                                recorder->getBuffers().back().first);
                    // Written at the manager's next step.
                    recorder->setCurrentStatus(objectRecordingBase::REC_DUMP);
                } else if (status == objectRecordingBase::REC_IDLE && recording == objectRecordingBase::REC_DUMP) {
                    const std::string name = ObjectDataRecorderMngr::fileNameOf(recorder->getObjId());
                    if (std::filesystem::exists(out / "userdata" / yard_sound::kDumpFolder / name)) {
                        dumped = std::string(yard_sound::kDumpFolder) + name;
                        std::printf("frame %d sample %zu: recording %s dumped to %s\n", frame, at,
                                    recorder->getObjId().c_str(), dumped.c_str());
                    }
                }
                recording = recorder->getCurrentStatus();
            }
            if (!music && player->isTrackPlaying()) {
                music = true;
                std::printf("frame %d sample %zu: music plays %s of the gameplay playlist\n", frame, at,
                            player->getCurrentTrackName().c_str());
            }
            if (frame % 15 == 0) {
                const Point3D p = car->getActuatorPosition();
                std::printf("frame %d sample %zu: car at %.1f %.1f\n", frame, at, p.x, p.z);
            }
            audioFrame();
        }
        std::printf("frame %d sample %zu: the race ends\n", frames, mixed);
        module->endAllScenes("Gameplay");
        jukebox_events::setPlayerSource({});
        car.reset();
        module = nullptr;
        if (!music) result = 1;
        if (dumped.empty()) {
            std::fprintf(stderr, "YardSoundRaceDemo: the first lap's recording was not dumped\n");
            result = 1;
        }
    }
    FrameClock::install(nullptr);
    platform::setPerformanceCounterSource({});
    platform::fmod::captureMixedSamples(false);
    IOEngine::deleteInstance();
    return result;
}
