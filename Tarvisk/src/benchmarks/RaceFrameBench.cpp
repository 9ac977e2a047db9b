// What a race frame costs with the event states and the HUDs (the playing
// state with its race map, the players' HUD screens) against the same race
// stepped without them: the controllers, the players, the race track, the
// cars, the weapons and the physics step in both. One race of the yard with
// four cars on the GL device, through the game scene state up to the playing
// state; then, after one unmeasured block of each kind, blocks of frames of
// either kind take turns, so both see the same race. With the argument 1
// every frame is also drawn. The goal: at most 1.05 times. Four more race the ridge with and without its event
// scene's frame, the yard with and without its sound scene's frame and a lap recording, and the yard, drawn, with
// and without the particle engine and with and without its power-ups' frame; one more races the ridge twice, with
// and without the cars' wheel particles.
#include <benchmark/benchmark.h>

#include <d3d9.h>
#include <d3d9_platform.h>
#include <stb/stb_image_write.h>
#include <win32/win32_time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <time.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "Korvane/Korvane.h"
#include "BenchSupport/FrameSpanTimer.h"
#include "BenchSupport/SmokeRun.h"
#include "Scene/FrameClock.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "Input/InputMessages.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleManager.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/RenderProfiler.h"
#include "RendererDX9/RendererXBox.h"
#include "EngineCore/GameEngine.h"
#include "Audio/SoundTools.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "EngineCore/events/ActuatorRecording.h"
#include "EngineCore/events/CamEvent.h"
#include "EngineCore/events/JukeboxEvents.h"
#include "EngineCore/events/SoundEvent.h"
#include "EngineCore/GameStateManager.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Korvane/Korvane.h"
#include "Korvane/components/ContactAssetNode.h"
#include "Korvane/gameplay/ParticleEvent.h"
#include "Korvane/gameplay/WaypointEvent.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/EventNodeScene.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "EngineCore/tools/IdleGameState.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/GameSceneGameState.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/RaceStartLink.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/powerups/KestrunePowerupListener.h"
#include "Tarvisk/sound/KestruneTurretSoundlogic.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

#include "../tools/YardRacers.h"
#include "../tools/YardSoundScene.h"
#include "d3dximage/PngPicture.h"

