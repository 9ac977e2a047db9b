/*
 * Reads vehicle settings trees into plain descriptions, builds the physics model from them, and
 * owns what hangs on that model: the breakable shell, the attached assets and the idle particles.
 * loadFromFile merges the included files and passes the tree to loadFromSettings, where only the
 * physics part can fail the load. The shell and the attached assets have load calls of their own,
 * and fillLoadedM3DInstances has to run before updateParticles does anything, since that returns
 * while the list is empty. Nearly all of it hangs on physic_model_, made by the first physics load
 * and dropped by removeVehicleModel or the destructor.
 */
#include "Vehicle/VehicleBase.h"

#include <algorithm>
#include <cmath>

#include "FileIO/IOEngine.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Asset/ms3d/M3DScene.h"
#include "Audio/AudioEngine.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/VehicleWheel.h"
#include "FileIO/ResourceEngine.h"
#include "NaturalMotion/AttachedAssetContainer.h"
#include "ParticleModule/MeshParticleEffect.h"

// createEngineDesc compares the driver kind with this exact text; every other kind gets a
// randomised gear box latency.
const char* const VehicleBase::HUMAN_DRIVER = "human";
// Both default paths are written without the media prefix, because readSoundFile puts it in front
// when it falls back to them.
const char* const VehicleBase::DEFAULT_SOUND_BEHAVIOR_XML = "sound/behavior/default_vehicle_sound.xml";
const char* const VehicleBase::DEFAULT_AUDIO_SETTINGS = "sound/vehicle_settings/default.settings";

namespace {
// A fraction of the latency, applied to either side of it in createEngineDesc.
constexpr float kLatencySpread = 0.1f;
constexpr int kDefaultLodLevels = 3;
// Used for a level that names no distances. Each far value is the near value of the next level, so
// the defaults leave neither gap nor overlap: the middle level runs from 5 to 50.
constexpr float kLodNear[kDefaultLodLevels] = {0.0f, 5.0f, 50.0f};
constexpr float kLodFar[kDefaultLodLevels] = {5.0f, 50.0f, 600.0f};
// The fourth level and later ones default to the whole range, so they overlap the first three
// unless the file gives their distances.
constexpr float kLaterLodNear = 0.0f;
constexpr float kLaterLodFar = 600.0f;

// Whether the key was found is not passed on. For a missing subtree the caller works on an empty
// tree, and its reads fall back to their defaults.
Settings subTree(const Settings& tree, const std::string& key) {
    Settings out;
    tree.get(key, out);
    return out;
}

// The physics takes no NaN or infinity: such a value (from a tree that was not read from text, whose reader
// already refuses them with their file and line) is refused here, logged, and the default kept.
void refuseNonFinite(const std::string& key) {
    LOG_ERROR(Log::PHYSX, "vehicle settings: the value of \"" + key + "\" is not finite; the default is kept");
}
// The last argument serves twice: as the default for an absent key and as the replacement for a
// value that is not finite. Callers mostly pass the very field they assign, so in both cases the
// description keeps its initial value.
float readFloat(const Settings& tree, const std::string& key, float current) {
    const float v = tree.getFloat(key, current);
    if (std::isfinite(v)) return v;
    refuseNonFinite(key);
    return current;
}
// One bad component discards the whole point: (1, NaN, 3) gives back the point passed in, not a
// mixture of the two.
Point3D readPoint(const Settings& tree, const std::string& key, const Point3D& current) {
    const Point3D v = tree.getPoint3D(key, current);
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return v;
    refuseNonFinite(key);
    return current;
}
// A numbered list of numbers, or the one given when some entry is not finite.
std::vector<float> readFloatList(const Settings& tree, const std::string& key, const std::vector<float>& current) {
    // No default goes into this read, so the list passed in comes back only when an entry is not
    // finite. One bad entry rejects the whole list: leaving out just that entry would shift the
    // ones behind it, and the torque and steer tables pair their lists by index.
    std::vector<float> v = tree.getIndexedFloatList(key);
    for (float f : v) {
        if (std::isfinite(f)) continue;
        refuseNonFinite(key);
        return current;
    }
    return v;
}

// A numbered path list, then the plain key in place of its first entry.
std::vector<std::string> readPaths(const Settings& tree, const std::string& key) {
    std::vector<std::string> paths = tree.getStringArray(key);
    std::string plain;
    // With a list of a and b, a plain value c gives c and b; with no list it gives c alone.
    if (tree.get(key, plain)) {
        if (paths.empty()) {
            paths.push_back(plain);
        } else {
            paths[0] = plain;
        }
    }
    return paths;
}
}  // namespace

