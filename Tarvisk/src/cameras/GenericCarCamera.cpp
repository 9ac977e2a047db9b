#include "Tarvisk/cameras/GenericCarCamera.h"

#include <algorithm>
#include <cmath>

#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Physic/RaycastManager.h"
#include "Vehicle/VehicleBase.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/gfx/techniques/post/MotionBlurPostEffect.h"
#include "Tarvisk/cameras/GameCameraSupport.h"

namespace {
constexpr float kMaxFov = 180.0f;
// Beyond this no camera distance, height or speed of a car makes sense.
constexpr float kGenericCarCameraLargestValue = 1.0e5f;

// False for a value the camera cannot use; a missing key keeps the default.
bool readValue(const Settings& entry, const char* key, float& value, bool mayBeNegative) {
    if (!entry.isSet(key)) return true;
    float read = 0.0f;
    if (!entry.get(key, read) || !std::isfinite(read) || std::fabs(read) > kGenericCarCameraLargestValue) return false;
    if (!mayBeNegative && read < 0.0f) return false;
    value = read;
    return true;
}

bool readSpeedRange(const Settings& e, CameraSpeedRange& r) {
    bool ok = readValue(e, "fov", r.fov, false) && r.fov <= kMaxFov;
    ok = ok && readValue(e, "fov_add_from_accl", r.fov_add_from_accl, true);
    ok = ok && readValue(e, "distance", r.distance, false);
    ok = ok && readValue(e, "distance_add_from_accl", r.distance_add_from_accl, true);
    ok = ok && readValue(e, "target_up", r.target_up, true);
    ok = ok && readValue(e, "target_up_from_accl", r.target_up_from_accl, true);
    ok = ok && readValue(e, "eye_up", r.eye_up, true);
    ok = ok && readValue(e, "eye_up_from_accl", r.eye_up_from_accl, true);
    ok = ok && readValue(e, "acceleration_smooth", r.acceleration_smooth, false);
    float frames = static_cast<float>(r.acceleration_smooth_frames);
    ok = ok && readValue(e, "acceleration_smooth_frames", frames, false);
    r.acceleration_smooth_frames = std::min(static_cast<int>(frames), CameraSpeedRange::kMaxAccelerationSmoothFrames);
    ok = ok && readValue(e, "acceleration_cap", r.acceleration_cap, false);
    ok = ok && readValue(e, "acceleration_mult", r.acceleration_mult, true);
    ok = ok && readValue(e, "speed_vs_forward_lerp", r.speed_vs_forward_lerp, false);
    ok = ok && readValue(e, "target_forward", r.target_forward, true);
    ok = ok && readValue(e, "boost_fov_add", r.boost_fov_add, true);
    ok = ok && readValue(e, "boost_dist_add", r.boost_dist_add, true);
    ok = ok && readValue(e, "boost_fade", r.boost_fade, false);
    ok = ok && readValue(e, "fade", r.fade, false);
    ok = ok && readValue(e, "min_speed", r.min_speed, false);
    ok = ok && readValue(e, "max_speed", r.max_speed, false);
    return ok;
}
}  // namespace

bool readCameraSpeedRanges(const Settings& settings, std::vector<CameraSpeedRange>& out) {
    out.clear();
    const std::vector<Settings> entries = settings.getIndexedSettingsList("SpeedRange");
    for (size_t i = 0; i < entries.size(); ++i) {
        CameraSpeedRange range;
        if (!readSpeedRange(entries[i], range)) {
            LOG_ERROR(Log::GAMEPLAY, "camera settings: \"SpeedRange[" + std::to_string(i) +
                                         "]\" holds a value a camera cannot use; the list ends before it");
            return false;
        }
        out.push_back(range);
    }
    return true;
}

bool readFixedCameras(const Settings& settings, std::vector<CameraFixed>& out) {
    out.clear();
    const std::vector<Settings> entries = settings.getIndexedSettingsList("FixedCamera");
    for (size_t i = 0; i < entries.size(); ++i) {
        CameraFixed fixed;
        fixed.position = entries[i].getPoint3D("position", fixed.position);
        fixed.view = entries[i].getPoint3D("view", fixed.view);
        const bool ok = readValue(entries[i], "fov", fixed.fov, false) && fixed.fov <= kMaxFov &&
                        !fixed.position.isInvalid() && !fixed.view.isInvalid() &&
                        std::max({std::fabs(fixed.position.x), std::fabs(fixed.position.y),
                                  std::fabs(fixed.position.z)}) <= kGenericCarCameraLargestValue;
        if (!ok) {
            LOG_ERROR(Log::GAMEPLAY, "camera settings: \"FixedCamera[" + std::to_string(i) +
                                         "]\" holds a value a camera cannot use; the list ends before it");
            return false;
        }
        out.push_back(fixed);
    }
    return true;
}

