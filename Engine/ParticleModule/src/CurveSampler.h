// A fixed curve sampled many times in a row (once per particle of a system):
// what every sample shares (the step's reciprocal, the range, the point count)
// is worked out once. The arithmetic is FixedCurve::getValue's, so the values
// agree to the bit; a curve whose minimum and maximum agree is its minimum plus
// the random offset, as getValue gives it, for one addition.
//
// The sampler reads the curve's points where they lie: it is valid while the
// curve is neither changed nor destroyed (the particle loop rebuilds its
// samplers once a pass, and the main thread changes curves only between passes).
#pragma once

#include <cmath>
#include <cstdint>

#include "Kernel/FixedCurve.h"

class CurveSampler {
public:
    CurveSampler() = default;
    explicit CurveSampler(const FixedCurve& curve) { reset(curve); }

    void reset(const FixedCurve& curve) {
        min_ = curve.getMin();
        range_ = curve.getMax() - curve.getMin();
        random_ = curve.getRandom();
        step_ = curve.getStep();
        inv_ = 1.0f / step_;
        count_ = curve.getNumControlPoints();
        points_ = curve.getControlPoints().data();
        last_ = count_ > 0 ? points_[count_ - 1].value * range_ + min_ : 0.0f;
        // A zero range makes every point's share +0 as long as the points are finite (the curve keeps them in [0, 1]).
        bool finite = true;
        for (int32_t i = 0; i < count_; ++i) finite = finite && std::isfinite(points_[i].value);
        flat_ = range_ == 0.0f && finite;
        flat_value_ = count_ < 1 ? min_ : 0.0f + min_;
    }

    float operator()(float t, float r) const {
        const float offset = random_ * r;
        if (flat_ || count_ < 1) return flat_value_ + offset;
        if (count_ == 1) return points_[0].value * range_ + min_ + offset;
        if (!(t > 0.0f)) t = 0.0f;
        const float scaled = t * inv_;
        if (!(scaled < static_cast<float>(count_ - 1))) return last_ + offset;
        const int32_t e = static_cast<int32_t>(scaled);
        const float a = points_[e].value, b = points_[e + 1].value;
        return (a + (t - static_cast<float>(e) * step_) * inv_ * (b - a)) * range_ + min_ + offset;
    }

    bool isFlat() const { return flat_; }

private:
    float min_ = 1.0f;
    float range_ = 0.0f;
    float random_ = 0.0f;
    float step_ = 1.0f;
    float inv_ = 1.0f;
    float last_ = 1.0f;
    float flat_value_ = 1.0f;
    int32_t count_ = 0;
    bool flat_ = true;
    const FixedCurve::ControlPoint* points_ = nullptr;
};
