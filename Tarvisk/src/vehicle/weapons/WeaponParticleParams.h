// The emission records of a weapon's bullet particles, muzzle flash and bullet
// trails, as the weapon file holds them. Emit position and direction are set
// before each emission and never stored.
#pragma once

#include <cstdint>

#include "Core/Kernel/Point3D.h"

// The defaults describe a switched-off record with an opaque green bullet, 2.0 long and 0.3 wide.
struct BulletParticleParams {
    int32_t orientation_ = 1;
    float length_ = 2.0f;
    float width_ = 0.3f;
    // Colour is kept as four separate floats here, while the muzzle flash and trail records use
    // arrays in red, green, blue, alpha order.
    float color_red_ = 0.0f;
    float color_green_ = 1.0f;
    float color_blue_ = 0.0f;
    float color_alpha_ = 1.0f;
    int32_t image_frame_ = 0;
    Point3D emit_position_;
    Point3D emit_direction_;
    bool enabled_ = false;
    float glow_ = 1.0f;
    int32_t effect_ = 1;
};

// Disabled by default, so filling in the other fields has no bearing on enabled_.
struct MuzzleFlashParams {
    bool enabled_ = false;
    float directional_radius_ = 1.0f;
    float directional_length_ = 4.0f;
    float color_[4] = {1.0f, 0.756f, 0.125f, 1.0f};
    Point3D emit_position_;
    Point3D emit_direction_;
    int32_t lifetime_max_ = 50;
    int32_t radial_count_ = 4;
    float radial_length_ = 1.0f;
    float radial_width_ = 0.3f;
    float random_ = 0.3f;
    float forward_bias_ = 1.0f;
    float smoke_size_start_ = 1.0f;
    float smoke_size_end_ = 3.0f;
    int32_t smoke_life_ = 1000;
    float smoke_random_ = 0.3f;
    // Both smoke colours start out equal to the flash colour above, so the default smoke shows no
    // colour change between them.
    float smoke_color1_[4] = {1.0f, 0.756f, 0.125f, 1.0f};
    float smoke_color2_[4] = {1.0f, 0.756f, 0.125f, 1.0f};
    int32_t smoke_count_ = 1;
    float smoke_offset_ = 1.0f;
    float glow_ = 1.0f;
};

struct BulletTrailParams {
    bool enabled_ = false;
    Point3D emit_position_;
    Point3D emit_direction_;
    float emit_scale_ = 1.0f;
    // Equal bounds give the default trail a fixed life; a spread needs life_max_ above life_min_.
    int32_t life_min_ = 1000;
    int32_t life_max_ = 1000;
    // The first colour is opaque and the other three have alpha 0, so the defaults go from a
    // visible colour to transparent ones.
    float col1_[4] = {0.7f, 1.0f, 0.0f, 1.0f};
    float col2_[4] = {0.2f, 0.2f, 0.2f, 0.0f};
    float col3_[4] = {0.2f, 0.2f, 0.2f, 0.0f};
    float col4_[4] = {0.2f, 0.2f, 0.2f, 0.0f};
    // The two colour times, 300 and 600, are ascending and lie inside the default life of 1000.
    float color2_time_ = 300.0f;
    float color3_time_ = 600.0f;
    float size_start_min_ = 1.0f;
    float size_start_max_ = 1.0f;
    float size_end_min_ = 1.0f;
    float size_end_max_ = 1.0f;
    float distance_factor_ = 0.7f;
    float head_rotation_ = 45.0f;
    float sine_up_down_amp_ = 0.0f;
    float sine_left_right_amp_ = 0.0f;
    float random_pos_ = 0.0f;
    float random_vel_ = 0.0f;
    float sine_speed_ = 0.0f;
    float glow_size_ = 3.0f;
    float glow_alpha_ = 0.5f;
    float glow_ = 1.0f;
    float directional_width_ = 1.0f;
    int32_t particle_orientation_ = 0;
    float flame_size_x_ = 2.0f;
    float flame_distance_ = 0.3f;
    float flame_texture_frame_ = 2.0f;
    float flame_size_y_ = 1.0f;
    int32_t texture_frame_ = 0;
};
