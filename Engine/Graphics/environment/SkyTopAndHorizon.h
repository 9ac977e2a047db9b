#pragma once

#include "Kernel/Point3D.h"
#include "Graphics/environment/Environment.h"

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

// The two-colour sky the full-screen lights take their ambient from: the gradient's ambient colour straight up
// and its side colour at the horizon, each under its multiplier and the ambient tint.
inline SkyTopAndHorizon ambientSkyTopAndHorizon(const SimpleSkyGradient& g) {
    const Point3D& tint = g.getAmbientColTint();
    const Point3D top = g.getAmbientCol() * g.getAmbientColMult();
    const Point3D side = g.getAmbientColSide() * g.getAmbientColSideMult();
    SkyTopAndHorizon sky;
    sky.top = Point3D(top.x * tint.x, top.y * tint.y, top.z * tint.z);
    sky.horizon = Point3D(side.x * tint.x, side.y * tint.y, side.z * tint.z);
    return sky;
}

// The same under the hour: after sunset the sky that lights the ground has dimmed with the dome, by its night share.
// A sky box's own sun keeps the gradient's.
inline SkyTopAndHorizon ambientSkyTopAndHorizon(const Environment& environment) {
    SkyTopAndHorizon sky = ambientSkyTopAndHorizon(environment.getSkyGradient());
    if (environment.GetSkyRenderMode() == Environment::SKY_BOX) return sky;
    const float share = environment.GetSkyNightShare();
    sky.top = sky.top * share;
    sky.horizon = sky.horizon * share;
    return sky;
}
