// The driver's chase camera settings: the speed ranges that shape the chase
// view and the fixed views a driver can switch to, read from a car's camera
// settings ("SpeedRange[i]" and "FixedCamera[i]"). This camera holds and
// hands out the lists; the chase view itself is drawn by the camera that
// follows the car.
#pragma once

#include <string>
#include <vector>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/Referenced.h"

class Settings;

// One speed band of the chase view.
struct CameraSpeedRange {
    static constexpr int kMaxAccelerationSmoothFrames = 60;

    float fov = 70.0f;
    float fov_add_from_accl = 0.0f;
    float distance = 5.0f;
    float distance_add_from_accl = 2.0f;
    float target_up = 1.5f;
    float target_up_from_accl = 0.0f;
    float eye_up = 2.0f;
    float eye_up_from_accl = 0.0f;
    float acceleration_smooth = 0.95f;
    int acceleration_smooth_frames = 0;
    float acceleration_cap = 3.0f;
    float acceleration_mult = 1.0f;
    float speed_vs_forward_lerp = 1.0f;
    float target_forward = 0.0f;
    float boost_fov_add = 10.0f;
    float boost_dist_add = 1.0f;
    float boost_fade = 1.0f;
    float fade = 0.0f;
    float min_speed = 0.0f;
    float max_speed = 0.0f;
};

// A fixed view, in the car's axes.
struct CameraFixed {
    Point3D position{0.0f, 0.0f, 0.0f};
    Point3D view{0.0f, 0.0f, 0.0f};
    float fov = 0.0f;
};

// The numbered list "SpeedRange" replaces the vector's contents. An entry with a value the camera cannot use
// (not finite, a negative distance or speed, a field of view outside 0..180) ends the list there, logged.
bool readCameraSpeedRanges(const Settings& settings, std::vector<CameraSpeedRange>& out);
// The numbered list "FixedCamera" replaces the vector's contents; non-finite entries end the list, logged.
bool readCameraFixed(const Settings& settings, std::vector<CameraFixed>& out);

class GenericCarCamera : public Referenced {
public:
    GenericCarCamera() = default;

    void setSpeedRanges(const std::vector<CameraSpeedRange>& ranges) { speed_ranges_ = ranges; }
    void setFixedCameras(const std::vector<CameraFixed>& cameras) { fixed_cameras_ = cameras; }
    const std::vector<CameraSpeedRange>& getSpeedRanges() const { return speed_ranges_; }
    const std::vector<CameraFixed>& getFixedCameras() const { return fixed_cameras_; }

private:
    std::vector<CameraSpeedRange> speed_ranges_;
    std::vector<CameraFixed> fixed_cameras_;
};
