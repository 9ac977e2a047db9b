// The simple widgets and the layouters, driven through the window manager's
// entry points where input is concerned and drawn through the recording
// renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "rodadu/AnimatedImage.h"
#include "rodadu/BasicButton.h"
#include "rodadu/CheckBox.h"
#include "rodadu/Layouter.h"
#include "rodadu/MultiTextButton.h"
#include "rodadu/Panel.h"
#include "rodadu/ProgressBar.h"
#include "rodadu/PropertyScheme.h"
#include "rodadu/StaticWidgets.h"
#include "rodadu/TextRenderer.h"
#include "rodadu/core/StandardException.h"
#include "RodaduTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

using Rodad::BasicButton;
using Rodad::Core::Point;
using Rodad::Core::Rectangle;
using Rodad::Core::UTF8String;
using RodaduTest::text;

namespace {

// Every code point is 20 wide; the height is the test's.
class SizedTextRenderer : public Rodad::FixedMetricTextRenderer {
public:
    using FixedMetricTextRenderer::FixedMetricTextRenderer;
    float height() const override { return lineHeight; }
    float width(const UTF8String& t) const override { return 20.0f * static_cast<float>(t.length()); }
    static float lineHeight;
};
float SizedTextRenderer::lineHeight = 12.0f;

class RodaduWidget : public RodaduTest::GuiTest {
protected:
    void SetUp() override {
        SizedTextRenderer::lineHeight = 12.0f;
        Rodad::setTextRendererMaker(
            [](const std::string& file, int32_t height) { return new SizedTextRenderer(file, height); });
        GuiTest::SetUp();
        manager_->resetPropertyScheme(0);
    }
    void TearDown() override {
        GuiTest::TearDown();
        Rodad::setTextRendererMaker(nullptr);
    }
    // Renderer calls since the last look.
    std::vector<std::string> takeCalls() {
        std::vector<std::string> calls;
        calls.swap(renderer_->calls);
        return calls;
    }
    static bool has(const std::vector<std::string>& calls, const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    static std::string rect(float x0, float y0, float x1, float y1, bool filled) {
        return "drawRectangle " + text(Point(x0, y0)) + " " + text(Point(x1, y1)) + (filled ? " filled" : " outline");
    }
};

// A window of a fixed size, for layouters to place.
class Box : public Rodad::Window {
public:
    explicit Box(const Point& size) : Window(nullptr, UTF8String(), std::string()), natural_(size) {}
    Point computeSize() const override { return natural_; }
    void loadDescription(const std::string&, const std::string&) override {}
    void reloadDescription(const std::string&) override {}
    void draw() override {}

private:
    Point natural_;
};

// Writes down each message a window's listeners are offered; handles none.
class MessageLog : public Rodad::MessageListener {
public:
    bool processMessage(const Rodad::Message& m, Rodad::Window&) override {
        if (const auto* s = dynamic_cast<const Rodad::SelectionMessage*>(&m)) {
            entries.push_back(std::to_string(m.type()) + ":" + std::to_string(s->index()));
        }
        return handles;
    }
    bool ignoresMovesOutside() const override { return true; }
    std::vector<std::string> entries;
    bool handles = false;
};

TEST_F(RodaduWidget, BoxLayouterTable) {
    struct Case {
        int orientation;
        bool keepSizes;
        Point container;
        std::vector<Point> sizes;
        std::vector<Point> expected;  // positions relative to the container at (10, 20)
    };
    const std::vector<Case> cases = {
        // Equal cells: (100 - 4 * 4) / 3 = 28 wide, 40 - 8 = 32 high.
        {0, false, {100, 40}, {{5, 5}, {50, 9}, {1, 1}}, {{4, 4}, {36, 4}, {68, 4}}},
        // Own sizes centred on the middle line: the tall one starts above the top.
        {0, true, {100, 40}, {{10, 10}, {20, 60}}, {{4, 15}, {18, -10}}},
        {1, true, {40, 100}, {{10, 10}, {30, 20}}, {{15, 4}, {5, 18}}},
        // Too small: cells of (10 - 12) / 2 = -1 by 2, applied as computed.
        {0, false, {10, 10}, {{5, 5}, {5, 5}}, {{4, 4}, {7, 4}}},
    };
    for (const Case& c : cases) {
        Box container(c.container);
        container.setPosition(Point(10, 20));
        std::vector<std::unique_ptr<Box>> boxes;
        Rodad::BoxLayouter layouter(c.orientation, 4.0f, c.keepSizes);
        for (const Point& s : c.sizes) {
            boxes.emplace_back(new Box(s));
            layouter.addWindow(boxes.back().get());
        }
        layouter.arrange(&container);
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(text(boxes[i]->position()), text(c.expected[i] + Point(10, 20))) << i;
            if (!c.keepSizes) {
                const float w = (c.container.x() - 12.0f) / 2.0f;
                const Point cell = c.sizes.size() == 3 ? Point(28, 32) : Point(w, c.container.y() - 8.0f);
                EXPECT_EQ(text(boxes[i]->size()), text(cell)) << i;
            }
        }
    }
}

TEST_F(RodaduWidget, BoxLayouterEmptyListAndDuplicates) {
    Box container(Point(100, 40));
    Box a(Point(10, 10));
    a.setPosition(Point(-7, -7));
    Rodad::BoxLayouter layouter(Rodad::BoxLayouter::Horizontal, 4.0f, false);
    layouter.arrange(&container);
    layouter.addWindow(&a).addWindow(&a).removeWindow(&a).arrange(&container);
    EXPECT_EQ(text(a.position()), text(Point(-7, -7)));
    EXPECT_EQ(text(a.size()), text(Point(10, 10)));
    Rodad::BoxLayouter defaults(Rodad::BoxLayouter::Vertical);
    EXPECT_EQ(defaults.spacing(), 4.0f);
    EXPECT_TRUE(defaults.keepSizes());
}

TEST_F(RodaduWidget, FlowLayouterTable) {
    struct Case {
        int alignment;
        Point container;
        std::vector<Point> sizes;
        std::vector<Point> positions;  // relative to the container at (10, 20)
        std::vector<Point> finalSizes;
    };
    const std::vector<Case> cases = {
        {0, {100, 100}, {{30, 20}, {30, 20}, {30, 20}}, {{4, 4}, {38, 4}, {4, 28}}, {}},
        {1, {100, 100}, {{30, 20}, {30, 20}, {30, 20}}, {{32, 4}, {66, 4}, {66, 28}}, {}},
        {2, {100, 100}, {{30, 20}, {30, 20}, {30, 20}}, {{18, 4}, {52, 4}, {35, 28}}, {}},
        // Too wide: cut to 92 and alone in its row; too tall: cut to 92 high.
        {0, {100, 100}, {{10, 10}, {120, 10}, {10, 150}}, {{4, 4}, {4, 18}, {4, 32}}, {{10, 10}, {92, 10}, {10, 92}}},
        // The next row starts below the tallest window of the row before.
        {0, {100, 100}, {{30, 40}, {30, 20}, {80, 5}}, {{4, 4}, {38, 4}, {4, 48}}, {}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        Box container(c.container);
        container.setPosition(Point(10, 20));
        std::vector<std::unique_ptr<Box>> boxes;
        Rodad::FlowLayouter layouter(c.alignment);
        for (const Point& s : c.sizes) {
            boxes.emplace_back(new Box(s));
            layouter.addWindow(boxes.back().get());
        }
        layouter.arrange(&container);
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(text(boxes[i]->position()), text(c.positions[i] + Point(10, 20))) << k << " " << i;
            if (!c.finalSizes.empty()) {
                EXPECT_EQ(text(boxes[i]->size()), text(c.finalSizes[i])) << k << " " << i;
            }
        }
    }
}

TEST_F(RodaduWidget, FlowLayouterNarrowContainerEmptyListAndDuplicates) {
    Box narrow(Point(4, 100));
    Box a(Point(30, 20));
    a.setPosition(Point(-3, -3));
    Rodad::FlowLayouter layouter(Rodad::FlowLayouter::Left, 4.0f, 6.0f);
    layouter.arrange(&narrow);
    layouter.addWindow(&a).arrange(&narrow);
    EXPECT_EQ(text(a.position()), text(Point(-3, -3)));
    EXPECT_EQ(text(a.size()), text(Point(30, 20)));
    Box wide(Point(100, 100));
    layouter.addWindow(&a).removeWindow(&a).arrange(&wide);
    EXPECT_EQ(text(a.position()), text(Point(-3, -3)));
    EXPECT_EQ(layouter.verticalSpacing(), 6.0f);
}

// One script of pointer input over a button at (10, 10), 50 by 20.
struct ButtonCase {
    const char* name;
    bool keepPressed;
    // m x y: move; d b x y / u b x y: button b down / up.
    std::vector<const char*> steps;
    const char* signals;
    int finalState;
    // The capture after each step: 1 the button holds it.
    const char* captures;
};

TEST_F(RodaduWidget, ButtonEventTable) {
    const std::vector<ButtonCase> cases = {
        {"click",
         false,
         {"m 20 20", "d 0 20 20", "u 0 20 20"},
         "pressed released clicked",
         BasicButton::RollOver,
         "010"},
        {"press and leave",
         false,
         {"m 20 20", "d 0 20 20", "m 100 100", "u 0 100 100"},
         "pressed released",
         BasicButton::Released,
         "0110"},
        {"press and leave, kept",
         true,
         {"m 20 20", "d 0 20 20", "m 100 100", "u 0 100 100"},
         "pressed",
         BasicButton::Released,
         "0110"},
        {"leave and re-enter held",
         false,
         {"m 20 20", "d 0 20 20", "m 100 100", "m 30 20", "u 0 30 20"},
         "pressed released pressed released clicked",
         BasicButton::RollOver,
         "01110"},
        {"right button", false, {"m 20 20", "d 2 20 20", "u 2 20 20"}, "", BasicButton::RollOver, "000"},
        {"enter and leave", false, {"m 20 20", "m 100 100"}, "", BasicButton::Released, "00"},
    };
    for (const ButtonCase& c : cases) {
        Rodad::Button button(nullptr, UTF8String("OK"));
        button.setRectangle(Rectangle::fromPositionAndSize(10, 10, 50, 20));
        button.setKeepPressedWhenLeft(c.keepPressed);
        std::string signals;
        struct Log : Rodad::SlotHolder {
            std::string* out;
            void pressed() { *out += (out->empty() ? "" : " ") + std::string("pressed"); }
            void released() { *out += (out->empty() ? "" : " ") + std::string("released"); }
            void clicked() { *out += (out->empty() ? "" : " ") + std::string("clicked"); }
        } log;
        log.out = &signals;
        button.pressed_.connect(&log, &Log::pressed);
        button.released_.connect(&log, &Log::released);
        button.clicked_.connect(&log, &Log::clicked);
        manager_->addWindow(&button);
        std::string captures;
        for (const char* step : c.steps) {
            char kind = 0;
            int b = 0, x = 0, y = 0;
            if (step[0] == 'm') {
                sscanf(step, "%c %d %d", &kind, &x, &y);
                manager_->onMouseMove(x, y);
            } else {
                sscanf(step, "%c %d %d %d", &kind, &b, &x, &y);
                const bool handled =
                    kind == 'd' ? manager_->onMouseButtonDown(b, x, y) : manager_->onMouseButtonUp(b, x, y);
                if (b != 0) {
                    EXPECT_FALSE(handled) << c.name;
                }
            }
            captures += manager_->windowCapture() == &button ? "1" : "0";
            clock_ += 1.0;
        }
        EXPECT_EQ(signals, c.signals) << c.name;
        EXPECT_EQ(button.state(), c.finalState) << c.name;
        EXPECT_EQ(captures, c.captures) << c.name;
        EXPECT_EQ(button.pressCount(), 0) << c.name;
        manager_->removeWindow(&button);
        manager_->releaseCapture();
    }
}

struct Toggles : Rodad::SlotHolder {
    std::string out;
    void on(bool v) { out += v ? "+" : "-"; }
};

TEST_F(RodaduWidget, ToggleButtonWithoutGroupFlipsAtEveryPress) {
    Rodad::Button button(nullptr, UTF8String("T"));
    button.setToggleMode(true);
    Toggles toggles;
    button.toggled_.connect(&toggles, &Toggles::on);
    MessageLog messages;
    button.addMouseListener(&messages);
    button.pressed_.emit();
    button.pressed_.emit();
    button.pressed_.emit();
    EXPECT_EQ(toggles.out, "+-+");
    EXPECT_TRUE(button.isOn());
    EXPECT_EQ(messages.entries, (std::vector<std::string>{"11:0", "12:0", "11:0"}));
    button.removeMouseListener(&messages);
    Rodad::Button plain(nullptr, UTF8String("P"));
    plain.setOn(true);
    EXPECT_FALSE(plain.isOn());
}

TEST_F(RodaduWidget, RadioGroupNeverEmpties) {
    Rodad::BasicButtonGroup group;
    Rodad::Button a(nullptr, UTF8String("A"), &group);
    Rodad::Button b(nullptr, UTF8String("B"), &group);
    a.setToggleMode(true);
    b.setToggleMode(true);
    MessageLog la, lb;
    a.addMouseListener(&la);
    b.addMouseListener(&lb);
    Toggles ta, tb;
    a.toggled_.connect(&ta, &Toggles::on);
    b.toggled_.connect(&tb, &Toggles::on);
    group.select(&a);
    EXPECT_EQ(group.selectedButton(), &a);
    b.pressed_.emit();
    EXPECT_TRUE(b.isOn());
    EXPECT_FALSE(a.isOn());
    EXPECT_EQ(lb.entries, (std::vector<std::string>{"11:1"}));
    EXPECT_EQ(la.entries, (std::vector<std::string>{"11:0", "12:0"}));
    EXPECT_EQ(ta.out, "+-");
    EXPECT_EQ(tb.out, "+");
    // The last member on stays on.
    b.pressed_.emit();
    b.setOn(false);
    EXPECT_TRUE(b.isOn());
    EXPECT_EQ(lb.entries.size(), 1u);
    EXPECT_EQ(group.indexOf(&b), 1);
    Rodad::Button stranger(nullptr, UTF8String("S"));
    try {
        group.indexOf(&stranger);
        ADD_FAILURE() << "no throw";
    } catch (const Rodad::Core::StandardException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "A group does not contain the button which was to be retrieved"
                  "filename: Engine/GUI/RodadU/libs/rodadu/BasicButtonGroup   line: 82");
    }
    a.removeMouseListener(&la);
    b.removeMouseListener(&lb);
    {
        Rodad::Button c(nullptr, UTF8String("C"), &group);
        EXPECT_EQ(group.buttons().size(), 3u);
    }
    EXPECT_EQ(group.buttons().size(), 2u);
}

