// The frame's time for the code below the engine root that no frame callback reaches (loaders, draw helpers,
// message handlers). The root installs its clock while it runs; frame callbacks take the frame as an argument.
#pragma once

#include "Scene/FrameContext.h"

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
