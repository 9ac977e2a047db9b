/*
 * Runs one borrowed sub-state: entering replaces the old one, and update drops it in the same call
 * in which it reports being finished.
 */
#include "Tarvisk/gamestates/PlayerState.h"

PlayerState::PlayerState(int32_t id, const std::string& name, int32_t ownerValue)
    : owner_value_(ownerValue), id_(id), name_(name) {}

PlayerState::~PlayerState() = default;

void PlayerState::enterSubState(PlayerState* state, int argument) {
    if (!accepts_sub_states_) return;
    if (sub_state_) sub_state_->onExit();
    sub_state_ = state;
    if (!sub_state_) return;
    sub_state_->onEnter(argument);
    // The contexts arrive after onEnter, so a sub-state's onEnter cannot count on them yet.
    sub_state_->setFirstContext(first_context_);
    sub_state_->setSecondContext(second_context_);
}

void PlayerState::update() {
    if (!sub_state_) return;
    sub_state_->update();
    if (sub_state_->isFinished()) {
        sub_state_->onExit();
        sub_state_ = nullptr;
    }
}

int32_t PlayerState::getStateId(bool deep) const { return deep && sub_state_ ? sub_state_->id_ : id_; }
