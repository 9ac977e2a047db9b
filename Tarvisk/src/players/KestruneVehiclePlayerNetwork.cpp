// What the driver tells the peers: its respawns, its callouts and its power-up pick-ups, and how the host
// arbitrates the picks: a joining computer's car only claims a power-up it touches, the host takes it for that car
// when it is still there and tells every peer, so a power-up two computers see taken at once is given once.
#include "Asset/AssetInstance.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/GameEngine.h"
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

uint64_t KestruneVehiclePlayer::powerupHost() {
    NetworkEntity* network = NetworkEntity::getInstance();
    if (!network || network->getJoinedLobby() == 0) return 0;
    return network->getLobbyOwner(network->getJoinedLobby());
}

bool KestruneVehiclePlayer::claimPowerup(PowerUp* powerup) {
    if (!powerup || getControllerType() == GamePlayerDescription::CT_NETWORK) return false;
    NetworkEntity* network = peers();
    const uint64_t host = network ? powerupHost() : 0;
    if (host == 0 || host == network->getLocalPeer()) return false;
    const ref_ptr<AssetInstance> target = powerup->getTargetRef();
    // Nothing the host could name: no claim, and nothing taken here either.
    if (!target) return true;
    const double now = this->host().frameTimeSum();
    auto claimed = powerup_claims_.find(target->getGUID());
    if (claimed != powerup_claims_.end() && now - claimed->second < kPowerupClaimIntervalMs) return true;
    PowerupTriggeredMsgData data;
    data.player_id = getPlayerID();
    data.guid = target->getGUID();
    // The host draws a crate's weapon when it grants the pick.
    data.weapon_kind = -1;
    if (network->sendMessage(PowerupPickedMessage(data), 0, false, host, 0)) {
        powerup_claims_[data.guid] = now;
        LOG_INFO(Log::GAMEPLAY, "power-up " + powerup->describe() + " claimed from the host by " + getPlayerName());
    }
    return true;
}

bool KestruneVehiclePlayer::grantPowerupClaim(const std::string& guid) {
    ref_ptr<PowerUp> powerup = findPowerupByGuid(guid);
    if (!powerup || !powerup->isVisible()) {
        LOG_INFO(Log::GAMEPLAY, std::string("power-up ") + guid + " claimed by " + getPlayerName() +
                                    " is already gone here; not granted");
        return false;
    }
    if (!takePowerup(guid, -1)) return false;
    sendPowerupMessage(powerup.get());
    return true;
}
