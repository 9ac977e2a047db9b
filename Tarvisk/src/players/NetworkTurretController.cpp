/*
 * Turns messages from other computers into actions on the remote shooters and their turrets.
 * onNetworkMessage sorts them by type: turret states are checked and queued in pending_, while the
 * other kinds act within the call. Each update empties that queue through applyTurretState, which
 * looks at who controls the turret at that moment and not at arrival. Messages that name a shooter
 * go through findPeerShooter, which ties the player id to the sending peer. A disconnect frees the
 * player's turret and starts the on-screen notice that update draws and counts down.
 */
#include "Tarvisk/players/NetworkTurretController.h"

#include <cmath>
#include <string>

#include "Kernel/Log.h"
#include "Network/KestruneNetwork.h"
#include "Network/NetworkEntity.h"
#include "Renderer/AbstractRenderer.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "Tarvisk/powerups/PowerUp.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"
#include "Tarvisk/vehicle/weapons/BulletSphereDamageMessage.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"

namespace {
// Runs before a state is queued, so applyTurretState can pass these values on without testing them
// again.
bool finite(const TurretUpdateMsgData& s) {
    return !s.matrix_.isInvalid() && std::isfinite(s.smoothed_move_) && std::isfinite(s.head_turn_) &&
           std::isfinite(s.gun_up_down_) && std::isfinite(s.lock_on_count_) && std::isfinite(s.hover_distance_);
}

Turret* turretWithID(int32_t id) {
    const TurretManager* manager = TurretManager::getInstance();
    // The range is tested before narrowing to 16 bits; otherwise 65537 would be cut to 1 and pick
    // a different turret.
    if (!manager || id < INT16_MIN || id > INT16_MAX) return nullptr;
    return manager->getTurretFromTurretID(int16_t(id)).get();
}

void drawLostNotice(const std::string& name) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // Without a renderer nothing is drawn, yet update still runs the notice's time down.
    if (!renderer) return;
    RGBA_float red;
    red.r = 1.0f;
    renderer->drawText2D(10.0f, 10.0f, 12, red, "Connection Lost: " + name, "");
}
}  // namespace

// Registers for network messages and disconnects. The destructor must undo this, or the network
// would go on calling a destroyed object. Both tolerate there being no network.
NetworkTurretController::NetworkTurretController(PlayerControllerManager* manager) : PlayerController(manager) {
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->addUserListener(this);
}

NetworkTurretController::~NetworkTurretController() {
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->removeUserListener(this);
}

// Returns null unless the id belongs to the sender and a registered, network-controlled shooter
// has it. A local player is never returned, so a peer cannot act through this computer's own
// shooter.
KestruneTurretGamePlayer* NetworkTurretController::findPeerShooter(const PlayerID& id, uint64_t sender) const {
    if (id.guid_ != sender) return nullptr;
    for (const ref_ptr<GamePlayer>& player : getRegisteredPlayers()) {
        if (player->getControllerType() != GamePlayerDescription::CT_NETWORK ||
            player->getPlayerClass() != GamePlayerDescription::PC_SHOOTER || !(player->getPlayerID() == id))
            continue;
        if (auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player.get())) return shooter;
    }
    return nullptr;
}

