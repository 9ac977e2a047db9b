// The performance display: an engine entity that, each frame, draws a column
// of labelled statistic bars (frame rate, scene, texture, memory and physics
// counts), optional charts of rendered triangles and particles, and a chart of
// the main loop's phase durations. It draws with the renderer's primitive
// batcher and chart boards; it has no movie and reads no file. The frame loop
// steps its mode 0 -> 1 -> 2 -> 0.
#pragma once

#include <string>
#include <vector>

#include "Kernel/RGBA_float.h"
#include "Scene/AbstractEntity.h"

class DebugChartBoard;

class PerformanceStatHUD : public AbstractEntity {
public:
    enum PerfHudMode { PERF_HUD_OFF = 0, PERF_HUD_STAT_BARS = 1, PERF_HUD_PHASE_CHART = 2 };
    // A colour rule: the bar's colour for the value divided by its threshold.
    using ColourRule = RGBA_float (*)(float);

    static inline PerformanceStatHUD* instance_ = nullptr;
    static PerformanceStatHUD* getInstance() { return instance_; }

    PerformanceStatHUD() { instance_ = this; }
    ENTITY_TYPE_OPERATIONS(PerformanceStatHUD)
    void Init(const char*) override {}
    void Render() override {}
    // All the work: nothing at all (no measurement either) in mode 0 or without a mesh scene.
    void FrameMove(const FrameContext& frame) override;

    PerfHudMode getHudRenderMode() const { return mode_; }
    void toggleHUDRendering() { mode_ = static_cast<PerfHudMode>((mode_ + 1) % 3); }
    void setDrawTriangleGraph(bool draw) { draw_triangle_graph_ = draw; }
    void setDrawParticleGraph(bool draw) { draw_particle_graph_ = draw; }

    // Red below 0.75, yellow below 0.95, green from there (the frame rate: 45 and 57 of 60).
    static RGBA_float higherIsBetter(float x);
    // Red above 1, yellow above 0.8, green up to 0.8.
    static RGBA_float lowerIsBetter(float x);
    static RGBA_float neutral(float x);

    // One bar as drawn: its label, its fill and threshold in whole percent of the maximum, the value's text (six
    // significant digits) and colour, and its row.
    struct StatBar {
        std::string label;
        float value = 0.0f;
        int fill_percent = 0;
        int threshold_percent = 0;
        std::string text;
        RGBA_float colour;
        int row = 0;
    };
    static StatBar makeStatBar(const std::string& label, float value, float threshold, float maximum, ColourRule rule);
    // The bars of the last frame in mode 1, in drawing order.
    const std::vector<StatBar>& getLastStatBars() const { return last_bars_; }
    // The last frame-rate value (1 before the first 0.1 s window closes).
    static double getFramesPerSecond();

    // The charts, made on first use and kept for the process, with their entries and samples.
    static DebugChartBoard& triangleChart();
    static DebugChartBoard& particleChart();
    static DebugChartBoard& phaseChart();
    // Forgets the frame-rate window and the charts' entries, as at the process's start (for tests).
    static void resetProcessState();

    // Rows are 50 pixels apart: the label at the top of the row, a 200 by 20 bar 16 pixels below it.
    static constexpr float kRowPixels = 50.0f;
    static constexpr float kBarWidth = 200.0f;
    static constexpr float kBarHeight = 20.0f;
    static constexpr unsigned kLabelSize = 10;
    static constexpr double kFrameRateWindowSeconds = 0.1;
    // The phase chart advances by this step every frame, not by the frame time.
    static constexpr float kPhaseChartStep = 0.0599988f;

protected:
    ~PerformanceStatHUD() override {
        if (instance_ == this) instance_ = nullptr;
    }

private:
    void measureFrameRate(double now, double& frameDelta);
    void drawStatBars();
    void drawStatBar(const std::string& label, float value, float threshold, float maximum, ColourRule rule);
    void drawTriangleChart(float frameTimeMs);
    void drawParticleChart(float frameTimeMs);
    void drawPhaseChart(double frameDelta, float frameTimeMs);

    int row_ = 0;
    PerfHudMode mode_ = PERF_HUD_OFF;
    bool draw_triangle_graph_ = false;
    bool draw_particle_graph_ = false;
    int last_triangles_ = 0;
    std::vector<StatBar> last_bars_;
};
