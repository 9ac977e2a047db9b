/*
 * Measures the frame rate and draws the statistic bars and charts that the current mode asks for.
 * FrameMove drives it all: it measures first, then draws the bars, which also store the triangle
 * count that the triangle chart plots next, and last resets the texture counters the bars have
 * read. The frame-rate window and the charts are statics shared by the whole process, while the
 * mode, the row counter and the recorded bars belong to the object.
 */
#include "GUI/PerformanceStatHUD.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <memory>
#include <sstream>

#include "Asset/ms3d/M3DScene.h"
#include "Graphics/DecalObject.h"
#include "GUI/DebugChartBoard.h"
#include "GUI/GuiHost.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Physic/PhysicEngine.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/ManagedTexture2.h"
#include "PxPhysics.h"
#include "PxScene.h"

namespace {
constexpr double kBytesPerMegabyte = 1048576.0;
const RGBA_float kRed(1.0f, 0.5f, 0.5f, 1.0f);
const RGBA_float kYellow(1.0f, 1.0f, 0.5f, 1.0f);
const RGBA_float kGreen(0.5f, 1.0f, 0.5f, 1.0f);
const RGBA_float kGrey(0.5f, 0.5f, 0.5f, 1.0f);
const RGBA_float kShadow(0.0f, 0.0f, 0.0f, 1.0f);
const RGBA_float kLabel(0.85f, 0.85f, 0.85f, 1.0f);
// Full height stands for 2,000,000 triangles; the red line for 1,000,000.
constexpr float kTriangleScale = 5e-7f;
constexpr float kSampleSpacing = 3.0f;
constexpr float kChartSpan = 10.0f;

// The frame-rate window, kept for the process as the charts are.
struct FrameRateWindow {
    // False until the first measurement, which sets both times to now; the first delta is then 0
    // and not the clock's whole reading.
    bool started = false;
    double window_start = 0.0;
    double previous = 0.0;
    // Counts the frame that opened the window but not the one that closes it, so it equals the
    // number of frame intervals in the window.
    int frames = 0;
    double fps = 1.0;
};
FrameRateWindow& frameRate() {
    static FrameRateWindow window;
    return window;
}

// The index must be 0, 1 or 2 and is not checked. The slot itself is returned, so that chart() can
// fill it and resetProcessState() can empty it.
std::unique_ptr<DebugChartBoard>& chartSlot(int which) {
    static std::unique_ptr<DebugChartBoard> charts[3];
    return charts[which];
}

// Position and size matter only on the call that builds the board; later calls with the same index
// return the existing board and ignore them until the slot is emptied.
DebugChartBoard& chart(int which, float x, float y, float width, float height) {
    std::unique_ptr<DebugChartBoard>& slot = chartSlot(which);
    if (!slot) slot = std::make_unique<DebugChartBoard>(x, y, width, height, kChartSpan);
    return *slot;
}

// The classic locale keeps the decimal point and leaves out digit grouping whatever the global
// locale is. The stream's default precision turns 1234567 into 1.23457e+06.
std::string valueText(float value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// What the bars read of the physics scene, once a frame.
struct PhysicsCounts {
    int static_bodies = 0, dynamic_bodies = 0, awake_bodies = 0, collisions = 0;
};

// Returns false and leaves counts alone when there is no physics scene. The collisions are added
// to what counts already holds, so the caller passes a fresh struct.
bool readPhysics(PhysicsCounts& counts) {
    const physx::PxScene* scene = PhysicEngine::getScene();
    if (!scene) return false;
    physx::PxSimulationStatistics stats;
    scene->getSimulationStatistics(stats);
    counts.static_bodies = static_cast<int>(stats.nbStaticBodies);
    counts.dynamic_bodies = static_cast<int>(stats.nbDynamicBodies);
    counts.awake_bodies = static_cast<int>(stats.nbActiveDynamicBodies);
    // Discrete contact pairs by the pair of geometry types: the upper triangle of the table with its diagonal.
    for (int a = 0; a < physx::PxGeometryType::eGEOMETRY_COUNT; ++a)
        for (int b = a; b < physx::PxGeometryType::eGEOMETRY_COUNT; ++b)
            counts.collisions += static_cast<int>(stats.nbDiscreteContactPairs[a][b]);
    return true;
}
}  // namespace

RGBA_float PerformanceStatHUD::higherIsBetter(float x) {
    if (x < 0.75f) return kRed;
    if (x < 0.95f) return kYellow;
    return kGreen;
}

RGBA_float PerformanceStatHUD::lowerIsBetter(float x) {
    if (x > 1.0f) return kRed;
    if (x > 0.8f) return kYellow;
    return kGreen;
}

// Takes the ratio only to fit the ColourRule signature, so makeStatBar can call it like the other
// rules.
RGBA_float PerformanceStatHUD::neutral(float) { return kGrey; }

// Works out a bar without drawing it; the row stays 0 for drawStatBar to fill in. For a frame rate
// of 45 with threshold 60 and maximum 100, the fill is 45, the threshold mark 60, and the ratio
// 0.75 makes higherIsBetter give yellow.
PerformanceStatHUD::StatBar PerformanceStatHUD::makeStatBar(const std::string& label, float value, float threshold,
                                                            float maximum, ColourRule rule) {
    StatBar bar;
    bar.label = label;
    bar.value = value;
    // The result is cut toward zero and is not limited to 0..100: a value of 120 with a maximum of
    // 100 gives 120.
    const auto percent = [](float part, float whole) {
        const double p = static_cast<double>(part) / static_cast<double>(whole) * 100.0;
        // A value beyond int's range (or none at all) fills the bar or leaves it empty.
        if (!std::isfinite(p)) return p > 0.0 ? 100 : 0;
        // The clamp must come before the cast, because converting a double outside int's range is
        // undefined behaviour.
        return static_cast<int>(std::clamp(p, -1e9, 1e9));
    };
    bar.fill_percent = percent(value, maximum);
    bar.threshold_percent = percent(threshold, maximum);
    bar.text = valueText(value);
    // The colour follows the threshold while the fill follows the maximum: 1100 with threshold
    // 1000 and maximum 2000 fills 55 percent, yet under lowerIsBetter it is red.
    bar.colour = rule(value / threshold);
    return bar;
}

double PerformanceStatHUD::getFramesPerSecond() { return frameRate().fps; }

// Each accessor needs an index of its own; two with the same index would share one board, placed
// and sized by whichever was called first.
DebugChartBoard& PerformanceStatHUD::triangleChart() { return chart(0, 900.0f, 450.0f, 200.0f, 100.0f); }
DebugChartBoard& PerformanceStatHUD::particleChart() { return chart(1, 900.0f, 600.0f, 200.0f, 100.0f); }
DebugChartBoard& PerformanceStatHUD::phaseChart() { return chart(2, 700.0f, 300.0f, 400.0f, 280.0f); }

// Destroys the boards, so references taken earlier from the chart accessors must not be used
// afterwards. The next accessor call builds an empty board.
void PerformanceStatHUD::resetProcessState() {
    frameRate() = FrameRateWindow();
    for (int i = 0; i < 3; ++i) chartSlot(i).reset();
}

// Averages over windows instead of single frames. With calls at 0, 30, 60, 90 and 120 ms, the last
// one closes the window with 4 frames in 0.12 s, about 33.3 frames per second; until the next
// window closes, that value stands.
void PerformanceStatHUD::measureFrameRate(double now, double& frameDelta) {
    FrameRateWindow& window = frameRate();
    if (!window.started) {
        window.started = true;
        window.window_start = window.previous = now;
    }
    // Time since the last measured call, not since the last frame: no call is made in mode 0, so
    // the first delta after it covers the whole pause.
    frameDelta = now - window.previous;
    // The comparison also keeps the divisor below above 0.1 s, so it cannot be zero.
    if (now - window.window_start > kFrameRateWindowSeconds) {
        window.fps = static_cast<double>(window.frames) / (now - window.window_start);
        window.frames = 0;
        window.window_start = now;
    }
    // The current frame counts in the next window.
    ++window.frames;
    window.previous = now;
}

void PerformanceStatHUD::FrameMove(const FrameContext& frame) {
    M3DScene* scene = M3DScene::getInstance();
    if (mode_ == PERF_HUD_OFF || !scene) return;
    double frameDelta = 0.0;
    // Comes before any drawing, so a window that closes in this frame already shows in this
    // frame's bar, and the phase chart gets its delta.
    measureFrameRate(gui_host::clockNow(), frameDelta);
    if (mode_ == PERF_HUD_STAT_BARS) {
        drawStatBars();
        if (draw_triangle_graph_) drawTriangleChart(frame.time_step_ms);
    }
    // Not tied to the bars: the particle chart is drawn in both visible modes, the triangle chart
    // only in mode 1.
    if (draw_particle_graph_) drawParticleChart(frame.time_step_ms);
    if (mode_ == PERF_HUD_PHASE_CHART) drawPhaseChart(frameDelta, frame.time_step_ms);
    // Counted afresh by the next frame's texture binds.
    ManagedTexture2::resetUsedTextureStatistics();
}

void PerformanceStatHUD::drawStatBars() {
    // Both start over each frame; otherwise the column would move further down with every frame
    // and last_bars_ would keep growing.
    row_ = 0;
    last_bars_.clear();
    M3DScene* scene = M3DScene::getInstance();
    int instances = 0, meshes = 0, bases = 0, lastCount = 0, triangles = 0, bytes = 0;
    scene->calculatePerformanceStats(instances, meshes, bases, lastCount, triangles, bytes);
    last_triangles_ = triangles;
    const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const double video = renderer ? const_cast<AbstractRenderer*>(renderer)->getUsedVideoMemory() : 0u;
    const auto megabytes = [](double b) { return static_cast<float>(b / kBytesPerMegabyte); };

    // Rounded down before it is judged: 44.9 counts as 44, and 44/60 is about 0.73, red, while 45
    // gives 0.75 and yellow.
    drawStatBar("Frames per Second:", static_cast<float>(std::floor(frameRate().fps)), 60, 100, higherIsBetter);
    drawStatBar("Static Objects:", static_cast<float>(scene->getStaticInstances().size()), 7000, 10000, neutral);
    drawStatBar("Dynamic Objects:", static_cast<float>(scene->getDynamicInstances().size()), 1000, 1500, lowerIsBetter);
    drawStatBar("Rendered Instances:", static_cast<float>(instances), 1000, 2000, lowerIsBetter);
    drawStatBar("Rendered Meshes:", static_cast<float>(meshes), 1200, 2000, lowerIsBetter);
    // Shown in thousands: 1,300,000 triangles read 1300, which fills 65 percent of 2000 and is red
    // for being over 1200.
    drawStatBar("Rendered K Triangles:", static_cast<float>(triangles) * 0.001f, 1200, 2000, lowerIsBetter);
    drawStatBar("Geo Memory:", megabytes(bytes), 16, 32, lowerIsBetter);
    drawStatBar("Loaded Textures:", static_cast<float>(ManagedTexture2::getLiveCount()), 800, 1600, neutral);
    drawStatBar("Used Textures:", static_cast<float>(ManagedTexture2::getUsedTextureCount()), 250, 500, lowerIsBetter);
    drawStatBar("Texture Memory:", megabytes(ManagedTexture2::getUsedTextureMemory()), 128, 256, lowerIsBetter);
    drawStatBar("Decal Memory:", megabytes(static_cast<double>(DecalObject::num_bytes_alloced_)), 40, 64,
                lowerIsBetter);
    // Rounded up to whole megabytes, so any use above zero shows as at least 1.
    drawStatBar("Video Memory:", static_cast<float>(std::ceil(video / kBytesPerMegabyte)), 1024, 2048, lowerIsBetter);
    PhysicsCounts physics;
    // The physics rows come last, so without a physics scene the list just ends here and the rows
    // above keep their places.
    if (!readPhysics(physics)) return;
    drawStatBar("Physic Static Bodies:", static_cast<float>(physics.static_bodies), 7000, 10000, lowerIsBetter);
    // The maximum is 3048, not 3000, as the display has always had it.
    drawStatBar("Physic Dynamic Bodies:", static_cast<float>(physics.dynamic_bodies), 2000, 3048, lowerIsBetter);
    drawStatBar("Physic Dynamic Bodies Awake:", static_cast<float>(physics.awake_bodies), 150, 200, lowerIsBetter);
    drawStatBar("Physic Collisions:", static_cast<float>(physics.collisions), 1024, 2048, neutral);
}

// The bar is recorded and the row counted even without a renderer to draw on, so getLastStatBars()
// gives the same list either way.
void PerformanceStatHUD::drawStatBar(const std::string& label, float value, float threshold, float maximum,
                                     ColourRule rule) {
    StatBar bar = makeStatBar(label, value, threshold, maximum, rule);
    bar.row = row_;
    // Row 2 starts at 100, which puts its label at 154 and its bar at 170.
    const float top = kRowPixels * static_cast<float>(row_);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr) {
        // The shadow is drawn first, one pixel right and down, so that the light label lies over
        // it.
        primitives->drawText2D(6.0f, top + 55.0f, kLabelSize, kShadow, label, std::string());
        primitives->drawText2D(5.0f, top + 54.0f, kLabelSize, kLabel, label, std::string());
        primitives->drawProgressBar(5.0f, top + 70.0f, kBarWidth, kBarHeight, bar.fill_percent, bar.threshold_percent,
                                    bar.text, kShadow, bar.colour);
    }
    // The bar is moved away here, so it must not be read after this line.
    last_bars_.push_back(std::move(bar));
    ++row_;
}

