// The weapon system's one random generator, shared by air strikes and the
// homing noise of bullets: a 32-bit state starting at 5, multiplied by 16807
// per draw (wrapping), whose low 31 bits scaled by 2^-31 are the draw.
#pragma once

#include <cstdint>

namespace weapon_random {

// A number in [0, 1).
float next();
// A number in [minimum, maximum).
float range(float minimum, float maximum);
// Back to the start state, for tests that replay a run bit for bit.
void reset(uint32_t seed = 5u);
uint32_t state();

}  // namespace weapon_random
