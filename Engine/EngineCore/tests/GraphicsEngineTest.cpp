#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Renderer/MaterialManager.h"
#include "RendererDX9/RendererXBox.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Input/InputEngine.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Renderer/EffectRegistry.h"
#include "TestSupport/LogCapture.h"
#include "Graphics/tests/SceneTestSupport.h"
#include "EngineCore/tests/GraphicsEngineFixture.h"

using namespace scenetest;

namespace {
// 160 x 120 is 4:3, the same aspect that startWithView() gives its camera.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Refuses to start whatever the settings are, so the engine's failure path can be followed without
// a device that really fails.
class FailingRenderer : public RendererXBox {
public:
    bool initialize(const ApplicationSettings&) override { return false; }
};

// Notes the thread its post-scene pass runs on, and the frame the renderer said it draws.
class ThreadProbe : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(ThreadProbe)
    explicit ThreadProbe(const AbstractRenderer* renderer = nullptr)
        : AbstractEntity("thread_probe", 15), renderer_(renderer) {}
    void Init(const char*) override {}
    void Render() override {
        // Taken inside the draw call itself, so comparing it with the test's own thread id tells
        // where the frame was played back.
        thread_ = GetCurrentThreadId();
        if (renderer_) {
            drawn_number_ = renderer_->drawnFrame().number;
            drawn_clock_ = renderer_->drawnFrame().clock;
            drawn_step_ = renderer_->drawnFrame().time_step_ms;
        }
        // Counted last: a reader that sees the new count also sees the thread and frame values
        // stored before it.
        renders_.fetch_add(1);
    }
    // Borrowed, not owned. When it is null, Render() notes the thread and the count but leaves the
    // drawn frame values at zero.
    const AbstractRenderer* renderer_;
    // These are atomic because Render() may write them on the render thread while the test reads
    // them on its own.
    std::atomic<uint32_t> thread_{0};
    std::atomic<int> renders_{0};
    std::atomic<uint32_t> drawn_number_{0};
    std::atomic<double> drawn_clock_{0.0};
    std::atomic<float> drawn_step_{0.0f};
};

// The smallest settings for a start. Deferred effects are off here, so a test of the deferred mode
// has to turn them on itself.
ApplicationSettings settingsFor(bool renderThread) {
    ApplicationSettings settings;
    settings.resolution_width_ = kWidth;
    settings.resolution_height_ = kHeight;
    settings.use_render_thread_ = renderThread;
    settings.use_game_deferred_effects_ = false;
    return settings;
}

class GraphicsEngineTest : public GraphicsEngineFixture {
protected:
    void SetUp() override {
        // The log is shared between tests, so entries left by an earlier one would spoil the exact
        // counts here.
        calls().clear();
        GraphicsEngineFixture::SetUp();
    }
    void TearDown() override {
        // The engine goes down first, because its shutdown may still log calls; clearing
        // afterwards drops those too.
        GraphicsEngineFixture::TearDown();
        calls().clear();
    }
    // Returns void because the ASSERT_ macros leave a function with a plain return. A renderer or
    // post chain of the test's own must be installed before this call, since it runs Initialize.
    void startWithView(bool renderThread) {
        ASSERT_TRUE(gfx_->Initialize(settingsFor(renderThread)));
        ref_ptr<TestCamera> camera = new TestCamera();
        camera->setPerspective(60.0f, 4.0f / 3.0f, 1.0f, 100.0f);
        cameras_->SetViewportCamera(0, ref_ptr<AbstractCamera>(camera.get()));
        // Made after Initialize, when getRenderer() gives the renderer in use, whether a test
        // installed it or not. The test keeps its own reference in probe_ to read the results
        // after the frame.
        probe_ = new ThreadProbe(gfx_->getRenderer());
        ASSERT_TRUE(gfx_->addEntity(ref_ptr<AbstractEntity>(probe_.get())));
    }

    ref_ptr<ThreadProbe> probe_;
};
}  // namespace

