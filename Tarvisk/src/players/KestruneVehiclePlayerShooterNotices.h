// What the driver tells the shooters. Each notice reaches the shooter
// through the operation the shooter offers for it; a shooter build without
// that operation is passed over, so the driver builds on either.
#pragma once

#include <string>

#include "Tarvisk/vehicle/weapons/WeaponType.h"

class KestruneVehiclePlayer;

namespace driver_notices {

template <typename Shooter>
void teamDriverDied(Shooter* shooter, KestruneVehiclePlayer* driver, WeaponID weapon) {
    if constexpr (requires { shooter->onTeamDriverDied(driver, weapon); }) shooter->onTeamDriverDied(driver, weapon);
}

template <typename Shooter>
void otherVehicleKilled(Shooter* shooter, KestruneVehiclePlayer* driver) {
    if constexpr (requires { shooter->onOtherVehicleKilled(driver); }) shooter->onOtherVehicleKilled(driver);
}

template <typename Shooter>
void driverCallout(Shooter* shooter, KestruneVehiclePlayer* driver, int code) {
    if constexpr (requires { shooter->onDriverCalloutMessage(driver, code); })
        shooter->onDriverCalloutMessage(driver, code);
}

template <typename Shooter>
void finishRanking(Shooter* shooter, unsigned rank, double time) {
    if constexpr (requires { shooter->onSetFinishRanking(rank, time); }) shooter->onSetFinishRanking(rank, time);
}

// The shooter's HUD shows the message by name when it has one.
template <typename Shooter>
void hudMessage(Shooter* shooter, const std::string& name) {
    if constexpr (requires { shooter->getTurretPlayerHud()->sendMessage(name); }) {
        if (shooter->getTurretPlayerHud()) shooter->getTurretPlayerHud()->sendMessage(name);
    }
}

// The name of the shooter's best weapon; empty when the shooter does not name its weapons.
template <typename Shooter>
std::string highestWeaponName(const Shooter* shooter) {
    if constexpr (requires { shooter->getHighestWeaponName(); })
        return shooter->getHighestWeaponName();
    else
        return std::string();
}

}  // namespace driver_notices
