// GPU queries on the device and the render profiler's timing of one frame in thirty.
#include <thread>

#include "Renderer/RenderProfiler.h"
#include "RendererDX9/QueryXBox.h"
#include "RendererFixture.h"

namespace {

// Shared by the tests below, so each one that reads it sets it to 0 first.
int renderProfilerG_deleted = 0;

// Makes the moment of destruction visible, which tells a dropped reference from an object that is
// really gone.
class CountedQuery : public QueryXBox {
public:
    using QueryXBox::QueryXBox;

protected:
    ~CountedQuery() override { ++renderProfilerG_deleted; }
};

}  // namespace

using RenderProfilerTest = DeviceFixture;
INSTANTIATE_ON_BOTH_DEVICES(RenderProfilerTest);

TEST_P(RenderProfilerTest, QueriesAreListedAndDeletedOnTheRenderingSide) {
    ASSERT_TRUE(start());
    renderProfilerG_deleted = 0;
    ref_ptr<Query> q = renderer_->createQuery(Query::QUERY_EVENT);
    ASSERT_TRUE(q);
    EXPECT_EQ(renderer_->getQueryCount(), 1u);
    EXPECT_TRUE(static_cast<QueryXBox*>(q.get())->hasDeviceQuery());
    // A type outside the known ones, such as 99, falls back to an event query.
    EXPECT_EQ(QueryXBox::typeOf(99), D3DQUERYTYPE_EVENT);
    EXPECT_EQ(QueryXBox::typeOf(Query::QUERY_TIMESTAMPFREQ), D3DQUERYTYPE_TIMESTAMPFREQ);

    ref_ptr<Query> counted(new CountedQuery(Query::QUERY_EVENT, device()));
    renderer_->addQuery(counted.get());
    counted = nullptr;
    EXPECT_EQ(renderProfilerG_deleted, 0) << "alive until the release queue runs";
    // Only q is counted now, although the dropped query still exists until the queue runs.
    EXPECT_EQ(renderer_->getQueryCount(), 1u);
    renderer_->processDeferredDeletes();
    EXPECT_EQ(renderProfilerG_deleted, 1);
    q = nullptr;
    renderer_->processDeferredDeletes();
    EXPECT_EQ(renderer_->getQueryCount(), 0u);
}

TEST(QueryWithoutRenderer, ADroppedQueryIsDeletedAtOnce) {
    // A renderer left over from another test would defer the deletion, and the count at the end
    // would still be 0.
    ASSERT_EQ(AbstractRenderer::getCurrentRenderer(), nullptr);
    renderProfilerG_deleted = 0;
    ref_ptr<Query> q(new CountedQuery(Query::QUERY_TIMESTAMP, nullptr));
    EXPECT_FALSE(q->getData(nullptr, 0)) << "no device query";
    q = nullptr;
    EXPECT_EQ(renderProfilerG_deleted, 1);
}

