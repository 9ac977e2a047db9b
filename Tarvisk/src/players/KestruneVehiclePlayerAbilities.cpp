// The driver's abilities (barrel roll, angle fire, plasma shield), power-up
// pick-ups and the callouts between the driver and the shooter of a team.
#include <algorithm>
#include <cmath>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/powerups/KestrunePowerupListener.h"
#include "Tarvisk/powerups/PowerUp.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {
// The share of a reload that has passed, cut down to a whole number from 0 to 100. The cut matters
// to the callers' ready tests: 2.99 of 3 seconds gives 99, and only the full time gives 100. A
// clock that stands before the last use gives 0.
int wholePercent(double elapsed, double reload) {
    const double r = std::min(1.0, std::max(0.0, elapsed / reload));
    return static_cast<int>(r * 100.0);
}

// The upgrade amounts come from the gameplay configuration, where the shooter reads them too.
int upgradeAmount(const char* key, int fallback) {
    // Without a settings object the caller's fallback stands, so the pick-up messages still carry
    // an amount.
    KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? settings->getGameConfig().getInt(key, fallback) : fallback;
}
}  // namespace

// Returns a reference, so a caller's assignment or decrement changes the count in the player's
// description itself. The slot is not range checked.
uint32_t& KestruneVehiclePlayer::deployable(size_t slot) { return getEditablePlayerDesc().deployables[slot]; }
uint32_t KestruneVehiclePlayer::deployableCount(size_t slot) const { return getPlayerDesc().deployables[slot]; }

bool KestruneVehiclePlayer::unlimitedDeployables() const {
    KestruneSettings* settings = KestruneSettings::getInstance();
    return settings && settings->getUnlimitedVehicleDeploayables();
}

// ---------------------------------------------------------------- barrel roll

void KestruneVehiclePlayer::doBarrelRoll(bool left) {
    // The percentage stops at 100, so this asks for the full 3 seconds since the last roll.
    if (getBarrelRollReloadingPercentage() > 99) {
        if (vehicle_) vehicle_->doSideHop(left ? -1.0f : 1.0f);
        // The reload starts here even when there is no car to roll.
        last_barrel_roll_time_ = now();
        return;
    }
    // Still reloading: nothing moves and the running reload is not restarted, only the HUD is
    // told, along with whether the car's side hop is of the RAMM_BOCK type.
    if (vehicle_player_hud_)
        vehicle_player_hud_->hudSendOutOfBarrels(vehicle_ && vehicle_->getSideHopType() == KestruneCar::RAMM_BOCK);
}

int KestruneVehiclePlayer::getBarrelRollReloadingPercentage() const {
    return wholePercent(now() - last_barrel_roll_time_, kBarrelRollReload);
}

// ---------------------------------------------------------------- angle fire

int KestruneVehiclePlayer::getAngleFireReloadingPercentage() const {
    // Any charge left counts as ready; the timer below only matters once the slot is empty.
    if (deployableCount(kAngleFireSlot) != 0) return 100;
    // Measured from the latest shot, because updateAngleFireAmount stamps the time on each one.
    return wholePercent(now() - last_angle_fire_time_, kAngleFireReload);
}

int KestruneVehiclePlayer::getAvailableAngleFire() {
    // Answered before the refill, so unlimited mode leaves the stored count as it is.
    if (unlimitedDeployables()) return kUnlimitedDeployables;
    // The refill happens on asking, which is why this getter is not const. If the last charge goes
    // at second 20, a call at 28 returns 0 and a call at 29 or later puts 3 charges in the slot
    // and returns 3.
    if (deployableCount(kAngleFireSlot) == 0 && getAngleFireReloadingPercentage() >= 100)
        deployable(kAngleFireSlot) = kAngleFireRefill;
    return static_cast<int>(deployableCount(kAngleFireSlot));
}

