// The first game state. Entered once, it creates the game's engine modules
// and pushes the first visible state; then it stays at the bottom of the
// stack. In this build only the mesh scene and the performance display exist
// of its modules and no later state is built, so it creates what it can, says
// once what it cannot, and stays on top.
#pragma once

#include "Engine/GameState.h"

class AppStartGameState : public GameState {
public:
    AppStartGameState();

    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate() override {}
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions&) override {}

    bool wasEntered() const { return entered_; }

private:
    bool entered_ = false;
};
