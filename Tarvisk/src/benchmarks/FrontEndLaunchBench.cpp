// From launch to the first picture the player can act on, the start screen
// taking keys, against the bare engine's Initialize and first frame in the
// same working folder: the front-end states, their HUDs and the game settings
// may cost at most half as much again as the engine itself warm and as much
// again cold. The start screen's first picture is drawn before the 3-D
// backdrop behind it, which the frames after it draw. Both run from a scratch
// copy of the game's working folder and include their shutdown. Argument 1 is
// the warm start: the folder keeps what an untimed start before it left in
// its caches (converted textures, compiled effects and programs); argument 0
// is the cold one, every start in a new folder. The GL driver keeps a shader
// cache of its own, outside the folder, and a player's machine has it on: the
// warm figure is taken with it on and filled, MESA_SHADER_CACHE_DIR set to a
// folder of its own and one run made before the timed one; the cold figure
// with it off, MESA_SHADER_CACHE_DISABLE=true.
// Then a frame of the main menu with its movie, against the same frame with
// the movie service's lists emptied: the movie may cost at most a tenth of
// the frame (a ratio of 1.10 or less).
#include <benchmark/benchmark.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <win32/win32_input.h>

#include "Asset/AssetInstanceScene.h"
#include "Kernel/Log.h"
#include "Kernel/Thread.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "GUI/ScaleformModule.h"
#include "Korvane/Korvane.h"
#include "Tarvisk/GameMain.h"
#include "Tarvisk/NativeThreadOS.h"
#include "Tarvisk/events/KestruneTelemetry.h"
#include "Tarvisk/gamestates/AppStartGameState.h"
#include "Tarvisk/gamestates/KestruneSettings.h"

namespace fs = std::filesystem;

namespace {
// The close asked for at this message pump is taken at the next, the start screen's first presented frame: the
// two presents before it are the device's black frames. (Three, as this was, drew the frame after it too.)
constexpr int kClosingPump = 2;

struct WorkingFolder {
    WorkingFolder() {
        Log::getInstance().setOutputTargets(0);
        old = fs::current_path();
        root = fs::temp_directory_path() / ("launchbench_" + std::to_string(GetCurrentProcessId()));
        make();
    }
    ~WorkingFolder() {
        fs::current_path(old);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // The folder made anew, without anything an earlier start left in it.
    void make() {
        fs::current_path(old);
        fs::remove_all(root);
        fs::create_directories(root / "Tarvisk" / "bin");
        fs::create_directories(root / "Korvane");
        std::ofstream(root / "Tarvisk" / "bin" / "game_settings.cfg") << "DisableSteam = true\n";
        fs::create_directory_symlink(fs::path(TARVISK_SOURCE_DIR) / "Tarvisk" / "media", root / "Tarvisk" / "media");
        fs::create_directory_symlink(fs::path(TARVISK_SOURCE_DIR) / "Korvane" / "media", root / "Korvane" / "media");
        fs::current_path(root / "Tarvisk" / "bin");
    }
    fs::path root;
    fs::path old;
};

void bareEngineStart() {
    GameEngine::createInstance();
    ApplicationSettings settings;
    prepareApplicationSettings(settings, {"game"});
    engineAccess().Initialize(settings);
    engineAccess().initGameLoop();
    engineAccess().doGameLoopStep();
    GameEngine::deleteInstance();
}

int launchToFirstPicture() {
    platform::setCloseAfterFrames(kClosingPump);
    const int result = runGame({"game"});
    platform::setCloseAfterFrames(0);
    return result;
}

// Each timed start in a new folder (cold), or after one untimed start in the same folder (warm).
template <class Start>
void timeStarts(benchmark::State& state, Start start) {
    WorkingFolder folder;
    const bool warm = state.range(0) == 1;
    if (warm) start();
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            folder.make();
            state.ResumeTiming();
        }
        start();
    }
    state.SetLabel(warm ? "warm" : "cold");
}

void BM_BareEngineInitializeAndFirstFrame(benchmark::State& state) { timeStarts(state, bareEngineStart); }
BENCHMARK(BM_BareEngineInitializeAndFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LaunchToFirstPicture(benchmark::State& state) {
    timeStarts(state, [] { benchmark::DoNotOptimize(launchToFirstPicture()); });
}
BENCHMARK(BM_LaunchToFirstPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The game started as the program starts it, up to its main menu.
struct MainMenu {
    MainMenu() {
        Thread::setThreadOSInterface(&thread_os);
        GameEngine::createInstance();
        prepareApplicationSettings(settings, {"game"});
        Korvane::registerGameDeferredEffects();
        engineAccess().Initialize(settings);
        KestruneSettings::initialize();
        Korvane::installEventModule();
        AssetInstanceScene::enableResourceStreaming(false);
        first = new AppStartGameState();
        GameStateManager* states = engineAccess().getStateManager();
        states->addState(first.get());
        states->setInitial(first->getName(), firstStateOptions({"game"}));
        // The start screen waits for a key: pad 0's A, as a player presses it.
        platform::input::loadScriptText(
            "pad 0 connect\npad 0 state 0 0 0 0 0 0 0\nframe 5\n"
            "pad 0 state 0x1000 0 0 0 0 0 0\nframe 7\npad 0 state 0 0 0 0 0 0 0\n",
            nullptr);
        engineAccess().initGameLoop();
        for (int frame = 0; frame < 200 && !ready(); ++frame) engineAccess().doGameLoopStep();
        // A few frames more, so the menu's movie has shown its page and loaded its fonts.
        for (int frame = 0; frame < 10 && ready(); ++frame) engineAccess().doGameLoopStep();
    }
    ~MainMenu() {
        platform::input::loadScriptText("", nullptr);
        first = nullptr;
        KestruneSettings::destroy();
        GameEngine::deleteInstance();
        KestruneTelemetry::destroyInstance();
        Thread::setThreadOSInterface(nullptr);
    }
    static size_t listedMovies() {
        size_t movies = 0;
        for (int viewport = 0; viewport < 4; ++viewport)
            movies += ScaleformModule::instance_ ? ScaleformModule::instance_->getMovieCount(viewport) : 0;
        return movies;
    }
    static bool ready() {
        GameState* current = engineAccess().getStateManager()->getCurrentState();
        return current && current->getName() == "MainMenuState" && listedMovies() > 0;
    }

    NativeThreadOS thread_os;
    ApplicationSettings settings;
    ref_ptr<AppStartGameState> first;
};

// Argument 0 runs the frame without the menu's movie, 1 with it.
void BM_MainMenuFrame(benchmark::State& state) {
    WorkingFolder folder;
    MainMenu menu;
    if (!MainMenu::ready()) {
        state.SkipWithError("the main menu did not come up with its movie");
        return;
    }
    const bool with_movie = state.range(0) == 1;
    if (!with_movie) {
        for (int viewport = 0; viewport < 4; ++viewport) ScaleformModule::instance_->removeMovies(viewport);
    }
    for (auto _ : state) engineAccess().doGameLoopStep();
    state.counters["movies"] = static_cast<double>(MainMenu::listedMovies());
    state.SetLabel(with_movie ? "with its movie" : "without its movie");
}
BENCHMARK(BM_MainMenuFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace
