// The high-resolution clock now, in seconds, as the frame loop reads it: for the asset code that runs outside a
// frame (a cook's progress, a scene moved without an engine).
#pragma once

#include "Kernel/StopWatch.h"

inline double highResolutionNow() {
    return static_cast<double>(StopWatch::currentSystemTicks()) /
           static_cast<double>(StopWatch::currentSystemFrequence());
}