// createVehiclePhysicModelDesc calls this for four chassis states, so a key added here becomes
// readable in all four subtrees.
VehicleActorDesc VehicleBase::createVehicleActorDesc(const Settings& tree) {
    VehicleActorDesc d;
    for (const Settings& box : tree.getIndexedSettingsList("collision_box")) {
        VehicleCollisionBoxDesc b;
        b.position = readPoint(box, "position", b.position);
        b.dimension = readPoint(box, "dimension", b.dimension);
        b.rotation = readPoint(box, "rotation", b.rotation);
        b.mass = readFloat(box, "mass", b.mass);
        b.density = readFloat(box, "density", b.density);
        b.collision_group = box.getString("collision_group", b.collision_group);
        d.collision_boxes.push_back(b);
    }
    // Keys are matched letter for letter, so this spelling is part of the file format: changing
    // the literal would leave the spheres of files written with it unread. A sphere takes neither
    // a rotation nor a collision group, unlike a box.
    for (const Settings& sphere : tree.getIndexedSettingsList("collision_shpere")) {
        VehicleCollisionSphereDesc s;
        s.position = readPoint(sphere, "position", s.position);
        s.radius = readFloat(sphere, "radius", s.radius);
        s.mass = readFloat(sphere, "mass", s.mass);
        s.density = readFloat(sphere, "density", s.density);
        d.collision_spheres.push_back(s);
    }
    d.collision_mass = readFloat(tree, "collision_mass", d.collision_mass);
    d.linear_damping = readFloat(tree, "linear_damping", d.linear_damping);
    d.quadratic_damping = readFloat(tree, "quadratic_damping", d.quadratic_damping);
    d.angular_damping = readFloat(tree, "angular_damping", d.angular_damping);
    d.max_angular_velocity = readFloat(tree, "max_angular_velocity", d.max_angular_velocity);
    d.speed_down_force = readFloat(tree, "speed_down_force", d.speed_down_force);
    d.softbody_strength_factor = readFloat(tree, "softbody_strength_factor", d.softbody_strength_factor);
    d.softbody_threshhold_force = readFloat(tree, "softbody_threshhold_force", d.softbody_threshhold_force);
    d.softbody_smooth_force = readFloat(tree, "softbody_smooth_force", d.softbody_smooth_force);
    d.center_of_mass_offset = readPoint(tree, "center_of_mass_offset", d.center_of_mass_offset);
    d.mass_space_inertia_tensor = readPoint(tree, "mass_space_inertia_tensor", d.mass_space_inertia_tensor);
    d.collision_actor_id = tree.getInt("collision_actor_id", d.collision_actor_id);
    d.solver_iteration_count = tree.getInt("solver_iteration_count", d.solver_iteration_count);
    d.collision_model_path = tree.getString("collision_model_path", d.collision_model_path);
    d.collision_model_scale = readFloat(tree, "collision_model_scale", d.collision_model_scale);
    return d;
}

// The driver kind touches nothing but the latency at the end; all the other values depend on the
// tree alone.
VehicleEngineDesc VehicleBase::createEngineDesc(const Settings& tree, const std::string& driverKind) {
    VehicleEngineDesc d;
    d.peak_torque = readFloat(tree, "peak_torque", d.peak_torque);
    d.max_omega = readFloat(tree, "max_omega", d.max_omega);
    d.ackermann_accuracy = readFloat(tree, "ackermann_accuracy", d.ackermann_accuracy);
    d.overdrive_torque_factor = readFloat(tree, "overdrive_torque_factor", d.overdrive_torque_factor);
    d.overdrive_max_omega_factor = readFloat(tree, "overdrive_max_omega_factor", d.overdrive_max_omega_factor);
    d.neutral_engine_torque = readFloat(tree, "neutral_engine_torque", d.neutral_engine_torque);
    d.rpm_to_neutral = readFloat(tree, "rpm_to_neutral", d.rpm_to_neutral);
    d.rpm_from_neutral = readFloat(tree, "rpm_from_neutral", d.rpm_from_neutral);
    d.max_angular_vs_drift_y_0 = readFloat(tree, "max_angular_vs_drift_y_0", d.max_angular_vs_drift_y_0);
    d.max_angular_vs_drift_y_1 = readFloat(tree, "max_angular_vs_drift_y_1", d.max_angular_vs_drift_y_1);
    d.max_angular_vs_drift_x_0 = readFloat(tree, "max_angular_vs_drift_x_0", d.max_angular_vs_drift_x_0);
    d.max_angular_vs_drift_x_1 = readFloat(tree, "max_angular_vs_drift_x_1", d.max_angular_vs_drift_x_1);
    d.damping_rate_full_throttle = readFloat(tree, "damping_rate_full_throttle", d.damping_rate_full_throttle);
    d.damping_rate_zero_throttle_clutch_engaged =
        readFloat(tree, "damping_rate_zero_throttle_clutch_engaged", d.damping_rate_zero_throttle_clutch_engaged);
    d.damping_rate_zero_throttle_clutch_disengaged =
        readFloat(tree, "damping_rate_zero_throttle_clutch_disengaged", d.damping_rate_zero_throttle_clutch_disengaged);

    // Pairs exist only where both lists have an entry; a short y list is a malformed file.
    const std::vector<float> xs = readFloatList(tree, "mTorqueCurve_x", {});
    const std::vector<float> ys = readFloatList(tree, "mTorqueCurve_y", {});
    // Five x values and three y values give three pairs, with keys 0 to 2. A list with a
    // non-finite entry comes back empty from readFloatList, so a single bad number leaves no pairs
    // at all and is reported by the warning below as well.
    const size_t pairs = std::min(xs.size(), ys.size());
    if (xs.size() != ys.size()) {
        LOG_WARNING(Log::PHYSX, "createEngineDesc: the torque curve has " + std::to_string(xs.size()) +
                                    " x values and " + std::to_string(ys.size()) + " y values; " +
                                    std::to_string(pairs) + " pairs are used");
    }
    for (size_t i = 0; i < pairs; ++i) d.torque_curve[static_cast<int32_t>(i)] = std::make_pair(xs[i], ys[i]);

    // Only the low byte is kept, so that the value fits the field: 258 becomes 2 and -1 becomes
    // 255.
    d.differential_type = static_cast<uint8_t>(tree.getInt("differential_type", d.differential_type) & 0xFF);
    d.differential_front_rear_split = readFloat(tree, "differential_front_rear_split", d.differential_front_rear_split);
    d.clutch_strength = readFloat(tree, "clutch_strength", d.clutch_strength);
    d.gear_switch_time = readFloat(tree, "gear_switch_time", d.gear_switch_time);
    d.gear_ratios = readFloatList(tree, "gear_mRatios", d.gear_ratios);
    d.gear_final_ratio = readFloat(tree, "gear_mFinalRatio", d.gear_final_ratio);

    // The shift values live in a subtree of their own; without it the reads below run on an empty
    // tree.
    const Settings box = subTree(tree, "AutoBox");
    d.up_ratio = readFloatList(box, "up_ratio", d.up_ratio);
    d.down_ratio = readFloatList(box, "down_ratio", d.down_ratio);
    d.down_t_ratio = readFloatList(box, "down_t_ratio", d.down_t_ratio);
    d.latency = readFloat(box, "latency", d.latency);
    d.up_speed = readFloatList(box, "up_speed", d.up_speed);
    d.down_speed = readFloatList(box, "down_speed", d.down_speed);
    // The draw is made anew on each load, so two cars built from the same file need not shift at
    // the same moment. A latency of 2 ends up between 1.8 and 2.2; zero or a negative value
    // becomes 0. For a human driver the value from the file stands as it is.
    if (driverKind != HUMAN_DRIVER) {
        d.latency = d.latency > 0.0f ? AudioEngine::randomRange((1.0f - kLatencySpread) * d.latency,
                                                                (1.0f + kLatencySpread) * d.latency)
                                     : 0.0f;
    }
    return d;
}

