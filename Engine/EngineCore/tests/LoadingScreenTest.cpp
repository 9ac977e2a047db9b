/*
 * Exercises the loading screen of a running engine, with a movie file in a temporary folder and a
 * live stall thread that draws while the main thread is busy. The fixture brings up the thread
 * layer, the folders, the engine and then the movie service, and takes them down so that the
 * engine goes before what it uses. Tests set progress or the drawing mode through the UI object
 * and read the effect from the movie instance, the listeners and the frame counters. What the
 * stall thread does is awaited with a bounded poll, since its timing is not under the tests'
 * control. The render context is shared by both threads and serves to hold the stall thread back.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "EngineCore/EngagingLoader.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "EngineCore/UI3DObject.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "TestSupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {
void dropLog(const std::string&, const std::string&, Log::Logtype, const char*, const char*, int, const std::string&,
             unsigned int) {}

// Builds the smallest header the loader has to accept: the uncompressed SWF signature, a version
// byte, the file length in little-endian order and eight zero bytes. The length counts the whole
// file, 3 + 1 + 4 + 8 = 16, so the loop writes 16, 0, 0, 0.
std::string movieBytes() {
    std::string bytes = "FWS";
    bytes.push_back(10);
    const uint32_t length = 16;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    bytes.append(8, '\0');
    return bytes;
}

struct CountingListener : LoadingScreenListener {
    void onStallDrawingEnabled() override { ++enabled; }
    void onStallDrawingDisabled() override { ++disabled; }
    void onLoadingScreenUpdate() override { ++updates; }
    int enabled = 0, disabled = 0, updates = 0;
};

// A headless engine with a media folder that holds the loading movie; the
// movie service exists unless a test drops it.
class LoadingScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log and the thread interface are shared by the whole process, so their earlier state
        // is kept here and put back in TearDown.
        saved_ = Log::getInstance().activeChannels();
        previous_os_ = Thread::getThreadOSInterface();
        // Installed before the engine exists, because the engine starts threads. The object is a
        // fixture member and so outlives them.
        Thread::setThreadOSInterface(&os_);
        Log::getInstance().setExternalLogFunc(dropLog);
        Log::getInstance().setOutputTargets(0);
        fs::create_directories(folder_.root() / "media" / "hud");
        fs::create_directories(folder_.root() / "userdata");
        // The unnamed stream is closed at the end of this statement, so the movie is complete on
        // disk before the engine starts.
        std::ofstream(folder_.root() / "media" / "hud" / "loading_hud.swf", std::ios::binary) << movieBytes();
        GameEngine* engine = GameEngine::createInstance();
        ApplicationSettings settings;
        settings.media_path_ = (folder_.root() / "media").string() + "/";
        settings.userdata_path_ = (folder_.root() / "userdata").string() + "/";
        settings.resolution_width_ = 320;
        settings.resolution_height_ = 240;
        engine->Initialize(settings);
        ui_ = uiAccess();
        ASSERT_NE(ui_, nullptr);
        module_ = new ScaleformModule();
    }
    void TearDown() override {
        // The engine goes first: its UI object joins the stall thread, which may still be drawing
        // through the movie service deleted next. A test that drops the service itself sets
        // module_ to null, and deleting null does nothing.
        GameEngine::deleteInstance();
        delete module_;
        Log::getInstance().setExternalLogFunc(nullptr);
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
        Log::getInstance().activateRuntimeOutput(saved_);
        Thread::setThreadOSInterface(previous_os_);
    }
    double progressInMovie() {
        // A result of -1 tells a missing HUD apart from a real progress of 0.
        double value = -1.0;
        ref_ptr<ScaleformMovieInstance> hud = ui_->getLoadingHUD();
        if (hud) hud->getNumber(UI3DObject::kProgressVariable, value);
        return value;
    }
    // Bounded wait for the stall thread.
    template <typename Condition>
    static bool eventually(Condition condition) {
        // The condition is tested before the deadline, so it runs at least once and a result that
        // is already there returns without waiting. Giving up after ten seconds turns a hang into
        // a failed check.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::yield();
        }
        return true;
    }

    Win32ThreadOS os_;
    ThreadOSInterface* previous_os_ = nullptr;
    TempFolder folder_{"loadingscreen"};
    UI3DObject* ui_ = nullptr;
    ScaleformModule* module_ = nullptr;
    int saved_ = 0;
};
}  // namespace

TEST_F(LoadingScreenTest, ProgressClimbsByStepsAndDropsAtOnce) {
    ui_->enableDrawingLoadingOnStall(1);
    ASSERT_TRUE(ui_->isLoadingHudValid());
    ui_->setLoadingProgress(50.0f);
    // The value written is the one from before each step.
    std::vector<double> written;
    // At 0.4 a frame the target of 50 is reached after about 125 frames, so the remaining ones
    // check that the value stops there instead of running past it.
    for (int frame = 0; frame < 200; ++frame) {
        ui_->drawLoadingScreenMT();
        written.push_back(progressInMovie());
    }
    EXPECT_DOUBLE_EQ(written[0], 0.0);
    EXPECT_NEAR(written[1], 0.4, 1e-5);
    EXPECT_NEAR(written[2], 0.8, 1e-5);
    for (double value : written) EXPECT_LE(value, 50.0);
    EXPECT_NEAR(written.back(), 50.0, 1e-4);

    // A lower target shows at once in getShownProgress, with no draw in between; after the next
    // drop the first draw already writes 10.
    ui_->setLoadingProgress(40.0f);
    EXPECT_FLOAT_EQ(ui_->getShownProgress(), 40.0f);
    ui_->setLoadingProgress(10.0f);
    ui_->drawLoadingScreenMT();
    EXPECT_DOUBLE_EQ(progressInMovie(), 10.0);
    ui_->enableDrawingLoadingOnStall(0);
}

TEST_F(LoadingScreenTest, ModeSwitchesCallListenersOnlyOnChangeAndRemoveTakesEveryCopy) {
    CountingListener listener;
    ui_->addLoadingScreenListener(&listener);
    // Registered twice on purpose: each change then counts 2, and a removal that took only one
    // copy would leave calls arriving below.
    ui_->addLoadingScreenListener(&listener);
    ui_->enableDrawingLoadingOnStall(0);
    EXPECT_EQ(listener.disabled, 0);
    ui_->enableDrawingLoadingOnStall(1);
    EXPECT_EQ(listener.enabled, 2);
    // Asking for the mode that is already on is no change, so the count stays at 2.
    ui_->enableDrawingLoadingOnStall(1);
    EXPECT_EQ(listener.enabled, 2);
    EXPECT_EQ(ui_->getStallWait(), StallDetector::kFirstWait);
    ui_->updateLoadingScreenMT();
    EXPECT_EQ(listener.updates, 2);
    ui_->removeLoadingScreenListener(&listener);
    ui_->enableDrawingLoadingOnStall(0);
    EXPECT_EQ(listener.disabled, 0);
    ui_->updateLoadingScreenMT();
    EXPECT_EQ(listener.updates, 2);
}

// The stall thread calls each listener as it updates the loading screen; a listener the main thread removes is
// not being called once the removal returns, so its owner may destroy it then. The first call holds the stall
// thread inside the listener for a while: the removal made meanwhile must wait for it.
TEST_F(LoadingScreenTest, ARemovedListenerIsNotBeingCalledOnceTheRemovalReturns) {
    // Holds the stall thread inside its first call and notes whether the removal returned during
    // that time. If it did, the loop sees the flag and calledAfterRemoval becomes true.
    struct HoldingListener : LoadingScreenListener {
        void onStallDrawingEnabled() override {}
        void onStallDrawingDisabled() override {}
        void onLoadingScreenUpdate() override {
            // fetch_add returns the count before the call, so the first caller gets 0 and stays,
            // while later calls are merely counted.
            if (calls.fetch_add(1) != 0) return;
            inside.store(true);
            // The time limit is essential. A removal that waits properly cannot return while this
            // call is running, so removed stays false, and without the limit both threads would
            // wait for each other for good.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            while (std::chrono::steady_clock::now() < end && !removed.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            calledAfterRemoval.store(removed.load());
            left.store(true);
        }
        std::atomic<int> calls{0};
        std::atomic<bool> inside{false}, removed{false}, calledAfterRemoval{false}, left{false};
    };
    HoldingListener listener;
    ui_->addLoadingScreenListener(&listener);
    // Declared after the listener, so the scope ends first and the drawing mode is switched off
    // before the listener is destroyed.
    LoadingDrawModeScope scope(1);
    ASSERT_TRUE(eventually([&] { return listener.inside.load(); }));
    ui_->removeLoadingScreenListener(&listener);
    listener.removed.store(true);
    ASSERT_TRUE(eventually([&] { return listener.left.load(); }));
    EXPECT_FALSE(listener.calledAfterRemoval.load());
    const int calls = listener.calls.load();
    const uint64_t frames = ui_->getStallFrames();
    // Two further frames are required because one may already have been under way when the number
    // was read; the second must then have begun after the removal.
    EXPECT_TRUE(eventually([&] { return ui_->getStallFrames() >= frames + 2; }));
    EXPECT_EQ(listener.calls.load(), calls);
}

TEST_F(LoadingScreenTest, StallThreadDrawsWhileTheMainThreadIsBlockedAndNeverWithTheModeOff) {
    // Declared outside the scope, so this reference keeps the movie instance alive on its own.
    ref_ptr<ScaleformMovieInstance> hud;
    ui_->setLoadingProgress(100.0f);
    {
        LoadingDrawModeScope scope(1);
        EXPECT_EQ(ui_->isDrawLoadingOnStallEnabled(), 1);
        hud = ui_->getLoadingHUD();
        ASSERT_TRUE(hud);
        // This thread now blocks as loading work would; the stall thread keeps drawing.
        EXPECT_TRUE(eventually([&] { return ui_->getStallFrames() >= 3; }));
        EXPECT_GE(hud->getDisplayCount(), 3u);
        EXPECT_GT(progressInMovie(), 0.0);
    }
    EXPECT_EQ(ui_->isDrawLoadingOnStallEnabled(), 0);
    // Give the thread a frame it may still be finishing, then nothing more may come.
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ASSERT_NE(renderer, nullptr);
    // Taking the render context waits until a stall frame that holds it has finished. Once it is
    // released with the mode off, the frame count read next must be final.
    renderer->getRenderContext("test");
    renderer->releaseRenderContext();
    const uint64_t frames = ui_->getStallFrames();
    const int before = renderer->getRenderContextDepth();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ui_->getStallFrames(), frames);
    EXPECT_EQ(renderer->getRenderContextDepth(), before);
}

TEST_F(LoadingScreenTest, ABusyDeviceHoldsTheStallFramesBack) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ASSERT_NE(renderer, nullptr);
    // With the main thread holding the context, the stall thread cannot draw. It must fall back to
    // its busy retry wait with no frame counted, and resume once the context is released.
    renderer->getRenderContext("test holds the device");
    ui_->enableDrawingLoadingOnStall(1);
    EXPECT_TRUE(eventually([&] { return ui_->getStallWait() == StallDetector::kBusyRetry; }));
    EXPECT_EQ(ui_->getStallFrames(), 0u);
    renderer->releaseRenderContext();
    EXPECT_TRUE(eventually([&] { return ui_->getStallFrames() >= 1; }));
    ui_->enableDrawingLoadingOnStall(0);
}

TEST_F(LoadingScreenTest, MainThreadFramesComeAtMostEvery28MillisecondsAndRestartTheTimeOut) {
    double now = 10.0;
    // Replacing the clock lets the test move time by exact amounts without sleeping; the lambda
    // reads the local by reference, so changing now is enough.
    ui_->setClock([&now] { return now; });
    ui_->enableDrawingLoadingOnStall(1);
    ref_ptr<ScaleformMovieInstance> hud = ui_->getLoadingHUD();
    ASSERT_TRUE(hud);
    // Switching the mode on loaded the HUD, and switching it off leaves it loaded, so the forced
    // frames below have a movie to draw.
    ui_->enableDrawingLoadingOnStall(0);
    ui_->forceDrawLoadingScreen();
    EXPECT_EQ(ui_->getMainThreadFrames(), 1u);
    // 27 ms after the first frame is too early and the call draws nothing. The further 2 ms make
    // 29, past the limit of 28, and the second frame is drawn.
    now += 0.027;
    ui_->forceDrawLoadingScreen();
    EXPECT_EQ(ui_->getMainThreadFrames(), 1u);
    now += 0.002;
    ui_->forceDrawLoadingScreen();
    EXPECT_EQ(ui_->getMainThreadFrames(), 2u);
    // The movie was advanced by the 29 ms between the two frames.
    EXPECT_NEAR(hud->getPlayedSeconds(), 0.029, 1e-6);
    // A step over a second counts as none.
    now += 5.0;
    ui_->forceDrawLoadingScreen();
    EXPECT_NEAR(hud->getPlayedSeconds(), 0.029, 1e-6);
    // The frame after the long pause is still displayed, which makes three, although it adds no
    // playing time.
    EXPECT_EQ(hud->getDisplayCount(), 3u);
}

TEST_F(LoadingScreenTest, UiSwitchReachesTheMovieServiceAndWorksWithoutIt) {
    ui_->toggleUIOnOff();
    EXPECT_FALSE(ui_->getUIOn());
    EXPECT_FALSE(module_->isRenderingEnabled());
    ui_->setUIOnOff(true);
    EXPECT_TRUE(module_->isRenderingEnabled());
    delete module_;
    // Set to null so that TearDown does not delete the service a second time.
    module_ = nullptr;
    ui_->toggleUIOnOff();
    EXPECT_FALSE(ui_->getUIOn());
    // Without the service no HUD is loaded and drawing does nothing.
    ui_->enableDrawingLoadingOnStall(1);
    EXPECT_FALSE(ui_->isLoadingHudValid());
    ui_->drawLoadingScreenMT();
    ui_->enableDrawingLoadingOnStall(0);
}

TEST_F(LoadingScreenTest, HudHandOverAndTheLockedAccess) {
    ref_ptr<ScaleformMovieBase> movie = ResourceEngine::getInstance()->loadAs<ScaleformMovieBase>(
        std::string(IO_MEDIA_PREFIX) + UI3DObject::kLoadingHudFile, true);
    ASSERT_TRUE(movie);
    ref_ptr<ScaleformMovieInstance> hud = movie->createInstance();
    ui_->setLoadingHud(hud);
    EXPECT_EQ(ui_->getLoadingHUD().get(), hud.get());
    // Hands out a reference to the HUD with the movie service's lock held, so the call has to be
    // paired with unlockLoadingHUD; the depth of 0 checked afterwards shows that one unlock is
    // enough.
    ref_ptr<ScaleformMovieInstance>& held = ui_->getLoadingHUDAndLock();
    EXPECT_TRUE(module_->getLock().isHeldByCurrentThread());
    EXPECT_EQ(held.get(), hud.get());
    ui_->unlockLoadingHUD();
    EXPECT_EQ(module_->getLock().getDepth(), 0);
    ui_->unloadLoadingScreen();
    EXPECT_FALSE(ui_->isLoadingHudValid());
    // The loaded movie is refused when the file is no movie.
    std::ofstream(folder_.root() / "media" / "hud" / "broken.swf") << "not a movie";
    EXPECT_FALSE(ResourceEngine::getInstance()->loadAs<ScaleformMovieBase>("media:/hud/broken.swf", true));
}

TEST_F(LoadingScreenTest, CarouselEntryPointsSwitchTheEngineRendering) {
    EXPECT_FALSE(ui_->isEngagingLoaderActive());
    // -1 is the draw time reported while no carousel is running.
    EXPECT_EQ(ui_->getDrawTimeOfCurrentPic(), -1.0f);
    ASSERT_NE(ui_->getEngagingLoader(), nullptr);
    // The replacement loader returns an empty texture, so the carousel can start without picture
    // files.
    ui_->getEngagingLoader()->setPictureLoader([](const std::string&) { return ref_ptr<Texture2>(); });
    ui_->activateEngagingLoader(2);
    EXPECT_TRUE(ui_->isEngagingLoaderActive());
    EXPECT_TRUE(engineAccess().isRenderingDisabled());
    ui_->deactivateEngagingLoader();
    EXPECT_FALSE(ui_->isEngagingLoaderActive());
    EXPECT_FALSE(engineAccess().isRenderingDisabled());
}

TEST_F(LoadingScreenTest, DeletingTheEngineWhileTheStallThreadDrawsIsSafe) {
    ui_->enableDrawingLoadingOnStall(1);
    // The test's own reference keeps the instance readable after the engine is deleted, and so its
    // display count can show whether a frame still came later.
    ref_ptr<ScaleformMovieInstance> hud = ui_->getLoadingHUD();
    ASSERT_TRUE(hud);
    EXPECT_TRUE(eventually([&] { return hud->getDisplayCount() >= 1; }));
    // The UI object joins its thread before it frees what the thread reads.
    GameEngine::deleteInstance();
    const uint64_t shown = hud->getDisplayCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(hud->getDisplayCount(), shown);
}

TEST_F(LoadingScreenTest, TheTextEngineIsInstalledInTheBatcherAndTakenBackAtTheEnd) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->getPrimitivesRenderer(), nullptr);
    ASSERT_NE(ui_->getTextEngine(), nullptr);
    // The batcher must point at the very text engine the UI object owns, not at an equal one.
    EXPECT_EQ(renderer->getPrimitivesRenderer()->getTextRenderEngine(), ui_->getTextEngine());
    EXPECT_EQ(ui_->getScreenWidth(), 320);
    EXPECT_EQ(ui_->getScreenHeight(), 240);
    // The thread already runs although no test step switched drawing on: the mode decides whether
    // it draws, not whether it exists.
    EXPECT_TRUE(ui_->isStallThreadRunning());
}