namespace {
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr float kRaceFrameFrameMs = 1000.0f / 60.0f;
constexpr int kRaceFrameSubsteps = 4;
constexpr int kCars = 4;
constexpr int kBlock = 30;   // frames of one kind before the other kind's turn
constexpr int kBlocks = 40;  // of each kind
constexpr int kDrawnBlocks = 10;
constexpr int kRunIn = 120;  // frames of the race before measuring
constexpr double kGiveUpSeconds = 60.0;

const std::string kSourceDir = fs::path(TARVISK_SOURCE_DIR).lexically_normal().string();

// The folder whose Tarvisk/media and Korvane/media the races read: TARVISK_BENCH_MEDIA_ROOT when set (an earlier
// build's media kept beside its binary, so that two builds can take turns in one run), else the source tree.
std::string mediaRoot() {
    const char* root = std::getenv("TARVISK_BENCH_MEDIA_ROOT");
    return root && *root ? fs::path(root).lexically_normal().string() : kSourceDir;
}

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Under `valgrind --tool=callgrind --collect-atstart=no`, TARVISK_CALLGRIND_SIDE=with (or without) counts the
// instructions of that kind's measured blocks only: two runs give both kinds' counts, steady under any load.
int callgrindSide() {
    const char* side = std::getenv("TARVISK_CALLGRIND_SIDE");
    if (!side) return -1;
    return std::string(side) == "with" ? 1 : std::string(side) == "without" ? 0 : -1;
}

long long& ticks() {
    static long long value = 1'000'000'000LL;
    return value;
}
double seconds() { return double(ticks()) * 1e-9; }

class Race {
public:
    // With `shooters`, an AI shooter rides each car's roof turret.
    std::string start(const fs::path& work, const char* level = "levels/yard/yard.cfg", bool shooters = false,
                      int width = 320, int height = 180, bool deferred = false) {
        platform::setPerformanceCounterSource([] { return ticks(); });
        headless_.useDeferredPipeline(deferred);
        if (deferred) {
            // The game's own frame: its deferred effects (the sky, the clouds, the sea, the objects' occlusion
            // fields, the fog pass that draws the clouds and the sea) and its post chain, both known before the
            // engine starts, as the game has them.
            Korvane::registerGameDeferredEffects();
            headless_.usePostEffectFile("media:/posteffect.cfg");
        }
        if (std::string failure = headless_.start(work, mediaRoot(), width, height); !failure.empty()) return failure;
        engine_ = headless_.engine();
        engine_->setHwFrameTimeOverride(kRaceFrameFrameMs);
        engine_->addEntityIfMissing<M3DScene>("M3DScene");
        physics_ = engine_->getPhysicEngine();
        if (!physics_->loadPhysicCollisionParameters("media:/collision_groups.xml")) return "no collision groups";
        createCollisionMeshCache();
        race_start::setClock([] { return TimeStamp{seconds()}; });
        KestruneSettings::initialize();
        registerEventNodeTypes();
        addYardRacers(*KestruneSettings::getInstance(), kCars);
        if (shooters) addYardShooters(*KestruneSettings::getInstance(), kCars);
        weapons_ = ref_ptr<WeaponManager>(new WeaponManager());
        top_ = engine_->getStateManager();
        top_->addState(ref_ptr<GameState>(new IdleGameState("MainMenuState")));
        level_ = ref_ptr<GameSceneGameState>(new GameSceneGameState());
        top_->addState(ref_ptr<GameState>(level_.get()));
        top_->setInitial("MainMenuState", GameStateOptions());
        top_->update(engine_->currentFrame());
        GameStateOptions options;
        options.set("Level", level);
        options.set("num_laps", "20");
        top_->pushState("GameSceneGameState", options);
        // Through the load, the intro and the countdown, a key pressed as soon as the countdown waits for one.
        // The stepped clock runs on from the last race, so the minute counts from here.
        const double giveUp = seconds() + kGiveUpSeconds;
        bool keySent = false;
        while (seconds() < giveUp && !playing()) {
            step(true, false);
            // The race runs on the benchmark's clock, as the start does.
            if (KestruneGameScene* scene = level_->getGameScene())
                scene->getRaceTrackManager()->setClock([] { return TimeStamp{seconds()}; });
            if (!keySent && stateIs("EventCountdownState")) {
                keySent = true;
                engine_->getMessageEngine()->sendMessage(new MsgKeyboardUp(32, ' '), true);
            }
        }
        if (!playing()) return "the race did not start within a minute";
        for (int i = 0; i < kRunIn; ++i) step(true, false);
        return "";
    }
    void end() {
        if (PhysicEngine::isSimulating()) physics_->FetchResults();
        if (top_) top_->popAllStates(GameStateOptions());
        level_ = ref_ptr<GameSceneGameState>();
        weapons_ = ref_ptr<WeaponManager>();
        KestruneSettings::destroy();
        destroyCollisionMeshCache();
        race_start::setClock({});
        headless_.end();
        platform::setPerformanceCounterSource({});
    }
    bool playing() const { return stateIs("EventPlayingState"); }
    // The level's event scene has been merged and begun.
    bool hasEventScene() const {
        EventModule* events = EventModule::getInstance();
        EventNodeScene* gameplay = events ? events->getScene(EventModule::SCENE_GAMEPLAY) : nullptr;
        return gameplay && !gameplay->getNodesAll().empty();
    }
    // The yard's sound scene read into the level's scene, prepared and begun beside the race: its gate chime,
    // reverb zone, lowpass zone, surf, playlist and music raise, and its lap recording started for the first car
    // and kept on for the whole race.
    std::string startSoundScene() {
        EventModule* events = EventModule::getInstance();
        sound::SoundTools& tools = sound::SoundTools::instance();
        if (!events || !tools.getFMODIsInitialized()) return "no event module or no sound library";
        for (AbstractEventNode* prototype : std::initializer_list<AbstractEventNode*>{
                 new SoundEvent(), new JukeboxTrackEvent(), new JukeboxActionEvent(), new RecActuatorNode()}) {
            if (!events->registerNodeType(prototype)) delete prototype;
        }
        std::string path = yard_sound::kProjectPath, name = yard_sound::kProjectName;
        if (tools.loadFMODEventProject(path, name, true) != FMOD_OK) return "the yard's sound project does not load";
        ByteReader reader;
        if (IOEngine::getInstance()->readEntireFileBlocking(std::string(IO_MEDIA_PREFIX) + yard_sound::kSceneFile,
                                                            reader) != IOSTATUS_OK)
            return "no yard sound scene";
        EventNodeScene* level = events->getScene(EventModule::SCENE_LEVEL);
        if (!level->deserialize(reader)) return "the yard's sound scene does not read";
        level->prepScene("Gameplay");
        RecActuatorNode* lap = nullptr;
        for (AbstractEventNode* node : level->getNodesAll())
            if (auto* recording = dynamic_cast<RecActuatorNode*>(node)) lap = recording;
        if (!lap || !lap->getManager()) return "the yard's sound scene records no lap";
        lap->getManager()->onSceneBegin("Gameplay");
        level->beginScene("Gameplay");
        // The race's cars pass the yard's gate too: its signal is cut so that they do not toggle the one
        // recording off.
        for (EventNodeConnection* input : lap->getInputConnections()) input->setDead(true);
        for (TriggerActuatorHolder* holder : events->getAllRegisteredActuators()) {
            if (!holder->getActuator() || holder->getActuator()->getActuatorChannel() != ACTUATOR_CHANNEL_PLAYER)
                continue;
            SourceNodeInfo info(nullptr, holder, true, SourceNodeInfo::KIND_TRIGGER);
            lap->setInput(info, 0, 1.0f, true);
            break;
        }
        lap_ = lap;
        return "";
    }
    // The lap recording's samples so far, and whether it still records.
    size_t recordedSamples() const {
        return lap_ && !lap_->getEntries().empty() ? lap_->getEntries()[0].recorder->getBuffers().size() : 0;
    }
    bool recording() const {
        return lap_ && !lap_->getEntries().empty() &&
               lap_->getEntries()[0].recorder->getCurrentStatus() == objectRecordingBase::REC_RECORDING;
    }

    GameEngine* engine() const { return engine_; }
    // Drawn frames are timed span by span while a timer is set.
    void setSpanTimer(FrameSpanTimer* timer) {
        span_timer_ = timer;
        if (RenderProfiler* profiler = engine_->getGraphicsEngine()->getRenderProfiler())
            profiler->setSpanObserver(timer);
    }