namespace {
constexpr float kRawAccelerationScale = 0.071428575f;  // 1/14: raw acceleration to the normalised one
constexpr float kGenericCarCameraBlendPeriodMs = 30.0f;
constexpr float kFacingCosine = 0.75f;
constexpr float kSightStart = 2.0f;
constexpr float kShortestRay = 0.0001f;
constexpr float kGenericCarCameraGroundRayHeight = 3.0f;
constexpr float kGenericCarCameraGroundRayLength = 10.0f;
constexpr float kGenericCarCameraGroundClearance = 0.2f;
// How far a squared length may stray from 1 for rounding alone.
constexpr float kUnitSlack = 1.0e-4f;
// Looking nearly straight up or down, LookAt's up falls back to +x; so does lookAlong's.
constexpr float kVerticalView = 0.999f;
constexpr float kEyeShakeLongest = 2.0f;
constexpr float kTargetShakeLongestStep = 1.0f / 15.0f;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kGenericCarCameraPi = 3.141592653589793;

CameraSpeedRange builtInRange(float distance, float minSpeed, float maxSpeed) {
    return CameraSpeedRange(minSpeed, maxSpeed, 2.0f, CameraSettings(56.0f, 0.0f, distance, 1.0f, 1.5f, 2.0f));
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

CameraSettings lerpCameraSettings(const CameraSettings& a, const CameraSettings& b, float t) {
    CameraSettings r;
    r.fov = lerp(a.fov, b.fov, t);
    r.fov_add_from_accl = lerp(a.fov_add_from_accl, b.fov_add_from_accl, t);
    r.distance = lerp(a.distance, b.distance, t);
    r.distance_add_from_accl = lerp(a.distance_add_from_accl, b.distance_add_from_accl, t);
    r.speed_vs_forward_lerp = lerp(a.speed_vs_forward_lerp, b.speed_vs_forward_lerp, t);
    r.acceleration_smooth = lerp(a.acceleration_smooth, b.acceleration_smooth, t);
    r.acceleration_cap = lerp(a.acceleration_cap, b.acceleration_cap, t);
    r.acceleration_mult = lerp(a.acceleration_mult, b.acceleration_mult, t);
    r.acceleration_smooth_frames =
        a.acceleration_smooth_frames +
        static_cast<int32_t>(static_cast<float>(b.acceleration_smooth_frames - a.acceleration_smooth_frames) * t);
    r.target_forward = lerp(a.target_forward, b.target_forward, t);
    r.target_up = lerp(a.target_up, b.target_up, t);
    r.target_up_from_accl = lerp(a.target_up_from_accl, b.target_up_from_accl, t);
    r.eye_up = lerp(a.eye_up, b.eye_up, t);
    r.eye_up_from_accl = lerp(a.eye_up_from_accl, b.eye_up_from_accl, t);
    r.boost_fov_add = lerp(a.boost_fov_add, b.boost_fov_add, t);
    r.boost_dist_add = lerp(a.boost_dist_add, b.boost_dist_add, t);
    r.boost_fade = lerp(a.boost_fade, b.boost_fade, t);
    return r;
}

GenericCarCamera::GenericCarCamera(const WorldHost& world)
    : AbstractCamera("GenericCarCamera"),
      world_(&world),
      sight_query_(Point3D(0.0f, 0.0f, 0.0f), Point3D(0.0f, 0.0f, 0.0f), 0.0f, -1, 1, 2, 0) {
    speed_ranges_.push_back(builtInRange(4.6f, 0.0f, 15.0f));
    speed_ranges_.push_back(builtInRange(5.6f, 15.0f, 10000.0f));
}

GenericCarCamera::~GenericCarCamera() = default;

void GenericCarCamera::switchToNextFixedCamera() {
    const int32_t count = static_cast<int32_t>(fixed_cameras_.size());
    if (fixed_camera_index_ == -1 && count > 0) {
        fixed_camera_index_ = 0;
    } else if (fixed_camera_index_ + 1 < count && fixed_camera_index_ >= 0) {
        ++fixed_camera_index_;
    } else {
        fixed_camera_index_ = -1;
    }
}

void GenericCarCamera::applyCameraShake(const Point3D& direction) {
    eye_shake_.kick(direction, kShakeImpulse);
    target_shake_.kick(direction, kShakeImpulse);
}

void GenericCarCamera::setFixedToForward(float speed) {
    fixed_to_forward_ = speed;
    follow_direction_.zero();
}

uint32_t GenericCarCamera::getRangeIDFromSpeed(float speed) const {
    if (speed_ranges_.empty()) return 0;
    for (size_t i = 0; i < speed_ranges_.size(); ++i) {
        if (speed_ranges_[i].min_speed <= speed && speed <= speed_ranges_[i].max_speed) return static_cast<uint32_t>(i);
    }
    return static_cast<uint32_t>(speed_ranges_.size() - 1);
}

void GenericCarCamera::updateCameraSettings(float speed, float dt) {
    if (speed_ranges_.empty()) return;
    if (!range_chosen_ || current_range_ >= speed_ranges_.size() || speed < speed_ranges_[current_range_].min_speed ||
        speed > speed_ranges_[current_range_].max_speed) {
        current_range_ = getRangeIDFromSpeed(speed);
        range_chosen_ = true;
        fade_left_ = speed_ranges_[current_range_].fade;
        settled_ = false;
    }
    fade_left_ -= dt;

    const float nitro = car_ ? car_->getNitroFactor() : 0.0f;
    // A fade of 0 switches the boost at once (the step is infinite and clamped).
    const float fade = current_settings_.boost_fade;
    if (boost_factor_ > nitro) {
        boost_factor_ -= 2.0f * dt / fade;
    } else if (boost_factor_ < nitro) {
        boost_factor_ += dt / fade;
    }
    boost_factor_ = std::clamp(boost_factor_, 0.0f, 1.0f);
    MotionBlurTechnique::blur_strength_[0] = boost_factor_;

    const CameraSettings& goal = speed_ranges_[current_range_];
    if (fade_left_ > 0.0f) {
        current_settings_ = lerpCameraSettings(current_settings_, goal, dt / (fade_left_ + dt));
        settled_ = false;
    } else if (!settled_) {
        // Once the fade is over the settings are the goal's until the range or the list changes.
        current_settings_ = goal;
        settled_ = true;
    }
}

float GenericCarCamera::normalizeAcceleration(float acceleration, float cap, float dt, float smooth, int32_t frames) {
    const float x = std::clamp(acceleration * kRawAccelerationScale, -cap, cap);
    if (frames >= 1) {
        frames = std::min(frames, kAccelerationHistory);
        acceleration_history_[history_index_] = x;
        float sum = 0.0f;
        for (int32_t k = 0; k < frames; ++k)
            sum += acceleration_history_[(history_index_ - k + kAccelerationHistory) % kAccelerationHistory];
        history_index_ = (history_index_ + 1) % kAccelerationHistory;
        return sum / static_cast<float>(frames);
    }
    const float f = smoothing_pow_(smooth, dt == steps_dt_ ? smoothing_exponent_ : smoothingExponent(dt));
    smoothed_acceleration_ = (1.0f - f) * x + f * smoothed_acceleration_;
    return smoothed_acceleration_;
}

Point3D GenericCarCamera::calculateCameraShakePos(float dt) {
    eye_shake_.offset += eye_shake_.velocity * dt;
    if (eye_shake_.offset.magsquared() > kEyeShakeLongest * kEyeShakeLongest)
        eye_shake_.offset = eye_shake_.offset.getNormalized() * kEyeShakeLongest;
    eye_shake_.velocity = (eye_shake_.velocity - eye_shake_.offset * (eye_shake_.stiffness * dt)) *
                          eye_damping_pow_(GameCamera::kShakeDampingBase, 30.0f * dt);
    return eye_shake_.offset;
}

Point3D GenericCarCamera::calculateCameraShakeTarget(float dt) {
    const float h = std::min(dt, kTargetShakeLongestStep);
    return target_shake_.step(h, target_damping_pow_(GameCamera::kShakeDampingBase, 30.0f * h));
}

void GenericCarCamera::setCameraFromFixed(const CameraFixed& fixed) {
    const matrix_t& pose = car_->getActorPose();
    const Point3D side = pose.getSideways(), up = pose.getUpward(), forward = pose.getForward();
    eye_ = pose.getTrans() + forward * fixed.position.z + up * fixed.position.y + side * fixed.position.x;
    target_ = eye_ + forward * fixed.view.z + up * fixed.view.y + side * fixed.view.x;
    LookAt(eye_, target_, up);
}

float GenericCarCamera::smoothingExponent(float dt) {
    return std::min(dt * 1000.0f, GameCamera::kLongestBlendFrameMs) / kGenericCarCameraBlendPeriodMs;
}

void GenericCarCamera::setTurnSteps(float dt) {
    steps_dt_ = dt;
    inverse_dt_ = 1.0f / dt;
    smoothing_exponent_ = smoothingExponent(dt);
    turn_step_.set(kTurnRate * dt);
    const double limit = static_cast<double>(kTurnRate) * dt;
    turn_limit_reachable_ = limit < 180.0;
    turn_limit_cos_ = static_cast<float>(std::cos(limit * kGenericCarCameraPi / 180.0));
}

void GenericCarCamera::FrameMove(const FrameContext& frame) {
    if (!car_ || !car_->getPhysicModel()) return;
    if (fixed_camera_index_ != -1 && fixed_camera_index_ < static_cast<int32_t>(fixed_cameras_.size())) {
        setCameraFromFixed(fixed_cameras_[fixed_camera_index_]);
        return;
    }
    const float dt = frame.time_step_ms * 0.001f;
    // A frame without time moves nothing: no division by it may reach the smoothing.
    if (!(dt > 0.0f)) return;
    if (dt != steps_dt_) setTurnSteps(dt);

    const Point3D v = car_->getLinearVelocity();
    const float speed = v.mag();
    const Point3D travel = speed > 0.0f ? v / speed : Point3D(0.0f, 0.0f, 0.0f);
    const matrix_t& pose = car_->getActorPose();
    // A rigid pose's forward row is a unit already; only another is normalised.
    Point3D forward = pose.getForwardFast();
    if (std::fabs(forward.magsquared() - 1.0f) > kUnitSlack) forward.normalize();

    const float raw = forward.dot(v - previous_velocity_) * inverse_dt_;
    const float acc =
        normalizeAcceleration(raw * current_settings_.acceleration_mult, current_settings_.acceleration_cap, dt,
                              current_settings_.acceleration_smooth, current_settings_.acceleration_smooth_frames);
    previous_velocity_ = v;
    updateCameraSettings(speed, dt);
    const CameraSettings& s = current_settings_;

    Point3D target = pose.getTrans() + forward * s.target_forward;
    Point3D chase;
    if (fixed_to_forward_ > speed) {
        chase = forward;
    } else if (forward.dot(travel) < kFacingCosine) {
        chase = follow_direction_.isZero() ? forward : follow_direction_;
    } else {
        chase = travel + (forward - travel) * s.speed_vs_forward_lerp;
        follow_direction_ = chase;
        fixed_to_forward_ = 0.0f;
    }
    Point3D eye = target - chase * (s.distance + s.distance_add_from_accl * acc);
    eye.y += s.eye_up + s.eye_up_from_accl * acc;
    target.y += s.target_up + s.target_up_from_accl * acc;
    fov_ = s.fov + s.fov_add_from_accl * acc + s.boost_fov_add * boost_factor_;

    yaw_turn_.set(yaw_);
    // A turn by cos 1 and sin 0 gives every component back as it was, so a zero yaw skips it.
    const bool turned = yaw_turn_.sin() != 0.0f || yaw_turn_.cos() != 1.0f;
    const Point3D offset =
        turned ? (eye - target).rotate(Point3D(0.0f, 1.0f, 0.0f), yaw_turn_.cos(), yaw_turn_.sin()) : eye - target;
    // An unchanged yaw turned by 0, which is no jump.
    bool jump = false;
    if (yaw_ != previous_yaw_) {
        const double turned =
            std::fabs(std::fmod(std::fabs(static_cast<double>(yaw_) - previous_yaw_), kTwoPi) - kGenericCarCameraPi);
        jump = kGenericCarCameraPi - turned > kYawJump;
    }
    previous_yaw_ = yaw_;

    const float length = offset.mag();
    const Point3D unit = length > 0.0f ? offset / length : Point3D(0.0f, 0.0f, 0.0f);
    const float wanted = length + s.boost_dist_add * boost_factor_;
    if (view_direction_.isZero()) view_direction_ = unit;
    if (!jump && turnsAtTheRate(unit, dt)) {
        // The axis keeps the length sin(theta): each step moves only part of the way.
        // Scaled by the length's reciprocal rather than divided by it three times: within an ulp of a division.
        const Point3D d = view_direction_.rotate(view_direction_.cross(unit), turn_step_.cos(), turn_step_.sin());
        const float m2 = d.magsquared();
        view_direction_ = m2 == 0.0f ? d : d * (1.0f / std::sqrt(m2));
    } else {
        view_direction_ = unit;
    }

    const Point3D next = target + view_direction_ * wanted;
    eye_velocity_ = (next - eye_) * inverse_dt_;
    // Springs at rest would step to zero and add zero.
    eye_ = eye_shake_.atRest() ? next : next + calculateCameraShakePos(dt);
    if (!target_shake_.atRest()) target += calculateCameraShakeTarget(dt);
    target_ = target;

    // Line of sight: the eye comes in front of what stands between it and the target. Without a shake the eye
    // stands `wanted` along the unit view direction from the target, so the line needs no square root of its own.
    const bool still = eye_shake_.atRest() && target_shake_.atRest();
    Point3D sightUnit(0.0f, 0.0f, 0.0f);
    float sightLength = 0.0f;
    if (still) {
        if (!view_direction_.isZero()) {
            sightLength = std::fabs(wanted);
            sightUnit = wanted < 0.0f ? -view_direction_ : view_direction_;
        }
    } else {
        const Point3D sight = eye_ - target_;
        sightLength = sight.mag();
        if (sightLength > 0.0f) sightUnit = sight / sightLength;
    }
    PhysicEngine* physics = world_->physics();
    RaycastManager* rays = physics != nullptr ? physics->getRaycastManager() : nullptr;
    bool onFace = false;
    if (rays != nullptr && sightLength - kSightStart >= kShortestRay) {
        sight_query_.origin_ = target_ + sightUnit * kSightStart;
        sight_query_.direction_ = sightUnit;
        sight_query_.length_ = sightLength - kSightStart;
        if (rays->doRaycastImmediately(sight_query_) && sight_query_.hit_ && !sight_query_.hit_position_.isZero() &&
            !sight_query_.hit_position_.isInvalid()) {
            eye_ = sight_query_.hit_position_;
            onFace = true;
        }
    }
    // Ground clearance: the first hit straight below a point above the eye.
    Point3D ground;
    bool lifted = false;
    if (physics != nullptr &&
        physics->rayCastClosestShape(
            GameCamera::groundRayStart(eye_, kGenericCarCameraGroundRayHeight, onFace, sightUnit),
            Point3D(0.0f, -1.0f, 0.0f), kGenericCarCameraGroundRayLength, ground) &&
        eye_.y < ground.y + kGenericCarCameraGroundClearance) {
        eye_.y = ground.y + kGenericCarCameraGroundClearance;
        lifted = true;
    }
    // The sight ray puts the eye on what it hits, and a thin ray passes beside a car: the eye stays a sphere's
    // width clear of every other body.
    GameCamera::keepEyeClear(target_, eye_);
    // The ray and the sphere move the eye only along the sight line, so unless the ground lifted it the eye
    // still looks back along that line's unit. A sight line as the last frame's (a car at rest) has its axes
    // already.
    if (!lifted && !sightUnit.isZero()) {
        const Point3D along = -sightUnit;
        if (!along.compare(axes_.forward)) axes_ = viewAxesAlong(along);
        lookAlong(axes_);
        return;
    }
    // A lifted eye, or one without a sight line, looks along its own line: the axes LookAt gives, without its normalising again of rows that are
    // units already (an ulp).
    const Point3D toTarget = target_ - eye_;
    const float m2 = toTarget.magsquared();
    if (m2 == 0.0f) return;
    axes_ = viewAxesAlong(toTarget * (1.0f / std::sqrt(m2)));
    lookAlong(axes_);
}

GenericCarCamera::ViewAxes GenericCarCamera::viewAxesAlong(const Point3D& d) {
    ViewAxes axes;
    axes.forward = d;
    const Point3D up = std::fabs(d.y) > kVerticalView ? Point3D(1.0f, 0.0f, 0.0f) : Point3D(0.0f, 1.0f, 0.0f);
    const Point3D across = d.cross(up);
    const float m2 = across.magsquared();
    axes.sideways = m2 == 0.0f ? across : across * (1.0f / std::sqrt(m2));
    axes.upward = axes.sideways.cross(d);
    return axes;
}

void GenericCarCamera::lookAlong(const ViewAxes& axes) {
    // An eye on its target keeps the pose, as LookAt does.
    if ((target_ - eye_).magsquared() == 0.0f) return;
    camera_matrix_.identity();
    camera_matrix_.setSideways(axes.sideways);
    camera_matrix_.setUpward(axes.upward);
    camera_matrix_.setForward(-axes.forward);
    camera_matrix_.setTrans(eye_);
}
