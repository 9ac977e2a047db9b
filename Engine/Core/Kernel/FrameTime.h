// The longest frame the engine steps as one. A longer frame (a stall, a load, a stop in a debugger) is stepped as
// this long, so timers, the physics, light animations and sound fades never jump further at once.
#pragma once

inline constexpr float kMaxFrameTimeMs = 128.0f;

// A frame's time in milliseconds as the engine steps it: within [0, kMaxFrameTimeMs]. A clock stepped back (a
// negative time) or an unset one (NaN) steps nothing.
constexpr float clampFrameTimeMs(float ms) {
    if (!(ms > 0.0f)) return 0.0f;
    return ms < kMaxFrameTimeMs ? ms : kMaxFrameTimeMs;
}