TEST_F(RodaduWidget, CheckBoxInAGroupStaysCheckedWhenAlone) {
    Rodad::BasicButtonGroup group;
    Rodad::CheckBox box(nullptr, UTF8String("c"), &group);
    EXPECT_TRUE(box.toggleMode());
    box.check();
    box.toggleCheck();
    EXPECT_TRUE(box.isChecked());
    Rodad::CheckBox loose(nullptr, UTF8String("l"));
    loose.toggleCheck();
    EXPECT_TRUE(loose.isChecked());
    loose.toggleCheck();
    EXPECT_FALSE(loose.isChecked());
}

TEST_F(RodaduWidget, PreferredSizesFromALabelOf40By12) {
    // "ab" is 40 by 12 with this renderer.
    Rodad::Button button(nullptr, UTF8String("ab"));
    EXPECT_EQ(text(button.desc()->preferredSize()), text(Point(48, 20)));
    EXPECT_EQ(text(button.size()), text(Point(56, 28)));
    Rodad::CheckBox box(nullptr, UTF8String("ab"));
    EXPECT_EQ(text(box.size()), text(Point(76, 28)));
    Rodad::ButtonDesc lonely;
    try {
        lonely.preferredSize();
        ADD_FAILURE() << "no throw";
    } catch (const Rodad::Core::StandardException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Assertion <button_ != 0> failedfilename: Engine/GUI/RodadU/libs/rodadu/BasicButton   line: 711");
    }
}

