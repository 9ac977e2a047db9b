/*
 * Copies a turret's current state into one update record and sends it on behalf of the shooter in
 * control.
 */
#include "Tarvisk/players/ai/TurretStateMessage.h"

#include "Network/NetworkEntity.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"

TurretUpdateMsgData makeTurretUpdate(Turret& turret) {
    TurretUpdateMsgData s;
    s.turret_id_ = turret.getTurretID();
    s.matrix_ = turret.getMatrix();
    s.smoothed_move_ = turret.getSideMoveSpeed();
    s.head_turn_ = turret.getHeadTurnValue();
    s.gun_up_down_ = turret.getGunUpDownValue();
    s.shooting_ = turret.isShooting();
    s.weapon_index_ = turret.getCurrentWeaponIndex();
    s.weapon_ammo_id_ = turret.getCurrentWeaponAmmoID();
    // Without a weapon instance the lock count keeps the record's default.
    if (ref_ptr<WeaponInstance> weapon = turret.getCurrentWeaponInstance()) s.lock_on_count_ = weapon->getLockOnCount();
    s.hover_distance_ = turret.getHoverDistance();
    s.hover_active_ = turret.getHoverActive();
    return s;
}

bool sendTurretUpdate(Turret& turret, const KestruneTurretGamePlayer* shooter, unsigned slot) {
    NetworkEntity* network = NetworkEntity::getInstance();
    // Checked before the record is built, so nothing is read from the turret when there is no
    // peer, no shooter or another player in control.
    if (!network || !network->isPeerConnected() || !shooter || turret.getControllingPlayer() != shooter) return false;
    return network->sendMessage(TurretUpdateMessage(makeTurretUpdate(turret)), 0, true, 0, slot);
}
