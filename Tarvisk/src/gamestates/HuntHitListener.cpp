/*
 * Looks up the current hunt at every event instead of keeping a pointer, so events without a hunt
 * are dropped; only a destruction passes its car on.
 */
#include "Tarvisk/gamestates/HuntHitListener.h"

#include "Tarvisk/gamestates/EventHuntState.h"

void HuntHitListener::onHitByBullet(KestruneCar*, const Point3D&, float) {
    if (EventHunt* hunt = EventHunt::getInstance()) hunt->onTargetHit();
}

void HuntHitListener::onDestroyedByBullet(KestruneCar* car, const Point3D&) {
    if (EventHunt* hunt = EventHunt::getInstance()) hunt->onTargetDestroyed(car);
}

void HuntHitListener::onOtherEvent(KestruneCar*, float, float, float) {
    if (EventHunt* hunt = EventHunt::getInstance()) hunt->onOtherEvent();
}