VehicleControlDesc VehicleBase::createVehicleControlDesc(const Settings& tree) {
    VehicleControlDesc d;
    Settings smoothing;
    // Without this subtree all ten rates keep the initial values of the description.
    if (tree.get("AnalogInputSmoothing", smoothing)) {
        d.rise_rate_accel = readFloat(smoothing, "rise_rate_accel", d.rise_rate_accel);
        d.rise_rate_brake = readFloat(smoothing, "rise_rate_brake", d.rise_rate_brake);
        d.rise_rate_handbrake = readFloat(smoothing, "rise_rate_handbrake", d.rise_rate_handbrake);
        d.rise_rate_steer_left = readFloat(smoothing, "rise_rate_steer_left", d.rise_rate_steer_left);
        d.rise_rate_steer_right = readFloat(smoothing, "rise_rate_steer_right", d.rise_rate_steer_right);
        d.fall_rate_accel = readFloat(smoothing, "fall_rate_accel", d.fall_rate_accel);
        d.fall_rate_brake = readFloat(smoothing, "fall_rate_brake", d.fall_rate_brake);
        d.fall_rate_handbrake = readFloat(smoothing, "fall_rate_handbrake", d.fall_rate_handbrake);
        d.fall_rate_steer_left = readFloat(smoothing, "fall_rate_steer_left", d.fall_rate_steer_left);
        d.fall_rate_steer_right = readFloat(smoothing, "fall_rate_steer_right", d.fall_rate_steer_right);
    }
    Settings table;
    if (tree.get("SteerVsForwardSpeed", table)) {
        const std::vector<float> speeds = readFloatList(table, "speed", {});
        const std::vector<float> steers = readFloatList(table, "steer", {});
        // The table has a fixed size, so it limits the count along with the two lists; without
        // that limit a long list would index past its end. Six speeds and four steers fill at most
        // the first four entries, and the rest keep their initial values. Unlike the torque curve,
        // a difference in length is not logged.
        const size_t n =
            std::min({speeds.size(), steers.size(), static_cast<size_t>(VehicleControlDesc::STEER_TABLE_SIZE)});
        for (size_t i = 0; i < n; ++i) d.steer_vs_forward_speed[i] = std::make_pair(speeds[i], steers[i]);
    }
    return d;
}

