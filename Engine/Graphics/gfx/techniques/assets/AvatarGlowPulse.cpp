/*
 * Turns a glow amount into a pulsing one by stepping a bouncing phase and scaling the amount by a
 * sine of it.
 */
#include "Graphics/gfx/techniques/assets/AvatarGlowPulse.h"

#include <cmath>

float AvatarGlowPulse::apply(float amount, float frameTimeMs) {
    // The negated test also hands a NaN back unchanged, so it never reaches the phase.
    if (!(amount > 0.0f)) return amount;
    const float step = frameTimeMs * kPhasePerMillisecond;
    phase_ += decreasing_ ? -step : step;
    if (phase_ <= -kPhaseLimit && decreasing_) {
        decreasing_ = false;
    } else if (phase_ >= kPhaseLimit) {
        decreasing_ = true;
    }
    const float glow = amount * (1.0f + kAmplitude * std::sin(kFrequency * phase_));
    return glow > 0.0f ? glow : 0.0f;
}
