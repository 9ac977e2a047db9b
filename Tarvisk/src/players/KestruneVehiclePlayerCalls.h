// What the driver tells the shooters and its chase camera. Each call reaches
// them through the operation they offer for it; a build of theirs without
// that operation is passed over, so the driver builds on either.
#pragma once

#include <string>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/ref_ptr.h"
#include "Core/Physic/Vehicle/VehicleBase.h"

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

// The chase camera follows the car (null: none).
template <typename Camera>
void cameraFollows(Camera* camera, VehicleBase* car) {
    if constexpr (requires { camera->setCar(ref_ptr<VehicleBase>(car)); })
        if (camera) camera->setCar(ref_ptr<VehicleBase>(car));
}

template <typename Camera>
void cameraShake(Camera* camera, const Point3D& direction) {
    if constexpr (requires { camera->applyCameraShake(direction); })
        if (camera && camera->isBoundToAnyViewport()) camera->applyCameraShake(direction);
}

template <typename Camera>
void cameraYaw(Camera* camera, float radians) {
    if constexpr (requires { camera->setCameraYRotation(radians); })
        if (camera) camera->setCameraYRotation(radians);
}

}  // namespace driver_notices
