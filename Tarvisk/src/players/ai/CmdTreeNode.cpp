/*
 * Steps a node's children first and then the node's own onUpdate, which decides its state. A
 * sequence runs the back of its list and pops it when done; a parallel node steps its children in
 * turn until one fails. Running out of children need not end the node, as onUpdate may add new
 * ones in the same step.
 */
#include "Tarvisk/players/ai/CmdTreeNode.h"

namespace {
constexpr int kUndecided = -1;
}

CmdState CmdTreeNode::addChild(ref_ptr<CmdPrimitive> child, bool runNow) {
    if (!child) return CMD_FAILED;
    child->setState(CMD_NEW);
    child->prepare();
    if (runNow) return child->execute();
    if (!children_) children_ = std::make_unique<std::vector<ref_ptr<CmdPrimitive>>>();
    children_->push_back(child);
    return CMD_NEW;
}

void CmdTreeNode::abortChildren() {
    if (!children_) return;
    // The list is taken first, so a child's hooks cannot change it under the loop.
    std::vector<ref_ptr<CmdPrimitive>> children;
    children.swap(*children_);
    for (const ref_ptr<CmdPrimitive>& child : children) {
        // Children still new or already ended are only released: there is nothing running to
        // finish.
        if (child->getState() != CMD_RUNNING) continue;
        child->onFinish();
        child->abort();
    }
}

void CmdTreeNode::popFinishedChild() {
    if (!children_ || children_->empty()) return;
    ref_ptr<CmdPrimitive> last = children_->back();
    if (last->getState() == CMD_RUNNING) {
        last->onFinish();
        last->abort();
    }
    // The hooks above may have changed the list, so only the same child is removed.
    if (!children_->empty() && children_->back() == last) children_->pop_back();
}

CmdState CmdTreeNode::execute() {
    int result = kUndecided;
    ref_ptr<CmdPrimitive> failed;
    if (children_ && !children_->empty()) {
        if (mode_ == CMD_SEQUENCE) {
            ref_ptr<CmdPrimitive> last = children_->back();
            const CmdState state = last->execute();
            if (state == CMD_DONE) {
                popFinishedChild();
                result = children_->empty() ? CMD_DONE : CMD_RUNNING;
            } else if (state == CMD_FAILED) {
                failed = last;
                result = CMD_FAILED;
            } else {
                result = children_->empty() ? CMD_DONE : CMD_RUNNING;
            }
        } else if (mode_ == CMD_PARALLEL) {
            // A copy: a child may not change the list while the step runs over it.
            const std::vector<ref_ptr<CmdPrimitive>> children = *children_;
            size_t done = 0;
            for (const ref_ptr<CmdPrimitive>& child : children) {
                const CmdState state = child->execute();
                if (state == CMD_FAILED) {
                    failed = child;
                    result = CMD_FAILED;
                    break;
                }
                if (state == CMD_DONE) ++done;
                // Counted afresh each step, as an ended leaf returns its kept state: with 3
                // children, 2 done gives CMD_RUNNING and 3 CMD_DONE.
                result = done == children.size() ? CMD_DONE : CMD_RUNNING;
            }
        }
    }
    if (result == CMD_DONE) abortChildren();
    if (result == CMD_FAILED) {
        abortChildren();
        // The children are gone by now. A node that handles the failure still gets its own update
        // in this step; otherwise it fails without onFinish.
        if (!onChildFailed(failed)) {
            state_ = CMD_FAILED;
            return state_;
        }
    }
    return executeLeaf();
}
