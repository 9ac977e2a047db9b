// Where one car stands on the AI path network: the segment it follows, how
// far it strays from it, and the point ahead it steers at.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/vehicle/KestruneCar/AiVehicleConfig.h"

class AiNodeData;

struct KestruneCarIndexedTrackPosition {
    bool valid = false;
    int32_t path = -1;
    int32_t node = -1;
};

struct KestruneCarIndexedTrackSection {
    KestruneCarIndexedTrackPosition from;
    AiNodeData* from_node = nullptr;
    KestruneCarIndexedTrackPosition to;
    AiNodeData* to_node = nullptr;
    Point3D offset{0.0f, 0.0f, 0.0f};  // ground-plane vector from the projected position to the path; y is 0
    Point3D closest_point{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
    float segment_param = 0.0f;
    float near_ratio = 0.0f;
    float far_ratio = 0.0f;
};

struct PathObserver {
    Point3D position_{0.0f, 0.0f, 0.0f};
    Point3D projected_position_{0.0f, 0.0f, 0.0f};
    float distance_scale_ = 1.0f;
    KestruneCarIndexedTrackSection section_;
    Point3D heading_target_{0.0f, 0.0f, 0.0f};
    Point3D path_target_{0.0f, 0.0f, 0.0f};
    std::vector<std::pair<float, AiNodeData*>> candidates_;
    ref_ptr<AiVehicleConfig> config_;
};
