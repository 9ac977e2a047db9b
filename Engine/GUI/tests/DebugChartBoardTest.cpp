// The debug chart board on a renderer of the software reference device: what
// its entries sample and the lines it hands the primitive batcher.
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <cmath>
#include <vector>

#include "Renderer/AbstractPrimitives.h"
#include "RendererDX9/RendererXBox.h"
#include "GUI/DebugChartBoard.h"

namespace {
// The renderer is made at this size and lines() converts back to pixels with it, so both must use
// the same numbers.
constexpr int kScreenWidth = 800, kScreenHeight = 600;
const RGBA_float kRed(1.0f, 0.0f, 0.0f, 1.0f);
const RGBA_float kBlue(0.0f, 0.0f, 1.0f, 1.0f);

class DebugChartBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The device kind has to be chosen before the renderer is made and initialized, since that
        // is when the device is created.
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        renderer_ = new RendererXBox();
        ASSERT_TRUE(renderer_->initialize(kScreenWidth, kScreenHeight, nullptr, false, 1024,
                                          AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false, false));
        ASSERT_NE(renderer_->getPrimitivesRenderer(), nullptr);
        // Starts each test with an empty batch, so that lines() returns only what the test itself
        // has drawn.
        renderer_->getPrimitivesRenderer()->clearPrimitives();
    }
    void TearDown() override {
        // The renderer goes while its device kind is still set; the kind is cleared afterwards so
        // it does not carry over into other tests.
        delete renderer_;
        platform::d3d9::clearDeviceKind();
    }
    // The recorded 2-D lines back in pixels.
    struct Line {
        float x0, y0, x1, y1;
        RGBA_float colour;
    };
    // Keeps the order in which the lines were recorded; the tests tell samples, level lines and
    // axes apart by their index in this list.
    std::vector<Line> lines() const {
        std::vector<Line> out;
        for (const auto& l : renderer_->getPrimitivesRenderer()->recordingBatch().lines2D_) {
            const auto pixel = [](const Point2D& p, float& x, float& y) {
                // Undoes the mapping to device coordinates: x from -1 to 1 becomes 0 to 800, and y
                // is flipped, so 1 is pixel row 0 and -1 is row 600.
                x = (p.x + 1.0f) * 0.5f * kScreenWidth;
                y = (1.0f - p.y) * 0.5f * kScreenHeight;
            };
            Line line;
            pixel(l.from, line.x0, line.y0);
            pixel(l.to, line.x1, line.y1);
            line.colour = l.colour;
            out.push_back(line);
        }
        return out;
    }
    RendererXBox* renderer_ = nullptr;
};

TEST_F(DebugChartBoardTest, AFedEntryIsMadeOnceAndSamplesOncePerInterval) {
    DebugChartBoard board(10, 600, 800, 400, 100);
    // 800 wide at a spacing of 1: 800 samples, one every 100 / 800.
    for (int frame = 0; frame < 3; ++frame) {
        // The name identifies the entry: the first call makes it, and later calls only hand it the
        // next value.
        board.manualAddUpdateEntry("rpm", 100.0f * static_cast<float>(frame + 1), 2300.0f, kRed,
                                   ChartEntry::SCALE_FIXED, 1.0f);
        // 0.125 is exactly one interval (100 / 800) and has an exact float value, so each update
        // takes one sample without rounding drift.
        board.update(0.125f);
    }
    ASSERT_EQ(board.getNumEntries(), 1u);
    auto* entry = dynamic_cast<IndexedChartEntry*>(board.getEntry(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getSampleCount(), 800u);
    // The first sample lands in slot 1, not slot 0, so three updates fill slots 1 to 3.
    EXPECT_EQ(entry->getFloat(1), 100.0f);
    EXPECT_EQ(entry->getFloat(2), 200.0f);
    EXPECT_EQ(entry->getFloat(3), 300.0f);
    EXPECT_EQ(entry->getScale(), 2300.0f);
    // A step many intervals long still takes one sample.
    board.manualAddUpdateEntry("rpm", 400.0f, 1.0f, kBlue, ChartEntry::SCALE_FIXED, 1.0f);
    // Ten time units are 80 intervals, yet only slot 4 is written and slot 5 keeps its zero.
    board.update(10.0f);
    EXPECT_EQ(entry->getFloat(4), 400.0f);
    EXPECT_EQ(entry->getFloat(5), 0.0f);
    EXPECT_EQ(entry->getScale(), 2300.0f) << "the scale counts only when the entry is made";
    // A fresh entry takes nothing before its first interval has passed.
    DebugChartBoard fresh(10, 600, 800, 400, 100);
    fresh.manualAddUpdateEntry("rpm", 500.0f, 1.0f, kBlue, ChartEntry::SCALE_FIXED, 1.0f);
    // 0.1 falls short of the 0.125 interval; the 0.03 added below brings the total to 0.13 and
    // triggers the first sample.
    fresh.update(0.1f);
    auto* waiting = dynamic_cast<IndexedChartEntry*>(fresh.getEntry(0));
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->getFloat(1), 0.0f);
    fresh.update(0.03f);
    EXPECT_EQ(waiting->getFloat(1), 500.0f);
}

