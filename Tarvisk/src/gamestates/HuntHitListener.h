// The hunt's listener on its target cars: hits, destructions and other
// events go to the current hunt; asset collisions do nothing.
#pragma once

#include "Tarvisk/gamestates/KestruneHitListener.h"

class HuntHitListener : public KestruneHitListener {
public:
    void onHitByBullet(KestruneCar* car, const Point3D& position, float damage) override;
    void onDestroyedByBullet(KestruneCar* car, const Point3D& position) override;
    void onAssetCollision(KestruneCar*, const Point3D&, float) override {}
    void onOtherEvent(KestruneCar* car, float a, float b, float c) override;
};
