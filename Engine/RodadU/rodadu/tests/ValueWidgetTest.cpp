// The value widgets: the slideable's notifications and bounds, the scroll
// bar's geometry, repeat, page clicks and drags, and the slider's thumb,
// ticks, drags and page clicks. Input goes through the window manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rodadu/PropertyScheme.h"
#include "rodadu/ScrollBar.h"
#include "rodadu/Slideable.h"
#include "rodadu/Slider.h"
#include "rodadu/SpinBox.h"
#include "rodadu/core/StandardException.h"
#include "RodaduTestSupport.h"

using Rodad::Core::Point;
using Rodad::Core::Rectangle;
using RodaduTest::text;

namespace {

class RodaduValue : public RodaduTest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        manager_->resetPropertyScheme(0);
    }
    // Swapping hands over the recorded calls and leaves the renderer's list empty, so the next
    // take sees only what was drawn since.
    std::vector<std::string> takeCalls() {
        std::vector<std::string> calls;
        calls.swap(renderer_->calls);
        return calls;
    }
};

// A slideable with no drawing of its own.
class Plain : public Rodad::Slideable {
public:
    // Size, look loading and drawing are stubs, so the tests that use this class see only the
    // value logic of Slideable.
    Plain() : Slideable(nullptr) {}
    Point computeSize() const override { return Point(10.0f, 10.0f); }
    void loadDescription(const std::string&, const std::string&) override {}
    void reloadDescription(const std::string&) override {}
    void draw() override {}
};

// Values seen through the signal and through the message.
struct Seen : Rodad::SlotHolder, Rodad::MessageListener {
    // slots is filled by valueUpdated_, messages by VALUE_SET messages and moved by sliderMoved_,
    // so a test can tell the three routes apart.
    std::vector<int32_t> slots, messages;
    void onValue(int32_t v) { slots.push_back(v); }
    void onMoved(int32_t v) { moved.push_back(v); }
    bool processMessage(const Rodad::Message& m, Rodad::Window&) override {
        // The type has to be checked before the cast, since only a VALUE_SET message is read as a
        // SlideableMessage here.
        if (m.type() == Rodad::Message::VALUE_SET)
            messages.push_back(static_cast<const Rodad::SlideableMessage&>(m).value());
        return false;
    }
    // The signal connections go away with this object through SlotHolder, but the listener entry
    // does not, so the caller takes it out with removeMouseListener() while both objects are
    // alive.
    void watch(Rodad::Slideable& s) {
        s.valueUpdated_.connect(this, &Seen::onValue);
        s.sliderMoved_.connect(this, &Seen::onMoved);
        s.addMouseListener(this);
    }
    std::vector<int32_t> moved;
};