// The wheels come back in the order of the numbered list, and a tree without wheel entries gives
// an empty vector.
std::vector<VehicleWheelDesc> VehicleBase::createVehicleWheelDesc(const Settings& tree) {
    std::vector<VehicleWheelDesc> wheels;
    for (const Settings& w : tree.getIndexedSettingsList("wheel")) {
        VehicleWheelDesc d;
        d.steering_enabled = w.getBool("steering_enabled", d.steering_enabled);
        d.braking_enabled = w.getBool("braking_enabled", d.braking_enabled);
        d.handbraking_enabled = w.getBool("handbraking_enabled", d.handbraking_enabled);
        d.motor_enabled = w.getBool("motor_enabled", d.motor_enabled);
        d.max_steer_angle = readFloat(w, "max_steer_angle", d.max_steer_angle);
        d.max_handbrake_torque = readFloat(w, "max_handbrake_torque", d.max_handbrake_torque);
        d.toe_angle = readFloat(w, "toe_angle", d.toe_angle);
        d.steer_torque = readFloat(w, "steer_torque", d.steer_torque);
        d.brake_torque = readFloat(w, "brake_torque", d.brake_torque);
        d.suspension_force_app_offset = readFloat(w, "suspension_force_app_offset", d.suspension_force_app_offset);
        d.tire_force_app_offset = readFloat(w, "tire_force_app_offset", d.tire_force_app_offset);
        d.wheel_side_offset = readFloat(w, "wheel_side_offset", d.wheel_side_offset);
        d.radius = readFloat(w, "radius", d.radius);
        d.spring_max_compression = readFloat(w, "spring_max_compression", d.spring_max_compression);
        d.spring_max_droop = readFloat(w, "spring_max_droop", d.spring_max_droop);
        d.spring_strength = readFloat(w, "spring_strength", d.spring_strength);
        d.spring_damper_rate = readFloat(w, "spring_damper_rate", d.spring_damper_rate);
        d.spring_relative_sprung_mass = readFloat(w, "spring_relative_sprung_mass", d.spring_relative_sprung_mass);
        d.initial_position = readPoint(w, "initial_position", d.initial_position);
        // The default is written out here as straight down, and it also replaces a direction with
        // a non-finite component. The vector is not normalised at this point.
        d.suspension_travel_dir = readPoint(w, "suspension_travel_dir", Point3D(0.0f, -1.0f, 0.0f));
        d.wheel_mass = readFloat(w, "wheel_mass", d.wheel_mass);
        d.wheel_width = readFloat(w, "wheel_width", d.wheel_width);
        d.wheel_damping = readFloat(w, "wheel_damping", d.wheel_damping);
        d.track_width = readFloat(w, "track_width", d.track_width);
        d.track_depth = readFloat(w, "track_depth", d.track_depth);
        d.wheel_col_model_path = w.getString("wheel_col_model_path", d.wheel_col_model_path);
        d.wheel_collision_actor_id = w.getInt("wheel_collision_actor_id", d.wheel_collision_actor_id);
        // One tree is reused for the three models. Each description is built only when its own get
        // succeeds, so a missing model does not pick up the tree read for the one before it.
        Settings model;
        if (w.get("wheel_model", model)) d.wheel_model = createVehicleRenderableDesc(model);
        if (w.get("wheel_model_blurred", model)) d.wheel_model_blurred = createVehicleRenderableDesc(model);
        if (w.get("suspension_model", model)) d.suspension_model = createVehicleRenderableDesc(model);
        d.wheel_track_col_texture_file = w.getString("wheel_track_col_texture_file", d.wheel_track_col_texture_file);
        d.wheel_track_nrm_texture_file = w.getString("wheel_track_nrm_texture_file", d.wheel_track_nrm_texture_file);
        Settings tire;
        // The tyre keys sit in a nested tree but land in the wheel's own description. Without the
        // nested tree those fields keep their initial values.
        if (w.get("tire", tire)) {
            d.base_friction = readFloat(tire, "base_friction", d.base_friction);
            d.base_damping = readFloat(tire, "base_damping", d.base_damping);
            d.offroad_amount = readFloat(tire, "offroad_amount", d.offroad_amount);
            d.tire_camber_stiffness = readFloat(tire, "tire_camber_stiffness", d.tire_camber_stiffness);
            d.lon_stiffness = readFloat(tire, "lon_stiffness", d.lon_stiffness);
            d.slip_friction_slip_0 = readFloat(tire, "slip_friction_slip_0", d.slip_friction_slip_0);
            d.slip_friction_slip_1 = readFloat(tire, "slip_friction_slip_1", d.slip_friction_slip_1);
            d.slip_friction_slip_2 = readFloat(tire, "slip_friction_slip_2", d.slip_friction_slip_2);
            d.slip_friction_friction_0 = readFloat(tire, "slip_friction_friction_0", d.slip_friction_friction_0);
            d.slip_friction_friction_1 = readFloat(tire, "slip_friction_friction_1", d.slip_friction_friction_1);
            d.slip_friction_friction_2 = readFloat(tire, "slip_friction_friction_2", d.slip_friction_friction_2);
            d.lateral_stiff_x = readFloat(tire, "lateral_stiff_x", d.lateral_stiff_x);
            d.lateral_stiff_y = readFloat(tire, "lateral_stiff_y", d.lateral_stiff_y);
        }
        wheels.push_back(d);
    }
    return wheels;
}

// The defaults are given here and not taken from the description: an empty trigger entry becomes a
// nameless sphere with dimension 1 on each axis at the origin.
std::vector<VehicleTriggerDesc> VehicleBase::createVehicleTriggerDesc(const Settings& tree) {
    std::vector<VehicleTriggerDesc> triggers;
    for (const Settings& t : tree.getIndexedSettingsList("trigger")) {
        VehicleTriggerDesc d;
        d.dimension = readPoint(t, "dimension", Point3D(1.0f, 1.0f, 1.0f));
        d.position = readPoint(t, "position", Point3D(0.0f, 0.0f, 0.0f));
        d.is_sphere = t.getBool("is_sphere", true);
        d.name = t.getString("name", "");
        d.collision_group = t.getString("collision_group", "");
        triggers.push_back(d);
    }
    return triggers;
}

// Serves the chassis, both wheel models and the suspension alike. A tree without a lod list gives
// a description with no levels, just the scale.
VehicleRenderableDesc VehicleBase::createVehicleRenderableDesc(const Settings& tree) {
    VehicleRenderableDesc d;
    d.scale = readFloat(tree, "scale", 1.0f);
    const std::vector<Settings> levels = tree.getIndexedSettingsList("lod");
    for (size_t i = 0; i < levels.size(); ++i) {
        const Settings& level = levels[i];
        VehicleRenderableLodDesc lod;
        // Guards the lookups in the default tables, which have three entries. Index 2 defaults to
        // 50 and 600, while index 3 no longer touches the tables and gets 0 and 600.
        const bool early = i < static_cast<size_t>(kDefaultLodLevels);
        lod.near_distance = readFloat(level, "near", early ? kLodNear[i] : kLaterLodNear);
        lod.far_distance = readFloat(level, "far", early ? kLodFar[i] : kLaterLodFar);
        lod.model_paths = readPaths(level, "model_path");
        lod.morph_model_paths = readPaths(level, "morph_model_path");
        d.levels.push_back(lod);
    }
    return d;
}