    // Sprites and lines the last undrawn frame queued: the race map's, once the race has run a second.
    size_t queued2D() const { return queued_2d_; }

    // One frame: with the event states and HUDs through the engine's state stack, or the scene's race parts alone;
    // with the event module's frame or without it; with the particle engine's main-thread frame or without it.
    void step(bool withStates, bool draw, bool withEvents = false, bool withParticles = false) {
        ticks() += static_cast<long long>(kRaceFrameFrameMs * 1e6);
        engine_->UpdateGameTimers();
        if (PhysicEngine::isSimulating()) physics_->FetchResults();
        if (withStates) {
            top_->update(engine_->currentFrame());
            if (EventModule* events = withEvents ? EventModule::getInstance() : nullptr) {
                events->FrameMove(FrameClock::frame());
                events->FrameMoveNoPhysic(FrameClock::frame());
            }
        } else if (KestruneGameScene* scene = level_->getGameScene()) {
            TarviskRaceTrackManager* race = scene->getRaceTrackManager();
            if (!race->isPaused()) {
                const float t = engine_->getCurrentFrameTime();
                if (PlayerControllerManager* controllers = scene->getPlayerControllerManager()) controllers->update(t);
                if (KestrunePlayerManager* players = scene->getGamePlayerManager()) players->update(t);
                race->frameMove();
            }
        }
        if (withParticles) {
            if (ParticleSystemEngine* particles = ParticleSystemEngine::instance_)
                particles->FrameMoveParticles(kRaceFrameFrameMs);
        }
        if (draw) {
            // The sun, the sky and the shadow maps' switch follow the environment, which the engine's own frame
            // updates before the graphics' (a frame drawn without it has neither sun nor sky).
            if (Environment* environment = engine_->getEnvironment()) environment->Update(false);
            GraphicsEngine* graphics = engine_->getGraphicsEngine();
            graphics->FrameMoveNoPhysic(FrameClock::frame());
            graphics->FrameMove(FrameClock::frame());
            if (span_timer_) span_timer_->frameBegun();
            graphics->Render(FrameClock::frame());
            graphics->FinishRender();
            if (span_timer_) span_timer_->frameEnded();
        } else if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
            // Nothing draws the queued 2-D work; it is dropped as a drawn frame would drop it.
            AbstractPrimitives* primitives = renderer->getPrimitivesRenderer();
            queued_2d_ =
                primitives->recordingBatch().spritesAdditive_.size() + primitives->recordingBatch().linesAA_.size();
            primitives->onFrameEnd();
        }
        if (VehicleManager* vehicles = VehicleManager::getInstance()) vehicles->frameMoveWithTime(kRaceFrameFrameMs);
        weapons_->frameMove(kRaceFrameFrameMs);
        physics_->FrameMove();
        physics_->Simulate(kRaceFrameFrameMs, kRaceFrameSubsteps);
    }
    // The HUD screens of the drivers shown or hidden, as the playing state shows them.
    void showHUDs(bool show) {
        KestruneGameScene* scene = level_->getGameScene();
        if (!scene || !scene->getGamePlayerManager()) return;
        for (const ref_ptr<GamePlayer>& p : scene->getGamePlayerManager()->getAllPlayers())
            if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p))
                driver->showHUD(show && p->getControllerType() == GamePlayerDescription::CT_HUMAN);
    }

    // The cars' sound logics and the turret logics of their shooters switched on (sounding at once, past their
    // warm-up) or off.
    void setSoundLogicsActive(bool active) {
        KestruneGameScene* scene = level_->getGameScene();
        if (!scene || !scene->getGamePlayerManager()) return;
        for (const ref_ptr<GamePlayer>& p : scene->getGamePlayerManager()->getAllPlayers()) {
            KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p);
            KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(p);
            SoundLogic* logic = driver ? driver->getVehicleSoundlogic() : nullptr;
            int32_t warmUp = KestruneVehicleSoundlogic::kSoundingFrames;
            if (shooter) {
                logic = shooter->getTurretSoundLogic().get();
                warmUp = KestruneTurretSoundlogic::kSoundingFrames;
            }
            if (!logic) continue;
            logic->setActive(active);
            if (active) logic->setActiveFrames(warmUp);
        }
    }
    // The shooters sitting in a turret with a turret sound logic.
    int seatedShootersWithSound() const {
        KestruneGameScene* scene = level_->getGameScene();
        if (!scene || !scene->getGamePlayerManager()) return 0;
        int seated = 0;
        for (const ref_ptr<GamePlayer>& p : scene->getGamePlayerManager()->getAllPlayers()) {
            const KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(p);
            if (shooter && shooter->getCurrentTurret() && shooter->getTurretSoundLogic()) ++seated;
        }
        return seated;
    }

