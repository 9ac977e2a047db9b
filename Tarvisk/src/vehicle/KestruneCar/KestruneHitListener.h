// Told of what happens to a car under fire: the single-player hunt event
// implements it to score the player's hits and to end the hunt.
#pragma once

#include "Core/Kernel/Point3D.h"

class KestruneCar;

class KestruneHitListener {
public:
    virtual ~KestruneHitListener() = default;
    virtual void onHitByBullet(KestruneCar* car, const Point3D& bulletPosition, float damage) = 0;
    virtual void onDestroyedByBullet(KestruneCar* car, const Point3D& bulletPosition) = 0;
    virtual void onAssetCollision(KestruneCar* car, const Point3D& position, float value) = 0;
    // Part of the interface the hunt event implements; the car never calls it.
    virtual void onCarReset(KestruneCar* car) = 0;
};
