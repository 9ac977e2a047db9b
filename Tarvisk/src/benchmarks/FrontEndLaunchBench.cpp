// From launch to the first frame of the main menu, against the bare engine's
// Initialize and first frame in the same working folder: the front-end states,
// their HUDs and the game settings may cost at most half as much again as the
// engine itself. Both run from a scratch copy of the game's working folder and
// include their shutdown.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Core/Kernel/Log.h"
#include "Engine/GameEngine.h"
#include "Tarvisk/GameMain.h"

namespace fs = std::filesystem;

namespace {
// The frame in which the main menu is entered: the application start, the start screen's two frames and the
// synchronisation's change.
constexpr int kFirstMainMenuFrame = 6;

struct WorkingFolder {
    WorkingFolder() {
        Log::getInstance().setOutputTargets(0);
        old = fs::current_path();
        root = fs::temp_directory_path() / ("launchbench_" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root);
        fs::create_directories(root / "Tarvisk" / "bin");
        fs::create_directories(root / "Korvane");
        std::ofstream(root / "Tarvisk" / "bin" / "game_settings.cfg") << "DisableSteam = true\n";
        fs::create_directory_symlink(fs::path(TARVISK_SOURCE_DIR) / "Tarvisk" / "media", root / "Tarvisk" / "media");
        fs::create_directory_symlink(fs::path(TARVISK_SOURCE_DIR) / "Korvane" / "media", root / "Korvane" / "media");
        fs::current_path(root / "Tarvisk" / "bin");
    }
    ~WorkingFolder() {
        fs::current_path(old);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    fs::path old;
};

void BM_BareEngineInitializeAndFirstFrame(benchmark::State& state) {
    WorkingFolder folder;
    for (auto _ : state) {
        GameEngine::createInstance();
        ApplicationSettings settings;
        prepareApplicationSettings(settings, {"game"});
        engineAccess().Initialize(settings);
        engineAccess().initGameLoop();
        engineAccess().doGameLoopStep();
        GameEngine::deleteInstance();
    }
}
BENCHMARK(BM_BareEngineInitializeAndFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LaunchToFirstMainMenuFrame(benchmark::State& state) {
    WorkingFolder folder;
    for (auto _ : state) {
        platform::setCloseAfterFrames(kFirstMainMenuFrame);
        benchmark::DoNotOptimize(runGame({"game"}));
    }
    platform::setCloseAfterFrames(0);
}
BENCHMARK(BM_LaunchToFirstMainMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace
