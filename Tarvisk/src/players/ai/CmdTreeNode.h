// A composite command: it owns child commands, made on demand in
// createChildren, and runs them one after another (the child added last runs
// first, so the list is a stack) or all together. A failing child aborts its
// siblings and, unless the node handles it, fails the node.
#pragma once

#include <memory>
#include <vector>

#include "Tarvisk/players/ai/CmdPrimitive.h"

class CmdTreeNode : public CmdPrimitive {
public:
    enum Mode : int { CMD_SEQUENCE = 0, CMD_PARALLEL = 1 };

    CmdTreeNode(const std::string& name, CmdPrimitive* owner) : CmdPrimitive(name), owner_(owner) {}

    int getNumCommands() override { return children_ ? static_cast<int>(children_->size()) : 0; }
    CmdState execute() override;
    // Running while children remain.
    CmdState onUpdate() override { return getNumCommands() > 0 ? CMD_RUNNING : CMD_DONE; }
    void prepare() override {
        if (getNumCommands() == 0) createChildren();
    }
    void abort() override { abortChildren(); }
    // The default passes the failure up: the node fails too.
    virtual bool onChildFailed(ref_ptr<CmdPrimitive>& failed) {
        failed = nullptr;
        return false;
    }
    virtual bool createChildren() = 0;

    // Resets the child and lets it plan. With runNow it runs one step at once
    // and is not kept (the result is its state); otherwise it is appended and
    // the result means nothing.
    CmdState addChild(ref_ptr<CmdPrimitive> child, bool runNow);
    // Finishes and aborts every running child, then releases them all.
    void abortChildren();
    // Releases the last child, finishing and aborting it first when it runs.
    void popFinishedChild();

    int getMode() const { return mode_; }
    void setMode(int mode) { mode_ = mode; }
    CmdPrimitive* getOwner() const { return owner_; }
    const std::vector<ref_ptr<CmdPrimitive>>* getChildren() const { return children_.get(); }

protected:
    ~CmdTreeNode() override = default;

private:
    std::unique_ptr<std::vector<ref_ptr<CmdPrimitive>>> children_;
    CmdPrimitive* owner_;
    int mode_ = CMD_SEQUENCE;
};
