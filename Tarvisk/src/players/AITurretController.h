// The controller of the AI shooters: the turrets of players whose controller type is the AI's.
// It holds the players the event flow registers with it.
#pragma once

#include "Tarvisk/players/PlayerController.h"

class AITurretController : public PlayerController {
public:
    explicit AITurretController(PlayerControllerManager* manager) : PlayerController(manager) {}

protected:
    ~AITurretController() override = default;
};