TEST_F(RodaduWidget, ArrowIsDrawnOnceAndDisabledButtonsDrawTheDisabledLook) {
    Rodad::Button button(nullptr, UTF8String());
    button.setRectangle(Rectangle::fromPositionAndSize(0, 0, 20, 20));
    Rodad::ButtonDesc& look = Rodad::schemeForDefaults().buttonDesc_;
    const Rodad::GColor kinds[] = {{0.1f, 0, 0, 1}, {0.2f, 0, 0, 1}, {0.3f, 0, 0, 1}, {0.4f, 0, 0, 1}, {0.5f, 0, 0, 1}};
    for (int s = 0; s < 5; ++s) look.stateDesc(s).setBackground(new Rodad::SolidSurfaceDesc(kinds[s]));
    look.setArrowDirection(Rodad::ButtonDesc::ARROW_LEFT);
    takeCalls();
    button.draw();
    std::vector<std::string> calls = takeCalls();
    EXPECT_TRUE(
        has(calls, "drawTriangle " + text(Point(15, 5)) + " " + text(Point(5, 10)) + " " + text(Point(15, 15))));
    EXPECT_TRUE(has(calls, "setColor " + text(kinds[BasicButton::Released])));
    EXPECT_EQ(look.arrowDirection(), 0);
    button.draw();
    calls = takeCalls();
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("drawTriangle", 0) == 0; }),
        0);
    // A disabled toggle button that is on draws the disabled look and keeps its state.
    button.setToggleMode(true);
    button.setOn(true);
    button.setEnabled(false);
    button.draw();
    calls = takeCalls();
    EXPECT_TRUE(has(calls, "setColor " + text(kinds[BasicButton::Disabled])));
    EXPECT_FALSE(has(calls, "setColor " + text(kinds[BasicButton::Pressed])));
    EXPECT_EQ(button.state(), BasicButton::Released);
    EXPECT_EQ(calls.front(), "setClipRectangle 0,0,20,20");
    EXPECT_EQ(calls.back(), "clearClipRectangle");
}