TEST_P(RenderProfilerTest, OneFrameInThirtyIsTimedAndAPassBegunTwiceCountsOnce) {
    ASSERT_TRUE(start());
    {
        RenderProfiler profiler;
        EXPECT_EQ(RenderProfiler::instance(), &profiler);
        profiler.createQueries();
        // Two queries for each pass and one more for the whole profiler.
        EXPECT_EQ(renderer_->getQueryCount(), 2u * RenderProfiler::PS_COUNT + 1);

        // Hidden: nothing is measured.
        profiler.endFrame(30);
        EXPECT_FALSE(profiler.isMeasuring());
        profiler.beginPass(RenderProfiler::PS_FULLFRAME);
        // A pass is at state 0 when idle, 1 once begun and 2 once ended. While hidden, a begin
        // leaves it at 0.
        EXPECT_EQ(profiler.passTiming(RenderProfiler::PS_FULLFRAME).state, 0);

        profiler.setVisible(true);
        // Being visible is not enough: 29 is no multiple of 30, so measuring starts only with the
        // next call.
        profiler.endFrame(29);
        EXPECT_FALSE(profiler.isMeasuring());
        profiler.endFrame(30);
        ASSERT_TRUE(profiler.isMeasuring());
        renderer_->beginScene();
        profiler.beginPass(RenderProfiler::PS_FULLFRAME);
        // The repeated begin must leave the pass at state 1, so that one end completes it.
        profiler.beginPass(RenderProfiler::PS_FULLFRAME);
        EXPECT_EQ(profiler.passTiming(RenderProfiler::PS_FULLFRAME).state, 1);
        // Left open on purpose, to see what becomes of a pass without an end.
        profiler.beginPass(RenderProfiler::PS_UI);
        renderer_->clearColor(0, 0, 0, 1);
        profiler.endPass(RenderProfiler::PS_FULLFRAME);
        EXPECT_EQ(profiler.passTiming(RenderProfiler::PS_FULLFRAME).state, 2);
        renderer_->endScene(true);
        profiler.setCpuFrameTime(16.0);
        for (unsigned frame = 31; frame < 60; ++frame) {
            profiler.endFrame(frame);
            EXPECT_FALSE(profiler.isMeasuring());
        }
        // By the next multiple of 30 the timed pass has its times filled in and is idle again.
        profiler.endFrame(60);
        const auto& full = profiler.passTiming(RenderProfiler::PS_FULLFRAME);
        EXPECT_EQ(full.state, 0);
        // Equality is allowed, as the work in between may be shorter than one tick of the GPU
        // clock.
        EXPECT_GE(full.endTime, full.beginTime);
        EXPECT_GE(full.beginTime, 0.0);
        // Begun, never ended: dropped.
        EXPECT_EQ(profiler.passTiming(RenderProfiler::PS_UI).state, 0);
        EXPECT_EQ(profiler.passTiming(RenderProfiler::PS_UI).endTime, 0.0);
    }
    // The inner scope has destroyed the profiler, which clears the instance. Its queries wait in
    // the release queue, so the list is checked only after that has run.
    EXPECT_EQ(RenderProfiler::instance(), nullptr);
    renderer_->processDeferredDeletes();
    EXPECT_EQ(renderer_->getQueryCount(), 0u);
}

TEST(RenderProfiler, NamesRingsAndTheNumbersShownForUnknownTimes) {
    EXPECT_STREQ(RenderProfiler::getPassName(0), "PS_FULLFRAME");
    EXPECT_STREQ(RenderProfiler::getPassName(10), "PS_UI");
    EXPECT_STREQ(RenderProfiler::getPassName(11), "PS_INVALID");
    EXPECT_STREQ(RenderProfiler::getPassName(-1), "PS_INVALID");
    // No frequency or no GPU frame: 0, not an infinity turned into an int.
    EXPECT_EQ(RenderProfiler::framesPerSecond(0.0), 0);
    // Infinity and NaN stand for times that could not be worked out, and converting either to int
    // would be undefined.
    EXPECT_EQ(RenderProfiler::framesPerSecond(1.0 / 0.0), 0);
    EXPECT_EQ(RenderProfiler::framesPerSecond(0.0 / 0.0), 0);
    EXPECT_EQ(RenderProfiler::framesPerSecond(1.0 / 60.0), 60);
    // 0.008 of 0.016 seconds is half the frame, so 50 percent. A frame time of 0 gives 0 and no
    // division.
    EXPECT_EQ(RenderProfiler::loadPercent(0.008, 0.016), 50);
    EXPECT_EQ(RenderProfiler::loadPercent(0.008, 0.0), 0);

    RenderProfiler profiler;
    // One pair more than the ring has slots: values 0 to 7 fill it, then 8 replaces the 0 in slot
    // 0. Slot 1 still holds 1 and is the next to be written.
    for (int i = 0; i < RenderProfiler::kRingSlots + 1; ++i) {
        profiler.beginSample(2, i);
        profiler.endSample(2);
    }
    const auto& ring = profiler.ring(2);
    EXPECT_EQ(ring.ringIndex, 1) << "the ninth pair went into the oldest slot";
    EXPECT_EQ(ring.value[0], 8);
    EXPECT_EQ(ring.value[1], 1);
    EXPECT_GE(ring.end[0], ring.start[0]);
    EXPECT_EQ(ring.firstThreadId, static_cast<uint32_t>(GetCurrentThreadId()));
    EXPECT_FALSE(ring.open);
    // Begun on another thread and never ended, so ring 4 keeps that thread's id and stays open.
    // The main thread is still running, so the two ids cannot be equal.
    std::thread([&] { profiler.beginSample(4, 7); }).join();
    EXPECT_NE(profiler.ring(4).firstThreadId, static_cast<uint32_t>(GetCurrentThreadId()));
    EXPECT_TRUE(profiler.ring(4).open);
    // Out-of-range rings are ignored.
    profiler.beginSample(5, 1);
    profiler.endSample(-1);
}
