// What loading the yard costs through the game scene state (the physics
// scene, listeners, settings, the scene with its event states, the level,
// its race and AI paths, the players) against the engine-level load of the
// same level alone, in one run on the GL device. The goal: at most 1.3 times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "EngineCore/GameStateOptions.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "Tarvisk/gamestates/GameSceneGameState.h"
#include "Tarvisk/gamestates/KestruneSettings.h"

namespace {
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kLevel = "levels/yard/yard.cfg";
constexpr int kRounds = 3;

const std::string kGameSceneLoadSourceDir = fs::path(TARVISK_SOURCE_DIR).lexically_normal().string();

double loadLevelAlone() {
    Settings level;
    level.load(IO_MEDIA_PREFIX + kLevel);
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    const Clock::time_point begin = Clock::now();
    Korvane::loadLevel(level, description);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    Korvane::unloadLevel();
    return seconds;
}

double loadThroughTheGameScene() {
    ref_ptr<GameSceneGameState> scene(new GameSceneGameState());
    GameStateOptions options;
    options.set("Level", kLevel);
    const Clock::time_point begin = Clock::now();
    scene->onEnter("MainMenuState", options);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    scene->onLeave("MainMenuState", GameStateOptions());
    return seconds;
}

void BM_YardLoadThroughTheGameSceneStateOverTheLevelLoadAlone(benchmark::State& state) {
    Log::getInstance().setOutputTargets(0);
    const fs::path work = fs::temp_directory_path() / ("game_scene_bench_" + std::to_string(::getpid()));
    double alone = 0.0;
    double through = 0.0;
    for (auto _ : state) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        demo_engine::HeadlessEngine headless;
        if (const std::string failure = headless.start(work, kGameSceneLoadSourceDir, 320, 180); !failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        GameEngine* engine = headless.engine();
        engine->addEntityIfMissing<M3DScene>("M3DScene");
        createCollisionMeshCache();
        KestruneSettings::initialize();
        // A load of each kind before the measured rounds, so that neither pays alone for the
        // resources the level's first load reads; then the two kinds take turns going first.
        for (int round = -1; round < kRounds; ++round) {
            const bool sceneFirst = round % 2 == 1;
            const double scene = sceneFirst ? loadThroughTheGameScene() : 0.0;
            const double level = loadLevelAlone();
            const double later = sceneFirst ? 0.0 : loadThroughTheGameScene();
            if (round < 0) continue;
            alone += level;
            through += scene + later;
        }
        KestruneSettings::destroy();
        destroyCollisionMeshCache();
        headless.end();
        fs::remove_all(work, ignored);
    }
    state.counters["level_load_s"] = alone / kRounds;
    state.counters["game_scene_load_s"] = through / kRounds;
    state.counters["ratio"] = alone > 0.0 ? through / alone : 0.0;
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
}
BENCHMARK(BM_YardLoadThroughTheGameSceneStateOverTheLevelLoadAlone)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