void NetworkTurretController::onNetworkMessage(NetworkMessage* message) {
    const uint64_t sender = message->getSenderPeer();
    // Messages from a peer that is not connected are dropped before anything in them is read.
    if (!KestruneNetwork::isSystemConnected(sender)) return;
    switch (message->getTypeId()) {
    case TurretUpdateMessage::kTypeId: {
        const auto* update = dynamic_cast<TurretUpdateMessage*>(message);
        if (!update) return;
        if (!finite(update->getPayload())) {
            LOG_WARNING(Log::NO_NAME, "a turret state with values that are not finite is dropped");
            return;
        }
        // The payload is copied, as the queue outlives this call. The sender is kept with it
        // because control of the turret is checked later, in applyTurretState.
        pending_.push_back(PendingState{update->getPayload(), sender});
        return;
    }
    case TurretShootMessage::kTypeId: {
        const auto* shot = dynamic_cast<TurretShootMessage*>(message);
        if (!shot) return;
        KestruneTurretGamePlayer* shooter = findPeerShooter(shot->player_id, sender);
        Turret* turret = shooter ? turretWithID(shot->turret_id) : nullptr;
        if (!turret) return;
        ref_ptr<Bullet> bullet = turret->emitExternalBullet(shot->position, shot->direction, shot->weapon_id, shooter);
        // The bullet is created on this computer, so it is tied to the id the sender uses for it.
        // The turret may emit none, hence the test.
        if (bullet) bullet->registerRemoteId(shot->bullet_id, sender);
        return;
    }
    case BulletHitMessage::kTypeId: {
        const auto* hit = dynamic_cast<BulletHitMessage*>(message);
        if (!hit) return;
        // A hit for a bullet not found here is ignored.
        if (Bullet* bullet = findBulletById(hit->getRecord().bullet_id)) bullet->applyRemoteHit(*hit);
        return;
    }
    case BulletSphereDamageMessage::kTypeId: {
        const auto* damage = dynamic_cast<BulletSphereDamageMessage*>(message);
        if (!damage) return;
        std::vector<BulletHitData> entries = damage->getEntriesFromSender();
        WeaponInstance::applyDamage(entries);
        return;
    }
    case TurretSwitchMessage::kTypeId: {
        const auto* turnover = dynamic_cast<TurretSwitchMessage*>(message);
        if (!turnover) return;
        const TurretSwitchMsgData& data = turnover->getPayload();
        KestruneTurretGamePlayer* shooter = findPeerShooter(data.player_id, sender);
        Turret* turret = shooter ? turretWithID(data.new_turret) : nullptr;
        if (!turret) return;
        // The stamp is in the sender's time, and the offset is how far that runs ahead of the
        // local time. With an offset of 2.5 s, a stamp of 102.5 becomes 100.0 here. Without a
        // network entity the stamp is used as it came.
        TimeStamp entry = data.time_stamp;
        if (NetworkEntity* network = NetworkEntity::getInstance())
            entry.seconds -= network->getGameTimerOffset(sender).seconds;
        shooter->switchToTurret(ref_ptr<Turret>(turret), entry);
        return;
    }
    case KilledMessage::kTypeId: {
        const auto* killed = dynamic_cast<KilledMessage*>(message);
        if (!killed) return;
        const MsgKilledData& data = killed->getPayload();
        // It is the killer who must belong to the sender; the victim is simply passed on.
        if (KestruneTurretGamePlayer* shooter = findPeerShooter(data.killer, sender))
            shooter->onKillShootableAsNetworkPlayer(data.victim);
        return;
    }
    case ShortcutOpenMessage::kTypeId: {
        const auto* shortcut = dynamic_cast<ShortcutOpenMessage*>(message);
        if (!shortcut) return;
        const ShortcutOpenMsgData& data = shortcut->getPayload();
        KestruneTurretGamePlayer* shooter = findPeerShooter(data.player_id, sender);
        // Only opening a shortcut matters here; a message that it closed is ignored.
        if (!shooter || !data.opened) return;
        // Tested before the cast below, where -1 would become 4294967295.
        if (data.shootable_index < 0) {
            LOG_WARNING(Log::NO_NAME, "a shortcut with a negative shootable index is dropped");
            return;
        }
        shooter->onShortcutOpened(static_cast<unsigned>(data.shootable_index));
        return;
    }
    case CalloutMessage::kTypeId: {
        const auto* callout = dynamic_cast<CalloutMessage*>(message);
        if (!callout) return;
        const CalloutMsgData& data = callout->getPayload();
        KestruneTurretGamePlayer* shooter = findPeerShooter(data.player_id, sender);
        // Drivers' callouts use the same message type and are handled by NetworkVehicleController.
        // They find no shooter here and end quietly, which is why the range is checked, and a
        // warning logged, only after this.
        if (!shooter) return;
        // The check relies on the valid callouts lying between these two enumerators. A callout
        // added outside that span would be dropped until the bounds are changed.
        if (data.callout < KestruneTurretGamePlayer::SCM_NEED_AMMO ||
            data.callout > KestruneTurretGamePlayer::SCM_DECLINED) {
            LOG_WARNING(Log::NO_NAME, ("a shooter callout " + std::to_string(data.callout) + " is dropped").c_str());
            return;
        }
        shooter->sendTeamCallout(static_cast<KestruneTurretGamePlayer::eShooterCalloutMessages>(data.callout));
        return;
    }
    case PowerupShotMessage::kTypeId: {
        const auto* shot = dynamic_cast<PowerupShotMessage*>(message);
        if (!shot) return;
        const PowerupTriggeredMsgData& data = shot->getPayload();
        KestruneTurretGamePlayer* shooter = findPeerShooter(data.player_id, sender);
        if (!shooter) return;
        ref_ptr<PowerUp> powerup = KestruneVehiclePlayer::findPowerupByGuid(data.guid);
        if (!powerup) {
            LOG_WARNING(Log::NO_NAME, "a shot power-up that is not here is ignored");
            return;
        }
        shooter->onShotPowerup(powerup.get());
        // Comes after the shot is handled, so a kind sent by the peer has the last word; a
        // negative one leaves the variant as it is.
        if (data.weapon_kind >= 0) powerup->setVariant(data.weapon_kind);
        return;
    }
    case DamagedMessage::kTypeId: {
        const auto* damaged = dynamic_cast<DamagedMessage*>(message);
        if (!damaged) return;
        const MsgDamagedData& data = damaged->getPayload();
        // Only the shooter's own peer may earn nitro for it; the amount is finite once read.
        if (KestruneTurretGamePlayer* shooter = findPeerShooter(data.player_id, sender))
            shooter->onDamagedShootableAsNetworkPlayer(data.amount);
        return;
    }
    // Other types are left to the other listeners; car updates, for example, go to
    // NetworkVehicleController.
    default: return;
    }
}