TEST_F(DebugChartBoardTest, ALineKeepsTheScaleItWasMadeWithAndOtherKindsAreLeftAlone) {
    DebugChartBoard board(10, 600, 800, 400, 100);
    board.manualAddUpdateHorizontalLine("Zone0U", 60.0f, 100.0f, kRed);
    // Feeding the same name again moves the line to 70 and recolours it, but the scale of 5 is
    // ignored in favour of the 100 it was made with.
    board.manualAddUpdateHorizontalLine("Zone0U", 70.0f, 5.0f, kBlue);
    ASSERT_EQ(board.getNumEntries(), 1u);
    auto* lineEntry = dynamic_cast<HorizontalLineEntry*>(board.getEntry(0));
    ASSERT_NE(lineEntry, nullptr);
    EXPECT_EQ(lineEntry->getYValue(), 70.0f);
    EXPECT_EQ(lineEntry->getScale(), 100.0f);
    EXPECT_EQ(lineEntry->getColor().b, 1.0f);
    board.manualAddUpdateEntry("AngV", 1.0f, 100.0f, kRed, ChartEntry::SCALE_FIXED, 1.0f);
    // The name already belongs to a timed entry, so the call neither converts it nor adds a second
    // entry beside it.
    board.manualAddUpdateHorizontalLine("AngV", 30.0f, 100.0f, kRed);
    EXPECT_EQ(board.getNumEntries(), 2u) << "a timed entry of the name is not turned into a line";
}

TEST_F(DebugChartBoardTest, DrawingPlotsTheSamplesOldestFirstTheLinesAndTheAxes) {
    // The board's origin is its bottom left corner: it covers x from 10 to 410 and y from 500 up
    // to 300.
    DebugChartBoard board(10, 500, 400, 200, 4);
    // 400 wide at spacing 100: 4 samples, one a time unit.
    const float values[] = {10.0f, 20.0f, 30.0f, 40.0f, 50.0f};
    for (float v : values) {
        board.manualAddUpdateEntry("v", v, 100.0f, kRed, ChartEntry::SCALE_FIXED, 100.0f);
        board.update(1.0f);
    }
    board.manualAddUpdateHorizontalLine("level", 25.0f, 100.0f, kBlue);
    board.drawDebugCurves();
    const std::vector<Line> drawn = lines();
    // Four sample segments, then one level line, then two axes, in that order.
    ASSERT_EQ(drawn.size(), 4u + 1u + 2u);
    // The ring holds 20, 30, 40, 50 (the first sample was overwritten); the plot starts at the board's corner.
    const float expected[4] = {20.0f, 30.0f, 40.0f, 50.0f};
    // Each segment starts where the last one ended. The first runs from the corner to the oldest
    // sample, which also lies at x = 10, so it is a vertical stroke from 500 up to 460.
    float px = 10.0f, py = 500.0f;
    for (int i = 0; i < 4; ++i) {
        // The i-th of the 4 samples lies i quarters across the width, so the last one, 50, is at x
        // = 310 and y = 500 - 200 * 50 / 100 = 400.
        const float x = 10.0f + 400.0f * static_cast<float>(i) / 4.0f, y = 500.0f - 200.0f * expected[i] / 100.0f;
        EXPECT_NEAR(drawn[i].x0, px, 0.01f) << i;
        EXPECT_NEAR(drawn[i].y0, py, 0.01f) << i;
        EXPECT_NEAR(drawn[i].x1, x, 0.01f) << i;
        EXPECT_NEAR(drawn[i].y1, y, 0.01f) << i;
        EXPECT_EQ(drawn[i].colour.r, 1.0f);
        px = x;
        py = y;
    }
    // The level 25 on a scale of 100 is a quarter of the 200 pixel height: 500 - 50 = 450.
    EXPECT_NEAR(drawn[4].y0, 450.0f, 0.01f);
    EXPECT_NEAR(drawn[4].x1 - drawn[4].x0, 400.0f, 0.01f);
    EXPECT_EQ(drawn[4].colour.b, 1.0f);
    // The axes along the bottom and up the left edge.
    EXPECT_NEAR(drawn[5].x1, 410.0f, 0.01f);
    // The vertical axis ends one pixel below the board's top edge at 300.
    EXPECT_NEAR(drawn[6].y1, 301.0f, 0.01f);
}

