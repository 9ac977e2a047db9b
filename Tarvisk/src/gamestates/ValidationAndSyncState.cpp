#include "Tarvisk/gamestates/ValidationAndSyncState.h"

#include "Core/Kernel/Log.h"
#include "Core/Network/NetworkEntity.h"
#include "Core/Network/SteamWorksModule.h"
#include "Engine/GameEngine.h"
#include "Engine/GameStateManager.h"
#include "Engine/TestCaseEngine.h"

ValidationAndSyncState::ValidationAndSyncState() : GameState("ValidationAndSyncState") {}

bool ValidationAndSyncState::applyTestCase(const std::string& step) {
    return TestCaseEngine::makePadMessageFromName(step, engineAccess().getMessageEngine());
}

bool ValidationAndSyncState::inSteamSession() { return SteamWorksModule::isServiceRunning(); }

bool ValidationAndSyncState::statisticsReady() {
    NetworkEntity* network = NetworkEntity::getInstance();
    return network && network->getStats().isStatsReady() && inSteamSession();
}

void ValidationAndSyncState::onEnter(const std::string&, const GameStateOptions& options) {
    options_ = options;
    left_for_menu_ = false;
    LOG_INFO(Log::GAMEPLAY, "ValidationAndSyncState: Player identification...");
    // Without a Steam session no statistics will come: the main menu follows at once, as with "DisableSteam".
    if (engineAccess().getSettings().disable_steam_ || !inSteamSession()) goToMainMenu();
}

void ValidationAndSyncState::goToMainMenu() {
    if (left_for_menu_) return;
    left_for_menu_ = true;
    if (GameStateManager* states = engineAccess().getStateManager()) states->changeState("MainMenuState", options_);
}

void ValidationAndSyncState::onUpdate() {
    const bool ready = statisticsReady();
    if (inSteamSession()) {
        if (!waiting_shown_ && !data_ready_) {
            LOG_INFO(Log::GAMEPLAY, "ValidationAndSyncState: Waiting for Player Data...");
        } else if (data_ready_) {
            goToMainMenu();
        }
        data_ready_ = ready;
        waiting_shown_ = true;
    }
}

void ValidationAndSyncState::onLeave(const std::string&, const GameStateOptions&) {
    if (!inSteamSession()) return;
    NetworkEntity* network = NetworkEntity::getInstance();
    if (network && network->getStats().isStatsReady()) network->getStats().storeStats();
}
