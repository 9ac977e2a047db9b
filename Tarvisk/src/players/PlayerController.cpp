#include "Tarvisk/players/PlayerController.h"

void PlayerController::registerPlayer(ref_ptr<GamePlayer> player) {
    if (!player) return;
    for (const ref_ptr<GamePlayer>& p : players_)
        if (p == player) return;
    players_.push_back(player);
}

void PlayerController::unregisterPlayer(ref_ptr<GamePlayer> player) {
    for (auto it = players_.begin(); it != players_.end(); ++it) {
        if (*it == player) {
            players_.erase(it);
            return;
        }
    }
}

void PlayerControllerManager::update(float frameTime) {
    // Length and element are read afresh each step: a controller's update may
    // change the list.
    for (size_t i = 0; i < controllers_.size(); ++i) {
        ref_ptr<PlayerController> controller = controllers_[i];
        controller->update(frameTime);
    }
}

PlayerController::PlayerList PlayerControllerManager::getAllRegisteredPlayers() const {
    PlayerController::PlayerList all;
    for (const ref_ptr<PlayerController>& controller : controllers_)
        for (const ref_ptr<GamePlayer>& player : controller->getRegisteredPlayers()) all.push_back(player);
    return all;
}
