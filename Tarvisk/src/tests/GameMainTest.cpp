#include <gtest/gtest.h>

#include <windows.h>
#include <win32/win32_faults.h>
#include <win32/win32_input.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Asset/AssetInstanceScene.h"
#include "Asset/AssetRenderInstance.h"
#include "FileIO/IOEngine.h"
#include "Kernel/EngineExceptionHandler.h"
#include "Kernel/Log.h"
#include "Kernel/Thread.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Graphics/GraphicsEngine.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Tarvisk/events/KestruneTelemetry.h"
#include "Tarvisk/GameMain.h"
#include "TestSupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> g_log;

void captureLog(const std::string&, const std::string&, Log::Logtype, const char*, const char*, int,
                const std::string& text, unsigned int) {
    g_log.push_back(text);
}

// The first logged line holding the text, or "".
std::string loggedLine(const std::string& text) {
    for (const auto& line : g_log) {
        if (line.find(text) != std::string::npos) return line;
    }
    return {};
}

bool logged(const std::string& text) { return !loggedLine(text).empty(); }

// The index of the first logged line holding the text, or the log's size.
size_t loggedAt(const std::string& text) {
    for (size_t i = 0; i < g_log.size(); ++i) {
        if (g_log[i].find(text) != std::string::npos) return i;
    }
    return g_log.size();
}

// What the game shows at each input poll, as the scripted input's frame hook sees it.
struct PollSeen {
    int frame = -1;
    bool views_held = false;
    bool particle_atlas = false;
    unsigned rendered = 0;
    std::string state;
};
std::vector<PollSeen> g_polls;

void recordPoll(int frame) {
    PollSeen seen;
    seen.frame = frame;
    if (GameEngine* engine = GameEngine::getGameEngine()) {
        if (GraphicsEngine* graphics = engine->getGraphicsEngine()) {
            seen.views_held = graphics->viewsHeld();
            seen.rendered = graphics->getRenderedFrames();
        }
        if (const ParticleSystemEngine* particles = ParticleSystemEngine::getInstance())
            seen.particle_atlas = particles->getStageParams(1).Get(EffectParams::VOID_PARAM_1) != nullptr;
        GameState* current = engine->getStateManager() ? engine->getStateManager()->getCurrentState() : nullptr;
        if (current) seen.state = current->getName();
    }
    g_polls.push_back(seen);
}

// The layout the program runs in: bin/ is the working folder, media/ beside it.
class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "media");
        std::ofstream(root_ / "media" / "log.cfg") << "LOADING GAMEPLAY NO_NAME\n";
        fs::create_directories(root_ / "media" / "gameplay");
        std::ofstream(root_ / "media" / "gameplay" / "gameplay.config") << "Disable_savePlayerDescription = false\n";
        std::ofstream(root_ / "media" / "gameplay" / "ShieldConfig.config")
            << "ElectricTier[0]\n{\n  Color=(1,1,1)\n}\n";
        fs::create_directories(root_ / "media" / "sound");
        std::ofstream(root_ / "media" / "sound" / "material_sound_ids.xml") << "<SOUND_MATERIAL name=\"metal\"/>\n";
        // The menu's movie: without it the game stops at start.
        fs::create_directories(root_ / "media" / "hud");
        fs::copy_file(fs::path(TARVISK_TEST_SOURCE_DIR) / ".." / "media" / "hud" / "frontend_menu.swf",
                      root_ / "media" / "hud" / "frontend_menu.swf");
        fs::current_path(root_ / "bin");
        g_log.clear();
        channels_ = Log::getInstance().activeChannels();
        Log::getInstance().activateRuntimeOutput(Log::LOADING | Log::NO_NAME);
        Log::getInstance().setExternalLogFunc(captureLog);
        Log::getInstance().setOutputTargets(0);
    }
    void TearDown() override {
        platform::setCloseAfterFrames(0);
        platform::setMessageBoxAnswer(0);
        Log::getInstance().setExternalLogFunc(nullptr);
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
        Log::getInstance().activateRuntimeOutput(channels_);
        fs::current_path(old_);
    }
    void writeSettings(const std::string& text) { std::ofstream(root_ / "bin" / "game_settings.cfg") << text; }

    fs::path old_;
    TempFolder folder_{"tarviskgame"};
    const fs::path root_ = folder_.root();
    int channels_ = 0;
};
}  // namespace

TEST(ProgramEntry, WideToNarrow) {
    EXPECT_EQ(wideToNarrow(u""), "");
    EXPECT_EQ(wideToNarrow(u"perf_hud"), "perf_hud");
    EXPECT_EQ(wideToNarrow(u"caf\u00e9"), "caf\xc3\xa9");
    EXPECT_FALSE(commandLineWords().empty());
}

