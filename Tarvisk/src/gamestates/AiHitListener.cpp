/*
 * Hits and other events stamp times from the engine clock and raise one shared score; destroyed
 * cars go to the receiver or wait in a list.
 */
#include "Tarvisk/gamestates/AiHitListener.h"

#include "EngineCore/GameEngine.h"

double AiHitListener::now() {
    const GameEngine* engine = GameEngine::getGameEngine();
    return engine ? engine->getCurrentTimeHighPerf() : 0.0;
}

void AiHitListener::onHitByBullet(KestruneCar*, const Point3D&, float) {
    last_hit_time_ = last_score_time_ = now();
    // With a best multikill of 2, (2 + 1) * 10 = 30 points.
    score_ += static_cast<float>(best_multikill_ + 1) * kHitScore;
}

void AiHitListener::onDestroyedByBullet(KestruneCar* car, const Point3D&) {
    if (on_destroyed_)
        on_destroyed_(car);
    else
        unforwarded_.push_back(car);
}

void AiHitListener::onOtherEvent(KestruneCar*, float, float, float) {
    last_other_event_time_ = last_score_time_ = now();
    score_ += kOtherEventScore;
}
