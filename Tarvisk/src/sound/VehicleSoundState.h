// What the car's sound behaviours read of the car in one trigger, taken
// from it at once: the behaviours work on this record, so that they can be
// driven without a car as well.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"

class KestruneCar;
class SoundContact;

namespace sound {
struct VehicleSoundState {
    bool sound_enabled = true;
    int32_t controller_type = 0;
    bool has_player = false;
    int32_t playing_state = 0;
    Point3D actor_position{0.0f, 0.0f, 0.0f};  // the chassis actor's translation
    Point3D pose_position{0.0f, 0.0f, 0.0f};   // the car's pose translation
    Point3D forward{0.0f, 0.0f, 1.0f};         // normalised
    Point3D fmod_velocity{0.0f, 0.0f, 0.0f};
    float nitro = 0.0f;
    float speed_kmh = 0.0f;
    float speed_normed = 0.0f;
    float brake = 0.0f;
    float health = 100.0f;
    float initial_health = 100.0f;
    // Ground and air times by wheel id: 0 to 3 the wheels, 5 and 6 the axles, 7 and 8 the two axle values.
    float ground_time[9] = {1, 1, 1, 1, 0, 1, 1, 1, 1};
    float air_time[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t wheels_in_air = 0;
    int32_t sound_material[4] = {-1, -1, -1, -1};   // under each wheel
    int32_t physic_material[4] = {-1, -1, -1, -1};  // under each wheel
    float terrain_height = 0.0f;                    // under the chassis actor, while all four wheels are in the air
    bool electric_shield = false;
    float health_restore = 0.0f;
    bool locked_by_missile = false;
    bool homed_shot = false;
    int32_t side_hop_type = 0;
    bool has_sound_logic = false;
    bool side_hop_started = false;
    // The body: its contacts since the last update (may be null), shield, drift, speed and how it died.
    const SoundContact* sound_contact = nullptr;
    bool plasma_shield = false;
    float drift = 0.0f;
    float max_speed = 100.0f;
    Point3D linear_velocity{0.0f, 0.0f, 0.0f};
    bool killed_by_bullet = false;
    bool killer_is_human_shooter = false;
    // Every bullet impact the car has taken, counted without the car's own cap.
    uint32_t bullet_impacts = 0;
    double now_ms = 0.0;
    // The sound material of the terrain at the car's pose and under its first wheel; -1 for none.
    int32_t terrain_sound_material = -1;
    int32_t first_wheel_terrain_sound_material = -1;
    // The engine.
    float engine_speed = 0.0f;
    float engine_max = 600.0f;
    int32_t gear = 1;
    int32_t num_gears = 5;
    float motor_input = 0.0f;
    float motor_load = 0.0f;

    static VehicleSoundState read(KestruneCar& car);

    // The record of the car a sound logic is triggering its effects for, read once for all its behaviours; null
    // outside that loop.
    static const VehicleSoundState* current(const KestruneCar* car);
    class Scope {
    public:
        explicit Scope(KestruneCar& car);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};
}  // namespace sound
