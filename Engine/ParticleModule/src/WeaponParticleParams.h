// The parameter records of a weapon type's three particle effects: the sprite
// that rides on each bullet, the bullet trail (a spinning head that sheds
// puffs, with a flame and a glow behind it) and the muzzle flash (a
// directional flash, radial spikes and smoke). The weapon fills in position
// and direction per shot.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"

class Settings;

struct BulletParticleParams {
    int32_t orientation = 1;
    float length = 2.0f;
    float width = 0.3f;
    float red = 0.0f;
    float green = 1.0f;
    float blue = 0.0f;
    float alpha = 1.0f;
    int32_t image_frame = 0;
    Point3D position;
    Point3D direction;
    bool enabled = false;
    float glow = 1.0f;
    int32_t effect = 1;

    // A missing key keeps the field's value.
    void readSettings(const Settings& settings);
    void writeSettings(Settings& settings) const;
};

struct BulletTrailParams {
    bool enabled = false;
    Point3D position;
    Point3D direction{0.0f, 0.0f, 1.0f};
    int32_t life_min = 1000, life_max = 1000;  // milliseconds
    float colour1[4] = {0.7f, 1.0f, 0.0f, 1.0f};
    float colour2[4] = {0.2f, 0.2f, 0.2f, 0.0f};
    float colour3[4] = {0.2f, 0.2f, 0.2f, 0.0f};
    float colour4[4] = {0.2f, 0.2f, 0.2f, 0.0f};
    float colour2_time = 300.0f;  // milliseconds
    float colour3_time = 600.0f;
    float size_start_min = 1.0f, size_start_max = 1.0f;
    float size_end_min = 1.0f, size_end_max = 1.0f;
    float distance_factor = 0.7f;
    float head_rotation = 45.0f;  // degrees per second
    float sine_up_down_amp = 0.0f;
    float sine_left_right_amp = 0.0f;
    float random_pos = 0.0f;
    float random_vel = 0.0f;
    float sine_speed = 0.0f;  // radians per puff
    float glow_size = 3.0f;
    float glow_alpha = 0.5f;
    float glow = 1.0f;
    float directional_width = 1.0f;
    int32_t particle_orientation = 0;
    float flame_size_x = 2.0f;
    float flame_distance = 0.3f;
    float flame_texture_frame = 2.0f;
    float flame_size_y = 1.0f;
    int32_t texture_frame = 0;
};

struct MuzzleFlashParams {
    bool enabled = false;
    float directional_radius = 1.0f;
    float directional_length = 4.0f;
    float red = 1.0f, green = 0.756f, blue = 0.125f, alpha = 1.0f;
    Point3D position;
    Point3D direction;
    int32_t lifetime_max = 50;  // milliseconds
    int32_t radial_count = 4;
    float radial_length = 1.0f;
    float radial_width = 0.3f;
    float random = 0.3f;
    float forward_bias = 1.0f;
    float smoke_size_start = 1.0f, smoke_size_end = 3.0f;
    int32_t smoke_life = 1000;
    float smoke_random = 0.3f;
    float smoke_colour1[4] = {1.0f, 0.756f, 0.125f, 1.0f};
    float smoke_colour2[4] = {1.0f, 0.756f, 0.125f, 1.0f};
    int32_t smoke_count = 1;
    float smoke_offset = 1.0f;
    float glow = 1.0f;
};