// Starts, holds or ends a shot and returns 1 while the angle fire is on, otherwise 0. It has to be
// called repeatedly, because a shot is only ended by a later call. With the key held and 3
// charges, shots start at about 0, 0.7 and 1.4 seconds and the fire goes out at about 2.1; the
// next can start 9 seconds after the third.
float KestruneVehiclePlayer::updateAngleFireAmount(bool firing) {
    const double d = now() - last_angle_fire_time_;
    // The time test keeps a held key from burning a charge on every call. Asking for the available
    // charges may also refill the slot, so a finished reload is noticed by the same key press.
    if (firing && (unlimitedDeployables() || getAvailableAngleFire() > 0) && d > kAngleFireShot) {
        last_angle_fire_time_ = now();
        if (vehicle_) vehicle_->enableAnglefire(1.0f);
        reduceAngleFire();
        return 1.0f;
    }
    // A running shot lasts its 0.7 seconds even when the key is let go. The factor test keeps a
    // shot that was switched off meanwhile, as setAnglefireAmount can do, from coming back on.
    if (d < kAngleFireShot && vehicle_ && vehicle_->getAngelfireFactor() > 0.0f) {
        vehicle_->enableAnglefire(1.0f);
        return 1.0f;
    }
    // Reached only after the last shot has run out, and the refill was already tried above, so a
    // count of 0 here means the slot is still reloading.
    if (firing && !unlimitedDeployables() && deployableCount(kAngleFireSlot) == 0 && vehicle_player_hud_)
        vehicle_player_hud_->hudSendOutOfAngels();
    if (vehicle_) vehicle_->enableAnglefire(0.0f);
    return 0.0f;
}

// Switches the effect alone: any positive amount is full on, and neither the charges nor the
// reload time change.
void KestruneVehiclePlayer::setAnglefireAmount(float amount) {
    if (vehicle_) vehicle_->enableAnglefire(amount > 0.0f ? 1.0f : 0.0f);
}

// The count never wraps below zero.
void KestruneVehiclePlayer::reduceAngleFire() {
    uint32_t& count = deployable(kAngleFireSlot);
    if (count > 0) --count;
}

// ---------------------------------------------------------------- plasma shield

int KestruneVehiclePlayer::getAvailablePlasmaShieldLoads() const {
    return unlimitedDeployables() ? kUnlimitedDeployables : static_cast<int>(deployableCount(kPlasmaShieldSlot));
}

void KestruneVehiclePlayer::usePlasmaShieldLoad(bool use) {
    // A shield that still has energy blocks a new load, so that no load is spent on top of it.
    if (!use || !vehicle_ || vehicle_->getPlasmaShieldEnergy() > 0.0f) return;
    uint32_t& count = deployable(kPlasmaShieldSlot);
    if (count == 0) return;
    vehicle_->enablePlasmaShield(kPlasmaShieldEnergy);
    --count;
    if (vehicle_player_hud_) vehicle_player_hud_->hudSendShieldActivated();
}

void KestruneVehiclePlayer::setPlasmaShieldAmount(float amount) {
    if (vehicle_) vehicle_->setPlasmaShieldEnergy(amount);
}

float KestruneVehiclePlayer::getPlasmaShieldAmount() const {
    return vehicle_ ? vehicle_->getPlasmaShieldEnergy() : 0.0f;
}

// ---------------------------------------------------------------- pick-ups

void KestruneVehiclePlayer::addNitroLoad(float amount, bool flag) {
    // A NaN or infinity added once would stay in the earned total for good. The car is used below
    // without a null test, so this check has to stop a driver who has none.
    if (!carAlive() || !std::isfinite(amount)) return;
    // One call gives at most 1. An amount of 1.4 adds 1 and tells the HUD that it was cut; 0.3 is
    // added whole.
    const float given = std::min(amount, 1.0f);
    nitro_load_earned_ += given;
    vehicle_->addNitro(given);
    // Comes after addNitro so that the load handed to the HUD is read after the addition.
    if (vehicle_player_hud_)
        vehicle_player_hud_->onNitroLoadAdded(given, vehicle_->getCurrentNitroLoad(), flag, given < amount);
}

void KestruneVehiclePlayer::nitroPicked() {
    note("nitroPicked");
    if (vehicle_player_hud_) vehicle_player_hud_->hudSendNitroRefill();
}

