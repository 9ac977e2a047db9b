/*
 * Drives a GameStateManager through queued stack commands and checks the exact order of the
 * callbacks its states receive. Pushes, changes and pops wait until update runs, so a test queues
 * a command, updates, and then compares events. Recording states append to one shared list, which
 * take() hands over and empties, so each comparison covers only what happened since the last one.
 * An event reads as state, callback, then the other state's name and the value of option "k".
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineCore/GameStateManager.h"

namespace {
// One list for all states, so the order between different states is kept. It lives outside the
// fixture because states still report leave events while the manager is being destroyed.
std::vector<std::string> gameStateManagerG_events;

// Writes every callback to the shared list and can run a hook inside enter or update, which lets a
// test queue commands while the manager is still working.
class RecordingState : public GameState {
public:
    explicit RecordingState(const std::string& name) : GameState(name) {}
    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    void onInit() override { gameStateManagerG_events.push_back(getName() + ".init"); }
    void onEnter(const std::string& n, const GameStateOptions& o) override {
        // An option that is not set reads as empty, so entering with no other state and no options
        // gives "A.enter(,)".
        gameStateManagerG_events.push_back(getName() + ".enter(" + n + "," + o.get("k") + ")");
        // Runs after the event is recorded, so whatever the hook causes comes later in the list.
        if (onEnterHook) onEnterHook();
    }
    void onUpdate(const FrameContext& frame) override {
        gameStateManagerG_events.push_back(getName() + ".update");
        // Keeps a copy, so the frames can be compared after the update has returned.
        frames.push_back(frame);
        if (onUpdateHook) onUpdateHook();
    }
    void onLeave(const std::string& n, const GameStateOptions& o) override {
        gameStateManagerG_events.push_back(getName() + ".leave(" + n + "," + o.get("k") + ")");
    }
    void onOverride(const std::string& n, const GameStateOptions& o) override {
        gameStateManagerG_events.push_back(getName() + ".override(" + n + "," + o.get("k") + ")");
    }
    void onResume(const std::string& n, const GameStateOptions& o) override {
        gameStateManagerG_events.push_back(getName() + ".resume(" + n + "," + o.get("k") + ")");
    }
    bool applyTestCase(const std::string& t) override {
        gameStateManagerG_events.push_back(getName() + ".test(" + t + ")");
        return answerTest;
    }
    // Opens the inherited substate list to the tests.
    void addSubstate(GameState* s) { substates_.push_back(s); }
    std::function<void()> onEnterHook;
    std::function<void()> onUpdateHook;
    std::vector<FrameContext> frames;
    bool answerTest = false;
};

GameStateOptions opts(const std::string& value) {
    GameStateOptions o;
    o.set("k", value);
    return o;
}

class StackTest : public ::testing::Test {
protected:
    // Drops the leave events that the previous test's manager produced on destruction, after that
    // test's body had ended.
    void SetUp() override { gameStateManagerG_events.clear(); }
    RecordingState* add(const std::string& name) {
        auto* s = new RecordingState(name);
        EXPECT_TRUE(mgr.addState(s));
        return s;
    }
    // Swapping with an empty vector returns the events and clears the shared list in one step.
    std::vector<std::string> take() {
        std::vector<std::string> e;
        e.swap(gameStateManagerG_events);
        return e;
    }
    // Builds the stack bottom to top with pushes and forgets the events.
    void build(const std::vector<std::string>& names) {
        // The first name is read unconditionally, so the list must not be empty. It is put in
        // place by its own update; the remaining pushes are queued together and applied by the
        // second one.
        mgr.setInitial(names[0], GameStateOptions());
        mgr.update(FrameContext{});
        for (size_t i = 1; i < names.size(); ++i) mgr.pushState(names[i], GameStateOptions());
        mgr.update(FrameContext{});
        take();
    }
    // Index 0 is the bottom of the stack, so the last name is the current state.
    std::vector<std::string> stackNames() const {
        std::vector<std::string> n;
        for (int i = 0; i < mgr.getStackSize(); ++i) n.push_back(mgr.getStateName(static_cast<unsigned>(i)));
        return n;
    }
    GameStateManager mgr;
};
using V = std::vector<std::string>;
}  // namespace

TEST(GameStateOptions, GetAndIsSet) {
    GameStateOptions o;
    EXPECT_EQ(o.get("absent"), "");
    std::string out = "kept";
    EXPECT_FALSE(o.get("absent", out));
    EXPECT_EQ(out, "kept");
    o.set("empty", "");
    // A key set to an empty value still counts as set, whereas an absent key does not match ""
    // even though get returns "" for it.
    EXPECT_TRUE(o.isSet("empty"));
    EXPECT_TRUE(o.isSet("empty", ""));
    EXPECT_FALSE(o.isSet("absent", ""));
    o.set("LevelID", "7");
    EXPECT_TRUE(o.get("LevelID", out));
    EXPECT_EQ(out, "7");
    // Values are compared exactly, so a trailing space makes a difference.
    EXPECT_FALSE(o.isSet("LevelID", "7 "));
    o.unset("LevelID");
    o.unset("never");
    EXPECT_FALSE(o.isSet("LevelID"));
}

TEST_F(StackTest, FirstRegisteredStateIsEnteredWithoutSetInitial) {
    mgr.update(FrameContext{});  // nothing registered: nothing happens, the request waits
    EXPECT_TRUE(take().empty());
    add("A");
    add("B");
    mgr.update(FrameContext{});
    // Both states are initialised in registration order before the first one is entered. The enter
    // event has no other name because nothing was on the stack.
    EXPECT_EQ(take(), (V{"A.init", "B.init", "A.enter(,)", "A.update"}));
    // A second state with a registered name is refused.
    EXPECT_FALSE(mgr.addState(new RecordingState("A")));
}

TEST_F(StackTest, SetInitialReplacesTheStack) {
    add("A");
    add("B");
    build({"A", "B"});
    mgr.setInitial("A", opts("o"));
    mgr.update(FrameContext{});
    // The replaced stack gets no leave events: neither B nor the earlier A reports anything before
    // A is entered again.
    EXPECT_EQ(take(), (V{"A.enter(,o)", "A.update"}));
    EXPECT_EQ(stackNames(), (V{"A"}));
}

TEST_F(StackTest, PushOverridesAndEntersWithTheOtherName) {
    add("A");
    add("B");
    build({"A"});
    mgr.pushState("B", opts("1"));
    EXPECT_TRUE(mgr.isStateChangePending());
    mgr.update(FrameContext{});
    // Each side is told the other's name: A hears that B covers it, B hears that it was entered
    // from A. Only the new top is updated.
    EXPECT_EQ(take(), (V{"A.override(B,1)", "B.enter(A,1)", "B.update"}));
    mgr.pushState("B", opts("2"));  // already on top: nothing at all
    mgr.update(FrameContext{});
    EXPECT_EQ(take(), (V{"B.update"}));
    EXPECT_EQ(stackNames(), (V{"A", "B"}));
}

TEST_F(StackTest, PushFromInsideEnterIsAppliedInTheSameUpdate) {
    add("A");
    RecordingState* b = add("B");
    add("C");
    build({"A"});
    // The push is queued while B's own push is being carried out, and the single update below must
    // handle both.
    b->onEnterHook = [this] { mgr.pushState("C", GameStateOptions()); };
    mgr.pushState("B", GameStateOptions());
    mgr.update(FrameContext{});
    EXPECT_EQ(stackNames(), (V{"A", "B", "C"}));
}

TEST_F(StackTest, ChangeLeavesAndEntersAgainEvenForTheSameState) {
    add("A");
    add("B");
    build({"A"});
    mgr.changeState("A", opts("x"));
    mgr.update(FrameContext{});
    // A change to the current state is not skipped, unlike a push of it; A is named as both the
    // old and the new state.
    EXPECT_EQ(take(), (V{"A.leave(A,x)", "A.enter(A,x)", "A.update"}));
    mgr.changeState("B", opts("y"));
    mgr.update(FrameContext{});
    EXPECT_EQ(take(), (V{"A.leave(B,y)", "B.enter(A,y)", "B.update"}));
    EXPECT_EQ(stackNames(), (V{"B"}));
}

TEST_F(StackTest, PopNeverTakesTheLastState) {
    add("A");
    build({"A"});
    // With one state on the stack both requests come to nothing, so only the normal update is
    // recorded.
    mgr.popState(1, GameStateOptions());
    mgr.popAllStates(GameStateOptions());
    mgr.update(FrameContext{});
    EXPECT_EQ(take(), (V{"A.update"}));
    EXPECT_EQ(stackNames(), (V{"A"}));
}

TEST_F(StackTest, PopToStateQueuesThePopsFromTheCurrentStack) {
    for (auto n : {"A", "X", "B", "C"}) add(n);
    build({"A", "X", "B", "C"});
    // A target that is not on the stack fails at once and queues nothing.
    EXPECT_FALSE(mgr.popToState("Y", GameStateOptions()));
    EXPECT_FALSE(mgr.isStateChangePending());
    EXPECT_TRUE(mgr.popToState("X", opts("p")));
    mgr.update(FrameContext{});
    // Reaching X from A, X, B, C takes two pops. They run one at a time, so B is resumed and then
    // left straight away.
    EXPECT_EQ(take(), (V{"C.leave(B,p)", "B.resume(C,p)", "B.leave(X,p)", "X.resume(B,p)", "X.update"}));
    EXPECT_EQ(stackNames(), (V{"A", "X"}));
}

TEST_F(StackTest, ExitEmptiesTheStack) {
    add("A");
    add("B");
    build({"A", "B"});
    mgr.doExit(opts("bye"));
    // The exit options can be read as soon as the exit is requested, before any update.
    EXPECT_TRUE(mgr.getExitOptions().isSet("k", "bye"));
    mgr.update(FrameContext{});
    // Each state is left from the top down, and A is briefly resumed in between. The last leave
    // names no state because none lies below, and no update follows.
    EXPECT_EQ(take(), (V{"B.leave(A,bye)", "A.resume(B,bye)", "A.leave(,bye)"}));
    EXPECT_EQ(mgr.getStackSize(), 0);
    EXPECT_TRUE(mgr.isExit());
    EXPECT_EQ(mgr.getCurrentState(), nullptr);
    // Asking for a new initial state clears the exit flag at once, without waiting for an update.
    mgr.setInitial("A", GameStateOptions());
    EXPECT_FALSE(mgr.isExit());
}

TEST_F(StackTest, CoveredStatesUpdateOnlyWhenActiveNotOnTop) {
    RecordingState* a = add("A");
    add("B");
    add("C");
    build({"A", "B", "C"});
    mgr.update(FrameContext{});
    EXPECT_EQ(take(), (V{"C.update"}));
    a->setActiveNotOnTop(true);
    mgr.update(FrameContext{});
    // The top is updated first, then the covered state that asked for it; B did not ask and is
    // skipped.
    EXPECT_EQ(take(), (V{"C.update", "A.update"}));
    a->answerTest = true;
    EXPECT_TRUE(mgr.applyTestCase("step"));
    // C answers false, so the question goes on to A, which is active while covered. B is not
    // asked.
    EXPECT_EQ(take(), (V{"C.test(step)", "A.test(step)"}));
}

TEST_F(StackTest, BackgroundStatesAndSubstates) {
    RecordingState* a = add("A");
    add("Bg");
    auto* a1 = new RecordingState("A1");
    auto* a2 = new RecordingState("A2");
    a->addSubstate(a1);
    a->addSubstate(a2);
    // A21 sits two levels below A, which separates what reaches direct substates from what reaches
    // every level.
    auto* a21 = new RecordingState("A21");
    a2->addSubstate(a21);
    mgr.addBackgroundState("Bg");
    mgr.addBackgroundState("Unregistered");  // logged and ignored
    mgr.setInitial("A", opts("i"));
    mgr.update(FrameContext{});
    // Substates are entered and updated right after their parent but get no init event. Bg is
    // initialised and updated last, without an enter event.
    EXPECT_EQ(take(), (V{"A.init", "Bg.init", "A.enter(,i)", "A1.enter(,i)", "A2.enter(,i)", "A.update", "A1.update",
                         "A2.update", "Bg.update"}));
    // Only direct substates take part in the traversals, but pausing asks
    // every level.
    EXPECT_TRUE(a->allowPause());
    // A single refusal at the deepest level is enough to stop A from allowing a pause.
    a21->setPauseAllowed(false);
    EXPECT_FALSE(a->allowPause());
    a->blockControllerMessages(true, true);
    EXPECT_TRUE(a21->isControllerBlocked());
}

TEST_F(StackTest, EveryUpdatedStateReadsTheFrameItIsHanded) {
    RecordingState* covered = add("Covered");
    RecordingState* top = add("Top");
    RecordingState* bg = add("Bg");
    auto* sub = new RecordingState("Sub");
    top->addSubstate(sub);
    mgr.addBackgroundState("Bg");
    build({"Covered", "Top"});
    // Without this the covered state would receive no updates and its frame list would stay empty.
    covered->setActiveNotOnTop(true);
    // The updates inside build have already recorded frames, which would upset the count of two.
    for (RecordingState* s : {covered, top, sub, bg}) s->frames.clear();
    // The two frames differ in every value, so a state given an old frame would be noticed.
    const FrameContext frames[] = {{16.0f, 7u, 1.5, 15.0f}, {33.0f, 8u, 1.533, 20.0f}};
    for (const FrameContext& frame : frames) mgr.update(frame);
    for (RecordingState* s : {covered, top, sub, bg}) {
        SCOPED_TRACE(s->getName());
        // Stops the test before the loop below can index past the end of a short list.
        ASSERT_EQ(s->frames.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(s->frames[i].time_step_ms, frames[i].time_step_ms);
            EXPECT_EQ(s->frames[i].number, frames[i].number);
            EXPECT_EQ(s->frames[i].clock, frames[i].clock);
            EXPECT_EQ(s->frames[i].smoothed_time_step_ms, frames[i].smoothed_time_step_ms);
        }
    }
}

TEST_F(StackTest, DestructionLeavesStackTopDownThenBackground) {
    // Made on the heap so that it can be destroyed inside the test, while the events can still be
    // read.
    auto* m = new GameStateManager();
    for (auto n : {"A", "B", "Bg"}) m->addState(new RecordingState(n));
    m->setInitial("A", GameStateOptions());
    m->update(FrameContext{});
    m->pushState("B", GameStateOptions());
    m->addBackgroundState("Bg");
    m->update(FrameContext{});
    take();
    delete m;
    // These leave events carry no other name, and states below the top are not resumed in between
    // as they are on exit. The background state is left too, after the stack.
    EXPECT_EQ(take(), (V{"B.leave(,)", "A.leave(,)", "Bg.leave(,)"}));
}

TEST_F(StackTest, UnregisteredNamesAndEmptyStackCommandsAreIgnored) {
    add("A");
    build({"A"});
    // Both names are unknown, so A must be neither overridden nor left, and the stack stays as it
    // was.
    mgr.pushState("Nope", opts("n"));
    mgr.changeState("Nope", opts("n"));
    mgr.update(FrameContext{});
    EXPECT_EQ(take(), (V{"A.update"}));
    EXPECT_EQ(stackNames(), (V{"A"}));

    mgr.doExit(GameStateOptions());
    mgr.update(FrameContext{});
    take();
    // Tries each command on the emptied stack with its own update, so a failure message shows
    // which one had an effect.
    for (auto type : {0, 1, 2, 3, 4}) {
        switch (type) {
        case 0: mgr.pushState("A", GameStateOptions()); break;
        case 1: mgr.changeState("A", GameStateOptions()); break;
        case 2: mgr.popState(1, GameStateOptions()); break;
        case 3: mgr.popAllStates(GameStateOptions()); break;
        case 4: mgr.doExit(GameStateOptions()); break;
        }
        mgr.update(FrameContext{});
        EXPECT_TRUE(take().empty()) << type;
        EXPECT_EQ(mgr.getStackSize(), 0);
    }
    // Positions past the end give an empty name and a null state.
    EXPECT_EQ(mgr.getStateName(3), "");
    EXPECT_EQ(mgr.getState(5u), nullptr);
}

TEST_F(StackTest, HooksThatKeepQueueingCannotHoldAFrame) {
    RecordingState* a = add("A");
    add("B");
    build({"A"});
    // Every enter of either state changes to the other: an endless chain.
    a->onEnterHook = [this] { mgr.changeState("B", GameStateOptions()); };
    // The cast is valid because add() registers only RecordingState objects.
    static_cast<RecordingState*>(mgr.getState("B"))->onEnterHook = [this] { mgr.changeState("A", GameStateOptions()); };
    mgr.changeState("B", GameStateOptions());
    mgr.update(FrameContext{});
    // The update stopped at its limit with the next change still queued, so the chain carries on
    // in a later frame.
    EXPECT_TRUE(mgr.isStateChangePending());
    const auto events = take();
    size_t enters = 0;
    // Each comparison adds 0 or 1. Every change performed produces one enter, so the sum equals
    // the number of commands carried out.
    for (const auto& e : events) enters += e.find(".enter(") != std::string::npos;
    EXPECT_EQ(enters, GameStateManager::kMaxCommandsPerUpdate);
    EXPECT_EQ(mgr.getStackSize(), 1);
}

TEST_F(StackTest, LookupsCompareNamesExactly) {
    add("A");
    add("AB");
    build({"A", "AB"});
    EXPECT_TRUE(mgr.isStateInStack("AB"));
    EXPECT_FALSE(mgr.isStateInStack("ab"));
    EXPECT_FALSE(mgr.isStateInStack("A "));
    EXPECT_EQ(mgr.getTimesStateIsInStack("A"), 1);
    EXPECT_EQ(mgr.getState(5u), nullptr);
    // Removing takes the name out of the registered states, so a second attempt finds nothing.
    EXPECT_TRUE(mgr.removeState("A"));
    EXPECT_FALSE(mgr.removeState("A"));
    EXPECT_EQ(mgr.getStackSize(), 2);  // the stack keeps it
}
