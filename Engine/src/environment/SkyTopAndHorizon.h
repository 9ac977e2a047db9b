#pragma once

#include "Core/Kernel/Point3D.h"
#include "Engine/environment/Environment.h"

// The sky's colour straight up and at the horizon, as the environment gives it: what the techniques that light
// with a two-colour sky upload as their top and horizon colours.
struct SkyTopAndHorizon {
    Point3D top;
    Point3D horizon;
};

inline SkyTopAndHorizon skyTopAndHorizon(const Environment& environment) {
    constexpr float kHorizonTheta = 1.5707964f;
    SkyTopAndHorizon sky;
    environment.GetSkyColor(kHorizonTheta, 0.0f, sky.horizon.x, sky.horizon.y, sky.horizon.z);
    environment.GetSkyColor(0.0f, 0.0f, sky.top.x, sky.top.y, sky.top.z);
    return sky;
}
