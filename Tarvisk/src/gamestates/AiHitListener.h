// The hunt event's listener on its target cars. A hit records the time and
// adds to the score; a destruction goes to the event, which decides whether
// it counts as a kill; an asset collision does nothing. The hunt event that
// scores kills installs its receiver; until then destructions are kept.
#pragma once

#include <functional>
#include <vector>

#include "Tarvisk/gamestates/KestruneHitListener.h"

class AiHitListener : public KestruneHitListener {
public:
    static constexpr float kHitScore = 10.0f;
    static constexpr float kOtherEventScore = 10.0f;

    // The hunt event's handling of a destroyed target.
    using DestroyedReceiver = std::function<void(KestruneCar*)>;

    AiHitListener() = default;
    explicit AiHitListener(DestroyedReceiver onDestroyed) : on_destroyed_(std::move(onDestroyed)) {}

    void onHitByBullet(KestruneCar* car, const Point3D& position, float damage) override;
    void onDestroyedByBullet(KestruneCar* car, const Point3D& position) override;
    void onAssetCollision(KestruneCar*, const Point3D&, float) override {}
    void onOtherEvent(KestruneCar* car, float a, float b, float c) override;

    // A hit scores (best multikill + 1) times kHitScore; the event raises the best multikill.
    void setBestMultikill(int best) { best_multikill_ = best; }
    float getScore() const { return score_; }
    double getLastHitTime() const { return last_hit_time_; }
    double getLastScoreTime() const { return last_score_time_; }
    double getLastOtherEventTime() const { return last_other_event_time_; }
    // Destructions seen while no receiver was installed, oldest first.
    const std::vector<KestruneCar*>& getUnforwardedDestructions() const { return unforwarded_; }

private:
    static double now();

    DestroyedReceiver on_destroyed_;
    float score_ = 0.0f;
    int best_multikill_ = 0;
    double last_hit_time_ = 0.0;
    double last_score_time_ = 0.0;
    double last_other_event_time_ = 0.0;
    std::vector<KestruneCar*> unforwarded_;
};