VehiclePhysicModelDesc VehicleBase::createVehiclePhysicModelDesc(const Settings& tree, const std::string& driverKind) {
    VehiclePhysicModelDesc d;
    const Settings chassis = subTree(tree, "chassis_actor_desc");
    const Settings onAir = subTree(tree, "chassis_onair_actor_desc");
    const Settings bailed = subTree(tree, "chassis_bailed_actor_desc");
    Settings onCollision;
    // Only the collision state falls back to the plain chassis. Missing on-air or bailed subtrees
    // give an actor made of default values, not a copy of the chassis.
    if (!tree.get("chassis_oncollision_actor_desc", onCollision)) onCollision = chassis;
    d.chassis_actor_desc = createVehicleActorDesc(chassis);
    d.chassis_onair_actor_desc = createVehicleActorDesc(onAir);
    d.chassis_bailed_actor_desc = createVehicleActorDesc(bailed);
    d.chassis_oncollision_actor_desc = createVehicleActorDesc(onCollision);
    // These four values come from the same tree as the collision actor. When that subtree is
    // missing, they are therefore looked up in chassis_actor_desc.
    d.collision_timeout = readFloat(onCollision, "timeout", d.collision_timeout);
    d.collision_threshhold = readFloat(onCollision, "collision_threshhold", d.collision_threshhold);
    d.collision_impuls = readPoint(onCollision, "collision_impuls", d.collision_impuls);
    d.collision_counter_impulse = readFloat(onCollision, "collision_counter_impulse", d.collision_counter_impulse);
    d.switch_to_on_air_delay = readFloat(onAir, "switch_to_on_air_delay", d.switch_to_on_air_delay);
    d.engine_desc = createEngineDesc(subTree(tree, "VehicleEngine"), driverKind);
    d.chassis_y_offset = readFloat(tree, "chassis_y_offset", d.chassis_y_offset);
    d.break_power = readFloat(tree, "break_power", d.break_power);
    d.handbreak_power = readFloat(tree, "handbreak_power", d.handbreak_power);
    d.blurred_wheels_switch_speed = readFloat(tree, "blurred_wheels_switch_speed", d.blurred_wheels_switch_speed);
    // A missing chassis_model leaves the default description in place and is not treated as an
    // error here.
    Settings model;
    if (tree.get("chassis_model", model)) d.chassis_model = createVehicleRenderableDesc(model);
    d.chassis_track_texture_file = tree.getString("chassis_track_texture_file", d.chassis_track_texture_file);
    return d;
}

namespace {
// The car colours are on a scale of 0 to 255, not 0 to 1.
const Point3D kWhite(255.0f, 255.0f, 255.0f);
const Point3D kBlack(0.0f, 0.0f, 0.0f);
constexpr int kIdentityWheelPoses = 4;
// The modes are cast from plain numbers, so the compiler does not notice when the enum is
// renumbered; these values have to be kept in step with it by hand.
constexpr MeshParticleResource::MAPActiveMode kAlwaysMode = static_cast<MeshParticleResource::MAPActiveMode>(0);
constexpr MeshParticleResource::MAPActiveMode kIdleMode = static_cast<MeshParticleResource::MAPActiveMode>(2);
constexpr MeshParticleResource::MAPActiveMode kDrivingMode = static_cast<MeshParticleResource::MAPActiveMode>(3);

// "media:/" and the path when the path (with or without that prefix) lies under the media root; else empty.
std::string underMedia(const std::string& path) {
    // The prefix is taken off first so that the containment test sees only the relative part, and
    // it is put back afterwards. "cars/a.xml" and "media:/cars/a.xml" therefore give the same
    // result, while the bare prefix leaves nothing and returns an empty string.
    const std::string prefix = IO_MEDIA_PREFIX;
    const std::string rest = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
    return (!rest.empty() && IOEngine::isContainedRelativeName(rest)) ? prefix + rest : "";
}

// A sound file key: the named file under the media root when it exists, else the default file.
void readSoundFile(const Settings& settings, const std::string& key, const char* fallback, std::string& field) {
    settings.get(key, field);
    std::string path = field.empty() ? "" : underMedia(field);
    // Tells a rejected name from one that was not set: only the first is logged. A well-formed
    // name whose file does not exist falls back to the default without a message here.
    if (!field.empty() && path.empty()) {
        LOG_WARNING(Log::PHYSX, "vehicle sound file \"" + field + "\" is not a path under the media folder");
    }
    IOEngine* io = IOEngine::getInstance();
    // Without an IO engine nothing can be looked up, so the default is taken. The default file
    // itself is not checked for existence; the field always ends up with a prefixed path.
    if (path.empty() || !io || !io->doesFileExist(path)) path = std::string(IO_MEDIA_PREFIX) + fallback;
    field = path;
}

// Mesh particles find their meshes on the vehicle's models through the models' own names and poses.
class M3DMeshFinder : public MeshParticleMeshFinder {
public:
    int findMesh(const M3DInstance& model, const std::string& mesh) const override { return model.getMeshID(mesh); }
    bool meshPose(M3DInstance& model, int mesh, matrix_t& pose) const override {
        // The range is tested while the index is still signed: after the cast below, -1 would turn
        // into a huge unsigned number. On false the caller's pose is left untouched.
        if (mesh < 0 || mesh >= model.getNumMeshes()) return false;
        pose = model.getMeshPose(static_cast<uint32_t>(mesh));
        return true;
    }
};
// Has static storage because the particle class is handed its address, which must stay valid
// beyond any single vehicle.
const M3DMeshFinder kMeshFinder;
}  // namespace