TEST_F(RodaduWidget, CheckBoxSquareFollowsTheHeight) {
    Rodad::CheckBox box(nullptr, UTF8String());
    box.setRectangle(Rectangle::fromPositionAndSize(0, 0, 100, 20));
    takeCalls();
    box.draw();
    // a = 13.2: (4, 3.4) side 13.2, grown by 2 to (2, 1.4) side 17.2.
    std::vector<std::string> calls = takeCalls();
    EXPECT_TRUE(has(calls, rect(2.0f, 1.4f, 2.0f + 17.2f, 1.4f + 17.2f, false)));
    box.check();
    box.draw();
    calls = takeCalls();
    // The checked square crosses itself.
    EXPECT_TRUE(has(
        calls, "drawLine " + text(Point(5.0f, 4.4f)) + " " + text(Point(2.0f + 17.2f - 3.0f, 1.4f + 17.2f - 3.0f))));
}

TEST_F(RodaduWidget, AnimatedImageFramesOfASheet) {
    Rodad::registerSimpleImage("sheet", 256, 128);
    Rodad::AnimatedImage image(nullptr);
    EXPECT_EQ(text(image.size()), text(Point(256, 256)));
    ASSERT_TRUE(image.setAnimation("sheet", false, 0, 10.0f, 8, 64.0f, 64.0f, true, 5));
    EXPECT_EQ(image.columns(), 4);
    EXPECT_EQ(image.rows(), 2);
    Rodad::BitmapDesc* bitmap = image.animationDesc()->image();
    EXPECT_EQ(bitmap->left(), 64);
    EXPECT_EQ(bitmap->right(), 128);
    EXPECT_EQ(bitmap->top(), 0);
    EXPECT_EQ(bitmap->bottom(), 64);
    // Frame 9 lies past the second row: the frame stays.
    ASSERT_TRUE(image.setAnimation("sheet", false, 0, 10.0f, 8, 64.0f, 64.0f, true, 9));
    EXPECT_EQ(image.animationDesc()->image()->left(), 0);
    EXPECT_EQ(image.animationDesc()->image()->bottom(), 128);
}

