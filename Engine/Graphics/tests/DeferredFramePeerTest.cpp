// The deferred frame's plain GL peer draws the engine's picture: one frame of
// each, drawn on the GPU device and on a context of the peer's own, compared
// as the deferred-frame benchmark compares them before timing.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../benchmarks/DeferredFramePair.h"

namespace {

constexpr int kWarmUpFrames = 1;
// The rows from the near boxes down: the floor under both point lights,
// where lights or fog landing mirrored or shifted show at once.
constexpr int kLitFloorFirstRow = 480;

std::vector<std::uint8_t> rowsFrom(const std::vector<std::uint8_t>& rgba, int firstRow) {
    const size_t offset = static_cast<size_t>(firstRow) * deferred_demo::kWidth * 4;
    if (rgba.size() < offset) return {};
    return std::vector<std::uint8_t>(rgba.begin() + static_cast<std::ptrdiff_t>(offset), rgba.end());
}

DeferredFramePair drawOrSkip(bool& skipped) {
    DeferredFramePair pair = DeferredFramePair::draw(kWarmUpFrames);
    skipped = pair.failure == DeferredFramePair::kNoDevice;
    return pair;
}

TEST(DeferredFramePeerTest, LitFloorAgreesWithTheEngine) {
    bool skipped = false;
    const DeferredFramePair pair = drawOrSkip(skipped);
    if (skipped) GTEST_SKIP() << pair.failure;
    ASSERT_TRUE(pair.failure.empty()) << pair.failure;
    const FrameAgreement floor = compareFrames(rowsFrom(pair.engine, kLitFloorFirstRow),
                                               rowsFrom(pair.peer, kLitFloorFirstRow), DeferredFramePair::kTolerance);
    EXPECT_TRUE(floor.within(DeferredFramePair::kAgreeingShare)) << floor.describe(DeferredFramePair::kTolerance);
}

}  // namespace