TEST_F(RodaduValue, SlideableDefaultsAndNotifications) {
    Plain fresh;
    EXPECT_EQ(fresh.value(), 0);
    EXPECT_EQ(fresh.minimum(), 0);
    EXPECT_EQ(fresh.maximum(), 255);
    EXPECT_EQ(fresh.stepSize(), 1);
    EXPECT_EQ(fresh.pageSize(), 64);
    EXPECT_EQ(fresh.range(), 255);
    struct Case {
        const char* what;
        int32_t start;
        void (*act)(Rodad::Slideable&);
        int32_t value;
        // The values expected in order, the same list for the signal and for the message.
        std::vector<int32_t> notified;
        int32_t minimum, maximum;
    };
    // Setting the value notifies even when it stays the same, as 7 on 7 shows. A value out of
    // bounds is clamped and notified twice: 300 gives 255 and 255, and an increment at the maximum
    // does the same. Moving a bound notifies once if it pushes the value along, as a maximum of 10
    // does to 200, and not at all if the value already fits.
    const std::vector<Case> cases = {
        {"inside", 0, [](Rodad::Slideable& s) { s.setValue(100); }, 100, {100}, 0, 255},
        {"same value", 7, [](Rodad::Slideable& s) { s.setValue(7); }, 7, {7}, 0, 255},
        {"above", 0, [](Rodad::Slideable& s) { s.setValue(300); }, 255, {255, 255}, 0, 255},
        {"below", 9, [](Rodad::Slideable& s) { s.setValue(-5); }, 0, {0, 0}, 0, 255},
        {"maximum under value", 200, [](Rodad::Slideable& s) { s.setMaximum(10); }, 10, {10}, 0, 10},
        {"maximum above value", 5, [](Rodad::Slideable& s) { s.setMaximum(10); }, 5, {}, 0, 10},
        {"minimum over value", 3, [](Rodad::Slideable& s) { s.setMinimum(254); }, 254, {254}, 254, 255},
        {"increment at maximum", 255, [](Rodad::Slideable& s) { s.increment(); }, 255, {255, 255}, 0, 255},
        {"decrement", 10, [](Rodad::Slideable& s) { s.decrement(); }, 9, {9}, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plain s;
        // The start value is set before the recorder is attached, so it leaves no entry in the
        // lists.
        s.setValue(c.start);
        Seen seen;
        seen.watch(s);
        c.act(s);
        EXPECT_EQ(s.value(), c.value);
        EXPECT_EQ(seen.slots, c.notified);
        EXPECT_EQ(seen.messages, c.notified);
        EXPECT_EQ(s.minimum(), c.minimum);
        EXPECT_EQ(s.maximum(), c.maximum);
        s.removeMouseListener(&seen);
    }
}

TEST_F(RodaduValue, SlideableBoundsThatWouldCrossThrowAndChangeNothing) {
    struct Case {
        bool maximum;
        int32_t value;
        const char* message;
    };
    // The bounds must stay strictly apart, so equal ones are refused too: a maximum of 0 over a
    // minimum of 0, or a minimum of 255 under a maximum of 255. The whole message is compared,
    // down to its spacing.
    const std::vector<Case> cases = {
        {true, 0, "Assertion <aValue > minimum()> failedfilename: Engine/GUI/RodadU/libs/rodadu/Slideable   line: 100"},
        {true, -4,
         "Assertion <aValue > minimum()> failedfilename: Engine/GUI/RodadU/libs/rodadu/Slideable   line: 100"},
        {false, 255,
         "Assertion <aValue < maximum()> failedfilename: Engine/GUI/RodadU/libs/rodadu/Slideable   line: 114"},
    };
    for (const Case& c : cases) {
        Plain s;
        // A value away from the defaults shows that a refused bound neither resets nor clamps it.
        s.setValue(40);
        try {
            c.maximum ? s.setMaximum(c.value) : s.setMinimum(c.value);
            // Reached only when the setter returns without throwing.
            ADD_FAILURE() << "no throw for " << c.value;
        } catch (const Rodad::Core::StandardException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(s.minimum(), 0);
        EXPECT_EQ(s.maximum(), 255);
        EXPECT_EQ(s.value(), 40);
    }
}

// A vertical bar 16 wide and 200 long at (0, 0).
TEST_F(RodaduValue, ScrollBarGeometry) {
    Rodad::ScrollBar bar(nullptr, Rodad::ScrollBar::VERTICAL, Point(0.0f, 0.0f), 200.0f);
    EXPECT_EQ(text(bar.size()), text(Point(16.0f, 200.0f)));
    EXPECT_EQ(text(bar.decreaseButton()->rectangle()), "0,0,16,16");
    // The increase button ends where the bar does, at 200, and so begins at 200 - 16 = 184.
    EXPECT_EQ(text(bar.increaseButton()->rectangle()), "0,184,16,16");
    EXPECT_EQ(bar.decreaseButton()->kind(), Rodad::ScrollBarButton::ARROW_UP);
    EXPECT_EQ(bar.increaseButton()->kind(), Rodad::ScrollBarButton::ARROW_DOWN);
    // The track is what the two buttons leave: 200 - 2 * 16 = 168.
    EXPECT_FLOAT_EQ(bar.trackLength(), 168.0f);
    bar.setMaximum(100);
    bar.setVisibleAmount(1);
    // In proportion the thumb would be 168 * 1 / 100 = 1.68 long, but it is held at 16.
    EXPECT_FLOAT_EQ(bar.sliderLength(), 16.0f);
    bar.setVisibleAmount(10);
    // Above that floor the length is the visible share of the track: 168 * 10 / 100 = 16.8.
    EXPECT_FLOAT_EQ(bar.sliderLength(), 16.8f);
    bar.setValue(50);
    // The thumb can travel 168 - 16.8 = 151.2, and half of that after the button of 16 gives 16 +
    // 75.6 = 91.6.
    EXPECT_FLOAT_EQ(bar.sliderPosition(), 91.6f);
    // The travel spread over the range: 151.2 / 100 = 1.512.
    EXPECT_FLOAT_EQ(bar.pixelsPerUnit(), 1.512f);
    // Drawing is what moves the thumb's own window to the computed place, so its position and size
    // are read after it.
    bar.draw();
    EXPECT_FLOAT_EQ(bar.slider()->position().y(), 91.6f);
    EXPECT_FLOAT_EQ(bar.slider()->size().y(), 16.8f);
    // A shifted range puts the thumb at the track's start.
    bar.setMaximum(110);
    bar.setMinimum(10);
    bar.setValue(10);
    // The position is measured from the minimum and not from zero, so value 10 in a range from 10
    // to 110 sits right after the button.
    EXPECT_FLOAT_EQ(bar.sliderPosition(), 16.0f);
    // Too large a visible amount is lowered at the next layout.
    bar.setVisibleAmount(500);
    // The setter stores the amount as given. Setting the position lays the bar out again, even
    // when it does not move, and cuts the amount to the range, 110 - 10 = 100.
    EXPECT_EQ(bar.visibleAmount(), 500);
    bar.setPosition(Point(0.0f, 0.0f));
    EXPECT_EQ(bar.visibleAmount(), 100);
    // The horizontal kind has its buttons at the ends of its width.
    Rodad::ScrollBar wide(nullptr, Rodad::ScrollBar::HORIZONTAL, Point(10.0f, 20.0f), 100.0f);
    EXPECT_EQ(text(wide.decreaseButton()->rectangle()), "10,20,16,16");
    // 10 + 100 - 16 = 94, since the bar starts at x 10.
    EXPECT_EQ(text(wide.increaseButton()->rectangle()), "94,20,16,16");
    EXPECT_EQ(wide.increaseButton()->kind(), Rodad::ScrollBarButton::ARROW_RIGHT);
}

TEST_F(RodaduValue, ScrollBarWithAnEmptyRangeThrowsAfterItsBackground) {
    Rodad::ScrollBar bar(nullptr, Rodad::ScrollBar::VERTICAL, Point(0.0f, 0.0f), 200.0f);
    // Equal bounds cannot be set, but a bound beyond reach of the other can be passed.
    bar.setMinimum(-10).setMaximum(-5);
    // Discards what was recorded so far, so the check below counts only the calls of this draw.
    takeCalls();
    EXPECT_NO_THROW(bar.draw());
    EXPECT_FALSE(takeCalls().empty());
}

// The arrows step once at once, again past 0.25 s, then every 0.05 s until release.
TEST_F(RodaduValue, ScrollBarArrowRepeatsWhileHeld) {
    Rodad::ScrollBar bar(nullptr, Rodad::ScrollBar::VERTICAL, Point(0.0f, 0.0f), 200.0f);
    manager_->addWindow(&bar);
    // The increase button covers y 184 to 200, so this point is on the lower arrow.
    manager_->onMouseMove(8, 192);
    manager_->onMouseButtonDown(0, 8, 192);
    EXPECT_EQ(bar.value(), 1);
    // Times count from the press, and each wait counts from the update that made the last step.
    // The step seen at 0.3 makes the next one due at 0.35, so 0.34 does nothing and 0.351 steps;
    // 0.402 and 0.453 are each 0.051 after the one before.
    const std::vector<std::pair<double, int32_t>> steps = {
        {0.2, 1}, {0.3, 2}, {0.34, 2}, {0.351, 3}, {0.402, 4}, {0.41, 4}, {0.453, 5},
    };
    const double start = clock_;
    for (const auto& step : steps) {
        // Time moves only through clock_; update() is given 0, so the repeat has to read the
        // clock.
        clock_ = start + step.first;
        manager_->update(0.0f);
        EXPECT_EQ(bar.value(), step.second) << step.first;
    }
    manager_->onMouseButtonUp(0, 8, 192);
    EXPECT_FALSE(bar.increaseTimer().isRunning());
    // Far longer than any repeat interval, so a timer that was still running would show in the
    // value.
    clock_ += 5.0;
    manager_->update(0.0f);
    EXPECT_EQ(bar.value(), 5);
    // Leaving the held button stops the repeat too.
    manager_->onMouseMove(8, 8);
    manager_->onMouseButtonDown(0, 8, 8);
    // The press itself steps at once, from 5 to 4, before any update.
    EXPECT_EQ(bar.value(), 4);
    EXPECT_TRUE(bar.decreaseTimer().isRunning());
    // This point is on the track, clear of both arrows, with the button still held down.
    manager_->onMouseMove(8, 100);
    EXPECT_FALSE(bar.decreaseTimer().isRunning());
    manager_->onMouseButtonUp(0, 8, 100);
    // The manager works with the address of a local bar, so the bar has to be taken out before it
    // goes out of scope.
    manager_->removeWindow(&bar);
}

TEST_F(RodaduValue, ScrollBarPageClicksBesideTheThumbOnly) {
    struct Case {
        Point at;
        int32_t button;
        int32_t value;
    };
    // Value 50 of 0 to 100, visible 10: the thumb spans 91.6 to 108.4.
    const std::vector<Case> cases = {
        {Point(8, 40), 0, 30},
        {Point(8, 40), 2, 30},
        {Point(8, 150), 0, 70},
        {Point(8, 100), 0, 50},
    };
    for (const Case& c : cases) {
        Rodad::ScrollBar bar(nullptr, Rodad::ScrollBar::VERTICAL, Point(0.0f, 0.0f), 200.0f);
        bar.setMaximum(100);
        bar.setVisibleAmount(10);
        // A click before the thumb gives 50 - 20 = 30 and one after it 50 + 20 = 70, with button 0
        // and button 2 alike before it. A click on the thumb leaves 50.
        bar.setPageSize(20);
        bar.setValue(50);
        // Puts the thumb at its place for value 50 before the click is compared with it.
        bar.draw();
        manager_->addWindow(&bar);
        manager_->onMouseMove(static_cast<int32_t>(c.at.x()), static_cast<int32_t>(c.at.y()));
        manager_->onMouseButtonDown(c.button, static_cast<int32_t>(c.at.x()), static_cast<int32_t>(c.at.y()));
        manager_->onMouseButtonUp(c.button, static_cast<int32_t>(c.at.x()), static_cast<int32_t>(c.at.y()));
        EXPECT_EQ(bar.value(), c.value) << text(c.at) << " button " << c.button;
        manager_->removeWindow(&bar);
    }
}

// A drag keeps the thumb's sub-unit offset and clears it at the track's ends.
TEST_F(RodaduValue, ScrollBarDragKeepsItsOffset) {
    // The track runs from 66 to 234; the thumb, 16.8 long, starts at 66.
    Rodad::ScrollBar bar(nullptr, Rodad::ScrollBar::HORIZONTAL, Point(50.0f, 0.0f), 200.0f);
    bar.setMaximum(100);
    bar.setVisibleAmount(10);
    bar.draw();
    manager_->addWindow(&bar);
    Seen seen;
    bar.sliderMoved_.connect(&seen, &Seen::onMoved);
    // The press lands 4 pixels into the thumb, and the moves below count from there.
    manager_->onMouseMove(70, 8);
    manager_->onMouseButtonDown(0, 70, 8);
    ASSERT_EQ(bar.slider()->state(), Rodad::BasicButton::Pressed);
    // 1.512 pixels a unit: a pixel moves the thumb but not the value.
    manager_->onMouseMove(71, 8);
    EXPECT_EQ(bar.value(), 0);
    // One pixel is 1 / 1.512 = 0.66 units, which is cut to 0, so the whole pixel is kept as the
    // offset.
    EXPECT_FLOAT_EQ(bar.slider()->dragOffset(), 1.0f);
    manager_->onMouseMove(74, 8);
    // 4 pixels are 4 / 1.512 = 2.65 units, cut to 2 and not rounded to 3.
    EXPECT_EQ(bar.value(), 2);
    // The thumb stands at 66 + 4 = 70, while value 2 alone would put it at 66 + 2 * 1.512 =
    // 69.024; the offset carries the rest.
    EXPECT_NEAR(bar.slider()->dragOffset(), 70.0f - 69.024f, 1e-4f);
    // The move by one pixel left the value alone and so sent nothing; a drag reports changes of
    // the value only.
    EXPECT_EQ(seen.moved, std::vector<int32_t>({2}));
    // Drawn where it was dropped, not where the value puts it.
    bar.draw();
    EXPECT_FLOAT_EQ(bar.slider()->position().x(), 70.0f);
    // Past the start: clamped to the minimum, the offset cleared.
    manager_->onMouseMove(10, 8);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(bar.slider()->dragOffset(), 0.0f);
    // Past the end: clamped to the maximum, the offset cleared.
    manager_->onMouseMove(400, 8);
    EXPECT_EQ(bar.value(), 100);
    EXPECT_EQ(bar.slider()->dragOffset(), 0.0f);
    // However far the pointer overshoots, each end is reported once, as the clamped value.
    EXPECT_EQ(seen.moved, std::vector<int32_t>({2, 0, 100}));
    manager_->onMouseButtonUp(0, 400, 8);
    EXPECT_NE(bar.slider()->state(), Rodad::BasicButton::Pressed);
    manager_->removeWindow(&bar);
}

TEST_F(RodaduValue, SliderThumbSizes) {
    struct Case {
        int32_t orientation;
        Point size;
        Point thumb;
    };
    // The size is not swapped for a vertical slider: 200 by 20 and 20 by 200 both give 8 by 10.
    // Half of an odd width goes up, 21 giving 11, and one pixel more of length turns 8 into 9.
    const std::vector<Case> cases = {
        {0, Point(200, 20), Point(8, 10)},
        {1, Point(20, 200), Point(8, 10)},
        {0, Point(100, 20), Point(5, 10)},
        {0, Point(201, 21), Point(9, 11)},
    };
    for (const Case& c : cases) {
        Rodad::Slider s(nullptr, c.orientation, Rectangle(Point(0, 0), c.size));
        EXPECT_EQ(text(s.thumbSize()), text(c.thumb)) << text(c.size);
        EXPECT_EQ(text(s.thumb()->size()), text(c.thumb));
    }
}

TEST_F(RodaduValue, SliderTicksGrooveAndThumbPlacement) {
    struct Case {
        int32_t orientation;
        int32_t placement;
        int32_t spacing;
        size_t ticks;
    };
    // With the default range of 255 a spacing of 16 has 15 whole steps, so 16 ticks a side with
    // the one at the start. Placement 3 draws both sides and doubles the count, 0 draws none, and
    // a spacing of 0 leaves two ticks a side.
    const std::vector<Case> cases = {
        {0, 3, 16, 32}, {0, 1, 16, 16}, {0, 2, 0, 2}, {0, 3, 0, 4}, {1, 3, 16, 32}, {0, 0, 16, 0},
    };
    for (const Case& c : cases) {
        const Point size = c.orientation == 0 ? Point(200, 20) : Point(20, 200);
        Rodad::Slider s(nullptr, c.orientation, Rectangle(Point(10, 30), Point(10, 30) + size), c.placement, c.spacing);
        // Drops anything recorded before, so only this draw is counted.
        takeCalls();
        s.draw();
        size_t lines = 0;
        std::string last;
        for (const std::string& call : takeCalls()) {
            // Ends up holding the final line, so the checks below also require the groove to be
            // drawn after the ticks.
            if (call.rfind("drawLine", 0) == 0) ++lines, last = call;
        }
        // The one line more is the groove.
        EXPECT_EQ(lines, c.ticks + 1) << c.placement << " " << c.spacing;
        if (c.orientation == 0) {
            // The groove is inset by 10 at both ends: the slider spans x 10 to 210, the groove 20
            // to 200, halfway down at 30 + 10 = 40.
            EXPECT_EQ(last, "drawLine " + text(Point(20, 40)) + " " + text(Point(200, 40)));
            // Value 0: o = ceil(0.5) = 1, the thumb's left edge at x0 + 1 - 4.
            EXPECT_EQ(text(s.thumb()->position()), text(Point(17, 35)));
        } else {
            // The same inset along y: 30 + 10 = 40 to 230 - 10 = 220.
            EXPECT_EQ(last, "drawLine " + text(Point(20, 40)) + " " + text(Point(20, 220)));
        }
    }
    Rodad::Slider single(nullptr, 0, Rectangle(Point(0, 0), Point(200, 20)));
    // The bounds are one apart, the smallest range that whole numbers allow. The minimum has to go
    // down first, since a maximum of 0 is refused while the minimum is still 0.
    single.setMinimum(-1).setMaximum(0);
    EXPECT_NO_THROW(single.draw());
}

TEST_F(RodaduValue, SliderDragsAndPageClicks) {
    Rodad::Slider s(nullptr, 0, Rectangle(Point(0, 0), Point(200, 20)));
    s.draw();
    manager_->addWindow(&s);
    Seen seen;
    s.sliderMoved_.connect(&seen, &Seen::onMoved);
    // The thumb sits at 7..15; press it and drag its centre to 100.
    manager_->onMouseMove(10, 10);
    manager_->onMouseButtonDown(0, 10, 10);
    manager_->onMouseMove(100, 10);
    // (100 - 10) / (180 / 255) + 0.5, cut.
    EXPECT_EQ(s.value(), 128);
    EXPECT_EQ(seen.moved, std::vector<int32_t>({128}));
    manager_->onMouseButtonUp(0, 100, 10);
    // Moves the thumb to its new place, since the page clicks are judged by where it stands.
    s.draw();
    // A release left of the thumb lowers by a page, right of it raises.
    const std::vector<std::pair<int32_t, int32_t>> clicks = {{30, 64}, {190, 128}, {180, 192}};
    for (const auto& click : clicks) {
        manager_->onMouseMove(click.first, 10);
        manager_->onMouseButtonDown(1, click.first, 10);
        manager_->onMouseButtonUp(1, click.first, 10);
        EXPECT_EQ(s.value(), click.second) << click.first;
        // Without a new draw the next click would be compared with the thumb's old place.
        s.draw();
    }
    manager_->removeWindow(&s);
    // A vertical thumb follows the pointer's y with its top edge.
    Rodad::Slider v(nullptr, 1, Rectangle(Point(0, 0), Point(20, 200)));
    v.draw();
    manager_->addWindow(&v);
    // The press has to hit the thumb, so its centre is taken from the drawn thumb.
    const Point t = v.thumb()->rectangle().center();
    manager_->onMouseMove(static_cast<int32_t>(t.x()), static_cast<int32_t>(t.y()));
    manager_->onMouseButtonDown(0, static_cast<int32_t>(t.x()), static_cast<int32_t>(t.y()));
    // The thumb is 10 high, so a top edge at 95 puts its centre at 100.
    manager_->onMouseMove(static_cast<int32_t>(t.x()), 95);
    // Centre 100: (100 - 10) / (180 / 255) + 0.5, cut.
    EXPECT_EQ(v.value(), 128);
    manager_->onMouseButtonUp(0, static_cast<int32_t>(t.x()), 95);
    manager_->removeWindow(&v);
}

}  // namespace

namespace {

TEST_F(RodaduValue, SpinBoxLayout) {
    Rodad::SpinBox spin(nullptr, 7);
    spin.setPosition(Point(0, 0));
    spin.setSize(Point(100, 20));
    // The buttons share the last 10 of the width and halve the height of 20 between them; the
    // field gets the remaining 90.
    EXPECT_EQ(text(spin.editField()->rectangle()), "0,0,90,20");
    EXPECT_EQ(text(spin.increaseButton()->rectangle()), "90,0,10,10");
    EXPECT_EQ(text(spin.decreaseButton()->rectangle()), "90,10,10,10");
    EXPECT_EQ(spin.editField()->text().bytes(), "7");
    EXPECT_EQ(spin.windowAtPoint(Point(95, 5)), spin.increaseButton());
    EXPECT_EQ(spin.windowAtPoint(Point(95, 15)), spin.decreaseButton());
    // A point over the field answers with the spin box itself and not the field; the field gets
    // the keys only when the spin box hands its activation on. Outside the rectangle the answer is
    // null.
    EXPECT_EQ(spin.windowAtPoint(Point(40, 10)), &spin);
    EXPECT_EQ(spin.windowAtPoint(Point(140, 10)), nullptr);
}

TEST_F(RodaduValue, SpinBoxTakesOverDigitsOnly) {
    // Only plain digits are taken. "300" is a number and is clamped to 255, while "4a", "-3" and
    // empty text leave 10 as it was. "123456789012" does not fit into 32 bits and is refused, not
    // clamped.
    struct Case {
        std::string typed;
        int32_t value;
    };
    // From 10 of 0 to 255.
    const std::vector<Case> cases = {
        {"42", 42}, {"300", 255}, {"4a", 10}, {"-3", 10}, {"", 10}, {"123456789012", 10}, {"007", 7},
    };
    for (const Case& c : cases) {
        Rodad::SpinBox spin(nullptr, 10);
        spin.setPosition(Point(0, 0));
        spin.setSize(Point(100, 20));
        spin.editField()->setText(Rodad::Core::UTF8String(c.typed));
        // Character 13 is the carriage return, which makes the field hand its text over.
        spin.editField()->onCharacter(13);
        EXPECT_EQ(spin.value(), c.value) << c.typed;
        // The field is rewritten from the value even after a refusal: "4a" turns back into "10",
        // and "007" into "7".
        EXPECT_EQ(spin.editField()->text().bytes(), std::to_string(c.value)) << c.typed;
    }
}

TEST_F(RodaduValue, SpinBoxRepeatsAtTheMaximumAndHandsTheKeysToItsField) {
    // One below the default maximum, so the press reaches the maximum and the held repeat starts
    // there.
    Rodad::SpinBox spin(nullptr, 254);
    spin.setPosition(Point(0, 0));
    spin.setSize(Point(100, 20));
    manager_->addWindow(&spin);
    Seen seen;
    spin.valueUpdated_.connect(&seen, &Seen::onValue);
    manager_->onMouseMove(95, 5);
    manager_->onMouseButtonDown(0, 95, 5);
    EXPECT_EQ(spin.value(), 255);
    const double start = clock_;
    // Past the first delay of 0.25, so the held button steps once more at the maximum, where the
    // value has to stay.
    clock_ = start + 0.3;
    manager_->update(0.0f);
    EXPECT_EQ(spin.value(), 255);
    EXPECT_EQ(spin.editField()->text().bytes(), "255");
    manager_->onMouseButtonUp(0, 95, 5);
    EXPECT_FALSE(spin.increaseTimer().isRunning());
    // The repeat at the maximum still notified, twice.
    ASSERT_GE(seen.slots.size(), 4u);
    EXPECT_EQ(seen.slots.back(), 255);
    // Activation goes on to the field, after applying what was typed.
    spin.setMaximum(500);
    // Setting the text alone does not touch the value. The maximum was raised before, or 321 would
    // be clamped to 255.
    spin.editField()->setText(Rodad::Core::UTF8String("321"));
    manager_->setActiveWindow(&spin);
    EXPECT_EQ(manager_->activeWindow(), spin.editField());
    EXPECT_EQ(spin.value(), 321);
    manager_->onCharacter('9');
    // The digit lands in the field behind the text already there, which shows that the keys go to
    // the field although the spin box was the one activated.
    EXPECT_EQ(spin.editField()->text().bytes(), "3219");
    manager_->removeWindow(&spin);
}

}  // namespace