TEST_F(RodaduWidget, AnimatedImageRefusesFrameSizesThatAreNotPositive) {
    Rodad::registerSimpleImage("sheet", 256, 128);
    Rodad::AnimatedImage image(nullptr);
    ASSERT_TRUE(image.setAnimation("sheet", false, 0, 10.0f, 8, 64.0f, 64.0f, false, 0));
    for (float w : {0.0f, -64.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(image.setAnimation("sheet", true, 0, 10.0f, 8, w, 64.0f, false, 0)) << w;
        EXPECT_FALSE(image.setAnimation("sheet", true, 0, 10.0f, 8, 64.0f, w, false, 0)) << w;
    }
    EXPECT_EQ(image.columns(), 4);
    EXPECT_EQ(image.rows(), 2);
}

TEST_F(RodaduWidget, AnimatedImageTimelineTable) {
    struct Case {
        bool loop;
        int32_t delay;
        // The frame shown after each step of 0.101 s; '.' once the timer stopped.
        const char* frames;
    };
    const std::vector<Case> cases = {
        {false, 0, "1234567........"},
        {true, 0, "123456771234567"},
        // Frame 7 for one step plus 0.5 s, then 0 and the cycle again.
        {true, 500, "123456777777012345"},
    };
    Rodad::registerSimpleImage("strip", 512, 64);
    for (const Case& c : cases) {
        Rodad::AnimatedImage image(nullptr);
        ASSERT_TRUE(image.setAnimation("strip", c.loop, c.delay, 10.0f, 8, 64.0f, 64.0f, false, 0));
        image.hide();
        image.show();
        ASSERT_TRUE(image.timer().isRunning());
        std::string frames;
        for (size_t i = 0; c.frames[i]; ++i) {
            clock_ += 0.101;
            manager_->update(static_cast<float>(clock_));
            const int shown = image.animationDesc()->image()->left() / 64;
            frames += image.timer().isRunning() ? static_cast<char>('0' + shown) : '.';
            if (!image.timer().isRunning()) {
                EXPECT_EQ(shown, 7);
            }
        }
        EXPECT_EQ(frames, c.frames) << c.loop << " " << c.delay;
        image.hide();
        EXPECT_FALSE(image.timer().isRunning());
    }
}

TEST_F(RodaduWidget, ProgressBarTable) {
    struct Case {
        uint32_t orientation;
        float progress;
        std::vector<std::string> fills;
        float stored;
    };
    // Bars of 102 along the length: 100 available.
    const std::vector<Case> cases = {
        {0, 0.0f, {rect(1, 0, 102, 19, true)}, 0.0f},
        {0, 50.0f, {rect(1, 0, 52, 19, true), rect(51, 0, 102, 19, true)}, 50.0f},
        {0, 100.0f, {rect(1, 0, 102, 19, true)}, 100.0f},
        {0, 150.0f, {rect(1, 0, 102, 19, true)}, 100.0f},
        {0, -5.0f, {rect(1, 0, 102, 19, true)}, 0.0f},
        {1, 0.0f, {rect(1, 0, 20, 101, true)}, 0.0f},
        {1, 50.0f, {rect(1, 51, 20, 101, true), rect(1, 0, 20, 51, true)}, 50.0f},
        // Full: one pixel higher.
        {1, 100.0f, {rect(1, 0, 20, 101, true)}, 100.0f},
    };
    const Rodad::GColor full(0, 1, 0, 0.5f), empty(1, 0, 0, 0.5f);
    for (const Case& c : cases) {
        const Point size = c.orientation == 0 ? Point(102, 20) : Point(20, 102);
        Rodad::ProgressBar bar(nullptr, Rectangle(Point(0, 0), size), c.orientation);
        bar.setProgress(c.progress);
        EXPECT_EQ(bar.progress(), c.progress);
        takeCalls();
        bar.draw();
        const std::vector<std::string> calls = takeCalls();
        std::vector<std::string> fills, colours;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].find("filled") == std::string::npos) continue;
            fills.push_back(calls[i]);
            colours.push_back(calls[i - 1]);
        }
        EXPECT_EQ(fills, c.fills) << c.orientation << " " << c.progress;
        const bool someFull = c.stored > 0.0f;
        EXPECT_EQ(colours.front(), "setColor " + text(someFull ? full : empty)) << c.progress;
        EXPECT_EQ(calls.back(), "setColor " + text(Rodad::GColor(1, 1, 1, 1)));
        EXPECT_TRUE(has(calls, rect(0, 0, size.x(), size.y(), false)));
        EXPECT_EQ(bar.progress(), c.stored);
    }
    Rodad::ProgressBar across(nullptr, Rectangle(0, 0, 1, 1), 0), up(nullptr, Rectangle(0, 0, 1, 1), 1);
    EXPECT_EQ(text(across.computeSize()), text(Point(150, 32)));
    EXPECT_EQ(text(up.computeSize()), text(Point(32, 150)));
}