void KestruneVehiclePlayer::onPickupPowerup(PowerUp* powerup) {
    // A null power-up is still noted, with the type -1, but goes into no statistic and no message.
    note("onPickupPowerup", powerup ? static_cast<float>(powerup->getType()) : -1.0f);
    if (!powerup) return;
    if (basic_stats_) basic_stats_->recordPowerupPickup(powerup->getType());
    if (getControllerType() != GamePlayerDescription::CT_NETWORK && !applying_remote_pick_) sendPowerupMessage(powerup);
}

ref_ptr<PowerUp> KestruneVehiclePlayer::findPowerupByGuid(const std::string& guid) {
    AssetEntity* assets = AssetEntity::getInstance();
    KestrunePowerupListener* listener = assets ? assets->getComponent<KestrunePowerupListener>() : nullptr;
    return listener ? listener->getPowerupForAssetGUID(guid) : ref_ptr<PowerUp>();
}

void KestruneVehiclePlayer::pickPowerup(const std::string& guid, int32_t variant) { takePowerup(guid, variant); }

bool KestruneVehiclePlayer::takePowerup(const std::string& guid, int32_t variant) {
    // Any answer settles the claim, even when the power-up turns out to be missing; erasing a GUID
    // that was never claimed does nothing.
    powerup_claims_.erase(guid);
    ref_ptr<PowerUp> powerup = findPowerupByGuid(guid);
    if (!powerup) {
        LOG_WARNING(Log::GAMEPLAY, ("driver: a peer picked the power-up " + guid + ", which is not here").c_str());
        return false;
    }
    if (!vehicle_) return false;
    PowerupPicker* picker = vehicle_.get();
    // A power-up already gone here gives the car nothing a second time.
    const bool taken = powerup->pick(picker);
    if (taken) {
        // Set only around onPickup: an onPickupPowerup call made inside it sends no message, while
        // the car's own picks before and after still do.
        applying_remote_pick_ = true;
        picker->onPickup(powerup.get());
        applying_remote_pick_ = false;
        LOG_INFO(Log::GAMEPLAY, "power-up " + powerup->describe() + " taken by " + getPlayerName() + " at frame " +
                                    std::to_string(host().frame().number) + ", a peer's pick");
    }
    // Also applied when the pick failed, so the local copy still takes over the peer's variant. A
    // negative value leaves it unchanged.
    if (variant >= 0) powerup->setVariant(variant);
    return taken;
}

void KestruneVehiclePlayer::onTurretUpgradePicked() {
    note("onTurretUpgradePicked");
    std::string name;
    // The name stays empty when the team has no shooter of this type, and the HUD is told all the
    // same.
    if (auto* shooter =
            dynamic_cast<KestruneTurretGamePlayer*>(teamPlayer(getTeam(), GamePlayerDescription::PC_SHOOTER)))
        name = shooter->getHighestWeaponName();
    if (vehicle_player_hud_) vehicle_player_hud_->hudSendTurretUpgrade(name);
}

void KestruneVehiclePlayer::onTurretDowngradePicked() {
    note("onTurretDowngradePicked");
    if (vehicle_player_hud_) vehicle_player_hud_->hudSendOpponentsTurretsDowngraded();
}

void KestruneVehiclePlayer::onWeaponAmmoUpgradePicked(int32_t type, bool flag) {
    note("onWeaponAmmoUpgradePicked", static_cast<float>(type), flag ? 1.0f : 0.0f);
    std::string name;
    int amount = 0;
    // Types other than these two reach the HUD with an empty name and an amount of 0.
    if (type == KestruneTurretGamePlayer::PW_BURST) {
        name = "Burst";
        amount = upgradeAmount("burst_upgrade_ammo_amount", 200);
    } else if (type == KestruneTurretGamePlayer::PW_ROCKET) {
        name = "Rocket";
        amount = upgradeAmount("missile_upgrade_ammo_amount", 7);
    }
    if (vehicle_player_hud_) vehicle_player_hud_->hudSendTurretAmmoAdded(name, amount);
}

void KestruneVehiclePlayer::onShortcutOpened() {
    if (vehicle_player_hud_) vehicle_player_hud_->hudSendShortcutOpen();
    if (isHuman()) startVoiceOver("vo_shortcut_open", 0);
}

