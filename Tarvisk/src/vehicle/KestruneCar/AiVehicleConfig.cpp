/*
 * Fills an AI car's driving parameters from its settings block laid over the shared base file. The
 * constructor hands the block to readAiBaseConfig, which merges it with the base when the marker
 * key is missing and then calls itself once with the result. The keys are read one by one, so a
 * bad entry is logged and costs only its own parameter. The member values set in the header are
 * the last fallback.
 */
#include "Tarvisk/vehicle/KestruneCar/AiVehicleConfig.h"

#include <cmath>
#include <string>

#include "FileIO/Settings.h"
#include "Kernel/Log.h"

namespace {
// The preferred channel is bit channel + 3 of a 32-bit word.
constexpr int32_t kHighestPathChannel = 28;
constexpr int32_t kNoPathChannel = -1;
// A value beyond this is no driving parameter of any car (speeds, milliseconds and weights included).
constexpr float kLargestValue = 1.0e6f;

void refuse(const char* key, const std::string& why) {
    LOG_ERROR(Log::GAMEPLAY, std::string("AI vehicle configuration: \"") + key + "\" " + why + "; the default is kept");
}
}  // namespace

AiVehicleConfig::AiVehicleConfig(const Settings& vehicleSettings) { readAiBaseConfig(vehicleSettings); }

// The caller passes the member's present value as the fallback, so an absent key changes nothing
// and logs nothing. After a merge the vehicle's entry has replaced the base's, so refusing it
// leads back to the header's value, not to the base file's.
float AiVehicleConfig::readRange(const Settings& settings, const char* key, float value) const {
    if (!settings.isSet(key)) return value;
    float read = 0.0f;
    if (!settings.get(key, read)) {
        refuse(key, "is not a number");
        return value;
    }
    // NaN is neither below 0 nor above the limit, so it needs the separate finite test; 0 and 1e6
    // themselves pass.
    if (!std::isfinite(read) || read < 0.0f || read > kLargestValue) {
        refuse(key, "must be a finite number from 0 to 1e6");
        return value;
    }
    return read;
}

void AiVehicleConfig::readAiBaseConfig(const Settings& settings) {
    // Merge with the base file once; the vehicle's own entries win.
    if (!settings.isSet(kBaseMarkerKey)) {
        Settings merged;
        merged.loadFromString(std::string("insert(") + kBaseConfigFile + ")");
        if (merged.isSet(kBaseMarkerKey)) {
            merged.insertSettings(settings, true);
            // Stays false for a block that arrived with the marker already in it, since no merge
            // happens here then.
            merged_with_base_ = true;
            // merged carries the marker, so the nested call skips this block and goes on to the
            // keys; without the marker test the calls would not end.
            readAiBaseConfig(merged);
            return;
        }
        // A base that was read but lacks its marker was cut or damaged; a missing base is no fault.
        if (!merged.getFloatMap().empty() || !merged.getIntMap().empty() || !merged.getBoolMap().empty() ||
            !merged.getStringMap().empty() || !merged.getSettingsMap().empty())
            LOG_ERROR(Log::GAMEPLAY, std::string("the AI base configuration ") + kBaseConfigFile + " has no \"" +
                                         kBaseMarkerKey + "\" (cut or damaged); only the vehicle's values are used");
    }

    // The key strings follow the member names, some with a trailing underscore and some without,
    // and have to match the settings files exactly.
    ai_max_gas_value_ = readRange(settings, "ai_max_gas_value_", ai_max_gas_value_);
    ai_max_speed_for_min_gas_ = readRange(settings, "ai_max_speed_for_min_gas_", ai_max_speed_for_min_gas_);
    ai_min_gas = readRange(settings, "ai_min_gas", ai_min_gas);
    ai_projection_time_ = readRange(settings, "ai_projection_time_", ai_projection_time_);
    ai_base_forward_ = readRange(settings, "ai_base_forward_", ai_base_forward_);
    ai_speed_step_ = readRange(settings, "ai_speed_step_", ai_speed_step_);
    ai_steering_sensitivity = readRange(settings, "ai_steering_sensitivity", ai_steering_sensitivity);
    ai_max_distance = readRange(settings, "ai_max_distance", ai_max_distance);
    ai_controll_seperation = readRange(settings, "ai_controll_seperation", ai_controll_seperation);
    ai_max_steering_angle_ = readRange(settings, "ai_max_steering_angle_", ai_max_steering_angle_);
    ai_stuck_detection_ms_ = readRange(settings, "ai_stuck_detection_ms_", ai_stuck_detection_ms_);
    ai_stuck_detection_speed_ = readRange(settings, "ai_stuck_detection_speed_", ai_stuck_detection_speed_);
    ai_overdrive_scale_ = readRange(settings, "ai_overdrive_scale_", ai_overdrive_scale_);
    ai_overdrive_threshold_ = readRange(settings, "ai_overdrive_threshold_", ai_overdrive_threshold_);
    if (settings.isSet("ai_allow_path_speed_factor_") &&
        !settings.get("ai_allow_path_speed_factor_", ai_allow_path_speed_factor_))
        refuse("ai_allow_path_speed_factor_", "is not true or false");
    if (settings.isSet("path_biass_channel_")) {
        int channel = kNoPathChannel;
        float asRead = 0.0f;
        // Reading the value as a float first exposes a fraction: 2.5 differs from its floor, 2,
        // and is refused. Of the whole numbers, 28 is kept, 29 is refused and -7 is stored as -1.
        if (!settings.get("path_biass_channel_", asRead) || !std::isfinite(asRead) || asRead != std::floor(asRead) ||
            !settings.get("path_biass_channel_", channel)) {
            refuse("path_biass_channel_", "is not a whole number");
        } else if (channel > kHighestPathChannel) {
            refuse("path_biass_channel_", "names no path channel (at most 28)");
        } else {
            // Every value below 0 means no preferred channel.
            path_biass_channel_ = channel < 0 ? kNoPathChannel : channel;
        }
    }
    path_random_weight_ = readRange(settings, "path_random_weight_", path_random_weight_);
    path_vehicle_weight_ = readRange(settings, "path_vehicle_weight_", path_vehicle_weight_);
}
