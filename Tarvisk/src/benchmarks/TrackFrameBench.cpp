// What a drawn race frame costs on the ridge circuit (the first race's
// track) against the yard, in the same run: four cars through the game scene
// state up to the playing state on the GL device, then blocks of frames with
// the event states, the HUDs and the drawing, after one unmeasured block that
// compiles the shaders and uploads the textures. Argument 0 is the yard,
// 1 the ridge circuit.
#include <benchmark/benchmark.h>

#include <win32/win32_time.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "BenchSupport/CpuSeconds.h"
#include "BenchSupport/SmokeRun.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "Input/InputMessages.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleManager.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/tools/WorldFrame.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "EngineCore/tools/IdleGameState.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/GameSceneGameState.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/RaceStartLink.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

#include "../tools/YardRacers.h"

namespace {
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// About 16.67 ms a frame, the step for both the simulated clock and the game's own updates.
constexpr float kTrackFrameFrameMs = 1000.0f / 60.0f;
constexpr int kTrackFrameSubsteps = 4;
constexpr int kTrackFrameCars = 4;
constexpr int kTrackFrameBlock = 30;
constexpr int kTrackFrameBlocks = 10;
// Undrawn steps after play begins: 120 at 60 a second are two seconds of race time.
constexpr int kTrackFrameRunIn = 120;
// Counted on the simulated clock, so it bounds the wait to about 3600 steps however long each
// takes in real time.
constexpr double kTrackFrameGiveUpSeconds = 60.0;
// Indexed by the benchmark's argument, so the order here must match the Arg values at the
// registration.
const char* const kLevels[] = {"levels/yard/yard.cfg", "levels/ridge/ridge.cfg"};

const std::string kTrackFrameSourceDir = fs::path(TARVISK_SOURCE_DIR).lexically_normal().string();

// The simulated clock in nanoseconds, starting at one second. Only step() advances it, and it
// isn't reset between races, so time never runs backwards for the callbacks that read it.
long long& trackFrameTicks() {
    static long long value = 1'000'000'000LL;
    return value;
}
double trackFrameSeconds() { return double(trackFrameTicks()) * 1e-9; }

// One race from loading to teardown. Call start(), then step() while playing() holds, then end().
// A failed start() needs end() too, because it can return with clocks and engine objects already
// in place.
class TrackRace {
public:
    // Returns an empty string on success, otherwise the reason for the failure. It leaves the race
    // in the playing state with the run-in already driven.
    std::string start(const fs::path& work, const std::string& level) {
        // Installed before the engine starts, so that time read through this counter during
        // startup already comes from the simulated clock.
        platform::setPerformanceCounterSource([] { return trackFrameTicks(); });
        if (std::string failure = headless_.start(work, kTrackFrameSourceDir, 320, 180); !failure.empty())
            return failure;
        engine_ = headless_.engine();
        engine_->setHwFrameTimeOverride(kTrackFrameFrameMs);
        engine_->addEntityIfMissing<M3DScene>("M3DScene");
        physics_ = engine_->getPhysicEngine();
        if (!physics_->loadPhysicCollisionParameters("media:/collision_groups.xml")) return "no collision groups";
        createCollisionMeshCache();
        race_start::setClock([] { return TimeStamp{trackFrameSeconds()}; });
        KestruneSettings::initialize();
        addYardRacers(*KestruneSettings::getInstance(), kTrackFrameCars);
        weapons_ = ref_ptr<WeaponManager>(new WeaponManager());
        top_ = engine_->getStateManager();
        top_->addState(ref_ptr<GameState>(new IdleGameState("MainMenuState")));
        // The member keeps its own reference beside the state manager's, because playing() and the
        // loop below ask this state for its scene.
        level_ = ref_ptr<GameSceneGameState>(new GameSceneGameState());
        top_->addState(ref_ptr<GameState>(level_.get()));
        top_->setInitial("MainMenuState", GameStateOptions());
        top_->update(engine_->currentFrame());
        GameStateOptions options;
        options.set("Level", level);
        options.set("num_laps", "20");
        top_->pushState("GameSceneGameState", options);
        // A deadline in simulated time. Each pass of the loop must call step(), or the clock would
        // stand still and the deadline never arrive.
        const double giveUp = trackFrameSeconds() + kTrackFrameGiveUpSeconds;
        bool keySent = false;
        while (trackFrameSeconds() < giveUp && !playing()) {
            step(false);
            // The scene can still be null in the first passes, so the clock is offered on every
            // pass rather than once before the loop.
            if (KestruneGameScene* scene = level_->getGameScene())
                scene->getRaceTrackManager()->setClock([] { return TimeStamp{trackFrameSeconds()}; });
            // The key is a space (code 32), sent once and only when the countdown is the current
            // event state.
            if (!keySent && playingStateIs("EventCountdownState")) {
                keySent = true;
                engine_->getMessageEngine()->sendMessage(new MsgKeyboardUp(32, ' '), true);
            }
        }
        if (!playing()) return "the race did not start within a minute";
        for (int i = 0; i < kTrackFrameRunIn; ++i) step(false);
        return "";
    }
    // Tears down in dependency order: pending physics results, states, the references held here,
    // then the shared settings and caches. The null check on top_ covers a start() that failed
    // before the state manager was fetched.
    void end() {
        if (PhysicEngine::isSimulating()) physics_->FetchResults();
        if (top_) top_->popAllStates(GameStateOptions());
        level_ = ref_ptr<GameSceneGameState>();
        weapons_ = ref_ptr<WeaponManager>();
        KestruneSettings::destroy();
        destroyCollisionMeshCache();
        race_start::setClock({});
        headless_.end();
        // Removed after the engine has ended, so its shutdown still reads the simulated clock.
        platform::setPerformanceCounterSource({});
    }
    bool playing() const { return playingStateIs("EventPlayingState"); }

