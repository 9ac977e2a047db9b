// The state between the start screen and the main menu: it waits until the
// player's online statistics have arrived in a Steam session, then changes to
// the main menu. Without a Steam session (or with "DisableSteam") there is
// nothing to wait for and it changes to the main menu at once.
#pragma once

#include <string>

#include "EngineCore/GameState.h"
#include "Scene/MessageSubscriber.h"

class MenuHUD;
class Stats;

class ValidationAndSyncState : public GameState, public MessageSubscriber {
public:
    // The statistics version this build writes; accounts that hold an older one are reset once.
    static constexpr int32_t kWipeVersion = 1;

    ValidationAndSyncState();

    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    bool applyTestCase(const std::string& step) override;
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions&) override {}
    void onMessage(GSMessage*) override {}

    // Whether the game runs in a Steam session.
    static bool inSteamSession();
    // The statistics object of the network entity holds the user's statistics.
    static bool statisticsReady();

    // The version reset: only statistics that have arrived and hold an older "wipe_version_stat" are reset,
    // achievements never, and the current version is kept. True when a reset ran.
    static bool wipeOlderStatistics(Stats& stats);

    bool isWaitingShown() const { return waiting_shown_; }
    // The front-end menu HUD of the game settings, null without one.
    static MenuHUD* findMenuHud();

private:
    void goToMainMenu();

    GameStateOptions options_;
    MenuHUD* menu_hud_ = nullptr;
    bool data_ready_ = false;
    bool waiting_shown_ = false;
    bool left_for_menu_ = false;
};
