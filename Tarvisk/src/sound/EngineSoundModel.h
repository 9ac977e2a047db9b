// The engine sound model: from the car's engine speed, gear, gas, boost and
// ground contact to the "rpm", "load", "boost" and "pitch" values of its
// engine event, smoothed from trigger to trigger. Kept apart from FMOD so the
// numbers can be followed alone.
#pragma once

#include <cstdint>

#include "Tarvisk/sound/EngineSoundSettings.h"

namespace sound {
struct EngineSoundInputs {
    float nitro = 0.0f;
    float engine_speed = 0.0f;
    float engine_max = 600.0f;  // "max_omega"
    int32_t gear = 1;
    int32_t num_gears = 5;
    float motor_input = 0.0f;
    float motor_load = 0.0f;
    float rear_ground_time = 1.0f;
    float axle_ground_time = 1.0f;
    float forward_y = 0.0f;       // of the normalised forward vector
    float frame_time_ms = 25.0f;  // this frame
    float average_fps = 40.0f;    // the reference rate
    bool start_sequence = false;
};

struct EngineSoundOutputs {
    float rpm = 0.0f;
    float load = 0.5f;
    float boost = 0.0f;
    float pitch = 0.0f;
    float seek_speed = 0.8f;
    bool load_set = false;
};

class EngineSoundModel {
public:
    static float move(float value, float target, float factor) { return value + (target - value) * factor; }

    // One trigger: the rpm, the load, the boost flag and the pitch, in this order. rpm_max is the event's own
    // "rpm" range maximum when it has one (it replaces the setting), else the setting's value stays.
    EngineSoundOutputs step(const EngineSoundInputs& in, EngineSoundSettings& settings);
    // Back to the values of a stopped engine.
    void restart() {
        rpm_ = 100.0f;
        target_rpm_ = 100.0f;
    }

    float getRpm() const { return rpm_; }
    float getTargetRpm() const { return target_rpm_; }
    float getLoad() const { return load_; }
    bool getRearInAir() const { return rear_in_air_; }
    bool getBoostActive() const { return boost_active_; }
    float getRpmSmoothing() const { return rpm_smoothing_; }
    float getLoadSmoothing() const { return load_smoothing_; }
    // The load target the last load update moved toward.
    float getLoadTarget() const { return load_target_; }
    int32_t getGear() const { return gear_; }
    void setRpm(float rpm) { rpm_ = rpm; }
    void setLoad(float load) { load_ = load; }

private:
    void updateRpm(const EngineSoundInputs& in, const EngineSoundSettings& s);
    bool updateLoad(const EngineSoundInputs& in, const EngineSoundSettings& s);
    void loadModel1(const EngineSoundInputs& in, const EngineSoundSettings& s);
    void frameScaledStep(const EngineSoundInputs& in, float target);

    float rpm_ = 0.0f;
    float target_rpm_ = 0.0f;
    bool rear_in_air_ = false;
    float load_ = 0.5f;
    int32_t gear_ = 1;
    float v1_last_load_ = 0.0f;
    bool boost_active_ = false;
    float rpm_smoothing_ = 0.0f;
    float load_smoothing_ = 0.0f;
    float load_target_ = 0.0f;
};
}  // namespace sound
