/*
 * Each step eases the rpm towards a target scaled from the engine speed, then eases the load
 * towards a target drawn largely from how far the rpm still lags. Both values live on in the model
 * between steps, so a result depends on the steps before it. The rpm moves by a plain factor per
 * step; the load, outside the start sequence, moves by one adjusted to the frame time.
 */
#include "Tarvisk/sound/EngineSoundModel.h"

#include <algorithm>
#include <cmath>

namespace sound {
namespace {
constexpr float kDefaultAverageFps = 40.0f;
constexpr float kBoostLoadTarget = 0.7f;
constexpr float kPitchBand = 1000.0f;
}  // namespace

EngineSoundOutputs EngineSoundModel::step(const EngineSoundInputs& in, EngineSoundSettings& s) {
    EngineSoundOutputs out;
    // Goes before updateLoad, which reads the target, the rpm and the rear-in-air flag set here.
    updateRpm(in, s);
    out.rpm = rpm_;
    out.load_set = updateLoad(in, s);
    out.load = load_;
    out.boost = in.nitro > 0.0f ? 1.0f : 0.0f;
    // With rpm_max 8000 and a reducer of 500, the pitch is 1 from 6500 rpm up.
    if (rpm_ >= s.rpm_max - (s.rpm_max_reducer + kPitchBand)) {
        out.seek_speed = 0.07f;
        out.pitch = 1.0f;
    } else {
        out.seek_speed = 0.8f;
        out.pitch = 0.0f;
    }
    return out;
}

void EngineSoundModel::updateRpm(const EngineSoundInputs& in, const EngineSoundSettings& s) {
    const float top = s.rpm_max - s.rpm_max_reducer;
    // A physics engine without a maximum speed would divide by zero: its sound idles at 0.
    target_rpm_ = in.engine_max > 0.0f ? top / in.engine_max * in.engine_speed : 0.0f;
    rpm_smoothing_ = s.rpm_smooth;
    gear_ = in.gear;
    const float divisor = s.rmp_smooth_boost_divisor != 0.0f ? s.rmp_smooth_boost_divisor : 1.0f;
    const bool high = rpm_ > s.rpm_max * 0.5f;
    if (in.nitro > 0.0f && in.motor_input != 0.0f) {
        rpm_smoothing_ = high ? s.rpm_smooth / divisor : s.rpm_smooth;
        target_rpm_ = top;
        boost_active_ = true;
    } else if (boost_active_) {
        // After the boost the divided smoothing goes on only above half of rpm_max. Once the rpm
        // is over its target the flag drops, so the next step is back on the plain smoothing.
        if (high)
            rpm_smoothing_ = s.rpm_smooth / divisor;
        else
            boost_active_ = false;
        if (rpm_ > target_rpm_) boost_active_ = false;
    }
    rear_in_air_ = false;
    rpm_ = move(rpm_, target_rpm_, rpm_smoothing_);
    if (in.rear_ground_time <= 0.0f) rear_in_air_ = true;
    rpm_ = std::min(rpm_, s.rpm_max);
}

bool EngineSoundModel::updateLoad(const EngineSoundInputs& in, const EngineSoundSettings& s) {
    if (in.start_sequence) {
        load_smoothing_ = s.start_sequence_load_smooth;
        load_target_ = 0.0f;
        load_ = std::clamp(move(load_, 0.0f, s.start_sequence_load_smooth), 0.0f, 1.0f);
        return true;
    }
    if (s.load_type == 0) {
        load_smoothing_ = s.load_v1_smooth;
        loadModel1(in, s);
        return true;
    }
    if (s.load_type == 1) {
        if (in.gear != 1 && in.motor_load > 0.0f) {
            load_smoothing_ = s.load_v2_gas_smoooth;
            frameScaledStep(in, in.nitro > 0.0f ? kBoostLoadTarget : s.load_v2_gas_max);
        } else {
            load_smoothing_ = s.load_v1_smooth;
            loadModel1(in, s);
        }
        return true;
    }
    // Any other load type leaves the load where it was, and load_set reports that this step set
    // none.
    return false;
}

void EngineSoundModel::loadModel1(const EngineSoundInputs& in, const EngineSoundSettings& s) {
    const bool boosting = in.nitro > 0.0f;
    const float d = s.rpm_max != 0.0f ? (target_rpm_ - rpm_) / s.rpm_max : 0.0f;
    // Lagging rpm raises the load: at rpm 4000, target 6000, rpm_max 8000 and scale 8, d is 0.25
    // and base is 2 * 0.25 + 0.5 = 1.
    const float base = (10.0f - s.load_v1_scale) * d + 0.5f;
    float target = base;
    const bool climbing = in.motor_input > 0.0f && in.gear != 1 && in.axle_ground_time > 0.0f;
    if (boosting || rear_in_air_) {
        target = in.motor_input > 0.0f ? 1.0f : base;
    } else if (s.load_v1_check_terrain_fall == 1) {
        if (climbing) {
            float g = s.load_v1_gas_load_gas + in.forward_y;
            // A gas load of 0.8 with forward_y at -0.4 gives 0.4, which is under 0.5, so the
            // target eases on from the last one instead of dropping at once.
            if (g < 0.5f) g = move(v1_last_load_, s.load_v1_gas_load_gas, s.load_v1_gas_load_smooth);
            target = g;
            v1_last_load_ = g;
        } else {
            v1_last_load_ = base;
        }
    } else if (s.load_v1_check_terrain_fall == 2 && climbing) {
        const float f =
            std::max(std::min(in.forward_y, s.load_v1_check_terrain_fall_max), s.load_v1_check_terrain_fall_min);
        // A negative f counts only in the highest gear: -0.2 gives an offset of 0.3 there and 0.5
        // in the others.
        const float offset = (f >= 0.0f || gear_ == in.num_gears) ? f + 0.5f : 0.5f;
        target = (10.0f - s.load_v1_scale) * d + offset;
    }
    if (in.motor_input > 0.0f) {
        if (boosting) target = kBoostLoadTarget;
        if (in.nitro != 0.0f) load_smoothing_ = load_ < 0.5f ? s.load_v1_smooth : s.load_v1_smooth_on_boost;
    }
    frameScaledStep(in, target);
}

void EngineSoundModel::frameScaledStep(const EngineSoundInputs& in, float target) {
    // A reference rate of 0 would make the exponent infinite: the usual rate stands in.
    const float rate = in.average_fps > 0.0f ? in.average_fps : kDefaultAverageFps;
    const float k = std::pow(load_smoothing_, in.frame_time_ms / rate);
    load_target_ = target;
    // The target can lie outside 0 to 1, so the result is clamped; load_target_ keeps the raw
    // value.
    load_ = std::clamp(move(load_, target, k), 0.0f, 1.0f);
}
}  // namespace sound
