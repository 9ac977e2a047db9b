#include "GUI/src/ScaleformMovieInstance.h"
#include "Tarvisk/hud/RadialDamageHUD.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr size_t kMaxRecorded = 4096;
constexpr float kTwoPi = 6.28318530718f;
// The strongest amount a segment shows as full strength, in thresholds.
constexpr float kFullStrengthThresholds = 4.0f;

float positiveOr1(float v) { return std::isfinite(v) && v > 0.0f ? v : 1.0f; }
}  // namespace

RadialDamageHUD::RadialDamageHUD(int segments, float threshold, float reductionRate,
                                 ref_ptr<ScaleformMovieInstance> movie)
    : amounts_(static_cast<size_t>(std::max(segments, 1)), 0.0f),
      shown_(amounts_.size(), false),
      threshold_(positiveOr1(threshold)),
      reduction_rate_(positiveOr1(reductionRate)),
      movie_(std::move(movie)) {}

int RadialDamageHUD::segmentOf(const Point3D& forward, const Point3D& direction) const {
    const float n = static_cast<float>(amounts_.size());
    float angle = std::atan2(direction.x, direction.z) - std::atan2(forward.x, forward.z);
    if (!std::isfinite(angle)) return 0;
    while (angle < 0.0f) angle += kTwoPi;
    while (angle >= kTwoPi) angle -= kTwoPi;
    // Segment 0 is centred on the forward axis.
    const int s = static_cast<int>(std::floor(angle / kTwoPi * n + 0.5f)) % static_cast<int>(amounts_.size());
    return s;
}

void RadialDamageHUD::showHitDirection(const Point3D& forward, const Point3D& direction, float amount) {
    if (!std::isfinite(amount) || amount <= 0.0f) return;
    amounts_[static_cast<size_t>(segmentOf(forward, direction))] += amount;
}

void RadialDamageHUD::showDamage(float frameTime, bool alive) {
    const float seconds = std::isfinite(frameTime) && frameTime > 0.0f ? frameTime * 0.001f : 0.0f;
    for (size_t i = 0; i < amounts_.size(); ++i) {
        float& a = amounts_[i];
        a = alive ? std::max(0.0f, a - reduction_rate_ * threshold_ * seconds) : 0.0f;
        const bool show = a >= threshold_;
        if (show) {
            send(kShow, static_cast<int>(i), std::min(1.0f, a / (threshold_ * kFullStrengthThresholds)));
        } else if (shown_[i]) {
            send(kHide, static_cast<int>(i), 0.0f);
        }
        shown_[i] = show;
    }
}

float RadialDamageHUD::getAmount(int segment) const {
    return segment >= 0 && segment < getSegments() ? amounts_[static_cast<size_t>(segment)] : 0.0f;
}

bool RadialDamageHUD::isShown(int segment) const {
    return segment >= 0 && segment < getSegments() && shown_[static_cast<size_t>(segment)];
}

void RadialDamageHUD::send(const char* method, int segment, float strength) {
    if (movie_) movie_->invoke(method, segment, static_cast<double>(strength));
    if (sent_.size() >= kMaxRecorded) sent_.pop_front();
    sent_.push_back(SentInvoke{method, segment, strength});
}
