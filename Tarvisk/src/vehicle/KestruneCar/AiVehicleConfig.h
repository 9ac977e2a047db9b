// The driving parameters an AI controller uses for one car: the vehicle
// settings laid over the shared base file, so that a vehicle file lists only
// what differs from the base. Read once, fixed afterwards.
#pragma once

#include <cstdint>

#include "Kernel/Referenced.h"

class Settings;

class AiVehicleConfig : public Referenced {
public:
    static constexpr const char* kBaseConfigFile = "media:/gameplay/AiBaseConfig.settings";
    // Present in a block that is already merged with the base.
    static constexpr const char* kBaseMarkerKey = "AiBaseAddedToSettings";

    explicit AiVehicleConfig(const Settings& vehicleSettings);

    // Merges the block with the base file unless it is merged already, then reads every key.
    void readAiBaseConfig(const Settings& settings);

    float ai_max_gas_value_ = 1.0f;
    float ai_max_speed_for_min_gas_ = 40.0f;
    float ai_min_gas = 0.33f;
    float ai_projection_time_ = 1.0f;
    float ai_base_forward_ = 2.0f;
    float ai_speed_step_ = 0.2f;
    float ai_steering_sensitivity = 2.0f;
    float ai_max_distance = 10.0f;
    float ai_controll_seperation = 0.7f;
    float ai_max_steering_angle_ = 0.333f;
    float ai_overdrive_threshold_ = 1.0f;
    float ai_overdrive_scale_ = 2.0f;
    float ai_stuck_detection_ms_ = 4000.0f;
    float ai_stuck_detection_speed_ = 1.0f;
    bool ai_allow_path_speed_factor_ = true;
    int32_t path_biass_channel_ = -1;
    float path_random_weight_ = 2.0f;
    float path_vehicle_weight_ = 5.0f;

    // Whether the base file was merged in (for the logs and tests).
    bool isMergedWithBase() const { return merged_with_base_; }

private:
    // Reads one non-negative finite float; a refused value keeps the default, logged.
    float readRange(const Settings& settings, const char* key, float value) const;

    bool merged_with_base_ = false;
};