private:
    // The node types the game registers at its start, which the level's event scene is made of.
    static void registerEventNodeTypes() {
        Korvane::installEventModule();
        EventModule* events = EventModule::getInstance();
        if (!events) return;
        for (AbstractEventNode* prototype : std::initializer_list<AbstractEventNode*>{
                 new ContactAssetNode(), new ParticleEvent(), new CamEvent(), new WaypointEvent()}) {
            if (!events->registerNodeType(prototype)) delete prototype;
        }
    }
    bool stateIs(const char* name) const {
        KestruneGameScene* scene = level_ ? level_->getGameScene() : nullptr;
        GameStateManager* events = scene ? scene->getGameStateManager() : nullptr;
        return events && events->getCurrentState() && events->getCurrentState()->getName() == name;
    }

    demo_engine::HeadlessEngine headless_;
    GameEngine* engine_ = nullptr;
    PhysicEngine* physics_ = nullptr;
    GameStateManager* top_ = nullptr;
    ref_ptr<GameSceneGameState> level_;
    ref_ptr<WeaponManager> weapons_;
    size_t queued_2d_ = 0;
    FrameSpanTimer* span_timer_ = nullptr;
    RecActuatorNode* lap_ = nullptr;
};

// What a comparison over one race needs: the level raced, whether its event scene must be there, and how a frame
// of either kind ("with" the measured work or without it) is set up and stepped.
struct RaceComparison {
    explicit RaceComparison(const char* work) : work_name(work) {}
    const char* work_name;
    const char* level = "levels/yard/yard.cfg";
    bool shooters = false;
    bool needs_event_scene = false;
    int blocks = kBlocks;
    // Called before each block of one kind, and with true once the race is over, so the race ends as it began.
    std::function<void(Race&, bool with)> choose = [](Race&, bool) {};
    std::function<void(Race&, bool with)> step;
    // Reports the 2D queue's peak with the figures.
    bool report_queued = false;
    // Set up once the race runs, before the first block; a failure's text skips the benchmark.
    std::function<std::string(Race&)> prepare = [](Race&) { return std::string(); };
    // Figures of the race's own, read once it is over.
    std::function<void(Race&, benchmark::State&)> report = [](Race&, benchmark::State&) {};
};

// The two kinds' seconds (0: without, 1: with) per frame and their ratios, as the benchmark's counters.
void reportPerFrame(benchmark::State& state, const double wall[2], const double cpuSeconds[2], int frames) {
    state.counters["with_ms"] = wall[1] / frames * 1e3;
    state.counters["without_ms"] = wall[0] / frames * 1e3;
    state.counters["ratio"] = wall[0] > 0.0 ? wall[1] / wall[0] : 0.0;
    // The processor time of every thread: the steadier figure on a shared machine.
    state.counters["with_cpu_ms"] = cpuSeconds[1] / frames * 1e3;
    state.counters["without_cpu_ms"] = cpuSeconds[0] / frames * 1e3;
    state.counters["cpu_ratio"] = cpuSeconds[0] > 0.0 ? cpuSeconds[1] / cpuSeconds[0] : 0.0;
}

// One race, then after one unmeasured block of each kind (the first drawn frames compile the device's shaders
// and upload the textures, which would otherwise be charged to whichever kind is measured first) blocks of either
// kind in turns, so both see the same race; the figures per frame go to the benchmark's counters.
void raceInTurns(benchmark::State& state, const RaceComparison& c) {
    Log::getInstance().setOutputTargets(0);
    const fs::path work = fs::temp_directory_path() / (std::string(c.work_name) + std::to_string(::getpid()));
    double wall[2] = {0.0, 0.0}, cpuSeconds[2] = {0.0, 0.0};
    int frames = 0;
    size_t queued = 0;
    for (auto _ : state) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        Race race;
        if (const std::string failure = race.start(work, c.level, c.shooters); !failure.empty()) {
            race.end();
            state.SkipWithError(failure.c_str());
            break;
        }
        if (c.needs_event_scene && !race.hasEventScene()) {
            race.end();
            state.SkipWithError("the level's event scene was not merged");
            break;
        }
        if (const std::string failure = c.prepare(race); !failure.empty()) {
            race.end();
            state.SkipWithError(failure.c_str());
            break;
        }
        for (const bool with : {true, false}) {
            c.choose(race, with);
            for (int i = 0; i < kBlock && race.playing(); ++i) c.step(race, with);
        }
        for (int block = 0; block < bench_support::measuredBlocks(c.blocks) && race.playing(); ++block) {
            for (const bool with : {true, false}) {
                c.choose(race, with);
                const bool counted = callgrindSide() == int(with);
                if (counted) CALLGRIND_TOGGLE_COLLECT;
                const Clock::time_point begin = Clock::now();
                const double cpu = processSeconds();
                for (int i = 0; i < kBlock; ++i) c.step(race, with);
                wall[with] += std::chrono::duration<double>(Clock::now() - begin).count();
                cpuSeconds[with] += processSeconds() - cpu;
                if (counted) CALLGRIND_TOGGLE_COLLECT;
                if (with) queued = std::max(queued, race.queued2D());
            }
            frames += kBlock;
        }
        c.choose(race, true);
        c.report(race, state);
        race.end();
        fs::remove_all(work, ignored);
    }
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
    if (frames == 0) return;
    reportPerFrame(state, wall, cpuSeconds, frames);
    if (c.report_queued) state.counters["queued_2d"] = static_cast<double>(queued);
}

