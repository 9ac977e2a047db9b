// The parameters of an asset definition's "Turret" component, read into one
// record that starts from the listener defaults. They are the same for every
// placed instance of that asset; the instance data block refines them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Asset/AssetDefinitionFileTypeElement.h"
#include "Kernel/Point3D.h"
#include "Tarvisk/vehicle/turrets/TurretSetupParams.h"

struct TurretComponentParams {
    static constexpr float kDefaultLockAngleDegrees = 45.0f;
    static constexpr float kDefaultFov = 40.0f;
    static constexpr float kDefaultAutoHoverForce = 20.0f;
    static constexpr float kDefaultAutoHoverDurationSeconds = 3.0f;
    static constexpr float kDefaultSideForce = 10.0f;

    Point3D gun_pivot_{0.0f, 0.0f, 0.0f};
    Point3D cam_offset_{0.0f, 0.0f, 0.0f};
    float turn_lock_angle_ = kDefaultLockAngleDegrees;     // degrees
    float up_down_lock_angle_ = kDefaultLockAngleDegrees;  // degrees
    float fov_ = kDefaultFov;
    float head_turn_velocity_ = 1.0f;
    float gun_tilt_velocity_ = 1.0f;
    bool invert_rail_controls_ = false;
    float rail_move_velocity_factor_ = 1.0f;
    float rail_move_lag_factor_ = 1.0f;
    bool invert_y_axis_ = false;
    float auto_hover_force_ = kDefaultAutoHoverForce;
    float auto_hover_duration_ = kDefaultAutoHoverDurationSeconds;  // seconds
    float side_force_ = kDefaultSideForce;
    TurretAIParams turret_ai_params_;
    bool has_spline_name_ = false;
    std::string spline_name_;
    std::string turret_type_ = "unknown";
    bool hover_ = false;
    // Base names of the head and gun sub-assets of each weapon pair, and the
    // camera offset that goes with each pair.
    std::vector<std::pair<std::string, std::string>> weapon_pairs_;
    std::vector<Point3D> weapon_cam_offsets_;

    // Reads every known key; unknown keys are ignored. A number that is not
    // finite, or a negative speed, is refused with a log line and keeps the default.
    static TurretComponentParams read(const ComponentParamList& params);

    // Copies the values that live in the setup record into it.
    void applyTo(TurretSetupParams& setup) const;
};
