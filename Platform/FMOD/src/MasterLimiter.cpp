#include "MasterLimiter.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform_fmod/Testing.h"

namespace platform::fmod {
namespace {
std::atomic<bool> g_limiter_on{true};
// The share of the way back to unity gain one frame covers.
const float kReleaseStep = 1.0f - std::exp(-1.0f / (MasterLimiter::kReleaseSeconds * static_cast<float>(kMixRate)));
}  // namespace

void setMasterLimiter(bool on) { g_limiter_on = on; }

void MasterLimiter::process(std::vector<float>& interleaved) {
    if (!g_limiter_on) return;
    float g = gain_;
    for (size_t i = 0; i + 1 < interleaved.size(); i += kMixChannels) {
        float& left = interleaved[i];
        float& right = interleaved[i + 1];
        const float peak = std::max(std::fabs(left), std::fabs(right));
        // At once down to what this frame needs, slowly back up; no delay, so the mix keeps its timing.
        if (g < 1.0f) g = std::min(1.0f, g + (1.0f - g) * kReleaseStep);
        if (peak * g > kCeiling) g = kCeiling / peak;
        if (g < 1.0f) {
            left *= g;
            right *= g;
        }
    }
    // Back at unity within rounding: later blocks pass untouched again.
    gain_ = g > 0.99999f ? 1.0f : g;
}
}  // namespace platform::fmod