void BM_RaceFrameWithTheEventStatesAndHUDsOverTheSceneSteppedAlone(benchmark::State& state) {
    const bool draw = state.range(0) != 0;
    RaceComparison c("race_frame_bench_");
    c.blocks = draw ? kDrawnBlocks : kBlocks;
    c.choose = [](Race& race, bool with) { race.showHUDs(with); };
    c.step = [draw](Race& race, bool with) { race.step(with, draw); };
    c.report_queued = !draw;
    raceInTurns(state, c);
}

// The race frame drawn with every HUD of the human driver shown (its race HUD, the labels over the cars, the
// damage ring) against the same drawn frame with those movies hidden, the event states and the race map in both,
// in blocks that take turns over one race. The goal: at most 1.08 times.
void BM_RaceFrameDrawnWithEveryHUDOverTheFrameWithoutHUDMovies(benchmark::State& state) {
    RaceComparison c("race_hud_bench_");
    c.blocks = kDrawnBlocks;
    c.choose = [](Race& race, bool with) { race.showHUDs(with); };
    c.step = [](Race& race, bool) { race.step(true, true); };
    raceInTurns(state, c);
}
BENCHMARK(BM_RaceFrameDrawnWithEveryHUDOverTheFrameWithoutHUDMovies)->Unit(benchmark::kMillisecond)->Iterations(1);

// The race frame with the four cars' sound logics and the turret logics of the shooters on their roofs sounding
// against the same frame with them switched off, in blocks that take turns over one race. The goal: at most 1.03
// times.
void BM_RaceFrameWithTheCarsSoundLogicsOverTheLogicsInactive(benchmark::State& state) {
    RaceComparison c("race_sound_bench_");
    c.shooters = true;
    c.prepare = [](Race& race) {
        const int seated = race.seatedShootersWithSound();
        return seated == kCars ? std::string()
                               : std::to_string(seated) + " of the shooters sit in a turret with its sound logic";
    };
    c.report = [](Race& race, benchmark::State& s) {
        s.counters["turret_logics"] = static_cast<double>(race.seatedShootersWithSound());
    };
    c.choose = [](Race& race, bool with) { race.setSoundLogicsActive(with); };
    c.step = [](Race& race, bool) { race.step(true, false); };
    raceInTurns(state, c);
}
BENCHMARK(BM_RaceFrameWithTheCarsSoundLogicsOverTheLogicsInactive)->Unit(benchmark::kMillisecond)->Iterations(1);

// The race frame of the ridge, the first race's circuit, with its event scene's frame (every trigger tested
// against the cars, the drone, the markers, the firings logged) against the same frame without it, in blocks that
// take turns over one race. The goal: at most 1.03 times.
void BM_RaceFrameWithTheRidgeEventSceneOverTheFrameWithout(benchmark::State& state) {
    RaceComparison c("race_events_bench_");
    c.level = "levels/ridge/ridge.cfg";
    c.needs_event_scene = true;
    c.step = [](Race& race, bool with) { race.step(true, false, with); };
    raceInTurns(state, c);
}
BENCHMARK(BM_RaceFrameWithTheRidgeEventSceneOverTheFrameWithout)->Unit(benchmark::kMillisecond)->Iterations(1);

// The yard's race frame with the yard's sound scene's frame (its sound, reverb, lowpass and music nodes run by
// the event module, and one car's lap recorded twelve times a second) against the same frame without it, in
// blocks that take turns over one race. The goal: at most 1.03 times.
void BM_RaceFrameWithTheSoundNodesAndARecordingOverTheFrameWithout(benchmark::State& state) {
    RaceComparison c("race_sound_nodes_bench_");
    c.prepare = [](Race& race) { return race.startSoundScene(); };
    c.step = [](Race& race, bool with) { race.step(true, false, with); };
    c.report = [](Race& race, benchmark::State& s) {
        s.counters["recorded_samples"] = static_cast<double>(race.recordedSamples());
        s.counters["still_recording"] = race.recording() ? 1.0 : 0.0;
    };
    raceInTurns(state, c);
}
BENCHMARK(BM_RaceFrameWithTheSoundNodesAndARecordingOverTheFrameWithout)->Unit(benchmark::kMillisecond)->Iterations(1);

// The yard's race frame, drawn, with the particle engine (the smoke stack's plume and the cars' and shots' effects
// stepped on the particle thread, filled and drawn through the particle techniques) against the same frame with
// the engine disabled (no loop, no draw), in blocks that take turns over one race. The goal: at most 1.1 times.
void BM_RaceFrameWithTheParticlesOverTheEngineDisabled(benchmark::State& state) {
    RaceComparison c("race_particles_bench_");
    c.blocks = kDrawnBlocks;
    // The race steps no asset's frame, so the stack's plume is started here, on top of the stack, from the file
    // the yard ships, and advanced by the particle engine itself as an effect left to run on its own.
    c.prepare = [](Race&) {
        ResourceEngine* resources = ResourceEngine::getInstance();
        if (!ParticleSystemEngine::ensureParticleEngine() || !resources) return std::string("no particle engine");
        const ref_ptr<ParticleEffectType> type =
            resources->loadAs<ParticleEffectType>(IO_MEDIA_PREFIX + "assets/yard/smoke.pfx", true);
        if (!type) return std::string("the stack's plume did not load");
        matrix_t top;
        top.setTrans(Point3D(-8.0f, 5.0f, -7.0f));
        ref_ptr<EntityNodeInstance> made = type->createInstance(top, nullptr, nullptr);
        auto* effect = dynamic_cast<ParticleEffectInstance*>(made.get());
        if (!effect) return std::string("the stack's plume did not start");
        effect->setAutoUpdate(true);
        return std::string();
    };
    c.choose = [](Race&, bool with) {
        if (ParticleSystemEngine* particles = ParticleSystemEngine::instance_) particles->enableEngine(with);
    };
    // The most particles one frame drew: a race without any would measure nothing.
    int drawn = 0;
    c.step = [&drawn](Race& race, bool with) {
        race.step(true, true, false, true);
        if (ParticleSystemEngine* particles = ParticleSystemEngine::instance_; particles && with)
            drawn = std::max(drawn, particles->getNumRenderedParticles());
    };
    raceInTurns(state, c);
    state.counters["particles_drawn_peak"] = drawn;
    if (drawn == 0) state.SkipWithError("no particle was drawn");
}
BENCHMARK(BM_RaceFrameWithTheParticlesOverTheEngineDisabled)->Unit(benchmark::kMillisecond)->Iterations(1);

