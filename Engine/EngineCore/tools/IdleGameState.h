// A state with nothing of its own that keeps the options of each resume: the
// state programs and tests put under the one they drive (a menu the level
// returns to, say), so pops and changes have somewhere to go.
#pragma once

#include <string>
#include <vector>

#include "EngineCore/GameState.h"
#include "EngineCore/GameStateManager.h"

class IdleGameState : public GameState {
public:
    explicit IdleGameState(const std::string& name) : GameState(name) {}
    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    void onEnter(const std::string&, const GameStateOptions&) override {}
    void onUpdate(const FrameContext&) override {}
    void onLeave(const std::string&, const GameStateOptions&) override {}
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions& options) override { resumed.push_back(options); }

    std::vector<GameStateOptions> resumed;

protected:
    ~IdleGameState() override = default;
};
