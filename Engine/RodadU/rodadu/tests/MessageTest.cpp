/*
 * Feeds mouse and key messages straight to recording listeners and checks which handlers ran, in
 * which order, and what processMessage returned. The fixture supplies a window under test and a
 * second one away from it, so that capture can sit on either or on neither. Capture and the active
 * window belong to the window manager, so a test sets them before sending the message they should
 * affect. The listener's own last position is the other input: it decides whether a move counts as
 * entering or leaving.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rodadu/Message.h"
#include "RodaduTestSupport.h"

using Rodad::Message;
using Rodad::MouseClickMessage;
using Rodad::MouseMessage;
using Rodad::Core::Point;
using Rodad::Core::Rectangle;

namespace {

class RecordingMouse : public Rodad::MouseListener {
public:
    bool onMouseClick(const MouseClickMessage&) override { return note("click"); }
    bool onMouseEnter(const MouseMessage&) override { return note("enter"); }
    bool onMouseLeave(const MouseMessage&) override { return note("leave"); }
    bool onMouseMove(const MouseMessage&) override { return note("move"); }
    bool note(const std::string& what) {
        seen.push_back(what);
        return answer;
    }
    std::vector<std::string> seen;
    // True by default, so a false result must come from the dispatch itself. In the table a leave
    // without capture is recorded, yet the move returns false although the handler answered true.
    bool answer = true;
};

class RecordingKeys : public Rodad::KeyListener {
public:
    // The byte is promoted to int and printed as a number: 'x' becomes "char 120".
    bool onCharacter(uint8_t c) override { return note("char " + std::to_string(c)); }
    bool onKeyDown(uint16_t k) override { return note("down " + std::to_string(k)); }
    bool onKeyUp(uint16_t k) override { return note("up " + std::to_string(k)); }
    // Answers true on purpose: the key test expects false from processMessage all the same.
    bool note(const std::string& what) {
        seen.push_back(what);
        return true;
    }
    std::vector<std::string> seen;
};

class RodaduMessages : public RodaduTest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The gap between x 100 and 200 matters: kOutside lies in it and so is outside both
        // windows.
        window_.setRectangle(Rectangle(Point(0, 0), Point(100, 100)));
        other_.setRectangle(Rectangle(Point(200, 0), Point(300, 100)));
        window_.addMouseListener(&mouse_);
    }
    // As members, the windows are built before SetUp and destroyed after TearDown, so they exist
    // both before and after the window manager of the test.
    RodaduTest::HookWindow window_{"w"};
    RodaduTest::HookWindow other_{"other"};
    RecordingMouse mouse_;
};

// Inside window_ and also inside the table's own window, which has the same rectangle.
const Point kInside(50, 50);
const Point kOutside(150, 50);

// (capture, inside before, inside now) -> which handlers a move calls, and the result.
TEST_F(RodaduMessages, MoveDispatchAsOneTable) {
    // Who holds the capture: nobody, the window under test or another window.
    enum Capture { NONE, THIS, OTHER };
    struct Case {
        Capture capture;
        bool before, now;
        std::vector<std::string> seen;
        bool handled;
    } cases[] = {
        {NONE, false, false, {}, false},
        {NONE, false, true, {"move", "enter"}, true},
        {NONE, true, true, {"move"}, true},
        {NONE, true, false, {"leave"}, false},
        {THIS, false, false, {"move"}, true},
        {THIS, false, true, {"move", "enter"}, true},
        {THIS, true, false, {"move", "leave"}, true},
        {OTHER, false, true, {}, false},
        {OTHER, true, true, {}, false},
        {OTHER, true, false, {}, false},
    };
    for (const Case& c : cases) {
        // A new listener and window for each row, so no last position is carried over from the row
        // before.
        RecordingMouse listener;
        RodaduTest::HookWindow w("table");
        w.setRectangle(Rectangle(Point(0, 0), Point(100, 100)));
        w.addMouseListener(&listener);
        // Put the listener's last position where the case wants it, without capture.
        listener.processMessage(MouseMessage(Message::MOUSE_MOVED, c.before ? kInside : kOutside), w);
        // The positioning move may have called handlers itself, so its records are dropped before
        // the measured move.
        listener.seen.clear();
        // Set after the positioning move, which has to run without capture.
        if (c.capture == THIS) manager_->setCapture(&w);
        if (c.capture == OTHER) manager_->setCapture(&other_);
        const bool handled = listener.processMessage(MouseMessage(Message::MOUSE_MOVED, c.now ? kInside : kOutside), w);
        // Must come before w leaves scope, or the manager would still point at a destroyed window
        // in the THIS rows. It also gives the next row a start without capture.
        manager_->releaseCapture();
        EXPECT_EQ(listener.seen, c.seen) << c.capture << c.before << c.now;
        EXPECT_EQ(handled, c.handled) << c.capture << c.before << c.now;
    }
}

TEST_F(RodaduMessages, TheFirstMoveOverAWindowEntersIt) {
    // No position was set beforehand: a new listener must count as having been outside, even for a
    // window that covers (0, 0).
    EXPECT_TRUE(mouse_.processMessage(MouseMessage(Message::MOUSE_MOVED, kInside), window_));
    EXPECT_EQ(mouse_.seen, (std::vector<std::string>{"move", "enter"}));
}

// Without capture a click has to lie inside the window. With capture on this window it may lie
// anywhere, and with capture on another even an inside click is refused. A leave message is
// refused under foreign capture too, but otherwise its position does not matter.
TEST_F(RodaduMessages, ClicksEntersAndLeavesFollowTheCaptureRule) {
    const MouseClickMessage outsideClick(Message::MOUSE_BUTTON, kOutside, 0, 0);
    EXPECT_FALSE(mouse_.processMessage(outsideClick, window_));
    manager_->setCapture(&window_);
    EXPECT_TRUE(mouse_.processMessage(outsideClick, window_));
    manager_->releaseCapture();
    manager_->setCapture(&other_);
    EXPECT_FALSE(mouse_.processMessage(MouseClickMessage(Message::MOUSE_BUTTON, kInside, 0, 0), window_));
    EXPECT_FALSE(mouse_.processMessage(MouseMessage(Message::MOUSE_LEFT, kInside), window_));
    manager_->releaseCapture();
    EXPECT_TRUE(mouse_.processMessage(MouseMessage(Message::MOUSE_LEFT, kOutside), window_));
    // Types that a mouse listener does not handle return false and leave no record, as the final
    // list of two entries confirms.
    for (int type : {4, 5, 6, 9}) EXPECT_FALSE(mouse_.processMessage(Rodad::KeyMessage(type, 'a', 0), window_));
    EXPECT_EQ(mouse_.seen, (std::vector<std::string>{"click", "leave"}));
}

TEST_F(RodaduMessages, AHiddenWindowGetsNoEnterButTheListenerStillMoves) {
    window_.hide();
    EXPECT_TRUE(mouse_.processMessage(MouseMessage(Message::MOUSE_MOVED, kInside), window_));
    EXPECT_EQ(mouse_.seen, (std::vector<std::string>{"move"}));
    // The position is stored even though no enter was sent.
    EXPECT_EQ(mouse_.lastPosition(), kInside);
}

TEST_F(RodaduMessages, KeyListenersActOnlyInTheActiveWindowAndNeverConsume) {
    RecordingKeys keys;
    window_.addMouseListener(&keys);
    const Rodad::KeyMessage character(Message::CHARACTER, 'x', 0);
    // No window is active yet, so the character is not passed on to the handler.
    EXPECT_FALSE(keys.processMessage(character, window_));
    EXPECT_TRUE(keys.seen.empty());
    manager_->setActiveWindow(&window_);
    EXPECT_FALSE(keys.processMessage(character, window_));
    // 300 and 301 do not fit in a byte, so the recorded numbers also show that key codes are not
    // cut to 8 bits.
    EXPECT_FALSE(keys.processMessage(Rodad::KeyMessage(Message::KEY_DOWN, 0, 300), window_));
    EXPECT_FALSE(keys.processMessage(Rodad::KeyMessage(Message::KEY_UP, 0, 301), window_));
    // An unhandled message type, and then a mouse message, must add nothing to the record.
    EXPECT_FALSE(keys.processMessage(Rodad::KeyMessage(7, 'q', 9), window_));
    EXPECT_FALSE(keys.processMessage(MouseMessage(Message::MOUSE_MOVED, kInside), window_));
    EXPECT_EQ(keys.seen, (std::vector<std::string>{"char 120", "down 300", "up 301"}));
}

}  // namespace
