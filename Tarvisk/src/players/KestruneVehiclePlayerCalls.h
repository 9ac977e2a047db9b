// What the driver tells its chase camera. Each call reaches the camera through
// the operation it offers for it; a camera without that operation is passed
// over, so the driver builds on either camera.
#pragma once

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/ref_ptr.h"
#include "Core/Physic/Vehicle/VehicleBase.h"

namespace driver_notices {

// The chase camera follows the car (null: none).
template <typename Camera>
void cameraFollows(Camera* camera, VehicleBase* car) {
    if constexpr (requires { camera->setCar(ref_ptr<VehicleBase>(car)); })
        if (camera) camera->setCar(ref_ptr<VehicleBase>(car));
}

template <typename Camera>
void cameraShake(Camera* camera, const Point3D& direction) {
    if constexpr (requires { camera->applyCameraShake(direction); })
        if (camera && camera->isBoundToAnyViewport()) camera->applyCameraShake(direction);
}

template <typename Camera>
void cameraYaw(Camera* camera, float radians) {
    if constexpr (requires { camera->setCameraYRotation(radians); })
        if (camera) camera->setCameraYRotation(radians);
}

}  // namespace driver_notices
