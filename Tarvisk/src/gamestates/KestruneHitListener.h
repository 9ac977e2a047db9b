// What a car reports to whoever follows it: bullet hits, destruction by a
// bullet and asset collisions. The car keeps one listener, not owned.
#pragma once

#include "Kernel/Point3D.h"

class KestruneCar;

class KestruneHitListener {
public:
    virtual ~KestruneHitListener() = default;
    // Before the car's own handling; the position is the bullet's.
    virtual void onHitByBullet(KestruneCar* car, const Point3D& position, float damage) = 0;
    virtual void onDestroyedByBullet(KestruneCar* car, const Point3D& position) = 0;
    // The car passes a zero position and value.
    virtual void onAssetCollision(KestruneCar* car, const Point3D& position, float value) = 0;
    // Never raised by the car.
    virtual void onOtherEvent(KestruneCar* car, float a, float b, float c) = 0;
};
