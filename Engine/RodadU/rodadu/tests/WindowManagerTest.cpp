/*
 * Drives the window manager, its timers and the GUI renderer with scripted input and compares what
 * came out. The shared fixture puts two overlapping windows under the manager, each with a
 * recording listener; tests set clock_, call the manager's input or update methods, then check the
 * listeners' records, the windows' hook lists, the renderer's calls or the log. A listener's
 * return value steers routing, because a declined message travels on to another window. Message
 * types appear as bare digits in the expected strings: 0 move, 1 button, 4 character, 5 key down,
 * 6 key up. The last test replays one long pointer script in two routing modes and demands equal
 * logs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "rodadu/Message.h"
#include "rodadu/Timer.h"
#include "RodaduTestSupport.h"
#include "TestSupport/LogCapture.h"

using Rodad::Message;
using Rodad::MouseClickMessage;
using Rodad::Core::Point;
using Rodad::Core::Rectangle;

namespace {

// Writes down every message its window is offered.
class Tap : public Rodad::MessageListener {
public:
    // Button messages get the button and event code appended, so a plain move reads "0" and a left
    // press "1 b0 e0". Event codes seen in these tests are 0 for a press, 1 for a release and 2
    // for a double click.
    bool processMessage(const Message& m, Rodad::Window&) override {
        std::string entry = std::to_string(m.type());
        if (auto* click = dynamic_cast<const MouseClickMessage*>(&m)) {
            entry += " b" + std::to_string(click->button()) + " e" + std::to_string(click->event());
        }
        seen.push_back(entry);
        return handles;
    }
    std::vector<std::string> seen;
    // True claims the message and ends its journey; tests set it to false to let the message go on
    // to the next window.
    bool handles = true;
};

// Base for the tests: a_ and b_ overlap in the square from (50, 50) to (100, 100), so a point
// there tests stacking, (10, 10) hits a_ alone and (140, 140) hits b_ alone.
class RodaduManager : public RodaduTest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Setting the rectangle already records onResize and onMove in the window's hooks. Tests
        // that check later hooks either clear the list first or expect these two at its head.
        a_.setRectangle(Rectangle(Point(0, 0), Point(100, 100)));
        b_.setRectangle(Rectangle(Point(50, 50), Point(150, 150)));
        a_.addMouseListener(&tapA_);
        b_.addMouseListener(&tapB_);
        manager_->addWindow(&a_);
        // Added last, so b_ lies on top and is asked first where the two overlap.
        manager_->addWindow(&b_);
    }
    void TearDown() override {
        // The manager lets go of a_ and b_ before the base fixture is torn down; both windows are
        // members and live until the fixture object itself is destroyed.
        manager_->removeAllWindows();
        GuiTest::TearDown();
    }
    // Plays timed presses and returns the event code a_ heard for each, or -1 if it heard nothing.
    // Use points that only a_ covers, since b_ would take a press in the overlap. Click history in
    // the manager carries over between calls, so later series start well after the earlier ones.
    std::vector<int> events(const std::vector<std::pair<double, Point>>& presses, int button = 0) {
        std::vector<int> out;
        for (const auto& p : presses) {
            clock_ = p.first;
            // Without this, a press that never reached a_ would be reported with the code of the
            // press before it.
            tapA_.seen.clear();
            manager_->onMouseButtonDown(button, p.second);
            // The code is the last character of the entry: "1 b0 e2" gives '2' - '0' = 2. This
            // holds for single-digit event codes only.
            out.push_back(tapA_.seen.empty() ? -1 : tapA_.seen.back().back() - '0');
        }
        return out;
    }
    RodaduTest::HookWindow a_{"a"};
    RodaduTest::HookWindow b_{"b"};
    Tap tapA_, tapB_;
};

TEST_F(RodaduManager, ZValuesStartAtOneAndStayDenseAfterBringToFront) {
    EXPECT_EQ(manager_->zValue(&a_), 1);
    EXPECT_EQ(manager_->zValue(&b_), 2);
    RodaduTest::HookWindow c("c");
    manager_->addWindow(&c);
    EXPECT_EQ(manager_->maxZValue(), 3);
    RodaduTest::HookWindow child("child", &a_);
    // The child is not in the manager's list, so its top-level window a_ is raised instead. The
    // order from the bottom is then b_, c, a_, renumbered from 0, and windows() lists the topmost
    // window first.
    manager_->bringToFront(&child);
    EXPECT_EQ(manager_->zValue(&b_), 0);
    EXPECT_EQ(manager_->zValue(&c), 1);
    EXPECT_EQ(manager_->zValue(&a_), 2);
    EXPECT_EQ(manager_->windows().front(), &a_);
    try {
        manager_->zValue(&child);
        FAIL();
    } catch (const Rodad::Core::StandardException& e) {
        // rfind with position 0 tests for a prefix, which leaves the source line number at the end
        // of the text out of the comparison.
        EXPECT_EQ(std::string(e.what()).rfind("Trying to get the zValue of a window that is not a top level "
                                              "windowfilename: Engine/GUI/RodadU/libs/rodadu/WindowManager   line: ",
                                              0),
                  0u);
    }
    // c is local and dies before TearDown runs, so it has to leave the manager here.
    manager_->removeWindow(&c);
    EXPECT_FALSE(manager_->isTopLevel(&c));
}

TEST_F(RodaduManager, DoubleClicksNeedTheSameButtonInTimeAndPlace) {
    // The second press comes 0.299 after the first and 4 pixels away on each axis, so it is a
    // double click. The third is just 0.051 later but counts as a single press again: a finished
    // pair does not start another one.
    EXPECT_EQ(events({{0.1, {10, 10}}, {0.399, {14, 14}}, {0.45, {14, 14}}}), (std::vector<int>{0, 2, 0}));
    // A gap of 0.3 is already too long, whereas 0.299 above still passed.
    EXPECT_EQ(events({{1.0, {10, 10}}, {1.3, {10, 10}}}), (std::vector<int>{0, 0}));
    // Five pixels along one axis is too far, here in x and in the next series in y.
    EXPECT_EQ(events({{9.0, {10, 10}}, {9.1, {15, 10}}}), (std::vector<int>{0, 0}));
    EXPECT_EQ(events({{13.0, {10, 10}}, {13.1, {10, 15}}}), (std::vector<int>{0, 0}));
    // Another button between two presses breaks the pair.
    events({{20.0, {10, 10}}});
    events({{20.05, {10, 10}}}, 1);
    EXPECT_EQ(events({{20.1, {10, 10}}}), (std::vector<int>{0}));
}

// Positions may fall between pixels: 4.9 pixels away is still close enough.
TEST_F(RodaduManager, DoubleClickAtSubPixelPositions) {
    clock_ = 1.0;
    manager_->onMouseButtonDown(0, Point(10.0f, 10.0f));
    clock_ = 1.299;
    tapA_.seen.clear();
    // Each axis is measured by itself: 4.9 in both x and y is about 6.9 in a straight line, yet
    // the pair still counts.
    manager_->onMouseButtonDown(0, Point(14.9f, 14.9f));
    EXPECT_EQ(tapA_.seen, (std::vector<std::string>{"1 b0 e2"}));
}

TEST_F(RodaduManager, ButtonsGoToCaptureThenUnderMouseThenEveryWindow) {
    manager_->onMouseButtonDown(0, 75, 75);  // both windows, b on top
    EXPECT_EQ(tapB_.seen, (std::vector<std::string>{"1 b0 e0"}));
    EXPECT_TRUE(tapA_.seen.empty());
    manager_->setCapture(&a_);
    // The point lies over b_ alone, so a_ can only hear this release through the capture.
    manager_->onMouseButtonUp(0, 140, 140);
    EXPECT_EQ(tapA_.seen, (std::vector<std::string>{"1 b0 e1"}));
    // A capture that is held must be released before another can be set; asking for a null window
    // throws as well, even with no capture held.
    EXPECT_THROW(manager_->setCapture(&b_), Rodad::Core::StandardException);
    manager_->releaseCapture();
    EXPECT_THROW(manager_->setCapture(nullptr), Rodad::Core::StandardException);
    tapA_.seen.clear();
    tapB_.seen.clear();
    // b_ has to decline, or the broadcast would end with it and a_ would hear nothing.
    tapB_.handles = false;
    manager_->onMouseMove(300, 300);  // over nothing: broadcast, topmost first
    EXPECT_EQ(tapB_.seen, (std::vector<std::string>{"0"}));
    EXPECT_EQ(tapA_.seen, (std::vector<std::string>{"0"}));
}

TEST_F(RodaduManager, PressesActivateAndEmptyScreenDeactivates) {
    manager_->onMouseButtonDown(0, 10, 10);
    EXPECT_EQ(manager_->activeWindow(), &a_);
    EXPECT_TRUE(a_.isActive());
    manager_->onMouseButtonDown(0, 140, 140);
    EXPECT_EQ(manager_->activeWindow(), &b_);
    manager_->onMouseButtonDown(0, 400, 400);
    EXPECT_EQ(manager_->activeWindow(), nullptr);
    // The activation hooks follow the two from SetUp. a_ is deactivated by the press on b_, and b_
    // by the press on the empty screen.
    EXPECT_EQ(a_.joinedHooks(), "onResize onMove onActivate onDeactivate");
    EXPECT_EQ(b_.joinedHooks(), "onResize onMove onActivate onDeactivate");
}

TEST_F(RodaduManager, APopupTakesEveryBroadcastAndKeepsTheActiveWindow) {
    RodaduTest::HookWindow popup("popup");
    popup.setRectangle(Rectangle(Point(300, 300), Point(350, 350)));
    Tap tapPopup;
    popup.addMouseListener(&tapPopup);
    manager_->setActiveWindow(&a_);
    manager_->setPopupWindow(&popup);
    // The return value is false although tapPopup claims the message, so a caller can't tell from
    // it whether the pop-up reacted.
    EXPECT_FALSE(manager_->onKeyDown(12));
    // The point is outside the pop-up, which still receives the move.
    EXPECT_FALSE(manager_->onMouseMove(400, 400));
    manager_->onMouseButtonDown(0, 310, 310);
    EXPECT_EQ(manager_->windowUnderMouse(), &popup);
    EXPECT_EQ(manager_->activeWindow(), &a_);
    EXPECT_EQ(tapPopup.seen, (std::vector<std::string>{"5", "0", "1 b0 e0"}));
    EXPECT_TRUE(tapA_.seen.empty());
    // The pop-up is a local window, so the manager must drop its pointer before the test ends.
    manager_->setPopupWindow(nullptr);
}

TEST_F(RodaduManager, KeysGoToEachWindowUntilOneTakesThem) {
    tapB_.handles = false;
    EXPECT_TRUE(manager_->onCharacter('x'));
    EXPECT_TRUE(manager_->onKeyUp(3));
    EXPECT_EQ(tapB_.seen, (std::vector<std::string>{"4", "6"}));
    EXPECT_EQ(tapA_.seen, (std::vector<std::string>{"4", "6"}));
}

// Removing a window leaves nothing pointing into it: the capture and the
// pop-up go with it, as do the active window and the window under the mouse.
TEST_F(RodaduManager, RemovingAWindowClearsEveryReferenceIntoIt) {
    RodaduTest::HookWindow child("child", &a_);
    // a_ sits at the origin, so these numbers mean the same place whether read relative to the
    // parent or to the screen.
    child.setRectangle(Rectangle(Point(10, 10), Point(20, 20)));
    a_.children.push_back(&child);
    manager_->onMouseButtonDown(0, 15, 15);
    EXPECT_EQ(manager_->windowUnderMouse(), &child);
    manager_->setActiveWindow(&child);
    manager_->setCapture(&child);
    manager_->setPopupWindow(&child);
    // Clearing the hooks lets the check below show that removal drops the active child without
    // calling its hooks, onDeactivate among them.
    a_.hooks.clear();
    child.hooks.clear();
    manager_->removeWindow(&a_);
    EXPECT_EQ(manager_->windowUnderMouse(), nullptr);
    EXPECT_EQ(manager_->activeWindow(), nullptr);
    EXPECT_EQ(manager_->windowCapture(), nullptr);
    EXPECT_EQ(manager_->popupWindow(), nullptr);
    EXPECT_TRUE(child.hooks.empty());
    // Windows elsewhere keep their references.
    manager_->setCapture(&b_);
    RodaduTest::HookWindow loose("loose");
    manager_->removeWindow(&loose);
    EXPECT_EQ(manager_->windowCapture(), &b_);
}

TEST_F(RodaduManager, DocksPlaceWindowsAgainstTheScreenEdges) {
    b_.setSize(Point(100, 50));
    Rodad::Dock dock;
    dock.enabled = true;
    dock.xOffset = 10;
    dock.yOffset = 20;
    // Only a window in the manager's list can be docked; the loose one is refused with false
    // rather than an exception.
    EXPECT_TRUE(manager_->setDock(&b_, dock));
    RodaduTest::HookWindow loose("loose");
    EXPECT_FALSE(manager_->setDock(&loose, dock));
    a_.hooks.clear();
    manager_->setScreenSize(800, 600);
    // Without anchors the offsets count from the right and bottom edges: 800 - 100 - 10 = 690 and
    // 600 - 50 - 20 = 530.
    EXPECT_EQ(b_.position(), Point(690, 530));
    EXPECT_EQ(a_.position(), Point(0, 0));
    // An undocked window keeps its position on a screen size change but has its onMove called all
    // the same.
    EXPECT_EQ(a_.joinedHooks(), "onMove");
    dock.anchorTop = dock.anchorLeft = true;
    manager_->setDock(&b_, dock);
    manager_->setScreenSize(800, 600);
    // Anchored to the left and top, the offsets are the position itself and the window's size
    // plays no part.
    EXPECT_EQ(b_.position(), Point(10, 20));
}

TEST_F(RodaduManager, ClipboardModifiersAndScheme) {
    struct Holder : Rodad::SlotHolder {
        void got(const Rodad::Core::UTF8String& t) { text = t.bytes(); }
        std::string text;
    } holder;
    manager_->clipboardUpdated.connect(&holder, &Holder::got);
    manager_->setClipboardText("copied");
    EXPECT_EQ(holder.text, "copied");
    EXPECT_EQ(manager_->clipboardText().bytes(), "copied");
    try {
        // The modifier queries depend on functions handed to initialize, so asking before that
        // call throws instead of answering false.
        manager_->isCtrlPressed();
        FAIL();
    } catch (const Rodad::Core::StandardException& e) {
        EXPECT_NE(std::string(e.what()).find("Assertion <ctrlFunc_ != 0> failed"), std::string::npos);
    }
    manager_->initialize(
        "fonts/gui.ttf", [] { return true; }, [] { return false; }, [] { return true; });
    EXPECT_TRUE(manager_->isShiftPressed());
    EXPECT_FALSE(manager_->isAltPressed());
    EXPECT_TRUE(manager_->isCtrlPressed());
    EXPECT_EQ(Rodad::WindowManager::defaultFontName(), "fonts/gui.ttf");
    {
        // The banner goes to the log once, at debug level, and never to standard output.
        LogCapture log;
        // Capture starts before the first fetch, the one that writes the banner. The second fetch
        // raises the fetch count but writes no further banner.
        testing::internal::CaptureStdout();
        const size_t fetches = manager_->propertySchemeFetches();
        EXPECT_NE(manager_->propertyScheme(), nullptr);
        EXPECT_NE(manager_->propertyScheme(), nullptr);
        EXPECT_EQ(manager_->propertySchemeFetches(), fetches + 2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(log.count("=============== PropertyScheme ================"), 1u);
    }
    manager_->destroyPropertyScheme();
    // Once destroyed, the scheme is not created again on request, so callers have to expect null.
    EXPECT_EQ(manager_->propertyScheme(), nullptr);
}

TEST_F(RodaduManager, UpdateDrawsBottomToTopBetweenBeginAndEnd) {
    renderer_->calls.clear();
    a_.hooks.clear();
    b_.hooks.clear();
    manager_->update(1.0f);
    // The windows note their draw in their own hooks, so the renderer's list holds just the calls
    // that frame them.
    EXPECT_EQ(renderer_->calls, (std::vector<std::string>{"beginRender", "endRender"}));
    EXPECT_EQ(a_.joinedHooks(), "draw");
    EXPECT_EQ(b_.joinedHooks(), "draw");
    EXPECT_EQ(Rodad::WindowManager::effectClock(), 1.0f);
}

TEST_F(RodaduManager, TheClockIsMonotonicSecondsFromProgramStart) {
    // A null clock makes the manager use its own time source in place of the fixture's clock_.
    manager_->setClock(nullptr);
    const double first = manager_->now();
    const double second = manager_->now();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(second, first);
    // A million seconds is about 11.6 days, so a clock counting from the 1970 epoch would fail
    // here.
    EXPECT_LT(second, 1.0e6);
}

// Counts time-outs and can stop a timer from inside its own slot. With stopAfter at 0 it never
// does; otherwise timer must be set, as it is used without a null check.
class Counter : public Rodad::SlotHolder {
public:
    void tick() {
        ++ticks;
        if (stopAfter && ticks == stopAfter) timer->stop();
    }
    int ticks = 0;
    int stopAfter = 0;
    Rodad::Timer* timer = nullptr;
};

TEST_F(RodaduManager, TimersFireStrictlyAfterTheirInterval) {
    Rodad::Timer timer(0.5f);
    Counter counter;
    counter.timer = &timer;
    timer.timeout.connect(&counter, &Counter::tick);
    clock_ = 0.0;
    timer.start();
    // Starting a running timer again must not register it twice.
    timer.start();
    EXPECT_EQ(manager_->timerCount(), 1u);
    std::vector<int> firedAt;
    for (int poll = 1; poll <= 6; ++poll) {
        clock_ = 0.2 * poll;
        const int before = counter.ticks;
        manager_->update(static_cast<float>(clock_));
        if (counter.ticks > before) firedAt.push_back(poll);
    }
    // Polls come at 0.2, 0.4, 0.6 and so on. Poll 3 is the first beyond 0.5. Counted from either
    // 0.5 or 0.6, the next interval is not exceeded at 1.0 but is at 1.2, which is poll 6.
    EXPECT_EQ(firedAt, (std::vector<int>{3, 6}));
    // Exactly at the boundary: no time-out.
    Rodad::Timer exact(0.5f);
    // 10.0, 10.5 and 0.5 are exact in binary, so the boundary check does not hinge on rounding.
    clock_ = 10.0;
    exact.start();
    clock_ = 10.5;
    EXPECT_FALSE(exact.isTimeout());
    clock_ = 10.5001;
    EXPECT_TRUE(exact.isTimeout());
    // A slot may stop the timer that fired.
    counter.stopAfter = counter.ticks + 1;
    clock_ = 100.0;
    manager_->update(100.0f);
    EXPECT_FALSE(timer.isRunning());
    // The stopped timer has left the manager's list during the update that fired it; the one still
    // counted is exact.
    EXPECT_EQ(manager_->timerCount(), 1u);
}

TEST_F(RodaduManager, ATimerWithoutIntervalThrowsItsText) {
    Rodad::Timer timer(0.0f);
    try {
        timer.start();
        FAIL();
    } catch (const Rodad::Core::StandardException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Assertion <interval() > 0> failedfilename: "
                                              "Engine/GUI/RodadU/libs/rodadu/Timer   line: ",
                                              0),
                  0u);
    }
    EXPECT_FALSE(timer.isRunning());
    timer.setInterval(1.0f);
    timer.start();
    timer.setInterval(0.0f);
    // The refused restart leaves the timer registered from its earlier start, which is why the
    // count below reaches 2 with the second timer.
    EXPECT_THROW(timer.start(), Rodad::Core::StandardException);
    {
        Rodad::Timer dying(1.0f);
        dying.start();
        EXPECT_EQ(manager_->timerCount(), 2u);
    }
    // Destroying a running timer takes it out of the manager, so the manager keeps no pointer to
    // it.
    EXPECT_EQ(manager_->timerCount(), 1u);
}

TEST_F(RodaduManager, RendererKindsAndTheLiveInstance) {
    LogCapture log;
    // Kept so the test can show that the two refused kinds leave the current renderer in place.
    RodaduTest::RecordingRenderer* working = renderer_;
    EXPECT_FALSE(Rodad::createGuiRenderer(2));
    EXPECT_FALSE(Rodad::createGuiRenderer(4));
    EXPECT_EQ(Rodad::Renderer::current(), working);
    EXPECT_EQ(log.count("HR: NOT_NULL(mRenderer)"), 2u);
    EXPECT_TRUE(Rodad::createGuiRenderer(RodaduTest::kRecordingKind));
    // Creating a renderer while one is live is logged but still succeeds.
    EXPECT_EQ(log.count("HR: IS_NULL(mRenderer)"), 1u);
    EXPECT_EQ(Rodad::Renderer::rendererKind(), RodaduTest::kRecordingKind);
    Rodad::destroyGuiRenderer();
    Rodad::destroyGuiRenderer();
    EXPECT_EQ(Rodad::Renderer::getInstance(), nullptr);
    // Two of these come from the refused kinds above; the other two were logged since, as the
    // second destroy and the lookup find no renderer. Neither call throws.
    EXPECT_EQ(log.count("HR: NOT_NULL(mRenderer)"), 4u);
    // Without a renderer the frame still serves timers but draws nothing.
    a_.hooks.clear();
    manager_->update(2.0f);
    EXPECT_TRUE(a_.hooks.empty());
}

// A window of the base class's routing, or one sent the long way, through
// its virtual processMessage, for every move.
class RouteWindow : public Rodad::Window {
public:
    RouteWindow(const std::string& name, bool plain) : Rodad::Window(nullptr, Rodad::Core::UTF8String(name), name) {
        setPlainPointerRouting(plain);
    }
    Point computeSize() const override { return Point(10, 10); }
    void loadDescription(const std::string&, const std::string&) override {}
    void reloadDescription(const std::string&) override {}
    void draw() override {}
};

// Writes down what its window's mouse listener is told, and runs a step of
// the script on some moves.
class ScriptedListener : public Rodad::MouseListener {
public:
    ScriptedListener(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    bool onMouseEnter(const Rodad::MouseMessage& m) override { return note("enter", m); }
    bool onMouseLeave(const Rodad::MouseMessage& m) override { return note("leave", m); }
    bool onMouseMove(const Rodad::MouseMessage& m) override {
        note("move", m);
        // Runs after the note, so the log shows the move ahead of whatever the step causes, such
        // as an enter or leave elsewhere.
        if (onMove) onMove(m.position());
        return consumes;
    }
    std::function<void(const Point&)> onMove;
    bool consumes = false;

private:
    bool note(const char* what, const Rodad::MouseMessage& m) {
        std::ostringstream out;
        out << name_ << " " << what << " " << m.position();
        log_.push_back(out.str());
        // Enter and leave are thus never claimed; a move is claimed according to consumes.
        return false;
    }
    std::string name_;
    std::vector<std::string>& log_;
};

// The manager settles moves far from a window without its listeners; the
// same script with every window sent the long way must route the same:
// what each listener hears, what each move returns, the window under the
// mouse and, once caught up, every listener's last position. The script has
// hidden, disabled and overlapping windows, a listener that wants every move,
// one that moves another window, one that takes and gives back the capture
// and one that takes the moves it gets.
std::vector<std::string> routeScript(Rodad::WindowManager& manager, bool plain) {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<RouteWindow>> windows;
    std::vector<std::unique_ptr<ScriptedListener>> listeners;
    // w0 is added first and lies at the bottom, w5 on top. w1 overlaps w0 and w2, and w5 overlaps
    // w4, so stacking matters at several points.
    const Rectangle areas[] = {Rectangle(Point(0, 0), Point(60, 60)),      Rectangle(Point(40, 40), Point(120, 90)),
                               Rectangle(Point(100, 0), Point(160, 50)),   Rectangle(Point(10, 100), Point(80, 160)),
                               Rectangle(Point(90, 100), Point(150, 180)), Rectangle(Point(130, 60), Point(190, 110))};
    for (size_t i = 0; i < 6; ++i) {
        windows.push_back(std::make_unique<RouteWindow>("w" + std::to_string(i), plain));
        windows.back()->setRectangle(areas[i]);
        listeners.push_back(std::make_unique<ScriptedListener>("w" + std::to_string(i), log));
        windows.back()->addMouseListener(listeners.back().get());
        manager.addWindow(windows.back().get());
    }
    // Another listener on w1 that wants every move, and one added late on w4.
    Tap attentive;
    attentive.handles = false;
    windows[1]->addMouseListener(&attentive);
    ScriptedListener late("w4 late", log);
    windows[2]->hide();
    windows[3]->setEnabled(false);
    // w1 pushes w5 aside when the pointer crosses its middle.
    listeners[1]->onMove = [&](const Point& p) {
        if (p.x() > 80) windows[5]->setPosition(Point(140, 70));
    };
    // w4 hands the capture to w0, further down and often far from the
    // pointer, while the pointer is low; w0 gives it back.
    listeners[4]->onMove = [&](const Point& p) {
        // The check for an existing capture is needed because setCapture throws while one is held.
        if (p.y() > 150 && !manager.windowCapture()) manager.setCapture(windows[0].get());
    };
    listeners[0]->onMove = [&](const Point& p) {
        // While it holds the capture, w0 hears moves wherever the pointer is, so it can give it
        // back once y is 150 or less. The test for its own capture keeps it from releasing on
        // ordinary moves.
        if (p.y() <= 150 && manager.windowCapture() == windows[0].get()) manager.releaseCapture();
    };
    listeners[5]->consumes = true;
    for (int i = 0; i < 400; ++i) {
        // These changes come mid-run, when the settled mode may have moves it has not yet passed
        // on, so its bookkeeping must cope with new listeners and with windows shown, enabled or
        // moved.
        if (i == 150) windows[4]->addMouseListener(&late);
        if (i == 200) windows[2]->show();
        if (i == 250) windows[3]->setEnabled(true);
        if (i == 300) windows[0]->setPosition(Point(20, 20));
        // The strides cover the 200 by 200 area and the slow drift stops the path from repeating:
        // without it move 200 would be back at (0, 0), with it the point is (28, 40).
        const int x = (i * 37 + i / 7) % 200;
        const int y = (i * 53 + i / 5) % 200;
        const bool handled = manager.onMouseMove(x, y);
        std::string under = "none";
        for (size_t k = 0; k < windows.size(); ++k) {
            if (manager.windowUnderMouse() == windows[k].get()) under = "w" + std::to_string(k);
        }
        log.push_back("move " + std::to_string(i) + (handled ? " handled" : "") + " under " + under);
    }
    // Copied before the key below is sent, so that the key's own entry stays out of the log.
    for (const std::string& seen : attentive.seen) log.push_back("attentive " + seen);
    // A key hands every window's listeners the moves they were spared.
    manager.onKeyDown(13);
    // Read only after the key, since before it the listeners in the settled mode may still hold
    // older positions.
    std::ostringstream last;
    for (auto& l : listeners) last << l->lastPosition() << " ";
    last << late.lastPosition();
    log.push_back(last.str());
    // The windows are local to this function, so the capture and the manager's list must let go of
    // them before it returns. It also gives the second run a clean start.
    manager.releaseCapture();
    manager.removeAllWindows();
    return log;
}

TEST_F(RodaduManager, SettledMovesRouteAsTheLongWay) {
    // Takes out a_ and b_, which would otherwise lie under the script's windows and receive moves
    // too.
    manager_->removeAllWindows();
    const std::vector<std::string> settled = routeScript(*manager_, true);
    const std::vector<std::string> reference = routeScript(*manager_, false);
    // Stops the test on a length mismatch, because the loop below indexes both logs with the same
    // i.
    ASSERT_EQ(settled.size(), reference.size());
    for (size_t i = 0; i < settled.size(); ++i) EXPECT_EQ(settled[i], reference[i]) << i;
    // The script reaches what it is there for.
    auto count = [&](const std::string& part) {
        size_t n = 0;
        for (const std::string& line : reference) n += line.find(part) != std::string::npos;
        return n;
    };
    EXPECT_GT(count("w2 enter"), 0u);
    EXPECT_GT(count("w3 move"), 0u);
    EXPECT_GT(count("w4 late enter"), 0u);
    EXPECT_GT(count(" handled"), 0u);
    EXPECT_GT(count("under w1"), 0u);
    EXPECT_GT(count("under none"), 0u);
    // The listener that wants every move hears those no window before it took.
    EXPECT_GT(count("attentive 0"), 300u);
    EXPECT_LT(count("attentive 0"), 400u);
}

}  // namespace