TEST_F(DebugChartBoardTest, AnAutomaticEntryScalesToItsLargestReach) {
    DebugChartBoard board(0, 300, 100, 100, 1);
    // 100 wide at spacing 50 keeps two samples, so both -8 and 3 are still held when the board is
    // drawn.
    board.manualAddUpdateEntry("swing", -8.0f, 1.0f, kRed, ChartEntry::SCALE_AUTO, 50.0f);
    board.update(1.0f);
    board.manualAddUpdateEntry("swing", 3.0f, 1.0f, kRed, ChartEntry::SCALE_AUTO, 50.0f);
    board.update(1.0f);
    board.drawDebugCurves();
    // The reach is the largest absolute value, so -8 outweighs 3, and the scale of 1 given at
    // creation is replaced.
    EXPECT_EQ(board.getEntry(0)->getScale(), 8.0f);
    // A spacing wider than the board keeps no samples and draws only the axes.
    DebugChartBoard narrow(0, 300, 100, 100, 1);
    narrow.manualAddUpdateEntry("none", 1.0f, 1.0f, kRed, ChartEntry::SCALE_FIXED, 200.0f);
    narrow.update(5.0f);
    // The batch still holds the lines of the first board, which would be counted along with the
    // two axes.
    renderer_->getPrimitivesRenderer()->clearPrimitives();
    narrow.drawDebugCurves();
    EXPECT_EQ(lines().size(), 2u);
}

// The board's own scaling: every entry to the largest reach of them all, or each to its own, whatever their types.
TEST_F(DebugChartBoardTest, TheBoardScalesAllEntriesToOneScaleOrEachToItsOwn) {
    // The values fed are -8 and 2. A common scale gives both entries 8, separate scales give 8 and
    // 2, and no scaling leaves the 1 they were made with.
    const struct {
        DebugChartBoard::AutoScaleType type;
        float first, second;
    } cases[] = {{DebugChartBoard::AUTO_SCALE_COMMON, 8.0f, 8.0f},
                 {DebugChartBoard::AUTO_SCALE_EACH, 8.0f, 2.0f},
                 {DebugChartBoard::AUTO_SCALE_NONE, 1.0f, 1.0f}};
    for (const auto& c : cases) {
        DebugChartBoard board(0, 300, 100, 100, 1);
        board.setAutoScale(c.type);
        // Both entries are made with a fixed scale, so a changed scale can only come from the
        // board's own setting.
        board.manualAddUpdateEntry("big", -8.0f, 1.0f, kRed, ChartEntry::SCALE_FIXED, 50.0f);
        board.manualAddUpdateEntry("small", 2.0f, 1.0f, kBlue, ChartEntry::SCALE_FIXED, 50.0f);
        board.update(1.0f);
        // The scales are checked after drawing, with every entry already sampled.
        board.drawDebugCurves();
        EXPECT_EQ(board.getEntry(0)->getScale(), c.first) << c.type;
        EXPECT_EQ(board.getEntry(1)->getScale(), c.second) << c.type;
    }
}

TEST(PlotFunction2D, InterpolatesInScaledInputUnitsAndHoldsTheEnds) {
    // Three points, an input scale of 2 and an output scale of 10; the points themselves are set
    // unscaled.
    PlotFunction2D f(3, 2.0f, 10.0f);
    f.setPoint(0, 0.0f, 1.0f);
    f.setPoint(1, 1.0f, 3.0f);
    f.setPoint(2, 4.0f, 0.0f);
    struct Row {
        float x, expected;
    };
    // x scale 2: the input 0.5 lies at the point x = 1.
    const Row rows[] = {{-1.0f, 10.0f}, {0.0f, 10.0f}, {0.25f, 20.0f}, {0.5f, 30.0f},
                        {1.25f, 15.0f}, {2.0f, 0.0f},  {9.0f, 0.0f}};
    // Input 1.25 becomes x = 2.5, halfway between the points at 1 and 4, so y is 1.5 and the
    // result 15. Inputs of -1 and 9 lie outside the points and give the end values 10 and 0.
    for (const Row& row : rows) EXPECT_NEAR(f.interpolatePolyline(row.x), row.expected, 1e-5f) << row.x;
    EXPECT_FLOAT_EQ(PlotFunction2D().interpolatePolyline(3.0f), 0.0f) << "no points";
    PlotFunction2D grown;
    // Setting index 2 on an empty function grows it to three points; the skipped ones are zero.
    grown.setPoint(2, 5.0f, 6.0f);
    ASSERT_EQ(grown.getNumPoints(), 3u);
    EXPECT_FLOAT_EQ(grown.getPoints()[1].x, 0.0f);
}

