// The performance display: its mode, its colour rules and bars, the
// frame-rate window, and which charts each mode feeds.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Asset/ms3d/M3DScene.h"
#include "GUI/DebugChartBoard.h"
#include "GUI/GuiHost.h"
#include "GUI/PerformanceStatHUD.h"

namespace {
// Drives the performance display frame by frame with a clock the test sets, then reads back its
// bars, its frame rate and its charts. The frame rate, the charts and the current instance are
// reached through static calls and outlive a single display, so the fixture resets them around
// each test. A test picks a mode with modeTo, creates a mesh scene when bars are wanted, and calls
// frame, which moves the clock before the display runs. Colours are compared exactly, channel by
// channel, because the rules return fixed values.
bool sameColour(const RGBA_float& a, const RGBA_float& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
const RGBA_float kPerformanceStatHUDRed(1.0f, 0.5f, 0.5f, 1.0f);
const RGBA_float kYellow(1.0f, 1.0f, 0.5f, 1.0f);
const RGBA_float kGreen(0.5f, 1.0f, 0.5f, 1.0f);
const RGBA_float kGrey(0.5f, 0.5f, 0.5f, 1.0f);

// A host with a clock the test moves and the phases' last durations.
class ClockHost final : public GuiHost {
public:
    MessageEngine* getMessageEngine() const override { return nullptr; }
    InputEngine* getInputEngine() const override { return nullptr; }
    float movieFrameTimeMs() const override { return 0.0f; }
    bool isFullscreen() const override { return false; }
    double clockNow() const override { return now; }
    // A phase nobody has measured reads as 0, so a test enters only the phases it cares about.
    float performanceMeasure(const std::string& phase) const override {
        const auto found = measures.find(phase);
        return found == measures.end() ? 0.0f : found->second;
    }
    // The clock starts away from zero, so a window start wrongly left at 0 would show up as a very
    // long first window.
    double now = 50.0;
    std::map<std::string, float> measures;
};

class PerformanceStatHUDTest : public ::testing::Test {
protected:
    // The static state is cleared and the host installed before the display is constructed, so its
    // constructor already meets both in their test form.
    void SetUp() override {
        PerformanceStatHUD::resetProcessState();
        GuiHost::install(&host_);
        hud_ = new PerformanceStatHUD();
    }
    // The display and the scene are let go while the host is still installed, since the host
    // pointer refers to a member of this fixture. The last reset keeps charts and frame rate from
    // leaking into the next test.
    void TearDown() override {
        hud_ = nullptr;
        scene_ = nullptr;
        GuiHost::install(nullptr);
        PerformanceStatHUD::resetProcessState();
    }
    // Toggling is the only way used here to change the mode. The loop ends because the modes form
    // a cycle; a mode outside that cycle would make it run forever.
    void modeTo(PerformanceStatHUD::PerfHudMode mode) {
        while (hud_->getHudRenderMode() != mode) hud_->toggleHUDRendering();
    }
    // The clock is advanced first so that the host's time and the time in the frame context agree.
    // The context takes the step in milliseconds: the default step of 1/30 s is passed as about
    // 33.3.
    void frame(double seconds = 1.0 / 30.0) {
        host_.now += seconds;
        hud_->FrameMove(FrameContext{static_cast<float>(seconds * 1000.0), 0, host_.now, 0.0f});
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& bar : hud_->getLastStatBars()) out.push_back(bar.label);
        return out;
    }

    ClockHost host_;
    ref_ptr<PerformanceStatHUD> hud_;
    ref_ptr<M3DScene> scene_;
};

TEST_F(PerformanceStatHUDTest, TheModeCyclesThroughBarsAndPhasesBackToNothing) {
    EXPECT_EQ(PerformanceStatHUD::getInstance(), hud_.get());
    // Three toggles make the full circle from off back to off; the fourth entry shows that the
    // circle starts again with the bars.
    const PerformanceStatHUD::PerfHudMode expected[] = {
        PerformanceStatHUD::PERF_HUD_STAT_BARS, PerformanceStatHUD::PERF_HUD_PHASE_CHART,
        PerformanceStatHUD::PERF_HUD_OFF, PerformanceStatHUD::PERF_HUD_STAT_BARS};
    EXPECT_EQ(hud_->getHudRenderMode(), PerformanceStatHUD::PERF_HUD_OFF);
    for (PerformanceStatHUD::PerfHudMode mode : expected) {
        hud_->toggleHUDRendering();
        EXPECT_EQ(hud_->getHudRenderMode(), mode);
    }
}

TEST_F(PerformanceStatHUDTest, TheColourRulesSwitchAtTheirBounds) {
    // The argument is the value divided by its threshold. The bounds belong to the better side for
    // lowerIsBetter, where exactly 1.0 is still yellow and exactly 0.8 is green, and likewise for
    // higherIsBetter, where 0.75 is already yellow and 0.95 already green.
    const struct {
        PerformanceStatHUD::ColourRule rule;
        float x;
        RGBA_float colour;
    } cases[] = {
        // 45 and 57 frames of a 60 threshold are the frame rate's bounds.
        {PerformanceStatHUD::higherIsBetter, 44.9f / 60.0f, kPerformanceStatHUDRed},
        {PerformanceStatHUD::higherIsBetter, 0.75f, kYellow},
        {PerformanceStatHUD::higherIsBetter, 0.94f, kYellow},
        {PerformanceStatHUD::higherIsBetter, 0.95f, kGreen},
        {PerformanceStatHUD::lowerIsBetter, 1.01f, kPerformanceStatHUDRed},
        {PerformanceStatHUD::lowerIsBetter, 1.0f, kYellow},
        {PerformanceStatHUD::lowerIsBetter, 0.81f, kYellow},
        {PerformanceStatHUD::lowerIsBetter, 0.8f, kGreen},
        {PerformanceStatHUD::lowerIsBetter, 0.0f, kGreen},
        {PerformanceStatHUD::neutral, 5.0f, kGrey},
    };
    for (const auto& c : cases) EXPECT_TRUE(sameColour(c.rule(c.x), c.colour)) << c.x;
}

TEST_F(PerformanceStatHUDTest, ABarFillsItsPercentOfTheMaximumAndWritesItsValueInSixDigits) {
    // Percentages are cut, not rounded: 0.5 of 32 is 1.56 percent and gives 1, and 1234567 of
    // 10000 gives 12345. The marker is the threshold's share of the maximum, so 16 of 32 stands at
    // 50. The fill may exceed 100 here.
    const struct {
        float value, threshold, maximum;
        int fill, marker;
        const char* text;
    } cases[] = {
        {59.0f, 60.0f, 100.0f, 59, 60, "59"},
        {0.5f, 16.0f, 32.0f, 1, 50, "0.5"},
        // Beyond the maximum the progress bar clamps what is asked of it.
        {3000.0f, 1000.0f, 2000.0f, 150, 50, "3000"},
        {1234567.0f, 7000.0f, 10000.0f, 12345, 70, "1.23457e+06"},
        {0.0f, 150.0f, 200.0f, 0, 75, "0"},
    };
    for (const auto& c : cases) {
        const auto bar =
            PerformanceStatHUD::makeStatBar("x", c.value, c.threshold, c.maximum, PerformanceStatHUD::lowerIsBetter);
        EXPECT_EQ(bar.fill_percent, c.fill) << c.text;
        EXPECT_EQ(bar.threshold_percent, c.marker) << c.text;
        EXPECT_EQ(bar.text, c.text);
    }
}

TEST_F(PerformanceStatHUDTest, NothingHappensWithoutAModeOrAMeshScene) {
    // A whole second passes in each of these two idle frames, far more than a window's length, so
    // a window opened by either of them would be noticed below.
    frame(1.0);
    EXPECT_TRUE(hud_->getLastStatBars().empty()) << "mode 0";
    modeTo(PerformanceStatHUD::PERF_HUD_STAT_BARS);
    frame(1.0);
    EXPECT_TRUE(hud_->getLastStatBars().empty()) << "no mesh scene";
    // Had the window opened a second ago, the fourth 30 ms frame would close it (0.12 s); it opens on the first.
    scene_ = new M3DScene();
    for (int i = 0; i < 4; ++i) frame(0.03);
    // The rate is still the 1 that stands after a reset, because the four frames span only 0.09 s
    // from the first to the last.
    EXPECT_EQ(PerformanceStatHUD::getFramesPerSecond(), 1.0);
    EXPECT_EQ(hud_->getLastStatBars().size(), 12u);
}

TEST_F(PerformanceStatHUDTest, WithoutAPhysicsSceneTheBarsAreTheTwelveOfTheSceneAndItsMemory) {
    scene_ = new M3DScene();
    modeTo(PerformanceStatHUD::PERF_HUD_STAT_BARS);
    frame();
    const std::vector<std::string> expected = {
        "Frames per Second:", "Static Objects:",       "Dynamic Objects:", "Rendered Instances:",
        "Rendered Meshes:",   "Rendered K Triangles:", "Geo Memory:",      "Loaded Textures:",
        "Used Textures:",     "Texture Memory:",       "Decal Memory:",    "Video Memory:"};
    EXPECT_EQ(labels(), expected);
    const auto& bars = hud_->getLastStatBars();
    ASSERT_EQ(bars.size(), 12u);
    // Rows count up from 0 without gaps, in the order in which the bars are listed.
    for (size_t i = 0; i < bars.size(); ++i) EXPECT_EQ(bars[i].row, static_cast<int>(i));
    // The first 0.1 s show the initial 1 frame a second: red against 60.
    EXPECT_EQ(bars[0].value, 1.0f);
    EXPECT_TRUE(sameColour(bars[0].colour, kPerformanceStatHUDRed));
    EXPECT_TRUE(sameColour(bars[1].colour, kGrey)) << "static objects are neutral";
}

TEST_F(PerformanceStatHUDTest, TheFrameRateIsCountedOverWindowsOfATenthOfASecond) {
    scene_ = new M3DScene();
    modeTo(PerformanceStatHUD::PERF_HUD_STAT_BARS);
    // 30 ms frames: the first opens the window, three more are counted, the fifth passes 0.1 s (0.12 s) and
    // closes it: 4 frames in 0.12 s.
    for (int i = 0; i < 5; ++i) frame(0.03);
    // The clock adds 0.03 repeatedly in floating point, so the quotient is compared with a small
    // tolerance.
    EXPECT_NEAR(PerformanceStatHUD::getFramesPerSecond(), 4.0 / 0.12, 1e-6);
    // 4 / 0.12 is 33.33, and the bar drops the fraction.
    EXPECT_EQ(hud_->getLastStatBars()[0].value, 33.0f) << "the bar shows the whole frames";
    // The closing frame counts in the next window.
    for (int i = 0; i < 4; ++i) frame(0.03);
    // Four frames suffice this time, because the frame that closed the first window also opened
    // this one: again 4 frames in 0.12 s.
    EXPECT_NEAR(PerformanceStatHUD::getFramesPerSecond(), 4.0 / 0.12, 1e-6);
}

TEST_F(PerformanceStatHUDTest, EachModeFeedsItsCharts) {
    scene_ = new M3DScene();
    // Both graphs are switched on explicitly before the bars are shown; the phase chart below
    // needs no such switch, only its mode.
    hud_->setDrawTriangleGraph(true);
    hud_->setDrawParticleGraph(true);
    modeTo(PerformanceStatHUD::PERF_HUD_STAT_BARS);
    frame();
    // A second frame shows which entries are added once and which come with each frame. The
    // expected counts of 2 and 3 would grow if the fixed lines were added again.
    frame();
    // The red line once, then the triangle count.
    EXPECT_EQ(PerformanceStatHUD::triangleChart().getNumEntries(), 2u);
    EXPECT_EQ(PerformanceStatHUD::particleChart().getNumEntries(), 3u);
    EXPECT_EQ(PerformanceStatHUD::phaseChart().getNumEntries(), 0u);
    modeTo(PerformanceStatHUD::PERF_HUD_PHASE_CHART);
    // Only one phase has a measured time. All seven entries are still expected, so a phase that
    // reads 0 is charted too.
    host_.measures["Render"] = 0.004f;
    frame();
    EXPECT_EQ(PerformanceStatHUD::triangleChart().getNumEntries(), 2u) << "the triangle chart is mode 1's only";
    DebugChartBoard& phases = PerformanceStatHUD::phaseChart();
    ASSERT_EQ(phases.getNumEntries(), 7u);
    // All phases share one scale, which keeps their curves comparable with each other.
    EXPECT_EQ(phases.getAutoScale(), DebugChartBoard::AUTO_SCALE_COMMON);
    const char* names[] = {"Frame",          "Frame Step",        "FetchPhysic", "FrameMove",
                           "SimulatePhysic", "FrameMoveNoPhysic", "Render"};
    // The order of the entries is part of the check, since they are fetched by index.
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(phases.getEntry(i)->getName(), names[i]);
    EXPECT_TRUE(hud_->getLastStatBars().size() == 12u) << "mode 2 draws no bars, the last ones stay as they were";
}
}  // namespace
