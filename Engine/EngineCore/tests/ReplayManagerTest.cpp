/*
 * Checks a replay store that keeps time-stamped chunks in one queue per integer id and answers a
 * query for a time by having the stored chunks blend themselves. The test chunk records the factor
 * and neighbours it was handed, so a test can check how a value was chosen as well as the value.
 * Each test builds its own manager and queues samples with stamps that never fall. Chunks pass to
 * the manager as raw pointers and live by reference count, so a pointer kept here is good only
 * while a queue or ref_ptr holds the chunk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineCore/ReplayManager.h"

namespace {
// A sample of one float that blends linearly (mode 0), by the inner pair
// (mode 1) or steps (modes 2, 3); other modes are passed through.
class ValueChunk : public ReplayDataChunk {
public:
    ValueChunk(float time, float value, int mode = INTERPOLATE_TWO)
        : ReplayDataChunk(time), value_(value), mode_(mode) {}
    // The manager calls this on the earlier chunk of the pair, so that is where a test finds
    // last_factor_. The result gets stamp 0, so only its value means anything.
    ref_ptr<ReplayDataChunk> interpolateTwo(float factor, ReplayDataChunk* earlier, ReplayDataChunk* later) override {
        last_factor_ = factor;
        float a = static_cast<ValueChunk*>(earlier)->value_, b = static_cast<ValueChunk*>(later)->value_;
        return new ValueChunk(0.0f, a + (b - a) * factor, mode_);
    }
    // Keeps the four neighbours for the test, then blends the inner pair alone, which also sets
    // last_factor_ on this chunk.
    ref_ptr<ReplayDataChunk> interpolateFour(float factor, ReplayDataChunk* first, ReplayDataChunk* earlier,
                                             ReplayDataChunk* later, ReplayDataChunk* last) override {
        four_ = {first, earlier, later, last};
        return interpolateTwo(factor, earlier, later);
    }
    int getInterpolationMode() const override { return mode_; }
    float value_;
    int mode_;
    // NaN equals nothing, so a check against 0 fails if no blend ever ran.
    float last_factor_ = NAN;
    std::vector<ReplayDataChunk*> four_;
};

float valueOf(const ref_ptr<ReplayDataChunk>& chunk) { return static_cast<ValueChunk*>(chunk.get())->value_; }

// A missing queue and an empty one both give an empty list; tests that must tell them apart ask
// getQueue for null.
std::vector<float> stamps(const ReplayManager& manager, int id) {
    std::vector<float> out;
    if (const auto* queue = manager.getQueue(id)) {
        for (const auto& chunk : *queue) out.push_back(chunk->getTimeStamp());
    }
    return out;
}
}  // namespace

TEST(ReplayManager, IdentifiersStartAtOneAndAreNotReused) {
    ReplayManager manager;
    EXPECT_EQ(manager.registerID("car"), 1);
    EXPECT_EQ(manager.registerID("car"), -1);
    EXPECT_EQ(manager.registerID("turret"), 2);
    EXPECT_EQ(manager.getID("turret"), 2);
    EXPECT_EQ(manager.getID("nothing"), -1);
    EXPECT_EQ(manager.getNameFromID(1), "car");
    EXPECT_EQ(manager.getNameFromID(7), "");
    // Gives id 1 a queue, so that the null further down shows unregistering removed it.
    manager.queueReplayData(new ValueChunk(0, 1), 1);
    manager.unregisterID("car");
    EXPECT_EQ(manager.getID("car"), -1);
    EXPECT_EQ(manager.getQueue(1), nullptr);
    EXPECT_EQ(manager.registerID("car"), 3);
    manager.unregisterID(2);
    EXPECT_EQ(manager.getNameFromID(2), "");
}

TEST(ReplayManager, BlendsBetweenTheSurroundingSamples) {
    ReplayManager manager;
    int id = manager.registerID("car");
    manager.queueReplayData(new ValueChunk(0, 0), id);
    manager.queueReplayData(new ValueChunk(10, 100), id);
    manager.queueReplayData(new ValueChunk(20, 300), id);
    // Factor (5 - 0) / (10 - 0) = 0.5 gives 50; at 15 the second pair gives 100 + 200 * 0.5 = 200.
    EXPECT_FLOAT_EQ(valueOf(manager.getReplayData(5, id)), 50.0f);
    EXPECT_FLOAT_EQ(valueOf(manager.getReplayData(15, id)), 200.0f);
    // Before the first stamp the first pair is extrapolated backwards (negative factor).
    EXPECT_FLOAT_EQ(valueOf(manager.getReplayData(-5, id)), -50.0f);
    EXPECT_FALSE(manager.getReplayData(5, id + 1));
}

TEST(ReplayManager, EqualStampsGiveFactorZero) {
    ReplayManager manager;
    ValueChunk* first = new ValueChunk(3, 7);
    manager.queueReplayData(first, 1);
    // One chunk blends with itself; the division has no finite value, so the factor is 0.
    EXPECT_FLOAT_EQ(valueOf(manager.getReplayData(9, 1)), 7.0f);
    EXPECT_EQ(first->last_factor_, 0.0f);
    ValueChunk* twin = new ValueChunk(3, 9);
    manager.queueReplayData(twin, 2);
    manager.queueReplayData(new ValueChunk(3, 11), 2);
    // Both stamps are 3, so the factor would be 0 / 0; with 0 the earlier value, 9, comes back
    // unblended.
    ref_ptr<ReplayDataChunk> atTwin = manager.getReplayData(3, 2);
    EXPECT_EQ(twin->last_factor_, 0.0f);
    EXPECT_FLOAT_EQ(valueOf(atTwin), 9.0f);
    // After the last stamp the last chunk is both ends.
    manager.queueReplayData(new ValueChunk(8, 20), 2);
    EXPECT_FLOAT_EQ(valueOf(manager.getReplayData(50, 2)), 20.0f);
}

TEST(ReplayManager, ModesPickTheRightChunks) {
    struct Case {
        int mode;
        float expected;
    } cases[] = {{ReplayDataChunk::INTERPOLATE_FOUR, 150.0f},
                 {ReplayDataChunk::STEP_PREVIOUS, 100.0f},
                 {ReplayDataChunk::STEP_NEXT, 200.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ReplayManager manager;
        ValueChunk* chunks[] = {new ValueChunk(0, 0, c.mode), new ValueChunk(10, 100, c.mode),
                                new ValueChunk(20, 200, c.mode), new ValueChunk(30, 300, c.mode)};
        for (ValueChunk* chunk : chunks) manager.queueReplayData(chunk, 1);
        // Time 15 lies midway between the chunks at 10 and 20: the blend gives 150, the steps give
        // one neighbour's value unchanged.
        EXPECT_FLOAT_EQ(valueOf(manager.getReplayData(15, 1)), c.expected);
        if (c.mode == ReplayDataChunk::INTERPOLATE_FOUR) {
            EXPECT_EQ(chunks[0]->four_, (std::vector<ReplayDataChunk*>{chunks[0], chunks[1], chunks[2], chunks[3]}));
        }
    }
    ReplayManager manager;
    // Mode 9 is none of the known modes, so the result is null even though a chunk sits at the
    // very time asked for.
    manager.queueReplayData(new ValueChunk(0, 0, 9), 1);
    EXPECT_FALSE(manager.getReplayData(0, 1));
}

TEST(ReplayManager, MaximumLengthDropsTheOldestSamples) {
    ReplayManager manager;
    manager.setMaxReplayLength(10);
    for (float t : {0.0f, 5.0f, 10.0f}) manager.queueReplayData(new ValueChunk(t, t), 1);
    EXPECT_EQ(stamps(manager, 1), (std::vector<float>{0, 5, 10}));  // a span equal to the length stays
    // The span 12 - 0 exceeds 10, so stamp 0 goes; 12 - 5 = 7 fits.
    manager.queueReplayData(new ValueChunk(12, 12), 1);
    EXPECT_EQ(stamps(manager, 1), (std::vector<float>{5, 10, 12}));
    // A new length trims queues already filled, without waiting for a sample, and the newest chunk
    // survives even length 0.
    manager.setMaxReplayLength(0);
    EXPECT_EQ(stamps(manager, 1), (std::vector<float>{12}));
}

TEST(ReplayManager, ClearingKeepsOnlyEarlierSamples) {
    ReplayManager manager;
    for (float t : {0.0f, 5.0f, 10.0f}) manager.queueReplayData(new ValueChunk(t, t), 1);
    // The bound itself is cleared too: 5 and 10 go, 0 stays.
    manager.clearReplayData(1, 5);
    EXPECT_EQ(stamps(manager, 1), (std::vector<float>{0}));
    manager.clearReplayData(1, 100);
    EXPECT_EQ(stamps(manager, 1), (std::vector<float>{0}));
    manager.clearReplayData(1, 0);
    EXPECT_EQ(manager.getQueue(1), nullptr);
}

TEST(ReplayManager, CopiesShareTheChunks) {
    ReplayManager manager;
    manager.registerID("car");
    ValueChunk* chunk = new ValueChunk(1, 1);
    manager.queueReplayData(chunk, 1);
    ReplayManager copy(manager);
    // One reference for each manager's queue; the raw pointer held here counts for nothing.
    EXPECT_EQ(chunk->referenceCount(), 2);
    EXPECT_EQ(copy.getID("car"), 1);
    // The id counter is copied along with the names, so the copy goes on at 2.
    EXPECT_EQ(copy.registerID("next"), 2);
    // The queues are separate although the chunks are shared, so emptying the copy leaves the
    // original's chunk alive.
    copy.clearReplayData(1, 0);
    EXPECT_EQ(stamps(manager, 1), (std::vector<float>{1}));
}
