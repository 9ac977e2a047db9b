// The controller of the remote drivers: the cars of players whose peer sends their updates.
// It holds the players the event flow registers with it.
#pragma once

#include "Tarvisk/players/PlayerController.h"

class NetworkVehicleController : public PlayerController {
public:
    explicit NetworkVehicleController(PlayerControllerManager* manager) : PlayerController(manager) {}

protected:
    ~NetworkVehicleController() override = default;
};
