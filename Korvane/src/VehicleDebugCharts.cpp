// The cars' debug charts on the GUI's chart boards.
#include <memory>

#include "GUI/DebugChartBoard.h"
#include "Korvane/Korvane.h"
#include "Vehicle/VehicleDebugChart.h"

namespace {
// One sample a frame, each curve on the fixed scale the display gives.
constexpr float kSampleSpacing = 1.0f;

// Adapts the vehicle code's chart interface to a board held by value, so the board lives exactly
// as long as its chart.
class BoardChart : public VehicleDebugChart {
public:
    BoardChart(float x, float y, float width, float height, float timeSpan) : board_(x, y, width, height, timeSpan) {}
    void plot(const std::string& name, float value, float range, const RGBA_float& colour) override {
        board_.manualAddUpdateEntry(name, value, range, colour, ChartEntry::SCALE_FIXED, kSampleSpacing);
    }
    // A level is a horizontal line across the board, so unlike plot it passes no sample spacing.
    void level(const std::string& name, float value, float range, const RGBA_float& colour) override {
        board_.manualAddUpdateHorizontalLine(name, value, range, colour);
    }
    void advanceAndDraw(float frameTimeMs) override {
        board_.update(frameTimeMs);
        board_.drawDebugCurves();
    }

private:
    DebugChartBoard board_;
};

std::unique_ptr<VehicleDebugChart> makeBoardChart(float x, float y, float width, float height, float timeSpan) {
    return std::make_unique<BoardChart>(x, y, width, height, timeSpan);
}
}  // namespace

// Installs a function rather than a chart: a board is built only when the maker is called, and the
// caller then owns it through the unique_ptr.
void Korvane::installVehicleDebugCharts() { VehicleDebugChart::installMaker(&makeBoardChart); }