void NetworkTurretController::update(float frameTime) {
    if (lost_notice_time_ > 0.0f) {
        drawLostNotice(lost_player_name_);
        // The frame time is in milliseconds and the notice in seconds, so a 16 ms frame takes off
        // 0.016.
        lost_notice_time_ -= frameTime * 0.001f;
    }
    // Taken first: applying a state may not add to the list under the loop.
    std::vector<PendingState> pending;
    // The swap also leaves pending_ empty, so each state is applied once, in order of arrival.
    pending.swap(pending_);
    for (const PendingState& state : pending) applyTurretState(state);
}

// Puts one queued state on its turret. It is dropped if the turret is gone, has no weapon, or is
// no longer controlled by a shooter of the sending peer.
void NetworkTurretController::applyTurretState(const PendingState& pending) {
    const TurretUpdateMsgData& s = pending.state;
    Turret* turret = turretWithID(s.turret_id_);
    if (!turret) return;
    // Only the peer whose shooter controls the turret moves it.
    KestruneTurretGamePlayer* controller = turret->getControllingPlayer();
    if (!controller || !findPeerShooter(controller->getPlayerID(), pending.sender)) return;
    ref_ptr<WeaponInstance> weapon = turret->getCurrentWeaponInstance();
    if (!weapon) return;
    turret->setHeadTurnValue(s.head_turn_, true);
    turret->setGunUpDownValue(s.gun_up_down_, true);
    turret->setSideMoveSpeed(s.smoothed_move_);
    turret->setPose(s.matrix_);
    weapon->setLockOnCount(s.lock_on_count_);
    // Switches when either the weapon or its ammo differs, so a run of states with the same weapon
    // asks for no switch.
    if (turret->getCurrentWeaponIndex() != s.weapon_index_ || turret->getCurrentWeaponAmmoID() != s.weapon_ammo_id_)
        turret->switchToWeaponIndex(s.weapon_index_, s.weapon_ammo_id_);
    // The trigger is pulled for every state that says shooting, but released only if the turret is
    // still firing, so repeated idle states release it once.
    if (s.shooting_)
        turret->pullFireTrigger();
    else if (turret->isShooting())
        turret->releaseFireTrigger(false);
    turret->setHoverActive(s.hover_active_);
    turret->setHoverDistance(s.hover_distance_);
    // Runs the turret's own update with no time passed, after all the values above are in place.
    turret->update(0.0f);
}

void NetworkTurretController::onPlayerDisconnected(uint64_t peer) {
    // One peer may have several players, so the loop does not stop at the first. Each is marked as
    // having left but stays registered; the notice restarts each time and keeps the last name.
    for (const ref_ptr<GamePlayer>& player : getRegisteredPlayers()) {
        if (player->getGUID() != peer) continue;
        if (auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player.get())) {
            // The turret is left first, so that it does not stay bound to a shooter who is gone.
            if (Turret* turret = shooter->getCurrentTurret().get()) turret->onTurretLeave(shooter);
        }
        player->getEditablePlayerDesc().online_state = kOnlineStateLeft;
        lost_notice_time_ = kLostNoticeSeconds;
        lost_player_name_ = player->getPlayerName();
        LOG_INFO(Log::GAMEPLAY, ("NetworkTurretController: the computer of " + lost_player_name_ +
                                 " left the game; the player is offline")
                                    .c_str());
    }
}
