/*
 * Checks how a renderer shares its render context between threads and what depends on it: nested
 * takes and their labels, refused releases, suspension, deferred deletion and a frame count read
 * from a second thread. Tests of the context alone build a bare RendererXBox, while those that
 * need a device or a projection go through start(). Where a second thread must be caught in a
 * given state, atomics order the steps, so a take is tried while the context is known to be held.
 * Results that arise in a destructor or a log callback come out through g_deleted and
 * g_ownerReports, which the tests set beforehand.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "RendererFixture.h"

#include "Kernel/Log.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "TestSupport/Eventually.h"

TEST_F(RendererFixture, CreateRendererKnowsOnlyDirect3D9) {
    EXPECT_EQ(AbstractRenderer::createRenderer(AbstractRenderer::RENDER_API_DX11), nullptr);
    AbstractRenderer* r = AbstractRenderer::createRenderer(AbstractRenderer::RENDER_API_DX9);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(AbstractRenderer::getCurrentRenderer(), r);
    EXPECT_EQ(r->getRenderApi(), AbstractRenderer::RENDER_API_DX9);
    EXPECT_EQ(r->getTextureQuality(), AbstractRenderer::TEXTURE_QUALITY_MEDIUM);
    EXPECT_EQ(r->getShadowMapSize(), 1024);
    EXPECT_FLOAT_EQ(r->getViewport().width, 1.f);
    // Construction made r the current renderer, and destruction must clear that entry again, or
    // the static pointer would outlive the object.
    delete r;
    EXPECT_EQ(AbstractRenderer::getCurrentRenderer(), nullptr);
}

TEST_F(RendererFixture, NestedTakesStackTheirLabels) {
    renderer_ = new RendererXBox();
    EXPECT_STREQ(renderer_->getRenderContextLabel(0), "noone");
    renderer_->getRenderContext("first");
    renderer_->getRenderContext("second");
    EXPECT_EQ(renderer_->getRenderContextTop(), 2);
    EXPECT_TRUE(renderer_->hasRenderContext());

    // Each flag whose result matters starts at the opposite of what is expected, so a thread that
    // did nothing would fail the test.
    std::atomic<bool> obtained{false}, triedWhileHeld{true}, otherHas{true}, probed{false};
    std::thread other([&] {
        triedWhileHeld = renderer_->tryGetRenderContext("other");
        otherHas = renderer_->hasRenderContext();
        probed = true;
        // Blocks until the main thread has undone both of its takes.
        renderer_->getRenderContext("other");
        obtained = true;
        renderer_->releaseRenderContext();
    });
    // The try and the query must be over before the first release, since they are meant to run
    // while the context is held.
    while (!probed.load()) {
        std::this_thread::yield();
    }
    // Undoes only "second": the top goes from 2 to 1 and the context stays with this thread, so
    // the other one is still blocked.
    renderer_->releaseRenderContext();
    EXPECT_EQ(renderer_->getRenderContextTop(), 1);
    EXPECT_FALSE(obtained.load());
    renderer_->releaseRenderContext();
    // The other thread makes a take and a release of its own, so the counts are final only after
    // the join.
    other.join();
    EXPECT_FALSE(triedWhileHeld.load());
    EXPECT_FALSE(otherHas.load());
    EXPECT_TRUE(obtained.load());
    EXPECT_EQ(renderer_->getRenderContextTop(), 0);
    EXPECT_EQ(renderer_->getRenderContextDepth(), 0);
    EXPECT_FALSE(renderer_->hasRenderContext());
}

// The memory manager's idle thread asks how many frames ago each managed texture was last asked for while the
// drawing thread begins frames: both see one count, and each frame begun adds one to it.
TEST_F(RendererFixture, TheIdleThreadReadsTheFrameCountWhileFramesBegin) {
    ASSERT_TRUE(start(64, 48));
    ManagedTexture2::resetUsedTextureStatistics();
    ref_ptr<ManagedTexture2> managed(new ManagedTexture2());
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread idle([&] {
        while (!stop.load()) {
            managed->idleWork();
            passes.fetch_add(1);
        }
    });
    const unsigned first = AbstractRenderer::getFrameNumber();
    unsigned frames = 0;
    // Frames go on until the idle thread has made passes beside them, bounded in case it never does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((frames < 40 || passes.load() < 200) && std::chrono::steady_clock::now() < deadline) {
        renderer_->beginScene();
        managed->requestTexture(1.0f);
        renderer_->endScene(false);
        ++frames;
    }
    // The idle thread uses managed by reference, so it has to be gone before managed is reset
    // below.
    stop.store(true);
    idle.join();
    EXPECT_GE(passes.load(), 200);
    // Unsigned subtraction gives the right distance even if the count wraps: from 4294967295, two
    // frames lead to 1, and the difference is 2.
    EXPECT_EQ(AbstractRenderer::getFrameNumber() - first, frames);
    // Asked for in the frame just begun: the idle passes counted it as in use.
    EXPECT_GT(ManagedTexture2::getUsedTextureCount(), 0);
    managed = nullptr;
    ManagedTexture2::releaseDeferredTextures();
    ManagedTexture2::resetUsedTextureStatistics();
}

// Labels fill slots 1 to 15, so take0 lands in slot 1, take13 in slot 14 and take14 in slot 15.
// The takes from take15 to take19 then replace slot 15 one after another, while the slots below
// keep theirs.
TEST_F(RendererFixture, DeepNestingOverwritesTheTopLabel) {
    renderer_ = new RendererXBox();
    const char* labels[20];
    // Owns the characters that the pointers in labels refer to, so it has to live as long as they
    // are used.
    std::string names[20];
    for (int i = 0; i < 20; ++i) {
        names[i] = "take" + std::to_string(i);
        labels[i] = names[i].c_str();
        renderer_->getRenderContext(labels[i]);
    }
    EXPECT_EQ(renderer_->getRenderContextTop(), 15);
    EXPECT_STREQ(renderer_->getRenderContextLabel(15), "take19");
    EXPECT_STREQ(renderer_->getRenderContextLabel(14), "take13");
    // Twenty releases meet a top of only 15: the depth has to count every take, and the top must
    // stop at 0.
    for (int i = 0; i < 20; ++i) renderer_->releaseRenderContext();
    EXPECT_EQ(renderer_->getRenderContextTop(), 0);
    EXPECT_EQ(renderer_->getRenderContextDepth(), 0);
}

TEST_F(RendererFixture, ReleasesByOthersAreRefused) {
    renderer_ = new RendererXBox();
    // A release without a take must leave both counts at 0 and not push them negative.
    renderer_->releaseRenderContext();
    EXPECT_EQ(renderer_->getRenderContextDepth(), 0);
    EXPECT_EQ(renderer_->getRenderContextTop(), 0);

    renderer_->getRenderContext("owner");
    // Joined at once, so the refused release is over before the depth is read.
    std::thread([&] { renderer_->releaseRenderContext(); }).join();
    EXPECT_EQ(renderer_->getRenderContextDepth(), 1);
    EXPECT_TRUE(renderer_->hasRenderContext());
    // The mutex is still ours: another thread cannot take it.
    bool taken = true;
    std::thread([&] { taken = renderer_->tryGetRenderContext("thief"); }).join();
    EXPECT_FALSE(taken);
    renderer_->releaseRenderContext();
    // Once the owner has let go, a new thread can take the context, and it must release it itself
    // because a release from elsewhere is refused.
    std::thread([&] {
        taken = renderer_->tryGetRenderContext("next");
        if (taken) renderer_->releaseRenderContext();
    }).join();
    EXPECT_TRUE(taken);
}

namespace {
// Points at a local vector of the running test and is null otherwise, which the destructor checks
// before writing.
std::vector<int>* g_deleted = nullptr;
class CountedChunk : public GeoChunk {
public:
    explicit CountedChunk(int id) : id_(id) {}

protected:
    ~CountedChunk() override {
        if (g_deleted) g_deleted->push_back(id_);
    }

private:
    int id_;
};
}  // namespace

TEST_F(RendererFixture, ReleasedObjectsWaitForTheRenderingSide) {
    renderer_ = new RendererXBox();
    std::vector<int> deleted;
    g_deleted = &deleted;
    std::thread([] {
        for (int i = 0; i < 5; ++i) {
            // The only reference ends with each pass, on a thread that is not the rendering one,
            // so the chunk is queued and not destroyed here.
            ref_ptr<GeoChunk> chunk(new CountedChunk(i));
        }
    }).join();
    EXPECT_TRUE(deleted.empty());
    // Runs the queue in the order of release, hence 0 to 4.
    renderer_->processDeferredDeletes();
    EXPECT_EQ(deleted, (std::vector<int>{0, 1, 2, 3, 4}));
    delete renderer_;
    renderer_ = nullptr;
    // Without a renderer nothing would ever delete them: they go at once.
    { ref_ptr<GeoChunk> chunk(new CountedChunk(9)); }
    EXPECT_EQ(deleted.back(), 9);
    g_deleted = nullptr;
}

// Suspending keeps the render context with the calling thread, so a resume from another thread
// changes nothing and only the suspending thread can end it.
TEST_F(RendererFixture, SuspendAndResumePairOnOneThread) {
    ASSERT_TRUE(start());
    renderer_->suspendRenderer();
    EXPECT_TRUE(renderer_->isSuspended());
    std::thread([&] { renderer_->resumeRenderer(); }).join();
    EXPECT_TRUE(renderer_->isSuspended());
    EXPECT_TRUE(renderer_->hasRenderContext());
    renderer_->resumeRenderer();
    EXPECT_FALSE(renderer_->isSuspended());
    EXPECT_FALSE(renderer_->hasRenderContext());
}

// With near 1 and far 1000 the depth is 1000/999 * (1 - 1/z): 0 at z = 1 and 1 at z = 1000. At z =
// 0 the divisor is zero, and the expected answer is a plain 0.
TEST_F(RendererFixture, ScreenSpaceDepth) {
    ASSERT_TRUE(start());
    renderer_->resetView();
    renderer_->setPerspective(90.f, 1.f, 1.f, 1000.f);
    EXPECT_NEAR(renderer_->getScreenSpaceZValue(Point3D(0, 0, 1)), 0.f, 1e-6f);
    EXPECT_NEAR(renderer_->getScreenSpaceZValue(Point3D(0, 0, 1000)), 1.f, 1e-6f);
    // On the camera plane the projection has no depth.
    EXPECT_EQ(renderer_->getScreenSpaceZValue(Point3D(3, 4, 0)), 0.f);
}

namespace {
std::atomic<int> g_ownerReports{0};
// Called on whichever thread logs, here the waiter, so the counter is atomic. Other messages are
// ignored by their text.
void countOwnerReports(const std::string&, const std::string&, Log::Logtype, const char*, const char*, int,
                       const std::string& text, unsigned int) {
    if (text.find("render context held by thread") != std::string::npos) ++g_ownerReports;
}
}  // namespace

TEST_F(RendererFixture, AWaiterReportsTheOwnerAndGoesOnWaiting) {
    renderer_ = new RendererXBox();
    Log& log = Log::getInstance();
    // The log is shared by the whole process, so its channels are kept here and put back at the
    // end.
    const int channels = log.activeChannels();
    log.activateRuntimeOutput(Log::GFX);
    log.setExternalLogFunc(countOwnerReports);
    g_ownerReports = 0;
    renderer_->getRenderContext("holder");
    std::atomic<bool> obtained{false};
    std::thread waiter([&] {
        renderer_->getRenderContext("waiter");
        obtained = true;
        renderer_->releaseRenderContext();
    });
    // The waiter reports after a second without the context.
    EXPECT_TRUE(eventually([] { return g_ownerReports.load() > 0; }, std::chrono::seconds(20)));
    // The report alone must not end the wait or hand over the context.
    EXPECT_FALSE(obtained.load());
    renderer_->releaseRenderContext();
    waiter.join();
    EXPECT_TRUE(obtained.load());
    log.setExternalLogFunc(nullptr);
    log.activateRuntimeOutput(channels);
}
