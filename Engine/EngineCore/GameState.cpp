/*
 * Passes each lifecycle call to a state and its substates, the state first on enter, update and
 * resume, the substates first on leave and override. These calls run the substates' hooks directly
 * and so reach one level down, while allowPause and blockControllerMessages descend through nested
 * levels.
 */
#include "GameState.h"

GameState::GameState(const std::string& name) : name_(name) {}

GameState::~GameState() { deleteAllSubstates(); }

// Clearing the list lets a subclass call this early, since the destructor then finds nothing left
// to delete.
void GameState::deleteAllSubstates() {
    for (GameState* sub : substates_) {
        delete sub;
    }
    substates_.clear();
}

void GameState::getSubstateOptions(GameStateOptions& options) {
    for (GameState* sub : substates_) {
        if (sub) sub->getOptions(options);
    }
}

// The state's own flag is tested first, then one refusing substate is enough to forbid pausing.
bool GameState::allowPause() const {
    if (!pause_allowed_) return false;
    for (const GameState* sub : substates_) {
        if (sub && !sub->allowPause()) return false;
    }
    return true;
}

void GameState::blockControllerMessages(bool block, bool recursive) {
    // The flag is set on this state even when the call is not recursive.
    controller_block_ = block;
    if (!recursive) return;
    for (GameState* sub : substates_) {
        if (sub) sub->blockControllerMessages(block, recursive);
    }
}

void GameState::enter(const std::string& name, const GameStateOptions& options) {
    onEnter(name, options);
    for (GameState* sub : substates_) {
        if (sub) sub->onEnter(name, options);
    }
}

void GameState::update(const FrameContext& frame) {
    onUpdate(frame);
    for (GameState* sub : substates_) {
        if (sub) sub->onUpdate(frame);
    }
}

void GameState::resume(const std::string& name, const GameStateOptions& options) {
    onResume(name, options);
    for (GameState* sub : substates_) {
        if (sub) sub->onResume(name, options);
    }
}

void GameState::leave(const std::string& name, const GameStateOptions& options) {
    for (GameState* sub : substates_) {
        if (sub) sub->onLeave(name, options);
    }
    onLeave(name, options);
}

void GameState::override(const std::string& name, const GameStateOptions& options) {
    for (GameState* sub : substates_) {
        if (sub) sub->onOverride(name, options);
    }
    onOverride(name, options);
}
