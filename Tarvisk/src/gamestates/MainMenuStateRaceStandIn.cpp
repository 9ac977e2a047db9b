/*
 * Entry records the options and raises a flag, and the next update does the pop, so the state
 * never leaves the stack from inside its own entry.
 */
#include "Tarvisk/gamestates/MainMenuStateRaceStandIn.h"

#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"

void MainMenuStateRaceStandIn::onEnter(const std::string&, const GameStateOptions& options) {
    received_.push_back(options);
    std::string text = "race requested:";
    for (const auto& [key, value] : options.values()) text += " " + key + "=\"" + value + "\"";
    LOG_INFO(Log::GAMEPLAY, text);
    pop_pending_ = true;
}

void MainMenuStateRaceStandIn::onUpdate(const FrameContext&) {
    if (!pop_pending_) return;
    // Cleared before the pop, so another update cannot pop a second state.
    pop_pending_ = false;
    GameStateOptions result;
    result.set("RaceAborted", "false");
    if (GameStateManager* states = engineAccess().getStateManager()) states->popState(1, result);
}