void PerformanceStatHUD::drawTriangleChart(float frameTimeMs) {
    DebugChartBoard& board = triangleChart();
    // The red million-triangle line goes in once, with the chart's first entry.
    if (board.getNumEntries() == 0)
        board.manualAddUpdateHorizontalLine("", 0.5f, 1.0f, RGBA_float(0.8f, 0.0f, 0.0f, 1.0f));
    // A count of 1,500,000 gives 0.75, halfway between the red line at 0.5 and the full height of
    // 1.
    board.manualAddUpdateEntry("K Triangles", static_cast<float>(last_triangles_) * kTriangleScale, 1.0f,
                               RGBA_float(0.8f, 0.8f, 0.8f, 1.0f), ChartEntry::SCALE_FIXED, kSampleSpacing);
    board.update(frameTimeMs);
    board.drawDebugCurves();
}

void PerformanceStatHUD::drawParticleChart(float frameTimeMs) {
    DebugChartBoard& board = particleChart();
    // Without a particle engine the three curves are fed zeros instead of being skipped, so the
    // chart still advances.
    const ParticleSystemEngine* particles = ParticleSystemEngine::getInstance();
    const float active = particles ? static_cast<float>(particles->getNumActiveParticles()) : 0.0f;
    const float rendered = particles ? static_cast<float>(particles->getNumRenderedParticles()) : 0.0f;
    const float emitted = particles ? static_cast<float>(particles->getNumEmittedParticles()) : 0.0f;
    // The factors make 5000 active or rendered particles, or 500 emitted ones, reach the value 1.
    board.manualAddUpdateEntry("Active Particles", active * 2e-4f, 1.0f, RGBA_float(1, 0, 0, 1),
                               ChartEntry::SCALE_FIXED, kSampleSpacing);
    board.manualAddUpdateEntry("Rendered Particles", rendered * 2e-4f, 1.0f, RGBA_float(0, 1, 0, 1),
                               ChartEntry::SCALE_FIXED, kSampleSpacing);
    board.manualAddUpdateEntry("Emitted Particles", emitted * 0.002f, 1.0f, RGBA_float(0, 0, 1, 1),
                               ChartEntry::SCALE_FIXED, kSampleSpacing);
    board.update(frameTimeMs);
    board.drawDebugCurves();
}

