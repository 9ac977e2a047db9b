// The last stage of the mix: a peak limiter that keeps the stereo output under its ceiling, both ears turned
// down together so the image does not move. Below the ceiling it passes every sample as it is.
#pragma once

#include <vector>

namespace platform::fmod {
class MasterLimiter {
public:
    // 1 dB under full scale: the headroom a converter's reconstruction needs.
    static constexpr float kCeiling = 0.891f;
    // How long a reduction takes to let go: short enough not to pump under a steady engine.
    static constexpr float kReleaseSeconds = 0.08f;

    // Interleaved stereo, in place.
    void process(std::vector<float>& interleaved);
    float gain() const { return gain_; }

private:
    float gain_ = 1.0f;
};
}  // namespace platform::fmod
