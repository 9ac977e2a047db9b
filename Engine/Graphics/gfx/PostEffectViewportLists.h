// Per-view inputs that game code writes for the post effects each frame and
// the effects read when they render a view. Main thread only.
#pragma once

#include <array>

// Fog factor of each game-controller slot; a driver writes 1.0 or 0.0 at its slot.
inline std::array<float, 4> fogPostViewportFactors{};
