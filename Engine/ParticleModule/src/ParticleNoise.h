// A time-varying three-channel gradient noise and its curl: 128 gradients
// that spin about their own axes, a hashed permutation, and the smooth
// trilinear blend of the eight corner contributions. The curl of the
// three-channel noise is a divergence-free flow that swirls smoke.
#pragma once

#include <array>
#include <cstdint>

#include "Kernel/Point3D.h"

class FlowNoise {
public:
    static constexpr int32_t kSize = 128;
    FlowNoise(uint32_t seed, float spinVariation);
    // Every gradient turns to its base gradient rotated by its spin speed times t.
    void setTime(float t);
    // Coordinates in double: the cell and the fractions stay exact for the small steps of the curl.
    double noise(double x, double y, double z) const;

    static uint32_t hash(uint32_t k);
    static float random01(uint32_t k) { return static_cast<float>(hash(k)) * 2.3283064365386963e-10f; }

private:
    Point3D randomUnit(uint32_t& counter) const;
    std::array<Point3D, kSize> gradient_;
    std::array<int32_t, kSize> perm_;
    std::array<Point3D, kSize> base_;
    std::array<float, kSize> spin_speed_;
    std::array<Point3D, kSize> spin_axis_;
};

class ParticleNoiseField {
public:
    static constexpr uint32_t kSeed = 171717;
    static constexpr float kSpinVariation = 0.2f;
    ParticleNoiseField() : noise_(kSeed, kSpinVariation) { noise_.setTime(0.0f); }
    void advance(float dt) {
        time_ += dt;
        noise_.setTime(time_);
    }
    float getTime() const { return time_; }
    // The three channels at position / scale, times amplitude.
    Point3D vectorNoise(const Point3D& position, float scale, float amplitude) const;
    // The curl of the vector noise by central differences of step e world units (taken in double).
    Point3D curlNoise(const Point3D& position, float scale, float amplitude) const;

private:
    double channel(int c, double x, double y, double z) const;
    float time_ = 0.0f;
    float step_ = 0.0001f;
    FlowNoise noise_;
};
