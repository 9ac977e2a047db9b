/*
 * Keeps a controller's player list free of nulls and repeats by comparing references, and reaches
 * the host through the manager.
 */
#include "Tarvisk/players/PlayerController.h"

#include "Tarvisk/players/PlayerControllerManager.h"

const GameHost& PlayerController::host() const { return manager_ ? manager_->host() : GameHost::running(); }

void PlayerController::registerPlayer(ref_ptr<GamePlayer> player) {
    if (!player) return;
    for (const ref_ptr<GamePlayer>& p : players_)
        if (p == player) return;
    players_.push_back(player);
}

void PlayerController::unregisterPlayer(ref_ptr<GamePlayer> player) {
    for (auto it = players_.begin(); it != players_.end(); ++it) {
        if (*it == player) {
            // The erase invalidates the iterator, so the loop must end here.
            players_.erase(it);
            return;
        }
    }
}
