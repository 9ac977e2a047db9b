// The small records a turret carries: its movement, aiming and camera values,
// the hints for the AI turret controller, where its head and gun hang on its
// meshes, and the places that can show a team logo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetInstance.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Kernel/matrix_t.h"

struct TurretSetupParams {
    float head_turn_speed_ = 0.8f;  // radians per second
    float gun_tilt_speed_ = 0.8f;   // radians per second
    Point3D cam_offset_{0.0f, 0.0f, 0.0f};
    std::vector<Point3D> weapon_cam_offsets_;
    bool invert_rail_controls_ = false;
    bool invert_y_axis_ = false;
    int32_t preferred_weapon_ = 0;
    float head_turn_velocity_ = 0.0f;
    float gun_tilt_velocity_ = 0.0f;
    float hover_drag_ = 1.0f;
    float hover_max_side_force_ = 10.0f;
    float hover_max_fall_speed_ = 30.0f;
    float hover_max_rise_speed_ = 24.0f;
    float hover_radius_factor_ = 15.0f;
    float hover_max_height_ = 60.0f;
    float auto_hover_duration_ = 0.0f;  // seconds
    float auto_hover_force_ = 0.0f;
    bool hover_ = false;
    float fov_ = 40.0f;
    float side_force_ = 0.0f;
    float rail_move_velocity_factor_ = 1.0f;
    float rail_move_lag_factor_ = 1.0f;
    float rail_end_zone_ = 0.0f;
    float rail_end_zone_lag_ = 0.82f;
    float rail_spring_damping_ = 0.1f;
    float rail_spring_softness_ = 10.0f;
    float hover_landing_height_ = 10.0f;
    float hover_landing_speed_ = 10.0f;
};

struct TurretAIParams {
    static constexpr float kDefaultViewDistance = 500.0f;
    static constexpr float kDefaultShootDistance = 500.0f;
    static constexpr float kDefaultFactor = 1.0f;

    float view_distance_ = kDefaultViewDistance;
    float shoot_distance_ = kDefaultShootDistance;
    float head_turn_factor_ = kDefaultFactor;
    float head_tilt_factor_ = kDefaultFactor;
    float rail_move_factor_ = kDefaultFactor;
};

// Where a head or gun sub-asset hangs: one mesh of a mesh instance. The pose
// calls touch only that mesh and answer zeros where the instance has none.
struct TurretPartPosition {
    int32_t mesh_index_ = -1;
    ref_ptr<M3DInstance> mesh_instance_;
    std::string mesh_name_;
    bool valid_ = false;

    matrix_t getPose() const;
    matrix_t getLocalPose() const;
    void setPose(const matrix_t& m) const;
    void setPoseAbsolute(const matrix_t& m) const;

private:
    bool hasMesh() const;
};

struct TurretTeamLogoProjection {
    TurretTeamLogoProjection(ref_ptr<AssetInstance> root, ref_ptr<AssetInstance> owner, int attachedIndex, bool green,
                             int team)
        : root_asset_(std::move(root)),
          owner_asset_(std::move(owner)),
          team_(team),
          attached_index_(attachedIndex),
          green_(green) {}

    ref_ptr<AssetInstance> root_asset_;
    ref_ptr<AssetInstance> owner_asset_;
    int32_t team_;
    int32_t attached_index_;
    bool green_;
};