TEST_F(RodaduWidget, PanelHitOrderAndMessages) {
    Rodad::Panel panel(Rectangle::fromPositionAndSize(0, 0, 100, 100), nullptr, UTF8String());
    Box inside(Point(20, 20)), outside(Point(20, 20));
    panel.addChild(&inside);
    panel.addChild(&outside);
    inside.setPosition(Point(10, 10));
    outside.setPosition(Point(90, 90));
    EXPECT_EQ(panel.windowAtPoint(Point(15, 15)), &inside);
    EXPECT_EQ(panel.windowAtPoint(Point(95, 95)), &outside);
    // Outside the panel: the panel's own test comes first.
    EXPECT_EQ(panel.windowAtPoint(Point(105, 105)), nullptr);
    EXPECT_EQ(panel.windowAtPoint(Point(50, 50)), &panel);
    EXPECT_TRUE(panel.containsWindow(&outside));
    EXPECT_TRUE(panel.containsWindow(&panel));
    Box stranger(Point(1, 1));
    EXPECT_FALSE(panel.containsWindow(&stranger));

    MessageLog own, child;
    own.handles = true;
    panel.addMouseListener(&own);
    const Rodad::SelectionMessage m(Rodad::Message::SELECTED, 3);
    EXPECT_FALSE(panel.processMessage(m));
    EXPECT_EQ(own.entries.size(), 1u);
    child.handles = true;
    inside.addMouseListener(&child);
    EXPECT_TRUE(panel.processMessage(m));
    EXPECT_EQ(own.entries.size(), 1u);
    EXPECT_EQ(child.entries.size(), 1u);
    inside.removeMouseListener(&child);
    panel.removeMouseListener(&own);

    Rodad::Panel empty(Rectangle(0, 0, 10, 10), nullptr, UTF8String());
    empty.addMouseListener(&own);
    EXPECT_FALSE(empty.processMessage(m));
    EXPECT_EQ(own.entries.size(), 2u);
    empty.removeMouseListener(&own);
}

TEST_F(RodaduWidget, PanelArrangesOnMoveAndResizeAndLeavesChildrenAlive) {
    Box a(Point(30, 20)), b(Point(30, 20));
    {
        Rodad::Panel panel(Rectangle::fromPositionAndSize(0, 0, 100, 100), nullptr, UTF8String());
        panel.setLayouter(nullptr);
        panel.addChild(&a);
        panel.addChild(&b);
        panel.setPosition(Point(10, 20));
        EXPECT_EQ(text(b.position()), text(Point(48, 24)));
        panel.setSize(Point(60, 100));
        EXPECT_EQ(text(b.position()), text(Point(14, 48)));
        EXPECT_EQ(text(panel.computeSize()), text(Point(150, 150)));
        takeCalls();
        panel.draw();
        const std::vector<std::string> calls = takeCalls();
        EXPECT_TRUE(has(calls, "setColor " + text(Rodad::GColor(0.2f, 0.2f, 0.4f, 0.75f))));
        EXPECT_TRUE(has(calls, rect(10, 20, 70, 120, true)));
    }
    EXPECT_EQ(text(a.size()), text(Point(30, 20)));
}

