/*
 * Checks the life of a sub-state: which calls its parent makes on it, in which order, and which
 * parents refuse it or do not run it. A tracing state appends one line per call to a shared list
 * that the tests compare as a whole, so an extra, missing or swapped call fails them. Parents take
 * sub-states by address, and the list is declared before the states that refer to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tarvisk/gamestates/PlayerState.h"

namespace {

// Writes its enters, updates and exits into one shared list.
class TracingState : public PlayerState {
public:
    TracingState(int32_t id, std::vector<std::string>& trace)
        : PlayerState(id, "t" + std::to_string(id), 0), trace_(trace) {}
    void onEnter(int argument) override { trace_.push_back(getName() + " enter " + std::to_string(argument)); }
    void update() override {
        trace_.push_back(getName() + " update");
        PlayerState::update();
    }
    void onExit() override { trace_.push_back(getName() + " exit"); }

private:
    std::vector<std::string>& trace_;
};

TEST(PlayerStateTest, ANewSubStateFollowsTheExitOfTheOldAndTakesTheContexts) {
    std::vector<std::string> trace;
    RidingState riding(7);
    ref_ptr<Referenced> context(new Referenced());
    riding.setFirstContext(context);
    TracingState a(5, trace), b(6, trace);
    riding.enterSubState(&a, 1);
    riding.enterSubState(&b, 2);
    EXPECT_EQ(trace, (std::vector<std::string>{"t5 enter 1", "t5 exit", "t6 enter 2"}));
    // The context was set on the parent before either entry, and the second sub-state holds that
    // same object.
    EXPECT_EQ(b.getFirstContext().get(), context.get());
    EXPECT_EQ(riding.getStateId(true), 6);
    EXPECT_EQ(riding.getStateId(false), RidingState::kId);
    EXPECT_EQ(riding.getName(), "Riding");
}

TEST(PlayerStateTest, AFinishedSubStateIsLeftInTheNextUpdate) {
    std::vector<std::string> trace;
    RidingState riding(0);
    TracingState a(5, trace);
    riding.enterSubState(&a, 0);
    // This only sets a flag: the trace shows one more update of the sub-state before its exit,
    // both within the parent's next update.
    a.setFinished(true);
    riding.update();
    EXPECT_EQ(trace, (std::vector<std::string>{"t5 enter 0", "t5 update", "t5 exit"}));
    EXPECT_EQ(riding.getStateId(true), RidingState::kId);
    EXPECT_EQ(riding.getSubState(), nullptr);
}

TEST(PlayerStateTest, ClosedStatesIgnoreSubStatesAndACrashedStateRunsNone) {
    std::vector<std::string> trace;
    RidingState riding(0);
    riding.setAcceptsSubStates(false);
    TracingState a(5, trace);
    riding.enterSubState(&a, 0);
    EXPECT_EQ(riding.getSubState(), nullptr);
    CrashedState crashed(0);
    // The refused entry wrote nothing, so the trace holds this entry alone, without an update.
    crashed.enterSubState(&a, 3);
    crashed.update();
    EXPECT_EQ(trace, (std::vector<std::string>{"t5 enter 3"}));
    EXPECT_EQ(crashed.getStateId(false), CrashedState::kId);
    EXPECT_EQ(crashed.getName(), "Crashed");
}

}  // namespace
