// The plain records a vehicle settings file is read into: chassis actors, engine
// and gearbox, input smoothing and steering table, wheels, triggers and render
// models. They carry no behaviour; VehicleBase's builders fill them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/Point3D.h"

struct VehicleCollisionBoxDesc {
    Point3D position{0.0f, 0.0f, 0.0f};
    Point3D dimension{1.0f, 1.0f, 1.0f};
    Point3D rotation{0.0f, 0.0f, 0.0f};
    float mass = 1.0f;
    float density = 0.0f;
    std::string collision_group = "CollisionGroup_Vehicle";
};

struct VehicleCollisionSphereDesc {
    Point3D position{0.0f, 0.0f, 0.0f};
    float radius = 1.0f;
    float mass = 1.0f;
    float density = 0.0f;
};

// VehicleDynamics uses such a record in two ways. The ground record builds the body, with its
// hull, mass, inertia and damping, while the on-air record is only consulted for damping, the spin
// limit and the speed-dependent forces once the car has taken off.
class VehicleActorDesc {
public:
    std::vector<VehicleCollisionBoxDesc> collision_boxes;
    std::vector<VehicleCollisionSphereDesc> collision_spheres;
    float collision_mass = 0.0f;
    float linear_damping = 0.0f;
    // Drag that grows with the square of the speed, applied per physics substep; zero or a
    // negative value turns it off.
    float quadratic_damping = 0.0f;
    float angular_damping = 0.0f;
    float max_angular_velocity = 100.0f;
    float speed_down_force = 0.0f;
    float softbody_strength_factor = 0.0f;
    float softbody_threshhold_force = 0.0f;
    float softbody_smooth_force = 0.0f;
    // Added to the centre of mass the body already has after its mass is set; it does not replace
    // it.
    Point3D center_of_mass_offset{0.0f, 0.0f, 0.0f};
    // All zero means the inertia is worked out from the body's shapes and collision_mass; any
    // other value is handed to PhysX as it stands.
    Point3D mass_space_inertia_tensor{0.0f, 0.0f, 0.0f};
    int32_t collision_actor_id = 0;
    int32_t solver_iteration_count = 5;
    // Relative to the media folder, whose prefix the loader adds. An empty path or one that leads
    // outside the folder makes loading fail.
    std::string collision_model_path;
    float collision_model_scale = 1.0f;
};

class VehicleEngineDesc {
public:
    // Normalised torque against normalised engine speed, by point index.
    typedef std::map<int32_t, std::pair<float, float>> TorqueCurve;

    float peak_torque = 1500.0f;
    // Radians per second, as PhysX counts engine speed: 600 is about 5730 revolutions per minute.
    float max_omega = 600.0f;
    float neutral_engine_torque = 2000.0f;
    // Compared directly with the drive's engine speed, so it is in radians per second. Below 200
    // the gearbox drops to neutral, and it leaves neutral only from 400 on; the gap stops it
    // flickering between the two.
    float rpm_to_neutral = 200.0f;
    float rpm_from_neutral = 400.0f;
    // Share of extra torque at full overdrive: with 1.0 here and an overdrive of 0.5, a peak
    // torque of 1500 becomes 2250.
    float overdrive_torque_factor = 1.0f;
    float overdrive_max_omega_factor = 1.0f;
    float max_angular_vs_drift_y_0 = 1000.0f;
    float max_angular_vs_drift_y_1 = 1000.0f;
    float max_angular_vs_drift_x_0 = 0.0f;
    float max_angular_vs_drift_x_1 = 1.0f;
    uint8_t differential_type = 0;
    float differential_front_rear_split = 0.45f;
    float gear_switch_time = 0.5f;
    std::vector<float> gear_ratios{0.0f, 4.0f, 2.0f, 1.5f, 1.1f, 1.0f};
    float gear_final_ratio = 4.0f;
    float clutch_strength = 10.0f;
    float ackermann_accuracy = 1.0f;
    std::vector<float> up_ratio;
    std::vector<float> down_ratio;
    std::vector<float> down_t_ratio;
    float latency = 2.0f;
    // Chassis speeds, entry 0 for first gear. An empty list hands shifting to PhysX's automatic
    // gearbox; otherwise its length also sets the highest gear used, and the last entry triggers
    // no up-shift.
    std::vector<float> up_speed;
    // Indexed by gear like up_speed. The list may be shorter: a gear without an entry does not
    // shift down by speed.
    std::vector<float> down_speed;
    float damping_rate_full_throttle = 0.15f;
    float damping_rate_zero_throttle_clutch_disengaged = 0.35f;
    float damping_rate_zero_throttle_clutch_engaged = 2.0f;
    TorqueCurve torque_curve{{0, {0.0f, 0.8f}}, {1, {0.33f, 1.0f}}, {2, {1.0f, 0.8f}}};
};

struct VehicleControlDesc {
    static constexpr int STEER_TABLE_SIZE = 8;

