// What the driver tells the peers: its respawns, its callouts and its power-up pick-ups.
#include "Asset/src/AssetInstance.h"
#include "Core/Network/NetworkEntity.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "Tarvisk/powerups/PowerUp.h"

namespace {
// The network entity when a peer would hear a message, else null.
NetworkEntity* peers() {
    NetworkEntity* network = NetworkEntity::getInstance();
    return network && network->isPeerConnected() ? network : nullptr;
}
}  // namespace

void KestruneVehiclePlayer::sendResetMessage(const matrix_t& pose, bool destroyed) {
    if (NetworkEntity* network = peers())
        network->sendMessage(VehicleResetMessage(getPlayerID(), pose, destroyed), 0, false, 0, 0);
}

void KestruneVehiclePlayer::sendCalloutMessage(int32_t code) {
    NetworkEntity* network = peers();
    if (!network) return;
    DriverCalloutMsgData data;
    data.player_id = getPlayerID();
    data.callout = code;
    network->sendMessage(CalloutMessage(data), 0, false, 0, 0);
}

void KestruneVehiclePlayer::sendPowerupMessage(PowerUp* powerup) {
    NetworkEntity* network = peers();
    if (!network || !powerup) return;
    const ref_ptr<AssetInstance> target = powerup->getTargetRef();
    if (!target) return;
    PowerupTriggeredMsgData data;
    data.player_id = getPlayerID();
    data.guid = target->getGUID();
    // The pick has drawn the crate's next weapon type; the peers' copies show the same one.
    data.weapon_kind = powerupWeaponKind(powerup);
    network->sendMessage(PowerupPickedMessage(data), 0, false, 0, 0);
}
