// One frame as the frame loop counts it. The engine root makes it once a frame and hands it down through the
// frame callbacks, so the code below the root reads the frame from its argument instead of reaching up for it.
#pragma once

#include <cstdint>

struct FrameContext {
    // The frame's time step in milliseconds, as the frame loop clamps it.
    float time_step_ms = 0.0f;
    // Frames counted since the engine started.
    uint32_t number = 0;
    // The high-resolution clock at the frame's start.
    double clock = 0.0;
    // The time step smoothed over the last frames, clamped like the step.
    float smoothed_time_step_ms = 0.0f;
};
