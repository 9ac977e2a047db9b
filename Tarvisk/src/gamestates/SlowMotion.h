// Ramps the engine's game-time multiplier down to a target and back up to
// normal speed.
#pragma once

#include <cstdint>

#include "Kernel/Referenced.h"
#include "Korvane/GameHost.h"

class SlowMotion : public Referenced {
public:
    enum Mode : int32_t { SLOWING_DOWN = 0, SLOW = 1, SPEEDING_UP = 2, NORMAL = 3 };

    // The multiplier is the one `host` (which outlives the ramp) keeps.
    explicit SlowMotion(const FlowHost& host = GameHost::running()) : host_(host) {}

    void start(float target, float rate);
    // Once per frame with the frame's time step: moves the multiplier along the ramp and writes it into the engine.
    void update(float frameTimeMs);
    // Back to normal speed at once, or by a ramp in the coming updates.
    void stop(bool immediately);

    int32_t getMode() const { return mode_; }
    float getCurrentMultiplier() const { return current_; }

protected:
    ~SlowMotion() override;

private:
    const FlowHost& host_;
    int32_t mode_ = NORMAL;
    float current_ = 1.0f;
    float target_ = 1.0f;
    float rate_ = 0.03f;
};
