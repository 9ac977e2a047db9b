#include "Tarvisk/GameMain.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <string>
#include <utility>

#include "Asset/AssetInstanceScene.h"
#include "Audio/AudioEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/EngineExceptionHandler.h"
#include "Kernel/Log.h"
#include "Kernel/Thread.h"
#include "EngineCore/SteamWorksModule.h"
#include "FileIO/ResourceEngine.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Graphics/GraphicsEngine.h"
#include "Korvane/Korvane.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Tarvisk/NativeThreadOS.h"
#include "Tarvisk/events/KestruneTelemetry.h"
#include "EngineCore/TestCaseEngine.h"
#include "Tarvisk/gamestates/AppStartGameState.h"
#include "Tarvisk/gamestates/KestruneSettings.h"

#ifndef TARVISK_VERSION
#error "TARVISK_VERSION comes from the build: the project's version"
#endif
#ifndef TARVISK_STARTUP_PACKAGE_DIGEST
#define TARVISK_STARTUP_PACKAGE_DIGEST ""
#endif
const char* const kStartupPackageDigest = TARVISK_STARTUP_PACKAGE_DIGEST;

const char* gameVersion() { return TARVISK_VERSION; }

namespace {
// Written by the signal handler, read by the main loop and by the grace watcher's thread: a lock-free atomic,
// which a handler may store to and another thread may read (a volatile sig_atomic_t is for the interrupted
// thread alone).
std::atomic<int> g_termination_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onTerminationSignal(int signal) { g_termination_signal.store(signal); }

// After a termination signal the shutdown has this long before the process ends without it: a stop asked
// for by the system, a window manager or a test must not wait on a level's unloading.
constexpr auto kTerminationGrace = std::chrono::milliseconds(1500);

void logStartup(const std::string& text) {
    if (Log::getInstance().doRuntimeOutput(Log::LOADING, Log::LT_INFO)) {
        Log::getInstance().outputLog("runGame", Log::LT_INFO, __FILE__, "", __LINE__, text, 0);
    }
}
}  // namespace

