// The pulse of the glow of metal avatar items: a phase that swings between
// about -10 and 10, moved by every drawn chunk with the frame time, scales
// the glow by up to 20 % either way. One pulse per technique class, shared by
// all its objects; touched only by the thread that plays render jobs back.
#pragma once

class AvatarGlowPulse {
public:
    // Phase change per millisecond of frame time.
    static constexpr float kPhasePerMillisecond = 0.03125f * 0.025f;
    static constexpr float kPhaseLimit = 10.0f;
    static constexpr float kAmplitude = 0.2f;
    static constexpr float kFrequency = 3.0f;

    // The glow factor for an amount (0 when unset); a positive amount moves the phase.
    float apply(float amount, float frameTimeMs);

    float getPhase() const { return phase_; }
    bool isDecreasing() const { return decreasing_; }
    void reset() {
        phase_ = 0.0f;
        decreasing_ = false;
    }

private:
    float phase_ = 0.0f;
    bool decreasing_ = false;
};