// The yard's race frame, drawn, with its power-ups' frame (their updates, the four cars' picks and what the picks
// give) against the same frame without it, in blocks that take turns over one race. The power-ups are drawn in
// both. The goal: at most 1.03 times.
void BM_RaceFrameWithThePowerUpsOverTheFrameWithout(benchmark::State& state) {
    RaceComparison c("race_powerups_bench_");
    c.blocks = kDrawnBlocks;
    const auto listener = [] {
        AssetEntity* assets = AssetEntity::getInstance();
        return assets ? assets->getComponent<KestrunePowerupListener>() : nullptr;
    };
    c.prepare = [&listener](Race&) {
        KestrunePowerupListener* l = listener();
        if (!l || l->numPowerups() == 0) return std::string("the yard has no power-ups");
        return std::string();
    };
    c.step = [&listener](Race& race, bool with) {
        race.step(true, true, false, true);
        if (KestrunePowerupListener* l = with ? listener() : nullptr) l->update(kRaceFrameFrameMs);
    };
    raceInTurns(state, c);
}
BENCHMARK(BM_RaceFrameWithThePowerUpsOverTheFrameWithout)->Unit(benchmark::kMillisecond)->Iterations(1);

// The ridge's race frame, drawn, with the four cars' wheel particles (dust, gravel, sparks and flames thrown at the
// wheels, stepped on the particle thread, filled and drawn) against the same race with none loaded
// (TARVISK_WHEEL_PARTICLES=0, read as the cars load). The switch acts at loading only, and the race is the same
// either way, so the two races are played one after the other in this run and the same blocks of frames measured
// in each. The goal: at most 1.1 times.
void BM_RaceFrameWithTheWheelParticlesOverARaceWithout(benchmark::State& state) {
    Log::getInstance().setOutputTargets(0);
    const char* held = std::getenv("TARVISK_WHEEL_PARTICLES");
    const std::string previous = held ? held : "";
    double wall[2] = {0.0, 0.0}, cpuSeconds[2] = {0.0, 0.0};
    int drawn[2] = {0, 0};
    int frames = 0;
    for (auto _ : state) {
        for (const bool with : {true, false}) {
            setenv("TARVISK_WHEEL_PARTICLES", with ? "1" : "0", 1);
            const fs::path work = fs::temp_directory_path() / ("race_wheel_particles_bench_" + std::to_string(with) +
                                                               "_" + std::to_string(::getpid()));
            std::error_code ignored;
            fs::remove_all(work, ignored);
            Race race;
            std::string failure = race.start(work, "levels/ridge/ridge.cfg");
            if (failure.empty() && !ParticleSystemEngine::ensureParticleEngine()) failure = "no particle engine";
            if (!failure.empty()) {
                race.end();
                fs::remove_all(work, ignored);
                state.SkipWithError(failure.c_str());
                break;
            }
            // The first drawn frames compile the shaders and upload the textures: run in before measuring.
            for (int i = 0; i < kBlock && race.playing(); ++i) race.step(true, true, false, true);
            int measured = 0;
            for (int block = 0; block < bench_support::measuredBlocks(kDrawnBlocks) && race.playing(); ++block) {
                const Clock::time_point begin = Clock::now();
                const double cpu = processSeconds();
                for (int i = 0; i < kBlock; ++i) {
                    race.step(true, true, false, true);
                    if (ParticleSystemEngine* particles = ParticleSystemEngine::instance_)
                        drawn[with] = std::max(drawn[with], particles->getNumRenderedParticles());
                }
                wall[with] += std::chrono::duration<double>(Clock::now() - begin).count();
                cpuSeconds[with] += processSeconds() - cpu;
                measured += kBlock;
            }
            race.end();
            fs::remove_all(work, ignored);
            if (with) frames = measured;
            if (measured != frames) state.SkipWithError("the two races did not last as long");
        }
    }
    if (held) {
        setenv("TARVISK_WHEEL_PARTICLES", previous.c_str(), 1);
    } else {
        unsetenv("TARVISK_WHEEL_PARTICLES");
    }
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
    if (frames == 0) return;
    reportPerFrame(state, wall, cpuSeconds, frames);
    state.counters["particles_drawn_peak_with"] = drawn[1];
    state.counters["particles_drawn_peak_without"] = drawn[0];
    // Without more particles drawn with them, the race threw none and measured nothing.
    if (drawn[1] <= drawn[0]) state.SkipWithError("the wheels drew no particle");
}
BENCHMARK(BM_RaceFrameWithTheWheelParticlesOverARaceWithout)->Unit(benchmark::kMillisecond)->Iterations(1);

