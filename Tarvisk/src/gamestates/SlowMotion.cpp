/*
 * Each update moves the multiplier one step and writes it to the host, clamping at the target or
 * at 1, where the mode changes and the ramp ends.
 */
#include "Tarvisk/gamestates/SlowMotion.h"

#include "EngineCore/GameEngine.h"

namespace {
// The ramp's step per millisecond of frame time, for a rate of 1.
constexpr float kStepPerMs = 0.03125f;

}  // namespace

SlowMotion::~SlowMotion() {
    mode_ = NORMAL;
    host_.setGameTimeMult(1.0f);
}

void SlowMotion::start(float target, float rate) {
    // Begins at the host's present multiplier, so a ramp started in slow motion does not jump.
    current_ = host_.gameTimeMult();
    target_ = target;
    rate_ = rate;
    mode_ = SLOWING_DOWN;
}

void SlowMotion::update(float frameTimeMs) {
    // At the default rate of 0.03 a 16 ms frame moves it by 16 * 0.03 * 0.03125 = 0.015.
    const float step = frameTimeMs * rate_ * kStepPerMs;
    if (mode_ == SLOWING_DOWN && current_ > target_) {
        current_ -= step;
        if (current_ <= target_) {
            current_ = target_;
            mode_ = SLOW;
        }
    } else if (mode_ == SPEEDING_UP && current_ < 1.0f) {
        current_ += step;
        if (current_ >= 1.0f) {
            current_ = 1.0f;
            mode_ = NORMAL;
        }
    }
    host_.setGameTimeMult(current_);
}

void SlowMotion::stop(bool immediately) {
    if (!immediately) {
        mode_ = SPEEDING_UP;
        return;
    }
    mode_ = NORMAL;
    current_ = 1.0f;
    host_.setGameTimeMult(1.0f);
}
