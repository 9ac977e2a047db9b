// The sun of the yard's demonstrations: its travel, normalised here, as the
// dynamic and the static sun's, its colour, and the ambient light, untinted.
#pragma once

#include "Graphics/environment/Environment.h"
#include "Kernel/Point3D.h"

namespace demo_sun {

inline void lightBySun(Environment* environment, Point3D travel, const Point3D& colour, const Point3D& ambient) {
    if (!environment) return;
    travel.normalize();
    environment->SetSunLightDirectionDynamic(travel);
    environment->SetSunLightDirectionStatic(travel);
    environment->SetDiffuseColor(colour);
    environment->SetAmbientColor(ambient);
    environment->setAmbientColorTint(Point3D(1.0f, 1.0f, 1.0f));
}

}  // namespace demo_sun
