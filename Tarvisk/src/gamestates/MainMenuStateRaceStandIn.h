// What the main menu's push of "GameSceneGameState" reaches while the game has
// no race state registered: it keeps the options the menu handed over, logs
// them, and on its first update pops itself with "RaceAborted" "false", so the
// menu resumes as after a finished race. Registered by the application start
// only when no state of that name exists.
#pragma once

#include <string>
#include <vector>

#include "EngineCore/GameState.h"

class MainMenuStateRaceStandIn : public GameState {
public:
    static constexpr const char* kStateName = "GameSceneGameState";

    MainMenuStateRaceStandIn() : GameState(kStateName) {}

    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string&, const GameStateOptions&) override {}
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions&) override {}

    // The options of every entry, in order.
    const std::vector<GameStateOptions>& getReceivedOptions() const { return received_; }

private:
    std::vector<GameStateOptions> received_;
    bool pop_pending_ = false;
};