TEST(ProgramEntry, FirstStateOptionsFromExactWords) {
    struct Case {
        std::vector<std::string> words;
        bool testcases;
        bool perfHud;
    } cases[] = {
        {{"game", "perf_hud"}, false, true},
        {{"game", "use_testcases", "perf_hud"}, true, true},
        {{"game", "PERF_HUD", "perf_hud2", "use_testcases "}, false, false},
        {{}, false, false},
    };
    for (const auto& c : cases) {
        const GameStateOptions o = firstStateOptions(c.words);
        EXPECT_EQ(o.isSet("use_testcases", "true"), c.testcases);
        EXPECT_EQ(o.isSet("perf_hud", "true"), c.perfHud);
        EXPECT_EQ(o.values().size(), static_cast<size_t>(c.testcases + c.perfHud));
    }
}

TEST_F(ProgramFolder, MissingSettingsFileGivesTheFallbacks) {
    // As in the program, the engine (and its IO engine) exists before the settings are read.
    GameEngine::createInstance();
    ApplicationSettings s;
    EXPECT_FALSE(prepareApplicationSettings(s, {"game"}));
    GameEngine::deleteInstance();
    EXPECT_EQ(s.resolution_width_, 1280);
    EXPECT_EQ(s.resolution_height_, 720);
    EXPECT_EQ(s.frame_rate_sync_, 30);
    EXPECT_FALSE(s.enable_physx_fluids_ || s.grayblock_mode_ || s.particle_grayblock_mode_ || s.use_fullscreen_);
    EXPECT_EQ(s.version_, std::string(gameVersion()));
    EXPECT_EQ(s.command_line_, (std::vector<std::string>{"game"}));
    EXPECT_EQ(s.media_path_, "../media/");
}

TEST_F(ProgramFolder, FixedValuesWinOverTheFile) {
    writeSettings(
        "ResolutionWidth = 1920\nUseVSync = false\nEnablePhysXFluids = true\n"
        "MediaPath = \"elsewhere\"\nLogConfig = \"ALL\"\nStartupPackage = \"other.package\"\n"
        "ColorDepth = 16\nThreadedPhysics = false\nVersion = \"3.0\"\n");
    // A version file or a settings file's "Version" changes nothing: the version is the build's.
    std::ofstream("version.cfg") << "Version = \"2.5\"\n";
    GameEngine::createInstance();
    ApplicationSettings s;
    EXPECT_TRUE(prepareApplicationSettings(s, {"game"}));
    GameEngine::deleteInstance();
    EXPECT_EQ(s.resolution_width_, 1920);
    EXPECT_EQ(s.resolution_height_, 960);
    EXPECT_FALSE(s.use_vsync_);
    EXPECT_TRUE(s.enable_physx_fluids_);
    EXPECT_EQ(s.version_, std::string(gameVersion()));
    EXPECT_EQ(s.color_depth_, 32);
    EXPECT_TRUE(s.threaded_physics_);
    EXPECT_EQ(s.log_config_, "media:/log.cfg");
    EXPECT_EQ(s.media_path_, "../media/");
    EXPECT_EQ(s.korvane_media_path_, "../../Korvane/media/");
    EXPECT_EQ(s.pmedia_path_, "../pmedia/");
    EXPECT_EQ(s.userdata_path_, "../bin/userdata/");
    EXPECT_EQ(s.dlc_path_, "../bin/dlc/");
    EXPECT_TRUE(s.use_game_deferred_effects_);
    EXPECT_EQ(s.startup_package_, "./FileAccess.package");
    EXPECT_EQ(s.startup_package_md5_, kStartupPackageDigest);
    EXPECT_EQ(s.posteffect_file_, "media:/posteffect.cfg");
    EXPECT_TRUE(s.map_media_with_package_);
}

TEST_F(ProgramFolder, RunsForABoundedNumberOfFramesAndShutsDown) {
    writeSettings("DisableSteam = true\nResolutionWidth = 800\nResolutionHeight = 600\n");
    std::ofstream(root_ / "media" / "test.tcf") << "first step\n\nsecond step\n";
    platform::setCloseAfterFrames(10);
    AssetInstanceScene::enableResourceStreaming(true);
    EXPECT_EQ(runGame({"game", "use_testcases", "perf_hud"}), 0);
    EXPECT_FALSE(AssetRenderResourceM3D::resource_streaming_) << "the start-up switches asset streaming off";
    EXPECT_TRUE(logged("AppStartGameState: entered"));
    EXPECT_TRUE(logged("the main window was closed"));
    EXPECT_TRUE(logged("phase timings of the last frame"));
    // The engine and its file system are gone once the run returns.
    EXPECT_EQ(GameEngine::getGameEngine(), nullptr);
    EXPECT_EQ(IOEngine::getInstance(), nullptr);
    // Settings, log configuration, gameplay and shield configurations, sound material table and test file were all
    // read. The folder holds only the menu's movie: the others that do not load are logged as movies, with what the
    // game plays without.
    for (const std::string& line : g_log) {
        if (line.find("cannot be read") == std::string::npos || line.rfind("the movie ", 0) == 0) continue;
        ADD_FAILURE() << line;
    }
    EXPECT_TRUE(logged("the movie media:/hud/krv_main.swf cannot be read")) << "a movie that is not there is logged";
    // "log.cfg" set the channels during the run.
    EXPECT_EQ(static_cast<uint32_t>(Log::getInstance().activeChannels()), Log::LOADING | Log::GAMEPLAY | Log::NO_NAME);
}