TEST_F(DebugChartBoardTest, AFunctionCurveAndItsInputMarkerAreDrawnWhereTheFunctionSays) {
    DebugChartBoard board(10, 500, 400, 200, 10);
    PlotFunction2D f(3, 1.0f, 1.0f);
    f.setPoint(0, 0.0f, 0.0f);
    f.setPoint(1, 1.0f, 50.0f);
    f.setPoint(2, 2.0f, 100.0f);
    board.addFunction("curve", 2.0f, 100.0f, kBlue, &f);
    board.manualAddUpdateFunctionValue("input", 2.0f, 100.0f, kRed, &f, 0.5f);
    // Feeds the existing marker, so it moves from the input 0.5 to 1.0 and its value from 25 to
    // 50.
    board.manualAddUpdateFunctionValue("input", 2.0f, 100.0f, kRed, &f, 1.0f);
    // This name belongs to the curve, so no marker is made and the curve keeps its blue colour.
    board.manualAddUpdateFunctionValue("curve", 2.0f, 100.0f, kRed, &f, 1.5f);
    ASSERT_EQ(board.getNumEntries(), 2u) << "the marker is fed again; a curve under its name is left alone";
    EXPECT_FLOAT_EQ(board.getEntry(0)->getMaxValue(), 100.0f);
    EXPECT_FLOAT_EQ(board.getEntry(0)->getMinValue(), 50.0f) << "the first point is left out";
    EXPECT_FLOAT_EQ(board.getEntry(1)->getMaxValue(), 50.0f);
    board.drawDebugCurves();
    const std::vector<Line> drawn = lines();
    // Three points give two curve segments; the marker and the two axes follow.
    ASSERT_EQ(drawn.size(), 2u + 1u + 2u);
    EXPECT_NEAR(drawn[0].x0, 10.0f, 0.01f);
    EXPECT_NEAR(drawn[0].y0, 500.0f, 0.01f);
    // The point (1, 50) is halfway along the input range of 2 and half the scale of 100: x = 10 +
    // 200 = 210, y = 500 - 100 = 400.
    EXPECT_NEAR(drawn[0].x1, 210.0f, 0.01f);
    EXPECT_NEAR(drawn[0].y1, 400.0f, 0.01f);
    EXPECT_NEAR(drawn[1].x1, 410.0f, 0.01f);
    EXPECT_NEAR(drawn[1].y1, 300.0f, 0.01f);
    EXPECT_EQ(drawn[0].colour.b, 1.0f);
    // The marker: at the input 1.0, up to the function's 50.
    EXPECT_NEAR(drawn[2].x0, 210.0f, 0.01f);
    EXPECT_NEAR(drawn[2].x1, 210.0f, 0.01f);
    EXPECT_NEAR(drawn[2].y0, 500.0f, 0.01f);
    EXPECT_NEAR(drawn[2].y1, 400.0f, 0.01f);
    EXPECT_EQ(drawn[2].colour.r, 1.0f);
}

TEST_F(DebugChartBoardTest, AFunctionOfOnePointDrawsNothingAndReportsZero) {
    DebugChartBoard board(0, 300, 100, 100, 1);
    PlotFunction2D f(1, 1.0f, 1.0f);
    board.addFunction("one", 1.0f, 1.0f, kRed, &f);
    // With the first point left out of the range, nothing remains to measure, and the result is 0
    // rather than an untouched start value.
    EXPECT_FLOAT_EQ(board.getEntry(0)->getMaxValue(), 0.0f);
    EXPECT_FLOAT_EQ(board.getEntry(0)->getMinValue(), 0.0f);
    board.drawDebugCurves();
    EXPECT_EQ(lines().size(), 2u) << "only the axes";
}

}  // namespace
