// The controller of the remote shooters: the turrets of players whose peer sends their updates.
// It holds the players the event flow registers with it.
#pragma once

#include "Tarvisk/players/PlayerController.h"

class NetworkTurretController : public PlayerController {
public:
    explicit NetworkTurretController(PlayerControllerManager* manager) : PlayerController(manager) {}

protected:
    ~NetworkTurretController() override = default;
};
