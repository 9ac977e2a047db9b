// The frame being drawn, as the frame loop counted it. The renderer keeps the one it draws, so what animates
// while drawing (technique timers, fades, wind) steps with the frame instead of reading the clock.
#pragma once

#include <cstdint>

struct DrawnFrame {
    // The frame's time step in milliseconds, as the frame loop clamps it.
    float time_step_ms = 0.0f;
    // The time step smoothed over the last frames.
    float smoothed_time_step_ms = 0.0f;
    // Frames counted since the engine started.
    uint32_t number = 0;
    // The high-resolution clock at the frame's start, in seconds.
    double clock = 0.0;
};