TEST_F(RodaduWidget, PanelLookLoadingAndReloading) {
    const std::string file = folder_.path() + "/looks.xml";
    {
        std::ofstream out(file);
        out << "<other className=\"PanelDesc\"><background/><border/></other>\n";
    }
    Rodad::Panel unchanged(Rectangle(0, 0, 10, 10), nullptr, UTF8String());
    unchanged.reloadDescription(file);
    EXPECT_EQ(unchanged.desc(), nullptr);
    Rodad::Panel panel(Rectangle(0, 0, 10, 10), nullptr, UTF8String());
    panel.loadDescription(file, "missing");
    ASSERT_NE(panel.desc(), nullptr);
    takeCalls();
    panel.draw();
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(RodaduWidget, StaticTextSizeColoursAndArea) {
    SizedTextRenderer::lineHeight = 14.0f;
    manager_->resetPropertyScheme(0);
    Rodad::StaticText label(nullptr, UTF8String("abc"));
    EXPECT_EQ(text(label.size()), text(Point(68, 22)));
    Rodad::StaticText other(nullptr, UTF8String("x"));
    Rodad::TextDesc* shared = Rodad::schemeForDefaults().staticTextDesc_.textDesc();
    shared->setColor(Rodad::GColor(0.2f, 0.3f, 0.4f, 0.5f));
    label.setTextColor(1, 0, -1, 2);
    EXPECT_EQ(text(shared->color()), text(Rodad::GColor(1, 0, 0.4f, 0.5f)));
    other.setShadowColor(0.5f, -1, -1, -1);
    EXPECT_EQ(text(shared->shadowColor()), text(Rodad::GColor(0.5f, 0, 0, 1)));
    label.setRectangle(Rectangle::fromPositionAndSize(10, 10, 100, 20));
    takeCalls();
    label.draw();
    const std::vector<std::string> calls = takeCalls();
    EXPECT_TRUE(has(calls, "setClipRectangle 10,10,100,20"));
    EXPECT_EQ(text(shared->textRenderer()->area()), "11,11,98,18");
    EXPECT_EQ(calls.back(), "setColor " + text(Rodad::GColor(1, 1, 1, 1)));
}

TEST_F(RodaduWidget, StaticImageKeepsTheLastPicture) {
    Rodad::registerSimpleImage("one", 8, 8);
    Rodad::registerSimpleImage("two", 16, 16);
    Rodad::StaticImage image(nullptr);
    EXPECT_EQ(text(image.size()), text(Point(256, 256)));
    image.reloadDescription("nothing.xml");
    EXPECT_EQ(image.desc(), nullptr);
    takeCalls();
    image.draw();
    EXPECT_TRUE(takeCalls().empty());
    image.setImage("one", Rodad::BitmapDesc::STRETCHED, 0, 8, 0, 8);
    image.setImage("two", Rodad::BitmapDesc::STRETCHED, 0, 16, 0, 16);
    EXPECT_EQ(Rodad::registeredSimpleImage("one")->observerCount(), 0u);
    EXPECT_EQ(Rodad::registeredSimpleImage("two")->observerCount(), 1u);
    image.setRectangle(Rectangle(0, 0, 32, 32));
    takeCalls();
    image.draw();
    const std::vector<std::string> calls = takeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().rfind("drawImage two 0,0,32,32", 0), 0u) << calls.front();
}

TEST_F(RodaduWidget, MultiTextButtonStepsBothWays) {
    Rodad::MultiTextButton button(nullptr, UTF8String("A"));
    button.addText(UTF8String("B"));
    button.addText(UTF8String("C"));
    EXPECT_EQ(button.text().bytes(), "A");
    EXPECT_EQ(button.numberOfTexts(), 3u);
    EXPECT_EQ(button.textAt(2).bytes(), "C");
    EXPECT_THROW(button.textAt(3), Rodad::Core::StandardException);
    button.setRectangle(Rectangle::fromPositionAndSize(10, 10, 50, 20));
    manager_->addWindow(&button);
    struct Log : Rodad::SlotHolder {
        std::string out;
        void switched(const UTF8String& t) { out += t.bytes(); }
    } log;
    button.textSwitched_.connect(&log, &Log::switched);
    auto click = [&](int b) {
        manager_->onMouseMove(20, 20);
        manager_->onMouseButtonDown(b, 20, 20);
        manager_->onMouseButtonUp(b, 20, 20);
        clock_ += 1.0;
    };
    for (int i = 0; i < 3; ++i) click(0);
    EXPECT_EQ(log.out, "BCA");
    click(2);
    EXPECT_EQ(button.text().bytes(), "C");
    click(2);
    EXPECT_EQ(button.text().bytes(), "B");
    // Released outside: the text stays.
    manager_->onMouseMove(20, 20);
    manager_->onMouseButtonDown(2, 20, 20);
    manager_->onMouseButtonUp(2, 100, 100);
    EXPECT_EQ(button.text().bytes(), "B");
    EXPECT_EQ(button.state(), BasicButton::Released);
    EXPECT_EQ(manager_->windowCapture(), nullptr);
    // The press of a right double click does nothing; its release steps back as any.
    clock_ += 1.0;
    manager_->onMouseMove(20, 20);
    manager_->onMouseButtonDown(2, 20, 20);
    manager_->onMouseButtonUp(2, 20, 20);
    EXPECT_EQ(button.text().bytes(), "A");
    manager_->onMouseButtonDown(2, 20, 20);
    EXPECT_EQ(button.pressCount(), 0);
    EXPECT_EQ(manager_->windowCapture(), nullptr);
    manager_->onMouseButtonUp(2, 20, 20);
    EXPECT_EQ(button.text().bytes(), "C");
    EXPECT_EQ(log.out, "BCACBAC");
    manager_->removeWindow(&button);
}

