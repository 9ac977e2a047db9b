/*
 * Runs the controllers once a frame, gathers their players into one list and defines the typed
 * find, register and unregister operations. Two macros stamp those operations out as calls to the
 * header's templates, which hold the rules on when a controller is made or dropped. The templates
 * need each complete controller class to construct it and compare its run-time type, hence the
 * includes. Registering can lengthen the list and unregistering can shorten it, even while a
 * frame's update is running.
 */
#include "Tarvisk/players/PlayerControllerManager.h"

#include "Tarvisk/players/AITurretController.h"
#include "Tarvisk/players/AiVehicleController.h"
#include "Tarvisk/players/HumanSpectatorController.h"
#include "Tarvisk/players/HumanTurretController.h"
#include "Tarvisk/players/HumanVehicleController.h"
#include "Tarvisk/players/NetworkTurretController.h"
#include "Tarvisk/players/NetworkVehicleController.h"

void PlayerControllerManager::update(float frameTime) {
    // Length and element are read afresh each step: a controller's update may
    // change the list.
    for (size_t i = 0; i < controllers_.size(); ++i) {
        // This reference of its own keeps the controller alive until its update returns, even if
        // that update takes it off the list. A controller appended meanwhile is still reached in
        // the same frame.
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

// One find, register and unregister for each controller class of the game.
#define TARVISK_CONTROLLER_FIND_AND_REGISTER(Class, find, create)                                   \
    ref_ptr<Class> PlayerControllerManager::find(bool make) { return findController<Class>(make); } \
    void PlayerControllerManager::create(ref_ptr<GamePlayer> player) { registerWithController<Class>(player); }
// Kept apart from the macro above because some classes get no unregister operation.
#define TARVISK_CONTROLLER_UNREGISTER(Class, unregister) \
    void PlayerControllerManager::unregister(ref_ptr<GamePlayer> player) { unregisterFromController<Class>(player); }

// The network and spectator controllers have no unregister line, so no typed operation here drops
// them when their last player goes.
TARVISK_CONTROLLER_FIND_AND_REGISTER(AiVehicleController, findAiVehicleController, createAiVehicleController)
TARVISK_CONTROLLER_UNREGISTER(AiVehicleController, unregisterAiVehiclePlayer)
TARVISK_CONTROLLER_FIND_AND_REGISTER(HumanVehicleController, findHumanVehicleController, createHumanVehicleController)
TARVISK_CONTROLLER_UNREGISTER(HumanVehicleController, unregisterVehiclePlayer)
TARVISK_CONTROLLER_FIND_AND_REGISTER(AITurretController, findAiTurretController, createAiTurretController)
TARVISK_CONTROLLER_UNREGISTER(AITurretController, unregisterAiTurretPlayer)
TARVISK_CONTROLLER_FIND_AND_REGISTER(HumanTurretController, findHumanTurretController, createHumanTurretController)
TARVISK_CONTROLLER_UNREGISTER(HumanTurretController, unregisterTurretPlayer)
TARVISK_CONTROLLER_FIND_AND_REGISTER(NetworkVehicleController, findNetworkVehicleController,
                                     createNetworkVehicleController)
TARVISK_CONTROLLER_FIND_AND_REGISTER(NetworkTurretController, findNetworkTurretController,
                                     createNetworkTurretController)
TARVISK_CONTROLLER_FIND_AND_REGISTER(HumanSpectatorController, findHumanSpectatorController,
                                     createHumanSpectatorController)

#undef TARVISK_CONTROLLER_FIND_AND_REGISTER
#undef TARVISK_CONTROLLER_UNREGISTER