    // Advances one fixed frame. Time moves first so that the timers see it, and the previous
    // simulation is collected before the states update. The new simulation is started last and
    // left for the next step(), or end(), to fetch.
    void step(bool draw) {
        // Milliseconds to nanoseconds, with the fraction cut off: roughly 16,666,666 ticks a
        // frame.
        trackFrameTicks() += static_cast<long long>(kTrackFrameFrameMs * 1e6);
        engine_->UpdateGameTimers();
        if (PhysicEngine::isSimulating()) physics_->FetchResults();
        top_->update(engine_->currentFrame());
        if (draw) {
            GraphicsEngine* graphics = engine_->getGraphicsEngine();
            world_frame::draw(graphics);
        }
        if (VehicleManager* vehicles = VehicleManager::getInstance()) vehicles->frameMoveWithTime(kTrackFrameFrameMs);
        weapons_->frameMove(kTrackFrameFrameMs);
        physics_->FrameMove();
        physics_->Simulate(kTrackFrameFrameMs, kTrackFrameSubsteps);
    }

private:
    // A missing level, scene, event manager or current state counts as false, so this can be
    // polled while the race is still loading.
    bool playingStateIs(const char* name) const {
        KestruneGameScene* scene = level_ ? level_->getGameScene() : nullptr;
        GameStateManager* events = scene ? scene->getGameStateManager() : nullptr;
        return events && events->getCurrentState() && events->getCurrentState()->getName() == name;
    }

    // Declared first and therefore destroyed last, after the references to the level and the
    // weapons are released.
    demo_engine::HeadlessEngine headless_;
    // This pointer and the next two are borrowed from the running engine and aren't deleted here.
    GameEngine* engine_ = nullptr;
    PhysicEngine* physics_ = nullptr;
    GameStateManager* top_ = nullptr;
    ref_ptr<GameSceneGameState> level_;
    ref_ptr<WeaponManager> weapons_;
};

void BM_DrawnRaceFrameOnTheTrack(benchmark::State& state) {
    const std::string level = kLevels[state.range(0)];
    Log::getInstance().setOutputTargets(0);
    // The process id keeps benchmark processes running side by side out of each other's folder.
    const fs::path work = fs::temp_directory_path() / ("track_frame_bench_" + std::to_string(::getpid()));
    double wall = 0.0, cpu = 0.0;
    int frames = 0;
    for (auto _ : state) {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, and a folder that doesn't
        // exist is no error.
        fs::remove_all(work, ignored);
        TrackRace race;
        if (const std::string failure = race.start(work, level); !failure.empty()) {
            race.end();
            state.SkipWithError(failure.c_str());
            break;
        }
        // Here playing() is checked before every frame, while the measured loop below checks it
        // only between blocks, so each counted block holds exactly 30 drawn frames.
        for (int i = 0; i < kTrackFrameBlock && race.playing(); ++i) race.step(true);
        for (int block = 0; block < bench_support::measuredBlocks(kTrackFrameBlocks) && race.playing(); ++block) {
            const Clock::time_point begin = Clock::now();
            const double cpuBegin = bench_support::processSeconds();
            for (int i = 0; i < kTrackFrameBlock; ++i) race.step(true);
            // Only the stepping lies between the clock readings. Ten blocks give 300 frames, so
            // 1.5 s of wall time would be reported as 5 ms a frame.
            wall += std::chrono::duration<double>(Clock::now() - begin).count();
            cpu += bench_support::processSeconds() - cpuBegin;
            frames += kTrackFrameBlock;
        }
        race.end();
        fs::remove_all(work, ignored);
    }
    // Guards the divisions below when the start failed or play ended before a measured block.
    if (frames == 0) return;
    state.counters["frame_ms"] = wall / frames * 1e3;
    // The processor time of every thread: the steadier figure on a shared machine.
    state.counters["frame_cpu_ms"] = cpu / frames * 1e3;
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
}
// A single iteration runs a whole race, loading included, so the benchmark's own time column isn't
// the frame cost; the two counters are.
BENCHMARK(BM_DrawnRaceFrameOnTheTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