VehicleBase::VehicleBase() = default;

VehicleBase::~VehicleBase() {
    // The chassis' field goes with the car: left registered, it would go on darkening the ground where the
    // car last stood.
    unloadAOFields();
    // Unregistering needs the model, so it comes before the reference is dropped. The manager is
    // looked up again each time, since it may not exist at this point.
    if (VehicleManager* manager = VehicleManager::getInstance(); manager && physic_model_) {
        manager->unregisterVehicle(physic_model_);
    }
    // The shell was given this object as its listener. The link is cut before the reference is
    // released, so that a shell still held elsewhere does not call into a destroyed vehicle.
    if (destructible_compound_) destructible_compound_->setCollisionListener(nullptr);
    destructible_compound_ = nullptr;
    attached_asset_container_ = nullptr;
    physic_model_ = nullptr;
}

// The input functions use physic_model_ without testing it, as does setLinearVelocity. Call them
// only after a physics load and not after removeVehicleModel; the velocity getters and
// setAngularVelocity do cope without a model.
void VehicleBase::setSteerInput(float v) { physic_model_->setSteerInput(v); }
void VehicleBase::setBrakeInput(float v) { physic_model_->setBrakeInput(v); }
void VehicleBase::setHandbrakeInput(float v) { physic_model_->setHandbrakeInput(v); }
void VehicleBase::setMotorInput(float v) { physic_model_->setMotorInput(v); }
void VehicleBase::setMotorOverdrive(float v) { physic_model_->setMotorOverdrive(v); }
float VehicleBase::getSteerInput() const { return physic_model_->getSteerInput(); }
// The foot brake and the handbrake are added and not clamped: 0.7 and 0.5 read as 1.2.
float VehicleBase::getBrakeInput() const { return physic_model_->getBrakeInput() + physic_model_->getHandbrakeInput(); }
float VehicleBase::getMotorInput() const { return physic_model_->getMotorInput(); }

void VehicleBase::setLinearVelocity(const Point3D& v) {
    physic_model_->setLinearVelocity(physx::PxVec3(v.x, v.y, v.z));
}

// Without a model the velocity reads as zero, and so does getLinearSpeed, which is built on it.
Point3D VehicleBase::getLinearVelocity() const {
    return physic_model_ ? physic_model_->getLinearVelocity() : Point3D(0.0f, 0.0f, 0.0f);
}

void VehicleBase::setAngularVelocity(const Point3D& v) {
    if (physic_model_) physic_model_->setAngularVelocity(physx::PxVec3(v.x, v.y, v.z));
}

Point3D VehicleBase::getAngularVelocity() const {
    return physic_model_ ? physic_model_->getAngularVelocity() : Point3D(0.0f, 0.0f, 0.0f);
}

// For a car that has been moved in one jump: without the reset, trails would stretch from the old
// place to the new one.
void VehicleBase::setRepositioned() {
    reset();
    if (particles_attached_) particles_attached_->resetTrails();
}

// True means nothing went wrong, which includes a tree that names no file; in that case an effect
// loaded earlier stays. With a file named, the old effect is dropped first, so a failed load
// leaves no effect at all.
bool VehicleBase::loadParticlesFromSettings(const Settings& settings) {
    const std::string file = settings.getString("idle_particles_", "");
    if (file.empty()) return true;
    particles_attached_ = nullptr;
    const std::string path = underMedia(file);
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (path.empty()) {
        LOG_ERROR(Log::PHYSX, "idle particles \"" + file + "\" are not a file under the media folder");
    } else if (resources) {
        ref_ptr<MeshParticleEffectResource> effect = resources->loadAs<MeshParticleEffectResource>(path, true);
        if (effect) {
            ref_ptr<EntityNodeInstance> made = effect->createInstance(matrix_t(), nullptr, nullptr);
            // The cast is unchecked and relies on this kind of resource making instances of this
            // class.
            particles_attached_ = static_cast<MeshParticleEffectInstance*>(made.get());
            // The finder is shared by all mesh particle effects, so one that is already set is
            // left alone.
            if (!MeshParticleEffectInstance::getMeshFinder()) MeshParticleEffectInstance::setMeshFinder(&kMeshFinder);
        }
    }
    return particles_attached_ != nullptr;
}

void VehicleBase::updateParticles(bool updateMesh, float frameTimeMs) {
    if (!physic_model_ || !particles_attached_ || loaded_m3d_instances_.empty()) return;
    if (updateMesh) particles_attached_->setUpdateMesh();
    // Driving and idle exclude each other through is_idle_, while the always mode stays on. A
    // moving car with a nitro factor of 0.5 has both of them off and shows only the always mode.
    const float nitro = getNitroFactor();
    const bool invisible = physic_model_->isInvisible();
    // The modes of the idle effect: 3 while driving without boost, 2 while idle, 0 always.
    particles_attached_->setModeIntensity(kDrivingMode, (nitro <= 0.0f && !is_idle_) ? 1.0f : 0.0f, 1.0f);
    particles_attached_->setModeIntensity(kIdleMode, is_idle_ ? 1.0f : 0.0f, 1.0f);
    particles_attached_->setModeIntensity(kAlwaysMode, 1.0f, 1.0f);
    const Point3D v = physic_model_->getLinearVelocity();
    // A NaN would spoil the emitter's motion, so on such a frame the emitter keeps the velocity it
    // was given before.
    if (!std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z)) particles_attached_->setEmitterVelocity(v);
    // An invisible car still has its effect advanced; the visibility is merely passed along as a
    // flag.
    particles_attached_->frameMove(loaded_m3d_instances_, true, true, !invisible, frameTimeMs);
}

