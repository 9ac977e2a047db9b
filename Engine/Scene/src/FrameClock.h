// The frame's time as the layers below the engine root read it. The root installs its clock while it runs; code
// that runs inside a frame asks the clock for the frame instead of reaching up to the root.
#pragma once

#include <cstdint>

// One frame as the frame loop counts it.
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

class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual FrameContext currentFrame() const = 0;

    // The clock installed, or null while no engine runs.
    static FrameClock* installed();
    // Installs a clock (null removes it); the one installing it removes it before it goes.
    static void install(FrameClock* clock);
    // The installed clock's frame; all zero while none is installed.
    static FrameContext frame();
};
