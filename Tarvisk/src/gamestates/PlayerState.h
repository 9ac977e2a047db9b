// A small hierarchy of a player's states: a state runs at most one sub-state,
// entering, updating and leaving it, and hands its two shared contexts down.
// Riding and crashed are the two states there are; neither carries gameplay.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class PlayerState : public Referenced {
public:
    PlayerState(int32_t id, const std::string& name, int32_t ownerValue);
    ~PlayerState() override;

    virtual void onEnter(int argument) { (void)argument; }
    // Runs the sub-state and leaves it once it has finished.
    virtual void update();
    virtual void onExit() {}
    virtual void onFirstHook() {}
    virtual void onSecondHook() {}

    // Leaves the current sub-state first; ignored while sub-states are not accepted.
    void enterSubState(PlayerState* state, int argument);
    // With deep, the current sub-state's own id (one level down).
    int32_t getStateId(bool deep) const;
    void setFirstContext(const ref_ptr<Referenced>& context) { first_context_ = context; }
    void setSecondContext(const ref_ptr<Referenced>& context) { second_context_ = context; }
    const ref_ptr<Referenced>& getFirstContext() const { return first_context_; }
    const ref_ptr<Referenced>& getSecondContext() const { return second_context_; }

    void setAcceptsSubStates(bool accepts) { accepts_sub_states_ = accepts; }
    void setFinished(bool finished) { finished_ = finished; }
    bool isFinished() const { return finished_; }
    const std::string& getName() const { return name_; }
    int32_t getOwnerValue() const { return owner_value_; }
    PlayerState* getSubState() const { return sub_state_; }

private:
    int32_t owner_value_;
    ref_ptr<Referenced> first_context_;
    ref_ptr<Referenced> second_context_;
    bool accepts_sub_states_ = true;
    bool finished_ = false;
    int32_t id_;
    std::string name_;
    PlayerState* sub_state_ = nullptr;  // not owned
};

class RidingState : public PlayerState {
public:
    static constexpr int32_t kId = 0;
    explicit RidingState(int32_t ownerValue) : PlayerState(kId, "Riding", ownerValue) {}
};

// A crashed player runs no sub-states.
class CrashedState : public PlayerState {
public:
    static constexpr int32_t kId = 2;
    explicit CrashedState(int32_t ownerValue) : PlayerState(kId, "Crashed", ownerValue) {}
    void update() override {}
};
