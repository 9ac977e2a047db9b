// A command of an AI player's behaviour tree: it is started, updated once per
// step until it ends done or failed, and finished. A leaf command does one job
// through its three hooks; composite commands (CmdTreeNode) run children.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

enum CmdState : int32_t { CMD_NEW = 0, CMD_RUNNING = 1, CMD_DONE = 2, CMD_FAILED = 3 };

class CmdPrimitive : public Referenced {
public:
    explicit CmdPrimitive(const std::string& name) : name_(name) {}
    CmdPrimitive(const CmdPrimitive&) = delete;
    CmdPrimitive& operator=(const CmdPrimitive&) = delete;

    // The order key of sibling candidates, higher first.
    virtual int getPriority() { return 1; }
    virtual int getNumCommands() { return 1; }
    // One step; returns the new state. A command that ended keeps its state.
    virtual CmdState execute();
    virtual CmdState onStart() { return CMD_DONE; }
    virtual CmdState onUpdate() = 0;
    virtual void onFinish() {}
    virtual void prepare() {}
    virtual void abort() {}

    const std::string& getName() const { return name_; }
    CmdState getState() const { return state_; }
    void setState(CmdState state) { state_ = state; }
    const std::string& getDescription() const { return description_; }

protected:
    ~CmdPrimitive() override = default;
    // Start when new, then update; finish unless still running. A failed start is not finished.
    CmdState executeLeaf();

    std::string name_;
    CmdState state_ = CMD_NEW;
    std::string description_ = "no_name";
};
