#include "Tarvisk/gamestates/SlowMotion.h"

#include "EngineCore/GameEngine.h"

namespace {
// The ramp's step per millisecond of frame time, for a rate of 1.
constexpr float kStepPerMs = 0.03125f;

void writeMultiplier(float multiplier) {
    if (GameEngine* engine = GameEngine::getGameEngine()) engine->SetGameTimeMult(multiplier);
}
}  // namespace

SlowMotion::~SlowMotion() {
    mode_ = NORMAL;
    writeMultiplier(1.0f);
}

void SlowMotion::start(float target, float rate) {
    const GameEngine* engine = GameEngine::getGameEngine();
    current_ = engine ? engine->getGameTimeMult() : 1.0f;
    target_ = target;
    rate_ = rate;
    mode_ = SLOWING_DOWN;
}

void SlowMotion::update() {
    const GameEngine* engine = GameEngine::getGameEngine();
    const float step = (engine ? engine->getCurrentFrameTime() : 0.0f) * rate_ * kStepPerMs;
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
    writeMultiplier(current_);
}

void SlowMotion::stop(bool immediately) {
    if (!immediately) {
        mode_ = SPEEDING_UP;
        return;
    }
    mode_ = NORMAL;
    current_ = 1.0f;
    writeMultiplier(1.0f);
}
