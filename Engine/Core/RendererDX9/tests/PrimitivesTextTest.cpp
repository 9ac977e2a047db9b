// Texts through an installed text engine: loading on first use, the font
// cache, the drawing of queued texts and 3-D text. The fonts themselves are
// the GUI's, tested with them.
#include <atomic>
#include <thread>
#include <vector>

#include "PrimitivesFixture.h"

namespace {

const RGBA_float kWhite(1, 1, 1, 1);

class FixedProjector : public ScreenProjector {
public:
    explicit FixedProjector(Point3D p) : p_(p) {}
    Point3D projectToScreen(const Point3D&) const override { return p_; }

private:
    Point3D p_;
};

}  // namespace

using PrimitivesTextTest = PrimitivesFixture;

TEST_F(PrimitivesTextTest, TheFirstCallWithAFontOnlyLoadsItAndTheNextQueues) {
    ASSERT_TRUE(startBatcher());
    installText();
    PrimitivesXBox* p = batcher();
    // The engine's arrival loads the default font at size 10 under its own name.
    EXPECT_EQ(p->getLoadedFontCount(), 1u);
    p->drawText2D(10, 10, 10, kWhite, "first", "");
    EXPECT_TRUE(p->recordingBatch().texts_.empty()) << "the empty name is a cache entry of its own";
    EXPECT_EQ(p->getLoadedFontCount(), 2u);
    p->drawText2D(10, 10, 10, kWhite, "second", "");
    ASSERT_EQ(p->recordingBatch().texts_.size(), 1u);
    EXPECT_EQ(p->recordingBatch().texts_[0].text, "second");
    EXPECT_EQ(p->recordingBatch().texts_[0].depth, 0.0f);
    p->drawText2D(10, 10, 10, kWhite, "mono", "skin/data/courbd.ttf");
    p->drawText2D(10, 10, 10, kWhite, "mono", "skin/data/courbd.ttf");
    ASSERT_EQ(p->recordingBatch().texts_.size(), 2u);
    EXPECT_NE(p->recordingBatch().texts_[1].font.get(), p->recordingBatch().texts_[0].font.get());
    // A font that is not there queues nothing, ever.
    p->drawText2D(10, 10, 10, kWhite, "none", "skin/data/missing.ttf");
    p->drawText2D(10, 10, 10, kWhite, "none", "skin/data/missing.ttf");
    EXPECT_EQ(p->recordingBatch().texts_.size(), 2u);

    // The queued texts are drawn in the next frame, in one batch, at the top
    // of their box (alignment code 2).
    p->onFrameEnd();
    flush();
    EXPECT_EQ(text_->batches, 1);
    size_t drawn = 0;
    for (const auto& font : text_->fonts) {
        for (const auto& d : font->draws) {
            EXPECT_EQ(d.verticalAlign, 2);
            EXPECT_TRUE(d.text == "second" || d.text == "mono") << d.text;
            ++drawn;
        }
    }
    EXPECT_EQ(drawn, 2u);
}

TEST_F(PrimitivesTextTest, WithoutTheDefaultFontAWidthQueryLoadsItUnderTheEmptyName) {
    ASSERT_TRUE(startBatcher());
    PrimitivesXBox* p = batcher();
    text_ = new RecordingTextEngine();
    // Installed with no media mapping: nothing is loaded up front.
    IOEngine::instance_ = nullptr;
    p->setTextRenderEngine(text_);
    IOEngine::instance_ = &io_;
    EXPECT_EQ(p->getLoadedFontCount(), 0u);
    EXPECT_EQ(p->getTextWidth2D(10, "abc"), 0.0f);
    EXPECT_EQ(p->getLoadedFontCount(), 1u);
    // The next query queues the invisible "a" and still has no width under the default name.
    EXPECT_EQ(p->getTextWidth2D(10, "abc"), 0.0f);
    ASSERT_EQ(p->recordingBatch().texts_.size(), 1u);
    EXPECT_EQ(p->recordingBatch().texts_[0].text, "a");
    EXPECT_EQ(p->recordingBatch().texts_[0].colour, RGBA_float(0, 0, 0, 0));
}

TEST_F(PrimitivesTextTest, ThreeDimensionalTextAtDepthOneOrMoreQueuesNothing) {
    ASSERT_TRUE(startBatcher(320, 240));
    installText();
    PrimitivesXBox* p = batcher();
    const FixedProjector behind(Point3D(0.5f, 0.5f, 1.0f)), inFront(Point3D(0.25f, 0.5f, 0.5f));
    for (int i = 0; i < 2; ++i) p->drawText3D(Point3D(), &behind, 10, kWhite, "far", 0, 0);
    EXPECT_TRUE(p->recordingBatch().texts_.empty());
    for (int i = 0; i < 2; ++i) p->drawText3D(Point3D(), &inFront, 30, kWhite, "near", 3, 4);
    ASSERT_EQ(p->recordingBatch().texts_.size(), 1u);
    const auto& t = p->recordingBatch().texts_[0];
    EXPECT_FLOAT_EQ(t.x, 0.25f * 320 + 3);
    EXPECT_FLOAT_EQ(t.y, 0.5f * 240 + 4);
}

class PrimitivesThreadTest : public PrimitivesFixture {
protected:
    PrimitivesThreadTest() { kind_ = platform::d3d9::DeviceKind::Reference; }
};

TEST_F(PrimitivesThreadTest, QueuingFromSeveralThreadsDuringFlushesLosesNothing) {
    ASSERT_TRUE(startBatcher());
    installText();
    PrimitivesXBox* p = batcher();
    constexpr int kThreads = 4;
    constexpr int kEach = 100;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const float f = static_cast<float>(i);
                p->drawLine(Point3D(f, 0, 1), Point3D(f, 1, 1), kWhite, 1, true);
                p->drawLinePermanent(Point3D(f, 0, 1), Point3D(f, 1, 1), kWhite, 1);
                p->drawLine2D(Point2D(f, 0), Point2D(f, 10), kWhite, 1);
                p->drawLine2DAA(Point2D(f, 0), Point2D(f, 10), 0.5f, 2, kWhite, 1);
                p->drawBoxSolid(matrix_t(), Point3D(1, 1, 1), kWhite);
                p->drawAABB(AABB(Point3D(0, 0, 0), Point3D(1, 1, 1)), kWhite, false);
                p->drawText2D(f, 0, 10 + static_cast<unsigned>(t), kWhite, "t", "");
                p->getTextWidth2D(10, "abc");
            }
            running.fetch_sub(1);
        });
    }
    int frames = 0;
    while (running.load() > 0 || frames < 3) {
        renderer_->beginScene();
        p->drawPrimitives();
        renderer_->endScene(false);
        p->onFrameEnd();
        ++frames;
    }
    for (auto& th : threads) th.join();
    p->onFrameEnd();
    // Every permanent line arrived and stays past the frame ends.
    EXPECT_EQ(p->recordingBatch().permanentLines_.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_GE(frames, 3);
    // Each thread's text size got its own font once.
    EXPECT_EQ(p->getLoadedFontCount(), 1u + kThreads);
}
