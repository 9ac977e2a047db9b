/*
 * Draws numbers from one file-wide state, so each draw shifts the later ones and replay depends on
 * call order.
 */
#include "Tarvisk/vehicle/weapons/WeaponRandom.h"

namespace weapon_random {
namespace {
constexpr uint32_t kMultiplier = 16807u;
constexpr float kScale = 1.0f / 2147483648.0f;  // 2^-31
uint32_t state_ = 5u;
}  // namespace

float next() {
    state_ *= kMultiplier;
    return static_cast<float>(state_ & 0x7FFFFFFFu) * kScale;
}

float range(float minimum, float maximum) { return minimum + (maximum - minimum) * next(); }

// A seed of 0 would make every draw 0.
void reset(uint32_t seed) { state_ = seed; }

uint32_t state() { return state_; }

}  // namespace weapon_random
