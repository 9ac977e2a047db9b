// The shooter's weapons: which it may use, their ammunition, the weapon
// cycle, up- and downgrades, power-up ammunition and the firing hooks.
#include <algorithm>
#include <cmath>

#include "Network/NetworkEntity.h"
#include "Physic/PhysicEngine.h"
#include "Physic/RaycastManager.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Tarvisk/cameras/HWTurretCamera.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"

namespace {

// Keeps the list of weapons the shooter may use, the ammunition behind them and the switching
// between them, and does the bookkeeping for each shot. available_weapon_ids_ decides what can be
// selected, while the counts sit in the deployables of the player description and are reached
// through ammoIndexOf. Upgrades, downgrades, power-ups and spent ammunition alter the list; the
// switch methods then bring current_weapon_id_, current_weapon_ammo_id_ and the turret along. For
// a shot, alignBulletDirection corrects the aim and books the ammunition through successfullShot,
// and onBulletEmit numbers the bullet and announces it to the other peers.
constexpr const char* kNotAvailableText = "The selected weapon is not available yet.";

// The description's count a weapon draws on; -1 for the weapons without one.
int ammoIndexOf(WeaponID id) {
    // The test relies on the ids from the first gatling to the last sniper forming one unbroken
    // range. Callers must check for -1 before using the result as an array index.
    if (id < wID_GATLING_T1 || id > wID_SNIPER_T3) return -1;
    return static_cast<int>(WeaponType::getAmmoIdForWeaponId(id));
}

bool inList(const std::vector<WeaponID>& list, WeaponID id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// One step of the weapon cycle; 9 (the gatling's second ammunition) sits between the rocket launcher and the sniper.
WeaponID nextType(WeaponID t) {
    // Steps gatling, rocket launcher, 9, sniper and back to gatling. Whatever matches no test, the
    // sniper included, goes on to the gatling, so an odd starting value still enters the cycle.
    if (t == KestruneTurretGamePlayer::kGatlingSecondAmmo) return wID_SNIPER_T1;
    if (WeaponType::areWeaponIDsFromSameWeaponType(t, wID_GATLING_T1)) return wID_ROCKET_LAUNCHER_T1;
    if (WeaponType::areWeaponIDsFromSameWeaponType(t, wID_ROCKET_LAUNCHER_T1))
        return KestruneTurretGamePlayer::kGatlingSecondAmmo;
    return wID_GATLING_T1;
}

// The same ring backwards: gatling, sniper, 9, rocket launcher, gatling. A change to one of the
// two functions needs its mirror image in the other.
WeaponID previousType(WeaponID t) {
    if (t == KestruneTurretGamePlayer::kGatlingSecondAmmo) return wID_ROCKET_LAUNCHER_T1;
    if (WeaponType::areWeaponIDsFromSameWeaponType(t, wID_GATLING_T1)) return wID_SNIPER_T1;
    if (WeaponType::areWeaponIDsFromSameWeaponType(t, wID_SNIPER_T1))
        return KestruneTurretGamePlayer::kGatlingSecondAmmo;
    return wID_GATLING_T1;
}

// The four entries of the cycle: gatling, rocket launcher, 9 and sniper.
constexpr int kCycleEntries = 4;

}  // namespace

bool KestruneTurretGamePlayer::cheatMakesWeaponsAvailable() const {
    const Cheats c = cheats();
    // all_weapons works for every shooter, all_weapons_ai only for one under AI control.
    return c.all_weapons || (c.all_weapons_ai && getControllerType() == GamePlayerDescription::CT_AI);
}

bool KestruneTurretGamePlayer::isWeaponIdAvailableForPlayer(WeaponID id) const {
    // Under the cheat any id counts as available, without a look at the list or at the id's range.
    return cheatMakesWeaponsAvailable() || inList(available_weapon_ids_, id);
}

int KestruneTurretGamePlayer::getAvailableAmmoForWeaponId(WeaponID id, unsigned int ammoVariant) const {
    // -1 stands for "not counted": it is the answer under the unlimited cheat, for any ammunition
    // variant above 0 and for the snipers. A 0 means either an empty count or an id that is no
    // weapon.
    if (cheats().unlimited_ammo || ammoVariant > 0) return -1;
    // This range lies within the one ammoIndexOf accepts, so its -1 cannot reach the array index.
    if (id >= wID_GATLING_T1 && id <= wID_ROCKET_LAUNCHER_T3)
        return static_cast<int>(getPlayerDesc().deployables[static_cast<size_t>(ammoIndexOf(id))]);
    if (id >= wID_SNIPER_T1 && id <= wID_SNIPER_T3) return -1;
    return 0;
}

void KestruneTurretGamePlayer::setAvailableAmmoForWeaponId(WeaponID id, unsigned int ammoVariant, uint32_t amount) {
    const int index = ammoIndexOf(id);
    // Weapons without a count and the second ammunition are silently left alone. The list is not
    // touched either: a count set to 0 here does not take the weapon away.
    if (index < 0 || ammoVariant > 0) return;
    getEditablePlayerDesc().deployables[static_cast<size_t>(index)] = amount;
}

void KestruneTurretGamePlayer::setWeaponIdAvailable(WeaponID id, bool available) {
    if (available)
        available_weapon_ids_.push_back(id);
    else
        available_weapon_ids_.erase(std::remove(available_weapon_ids_.begin(), available_weapon_ids_.end(), id),
                                    available_weapon_ids_.end());
}

WeaponID KestruneTurretGamePlayer::getAvailableWeaponOfWeaponType(WeaponID type) const {
    // The first match in the list wins, so the order of insertion decides between two weapons of
    // one type.
    for (WeaponID id : available_weapon_ids_)
        if (WeaponType::areWeaponIDsFromSameWeaponType(id, type)) return id;
    // The second ammunition never needs to be in the list, which is what guarantees the cycle in
    // switchToNextAvailableWeapon an end.
    return type == kGatlingSecondAmmo ? kGatlingSecondAmmo : wID_INVALID;
}

WeaponID KestruneTurretGamePlayer::getHighestAvailableWeaponClassOfWeaponType(WeaponID type,
                                                                              unsigned highestClass) const {
    if (type < wID_GATLING_T1 || type > wID_SNIPER_T3) return wID_INVALID;
    // Classes run from 0 to 2, so a highestClass of 5 is treated as 2 and the search tries 2, 1
    // and 0.
    const int top = static_cast<int>(std::min(highestClass, 2u));
    WeaponID found = WeaponType::getWeaponIdForWeaponTypeAndClass(type, 0);
    // The counter is signed on purpose: an unsigned one would never fall below 0 and the loop
    // would not end.
    for (int c = top; c >= 0; --c) {
        const WeaponID id = WeaponType::getWeaponIdForWeaponTypeAndClass(type, c);
        if (cheatMakesWeaponsAvailable() || inList(available_weapon_ids_, id)) {
            found = id;
            break;
        }
    }
    // With no match found still holds class 0, which fails this test and turns into wID_INVALID.
    return isWeaponIdAvailableForPlayer(found) ? found : wID_INVALID;
}

// Finds the model the player chose for a type in its description. The argument may be any weapon
// of that type, so a T3 gatling gives the same answer as a T1. The result says nothing about
// availability.
WeaponID KestruneTurretGamePlayer::getSelectedWeaponOfId(WeaponID type) const {
    const GamePlayerDescription& d = getPlayerDesc();
    if (WeaponType::areWeaponIDsFromSameWeaponType(type, wID_GATLING_T1))
        return WeaponType::getWeaponIDFromUnlockableWeaponType(static_cast<unsigned>(d.selected_burst));
    if (WeaponType::areWeaponIDsFromSameWeaponType(type, wID_SNIPER_T1))
        return WeaponType::getWeaponIDFromUnlockableWeaponType(static_cast<unsigned>(d.selected_sniper));
    if (WeaponType::areWeaponIDsFromSameWeaponType(type, wID_ROCKET_LAUNCHER_T1))
        return WeaponType::getWeaponIDFromUnlockableWeaponType(static_cast<unsigned>(d.selected_rocketlauncher));
    return wID_INVALID;
}

std::string KestruneTurretGamePlayer::getHighestWeaponName() const {
    // Anything without a rocket launcher reads as "Sniper", even an empty list.
    return listHoldsType(wID_ROCKET_LAUNCHER_T1) ? "Rocket" : "Sniper";
}

bool KestruneTurretGamePlayer::listHoldsType(WeaponID type) const {
    for (WeaponID id : available_weapon_ids_)
        if (WeaponType::areWeaponIDsFromSameWeaponType(id, type)) return true;
    return false;
}

void KestruneTurretGamePlayer::removeWeaponsOfType(WeaponID type) {
    available_weapon_ids_.erase(
        std::remove_if(available_weapon_ids_.begin(), available_weapon_ids_.end(),
                       [type](WeaponID id) { return WeaponType::areWeaponIDsFromSameWeaponType(id, type); }),
        available_weapon_ids_.end());
}

void KestruneTurretGamePlayer::updateAvailableWeaponsFromSelection() {
    // Starts over with the chosen sniper alone. Rocket launcher and gatling return later through
    // upgradeTurret or addWeaponAmmo.
    available_weapon_ids_.clear();
    const WeaponID sniper = getSelectedWeaponOfId(wID_SNIPER_T1);
    if (sniper != wID_INVALID) available_weapon_ids_.push_back(sniper);
}

void KestruneTurretGamePlayer::updateAvailableWeaponsFromDeployables(WeaponID id) {
    const WeaponID selected = getSelectedWeaponOfId(id);
    // Nothing to do without a choice for this type, or when the chosen weapon is already usable.
    if (selected == wID_INVALID || isWeaponIdAvailableForPlayer(selected)) return;
    const Cheats c = cheats();
    if (c.unlimited_ammo || c.all_weapons || getControllerType() == GamePlayerDescription::CT_AI)
        available_weapon_ids_.push_back(selected);
    const int index = ammoIndexOf(selected);
    // For a shooter with counted ammunition, the weapon enters the list only while some is left.
    if (index >= 0 && getPlayerDesc().deployables[static_cast<size_t>(index)] > 0)
        available_weapon_ids_.push_back(selected);
}

void KestruneTurretGamePlayer::reduceDeployableStatus(WeaponID id) {
    if (cheats().unlimited_ammo) return;
    // Ammunition variants above 0 draw on no count, so firing them costs nothing.
    if (current_turret_ && current_turret_->getCurrentWeaponAmmoID() > 0) return;
    const int index = ammoIndexOf(id);
    if (index < 0) return;
    uint32_t& count = getEditablePlayerDesc().deployables[static_cast<size_t>(index)];
    // The count is unsigned; taking one from 0 would wrap around to 4294967295.
    if (count == 0) return;
    // From 2 the count falls to 1 and the method ends here. From 1 it falls to 0, the weapon
    // leaves the list and a local human is told. No switch to another weapon is made here.
    if (--count > 0) return;
    setWeaponIdAvailable(id, false);
    if (isLocalHuman() && turret_player_hud_) turret_player_hud_->showOutOfAmmo();
}

void KestruneTurretGamePlayer::switchToNextAvailableWeapon() {
    if (!current_turret_) return;
    // The second ammunition shares its weapon id with the gatling, so it is stood in for by 9 to
    // give it a place of its own in the ring.
    WeaponID type = current_weapon_ammo_id_ > 0 ? kGatlingSecondAmmo : current_weapon_id_;
    WeaponID found = wID_INVALID;
    // 9 always answers, so one cycle of the four entries always ends the search.
    for (int step = 0; step < kCycleEntries && found == wID_INVALID; ++step) {
        type = nextType(type);
        found = getAvailableWeaponOfWeaponType(type);
    }
    if (found == wID_INVALID) return;
    // The search came back round to the weapon already in use, so the turret is left alone.
    if (found == current_weapon_id_ && current_weapon_ammo_id_ == 0) return;
    if (found == kGatlingSecondAmmo) {
        if (current_weapon_ammo_id_ > 0) return;
        // 9 is no weapon the turret can mount, so it becomes the chosen gatling with variant 1.
        // With only a sniper listed, the first call passes gatling and rocket launcher and lands
        // here; the next starts from 9 and returns to the sniper.
        switchToWeaponId(getSelectedWeaponOfId(wID_GATLING_T1), 1);
    } else {
        switchToWeaponId(found, 0);
    }
}

void KestruneTurretGamePlayer::switchToPreviousAvailableWeapon() {
    if (!current_turret_) return;
    // From the gatling's first ammunition the step goes straight to its second, ahead of the order
    // in previousType.
    if (WeaponType::areWeaponIDsFromSameWeaponType(current_weapon_id_, wID_GATLING_T1) &&
        current_turret_->getCurrentWeaponAmmoID() == 0) {
        switchToWeaponId(current_weapon_id_, 1);
        return;
    }
    WeaponID type = current_weapon_ammo_id_ > 0 ? kGatlingSecondAmmo : current_weapon_id_;
    // An empty list finds nothing; the search ends after one cycle of the four entries without switching.
    for (int step = 0; step < kCycleEntries; ++step) {
        type = previousType(type);
        // Unlike the forward search, this one takes the highest class up to the race's level and
        // honours the all-weapons cheat.
        const WeaponID found = getHighestAvailableWeaponClassOfWeaponType(type, raceClassLevel());
        if (found != wID_INVALID) {
            switchToWeaponId(found, 0);
            return;
        }
    }
}

void KestruneTurretGamePlayer::switchToNextAvailableWeaponOfType(WeaponID type) {
    // The turret picks the weapon and returns its id, which is stored so that shooter and turret
    // name the same one.
    if (current_turret_) current_weapon_id_ = current_turret_->switchToNextWeaponOfWeaponType(type);
}

void KestruneTurretGamePlayer::switchToPreviousAvailableWeaponOfType(WeaponID type) {
    if (current_turret_) current_weapon_id_ = current_turret_->switchToPreviousWeaponOfWeaponType(type);
}

void KestruneTurretGamePlayer::switchToWeaponIndex(int index) {
    if (!current_turret_) return;
    // The slot is translated to an id first, since availability is kept per id and not per turret
    // slot.
    if (isWeaponIdAvailableForPlayer(current_turret_->getWeaponIdFromWeaponIndex(index)))
        current_weapon_id_ = current_turret_->switchToWeaponIndex(static_cast<unsigned>(index), 0);
    else if (turret_player_hud_)
        turret_player_hud_->showAlert(kNotAvailableText);
}

void KestruneTurretGamePlayer::switchToWeaponId(WeaponID id, unsigned int ammoVariant) {
    if (!current_turret_) return;
    // A variant above 0 passes without a place in the list; this is how the second gatling
    // ammunition works for a shooter who holds no gatling.
    if (isWeaponIdAvailableForPlayer(id) || ammoVariant > 0) {
        const int slot = current_turret_->getWeaponIndexFromWeaponID(id);
        if (slot >= 0)
            current_weapon_id_ = current_turret_->switchToWeaponIndex(static_cast<unsigned>(slot), ammoVariant);
        else
            current_weapon_id_ = id;
        current_weapon_ammo_id_ = ammoVariant;
    } else if (turret_player_hud_) {
        turret_player_hud_->showAlert(kNotAvailableText);
    }
    const double now = host().frame().clock;
    // A negative time means there has been no shake yet. The interval keeps quick scrolling
    // through weapons from piling up shakes.
    if (camera_ && (last_weapon_shake_time_ < 0.0 || now - last_weapon_shake_time_ >= kWeaponShakeInterval)) {
        camera_->applyCameraShake(Point3D(0.0f, 0.005f, 0.0f));
        last_weapon_shake_time_ = now;
    }
    // Lets the out-of-ammo alert appear again after a switch request.
    out_of_ammo_alert_shown_ = false;
}

void KestruneTurretGamePlayer::announceUpgrade() {
    // An upgrade and a downgrade close together must not talk over each other, so the opposite
    // line is stopped first. A line already playing is not restarted.
    stopSFX("vo_turret_downgraded");
    if (!isSoundPlaying("vo_turret_upgraded")) startVoiceOver("vo_turret_upgraded", 30);
}

void KestruneTurretGamePlayer::announceDowngrade() {
    stopSFX("vo_turret_upgraded");
    if (!isSoundPlaying("vo_turret_downgraded")) startVoiceOver("vo_turret_downgraded", 30);
}

bool KestruneTurretGamePlayer::upgradeTurret(GamePlayerDescription::ControllerType cause) {
    if (onlyFirstTierWeaponsCheat()) return false;
    if (listHoldsType(wID_ROCKET_LAUNCHER_T1)) return false;
    // The steps are fixed: without a sniper the next one is the sniper, with a sniper it is the
    // rocket launcher, and with a rocket launcher the method has already returned false.
    const bool toRocket = listHoldsType(wID_SNIPER_T1);
    updateAvailableWeaponsFromDeployables(toRocket ? wID_ROCKET_LAUNCHER_T1 : wID_SNIPER_T1);
    if (turret_player_hud_) turret_player_hud_->sendMessage("turret_upgrade", {toRocket ? "Rocket" : "Sniper"});
    // The voice plays when the shooter is a local human or when a human caused the change, and
    // only during a race.
    if ((isLocalHuman() || cause == GamePlayerDescription::CT_HUMAN) && isRacing()) announceUpgrade();
    return true;
}

bool KestruneTurretGamePlayer::downgradeTurret(GamePlayerDescription::ControllerType cause) {
    if (onlyFirstTierWeaponsCheat()) return false;
    const char* removed = nullptr;
    // Undoes the upgrades in reverse, the rocket launcher before the sniper. With neither in the
    // list there is nothing to take and the result is false.
    if (listHoldsType(wID_ROCKET_LAUNCHER_T1)) {
        removeWeaponsOfType(wID_ROCKET_LAUNCHER_T1);
        removed = "Rocket";
    } else if (listHoldsType(wID_SNIPER_T1)) {
        removeWeaponsOfType(wID_SNIPER_T1);
        removed = "Sniper";
    } else {
        return false;
    }
    // removed is set by now, as the branch that leaves it null has returned.
    if (turret_player_hud_) turret_player_hud_->sendMessage("turret_downgrade", {removed});
    if ((isLocalHuman() || cause == GamePlayerDescription::CT_HUMAN) && isRacing()) announceDowngrade();
    // A new weapon is needed only if the one in use was lost. Under the cheat every weapon stays
    // usable, so the current one is kept.
    if (!cheatMakesWeaponsAvailable() &&
        (available_weapon_ids_.empty() || !inList(available_weapon_ids_, current_weapon_id_))) {
        if (current_turret_) {
            switchToPreviousAvailableWeapon();
        } else {
            // Without a turret the switch cannot run; the shooter still must not keep a weapon it lost.
            current_weapon_id_ = available_weapon_ids_.empty() ? wID_INVALID : available_weapon_ids_.front();
            current_weapon_ammo_id_ = 0;
        }
    }
    return true;
}

bool KestruneTurretGamePlayer::addWeaponAmmo(GamePlayerDescription::ControllerType cause, int32_t kind) {
    WeaponID type = wID_INVALID;
    int amount = 0;
    const KestruneSettings* settings = KestruneSettings::getInstance();
    if (kind == PW_ROCKET) {
        type = wID_ROCKET_LAUNCHER_T1;
        // The fallback of 7 serves both when there are no settings and when the entry is missing;
        // burst does the same with 200.
        amount = settings ? settings->getGameConfig().getInt("missile_upgrade_ammo_amount", 7) : 7;
    } else if (kind == PW_BURST) {
        type = wID_GATLING_T1;
        amount = settings ? settings->getGameConfig().getInt("burst_upgrade_ammo_amount", 200) : 200;
    } else {
        return false;
    }
    // Taken before the list changes, as it drives both the HUD message and the return value. False
    // therefore means "already held" as well as "unknown kind", although the former still gains
    // ammunition.
    const bool added = !listHoldsType(type);
    if (added) {
        const WeaponID selected = getSelectedWeaponOfId(type);
        if (selected != wID_INVALID) available_weapon_ids_.push_back(selected);
    }
    // Looked up after the push, so that a weapon added just now receives the ammunition too.
    const WeaponID held = getAvailableWeaponOfWeaponType(type);
    const int index = ammoIndexOf(held);
    // The count is unsigned, so a negative configured amount must not be added. A held count of 50
    // plus a burst of 200 gives 250.
    if (index >= 0 && amount > 0) getEditablePlayerDesc().deployables[static_cast<size_t>(index)] += amount;
    if (isRacing() && (isLocalHuman() || cause == GamePlayerDescription::CT_HUMAN)) {
        announceUpgrade();
        if (turret_player_hud_) {
            if (added) turret_player_hud_->sendMessage("turret_upgrade", {kind == PW_BURST ? "Burst" : "Rocket"});
            // The HUD gets the new total, not the amount gained, and -1 under the unlimited cheat.
            turret_player_hud_->invoke("root.set_weapon_ammo", {getAvailableAmmoForWeaponId(held, 0)});
        }
    }
    return added;
}

// ---------------------------------------------------------------- firing

void KestruneTurretGamePlayer::triggerFireSound(AssetBullet*) {
    if (!current_turret_) return;
    ref_ptr<WeaponInstance> weapon = current_turret_->getCurrentWeaponInstance();
    // Only weapon types that ask for a sound on each bullet are handled here.
    if (weapon && weapon->getWeaponType() && weapon->getWeaponType()->use_sound_fire_per_bullet_)
        current_turret_->triggerFireSound();
}

void KestruneTurretGamePlayer::onBulletEmit(AssetBullet* asset) {
    triggerFireSound(asset);
    // Copies of remote shooters get the sound above but neither number nor announce bullets, which
    // their own peer does.
    if (isNetworkControlled()) return;
    auto* bullet = dynamic_cast<Bullet*>(asset);
    if (!bullet) return;
    // The id must be registered before the message is filled, because the message carries it as
    // bullet_id.
    if (NetworkEntity* network = NetworkEntity::getInstance()) bullet->registerId(network->generateObjectID());
    // Without a turret the bullet keeps its new id but is not announced, as the message needs the
    // turret's id.
    if (!current_turret_) return;
    SentMessage m;
    m.position = bullet->getPosition();
    m.direction = bullet->getDirection();
    m.bullet_id = bullet->getId();
    m.type = 43;
    m.player = getPlayerID();
    m.a = bullet->getWeaponType() ? static_cast<int32_t>(bullet->getWeaponType()->weapon_id_) : -1;
    m.b = current_turret_->getTurretID();
    m.stamp = host().reliableTime();
    sendMessage(m, false);
}

void KestruneTurretGamePlayer::successfullShot() {
    if (turret_player_hud_) turret_player_hud_->invoke("root.trigger");
    if (!current_turret_) return;
    reduceDeployableStatus(current_turret_->getCurrentWeaponID());
    current_turret_->setCurrentMagazineShotsFired(current_turret_->getCurrentMagazineShotsFired() + 1);
}

Point3D KestruneTurretGamePlayer::alignBulletDirection(const Point3D& origin, const Point3D& direction) {
    // Aligning also books the shot, spending ammunition and counting it in the magazine, so this
    // method must run once per real shot and not for a mere aim preview. The booking stands
    // whether or not the ray hits.
    successfullShot();
    matrix_t m;
    if (current_turret_) {
        // The view comes from the turret's camera pose, or without a turret from the camera of
        // viewport 0.
        m = current_turret_->getCameraPose();
    } else if (CameraEngine* cameras = host().cameras()) {
        if (const ref_ptr<AbstractCamera>& camera = cameras->GetViewportCamera(0)) m = camera->GetCameraMatrix();
    }
    const float extra = current_turret_ ? 1.1f * current_turret_->getDistanceToOutsidePhysicActor(origin) : 0.0f;
    const Point3D eye = m.getTrans();
    // With the muzzle 2 from the eye and an outside distance of 1, the length is 2 + 1.5 + 1.1 =
    // 4.6. The 1.1 adds a tenth as margin for getting clear of the turret's physic actor.
    const float length = (origin - eye).mag() + 1.5f + extra;
    const Point3D start = eye - m.getForwardFast() * length;
    PhysicEngine* physics = host().physics();
    if (!physics || !physics->getRaycastManager()) return direction;
    RaycastQuery query(start, direction, 1000.0f, -1, 1, 0, 0);
    // Without a hit there is no point to aim at, so the given direction is returned unchanged.
    if (!physics->getRaycastManager()->doRaycastImmediately(query) || !query.hit_) return direction;
    // The ray starts on the camera's line but the bullet leaves from origin, so the aim is taken
    // anew from the muzzle to the point hit.
    const Point3D toHit = query.hit_position_ - origin;
    const float d = toHit.mag();
    // A hit exactly at the muzzle gives no direction; leaving here avoids a division by zero.
    if (d == 0.0f) return Point3D(0.0f, 0.0f, 0.0f);
    const Point3D aim = toHit * (1.0f / d);
    // Near hits would swing the shot sharply, so below 6 the aim is blended in by distance: at 1.5
    // it counts a quarter, at 3 half. From 6 on the bullet goes straight at the point hit.
    Point3D result = d < 6.0f ? direction + (aim - direction) * std::clamp(d / 6.0f, 0.0f, 1.0f) : aim;
    const float len = result.mag();
    // A blend of two unit vectors is usually shorter than 1 and is stretched back. Opposite
    // vectors at half weight cancel out, and then the result is zero.
    return len > 0.0f ? result * (1.0f / len) : Point3D(0.0f, 0.0f, 0.0f);
}