// Plots durations in seconds. The first two entries differ in source: one is the clock time
// between measurements, the other the frame context's step, converted from milliseconds, so 16 ms
// becomes 0.016.
void PerformanceStatHUD::drawPhaseChart(double frameDelta, float frameTimeMs) {
    DebugChartBoard& board = phaseChart();
    // Set on every call, so a board newly built after resetProcessState() has it too.
    board.setAutoScale(DebugChartBoard::AUTO_SCALE_COMMON);
    const auto measure = [](const char* phase) { return gui_host::performanceMeasure(phase); };
    const struct {
        const char* name;
        float seconds;
        RGBA_float colour;
    } entries[] = {
        {"Frame", static_cast<float>(frameDelta), RGBA_float(0, 1, 0, 1)},
        {"Frame Step", frameTimeMs * 0.001f, RGBA_float(0, 1, 0, 0.2f)},
        {"FetchPhysic", measure("FetchPhysic"), RGBA_float(0, 0, 0, 1)},
        {"FrameMove", measure("FrameMove"), RGBA_float(0, 1, 1, 1)},
        {"SimulatePhysic", measure("SimulatePhysic"), RGBA_float(1, 0, 0, 1)},
        {"FrameMoveNoPhysic", measure("FrameMoveNoPhysic"), RGBA_float(0, 0, 1, 1)},
        {"Render", measure("Render"), RGBA_float(1, 1, 0, 1)},
    };
    for (const auto& e : entries)
        board.manualAddUpdateEntry(e.name, e.seconds, 1.0f, e.colour, ChartEntry::SCALE_FIXED, kSampleSpacing);
    board.update(kPhaseChartStep);
    board.drawDebugCurves();
}