// The back buffer as 8-bit RGBA, top row first; empty when the device gives no image.
std::vector<std::uint8_t> readBackBuffer(int width, int height) {
    std::vector<std::uint8_t> rgba;
    auto* renderer = static_cast<RendererXBox*>(AbstractRenderer::getCurrentRenderer());
    IDirect3DDevice9* device = renderer ? renderer->getDevice() : nullptr;
    if (!device) return rgba;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(static_cast<UINT>(width), static_cast<UINT>(height),
                                                      D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(back, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
            for (int y = 0; y < height; ++y) {
                const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch;
                for (int x = 0; x < width; ++x) {
                    std::uint8_t* o = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4];
                    // Blue, green, red, alpha in memory.
                    o[0] = row[x * 4 + 2];
                    o[1] = row[x * 4 + 1];
                    o[2] = row[x * 4 + 0];
                    o[3] = 255;
                }
            }
            copy->UnlockRect();
        }
    }
    if (copy) copy->Release();
    if (back) back->Release();
    return rgba;
}

// Pixels of `a` off `b` by more than `tolerance` in any channel, as a share of all; 1 when the sizes differ.
double shareOff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int tolerance) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t off = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(int(a[i + c]) - int(b[i + c])) > tolerance) {
                ++off;
                break;
            }
        }
    }
    return double(off) / double(a.size() / 4);
}

