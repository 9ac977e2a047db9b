/*
 * Polls the network entity's statistics on each update and asks for the main menu one update after
 * they are first seen ready; without Steam the request already goes out during entry. The options
 * received on entry are kept and passed to the main menu unchanged. Leaving the state does the
 * account work in a fixed order: telemetry learns who the player is, older statistics are reset,
 * then the session starts and the figures are stored and uploaded.
 */
#include "Tarvisk/gamestates/ValidationAndSyncState.h"

#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/SteamWorksModule.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "EngineCore/TestCaseEngine.h"
#include "Tarvisk/events/KestruneTelemetry.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/KestruneHUDManager.h"
#include "Tarvisk/hud/MenuHUD.h"

ValidationAndSyncState::ValidationAndSyncState() : GameState("ValidationAndSyncState") {}

bool ValidationAndSyncState::applyTestCase(const std::string& step) {
    return TestCaseEngine::makePadMessageFromName(step, engineAccess().getMessageEngine());
}

bool ValidationAndSyncState::inSteamSession() { return SteamWorksModule::isSteamSession(); }

bool ValidationAndSyncState::statisticsReady() {
    NetworkEntity* network = NetworkEntity::getInstance();
    return network && network->getStats().isStatsReady() && inSteamSession();
}

MenuHUD* ValidationAndSyncState::findMenuHud() {
    const KestruneSettings* settings = KestruneSettings::getInstance();
    if (!settings || !settings->getHUDManager()) return nullptr;
    // The cast gives null when the HUD found is of another class, so callers test the result
    // before using it.
    return dynamic_cast<MenuHUD*>(settings->getHUDManager()->findHudKind1());
}

void ValidationAndSyncState::onEnter(const std::string&, const GameStateOptions& options) {
    options_ = options;
    left_for_menu_ = false;
    // The first entry looks the HUD up and hides it; later entries reuse the pointer. A failed
    // lookup is tried again on the next entry.
    if (!menu_hud_) {
        menu_hud_ = findMenuHud();
        if (menu_hud_) menu_hud_->show(false);
    } else {
        menu_hud_->showHomeWithTeam();
    }
    LOG_INFO(Log::GAMEPLAY, "ValidationAndSyncState: Player identification...");
    if (menu_hud_) menu_hud_->showSynchronizingMessage("Player identification...");
    // Without a Steam session no statistics will come: the main menu follows at once, as with "DisableSteam".
    if (engineAccess().getSettings().disable_steam_ || !inSteamSession()) goToMainMenu();
}

void ValidationAndSyncState::goToMainMenu() {
    // Updates can keep arriving after the change was requested; the flag lets one request through
    // for each entry, and onEnter clears it.
    if (left_for_menu_) return;
    left_for_menu_ = true;
    if (GameStateManager* states = engineAccess().getStateManager()) states->changeState("MainMenuState", options_);
    if (menu_hud_) menu_hud_->closePopupAndReturnHome();
}

void ValidationAndSyncState::onUpdate(const FrameContext&) {
    const bool ready = statisticsReady();
    if (inSteamSession()) {
        if (!waiting_shown_ && !data_ready_) {
            LOG_INFO(Log::GAMEPLAY, "ValidationAndSyncState: Waiting for Player Data...");
            if (menu_hud_) menu_hud_->showSynchronizingMessage("Waiting for Player Data...");
        } else if (data_ready_) {
            goToMainMenu();
        }
        // Stored after the test above, so each update acts on the previous one's answer. With
        // statistics ready from the start, update 1 shows the waiting message and update 2 changes
        // to the menu.
        data_ready_ = ready;
        waiting_shown_ = true;
    }
    if (menu_hud_) menu_hud_->update();
}

bool ValidationAndSyncState::wipeOlderStatistics(Stats& stats) {
    // A value is only known once the statistics arrived; an unread 0 is no old version.
    if (!stats.isReady() || stats.getStat("wipe_version_stat") >= kWipeVersion) return false;
    if (!stats.resetAllStats(false)) return false;
    // Written after the reset, which could otherwise clear it again. An account at version 0 is
    // reset and marked 1, and the next call stops at 1 >= 1; a refused reset leaves the old
    // version, so a later call tries again.
    stats.setStat("wipe_version_stat", kWipeVersion);
    return true;
}

void ValidationAndSyncState::onLeave(const std::string&, const GameStateOptions&) {
    if (!inSteamSession()) return;
    KestruneTelemetry* telemetry = KestruneTelemetry::getInstance();
    if (telemetry) {
        telemetry->setSteamId(SteamWorksModule::getLocalSteamID());
        telemetry->setProfileName(SteamWorksModule::getLocalSteamUsername());
        telemetry->sendProfileName();
    }
    NetworkEntity* network = NetworkEntity::getInstance();
    // The player's identity has gone to telemetry by now even if the statistics never arrived;
    // everything below needs them.
    if (!network || !network->getStats().isReady()) return;
    // The reset comes before the session start and the store, so it cannot wipe anything those two
    // write.
    wipeOlderStatistics(network->getStats());
    if (telemetry) telemetry->startSession();
    KestruneTelemetry::storeStats();
    network->getLeaderboard("Games Started").uploadScore(KestruneTelemetry::getGamesStarted());
}
