/*
 * Tests the engine singleton from creation through frames to teardown, with a fresh GameEngine per
 * test that the fixture deletes if the test has not. Probe entities and states record the
 * callbacks they receive in globals or their own fields, and the tests compare those records and
 * the engine's getters with exact values. Timing tests replace the platform's performance counter
 * with a value they advance by hand, so frame times are reproducible. Engine, log and platform
 * settings are process-wide, so whatever a test changes has to be put back before the next one
 * runs.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <sched.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Audio/AudioEngine.h"
#include "Input/InputEngine.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Graphics/CellObjectStreamer.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Renderer/AbstractRenderer.h"
#include "Graphics/GraphicsEngine.h"
#include "GUI/GuiHost.h"
#include "TestSupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {
// The engine's entries are made and dropped: the tests check what it does, not its trace.
void dropLog(const std::string&, const std::string&, Log::Logtype, const char*, const char*, int, const std::string&,
             unsigned int) {}

// State updates seen by every ProbeState. SetUp does not reset it, so a test that reads it sets it
// to 0 first.
int g_events = 0;
// Teardown events in the order they happen. States and entities write to the same list, so one
// comparison covers the order between the two kinds; SetUp empties it.
std::vector<std::string> g_order;

// Entity that can be created by its type name through the factory. It keeps the argument Init was
// given, counts its FrameMove calls and logs its Shutdown with its own name.
class FactoryProbe : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(FactoryProbe)
    void Init(const char* a) override { init_argument = a; }
    void Render() override {}
    void FrameMove(const FrameContext&) override { ++frame_moves; }
    void Shutdown() override { g_order.push_back("entity " + getName() + " Shutdown"); }
    std::string init_argument;
    int frame_moves = 0;
};

// A second entity type, not registered with the factory, so the tests create it only through the
// addEntityIfMissing template. Being a different type, it also shows that a typed lookup rejects
// the wrong class.
class OtherEntity : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(OtherEntity)
    void Init(const char*) override {}
    void Render() override {}
};

// State that never forces a pause and whose renderable answer can be switched while it is on the
// stack.
class ProbeState : public GameState {
public:
    ProbeState() : GameState("Probe") {}
    bool renderable() override { return renderable_; }
    bool forcedPaused() override { return false; }
    void onEnter(const std::string&, const GameStateOptions&) override {}
    void onUpdate(const FrameContext&) override { ++g_events; }
    // Looks up the graphics engine at the moment of leaving, so the logged text shows whether it
    // still existed when the state was taken down.
    void onLeave(const std::string&, const GameStateOptions&) override {
        g_order.push_back(std::string("state left, graphics ") + (gfxAccess() ? "alive" : "gone"));
    }
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions&) override {}
    bool renderable_ = true;
};

// Registers the type under the name that addEntityByName looks up; without it the call with
// "FactoryProbe" would fail like the one with "NeverRegistered".
ENTITY_FACTORY_REGISTER(FactoryProbe)

class EngineTest : public ::testing::Test {
protected:
    // Gives each test the same starting point: an empty event list, a known set of log channels
    // and no log output. The active channels are saved before they are replaced, because TearDown
    // puts them back.
    void SetUp() override {
        g_order.clear();
        savedChannels_ = Log::getInstance().activeChannels();
        Log::getInstance().activateRuntimeOutput(Log::LOADING | Log::NO_NAME | Log::PHYSX | Log::GFX);
        Log::getInstance().setExternalLogFunc(dropLog);
        Log::getInstance().setOutputTargets(0);
    }
    // Also cleans up after a failed ASSERT, which leaves the test body before its own
    // deleteInstance. After tests that already deleted the engine this is a second call, so
    // deleteInstance has to accept that there is no instance.
    void TearDown() override {
        GameEngine::deleteInstance();
        // The injected clock captures this fixture, which is destroyed after TearDown, so the
        // platform must let go of it here. The engine is deleted first and can still read the
        // clock while it shuts down.
        platform::setPerformanceCounterSource(nullptr);
        Log::getInstance().setExternalLogFunc(nullptr);
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
        Log::getInstance().activateRuntimeOutput(savedChannels_);
    }
    // A clock the test moves by hand, in nanoseconds.
    void useManualClock() {
        // Captures the fixture rather than a copy of the value, so each later advanceMs is seen by
        // the next counter read. Call it before createInstance so that the engine never mixes real
        // and manual times.
        platform::setPerformanceCounterSource([this] { return now_; });
    }
    // One millisecond is 1e6 counts: advanceMs(16) adds 16,000,000 to now_.
    void advanceMs(double ms) { now_ += static_cast<LONGLONG>(ms * 1e6); }

    // Starts at one second instead of zero, which leaves room for a test to turn the counter back
    // without going negative.
    LONGLONG now_ = 1'000'000'000;
    int savedChannels_ = 0;
};
}  // namespace

TEST_F(EngineTest, SubEnginesLiveAsLongAsTheEngine) {
    GameEngine* engine = GameEngine::createInstance();
    ASSERT_EQ(GameEngine::getGameEngine(), engine);
    // Each sub-engine is there from the start, before Initialize.
    EXPECT_NE(engine->getGraphicsEngine(), nullptr);
    EXPECT_NE(engine->getPerformanceSettings(), nullptr);
    EXPECT_NE(engine->getMemoryManager(), nullptr);
    EXPECT_NE(IOEngine::getInstance(), nullptr);
    EXPECT_EQ(ResourceEngine::getInstance(), engine->getResourceEngine());
    ASSERT_NE(engine->getResourceEngine(), nullptr);
    // The engine's four and the entity node manager's scene loader.
    EXPECT_EQ(engine->getResourceEngine()->getLoaders().size(), 5u);
    // Adds up the yes or no answers of the loaders, so a sum of 1 means that exactly one of the
    // five claims the "scene" extension.
    size_t sceneLoaders = 0;
    for (const auto& loader : engine->getResourceEngine()->getLoaders())
        sceneLoaders += loader->isExtensionSupported("scene");
    EXPECT_EQ(sceneLoaders, 1u);
    EXPECT_NE(engine->getMessageEngine(), nullptr);
    EXPECT_NE(engine->getPhysicEngine(), nullptr);
    EXPECT_NE(engine->getAudioEngine(), nullptr);
    EXPECT_NE(engine->getInputEngine(), nullptr);
    EXPECT_EQ(CellObjectStreamer::getInstance(), engine->getCellObjectStreamer());
    EXPECT_NE(engine->getCellObjectStreamer(), nullptr);
    EXPECT_NE(engine->getStateManager(), nullptr);
    EXPECT_NE(engine->getEnvironment(), nullptr);
    EXPECT_NE(engine->getNodeManager(), nullptr);
    EXPECT_TRUE(engine->continueRunning());
    EXPECT_TRUE(engine->notQuitted());
    EXPECT_NE(IOEngine::getInstance(), nullptr);
    EXPECT_EQ(&engineAccess(), engine);
    EXPECT_EQ(gameStateAccess(), engine->getStateManager());

    // Teardown: the states leave while the graphics engine still exists,
    // then the entities shut down.
    engine->getStateManager()->addState(new ProbeState());
    engine->getStateManager()->update(FrameContext{});
    // The refused entity never enters the list, which is why the order checked after teardown
    // holds a single entity Shutdown.
    EXPECT_TRUE(engine->addEntity(new FactoryProbe()) == false);  // no name: refused
    auto* probe = new FactoryProbe();
    probe->setName("Probe");
    EXPECT_TRUE(engine->addEntity(probe));
    GameEngine::deleteInstance();
    EXPECT_EQ(g_order, (std::vector<std::string>{"state left, graphics alive", "entity Probe Shutdown"}));
    // Every sub-engine reachable from outside went with it; under the address
    // sanitizer this teardown also shows that none used one already deleted.
    EXPECT_EQ(ResourceEngine::getInstance(), nullptr);
    EXPECT_EQ(CellObjectStreamer::getInstance(), nullptr);
    EXPECT_EQ(GameEngine::getGameEngine(), nullptr);
    EXPECT_EQ(IOEngine::getInstance(), nullptr);
}

TEST_F(EngineTest, TheAudioModuleReadsItsDebugToggleThroughTheInputEngine) {
    GameEngine* engine = GameEngine::createInstance();
    AudioEngine* audio = engine->getAudioEngine();
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(audio->getShowDebugOutput());
    // The display starts off and each action flips it. Were the action still pending after the
    // first FrameMove, the second would switch the display off again and the check after it would
    // fail.
    engine->getInputEngine()->pushAction("showInactiveSM");
    audio->FrameMove(nullptr, 16.0f);
    EXPECT_TRUE(audio->getShowDebugOutput());
    // The action was consumed: the next frame leaves the display as it is.
    audio->FrameMove(nullptr, 16.0f);
    EXPECT_TRUE(audio->getShowDebugOutput());
    EXPECT_FALSE(engine->getInputEngine()->getAction("showInactiveSM", false));
    GameEngine::deleteInstance();
}

TEST_F(EngineTest, EntityOperations) {
    GameEngine* engine = GameEngine::createInstance();
    // The one string serves as type name for the factory, as the entity's name and as the argument
    // of Init.
    EXPECT_TRUE(engine->addEntityByName("FactoryProbe"));
    // Entity names are matched without regard to case, here and in the duplicate check and the
    // removal further down.
    ref_ptr<FactoryProbe> probe = engine->getEntityAs<FactoryProbe>("factoryPROBE");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->init_argument, "FactoryProbe");
    EXPECT_TRUE(engine->addEntityByName("FactoryProbe"));  // exists: true, nothing new
    EXPECT_EQ(engine->getEntityAs<FactoryProbe>("FactoryProbe").get(), probe.get());
    EXPECT_FALSE(engine->addEntityByName("NeverRegistered"));
    EXPECT_FALSE(engine->getEntity("NeverRegistered"));

    EXPECT_TRUE(engine->addEntityIfMissing<OtherEntity>("Other"));
    EXPECT_FALSE(engine->addEntityIfMissing<OtherEntity>("other"));
    // An entity of that name exists but has another type, so the typed lookup comes back empty
    // instead of casting it.
    EXPECT_FALSE(engine->getEntityAs<FactoryProbe>("Other"));
    // Created but refused by the list ("noname"): still reported as created.
    EXPECT_TRUE(engine->addEntityIfMissing<OtherEntity>("noname"));
    EXPECT_FALSE(engine->getEntity("noname"));
    EXPECT_TRUE(engine->removeEntity("OTHER"));
    EXPECT_FALSE(engine->removeEntity("Other"));

    // Frame callbacks reach the registered entities.
    engine->initGameLoop();
    engine->doGameLoopStep();
    // Two moves for one explicit step: initGameLoop already runs a first frame of its own.
    EXPECT_EQ(probe->frame_moves, 2);
}

// The frame timers read a clock that is the same on every processor: the main thread stays on the processors it
// was given (under "taskset", say) instead of being moved to the first eight every frame.
TEST_F(EngineTest, TheFrameTimersLeaveTheThreadOnItsProcessors) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // Ends up as the highest processor the thread may use. Pinning to that one makes any later
    // widening or moving of the mask visible in the comparison.
    int last = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) last = cpu;
    // With processor 0 alone, or a single permitted processor, a thread moved to the first
    // processors could not be told from one left in place.
    if (last < 1 || CPU_COUNT(&before) < 2) GTEST_SKIP() << "needs a processor besides the first";
    GameEngine* engine = GameEngine::createInstance();
    engine->resetGameTimingLogic();
    cpu_set_t one;
    CPU_ZERO(&one);
    // Pins the thread after the timing reset, so the final mask reflects only what the three
    // UpdateGameTimers calls do to it.
    CPU_SET(last, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    for (int frame = 0; frame < 3; ++frame) engine->UpdateGameTimers();
    cpu_set_t after;
    CPU_ZERO(&after);
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    // The original mask is restored before the result is checked, so a failed expectation does not
    // leave the later tests pinned to one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_TRUE(CPU_EQUAL(&after, &one)) << CPU_COUNT(&after) << " processors after the timers";
    GameEngine::deleteInstance();
}

TEST_F(EngineTest, ThreadedPhysicsSubStepsAgainstAnInjectedClock) {
    useManualClock();
    GameEngine* engine = GameEngine::createInstance();
    physicAccess()->setThreadedSimulation(true);
    engine->resetGameTimingLogic();

    advanceMs(200);
    engine->UpdateGameTimers();
    // The 200 ms are first cut to 128 ms. That is 30.72 steps of 4.1666665 ms, rounded up to 31,
    // which cover 129.16666 ms. The 1.16666 ms given out too early becomes a negative glitch, to
    // be settled by later frames.
    EXPECT_EQ(engine->getCurrentTimeSubsteps(), 31);
    EXPECT_NEAR(engine->getCurrentFrameTime(), 128.0f, 1e-4);  // clamped getter
    EXPECT_NEAR(engine->getCurrentFrameTimeSum(), 129.16666, 1e-3);
    EXPECT_NEAR(engine->getFrameTimeGlitch(), -1.16666f, 1e-3);
    // The hardware time stays unclamped at the full 200 ms; only the game's frame time is cut.
    EXPECT_NEAR(engine->getHwFrameTime(), 200.0, 1e-6);
    engine->SimulatePhysic();
    // Physics receives the clamped 128 ms together with the 31 sub-steps, not the 129.16666 ms
    // that went into the sum.
    EXPECT_EQ(physicAccess()->getLastStepMilliseconds(), 128.0f);
    EXPECT_EQ(physicAccess()->getLastSubSteps(), 31);

    advanceMs(2);
    // Clears the debt left by the long frame. Otherwise the 1.16666 ms would be taken off the next
    // 2 ms and the frame would not come out as one step of exactly 2 ms.
    engine->setFrameTimeGlitch(0.0f);
    engine->UpdateGameTimers();
    EXPECT_FLOAT_EQ(engine->getCurrentTimeSubDivision(), 2.0f);
    EXPECT_EQ(engine->getCurrentTimeSubsteps(), 1);
    EXPECT_NEAR(engine->getCurrentFrameTime(), 2.0f, 1e-4);

    // The carried remainder: three frames of 10 ms in 4.1666665 ms steps.
    float glitchSum = 0.0f;
    // Time handed out plus the remainder still carried must equal the time that passed. A 10 ms
    // frame is 2.4 steps and never comes out even, so the frames differ and only the total of 30
    // ms can be checked.
    double timeSum = engine->getCurrentFrameTimeSum();
    for (int k = 0; k < 3; ++k) {
        advanceMs(10);
        engine->UpdateGameTimers();
        glitchSum = engine->getFrameTimeGlitch();
    }
    EXPECT_NEAR(engine->getCurrentFrameTimeSum() - timeSum + glitchSum, 30.0, 1e-3);

    // A counter that runs backwards counts as no time.
    now_ -= 5'000'000;
    // Drops the carried remainder so that a frame time of zero can come only from the reversed
    // counter.
    engine->setFrameTimeGlitch(0.0f);
    engine->UpdateGameTimers();
    EXPECT_EQ(engine->getHwFrameTime(), 0.0);
    EXPECT_EQ(engine->getCurrentFrameTime(), 0.0f);
}

TEST_F(EngineTest, UnthreadedTimersAndTheGameTimeMultiplier) {
    useManualClock();
    GameEngine* engine = GameEngine::createInstance();
    engine->resetGameTimingLogic();
    advanceMs(20);
    engine->UpdateGameTimers();
    // Without threaded simulation the frame is one step of its full length, so nothing is rounded
    // and no remainder is carried.
    EXPECT_EQ(engine->getCurrentTimeSubsteps(), 1);
    EXPECT_NEAR(engine->getCurrentFrameTime(), 20.0f, 1e-4);
    EXPECT_EQ(engine->getFrameTimeGlitch(), 0.0f);

    // The override replaces the measured time: the clock moves by 20 ms, yet the frame lasts 50.
    engine->setHwFrameTimeOverride(50.0);
    advanceMs(20);
    engine->UpdateGameTimers();
    EXPECT_NEAR(engine->getCurrentFrameTime(), 50.0f, 1e-4);

    engine->SetGameTimeMult(0.0f);
    // A frame of zero length must not reach the simulation at all, so the count of requested steps
    // is compared and not just the step length.
    const uint32_t stepsBefore = physicAccess()->getRequestedSteps();
    advanceMs(20);
    engine->UpdateGameTimers();
    EXPECT_EQ(engine->getCurrentFrameTime(), 0.0f);
    engine->SimulatePhysic();
    EXPECT_EQ(physicAccess()->getRequestedSteps(), stepsBefore);

    physicAccess()->setThreadedSimulation(true);
    advanceMs(20);
    engine->UpdateGameTimers();
    // With threaded simulation a stopped game gives zero sub-steps, not the single short step that
    // a 2 ms frame gets.
    EXPECT_EQ(engine->getCurrentTimeSubsteps(), 0);
    EXPECT_EQ(engine->getCurrentFrameTime(), 0.0f);
}

TEST_F(EngineTest, PauseKeepsTheFrameTimeAndDropsThePausedInterval) {
    useManualClock();
    GameEngine* engine = GameEngine::createInstance();
    engine->resetGameTimingLogic();
    advanceMs(16);
    engine->updateTime();
    EXPECT_NEAR(engine->getCurrentFrameTime(), 16.0f, 1e-4);
    // Taken just before the pause; it must read exactly the same after 1500 ms of paused updates.
    const double unpaused = engine->getCurrentTimeWithoutPause();

    engine->storeTiming();
    EXPECT_TRUE(engine->getPaused());
    for (int k = 0; k < 3; ++k) {
        advanceMs(500);
        engine->updateTime();
        // While paused, the frame time stays at the last running value of 16 ms instead of
        // becoming 500 or 0.
        EXPECT_NEAR(engine->getCurrentFrameTime(), 16.0f, 1e-4);
    }
    EXPECT_EQ(engine->getCurrentTimeWithoutPause(), unpaused);
    engine->restoreTiming();
    advanceMs(7);
    engine->updateTime();  // re-bases the counter: the paused time is dropped
    advanceMs(9);
    engine->updateTime();
    // Only the 9 ms since the re-basing update count; neither the 1500 ms of pause nor the 7 ms
    // after it show up.
    EXPECT_NEAR(engine->getCurrentFrameTime(), 9.0f, 1e-4);
}

TEST_F(EngineTest, FramePhasesSkippedRendersAndQuit) {
    useManualClock();
    GameEngine* engine = GameEngine::createInstance();
    EXPECT_EQ(engine->getPerformanceMeasure("Render"), 0.0f);
    // The raw pointer is kept because the test switches renderable_ later, while the state manager
    // holds the state.
    auto* state = new ProbeState();
    engine->getStateManager()->addState(state);
    engine->initGameLoop();
    // Reset after initGameLoop, whose first frame has already updated the state once.
    g_events = 0;
    engine->setSkipNextFrames(3);
    for (int k = 0; k < 5; ++k) {
        advanceMs(16);
        engine->doGameLoopStep();
    }
    EXPECT_EQ(g_events, 5);
    // Five steps split into 3 skipped and 2 rendered. The state is updated in all five, so
    // skipping affects drawing only. The frame counter reads 6 because it includes the frame run
    // by initGameLoop.
    EXPECT_EQ(gfxAccess()->getSkippedFrames(), 3u);
    EXPECT_EQ(gfxAccess()->getRenderCalls(), 2u);
    EXPECT_EQ(engine->getPerformanceMeasures().size(), 5u);
    EXPECT_EQ(engine->getCurrentFrame(), 6u);

    // A state that is not renderable draws nothing and skips nothing.
    state->renderable_ = false;
    engine->doGameLoopStep();
    EXPECT_EQ(gfxAccess()->getRenderCalls(), 2u);

    engine->Quit();
    EXPECT_FALSE(engine->continueRunning());
    EXPECT_FALSE(engine->notQuitted());
    engine->doGameLoopStep();  // the state manager is no longer updated
    // Quitting stops the loop but does not unwind the states: the probe is still on the stack.
    EXPECT_EQ(engine->getStateManager()->getStackSize(), 1);
}

TEST_F(EngineTest, CalendarForms) {
    // Year first is 2014 * 10000 + 3 * 100 + 7; day first is 7 * 1000000 + 3 * 10000 + 2014.
    // Results are plain integers, so the day's leading zero is lost and 07 gives seven digits.
    EXPECT_EQ(GameEngine::dateOf(2014, 3, 7, true), 20140307);
    EXPECT_EQ(GameEngine::dateOf(2014, 3, 7, false), 7032014);
    const int today = GameEngine::getCurrentDate(true);
    // Year-first dates grow with time, so they can be compared as numbers; the day-first form
    // cannot.
    EXPECT_GT(today, 20200101);
    const int dayTime = GameEngine::getCurrentDayTime();
    // The time of day is packed as hours * 100 + minutes: 23:59 is 2359, which splits into 59 and
    // 23.
    EXPECT_LT(dayTime % 100, 60);
    EXPECT_LT(dayTime / 100, 24);
    const int weekday = GameEngine::getCurrentDayOfTheWeek();
    EXPECT_GE(weekday, 0);
    EXPECT_LE(weekday, 6);
}

TEST_F(EngineTest, InitializeMapsMediaAndReadsTheLogConfiguration) {
    const TempFolder folder("engineinit");
    const fs::path& dir = folder.root();
    fs::create_directories(dir / "media");
    fs::create_directories(dir / "userdata");
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the engine reads it.
    std::ofstream(dir / "media" / "log.cfg") << "PHYSX GAMEPLAY\n";
    std::ofstream(dir / "media" / "hello.txt") << "hello";

    GameEngine* engine = GameEngine::createInstance();
    ApplicationSettings settings;
    settings.media_path_ = (dir / "media").string() + "/";
    settings.userdata_path_ = (dir / "userdata").string() + "/";
    // The configuration is named by its mapped path, so Initialize has to map the media folder
    // before it reads the log settings.
    settings.log_config_ = "media:/log.cfg";
    settings.resolution_width_ = 640;
    settings.resolution_height_ = 480;
    engine->Initialize(settings);
    std::string text;
    EXPECT_EQ(IOEngine::getInstance()->readEntireFileBlocking("media:/hello.txt", text), IOSTATUS_OK);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(static_cast<uint32_t>(Log::getInstance().activeChannels()), Log::PHYSX | Log::GAMEPLAY);
    EXPECT_NE(gfxAccess()->getWindowHandle(), nullptr);
    // The renderer was initialised from the settings themselves.
    ASSERT_NE(gfxAccess()->getRenderer(), nullptr);
    EXPECT_EQ(gfxAccess()->getRenderer()->getScreenWidth(), 640);
    EXPECT_EQ(gfxAccess()->getRenderer()->getScreenHeight(), 480);
    EXPECT_NE(cameraAccess(), nullptr);
    EXPECT_NE(uiAccess(), nullptr);
    EXPECT_EQ(engine->getSettings().resolution_width_, 640);
    GameEngine::deleteInstance();

    // A missing file leaves the channels; other text is itself the activation.
    Log::getInstance().activateRuntimeOutput(Log::LOADING);
    engine = GameEngine::createInstance();
    settings.log_config_ = "media:/missing.cfg";
    engine->Initialize(settings);
    EXPECT_EQ(static_cast<uint32_t>(Log::getInstance().activeChannels()), static_cast<uint32_t>(Log::LOADING));
    GameEngine::deleteInstance();
    engine = GameEngine::createInstance();
    settings.log_config_ = "GFX ARTIST";
    engine->Initialize(settings);
    EXPECT_EQ(static_cast<uint32_t>(Log::getInstance().activeChannels()), Log::GFX | Log::ARTIST);
    GameEngine::deleteInstance();
}

TEST_F(EngineTest, ClosingTheWindowEndsTheLoop) {
    GameEngine* engine = GameEngine::createInstance();
    ApplicationSettings settings;
    engine->Initialize(settings);
    engine->getStateManager()->addState(new ProbeState());
    engine->initGameLoop();
    // The count starts after initGameLoop, so it applies to the frames of the loop below.
    platform::setCloseAfterFrames(3);
    int frames = 0;
    // The limit of 100 turns a close that is never noticed into a failed check instead of an
    // endless loop.
    while (engine->continueRunning() && frames < 100) {
        engine->doGameLoopStep();
        ++frames;
    }
    // TearDown does not reset this platform setting, so the test clears it itself, before any
    // check.
    platform::setCloseAfterFrames(0);
    EXPECT_FALSE(engine->continueRunning());
    EXPECT_LE(frames, 5);
    EXPECT_TRUE(gfxAccess()->isWindowClosed());
}

#include "FileIO/FilePackager.h"
#include "Kernel/KernelUtils.h"

TEST_F(EngineTest, StartupPackageAndMediaFolders) {
    const TempFolder folder("enginepkg");
    const fs::path& dir = folder.root();
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "media");
    std::ofstream(dir / "src" / "both.txt") << "from package";
    std::ofstream(dir / "media" / "both.txt") << "from folder";
    std::ofstream(dir / "media" / "loose.txt") << "loose";
    const std::string src = (dir / "src").string() + "/";
    const std::string package = (dir / "start.package").string();

    // One row per way of starting: package alone, package plus media folders, folders alone. The
    // file both.txt exists in both sources with different text and shows which one wins; loose.txt
    // exists only in the folder and shows whether that was mapped.
    struct Case {
        bool withPackage;
        bool mapMediaWithPackage;
        const char* bothReads;
        bool looseReadable;
    } cases[] = {
        {true, false, "from package", false},
        {true, true, "from package", true},
        {false, false, "from folder", true},
    };
    for (const auto& c : cases) {
        // Each case needs a new engine, since the mappings live in the IO engine, which goes away
        // with it.
        GameEngine* engine = GameEngine::createInstance();
        // The package is built while an IO engine exists, as the packager reads through it.
        if (!fs::exists(package)) {
            // The last argument replaces the source folder prefix by "media:/", so src/both.txt is
            // stored as media:/both.txt and competes with the file of that name in the media
            // folder. The first case builds the package and the others reuse it.
            ASSERT_TRUE(FilePackager::createPackageFile({src + "both.txt"}, package, {{src, "media:/"}}));
        }
        std::string bytes;
        // Read in binary and in full, because the digest has to cover exactly the bytes of the
        // package on disk.
        std::ifstream in(package, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ApplicationSettings settings;
        settings.media_path_ = (dir / "media").string() + "/";
        settings.userdata_path_ = dir.string() + "/";
        settings.startup_package_ = c.withPackage ? package : "";
        settings.startup_package_md5_ = md5Base64(bytes.data(), static_cast<uint32_t>(bytes.size()));
        settings.map_media_with_package_ = c.mapMediaWithPackage;
        engine->Initialize(settings);
        std::string text;
        EXPECT_EQ(IOEngine::getInstance()->readEntireFileBlocking("media:/both.txt", text), IOSTATUS_OK);
        EXPECT_EQ(text, c.bothReads);
        EXPECT_EQ(IOEngine::getInstance()->readEntireFileBlocking("media:/loose.txt", text) == IOSTATUS_OK,
                  c.looseReadable);
        GameEngine::deleteInstance();
    }

    // A package whose digest does not match is refused: the media folders are mapped instead.
    GameEngine* engine = GameEngine::createInstance();
    ApplicationSettings settings;
    settings.media_path_ = (dir / "media").string() + "/";
    settings.startup_package_ = package;
    settings.startup_package_md5_ = "AAAAAAAAAAAAAAAAAAAAAA==";
    engine->Initialize(settings);
    std::string text;
    EXPECT_EQ(IOEngine::getInstance()->readEntireFileBlocking("media:/both.txt", text), IOSTATUS_OK);
    EXPECT_EQ(text, "from folder");
    GameEngine::deleteInstance();
}

namespace {
// Counts destroyed Module objects, which tells a module merely taken off the lists from one whose
// last reference is gone.
int g_moduleDeletes = 0;
class Module : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(Module)
    void Init(const char*) override {}
    void Render() override {}

protected:
    // Protected, so code outside the class cannot delete a module directly; its life ends through
    // the reference count.
    ~Module() override { ++g_moduleDeletes; }
};
}  // namespace

TEST_F(EngineTest, TeardownRemovesTheNamedModules) {
    GameEngine* engine = GameEngine::createInstance();
    for (const char* name :
         {"AssetEntity", "ParticleSystemEngine", "EventModule", "ChunkedTerrain", "ScaleformModule"}) {
        EXPECT_TRUE(engine->addEntityIfMissing<Module>(name));
    }
    // Holds one of the five modules across the teardown: its own reference plus the three lists
    // make the 4 checked below.
    ref_ptr<Module> kept = engine->getEntityAs<Module>("EventModule");
    g_moduleDeletes = 0;
    // The scene's name, render-stage and update-stage lists each hold one.
    EXPECT_EQ(kept->referenceCount(), 4);
    GameEngine::deleteInstance();
    // Every module left the list; the one still referenced here lives on.
    EXPECT_EQ(g_moduleDeletes, 4);
    EXPECT_EQ(kept->referenceCount(), 1);
}

#include "Scene/MessageEngine.h"
#include "Scene/MessageSubscriber.h"

namespace {
class Ping : public GSMessage {};

// Sends a message from its state update; counts what reaches it and when.
class Talker : public GameState, public MessageSubscriber {
public:
    Talker() : GameState("Talker") {}
    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    // Subscribes on entering and unsubscribes on leaving, so the message engine knows the state
    // only while it is active.
    void onEnter(const std::string&, const GameStateOptions&) override { msgAccess()->addSubscriber(this); }
    void onUpdate(const FrameContext&) override {
        // Counted before sending, so a message delivered in the same frame finds the number of the
        // update that sent it.
        ++updates;
        msgAccess()->sendMessage(new Ping(), false);
    }
    void onLeave(const std::string&, const GameStateOptions&) override { msgAccess()->removeSubscriber(this); }
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions&) override {}
    void onMessage(GSMessage* m) override {
        // Compares the exact dynamic type, so other messages that reach the subscriber are
        // ignored. The entry is the update count at delivery, not a message number.
        if (typeid(*m) == typeid(Ping)) received_at.push_back(updates);
    }
    int updates = 0;
    std::vector<int> received_at;
};
}  // namespace

TEST_F(EngineTest, MessagesSentInFrameMoveArriveInTheSameFrame) {
    GameEngine* engine = GameEngine::createInstance();
    auto* talker = new Talker();
    engine->getStateManager()->addState(talker);
    engine->initGameLoop();  // update 1; its message waits for FrameMoveNoPhysic
    engine->FrameMoveNoPhysic();
    EXPECT_EQ(talker->received_at, (std::vector<int>{1}));
    engine->doGameLoopStep();
    // The second entry would be 3 if the message waited until after the next state update; 2 shows
    // that delivery follows the update within one step.
    EXPECT_EQ(talker->received_at, (std::vector<int>{1, 2}));
}

TEST_F(EngineTest, DisabledRenderingSkipsUntilEnabled) {
    GameEngine* engine = GameEngine::createInstance();
    engine->disableRendering(true);
    engine->disableRendering(false);  // already disabled: the first flag stays
    engine->initGameLoop();
    engine->doGameLoopStep();
    engine->doGameLoopStep();
    EXPECT_TRUE(engine->isRenderingDisabled());
    // Two skipped frames for two steps: the frame inside initGameLoop counts neither as skipped
    // nor as rendered.
    EXPECT_EQ(gfxAccess()->getSkippedFrames(), 2u);
    engine->enableRendering();
    engine->doGameLoopStep();
    EXPECT_FALSE(engine->isRenderingDisabled());
    EXPECT_EQ(gfxAccess()->getRenderCalls(), 1u);
    // Still 2 after the third step: once rendering is enabled, a frame adds to the render calls
    // instead.
    EXPECT_EQ(gfxAccess()->getSkippedFrames(), 2u);
}

TEST_F(EngineTest, TheUserInterfaceReadsTheRunningEngineThroughItsHost) {
    useManualClock();
    // The host must be absent before the engine exists, so that the one found afterwards is known
    // to come from createInstance.
    ASSERT_EQ(GuiHost::installed(), nullptr);
    GameEngine* engine = GameEngine::createInstance();
    GuiHost* host = GuiHost::installed();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->getMessageEngine(), engine->getMessageEngine());
    EXPECT_EQ(host->getInputEngine(), engine->getInputEngine());
    EXPECT_EQ(host->isFullscreen(), engine->getGraphicsEngine()->isFullscreen());

    // The movies take the frame's step, and real time while the game runs slow.
    engine->resetGameTimingLogic();
    advanceMs(20);
    engine->UpdateGameTimers();
    EXPECT_NEAR(host->movieFrameTimeMs(), 20.0f, 1e-4);
    // At a quarter speed, 40 ms of real time give the game 10 ms, while the movies still advance
    // by the full 40.
    engine->SetGameTimeMult(0.25f);
    advanceMs(40);
    engine->UpdateGameTimers();
    EXPECT_NEAR(engine->getCurrentFrameTime(), 10.0f, 1e-4);
    EXPECT_NEAR(host->movieFrameTimeMs(), 40.0f, 1e-4);

    GameEngine::deleteInstance();
    EXPECT_EQ(GuiHost::installed(), nullptr);
}
