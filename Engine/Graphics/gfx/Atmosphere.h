// The colour of direct sunlight after it has crossed the air, from the sky's
// turbidity and the sun's zenith angle (Rayleigh scattering and haze
// extinction, with Kasten's relative air mass), and how far night has fallen.
#pragma once

#include <cstdint>

class Atmosphere {
public:
    static constexpr uint32_t kNumParameters = 6;
    static constexpr uint32_t kTurbidityParameter = 4;
    static constexpr float kDefaultTurbidity = 3.2f;

    Atmosphere();

    // The index must lie in 0 to 5; any other is refused.
    void setParameter(const uint32_t& index, float value);
    float getParameter(uint32_t index) const { return index < kNumParameters ? parameters_[index] : 0.0f; }
    // Recomputes the sun colour, night scale and night factor from the sun's
    // zenith angle of the one environment.
    void update();
    // The same for a given zenith angle (radians).
    void update(float zenith);

    const float* getSunColour() const { return sun_colour_; }
    float getNightScale() const { return night_scale_; }
    float getNightFactor() const { return night_factor_; }

protected:
    float parameters_[kNumParameters] = {};
    float sun_colour_[3] = {0.0f, 0.0f, 0.0f};
    float night_scale_ = 1.0f;
    float night_factor_ = 0.0f;
};