std::string wideToNarrow(const std::u16string& wide) {
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

std::vector<std::string> commandLineWords() {
    std::vector<std::string> words;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return words;
    for (int k = 0; k < count; ++k) words.push_back(wideToNarrow(args[k]));
    LocalFree(args);
    return words;
}

bool prepareApplicationSettings(ApplicationSettings& settings, const std::vector<std::string>& words,
                                const SettingsOverrides& places) {
    settings.command_line_ = words;
    const std::string settingsFile = places.settings_file.empty() ? "game_settings.cfg" : places.settings_file;
    // No version file: the version is the build's, whatever a settings file says.
    const bool loaded = settings.loadFromFile(settingsFile.c_str(), "");
    if (!loaded) {
        settings.resolution_width_ = 1280;
        settings.resolution_height_ = 720;
        settings.frame_rate_sync_ = 30;
        settings.grayblock_mode_ = false;
        settings.particle_grayblock_mode_ = false;
        settings.use_fullscreen_ = false;
        settings.enable_physx_fluids_ = false;
    }
    settings.version_ = gameVersion();
    settings.color_depth_ = 32;
    settings.threaded_physics_ = true;
    settings.log_config_ = "media:/log.cfg";
    settings.media_path_ = "../media/";
    settings.korvane_media_path_ = "../../Korvane/media/";
    settings.pmedia_path_ = "../pmedia/";
    settings.userdata_path_ = "../bin/userdata/";
    settings.dlc_path_ = "../bin/dlc/";
    settings.use_game_deferred_effects_ = true;
    settings.startup_package_ = "./FileAccess.package";
    settings.startup_package_md5_ = kStartupPackageDigest;
    settings.posteffect_file_ = "media:/posteffect.cfg";
    settings.map_media_with_package_ = true;
    return loaded;
}

GameStateOptions firstStateOptions(const std::vector<std::string>& words) {
    GameStateOptions options;
    for (const std::string& word : words) {
        if (word == "use_testcases") options.set("use_testcases", "true");
        if (word == "perf_hud") options.set("perf_hud", "true");
    }
    return options;
}

void installTerminationHandlers() {
    g_termination_signal.store(0);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Installed before the window library starts, which then leaves them alone.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    // The main loop ends the game at its next frame; a frame or a shutdown that runs long (a level loading or
    // unloading) does not keep the process past the grace.
    static std::once_flag watcher;
    std::call_once(watcher, [] {
        std::thread([] {
            while (!g_termination_signal.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(kTerminationGrace);
            static const char kLine[] =
                "the game did not end within the grace after a termination signal: it ends now\n";
            (void)!write(2, kLine, sizeof kLine - 1);
            _exit(0);
        }).detach();
    });
}

int terminationSignal() { return g_termination_signal.load(); }

int runGame(std::vector<std::string> words, const SettingsOverrides& overrides) {
    auto* threadOS = new NativeThreadOS();
    Thread::setThreadOSInterface(threadOS);

    GameEngine::createInstance();
    logStartup("engine created");

    auto* settings = new ApplicationSettings();
    if (!prepareApplicationSettings(*settings, words, overrides)) {
        LOG_WARNING(Log::NO_NAME, "game_settings.cfg cannot be read: a 1280 x 720 window and the built-in defaults");
    }
    applySettingsOverrides(overrides, *settings);
    logStartup("application settings ready, version \"" + settings->version_ + "\"");
    {
        // Starting the external crash reporter is the user's choice.
        Settings file;
        EngineExceptionHandler::setCrashReporterStartAllowed(
            file.load(overrides.settings_file.empty() ? "game_settings.cfg" : overrides.settings_file.c_str()) &&
            file.getBool("UseCrashReporter", false));
    }

    if (!settings->disable_steam_) {
        if (!SteamWorksModule::launchSteamService() && !settings->disable_steam_warnings_) {
            const int answer = MessageBoxA(
                nullptr,
                "Unable to launch Steam Service \n Be sure to have Steam installed and runnning \n\n Press Ignore "
                "to proceed without Multiplayer \n\n set 'DisableSteamWarnings' to true in game_settings.cfg to "
                "disable this warning",
                "Steam Service Failed", MB_ICONWARNING | MB_ABORTRETRYIGNORE);
            if (answer == IDABORT || answer == IDRETRY) {
                logStartup("ended at the Steam warning");
                std::fputs("TarviskGame: the Steam service could not be started and the warning was not ignored\n",
                           stderr);
                delete settings;
                // Nothing of the game has started yet; the engine and the
                // thread services are still released in their order.
                GameEngine::deleteInstance();
                Thread::setThreadOSInterface(nullptr);
                delete threadOS;
                return 1;
            }
        }
    }

    if (settings->disable_texture_import_) ResourceEngine::setImportTexturesEnabled(false);
    Korvane::registerGameDeferredEffects();
    // The player's first picture is the start screen, drawn before the 3-D backdrop behind it: the views are
    // held, and their effects left, until that picture is drawn, while the start screen already takes keys.
    GraphicsEngine* graphics = engineAccess().getGraphicsEngine();
    if (graphics) graphics->holdViews(true);
    engineAccess().Initialize(*settings);
    logStartup("engine initialised");
    // TARVISK_PARTICLES=0 plays without drawing any particle, for pictures to hold against the game's own.
    if (const char* particles = std::getenv("TARVISK_PARTICLES"); particles && std::string(particles) == "0") {
        if (ParticleSystemEngine* engine = ParticleSystemEngine::getInstance()) {
            engine->enableEngine(false);
            LOG_INFO(Log::NO_NAME, "particle engine switched off (TARVISK_PARTICLES=0)");
        }
    }
    KestruneSettings::initialize();
    // Levels, game states and asset instances fill the event node module's scenes from now on.
    Korvane::installEventModule();
    Korvane::installVehicleDebugCharts();
    // Asset models load whole when their instances need them; no level has loaded yet.
    AssetInstanceScene::enableResourceStreaming(false);

    ref_ptr<AppStartGameState> firstState = new AppStartGameState();
    GameStateOptions options = firstStateOptions(words);
    GameStateManager* states = engineAccess().getStateManager();
    states->addState(firstState.get());
    states->setInitial(firstState->getName(), options);
    if (options.isSet("use_testcases")) {
        engineAccess().addEntityIfMissing<TestCaseEngine>("TestCaseEngine");
        ref_ptr<TestCaseEngine> testCases = engineAccess().getEntityAs<TestCaseEngine>("TestCaseEngine");
        if (testCases) {
            testCases->loadTestFile("media:/test.tcf");
            testCases->addStateManager(states);
        }
    }

    logStartup("main loop");
    engineAccess().initGameLoop();
    bool firstPictureDrawn = false;
    while (engineAccess().continueRunning()) {
        if (const int signal = terminationSignal()) {
            LOG_INFO(Log::NO_NAME, "signal " + std::to_string(signal) + " received: the game ends");
            engineAccess().Quit();
            break;
        }
        // The frame after the first picture draws the backdrop, its effects set up first; keys pressed while
        // that picture shows wait in the input queue for this frame's poll.
        if (firstPictureDrawn && graphics && graphics->viewsHeld()) {
            graphics->holdViews(false);
            logStartup("the start screen's backdrop is set up");
        }
        engineAccess().doGameLoopStep();
        if (!firstPictureDrawn) logStartup("the first picture is drawn");
        firstPictureDrawn = true;
    }

    logStartup("shutdown");
    // A game that stopped because it could not go on says why where whoever started it looks, and ends with a
    // code that is not 0.
    const int exitCode = engineAccess().getExitCode();
    if (exitCode != 0) std::fprintf(stderr, "TarviskGame: %s\n", engineAccess().getExitReason().c_str());
    if (terminationSignal()) {
        // The sound goes first, so that its recording is closed whole however the rest of the shutdown fares.
        if (AudioEngine* audio = audioAccess()) audio->shutDownFMOD();
        logStartup("sound shut down after the termination signal");
    }
    EngineExceptionHandler::setCatchExceptionsSilently(true);
    firstState = nullptr;
    KestruneSettings::destroy();
    GameEngine::deleteInstance();
    // The start screen made it; it goes once no state is left to report to it.
    KestruneTelemetry::destroyInstance();
    delete settings;
    Thread::setThreadOSInterface(nullptr);
    delete threadOS;
    return exitCode;
}

int runWithCrashHandler(std::vector<std::string> words, const SettingsOverrides& overrides) {
    EngineExceptionHandler::setAppName("Kestrune");
    EngineExceptionHandler::setAppVersion(gameVersion());
    EngineExceptionHandler::setUserName("undefined");
    EngineExceptionHandler::setCallCrashReporterOnExcpetion(true);
    int result = 0;
    const bool completed =
        platform::runGuarded([&] { result = runGame(words, overrides); }, EngineExceptionHandler::guardFilter);
    return completed ? result : -1;
}

int startGame(std::vector<std::string> words, const SettingsOverrides& overrides) {
    // Until "log.cfg" is read the start-up itself is logged, on the loading
    // channel and the unnamed one.
    Log::getInstance().activateRuntimeOutput(Log::LOADING | Log::NO_NAME);
    setThreadNameForDebugger(0xFFFFFFFFu, "main");
    installTerminationHandlers();
    return runWithCrashHandler(std::move(words), overrides);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return startGame(commandLineWords(), SettingsOverrides()); }