    // Rates are in input units per second: at 6.0 the throttle goes from 0 to 1 in about 0.17
    // seconds, and at a fall rate of 10.0 it returns in 0.1.
    float rise_rate_accel = 6.0f;
    float rise_rate_brake = 6.0f;
    float rise_rate_handbrake = 12.0f;
    float rise_rate_steer_left = 2.5f;
    float rise_rate_steer_right = 2.5f;
    float fall_rate_accel = 10.0f;
    float fall_rate_brake = 10.0f;
    float fall_rate_handbrake = 12.0f;
    float fall_rate_steer_left = 5.0f;
    float fall_rate_steer_right = 5.0f;
    // (forward speed, steering factor) pairs; unused pairs sit at speed 100000 with no steering.
    std::pair<float, float> steer_vs_forward_speed[STEER_TABLE_SIZE] = {
        {0.0f, 0.75f},     {5.0f, 0.75f},     {30.0f, 0.125f},   {120.0f, 0.1f},
        {100000.0f, 0.0f}, {100000.0f, 0.0f}, {100000.0f, 0.0f}, {100000.0f, 0.0f}};
};

struct VehicleRenderableLodDesc {
    float near_distance = 0.0f;
    float far_distance = 600.0f;
    std::vector<std::string> model_paths;
    std::vector<std::string> morph_model_paths;
};

class VehicleRenderableDesc {
public:
    std::vector<VehicleRenderableLodDesc> levels;
    float scale = 1.0f;
};

// Wheels 0 and 1 are the front pair, 2 and 3 the rear pair, and loading fails unless there are
// exactly four.
struct VehicleWheelDesc {
    bool steering_enabled = false;
    bool braking_enabled = false;
    bool handbraking_enabled = false;
    bool motor_enabled = false;
    // The default comes to about 60 degrees.
    float max_steer_angle = 0.3333f;  // half turns
    float max_handbrake_torque = 10000.0f;
    float toe_angle = 0.0f;
    // Yaw torque on the chassis, not on the wheel. VehicleDynamics reads it from wheel 0 alone,
    // and zero switches the effect off.
    float steer_torque = 0.0f;
    float wheel_side_offset = 0.0f;
    float radius = 1.0f;
    float base_friction = 1.0f;
    float base_damping = 0.0f;
    float offroad_amount = 0.0f;
    float tire_camber_stiffness = 1.0f;
    float lon_stiffness = 1.0f;
    float slip_friction_slip_0 = 1.0f;
    float slip_friction_slip_1 = 0.1f;
    float slip_friction_slip_2 = 1.0f;
    float slip_friction_friction_0 = 1.0f;
    float slip_friction_friction_1 = 1.0f;
    float slip_friction_friction_2 = 1.0f;
    float lateral_stiff_x = 2.0f;
    float lateral_stiff_y = 0.3125f;
    float suspension_force_app_offset = -0.3f;
    float tire_force_app_offset = -0.3f;
    float spring_max_compression = 0.2f;
    float spring_max_droop = 0.067f;
    float spring_strength = 35000.0f;
    float spring_damper_rate = 4500.0f;
    float spring_relative_sprung_mass = 1.0f;
    float brake_torque = 1500.0f;
    Point3D initial_position{0.0f, 0.0f, 0.0f};
    Point3D suspension_travel_dir{0.0f, 0.0f, 0.0f};
    float wheel_mass = 20.0f;
    float wheel_width = 0.2f;
    float wheel_damping = 0.25f;
    float track_width = 0.2f;
    float track_depth = 0.5f;
    VehicleRenderableDesc wheel_model;
    VehicleRenderableDesc wheel_model_blurred;
    VehicleRenderableDesc suspension_model;
    std::string wheel_col_model_path;
    int32_t wheel_collision_actor_id = 0;
    std::string wheel_track_col_texture_file = "media:/terrain/SndT_Csmall.tga";
    std::string wheel_track_nrm_texture_file = "media:/terrain/longsmall.tga";
};

struct VehicleTriggerDesc {
    Point3D position{0.0f, 0.0f, 0.0f};
    Point3D dimension{0.0f, 0.0f, 0.0f};
    std::string name;
    std::string collision_group;
    bool is_sphere = true;
};

struct VehiclePhysicModelDesc {
    VehicleActorDesc chassis_actor_desc;
    VehicleActorDesc chassis_onair_actor_desc;
    VehicleActorDesc chassis_bailed_actor_desc;
    VehicleActorDesc chassis_oncollision_actor_desc;
    float collision_threshhold = 0.0f;
    float collision_timeout = 0.0f;
    Point3D collision_impuls{0.0f, 0.0f, 0.0f};
    float collision_counter_impulse = 0.0f;
    // Every wheel must have been off the ground this long before the car counts as airborne: 0.2
    // means 200 milliseconds.
    float switch_to_on_air_delay = 0.0f;  // seconds
    float chassis_y_offset = 0.0f;
    // VehicleDynamics overwrites this in its own copy with the body's actual centre of mass while
    // loading.
    Point3D center_of_mass{0.0f, 0.0f, 0.0f};
    Point3D second_vector{0.0f, 0.0f, 0.0f};
    float break_power = 0.0f;
    float handbreak_power = 0.0f;
    float blurred_wheels_switch_speed = 1.0f;
    VehicleRenderableDesc chassis_model;
    std::string chassis_track_texture_file = "media:/terrain/tire_track_single_n.tga";
    VehicleEngineDesc engine_desc;
};