// The yard's race frame drawn at 1280 x 720, the size the game runs at, in two tables. The first times every pass
// and span of the frame from a finished GPU to a finished GPU (see FrameSpanTimer): each span's own time, median over
// the frames, its share of the frame, and the share the named spans hold together. The second is the engine's
// profiler as the game shows it (a timestamp through the device at each pass's begin and end, one frame in
// thirty), which on the software rasteriser leaves nearly all of the frame outside the passes. With
// TARVISK_BENCH_FRAMES_DIR set, the frame drawn before the spans are timed is written there as "race_frame_yard.png"
// or "race_frame_ridge.png"; with TARVISK_BENCH_REFERENCE_FRAME naming a folder of such pictures from an earlier
// build, the frame is compared with its own and the run fails when more than 1 % of pixels are off by more than
// 8/255: a change that cuts work keeps the picture.
void BM_RaceFramePassTable(benchmark::State& state) {
    constexpr int kWidth = 1280, kHeight = 720, kMeasured = 5, kSpanFrames = 11;
    constexpr int kOffBy = 8;
    constexpr double kMostOff = 0.01;
    // Argument 1: the ridge, the first race's circuit, on the game's deferred pipeline; 0: the yard, forward.
    const bool game = state.range(0) != 0;
    const char* const frameName = game ? "race_frame_ridge.png" : "race_frame_yard.png";
    Log::getInstance().setOutputTargets(0);
    const fs::path work = fs::temp_directory_path() / ("race_pass_table_bench_" + std::to_string(::getpid()));
    std::vector<double> passes[RenderProfiler::PS_COUNT];
    double wall = 0.0, cpuSeconds = 0.0;
    int frames = 0;
    std::map<std::string, double> spans, spanCpu, spanOwn, spanDraws;
    double spanFrameMs = 0.0;
    size_t spanFrames = 0;
    for (auto _ : state) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        Race race;
        if (const std::string failure = race.start(work, game ? "levels/ridge/ridge.cfg" : "levels/yard/yard.cfg",
                                                   false, kWidth, kHeight, game);
            !failure.empty()) {
            race.end();
            state.SkipWithError(failure.c_str());
            break;
        }
        // The headless engine writes every presented frame as a PNG for the demonstrations; the table times the
        // frame, not the writer.
        unsetenv("PLATFORM_D3D9_FRAMES_DIR");
        race.showHUDs(true);
        // The first drawn frames compile the shaders and upload the textures.
        for (int i = 0; i < kBlock && race.playing(); ++i) race.step(true, true);
        const auto begin = Clock::now();
        const double cpu = processSeconds();
        for (int i = 0; i < kBlock && race.playing(); ++i, ++frames) race.step(true, true);
        wall += std::chrono::duration<double>(Clock::now() - begin).count();
        cpuSeconds += processSeconds() - cpu;
        const std::vector<std::uint8_t> rgba = readBackBuffer(kWidth, kHeight);
        if (const char* folder = std::getenv("TARVISK_BENCH_FRAMES_DIR"); folder && *folder) {
            const std::string path = std::string(folder) + "/" + frameName;
            if (rgba.empty() || !stbi_write_png(path.c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4))
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
        }
        if (const char* folder = std::getenv("TARVISK_BENCH_REFERENCE_FRAME"); folder && *folder) {
            const std::string reference = std::string(folder) + "/" + frameName;
            d3dximage::PngPicture picture = d3dximage::readPng(reference, 4);
            std::vector<std::uint8_t> before;
            if (picture.width == kWidth && picture.height == kHeight) before = std::move(picture.pixels);
            const double off = shareOff(rgba, before, kOffBy);
            state.counters["pixels_off_pct"] = 100.0 * off;
            std::fprintf(stderr, "against %s: %.3f %% of pixels off by more than %d/255\n", reference.c_str(),
                         100.0 * off, kOffBy);
            if (off > kMostOff) state.SkipWithError("the frame is not the reference frame's picture");
        }
        RenderProfiler* profiler = race.engine()->getGraphicsEngine()->getRenderProfiler();
        if (!profiler) {
            race.end();
            state.SkipWithError("the graphics engine has no render profiler");
            break;
        }
        {
            auto* renderer = static_cast<RendererXBox*>(AbstractRenderer::getCurrentRenderer());
            FrameSpanTimer timer(renderer ? renderer->getDevice() : nullptr);
            if (!timer.ok()) {
                race.end();
                state.SkipWithError("the device gives no event query to finish the GPU with");
                break;
            }
            race.setSpanTimer(&timer);
            for (int i = 0; i < kSpanFrames && race.playing(); ++i) race.step(true, true);
            race.setSpanTimer(nullptr);
            spans = timer.medianMs();
            spanCpu = timer.medianCpuMs();
            spanOwn = timer.medianThreadMs();
            spanDraws = timer.medianDraws();
            spanFrameMs = timer.frameMedianMs();
            spanFrames = timer.frames();
        }
        profiler->setVisible(true);
        for (int m = 0; m < kMeasured && race.playing(); ++m) {
            for (unsigned i = 0; i < RenderProfiler::kMeasureEvery; ++i) race.step(true, true);
            for (int pass = 0; pass < RenderProfiler::PS_COUNT; ++pass)
                passes[pass].push_back(profiler->getPassDuration(pass) * 1e3);
        }
        profiler->setVisible(false);
        race.end();
        fs::remove_all(work, ignored);
    }
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
    if (frames == 0 || passes[0].empty()) return;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    if (spanFrames > 0) {
        std::vector<std::pair<double, std::string>> rows;
        for (const auto& [name, ms] : spans) rows.emplace_back(ms, name);
        std::sort(rows.rbegin(), rows.rend());
        std::fprintf(stderr,
                     "race frame at %d x %d, each span's own time from a finished GPU to a finished GPU (median of "
                     "%zu frames; the frame %.3f ms):\n",
                     kWidth, kHeight, spanFrames, spanFrameMs);
        // "own cpu" is the calling thread's alone: the draws' side that no rasteriser thread shares.
        std::fprintf(stderr, "  %-34s %10s %8s %10s %10s %6s\n", "span", "ms", "share", "cpu ms", "own cpu", "draws");
        double unnamed = 0.0, sum = 0.0;
        for (const auto& [ms, name] : rows) {
            std::fprintf(stderr, "  %-34s %10.3f %7.1f%% %10.3f %10.3f %6.0f\n", name.c_str(), ms,
                         spanFrameMs > 0.0 ? 100.0 * ms / spanFrameMs : 0.0, spanCpu[name], spanOwn[name],
                         spanDraws[name]);
            sum += ms;
            // The whole frame's own time is the part no finer span holds.
            if (name == FrameSpanTimer::kOutside || name == RenderProfiler::getPassName(RenderProfiler::PS_FULLFRAME))
                unnamed += ms;
        }
        // The medians are taken span by span, so their sum is near the frame's median, not equal to it.
        const double named = sum > 0.0 ? 1.0 - unnamed / sum : 0.0;
        std::fprintf(stderr, "  named spans hold %.1f %% of the frame (spans' medians sum to %.3f ms)\n", 100.0 * named,
                     sum);
        state.counters["span_frame_ms"] = spanFrameMs;
        state.counters["span_named_pct"] = 100.0 * named;
    }
    const double whole = median(passes[RenderProfiler::PS_FULLFRAME]);
    std::fprintf(stderr, "race frame at %d x %d, GPU time per pass (median of %zu measured frames):\n", kWidth, kHeight,
                 passes[0].size());
    std::fprintf(stderr, "  %-22s %10s %8s\n", "pass", "ms", "share");
    double inPasses = 0.0;
    for (int pass = 0; pass < RenderProfiler::PS_COUNT; ++pass) {
        const double ms = median(passes[pass]);
        if (ms <= 0.0) continue;
        std::fprintf(stderr, "  %-22s %10.3f %7.1f%%\n", RenderProfiler::getPassName(pass), ms,
                     whole > 0.0 ? 100.0 * ms / whole : 0.0);
        state.counters[std::string("gpu_") + RenderProfiler::getPassName(pass) + "_ms"] = ms;
        if (pass != RenderProfiler::PS_FULLFRAME) inPasses += ms;
    }
    // What the frame draws outside every timed pass: the lighting and particle stages when they are not opened,
    // the clears, the present's resolve.
    std::fprintf(stderr, "  %-22s %10.3f %7.1f%%\n", "outside the passes", whole - inPasses,
                 whole > 0.0 ? 100.0 * (whole - inPasses) / whole : 0.0);
    state.counters["frame_ms"] = wall / frames * 1e3;
    // The processor time of every thread, the rasteriser's included: the steadier figure on a shared machine.
    state.counters["frame_cpu_ms"] = cpuSeconds / frames * 1e3;
}
BENCHMARK(BM_RaceFramePassTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_RaceFrameWithTheEventStatesAndHUDsOverTheSceneSteppedAlone)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
