/*
 * Puts windows through shows, hides, rendered frames and messages, and checks the fade state, the
 * hooks called and the effect parameters seen while drawing. Time does not pass by itself here: a
 * test sets the shared effect clock and then renders, and a fade advances or ends only in that
 * render. HookWindow collects the names of its hooks in order, so a test clears the list before
 * the step it wants to look at. The last part covers listeners: who is asked, who is skipped, and
 * how mouse moves that were held back are made up for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rodadu/Message.h"
#include "rodadu/fx/Effect.h"
#include "rodadu/fx/EffectAtoms.h"
#include "RodaduTestSupport.h"

using Rodad::Window;
using Rodad::Core::Point;

namespace {

// Registers the two fades before each test, so that windows can refer to them by name. A window
// that is given no effect names has no fade at all, and several tests rely on that to hide one at
// once.
class RodaduWindow : public RodaduTest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Fades of one second each, by alpha.
        for (const char* name : {"in", "out"}) {
            auto* effect = new Rodad::FX::Effect(name);
            // The first argument is the alpha the fade starts from: "out" begins opaque at 1, "in"
            // begins invisible at 0. The second is its length in milliseconds.
            effect->addAtom(new Rodad::FX::AlphaFadeAtom(std::string(name) == "out" ? 1 : 0, 1000));
            Rodad::FX::EffectRegistry::getInstance()->registerEffect(effect);
        }
        window_.setFadeInEffectName("in");
        window_.setFadeOutEffectName("out");
    }
    // Renders at the effect clock t.
    void frame(float t) {
        Rodad::WindowManager::setEffectClock(t);
        window_.render();
    }
    RodaduTest::HookWindow window_{"w"};
};

// With no fade to wait for, both hooks of a change come within the hide or show call itself, and
// no render is needed to reach the idle state.
TEST_F(RodaduWindow, WithoutEffectNamesShowAndHideFinishAtOnce) {
    RodaduTest::HookWindow plain("p");
    plain.hide();
    plain.show();
    EXPECT_EQ(plain.joinedHooks(), "onHiding onHidden onShowing onShown");
    EXPECT_EQ(plain.fadeState(), Window::IDLE);
}

// The fade states with the hooks each step calls, in order.
TEST_F(RodaduWindow, FadeStateTable) {
    // States as the scripts use them: 0 nothing running, 1 fading in, 2 fading out, 3 fading in
    // with a hide waiting, 4 fading out with a show waiting. An opposite request during a fade
    // only changes the state and calls no hook; asking back again cancels the waiting one, as in
    // show, hide, show, which goes 1, 3, 1. A restarting show does not wait: it goes from 2
    // straight to 1, without onHidden.
    struct Step {
        const char* action;  // show, hide, showRestart, or a frame time
        int state;
        const char* hooks;
    };
    const std::vector<std::vector<Step>> scripts = {
        {{"show", 1, "onShowing"}, {"0", 1, "draw"}, {"0.5", 1, "draw"}, {"1.1", 0, "onShown draw"}},
        {{"show", 1, "onShowing"},
         {"0", 1, "draw"},
         {"hide", 3, ""},
         {"1.1", 2, "onShown onHiding draw"},
         {"1.2", 2, "draw"},
         {"2.3", 0, "onHidden draw"},
         {"3", 0, ""}},
        {{"hide", 2, "onHiding"},
         {"0", 2, "draw"},
         {"show", 4, ""},
         {"1.1", 1, "onHidden onShowing draw"},
         {"1.2", 1, "draw"},
         {"2.3", 0, "onShown draw"}},
        {{"hide", 2, "onHiding"}, {"show", 4, ""}, {"hide", 2, ""}, {"show", 4, ""}},
        {{"show", 1, "onShowing"}, {"hide", 3, ""}, {"show", 1, ""}},
        {{"hide", 2, "onHiding"}, {"0", 2, "draw"}, {"showRestart", 1, "onShowing"}},
    };
    for (size_t s = 0; s < scripts.size(); ++s) {
        // A new window for each script, so no fade or waiting request carries over from the one
        // before.
        RodaduTest::HookWindow w("f");
        w.setFadeInEffectName("in");
        w.setFadeOutEffectName("out");
        for (const Step& step : scripts[s]) {
            // Emptied before the step, so the expected text names only the hooks this one step
            // called.
            w.hooks.clear();
            const std::string action = step.action;
            if (action == "show") {
                w.show();
            } else if (action == "hide") {
                w.hide();
            } else if (action == "showRestart") {
                w.show(true);
            } else {
                // Whatever is not one of the three actions is read as a clock time in seconds. At
                // 1.1 a one-second fade begun at 0 is over, and its closing hooks come before the
                // draw of that same frame.
                Rodad::WindowManager::setEffectClock(std::stof(action));
                w.render();
            }
            EXPECT_EQ(w.fadeState(), step.state) << "script " << s << " at " << action;
            EXPECT_EQ(w.joinedHooks(), step.hooks) << "script " << s << " at " << action;
        }
    }
}

TEST_F(RodaduWindow, FadingWindowsDrawUnderTheirEffectParameters) {
    window_.show();
    // No fade yields -1, so the checks below fail if draw was not reached.
    float alphaSeen = -1.0f;
    struct Probe : RodaduTest::HookWindow {
        using HookWindow::HookWindow;
        float* alpha = nullptr;
        void draw() override { *alpha = Rodad::FX::EffectParamsStack::getInstance()->top().alpha; }
    } probe("probe");
    probe.alpha = &alphaSeen;
    probe.setFadeInEffectName("in");
    probe.show();
    Rodad::WindowManager::setEffectClock(4.0f);
    probe.render();
    // The fade counts from its first rendered frame, not from clock zero: the frame at 4.0 gives
    // alpha 0, and the one at 4.5, half a second into the fade, gives 0.5.
    EXPECT_EQ(alphaSeen, 0.0f);
    Rodad::WindowManager::setEffectClock(4.5f);
    probe.render();
    EXPECT_FLOAT_EQ(alphaSeen, 0.5f);
    // Rendering must take back what it pushed: one entry remains, with full alpha, so the next
    // window does not inherit this fade.
    EXPECT_EQ(Rodad::FX::EffectParamsStack::getInstance()->size(), 1u);
    EXPECT_EQ(Rodad::FX::EffectParamsStack::getInstance()->top().alpha, 1.0f);
}

// An effect set while a show waits for the fade-out is kept aside; the
// effect set before goes with the fade-out and the kept one runs from the
// fade-in on.
TEST_F(RodaduWindow, AnEffectSetWhileAShowWaitsRunsAfterTheFadeOut) {
    struct Probe : RodaduTest::HookWindow {
        using HookWindow::HookWindow;
        void draw() override {
            // The base draw records the "draw" hook, which the expectation on the joined hooks
            // below needs.
            HookWindow::draw();
            // Element 12 holds the x of a translation, so the shift tells which of the effects was
            // in force during this draw.
            shiftSeen = Rodad::FX::EffectParamsStack::getInstance()->top().matrix.m[12];
        }
        float shiftSeen = 0.0f;
    } probe("probe");
    probe.setFadeInEffectName("in");
    probe.setFadeOutEffectName("out");
    auto shift = [](float x) {
        Rodad::FX::Effect effect("shift");
        effect.addAtom(new Rodad::FX::StaticTranslationAtom(x, 0, 0));
        return effect;
    };
    auto render = [&](float t) {
        Rodad::WindowManager::setEffectClock(t);
        probe.render();
    };
    probe.hide();
    probe.setEffect(shift(3));
    EXPECT_TRUE(probe.hasEffect());
    render(0.0f);
    EXPECT_EQ(probe.shiftSeen, 3.0f);
    probe.show();
    // An assertion that ends the test, since everything after it depends on a show really waiting
    // for the fade-out.
    ASSERT_EQ(probe.fadeState(), Window::FADING_OUT_SHOW_PENDING);
    probe.setEffect(shift(7));
    EXPECT_TRUE(probe.hasPendingEffect());
    render(0.5f);
    EXPECT_EQ(probe.shiftSeen, 3.0f);
    probe.hooks.clear();
    // One render does the whole change: the fade-out ends, the old effect goes, the kept one takes
    // its place and the fade-in starts. As this comes before the draw, the same frame already
    // shows the shift of 7.
    render(1.1f);
    EXPECT_EQ(probe.joinedHooks(), "onHidden onShowing draw");
    EXPECT_EQ(probe.fadeState(), Window::FADING_IN);
    EXPECT_FALSE(probe.hasPendingEffect());
    EXPECT_TRUE(probe.hasEffect());
    EXPECT_EQ(probe.shiftSeen, 7.0f);
    // Without a show waiting, a new effect replaces the running one at once.
    probe.setEffect(shift(-2));
    EXPECT_FALSE(probe.hasPendingEffect());
    render(1.2f);
    EXPECT_EQ(probe.shiftSeen, -2.0f);
}

TEST_F(RodaduWindow, AHiddenIdleWindowDropsItsEffectAndDrawsNothing) {
    RodaduTest::HookWindow plain("p");
    auto* effect = new Rodad::FX::Effect("spin");
    effect->addAtom(new Rodad::FX::StaticTranslationAtom(1, 1, 0));
    plain.setEffect(*effect);
    // Deleted before the window is looked at or rendered, so the window must not depend on the
    // caller's object after setEffect.
    delete effect;
    EXPECT_TRUE(plain.hasEffect());
    plain.hide();
    // Having no fades, the window is fully hidden by now; clearing removes the hide's own hooks,
    // so an empty list after the render means there was no draw.
    plain.hooks.clear();
    plain.render();
    EXPECT_FALSE(plain.hasEffect());
    EXPECT_TRUE(plain.hooks.empty());
}

TEST_F(RodaduWindow, SizeRectangleAndText) {
    RodaduTest::HookWindow w("s");
    EXPECT_EQ(w.size(), Point(10, 10));
    w.setSize(Point(40, 30));
    EXPECT_EQ(w.size(), Point(40, 30));
    w.hooks.clear();
    // Size and position change in one call, which must give each hook once, the resize before the
    // move.
    w.setRectangle(Rodad::Core::Rectangle(Point(5, 6), Point(7, 9)));
    EXPECT_EQ(w.joinedHooks(), "onResize onMove");
    EXPECT_EQ(w.rectangle(), Rodad::Core::Rectangle(Point(5, 6), Point(7, 9)));
    w.hooks.clear();
    w.setText("caption");
    EXPECT_EQ(w.text().bytes(), "caption");
    EXPECT_EQ(w.joinedHooks(), "onTextUpdated");
    EXPECT_EQ(w.descriptionName(), "s");
}

// Takes whatever it is asked about and counts how often; returning true keeps the message from the
// listeners after it.
class Taker : public Rodad::MessageListener {
public:
    bool processMessage(const Rodad::Message&, Window&) override {
        ++asked;
        return true;
    }
    int asked = 0;
};

// The counts follow from three messages: the first goes to the first listener, the ones sent while
// disabled or hidden go to nobody, and the last goes to the second listener, the first being
// removed by then. Each ends at 1.
TEST_F(RodaduWindow, OnlyTheFirstTakerIsAskedAndHiddenOrDisabledWindowsAskNone) {
    RodaduTest::HookWindow w("m");
    Taker first, second;
    w.addMouseListener(&first);
    w.addMouseListener(&second);
    const Rodad::KeyMessage key(Rodad::Message::CHARACTER, 'a', 0);
    EXPECT_TRUE(w.processMessage(key));
    w.setEnabled(false);
    EXPECT_FALSE(w.processMessage(key));
    w.setEnabled(true);
    w.hide();
    EXPECT_FALSE(w.processMessage(key));
    w.show();
    w.removeMouseListener(&first);
    // Removing a listener that is no longer there must do nothing, and in particular must leave
    // the second one in place.
    w.removeMouseListener(&first);
    EXPECT_TRUE(w.processMessage(key));
    EXPECT_EQ(first.asked, 1);
    EXPECT_EQ(second.asked, 1);
}

TEST_F(RodaduWindow, ATimerSlotOfADeadWindowIsNeverCalled) {
    Rodad::Signal0 timeout;
    {
        RodaduTest::HookWindow w("t");
        timeout.connect(&w, &RodaduTest::HookWindow::onShown);
        EXPECT_EQ(timeout.connectionCount(), 1u);
    }
    // The window's end must cut the connection by itself, since nothing here disconnects it;
    // otherwise emit would call into a destroyed object.
    EXPECT_EQ(timeout.connectionCount(), 0u);
    timeout.emit();
}

}  // namespace

namespace {

// Notes the crossings and returns false, so that the other listeners of the window hear of them
// too.
class EdgeListener : public Rodad::MouseListener {
public:
    bool onMouseEnter(const Rodad::MouseMessage&) override {
        seen.push_back("enter");
        return false;
    }
    bool onMouseLeave(const Rodad::MouseMessage&) override {
        seen.push_back("leave");
        return false;
    }
    std::vector<std::string> seen;
};

// Moves far from a window are not handed to its listeners one by one; they
// must still end where every move had reached them. The reference listeners
// are handed every move themselves.
TEST_F(RodaduWindow, SparedMovesLeaveTheListenersAsIfTheyHadSeenThem) {
    RodaduTest::HookWindow spared("spared");
    RodaduTest::HookWindow reference("reference");
    EdgeListener listeners[2][3];
    for (RodaduTest::HookWindow* w : {&spared, &reference}) {
        w->setRectangle(Rodad::Core::Rectangle(Point(0, 0), Point(10, 10)));
    }
    int added = 0;
    auto add = [&] {
        spared.addMouseListener(&listeners[0][added]);
        reference.addMouseListener(&listeners[1][added]);
        ++added;
    };
    auto move = [&](float x, float y) {
        const Rodad::MouseMessage m(Rodad::Message::MOUSE_MOVED, Point(x, y));
        spared.processMessage(m);
        // Goes around the reference window and straight to its listeners, so none of these moves
        // can be held back.
        for (int i = 0; i < added; ++i) listeners[1][i].processMessage(m, reference);
    };
    add();
    move(50, 50);
    move(60, 60);
    add();
    move(70, 70);
    add();
    // The windows come under the last spared position.
    spared.setPosition(Point(65, 65));
    reference.setPosition(Point(65, 65));
    move(72, 72);
    move(90, 90);
    move(95, 95);
    // Any next message hands the spared listeners what they were spared.
    spared.processMessage(Rodad::KeyMessage(Rodad::Message::CHARACTER, 'a', 0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(listeners[0][i].seen, listeners[1][i].seen) << i;
        EXPECT_EQ(listeners[0][i].lastPosition(), listeners[1][i].lastPosition()) << i;
    }
    // The newest one entered, and every listener heard the enter and the three leaves.
    EXPECT_EQ(listeners[1][0].seen, (std::vector<std::string>{"enter", "leave", "leave", "leave"}));
}

}  // namespace
