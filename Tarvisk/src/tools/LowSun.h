// The light of the race demonstrations: a low sun, so the cars stand out from
// the ground.
#pragma once

#include "EngineCore/GameEngine.h"
#include "Graphics/environment/Environment.h"
#include "Kernel/Point3D.h"

namespace race_demo {

inline void lightWithLowSun(GameEngine* engine) {
    if (Environment* environment = engine->getEnvironment()) {
        const Point3D sun = Point3D(0.5f, -0.7f, 0.5f).getNormalized();
        environment->SetSunLightDirectionDynamic(sun);
        environment->SetSunLightDirectionStatic(sun);
        environment->SetDiffuseColor(Point3D(0.85f, 0.8f, 0.72f));
        environment->SetAmbientColor(Point3D(0.3f, 0.32f, 0.35f));
    }
}

}  // namespace race_demo