TEST_F(RodaduWidget, SchemeSavesItsEntriesInOrder) {
    const std::string file = folder_.path() + "/scheme.xml";
    ASSERT_TRUE(Rodad::schemeForDefaults().save(file));
    TiXmlDocument doc(file.c_str());
    ASSERT_TRUE(doc.LoadFile());
    std::string names;
    for (TiXmlElement* e = doc.FirstChildElement("Scheme")->FirstChildElement(); e; e = e->NextSiblingElement()) {
        names += std::string(e->Value()) + " ";
    }
    EXPECT_EQ(names,
              "buttonDesc panelDesc editFieldDesc scrollBarDesc listBoxDesc listControlDesc progressBarDesc "
              "checkBoxDesc sliderDesc frameWindowDesc staticTextDesc "
              "comboBoxDesc staticImageDesc "
              "animatedImageDesc ");
}

}  // namespace

namespace {

// Looks read from files: members replaced, emptied or kept as the elements say.
TEST_F(RodaduWidget, LooksReadFromFiles) {
    const std::string file = folder_.path() + "/looks.xml";
    {
        std::ofstream out(file);
        out << "<button><releasedDesc><border className=\"RectangleDesc\"></border>"
               "<background className=\"SolidSurfaceDesc\"><color><red>0</red><green>0</green><blue>1</blue>"
               "<alpha>1</alpha></color></background></releasedDesc></button>\n";
    }
    Rodad::Button button(nullptr, UTF8String());
    button.setRectangle(Rectangle(0, 0, 20, 20));
    button.reloadDescription(file);
    EXPECT_EQ(button.ownDesc(), nullptr);
    button.loadDescription(file, "button");
    ASSERT_NE(button.ownDesc(), nullptr);
    EXPECT_EQ(button.descriptionName(), "button");
    Rodad::ButtonStateDesc& released = button.ownDesc()->stateDesc(BasicButton::Released);
    // A className without children removes the border; the other states keep theirs.
    EXPECT_EQ(released.border(), nullptr);
    EXPECT_NE(button.ownDesc()->stateDesc(BasicButton::Pressed).border(), nullptr);
    takeCalls();
    button.draw();
    const std::vector<std::string> calls = takeCalls();
    EXPECT_TRUE(has(calls, "setColor " + text(Rodad::GColor(0, 0, 1, 1))));
    EXPECT_FALSE(has(calls, rect(0, 0, 20, 20, false)));

    // A look name the file lacks keeps the default look of each kind.
    Rodad::ProgressBar bar(nullptr, Rectangle(0, 0, 102, 20), 0);
    bar.loadDescription(file, "missing");
    bar.setProgress(50.0f);
    takeCalls();
    bar.draw();
    EXPECT_TRUE(has(takeCalls(), rect(1, 0, 52, 19, true)));
    Rodad::CheckBox box(nullptr, UTF8String());
    box.loadDescription(file, "missing");
    ASSERT_NE(box.checkBoxDesc(), nullptr);
    ASSERT_NE(box.checkBoxDesc()->checkDesc(), nullptr);
    EXPECT_NE(box.checkBoxDesc()->checkDesc()->checked(), nullptr);
}

// The scheme's own writing reads back as a widget's look.
TEST_F(RodaduWidget, ASavedSchemeEntryReadsBackAsALook) {
    const std::string file = folder_.path() + "/check.xml";
    ASSERT_TRUE(Rodad::saveLook(file, "checkBox", Rodad::schemeForDefaults().checkBoxDesc_));
    Rodad::CheckBox box(nullptr, UTF8String("c"));
    box.loadDescription(file, "checkBox");
    ASSERT_NE(box.checkBoxDesc(), nullptr);
    EXPECT_NE(box.checkBoxDesc()->stateDesc(BasicButton::Disabled).textDesc(), nullptr);
    EXPECT_NE(box.checkBoxDesc()->checkDesc()->unchecked(), nullptr);
}

// Every draw with a default look fetches it once, and each fetch writes the banner.
TEST_F(RodaduWidget, DefaultLooksLogTheBannerOnce) {
    Rodad::Button button(nullptr, UTF8String());
    button.setRectangle(Rectangle(0, 0, 20, 20));
    Rodad::ProgressBar bar(nullptr, Rectangle(0, 0, 20, 20), 0);
    Rodad::StaticImage image(nullptr);
    manager_->resetPropertyScheme(0);
    LogCapture log;
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 3; ++frame) {
        button.draw();
        bar.draw();
        image.draw();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_LE(log.count("=============== PropertyScheme ================"), 1u);
}

TEST_F(RodaduWidget, MultiTextButtonAdvancesWhenAHeldPointerLeaves) {
    Rodad::MultiTextButton button(nullptr, UTF8String("A"));
    button.addText(UTF8String("B"));
    button.setRectangle(Rectangle::fromPositionAndSize(10, 10, 50, 20));
    manager_->addWindow(&button);
    manager_->onMouseMove(20, 20);
    manager_->onMouseButtonDown(0, 20, 20);
    manager_->onMouseMove(100, 100);
    EXPECT_EQ(button.text().bytes(), "B");
    manager_->onMouseButtonUp(0, 100, 100);
    EXPECT_EQ(button.text().bytes(), "B");
    EXPECT_EQ(manager_->windowCapture(), nullptr);
    manager_->removeWindow(&button);
}

}  // namespace
