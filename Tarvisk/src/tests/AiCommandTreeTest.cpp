/*
 * Steps small command trees by hand and compares the order in which hooks run with an expected
 * log. ScriptedLeaf and Node append their hook names to one log owned by the fixture, so calls
 * from parents and children end up in a single sequence. Each execute() is one step: it starts a
 * new command, updates it and, once it ends, finishes it. The cases cover single leaves,
 * sequences, parallel nodes, failures, and children added with or without running them at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tarvisk/players/ai/CmdTreeNode.h"

namespace {

// A leaf that logs its hooks and answers from a script: the start result,
// then one update result per step (the last repeats).
class ScriptedLeaf : public CmdPrimitive {
public:
    // Pass at least one update result: onUpdate indexes up to size() - 1, which wraps to a huge
    // number for an empty list.
    ScriptedLeaf(std::vector<std::string>& log, const std::string& name, CmdState start, std::vector<CmdState> updates)
        : CmdPrimitive(name), log_(log), start_(start), updates_(std::move(updates)) {}
    // Both CMD_RUNNING and CMD_DONE lead on to onUpdate in the same step; CMD_FAILED ends the leaf
    // there, without an update.
    CmdState onStart() override {
        log_.push_back(name_ + ".start");
        return start_;
    }
    CmdState onUpdate() override {
        log_.push_back(name_ + ".update");
        const CmdState s = updates_[std::min(step_, updates_.size() - 1)];
        ++step_;
        return s;
    }
    void onFinish() override { log_.push_back(name_ + ".finish"); }
    void abort() override { log_.push_back(name_ + ".abort"); }

private:
    std::vector<std::string>& log_;
    CmdState start_;
    std::vector<CmdState> updates_;
    // Not set back by onStart, so a leaf that is reset and started again goes on with its script
    // where it stopped.
    size_t step_ = 0;
};

class Node : public CmdTreeNode {
public:
    Node(std::vector<std::string>& log, int mode) : CmdTreeNode("node", nullptr), log_(log) { setMode(mode); }
    // Adds no children and reports success, so the log entry alone shows when planning was asked
    // for.
    bool createChildren() override {
        log_.push_back("node.plan");
        return true;
    }
    void onFinish() override { log_.push_back("node.finish"); }

private:
    std::vector<std::string>& log_;
};

class CommandTree : public ::testing::Test {
protected:
    ref_ptr<ScriptedLeaf> leaf(const std::string& name, CmdState start, std::vector<CmdState> updates) {
        return ref_ptr<ScriptedLeaf>(new ScriptedLeaf(log_, name, start, std::move(updates)));
    }
    std::vector<std::string> log_;
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(CommandTree, ALeafWhoseStartFailsEndsFailedWithoutUpdateOrFinish) {
    ref_ptr<ScriptedLeaf> a = leaf("a", CMD_FAILED, {CMD_DONE});
    EXPECT_EQ(a->execute(), CMD_FAILED);
    EXPECT_EQ(log_, V{"a.start"});
    // A command that has ended keeps returning its last state without calling a hook, so the log
    // must not grow.
    EXPECT_EQ(a->execute(), CMD_FAILED);  // ended: nothing runs again
    EXPECT_EQ(log_, V{"a.start"});
}

TEST_F(CommandTree, ALeafThatIsDoneAtOnceStartsUpdatesAndFinishesInOneStep) {
    ref_ptr<ScriptedLeaf> a = leaf("a", CMD_RUNNING, {CMD_DONE});
    EXPECT_EQ(a->getState(), CMD_NEW);
    EXPECT_EQ(a->getDescription(), "no_name");
    EXPECT_EQ(a->execute(), CMD_DONE);
    EXPECT_EQ(log_, (V{"a.start", "a.update", "a.finish"}));
    EXPECT_EQ(a->execute(), CMD_DONE);
    EXPECT_EQ(log_.size(), 3u);
}

// The child added last runs first, which is why b is added before a. Only one child advances per
// step: steps 1 and 2 run a, steps 3 and 4 run b. Ending a uses up its step, so b starts in the
// next one.
TEST_F(CommandTree, ASequenceRunsItsChildrenAsAStack) {
    ref_ptr<Node> node(new Node(log_, CmdTreeNode::CMD_SEQUENCE));
    node->addChild(leaf("b", CMD_DONE, {CMD_RUNNING, CMD_DONE}), false);
    node->addChild(leaf("a", CMD_DONE, {CMD_RUNNING, CMD_DONE}), false);
    EXPECT_EQ(node->getNumCommands(), 2);
    EXPECT_EQ(node->execute(), CMD_RUNNING);
    EXPECT_EQ(node->execute(), CMD_RUNNING);  // a is done and released
    EXPECT_EQ(node->getNumCommands(), 1);
    EXPECT_EQ(node->execute(), CMD_RUNNING);
    EXPECT_EQ(node->execute(), CMD_DONE);  // b finishes: the node is done in that step
    EXPECT_EQ(log_, (V{"a.start", "a.update", "a.update", "a.finish", "b.start", "b.update", "b.update", "b.finish",
                       "node.finish"}));
    EXPECT_EQ(node->getNumCommands(), 0);
}

TEST_F(CommandTree, AParallelNodeIsDoneInTheStepItsLastChildFinishes) {
    ref_ptr<Node> node(new Node(log_, CmdTreeNode::CMD_PARALLEL));
    node->addChild(leaf("a", CMD_DONE, {CMD_DONE}), false);
    // The scripts end at different steps: a in the first, c in the second and b in the third, so
    // the node is done in step 3.
    node->addChild(leaf("b", CMD_DONE, {CMD_RUNNING, CMD_RUNNING, CMD_DONE}), false);
    node->addChild(leaf("c", CMD_DONE, {CMD_RUNNING, CMD_DONE}), false);
    EXPECT_EQ(node->execute(), CMD_RUNNING);
    EXPECT_EQ(node->execute(), CMD_RUNNING);
    EXPECT_EQ(node->getNumCommands(), 3);  // finished children stay listed
    EXPECT_EQ(node->execute(), CMD_DONE);
    EXPECT_EQ(node->getNumCommands(), 0);
    int updatesOfA = 0;
    for (const std::string& entry : log_) updatesOfA += entry == "a.update";
    // Stays listed for three steps but is updated only in the first: a finished child is not run
    // again.
    EXPECT_EQ(updatesOfA, 1);
    EXPECT_EQ(log_.back(), "node.finish");
}

TEST_F(CommandTree, AFailingChildStopsTheStepAbortsTheRunningAndFailsTheNode) {
    ref_ptr<Node> node(new Node(log_, CmdTreeNode::CMD_PARALLEL));
    ref_ptr<ScriptedLeaf> a = leaf("a", CMD_DONE, {CMD_RUNNING});
    // Fails in its second update. Since it had started, it still gets onFinish, unlike a leaf
    // whose start fails.
    ref_ptr<ScriptedLeaf> b = leaf("b", CMD_DONE, {CMD_RUNNING, CMD_FAILED});
    ref_ptr<ScriptedLeaf> c = leaf("c", CMD_DONE, {CMD_RUNNING});
    node->addChild(a, false);
    node->addChild(b, false);
    node->addChild(c, false);
    EXPECT_EQ(node->execute(), CMD_RUNNING);
    // Leaves only the hooks of the failing step to compare.
    log_.clear();
    EXPECT_EQ(node->execute(), CMD_FAILED);
    // c is not run in the failing step; a and c, still running, are finished and aborted; no node hook runs.
    EXPECT_EQ(log_, (V{"a.update", "b.update", "b.finish", "a.finish", "a.abort", "c.finish", "c.abort"}));
    EXPECT_EQ(node->getNumCommands(), 0);
    EXPECT_EQ(node->execute(), CMD_FAILED);
}

TEST_F(CommandTree, AFailureInASequencePassesUpThroughEveryParent) {
    ref_ptr<Node> outer(new Node(log_, CmdTreeNode::CMD_SEQUENCE));
    ref_ptr<Node> inner(new Node(log_, CmdTreeNode::CMD_SEQUENCE));
    // The child goes in before inner is added to outer, so inner does not plan and "x.start" is
    // the only entry. Neither node logs a finish, because a failed node skips its own onFinish.
    inner->addChild(leaf("x", CMD_FAILED, {CMD_DONE}), false);
    outer->addChild(inner, false);
    EXPECT_EQ(outer->execute(), CMD_FAILED);
    EXPECT_EQ(inner->getState(), CMD_FAILED);
    EXPECT_EQ(log_, V{"x.start"});
}

TEST_F(CommandTree, RunNowRunsOneStepAndLeavesTheListAlone) {
    ref_ptr<Node> node(new Node(log_, CmdTreeNode::CMD_SEQUENCE));
    node->addChild(leaf("kept", CMD_DONE, {CMD_RUNNING}), false);
    ref_ptr<ScriptedLeaf> now = leaf("now", CMD_DONE, {CMD_RUNNING, CMD_DONE});
    // With true, the command runs one step and its state is returned. It does not join the list,
    // so the count stays 1, and "kept" is not started.
    EXPECT_EQ(node->addChild(now, true), CMD_RUNNING);
    EXPECT_EQ(node->getNumCommands(), 1);
    EXPECT_EQ(log_, (V{"now.start", "now.update"}));
    // addChild resets a used command, so it runs again from its start.
    EXPECT_EQ(node->addChild(now, true), CMD_DONE);
    EXPECT_EQ(log_.back(), "now.finish");
}

TEST_F(CommandTree, AddingACompositeChildLetsItPlanOnlyWhileItHasNoChildren) {
    ref_ptr<Node> parent(new Node(log_, CmdTreeNode::CMD_SEQUENCE));
    ref_ptr<Node> child(new Node(log_, CmdTreeNode::CMD_SEQUENCE));
    parent->addChild(child, false);
    EXPECT_EQ(log_, V{"node.plan"});
    child->addChild(leaf("y", CMD_DONE, {CMD_RUNNING}), false);
    log_.clear();
    // Runs one step of child at once, which reaches y through it.
    parent->addChild(child, true);
    EXPECT_EQ(log_, (V{"y.start", "y.update"}));  // no new plan: it has a child
}