bool VehicleBase::loadAttachedAssetContainer(const Settings& settings) {
    // Made on the first call and used again by later ones, until removeVehicleModel drops it.
    if (!attached_asset_container_) attached_asset_container_ = new AttachedAssetContainer();
    attached_asset_container_->loadECFGfromSettings(settings);
    attached_asset_container_->onUpdate(nullptr);
    return false;
}

float VehicleBase::getLinearSpeed() const { return getLinearVelocity().mag(); }

void VehicleBase::reset() {
    if (physic_model_) physic_model_->reset();
}

void VehicleBase::setFixedPose(bool fixed) {
    if (physic_model_) physic_model_->setFixedPose(fixed);
}

// Goes through the same steps as the destructor, but the object stays usable: the next physics
// load makes and registers a new model. loaded_m3d_instances_ is not cleared here and holds the
// old models until fillLoadedM3DInstances runs again.
void VehicleBase::removeVehicleModel() {
    unloadAOFields();
    if (VehicleManager* manager = VehicleManager::getInstance(); manager && physic_model_) {
        manager->unregisterVehicle(physic_model_);
    }
    physic_model_ = nullptr;
    if (destructible_compound_) destructible_compound_->setCollisionListener(nullptr);
    destructible_compound_ = nullptr;
    attached_asset_container_ = nullptr;
}

bool VehicleBase::loadFromFile(const std::string& path, const VehicleLoadingConfig& config,
                               const std::string& driverKind) {
    Settings settings;
    // The file and all its includes are read before anything is built, so a failure up to the last
    // include leaves the present vehicle as it was.
    if (!settings.load(path)) return false;
    // The includes are merged in list order, and the first one that is misplaced or unreadable
    // ends the whole load.
    for (const std::string& include : settings.getStringArray("includes")) {
        const std::string file = underMedia(include);
        if (file.empty()) {
            LOG_ERROR(Log::PHYSX, "vehicle file \"" + path + "\": include \"" + include +
                                      "\" is not a path under the media folder");
            return false;
        }
        if (!settings.insertSettingsFromFile(file, true)) return false;
    }
    return loadFromSettings(settings, config, driverKind);
}

bool VehicleBase::loadFromSettings(const Settings& settings, const VehicleLoadingConfig& config,
                                   const std::string& driverKind) {
    if (!loadPhysicFromSettings(settings, config, driverKind)) return false;
    // The result is ignored on purpose of the flow: a vehicle without its idle effect still counts
    // as loaded.
    if (config.load_particles) loadParticlesFromSettings(settings);
    readSoundFile(settings, "vehicle_sound_behavior_xml", DEFAULT_SOUND_BEHAVIOR_XML, vehicle_sound_xml_filename_);
    readSoundFile(settings, "vehicle_audio_settings", DEFAULT_AUDIO_SETTINGS, vehicle_audio_settings_);
    return true;
}

// The first load creates the model and registers it; a reload fills the same object again, so it
// stays registered once and pointers to it remain valid.
bool VehicleBase::loadPhysicFromSettings(const Settings& settings, const VehicleLoadingConfig& config,
                                         const std::string& driverKind) {
    // The field is found through chassis model 0, so it has to be withdrawn before loadFromDesc
    // can put another model there.
    if (physic_model_) {
        // A reload: the field of the old chassis goes with it.
        unloadAOFields();
    } else {
        // The model learns the driver kind only here. On a reload the kind passed in affects just
        // the engine description.
        physic_model_ = new VehiclePhysicModel(driverKind);
        if (VehicleManager* manager = VehicleManager::getInstance()) {
            manager->registerVehicle(physic_model_);
        } else {
            LOG_ERROR(Log::PHYSX, "a vehicle is loaded before the vehicle manager exists; it is not stepped");
        }
    }
    VehiclePhysicModelDesc model = createVehiclePhysicModelDesc(settings, driverKind);
    std::vector<VehicleWheelDesc> wheels = createVehicleWheelDesc(settings);
    std::vector<VehicleTriggerDesc> triggers = createVehicleTriggerDesc(settings);
    VehicleControlDesc control = createVehicleControlDesc(settings);
    // The result is kept and returned at the end, so the callbacks below are set after a failed
    // load too.
    const bool loaded = physic_model_->loadFromDesc(model, wheels, control, triggers, config);
    physic_model_->setContactCallback(this);
    physic_model_->setTriggerCallback(this);
    physic_model_->setModifyContactCallback(this);
    physic_model_->setUpdateCallback(this);
    // Triggers and wheels are hooked up one by one, which has to follow loadFromDesc so that the
    // ones it made are reached.
    for (const std::unique_ptr<VehicleTrigger>& trigger : physic_model_->getTriggers()) {
        if (trigger) trigger->callback = this;
    }
    for (VehicleWheel* wheel : physic_model_->getWheels()) {
        if (wheel) wheel->setContactModifier(this);
    }
    return loaded;
}

