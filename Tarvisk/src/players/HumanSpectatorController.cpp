#include "Tarvisk/players/HumanSpectatorController.h"

const ControllerAction HumanSpectatorController::kActions[ACTION_COUNT] = {
    {"next_player", 0x45},
    {"previous_player", 0x51},
    {"toggle_freecam", 0x52},
};

HumanSpectatorController::HumanSpectatorController(PlayerControllerManager* manager) : PlayerController(manager) {
    config_.load(kConfigFile, kActions, ACTION_COUNT);
}
