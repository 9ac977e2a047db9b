// The first game state. Entered once, it creates the game's engine modules,
// registers the game's event node types and cameras and the top-level game
// states, and pushes the first visible state: the start screen, or the demo
// selection screen when the gameplay configuration's "game_mode" is "demo".
// Then it stays at the bottom of the stack and does nothing more.
#pragma once

#include <memory>
#include <string>

#include "Kernel/ref_ptr.h"
#include "EngineCore/GameState.h"

class GameEngine;
class GameStateManager;
class ScaleformModule;

class AppStartGameState : public GameState {
public:
    static constexpr const char* kDemoMode = "demo";
    static constexpr const char* kLoadingMovie = "media:/hud/loading_hud.swf";

    AppStartGameState();
    ~AppStartGameState() override;

    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext&) override {}
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions&) override {}

    bool wasEntered() const { return entered_; }
    // Whether the gameplay configuration asks for the demo build: "game_mode" exactly "demo".
    static bool isDemoMode();

private:
    // The top-level states by name; the demo selection screen only in demo mode. Until a race state of the
    // game scene is registered, the stand-in that answers the main menu's push takes its name.
    static void registerGameStates(GameStateManager& states, GameEngine& engine, bool demoMode);
    static void registerCameras();
    static void registerEventNodeTypes();
    void loadAdditionalPackageData() {}
    void registerDisplayNamesForSaveData() {}

    // False, logged, when the menu's movie cannot be loaded: the game is then told to quit.
    bool createHuds();

    bool entered_ = false;
    // The movie service, when this state made it; it outlives the HUDs, which go with the game settings.
    ref_ptr<ScaleformModule> movies_;
};
