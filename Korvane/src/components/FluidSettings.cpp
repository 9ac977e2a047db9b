/*
 * Reads the fluid and debris values from a settings file and supplies random numbers from one
 * shared sequence. The load method checks and parses the file, then apply merges the keys it finds
 * into a working copy, checks them and writes the copy back in one assignment. A refused key is
 * logged and keeps its earlier value while the others are still taken, so a false result from
 * apply does not mean that nothing changed.
 */
#include "Korvane/components/FluidSettings.h"

#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"

namespace {

constexpr float kTwoToMinus31 = 1.0f / 2147483648.0f;

struct FloatKey {
    const char* key;
    float FluidSettings::*value;
};

// Pairs each key with a member pointer, so that one loop in apply can check and store them all
// under the same rule.
constexpr FloatKey kFloatKeys[] = {
    {"tw_fluid_resitution", &FluidSettings::fluid_restitution},
    {"tw_fluid_viscosity", &FluidSettings::fluid_viscosity},
    {"tw_fluid_stiffness", &FluidSettings::fluid_stiffness},
    {"tw_fluid_friction", &FluidSettings::fluid_friction},
    {"tw_fluid_damping", &FluidSettings::fluid_damping},
    {"tw_fluid_max_motion", &FluidSettings::fluid_max_motion},
    {"tw_fluid_distance", &FluidSettings::fluid_distance},
    {"tw_fluid_particle_size", &FluidSettings::fluid_particle_size},
    {"tw_debris_resitution", &FluidSettings::debris_restitution},
    {"tw_debris_viscosity", &FluidSettings::debris_viscosity},
    {"tw_debris_stiffness", &FluidSettings::debris_stiffness},
    {"tw_debris_friction", &FluidSettings::debris_friction},
    {"tw_debris_damping", &FluidSettings::debris_damping},
    {"tw_debris_max_motion", &FluidSettings::debris_max_motion},
    {"tw_debris_distance", &FluidSettings::debris_distance},
    {"tw_debris_mesh_size_min", &FluidSettings::debris_mesh_size_min},
    {"tw_debris_mesh_size_max", &FluidSettings::debris_mesh_size_max},
    {"tw_debris_mesh_noise_min", &FluidSettings::debris_mesh_noise_min},
    {"tw_debris_mesh_noise_max", &FluidSettings::debris_mesh_noise_max},
};

}  // namespace

bool FluidSettings::load(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr || !io->doesFileExist(path)) {
        LOG_ERROR(Log::LOADING, "fluid settings " + path + " could not be read; the built-in values stay");
        return false;
    }
    const uint64_t size = io->getFileSize(path);
    // Checked before parsing, so an oversized file never reaches the parser; a file of exactly the
    // limit still passes.
    if (size > kMaxFileBytes) {
        LOG_ERROR(Log::LOADING, "fluid settings " + path + " refused: " + std::to_string(size) + " bytes");
        return false;
    }
    Settings file;
    if (!file.insertSettingsFromFile(path, false)) {
        LOG_ERROR(Log::LOADING, "fluid settings " + path + " refused: it does not parse; the built-in values stay");
        return false;
    }
    return apply(file, path);
}

bool FluidSettings::apply(const Settings& file, const std::string& source) {
    // The copy starts from the present values, so keys absent from the file keep them.
    FluidSettings read = *this;
    bool clean = true;
    const auto refuse = [&](const std::string& key, const std::string& why) {
        LOG_ERROR(Log::LOADING, "fluid settings " + source + ": \"" + key + "\" refused, " + why);
        clean = false;
    };
    for (const auto& [key, member] : {std::pair{"tw_particle_count", &FluidSettings::particle_count},
                                      std::pair{"tw_debris_count", &FluidSettings::debris_count}}) {
        if (!file.isSet(key)) continue;
        int value = 0;
        if (!file.get(key, value) || value < 0 || value > kMaxParticleCount) {
            refuse(key, "a count from 0 to " + std::to_string(kMaxParticleCount) + " is expected");
        } else {
            read.*member = value;
        }
    }
    for (const FloatKey& entry : kFloatKeys) {
        if (!file.isSet(entry.key)) continue;
        float value = 0.0f;
        int whole = 0;
        // When the float read fails, an integer read is tried, so a stored 2 can become 2.0. If
        // both fail, -1 is set so that the check below refuses the key.
        if (!file.get(entry.key, value) && file.get(entry.key, whole))
            value = static_cast<float>(whole);
        else if (!file.get(entry.key, value))
            value = -1.0f;
        // NaN is not below zero either, so only the isfinite test catches it.
        if (!std::isfinite(value) || value < 0.0f) {
            refuse(entry.key, "a number of 0 or more is expected");
        } else {
            read.*entry.value = value;
        }
    }
    // A range written backwards is refused whole.
    if (read.debris_mesh_size_min > read.debris_mesh_size_max) {
        refuse("tw_debris_mesh_size_min", "it is above the maximum");
        // The check sees the merged values, so one key can break the pair: with a present range of
        // 0.5 to 1.2, a file that sets only the minimum to 1.5 gets both ends put back.
        read.debris_mesh_size_min = debris_mesh_size_min;
        read.debris_mesh_size_max = debris_mesh_size_max;
    }
    if (read.debris_mesh_noise_min > read.debris_mesh_noise_max) {
        refuse("tw_debris_mesh_noise_min", "it is above the maximum");
        read.debris_mesh_noise_min = debris_mesh_noise_min;
        read.debris_mesh_noise_max = debris_mesh_noise_max;
    }
    *this = read;
    return clean;
}

float FluidRandom::next() {
    // Nothing is added, so a state of zero would stay zero.
    state_ *= kMultiplier;
    // The low 31 bits are scaled to the unit range: 1073741824 gives 0.5. The largest values round
    // up to 2147483648 as floats, so 1.0 itself can occur.
    return static_cast<float>(state_ & 0x7fffffffu) * kTwoToMinus31;
}

// One sequence serves all callers, so the values a caller gets depend on how many were drawn
// before.
FluidRandom& FluidRandom::shared() {
    static FluidRandom random;
    return random;
}
