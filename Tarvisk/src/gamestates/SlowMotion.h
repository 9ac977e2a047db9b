// Ramps the engine's game-time multiplier down to a target and back up to
// normal speed.
#pragma once

#include <cstdint>

#include "Kernel/Referenced.h"

class SlowMotion : public Referenced {
public:
    enum Mode : int32_t { SLOWING_DOWN = 0, SLOW = 1, SPEEDING_UP = 2, NORMAL = 3 };

    SlowMotion() = default;

    void start(float target, float rate);
    // Once per frame: moves the multiplier along the ramp and writes it into the engine.
    void update();
    // Back to normal speed at once, or by a ramp in the coming updates.
    void stop(bool immediately);

    int32_t getMode() const { return mode_; }
    float getCurrentMultiplier() const { return current_; }

protected:
    ~SlowMotion() override;

private:
    int32_t mode_ = NORMAL;
    float current_ = 1.0f;
    float target_ = 1.0f;
    float rate_ = 0.03f;
};