bool VehicleBase::loadPhysicCompoundFromSettings(const Settings& settings) {
    // The shell and its link to this listener are made once; a second call reads its settings into
    // the same shell.
    if (!destructible_compound_) {
        destructible_compound_ = new DestructibleCompound();
        destructible_compound_->setCollisionListener(this);
    }
    const bool read = destructible_compound_->createDestrucablePiecesFromSettings(settings, matrix_t());
    // Places the shell once at the identity pose and at rest, with identity wheel poses standing
    // in until real ones are passed. This happens whether or not the read succeeded.
    destructible_compound_->onUpdate(matrix_t(), Point3D(0.0f, 0.0f, 0.0f), std::vector<matrix_t>(kIdentityWheelPoses),
                                     true);
    return read;
}

// The list is rebuilt from nothing and is not kept up to date by itself, so call this again after
// models or attached assets change. Without a physics model it ends up empty, even if there are
// attached assets.
void VehicleBase::fillLoadedM3DInstances() {
    loaded_m3d_instances_.clear();
    if (!physic_model_) return;
    const std::vector<ref_ptr<M3DInstance>>& chassis = physic_model_->getChassisModels();
    loaded_m3d_instances_.insert(loaded_m3d_instances_.end(), chassis.begin(), chassis.end());
    // Suspension first, then the plain wheel; the blurred wheel is a stand-in for the plain one at speed.
    for (const VehicleWheel* wheel : physic_model_->getWheels()) {
        if (!wheel) continue;
        const std::vector<ref_ptr<M3DInstance>>& suspension = wheel->getSuspensionModels();
        loaded_m3d_instances_.insert(loaded_m3d_instances_.end(), suspension.begin(), suspension.end());
        const std::vector<ref_ptr<M3DInstance>>& models = wheel->getWheelModels();
        loaded_m3d_instances_.insert(loaded_m3d_instances_.end(), models.begin(), models.end());
    }
    if (attached_asset_container_) {
        const std::vector<ref_ptr<M3DInstance>> attached = attached_asset_container_->getAllM3DInstances();
        loaded_m3d_instances_.insert(loaded_m3d_instances_.end(), attached.begin(), attached.end());
    }
}

float VehicleBase::getMinAirTimeWheels() const {
    // The longest time a wheel has been off the ground, despite the name.
    float longest = 0.0f;
    // Wheels off the ground for 0, 0.3 and 1.2 give 1.2; a car with no wheels gives 0. The model
    // must be loaded.
    for (const VehicleWheel* wheel : physic_model_->getWheels()) {
        if (wheel) longest = std::max(longest, wheel->time_in_air_);
    }
    return longest;
}

void VehicleBase::readCustomColors(const Settings& settings, Point3D& c1, Point3D& c2, Point3D& c3) {
    // The first colour decides for all three. If it is not set, the others are not even read and
    // everything is white; if it is set, a missing second or third colour becomes black.
    if (!settings.isSet("ChassisColor1")) {
        c1 = c2 = c3 = kWhite;
        return;
    }
    c1 = settings.getPoint3D("ChassisColor1", kWhite);
    c2 = settings.getPoint3D("ChassisColor2", kBlack);
    c3 = settings.getPoint3D("ChassisColor3", kBlack);
}

void VehicleBase::applyCustomColors(const Settings& settings) {
    Point3D c1, c2, c3;
    readCustomColors(settings, c1, c2, c3);
    applyCustomColors(c1, c2, c3);
}

// The colours are handed straight to the parts and not stored here, so a shell or model loaded
// later needs another call. Without a physics model the shell is left uncoloured as well.
void VehicleBase::applyCustomColors(const Point3D& c1, const Point3D& c2, const Point3D& c3) {
    if (!physic_model_) return;
    if (ref_ptr<M3DInstanceEffectContainer> chassis = physic_model_->getChassisModelContainer()) {
        chassis->setColorSettings(c1, c2, c3);
    }
    if (destructible_compound_) destructible_compound_->setCustomColors(c1, c2, c3);
    // The wheels keep their own colours; their suspensions take the car's.
    for (const VehicleWheel* wheel : physic_model_->getWheels()) {
        if (!wheel) continue;
        if (ref_ptr<M3DInstanceEffectContainer> suspension = wheel->getSuspensionContainer()) {
            suspension->setColorSettings(c1, c2, c3);
        }
    }
}

bool VehicleBase::loadAOFields() {
    M3DInstance* chassis = physic_model_ ? physic_model_->getChassisModel(0) : nullptr;
    M3DScene* scene = M3DScene::getInstance();
    if (!chassis || !scene) return false;
    std::vector<ref_ptr<M3DInstance>> shell;
    // The shell's models are collected at this moment, so the shell has to be loaded before this
    // call for its pieces to be passed along.
    if (destructible_compound_) destructible_compound_->getAllM3DInstances(shell);
    const ref_ptr<M3DInstance> field(chassis);
    // Taking the old registration out first lets the function be called repeatedly: the chassis
    // then has one field, with the current shell.
    scene->getAOFScene()->unregisterAOField(field);
    scene->getAOFScene()->registerAOField(field, kAOFieldSamples, kAOFieldScale, kAOFieldBlend, shell);
    return true;
}

// Works only while physic_model_ still holds the chassis that was registered, which is why the
// callers run it before they drop or reload the model. With nothing to remove it still returns
// true.
bool VehicleBase::unloadAOFields() {
    M3DInstance* chassis = physic_model_ ? physic_model_->getChassisModel(0) : nullptr;
    M3DScene* scene = M3DScene::getInstance();
    if (chassis && scene) scene->getAOFScene()->unregisterAOField(ref_ptr<M3DInstance>(chassis));
    return true;
}
