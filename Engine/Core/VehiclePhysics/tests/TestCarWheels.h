// The wheels of the vehicle tests' car: 0.35 m wheels 0.25 m wide on a 1.6 m
// track and a 2.7 m wheelbase, the front pair steered, springs of 0.3 m
// compression and 0.1 m droop.
#pragma once

#include <cstddef>
#include <vector>

#include "VehiclePhysics/VehicleDesc.h"

// Front left, front right, rear left, rear right: the first `count` of them.
inline std::vector<VehicleWheelDesc> testCarWheels(size_t count = 4) {
    std::vector<VehicleWheelDesc> wheels;
    for (size_t i = 0; i < count; ++i) {
        VehicleWheelDesc w;
        w.radius = 0.35f;
        w.wheel_width = 0.25f;
        w.spring_max_compression = 0.3f;
        w.spring_max_droop = 0.1f;
        w.steering_enabled = i < 2;
        w.initial_position = Point3D(i % 2 == 0 ? -0.8f : 0.8f, -0.3f, i < 2 ? 1.35f : -1.35f);
        w.suspension_travel_dir = Point3D(0.0f, -1.0f, 0.0f);
        wheels.push_back(w);
    }
    return wheels;
}
