/*
 * Compares the number of 2D lines in the renderer's recording batch before and after a chart from
 * the maker Korvane installs is fed values. The fixture brings up the renderer the chart draws
 * through and puts the earlier maker back afterwards.
 */
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <memory>

#include "Korvane/Korvane.h"
#include "Renderer/AbstractPrimitives.h"
#include "RendererDX9/RendererXBox.h"
#include "Vehicle/VehicleDebugChart.h"

namespace {
class VehicleDebugChartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Read first, because TearDown runs even when the assertion below fails and would then
        // install null over the earlier maker.
        previous_ = VehicleDebugChart::installedMaker();
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        renderer_ = std::make_unique<RendererXBox>();
        ASSERT_TRUE(renderer_->initialize(800, 600, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                          false, false, false));
    }
    void TearDown() override {
        VehicleDebugChart::installMaker(previous_);
        // Undone in the reverse order of SetUp: the renderer goes while the device kind is still
        // set.
        renderer_.reset();
        platform::d3d9::clearDeviceKind();
    }
    std::unique_ptr<RendererXBox> renderer_;

private:
    VehicleDebugChart::Maker previous_ = nullptr;
};
}  // namespace

TEST_F(VehicleDebugChartsTest, TheInstalledChartsDrawTheirCurvesAndLevelsOnAChartBoard) {
    Korvane::installVehicleDebugCharts();
    const VehicleDebugChart::Maker maker = VehicleDebugChart::installedMaker();
    ASSERT_NE(maker, nullptr);
    // Owned by the test body, so the chart is destroyed before TearDown releases the renderer.
    std::unique_ptr<VehicleDebugChart> chart = maker(10.0f, 600.0f, 800.0f, 400.0f, 100.0f);
    ASSERT_NE(chart, nullptr);
    AbstractPrimitives* primitives = renderer_->getPrimitivesRenderer();
    ASSERT_NE(primitives, nullptr);
    primitives->clearPrimitives();
    chart->advanceAndDraw(16.0f);
    // Baseline taken after one frame with nothing plotted.
    const size_t empty = primitives->recordingBatch().lines2D_.size();
    // One sample per frame, rising from 10 to 40 and falling to 25, while the level stays at 50.
    for (float v : {10.0f, 40.0f, 25.0f}) {
        chart->plot("rpm", v, 100.0f, RGBA_float(1.0f, 0.0f, 0.0f, 1.0f));
        chart->level("zone", 50.0f, 100.0f, RGBA_float(0.0f, 1.0f, 0.0f, 1.0f));
        chart->advanceAndDraw(16.0f);
    }
    // The fed board draws more than the empty one: its curve and its level line.
    EXPECT_GT(primitives->recordingBatch().lines2D_.size(), empty);
}