// The settings sit on both sides of each edge: 20 gives level 1 and 21 gives 2, 30 gives 2 and 31
// gives 3, 60 gives 3 and 61 falls back to 0. Zero and negative settings give 0 as well.
TEST(GraphicsEngineStatic, FrameRateSyncLevels) {
    struct Case {
        int setting;
        int level;
    } cases[] = {{0, 0}, {20, 1}, {21, 2}, {30, 2}, {31, 3}, {60, 3}, {61, 0}, {-4, 0}};
    for (const Case& c : cases) EXPECT_EQ(GraphicsEngine::frameRateSyncLevel(c.setting), c.level) << c.setting;
}

TEST_F(GraphicsEngineTest, ViewportCountsStopAtTheFirstEmptyViewport) {
    EXPECT_EQ(gfx_->getNumActiveViewports(), 4);
    gfx_->resetToSingleView();
    EXPECT_EQ(gfx_->getNumActiveViewports(), 1);
    // Viewport 1 is still empty, so the count ends there and stays 1 although viewport 2 now has a
    // size.
    gfx_->SetViewport(2, {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f});
    EXPECT_EQ(gfx_->getNumActiveViewports(), 1);
    // Filling the gap at viewport 1 along with the rest lets the count run through to 4.
    for (int i = 0; i < 4; ++i) gfx_->SetViewport(i, {0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 1.0f});
    EXPECT_EQ(gfx_->getNumActiveViewports(), 4);
    // Outside the four the viewport is empty and nothing is stored.
    gfx_->SetViewport(4, {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_EQ(gfx_->GetViewport(4).width, 0.0f);
}

TEST_F(GraphicsEngineTest, InitializeLeavesOneViewportAndTheMaterialFolder) {
    // Checked before the start so that the 1 below is known to come from Initialize and not from
    // construction.
    EXPECT_EQ(gfx_->getNumActiveViewports(), 4);
    ASSERT_TRUE(gfx_->Initialize(settingsFor(false)));
    EXPECT_EQ(gfx_->getNumActiveViewports(), 1);
    EXPECT_EQ(gfx_->getMaterialManager()->getMaterialMapPath(), "materials");
    int w = 0, h = 0;
    gfx_->GetScreen(w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    // The expected quality is worked out from the engine's own performance settings, because the
    // preset of the plain renderer is not fixed by this test.
    EXPECT_EQ(gfx::GetEffectTechniqueQualityType(),
              gfx_->getPerformanceSettings()->useLowEndAssetShader() ? QS_LOW : QS_MEDIUM);
    EXPECT_TRUE(gfx_->getScene3D()->getMainRenderTarget());
    EXPECT_TRUE(gfx_->getScene3D()->getPostEffectRenderTarget());
}

namespace {
// A screen size the window and device cannot take.
class GraphicsEngineScreenSizeTest : public GraphicsEngineTest,
                                     public ::testing::WithParamInterface<std::pair<int, int>> {};
}  // namespace

// The renderer corrects the size; the engine and the targets it makes follow the corrected one.
TEST_P(GraphicsEngineScreenSizeTest, AnOutOfRangeSizeIsCorrectedOnceForRendererAndEngine) {
    ApplicationSettings settings = settingsFor(false);
    settings.resolution_width_ = GetParam().first;
    settings.resolution_height_ = GetParam().second;
    // Has to exist before Initialize, since the correction is logged during it.
    LogCapture log;
    ASSERT_TRUE(gfx_->Initialize(settings));
    EXPECT_TRUE(log.has({"screen size " + std::to_string(GetParam().first), "using 1280 x 720"}));
    int w = 0, h = 0;
    gfx_->GetScreen(w, h);
    // The corrected size is the renderer's default, the same 1280 x 720 that the log message
    // names.
    EXPECT_EQ(w, RendererXBox::kDefaultScreenWidth);
    EXPECT_EQ(h, RendererXBox::kDefaultScreenHeight);
    AbstractRenderer* renderer = gfx_->getRenderer();
    ASSERT_TRUE(renderer);
    // The engine and the renderer each report a size. If only one took the correction, targets and
    // back buffer would no longer match.
    EXPECT_EQ(w, renderer->getScreenWidth());
    EXPECT_EQ(h, renderer->getScreenHeight());
    EXPECT_TRUE(gfx_->getScene3D()->getMainRenderTarget());
    EXPECT_TRUE(gfx_->getScene3D()->getPostEffectRenderTarget());
}

// Both sides negative, both far too large, both at the largest int, and only the width wrong. In
// the last case the height of 720 is already valid, so one bad side is enough for the correction.
INSTANTIATE_TEST_SUITE_P(Sizes, GraphicsEngineScreenSizeTest,
                         ::testing::Values(std::make_pair(-1, -1), std::make_pair(100000, 100000),
                                           std::make_pair(2147483647, 2147483647), std::make_pair(-1, 720)));

namespace {
// Reports a preset of the test's choosing, so the quality choice does not depend on the machine
// the test runs on.
class PresetRenderer : public RendererXBox {
public:
    explicit PresetRenderer(int preset) : preset_(preset) {}
    int getDefaultQualityPreset() const override { return preset_; }

private:
    int preset_;
};
}  // namespace

TEST_F(GraphicsEngineTest, TheRenderersQualityPresetChoosesTheTechniqueQuality) {
    // Two presets share the low quality; the high preset gives medium.
    struct Case {
        ERenderQuality preset;
        ETechniqueQualityType quality;
    } cases[] = {{RENDER_QUALITY_UNDER_LOW, QS_LOW}, {RENDER_QUALITY_LOW, QS_LOW}, {RENDER_QUALITY_HIGH, QS_MEDIUM}};
    for (const Case& c : cases) {
        // The preset is read from the renderer at start-up, so each case needs a new engine with
        // its renderer set before Initialize.
        gfx_ = std::make_unique<GraphicsEngine>();
        gfx_->setRenderer(new PresetRenderer(c.preset));
        ASSERT_TRUE(gfx_->Initialize(settingsFor(false)));
        EXPECT_EQ(gfx_->getPerformanceSettings()->useLowEndAssetShader(), c.quality == QS_LOW);
        EXPECT_EQ(gfx::GetEffectTechniqueQualityType(), c.quality) << c.preset;
        // The same order as the fixture's TearDown, so that no case inherits the quality left in
        // gfx by the one before. After the last case gfx_ is null, which TearDown checks for.
        gfx_->Shutdown();
        gfx_.reset();
        gfx::Shutdown();
    }
}

namespace {
// Notes how each frame begins: the begin and clear calls, in order, and the
// colours of the clears.
class FrameStartRenderer : public RendererXBox {
public:
    void beginScene() override {
        // Noted before the base call, here and in the overrides below, so that if the base goes on
        // to another of these methods the outer call still comes first in the list.
        starts_.push_back("beginScene");
        RendererXBox::beginScene();
    }
    void beginSceneAndClear(float r, float g, float b, float a) override {
        starts_.push_back("beginSceneAndClear " + colour(r, g, b, a));
        RendererXBox::beginSceneAndClear(r, g, b, a);
    }
    void beginSceneOverWholePicture() override {
        starts_.push_back("beginSceneOverWholePicture");
        RendererXBox::beginSceneOverWholePicture();
    }
    void clearColor(float r, float g, float b, float a) override {
        starts_.push_back("clearColor " + colour(r, g, b, a));
        RendererXBox::clearColor(r, g, b, a);
    }
    std::vector<std::string> starts_;

private:
    // std::to_string writes a float with six decimals, so 0 becomes "0.000000", the form the
    // expected strings use.
    static std::string colour(float r, float g, float b, float a) {
        return std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(a);
    }
};
}  // namespace

// A frame's start and its clear to (0, 0, 0, 0) are one device clear, not a
// clear to black and a second one over it.
TEST_F(GraphicsEngineTest, AFrameBeginsWithOneClearToTransparentBlack) {
    // The plain pointer is kept only to read starts_ while the engine lives; the test never
    // deletes it.
    auto* renderer = new FrameStartRenderer();
    gfx_->setRenderer(renderer);
    startWithView(false);
    // Drops whatever start-up noted, so that front() is the first call of the frame itself.
    renderer->starts_.clear();
    gfx_->Render(FrameContext());
    gfx_->FinishRender();
    ASSERT_FALSE(renderer->starts_.empty());
    EXPECT_EQ(renderer->starts_.front(), "beginSceneAndClear 0.000000 0.000000 0.000000 0.000000");
    EXPECT_EQ(std::count(renderer->starts_.begin(), renderer->starts_.end(), "beginScene"), 0);
    // rfind with position 0 tests for a prefix, so this counts all three ways to begin a scene.
    // Together with the zero above, the single start has to be the one that clears.
    EXPECT_EQ(std::count_if(renderer->starts_.begin(), renderer->starts_.end(),
                            [](const std::string& s) { return s.rfind("beginScene", 0) == 0; }),
              1);
    EXPECT_EQ(gfx_->getRenderedFrames(), 1u);
}

namespace {
// A post chain whose copy to the screen writes every pixel of it, or not.
struct WholeScreenCopy : PostEffectHook {
    explicit WholeScreenCopy(bool whole) : whole_(whole) {}
    bool init(const std::string&) override { return true; }
    void renderPostEffects(AbstractRenderTarget*, const ViewportDesc&) override {}
    void blitTargetToScreen(AbstractRenderTarget* main) override { blits_.push_back(main != nullptr); }
    // The answer under test: it tells the engine whether the copy covers the whole back buffer,
    // which makes a clear beforehand needless.
    bool writesWholeScreen() const override { return whole_; }
    bool whole_;
    std::vector<bool> blits_;
};
}  // namespace

// A frame whose copy of the main target to the screen writes every pixel there begins without the clear of the
// back buffer; held views draw over what the back buffer has, so theirs begins with the clear.
TEST_F(GraphicsEngineTest, AFrameCopiedWholeToTheScreenBeginsWithoutAClear) {
    // The third case pairs a whole copy with held views: the hold wins and the clear comes back,
    // because no copy will cover the old picture.
    struct Case {
        bool whole, held;
        const char* start;
    } cases[] = {{true, false, "beginSceneOverWholePicture"},
                 {false, false, "beginSceneAndClear 0.000000 0.000000 0.000000 0.000000"},
                 {true, true, "beginSceneAndClear 0.000000 0.000000 0.000000 0.000000"}};
    for (const Case& c : cases) {
        gfx_ = std::make_unique<GraphicsEngine>();
        auto* renderer = new FrameStartRenderer();
        gfx_->setRenderer(renderer);
        auto copy = std::make_unique<WholeScreenCopy>(c.whole);
        // The engine takes ownership in the move below, so this pointer is how the test still
        // reaches blits_. It is good until gfx_.reset().
        WholeScreenCopy* seen = copy.get();
        gfx_->setPostEffectEngine(std::move(copy));
        startWithView(false);
        ASSERT_NE(Effect::Tools(), nullptr);
        // Without a main target there would be nothing to copy, and the starts compared below
        // would not show the choice being tested.
        ASSERT_TRUE(Effect::Tools()->getMainRenderTarget()) << "the frame has a main target to copy";
        gfx_->holdViews(c.held);
        renderer->starts_.clear();
        gfx_->Render(FrameContext());
        gfx_->FinishRender();
        ASSERT_FALSE(renderer->starts_.empty());
        EXPECT_EQ(renderer->starts_.front(), c.start) << c.whole << " " << c.held;
        // Held views are not copied to the screen, so the hook sees no blit; otherwise it sees
        // exactly one for the frame.
        EXPECT_EQ(seen->blits_.size(), c.held ? 0u : 1u);
        gfx_->Shutdown();
        gfx_.reset();
        gfx::Shutdown();
    }
}

TEST_F(GraphicsEngineTest, KeyTWhilePausedReinitialisesEffectsAndDropsJobs) {
    GameEngine* engine = GameEngine::createInstance();
    // The local name does not get in the way of gfx::Register below: before "::" the language
    // looks up only namespaces and types, so the variable is passed over.
    GraphicsEngine* gfx = engine->getGraphicsEngine();
    gfx::Register(new StageEffect("paused_effect", 4));
    gfx::Init();
    for (bool pressed : {false, true}) {
        // Empties the log but not the job queue. The job queued in the pass without the key is
        // still waiting in the second pass, which is why two deletions are expected there.
        calls().clear();
        gfx->getScene3D()->addRenderJob(new LoggedJob("queued", SceneRenderJob::KIND_CUSTOM));
        if (pressed) engine->getInputEngine()->pushAction("Key_T_Pressed");
        gfx->FrameMovePaused();
        // Both frames' jobs go once the key is seen.
        EXPECT_EQ(countCalls("queued.deleted"), pressed ? 2u : 0u);
        EXPECT_EQ(countCalls("reinit4") > 0, pressed);
    }
    // This engine is the global instance, not the fixture's gfx_, so TearDown would not remove it.
    GameEngine::deleteInstance();
}

TEST_F(GraphicsEngineTest, ARendererThatFailsToStartIsLoggedAndNothingRenders) {
    LogCapture log;
    gfx_->setRenderer(new FailingRenderer());
    // The settings ask for the render thread, so the check below shows that a failed start does
    // not launch it.
    EXPECT_FALSE(gfx_->Initialize(settingsFor(true)));
    EXPECT_EQ(log.count("the renderer could not be initialised"), 1u);
    EXPECT_FALSE(gfx_->isRenderThreadRunning());
    // Render() may still be called after the failed start; it returns without counting a frame.
    gfx_->Render(FrameContext());
    EXPECT_EQ(gfx_->getRenderedFrames(), 0u);
}

TEST(GameEngineRendererFailure, EndsTheProgramWithAFailureCode) {
    // The threadsafe style runs the statement in a newly started copy of the test program instead
    // of continuing from a fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Initialize is expected to end the process itself. If it returned, std::_Exit(0) would end
    // the child with 0 and the exit code would not match. The empty pattern accepts whatever is
    // written to the error stream.
    EXPECT_EXIT(
        {
            GameEngine* engine = GameEngine::createInstance();
            engine->getGraphicsEngine()->setRenderer(new FailingRenderer());
            ApplicationSettings settings = settingsFor(false);
            engine->Initialize(settings);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(GameEngine::kExitRendererFailed), "");
}

TEST_F(GraphicsEngineTest, WithoutTheRenderThreadAFrameIsDrawnInsideRender) {
    startWithView(false);
    EXPECT_FALSE(gfx_->isRenderThreadRunning());
    gfx_->Render(FrameContext());
    // Read before FinishRender(): without the worker the frame is already complete when Render()
    // returns.
    EXPECT_EQ(gfx_->getRenderedFrames(), 1u);
    EXPECT_EQ(probe_->thread_.load(), GetCurrentThreadId());
    gfx_->FinishRender();
    EXPECT_EQ(gfx_->getFrameRendered(), -1);
    EXPECT_EQ(gfx_->getScene3D()->getRecordedJobCount(), 0u);
}

TEST_F(GraphicsEngineTest, WithTheRenderThreadTheFrameIsPlayedBackOnIt) {
    startWithView(true);
    ASSERT_TRUE(gfx_->isRenderThreadRunning());
    for (int frame = 1; frame <= 3; ++frame) {
        gfx_->Render(FrameContext());
        gfx_->FinishRender();
        // The count is exact after each FinishRender(), so that call has to wait until the worker
        // is done with the frame.
        EXPECT_EQ(gfx_->getRenderedFrames(), static_cast<unsigned>(frame));
    }
    EXPECT_EQ(probe_->renders_.load(), 3);
    EXPECT_NE(probe_->thread_.load(), GetCurrentThreadId());
    // Being a different thread is not enough; it has to be the one registered in the graphics
    // slot.
    EXPECT_EQ(probe_->thread_.load(), engineThreadSlots[THREAD_GRAPHICS].load());
    EXPECT_GT(gfx_->getRenderThreadLoopTime(), 0.0f);
    EXPECT_EQ(gfx_->getFrameRecorded(), -1);
    EXPECT_EQ(gfx_->getScene3D()->getRecordedJobCount(), 0u);
}

// What animates while drawing reads the frame handed to Render, on the render thread as on the calling one.
class GraphicsEngineDrawnFrameTest : public GraphicsEngineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GraphicsEngineDrawnFrameTest, TheRendererDrawsTheFrameHandedToRender) {
    startWithView(GetParam());
    ASSERT_EQ(gfx_->isRenderThreadRunning(), GetParam());
    // The values change with each frame so that a stale one shows up: number 7 gives a step of 17
    // ms and a clock of 3.5, number 8 gives 18 ms and 4.0. The smoothed step stays 12, which tells
    // it apart from the plain step.
    for (uint32_t number = 7; number <= 9; ++number) {
        FrameContext frame;
        frame.time_step_ms = 10.0f + static_cast<float>(number);
        frame.number = number;
        frame.clock = 0.5 * number;
        frame.smoothed_time_step_ms = 12.0f;
        gfx_->Render(frame);
        gfx_->FinishRender();
        EXPECT_EQ(probe_->drawn_number_.load(), number);
        EXPECT_DOUBLE_EQ(probe_->drawn_clock_.load(), 0.5 * number);
        EXPECT_FLOAT_EQ(probe_->drawn_step_.load(), 10.0f + static_cast<float>(number));
        EXPECT_FLOAT_EQ(gfx_->getRenderer()->drawnFrame().smoothed_time_step_ms, 12.0f);
    }
}

// Bool() gives false and true, and the parameter goes straight to startWithView() as the render
// thread setting.
INSTANTIATE_TEST_SUITE_P(BothThreads, GraphicsEngineDrawnFrameTest, ::testing::Bool());

TEST_F(GraphicsEngineTest, ASkippedFrameLeavesTheRenderThreadAsleep) {
    startWithView(true);
    gfx_->Render(FrameContext());
    gfx_->FinishRender();
    // Queued so that the skip has something to throw away; both job counts below must be back at
    // zero.
    gfx_->getScene3D()->addRenderJob(new SceneRenderJob());
    gfx_->SkipRender();
    // No frame was handed to the worker, so this has to return without waiting for one.
    gfx_->FinishRender();
    EXPECT_EQ(gfx_->getRenderedFrames(), 1u);
    EXPECT_EQ(gfx_->getScene3D()->getQueuedJobCount(Scene3D::RJS_DEFAULT), 0u);
    EXPECT_EQ(gfx_->getScene3D()->getRecordedJobCount(), 0u);
    // A normal frame after the skip shows that the worker still wakes; the count goes from 1 to 2,
    // with the skipped frame left out.
    gfx_->Render(FrameContext());
    gfx_->FinishRender();
    EXPECT_EQ(gfx_->getRenderedFrames(), 2u);
}

TEST_F(GraphicsEngineTest, SwitchingTheRenderThreadStartsAndStopsTheWorker) {
    startWithView(false);
    gfx_->setUseRenderThread(true);
    EXPECT_TRUE(gfx_->isRenderThreadRunning());
    EXPECT_TRUE(gfx_->getUseRenderThread());
    gfx_->Render(FrameContext());
    gfx_->FinishRender();
    EXPECT_NE(probe_->thread_.load(), GetCurrentThreadId());
    // From here Render() draws on the calling thread again, so the next count is read without
    // FinishRender().
    gfx_->setUseRenderThread(false);
    EXPECT_FALSE(gfx_->isRenderThreadRunning());
    gfx_->Render(FrameContext());
    EXPECT_EQ(gfx_->getRenderedFrames(), 2u);
    EXPECT_EQ(probe_->thread_.load(), GetCurrentThreadId());
}

TEST_F(GraphicsEngineTest, TheRenderThreadNeedsAnInitialisedEngine) {
    LogCapture log;
    // The fixture has built the engine but not initialised it. The request is refused and not
    // remembered: the setting reads false afterwards too.
    gfx_->setUseRenderThread(true);
    EXPECT_FALSE(gfx_->isRenderThreadRunning());
    EXPECT_FALSE(gfx_->getUseRenderThread());
    EXPECT_EQ(log.count("the render thread needs an initialised graphics engine"), 1u);
}

TEST_F(GraphicsEngineTest, ShutdownEntitiesStopsTheRenderThreadOnce) {
    startWithView(true);
    // FinishRender() is left out on purpose, so the worker may still be busy with this frame when
    // the shutdown begins.
    gfx_->Render(FrameContext());
    gfx_->shutdownEntities();
    EXPECT_FALSE(gfx_->isRenderThreadRunning());
    // The frame in flight was finished before the thread left.
    EXPECT_EQ(gfx_->getRenderedFrames(), 1u);
    // A repeated call has to do no harm, as the fixture's TearDown calls it once more.
    gfx_->shutdownEntities();
    EXPECT_FALSE(gfx_->isRenderThreadRunning());
}

TEST_F(GraphicsEngineTest, ReloadingEffectsDropsTheQueuedJobs) {
    // One job goes in without a stage and one into RJS_LAST, so that the reload is seen to empty
    // more than one queue.
    gfx_->getScene3D()->addRenderJob(new SceneRenderJob());
    gfx_->getScene3D()->addRenderJob(new SceneRenderJob(), Scene3D::RJS_LAST);
    gfx_->reloadEffects();
    EXPECT_EQ(gfx_->getScene3D()->getQueuedJobCount(Scene3D::RJS_DEFAULT), 0u);
    EXPECT_EQ(gfx_->getScene3D()->getQueuedJobCount(Scene3D::RJS_LAST), 0u);
}

namespace {
// Serves as either hook. The two init methods differ in their parameters, so each overrides the
// one of its own base, and the prefix in the log tells which was called.
struct InitLog : PostEffectHook, ShadowMapHook {
    bool init(const std::string& file) override {
        note("post.init " + file);
        return true;
    }
    void renderPostEffects(AbstractRenderTarget*, const ViewportDesc&) override {}
    void blitTargetToScreen(AbstractRenderTarget*) override { note("blit"); }
    bool init(AbstractRenderer*, int resolution) override {
        note("shadows.init " + std::to_string(resolution));
        return true;
    }
    void renderShadowFrame(Scene3D&) override {}
};
}  // namespace

TEST_F(GraphicsEngineTest, InitializeStartsTheInstalledSubEnginesAndLogsTheMissingOnes) {
    LogCapture log;
    gfx_->setPostEffectEngine(std::make_unique<InitLog>());
    gfx_->setShadowMapEngine(std::make_unique<InitLog>());
    gfx_->setDeferredLightingEngine(ref_ptr<AbstractEntity>(new ProbeEntity("DeferredLighting", 12)));
    ApplicationSettings settings = settingsFor(false);
    settings.posteffect_file_ = "posteffect.cfg";
    settings.shadow_map_resolution_ = 1024;
    ASSERT_TRUE(gfx_->Initialize(settings));
    EXPECT_EQ(countCalls("post.init posteffect.cfg"), 1u);
    EXPECT_EQ(countCalls("shadows.init 1024"), 1u);
    // The entity was named "DeferredLighting", so this also shows that it can be found by a
    // lower-case name.
    EXPECT_TRUE(gfx_->getEntity("deferredlighting"));
    // The environment maps, the render-job engine and the light scene are the engine's own.
    EXPECT_EQ(log.count("not yet present"), 0u);
    EXPECT_NE(gfx_->getEnvironmentMapEngine(), nullptr);
    EXPECT_NE(gfx_->getRenderjobEngine(), nullptr);
    EXPECT_NE(gfx_->getLightScene(), nullptr);
    // No render thread is in use, so the blit is already in the log when Render() returns.
    gfx_->Render(FrameContext());
    EXPECT_EQ(countCalls("blit"), 1u);
}

// One hold serves a start-up that shows a 2-D picture first: held from before Initialize, the frames copy no
// view to the screen and the effects wait for the release, which sets them up once.
TEST_F(GraphicsEngineTest, ViewsHeldBeforeInitializeLeaveTheEffectsToTheirRelease) {
    gfx_->setPostEffectEngine(std::make_unique<InitLog>());
    ApplicationSettings settings = settingsFor(false);
    settings.posteffect_file_ = "posteffect.cfg";
    // The hold has to come before Initialize; put after it, the effects would already be set up,
    // as the next test shows.
    gfx_->holdViews(true);
    ASSERT_TRUE(gfx_->Initialize(settings));
    EXPECT_TRUE(gfx_->viewsHeld());
    EXPECT_EQ(countCalls("post.init posteffect.cfg"), 0u);
    gfx_->Render(FrameContext());
    // A held frame is still drawn and counted; only the copy of the view to the screen is left
    // out.
    EXPECT_EQ(gfx_->getRenderedFrames(), 1u);
    EXPECT_EQ(countCalls("blit"), 0u);
    // The release itself does the postponed set-up, before any further frame is rendered.
    gfx_->holdViews(false);
    EXPECT_FALSE(gfx_->viewsHeld());
    EXPECT_EQ(countCalls("post.init posteffect.cfg"), 1u);
    gfx_->Render(FrameContext());
    EXPECT_EQ(countCalls("blit"), 1u);
    // A later hold holds the views only: the effects are not set up again.
    gfx_->holdViews(true);
    gfx_->Render(FrameContext());
    gfx_->holdViews(false);
    gfx_->Render(FrameContext());
    EXPECT_EQ(countCalls("post.init posteffect.cfg"), 1u);
    // Four frames were rendered, two of them held, which leaves one blit after each release.
    EXPECT_EQ(countCalls("blit"), 2u);
}

TEST_F(GraphicsEngineTest, ViewsHeldAfterInitializeFindTheEffectsSetUp) {
    gfx_->setPostEffectEngine(std::make_unique<InitLog>());
    ApplicationSettings settings = settingsFor(false);
    settings.posteffect_file_ = "posteffect.cfg";
    ASSERT_TRUE(gfx_->Initialize(settings));
    EXPECT_EQ(countCalls("post.init posteffect.cfg"), 1u);
    gfx_->holdViews(true);
    gfx_->Render(FrameContext());
    EXPECT_EQ(countCalls("blit"), 0u);
    // Initialize has already set the effects up, so this release only lets the views through and
    // the init count stays at 1.
    gfx_->holdViews(false);
    gfx_->Render(FrameContext());
    EXPECT_EQ(countCalls("post.init posteffect.cfg"), 1u);
    EXPECT_EQ(countCalls("blit"), 1u);
}

TEST_F(GraphicsEngineTest, TheDeferredRenderModeCreatesTheLightingEngineAsASceneEntity) {
    ApplicationSettings settings = settingsFor(false);
    settings.use_game_deferred_effects_ = true;
    ASSERT_TRUE(gfx_->Initialize(settings));
    EXPECT_EQ(gfx_->getRenderMode(), RENDER_MODE_DEFERRED);
    ref_ptr<AbstractEntity> engine = gfx_->getDeferredLightingEngine();
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->compareType(typeid(DeferredLightingEngine)));
    // Compares the pointers: the entity found in the scene under that name has to be the very
    // object the engine returns, not a second one.
    EXPECT_EQ(gfx_->getEntity(engine->getName()).get(), engine.get());
    EXPECT_EQ(DeferredLightingEngine::current(), engine.get());
    // Starting the lighting engine also has to leave its shading technique registered in gfx,
    // where it is looked up by name.
    EXPECT_TRUE(gfx::GetTechnique(PreDeferredShadingTechnique::kName));
}

TEST_F(GraphicsEngineTest, TheForwardRenderModeHasNoLightingEngine) {
    ASSERT_TRUE(gfx_->Initialize(settingsFor(false)));
    EXPECT_FALSE(gfx_->getDeferredLightingEngine());
}

TEST_F(GraphicsEngineTest, TheDisplayManagerIsMadeOnlyWhenTheSettingsAskForIt) {
    ApplicationSettings settings = settingsFor(false);
    settings.use_oculus_rift_ = true;
    ASSERT_TRUE(gfx_->Initialize(settings));
    // The manager exists because the settings ask for it; whether it is active is a separate
    // question that depends on a headset.
    ASSERT_NE(gfx_->getVRManager(), nullptr);
    // No headset is connected, so the game renders one view.
    EXPECT_FALSE(gfx_->getVRManager()->isActive());
}
