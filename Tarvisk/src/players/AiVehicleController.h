// The controller of the AI drivers: the cars of players whose controller type is the AI's.
// It holds the players the event flow registers with it.
#pragma once

#include "Tarvisk/players/PlayerController.h"

class AiVehicleController : public PlayerController {
public:
    explicit AiVehicleController(PlayerControllerManager* manager) : PlayerController(manager) {}

protected:
    ~AiVehicleController() override = default;
};
