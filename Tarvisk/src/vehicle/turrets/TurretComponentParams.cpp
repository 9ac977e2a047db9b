/*
 * Turns a component's list of keys and values into a typed record that starts from its member
 * defaults, then hands part of that record to a turret setup. Numbers pass through two helpers
 * that log and drop unusable values, so a missing or bad key leaves what was already there.
 * Numbered weapon keys become two lists that run in step. The final copy covers only the fields
 * the setup record shares; pivot, lock angles, AI values, spline name and weapon pairs stay behind
 * in the component record.
 */
#include "Tarvisk/vehicle/turrets/TurretComponentParams.h"

#include <cmath>

#include "Asset/AssetComponentListener.h"
#include "Kernel/Log.h"

namespace {
// A float parameter; a value that is not finite, or negative where only a
// speed or a factor of one makes sense, would spin or stall the turret.
void readFloat(const ComponentParamList& params, const char* key, float& into, bool nonNegative) {
    // The lookup works on a copy, so the field changes only after the checks below have passed.
    float value = into;
    if (!AssetComponentListener::getParamValueFromKey(params, key, value)) return;
    // A NaN compares false with zero, so only isfinite catches it. With nonNegative set, -0.5 is
    // refused while 0 is accepted.
    if (!std::isfinite(value) || (nonNegative && value < 0.0f)) {
        LOG_ERROR(Log::LOADING, std::string("turret component: the parameter \"") + key +
                                    "\" is not a usable value; it keeps " + std::to_string(into));
        return;
    }
    into = value;
}

void readPoint(const ComponentParamList& params, const std::string& key, Point3D& into) {
    Point3D value = into;
    if (!AssetComponentListener::getParamValueFromKey(params, key, value)) return;
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z)) {
        LOG_ERROR(Log::LOADING, "turret component: the parameter \"" + key + "\" is not a usable point; it is ignored");
        return;
    }
    into = value;
}
}  // namespace

TurretComponentParams TurretComponentParams::read(const ComponentParamList& params) {
    constexpr bool kAny = false;
    constexpr bool kNonNegative = true;
    TurretComponentParams p;
    readPoint(params, "gun_pivot", p.gun_pivot_);
    readPoint(params, "cam_offset", p.cam_offset_);
    readFloat(params, "turn_lock_angle", p.turn_lock_angle_, kAny);
    readFloat(params, "up_down_lock_angle", p.up_down_lock_angle_, kAny);
    readFloat(params, "fov", p.fov_, kAny);
    readFloat(params, "head_turn_velocity", p.head_turn_velocity_, kNonNegative);
    readFloat(params, "gun_tilt_velocity", p.gun_tilt_velocity_, kNonNegative);
    AssetComponentListener::getParamValueFromKey(params, "invert_rail_controls", p.invert_rail_controls_);
    readFloat(params, "rail_move_velocity_factor", p.rail_move_velocity_factor_, kNonNegative);
    readFloat(params, "rail_move_lag_factor", p.rail_move_lag_factor_, kAny);
    AssetComponentListener::getParamValueFromKey(params, "invert_y_axis", p.invert_y_axis_);
    readFloat(params, "auto_hover_force", p.auto_hover_force_, kAny);
    readFloat(params, "auto_hover_duration", p.auto_hover_duration_, kAny);
    readFloat(params, "side_force", p.side_force_, kAny);
    readFloat(params, "view_distance", p.turret_ai_params_.view_distance_, kAny);
    readFloat(params, "shoot_distance", p.turret_ai_params_.shoot_distance_, kAny);
    readFloat(params, "head_turn_factor", p.turret_ai_params_.head_turn_factor_, kAny);
    readFloat(params, "head_tilt_factor", p.turret_ai_params_.head_tilt_factor_, kAny);
    readFloat(params, "rail_move_factor", p.turret_ai_params_.rail_move_factor_, kAny);
    // The flag records whether the key was found, which spline_name_ alone could not show.
    p.has_spline_name_ = AssetComponentListener::getParamValueFromKey(params, "spline_name", p.spline_name_);
    AssetComponentListener::getParamValueFromKey(params, "turret_type", p.turret_type_);
    // The comparison is exact: "Hover" is not a hover turret.
    p.hover_ = p.turret_type_ == "hover";

    // Weapon pairs run while both the head and the gun of pair n are named.
    for (int n = 1;; ++n) {
        // Numbering starts at 1 and must not have gaps: with head_1, gun_1, head_3 and gun_3 the
        // loop stops at 2 and pair 3 is never looked up.
        const std::string number = std::to_string(n);
        std::string head, gun;
        if (!AssetComponentListener::getParamValueFromKey(params, "head_" + number, head) ||
            !AssetComponentListener::getParamValueFromKey(params, "gun_" + number, gun))
            break;
        // Each pair starts from the shared camera offset, so cam_offset has to be read before this
        // loop. If gun_2_cam_offset is absent or not finite, pair 2 keeps the shared offset.
        Point3D offset = p.cam_offset_;
        readPoint(params, "gun_" + number + "_cam_offset", offset);
        // Both lists grow together, so index 0 in each belongs to pair 1.
        p.weapon_cam_offsets_.push_back(offset);
        p.weapon_pairs_.emplace_back(head, gun);
    }
    return p;
}

// Overwrites every field listed here, the weapon offsets as a whole list. The instance data block
// writes some of the same fields, such as side_force_ and invert_y_axis_, so on one setup record
// this has to run before that block is read, or the instance's values are lost.
void TurretComponentParams::applyTo(TurretSetupParams& setup) const {
    setup.rail_move_velocity_factor_ = rail_move_velocity_factor_;
    setup.rail_move_lag_factor_ = rail_move_lag_factor_;
    setup.auto_hover_force_ = auto_hover_force_;
    setup.auto_hover_duration_ = auto_hover_duration_;
    setup.side_force_ = side_force_;
    setup.head_turn_velocity_ = head_turn_velocity_;
    setup.gun_tilt_velocity_ = gun_tilt_velocity_;
    setup.fov_ = fov_;
    setup.invert_rail_controls_ = invert_rail_controls_;
    setup.invert_y_axis_ = invert_y_axis_;
    setup.cam_offset_ = cam_offset_;
    setup.hover_ = hover_;
    setup.weapon_cam_offsets_ = weapon_cam_offsets_;
}
