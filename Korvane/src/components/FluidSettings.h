// The process-wide settings of the fluid and debris particles, read once
// from "fluid.cfg" under the media storage, and the fluid component's own
// random generator.
#pragma once

#include <cstdint>
#include <string>

class Settings;

struct FluidSettings {
    // Counts above this are refused: each particle costs buffers on both renderers.
    static constexpr int32_t kMaxParticleCount = 1 << 20;
    static constexpr uint64_t kMaxFileBytes = 1u << 20;
    static constexpr const char* kFileName = "fluid.cfg";

    int32_t particle_count = 20000;
    float fluid_restitution = 0.3f;
    float fluid_viscosity = 0.01f;
    float fluid_stiffness = 45.0f;
    float fluid_friction = 0.03f;
    float fluid_damping = 1.0f;
    float fluid_max_motion = 0.2f;
    float fluid_distance = 1.0f;
    float fluid_particle_size = 1.0f;
    int32_t debris_count = 20000;
    float debris_restitution = 0.3f;
    float debris_viscosity = 0.01f;
    float debris_stiffness = 45.0f;
    float debris_friction = 0.1f;
    float debris_damping = 0.1f;
    float debris_max_motion = 1.0f;
    float debris_distance = 1.0f;
    float debris_mesh_size_min = 0.5f;
    float debris_mesh_size_max = 1.2f;
    float debris_mesh_noise_min = 0.2f;
    float debris_mesh_noise_max = 2.0f;

    // Reads the file; keys it lacks keep their value. A file that cannot be
    // read or parsed, or is too large, changes nothing; a value out of its
    // range is refused alone. Each refusal is logged; false after any.
    bool load(const std::string& path);
    bool apply(const Settings& file, const std::string& source);
};

// The component's random values: a multiplicative generator started at 5.
class FluidRandom {
public:
    static constexpr uint32_t kSeed = 5;
    static constexpr uint32_t kMultiplier = 16807;

    // A value in [0, 1).
    float next();
    void reset() { state_ = kSeed; }
    uint32_t getState() const { return state_; }

    // The one state the component draws debris shapes and particle turns from.
    static FluidRandom& shared();

private:
    uint32_t state_ = kSeed;
};