// A game that stops because it cannot go on ends with a code that is not 0, and says why on standard error as
// well as in its log: here the main menu's movie, missing or cut in half.
TEST_F(ProgramFolder, AMissingOrDamagedMenuMovieEndsTheGameWithAFailureCodeAndTheReason) {
    writeSettings("DisableSteam = true\nResolutionWidth = 320\nResolutionHeight = 240\n");
    const fs::path movie = root_ / "media" / "hud" / "frontend_menu.swf";
    std::string whole;
    {
        std::ifstream in(movie, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(whole.size(), 16u);
    for (const bool cut : {false, true}) {
        if (cut)
            std::ofstream(movie, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
        else
            fs::remove(movie);
        g_log.clear();
        // A guard only: the game stops by itself after its first frame.
        platform::setCloseAfterFrames(600);
        ::testing::internal::CaptureStderr();
        const int code = runGame({"game"});
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, GameEngine::kExitCannotGoOn) << (cut ? "cut" : "missing");
        EXPECT_TRUE(logged("the game stops: the main menu's movie")) << (cut ? "cut" : "missing");
        EXPECT_NE(err.find("TarviskGame: the game stops: the main menu's movie media:/hud/frontend_menu.swf"),
                  std::string::npos)
            << err;
        EXPECT_EQ(GameEngine::getGameEngine(), nullptr);
    }
}

TEST_F(ProgramFolder, SteamWarningAnsweredWithRetryEndsWithOne) {
    writeSettings("DisableSteam = false\nDisableSteamWarnings = false\n");
    platform::clearShownMessageBoxes();
    platform::setMessageBoxAnswer(IDRETRY);
    EXPECT_EQ(runGame({"game"}), 1);
    const auto boxes = platform::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Steam Service Failed");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONWARNING | MB_ABORTRETRYIGNORE));

    // With the warnings off, a failed start shows no box and the game runs.
    writeSettings("DisableSteam = false\nDisableSteamWarnings = true\n");
    platform::clearShownMessageBoxes();
    platform::setCloseAfterFrames(3);
    EXPECT_EQ(runGame({"game"}), 0);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

TEST_F(ProgramFolder, AbortAndRetryEndWithOneAfterShuttingDownWhatStarted) {
    writeSettings("DisableSteam = false\nDisableSteamWarnings = false\n");
    for (int answer : {IDABORT, IDRETRY}) {
        platform::clearShownMessageBoxes();
        platform::setMessageBoxAnswer(answer);
        EXPECT_EQ(runGame({"game"}), 1) << answer;
        EXPECT_EQ(platform::shownMessageBoxes().size(), 1u) << "asked once, never again";
        EXPECT_EQ(GameEngine::getGameEngine(), nullptr);
        EXPECT_EQ(IOEngine::getInstance(), nullptr);
        EXPECT_EQ(Thread::getThreadOSInterface(), nullptr);
    }
}

namespace {
// A whole run in a child process, ended with its exit code and without the leak check of a normal exit:
// a run that ends in the crash guard leaves the engine half torn down.
[[noreturn]] void runAndExit(bool faultBefore, int faultAtFrames, bool faultAtShutdown) {
    std::ofstream("game_settings.cfg") << "DisableSteam = true\n";
    if (faultBefore) {
        // The crash handler has already seen one exception this run.
        EngineExceptionHandler::setCallCrashReporterOnExcpetion(false);
        platform::setMessageBoxAnswer(IDCONTINUE);
        platform::runGuarded([] { RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr); },
                             EngineExceptionHandler::guardFilter);
    }
    platform::setCloseAfterFrames(6);
    platform::setFaultAtFrames(faultAtFrames);
    platform::setFaultAtTimerPeriodEnd(faultAtShutdown);
    const int code = runWithCrashHandler({"game"});
    std::fflush(nullptr);
    _exit(code & 0xFF);
}
}  // namespace

TEST_F(ProgramFolder, ExitCodesOfTheCrashGuard) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fault once the shutdown began is handled silently: -1.
    EXPECT_EXIT(runAndExit(false, 0, true), ::testing::ExitedWithCode(255), "");
    // A second fault of a run is handled at once: -1.
    EXPECT_EXIT(runAndExit(true, 3, false), ::testing::ExitedWithCode(255), "");
    // The first fault is traced and then ends the process through the system.
    EXPECT_EXIT(runAndExit(false, 3, false), ::testing::KilledBySignal(SIGABRT), "");
    // Without a fault the run ends normally.
    EXPECT_EXIT(runAndExit(false, 0, false), ::testing::ExitedWithCode(0), "");
}

TEST_F(ProgramFolder, TheFrontEndReachesTheMainMenu) {
    writeSettings("DisableSteam = true\n");
    std::ofstream(root_ / "media" / "worlds.cfg") << "World[0]\n{\n  Name = \"yard\"\n  Path = \"yard.cfg\"\n}\n";
    // The start screen waits for a key: pad 0's A, pressed once it shows, as a player would.
    ASSERT_TRUE(
        platform::input::loadScriptText("pad 0 connect\npad 0 state 0 0 0 0 0 0 0\nframe 5\n"
                                        "pad 0 state 0x1000 0 0 0 0 0 0\nframe 7\npad 0 state 0 0 0 0 0 0 0\n",
                                        nullptr));
    struct Unload {
        ~Unload() { platform::input::loadScriptText("", nullptr); }
    } unload;
    platform::setCloseAfterFrames(14);
    EXPECT_EQ(runGame({"game"}), 0);
    const char* order[] = {"AppStartGameState: entered", "StartScreen: entered",
                           "ValidationAndSyncState: Player identification...", "MainMenuState: entered"};
    size_t at = 0;
    for (const std::string& line : g_log) {
        if (at < std::size(order) && line.find(order[at]) != std::string::npos) ++at;
    }
    EXPECT_EQ(at, std::size(order)) << "the states in order, stopped before: " << (at < 4 ? order[at] : "");
    // What the start screen made goes with the run, so a later run starts its own.
    EXPECT_EQ(KestruneTelemetry::getInstance(), nullptr);
}

// The player's first picture is the start screen, drawn before the 3-D backdrop behind it; a key pressed while it
// shows waits for the next frame's poll and takes the player on into the menu.
TEST_F(ProgramFolder, TheStartScreenIsDrawnBeforeItsBackdropAndTakesAKeyPressedOnIt) {
    writeSettings("DisableSteam = true\n");
    std::ofstream(root_ / "media" / "worlds.cfg") << "World[0]\n{\n  Name = \"yard\"\n  Path = \"yard.cfg\"\n}\n";
    // The particles' atlas of stage 1, whose load the start follows.
    fs::create_directories(root_ / "media" / "particles");
    fs::copy_file(fs::path(TARVISK_TEST_SOURCE_DIR) / ".." / "media" / "particles" / "particles_atlas.png",
                  root_ / "media" / "particles" / "particles_atlas.png");
    // Return (key code 28) goes down after the first picture and before the poll of the frame after it.
    ASSERT_TRUE(platform::input::loadScriptText("frame 2\nkey 28 down\nframe 3\nkey 28 up\n", nullptr));
    g_polls.clear();
    platform::input::setFrameHook(recordPoll);
    struct Unload {
        ~Unload() {
            platform::input::setFrameHook(nullptr);
            platform::input::loadScriptText("", nullptr);
        }
    } unload;
    platform::setCloseAfterFrames(14);
    EXPECT_EQ(runGame({"game"}), 0);
    ASSERT_GE(g_polls.size(), 3u);
    // Poll 1 is the frame of the first picture: the start screen is up, nothing drawn yet, its views held.
    EXPECT_EQ(g_polls[1].frame, 1);
    EXPECT_EQ(g_polls[1].state, "StartScreen");
    EXPECT_EQ(g_polls[1].rendered, 0u);
    EXPECT_TRUE(g_polls[1].views_held);
    EXPECT_FALSE(g_polls[1].particle_atlas) << "the particles' atlases wait for the views";
    // By poll 2 that picture is drawn, and the backdrop was set up after it, before the frame that reads the key.
    EXPECT_EQ(g_polls[2].state, "StartScreen");
    EXPECT_EQ(g_polls[2].rendered, 1u);
    EXPECT_FALSE(g_polls[2].views_held);
    // The frame that draws the views first has the particles' atlases loaded.
    ASSERT_GE(g_polls.size(), 4u);
    EXPECT_TRUE(g_polls[3].particle_atlas);
    const size_t picture = loggedAt("the first picture is drawn");
    const size_t backdrop = loggedAt("the start screen's backdrop is set up");
    const size_t key = loggedAt("StartScreen: key pressed");
    ASSERT_LT(picture, g_log.size());
    EXPECT_LT(picture, backdrop);
    EXPECT_LT(backdrop, key) << "the key pressed on the first picture is taken";
    EXPECT_LT(key, loggedAt("MainMenuState: entered")) << "and leads into the menu";
}