void KestruneVehiclePlayer::gotLockedByTurretGamePlayer(KestruneTurretGamePlayer*) {
    if (vehicle_) vehicle_->setLockedByMissile(true);
    if (isHuman() && vehicle_player_hud_) vehicle_player_hud_->hudSendMissileLockOn();
}

void KestruneVehiclePlayer::lockReleasedFromTurretGamePlayer(KestruneTurretGamePlayer*) {
    if (vehicle_) vehicle_->setLockedByMissile(false);
    if (vehicle_player_hud_) vehicle_player_hud_->onLockReleased();
}

// ---------------------------------------------------------------- callouts

void KestruneVehiclePlayer::showTeamCommunicationHUD(bool visible, int selection) {
    // Outside the race the call changes nothing, not even the remembered selection.
    if (getPlayingState() != GamePlayerDescription::PS_RACING) return;
    const int previous = team_callout_selection_;
    // A selection of 0 or less keeps the earlier entry, so the call that closes the menu can still
    // send it: shown with 3, then hidden with 0, it sends DC_HELP.
    if (selection > 0) team_callout_selection_ = selection;
    if (visible && split_screen_sound_) {
        if (selection != previous) startSFX("tc_select");
        if (!team_callout_hud_shown_) {
            team_callout_hud_shown_ = true;
            startSFX("tc_show");
        }
    }
    if (!visible) {
        team_callout_hud_shown_ = false;
        if (team_callout_selection_ > 0) {
            startSFX("tc_send");
            // Maps menu entries 1 to 4 to callout codes, which are in another order. Index 0 only
            // fills the gap, as the test above lets no entry below 1 through.
            static constexpr int32_t kCodeOfEntry[] = {-1, DC_SHORTCUT, DC_AFFIRMATIVE, DC_HELP, DC_DECLINED};
            if (team_callout_selection_ <= 4) sendTeamCallout(kCodeOfEntry[team_callout_selection_]);
        }
    }
    if (vehicle_player_hud_) vehicle_player_hud_->hudShowPlayerCommunication(visible, selection);
    // Forgetting the entry on hiding keeps a second hide without a selection from sending the
    // callout again.
    team_callout_selection_ = selection > 0 && visible ? selection : -1;
}

void KestruneVehiclePlayer::sendTeamCallout(int32_t code) {
    if (getControllerType() == GamePlayerDescription::CT_NETWORK) {
        // A remote driver's callout is for the shooter of its team on this machine only: nothing goes to the
        // peers and no alert is shown.
        if (auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(partner()))
            shooter->onDriverCalloutMessage(this, code);
        return;
    }
    sendCalloutMessage(code);
    static const char* const kTexts[] = {"Asked for help.", "You need a shortcut.", "Affirmative!", "Declined!"};
    // The texts stand in the order of the callout codes. A code outside 0 to 3 is still passed to
    // sendCalloutMessage but shows no alert.
    if (code >= 0 && code <= 3 && vehicle_player_hud_) vehicle_player_hud_->hudAlert(kTexts[code]);
}

void KestruneVehiclePlayer::onShooterCalloutMessage(KestruneTurretGamePlayer* shooter, int code) {
    // Set for every code, replies and unknown ones included.
    team_m8_help_request_time_ = kHelpRequestTime;
    if (isHuman()) startSFX("tc_incoming_message");
    const std::string name = shooter ? shooter->getPlayerName() : "";
    switch (code) {
    case 0:
        if (vehicle_player_hud_) vehicle_player_hud_->hudAlertShooterNeedsWeapons();
        startSFX("tc_turret_needs_more_weapons");
        break;
    case 1:
        if (vehicle_player_hud_) vehicle_player_hud_->hudAlertTakeShortcut();
        if (isHuman()) startSFX("tc_turret_take_shortcut");
        break;
    case 2:
        if (vehicle_player_hud_) vehicle_player_hud_->hudAlertCalloutReply(name, true);
        if (isHuman()) startVoiceOver("tc_positive", 0);
        break;
    case 3:
        if (vehicle_player_hud_) vehicle_player_hud_->hudAlertCalloutReply(name, false);
        if (isHuman()) startSFX("tc_negative");
        break;
    default: break;
    }
}
