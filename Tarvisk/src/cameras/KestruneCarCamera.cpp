/*
 * Builds a smoothed chase view of a car from its velocity, steering, air time and the right stick.
 * setInitialPosition must supply a car before FrameMove does anything; the setters only store
 * input that the next frame reads. FrameMove first eases distance and offsets, then orbits, shakes
 * and clears the eye, and last sets the pose, the lens and the shake timers. Most of the state
 * therefore carries over from frame to frame, and the shake started at the end of one frame shows
 * in the next. Frame times and smoothing times are in milliseconds, the killer timer in seconds.
 */
#include "Tarvisk/cameras/KestruneCarCamera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleBase.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/cameras/ObstacleClearance.h"
#include "Graphics/cameras/SmoothDamp.h"
#include "Tarvisk/cameras/GameCameraSupport.h"
#include "Tarvisk/hud/KillCamHUD.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kStandingSpeedSquared = 10.0f;
constexpr float kLeadLength = 1.25f;
constexpr float kTravelTilt = 0.6f;
constexpr float kLongestDistanceGain = 0.5f;
constexpr float kDistanceSmoothTime = 300.0f;
constexpr float kRaiseSmoothTime = 2000.0f;
constexpr float kTargetSmoothTime = 2000.0f;
constexpr float kShiftSmoothTime = 2000.0f;
constexpr float kStickSmoothTime = 1750.0f;
constexpr float kImpactSmoothTime = 300.0f;
constexpr float kStickDeadZone = 0.1f;
constexpr float kOrbitShare = 0.35f;
constexpr float kLongAirMs = 500.0f;
constexpr float kFovAirMs = 300.0f;
constexpr float kJitterKeptPer30Ms = 0.9f;
constexpr float kJitterRange = 0.05f;
constexpr float kClearanceMargin = 0.5f;
constexpr float kKillerDistance = 10.0f;
constexpr float kWreckedFovFactor = 0.8f;
constexpr float kShakeFovDrop = 20.0f;
constexpr float kAirFovRise = 15.0f;
constexpr float kSettleMs = 2000.0f;
constexpr float kFovSmoothNitro = 500.0f;
constexpr float kFovSmooth = 1500.0f;
constexpr float kFovSpeeds[] = {8.0f, 16.0f, 24.0f, 32.0f, 48.0f, 60.0f};
const Point3D kUp(0.0f, 1.0f, 0.0f);

// Grows with speed from 4.6 up to 5.1: a speed of 20 gives 4.6 + 0.22 = 4.82, while 60 would add
// 0.66 and is held at 0.5.
float distanceGoal(const Point3D& velocity) {
    return KestruneCarCamera::kBaseDistance +
           std::min(velocity.mag() * KestruneCarCamera::kDistancePerSpeed, kLongestDistanceGain);
}

// The travel direction, the car's forward axis while it nearly stands, kept from pointing steeply.
Point3D travelDirection(const Point3D& velocity, const Point3D& forward) {
    // Below a speed of about 3.2 (squared 10) the velocity is too small to give a steady
    // direction, so the car's axis stands in. The tilt is clamped after normalizing and the length
    // is not restored: a straight fall yields (0, -0.6, 0).
    Point3D v = velocity.magsquared() < kStandingSpeedSquared ? forward : velocity;
    v.normalize();
    v.y = std::clamp(v.y, -kTravelTilt, kTravelTilt);
    return v;
}
}  // namespace

KestruneCarCamera::KestruneCarCamera() : AbstractCamera("KestruneCarCamera") {
    camera_matrix_.identity();
    keep_above_ = true;
    killer_cam_timer_reset_ = -1.0f;
    resetValues();
}

KestruneCarCamera::~KestruneCarCamera() = default;

void KestruneCarCamera::random3(float r[3]) {
    for (int i = 0; i < 3; ++i) r[i] = GameCamera::random(0.0f, 1.0f);
}

// Clears the motion and input state but keeps the car, the overlay, keep_above_ and the killer
// timer's start value, so those settings survive a change of car.
void KestruneCarCamera::resetValues() {
    stick_left_plus_ = stick_left_minus_ = car_health_ = right_x_ = right_y_ = 0.0f;
    target_offset_ = Point3D(0.0f, kTargetHeight, 0.0f);
    target_offset_velocity_.zero();
    nitro_jitter_.zero();
    impact_modifier_.zero();
    impact_velocity_.zero();
    suspension_shake_input_ = shake_amplitude_ = spare_ = shake_time_left_ = shake_duration_ = 0.0f;
    mode_ = CAM_FOLLOW;
    stick_blocked_ = false;
    nitro_ = distance_ = distance_velocity_ = 0.0f;
    eye_raise_ = kEyeRaise;
    eye_raise_velocity_ = 0.0f;
    fov_goal_ = 50.0f;
    fov_velocity_ = 0.0f;
    smoothed_right_x_ = smoothed_right_y_ = smoothed_right_x_velocity_ = smoothed_right_y_velocity_ = 0.0f;
    eye_ = Point3D(1.0f, 1.0f, 1.0f);
    target_.zero();
    sideways_shift_.zero();
    sideways_shift_velocity_.zero();
    chase_offset_ = Point3D(1.0f, 1.0f, 1.0f);
    chase_offset_velocity_.zero();
    time_since_reset_ = 0.0f;
    killer_cam_active_ = false;
    killer_cam_timer_ = 0.0f;
    nitro_enabled_ = false;
}

void KestruneCarCamera::setInitialPosition(const ref_ptr<VehicleBase>& car, int) {
    resetValues();
    car_ = car;
    if (!car_ || !car_->getPhysicModel()) return;
    mode_ = CAM_FOLLOW;
    const Point3D v = car_->getLinearVelocity();
    const Point3D lead = travelDirection(v, car_->getActorPose().getForward());
    // distance_ was just reset to zero, so this single smoothing step only starts it toward the
    // goal; FrameMove continues from the same velocity.
    smoothDampFloat(distance_, distanceGoal(v), distance_velocity_, kDistanceSmoothTime, GameCamera::frameTimeMs());
    chase_offset_ = lead * distance_;
}

void KestruneCarCamera::setLeftStickXY(float x, float) {
    // Splits the stick into two non-negative halves: x = -0.4 gives plus 0 and minus 0.4, and
    // anything inside the dead zone gives 0 in both.
    stick_left_plus_ = x >= kStickDeadZone ? x : 0.0f;
    stick_left_minus_ = x <= -kStickDeadZone ? -x : 0.0f;
    if (car_ && car_->getPhysicModel() && car_->getMinAirTimeWheels() > kLongAirMs)
        stick_left_plus_ = stick_left_minus_ = 0.0f;
}

void KestruneCarCamera::setRightStickXY(float x, float y) {
    right_x_ = x;
    right_y_ = isInvertedYAxis() ? -y : y;
}

void KestruneCarCamera::setKillerCam(bool on, const Point3D& killerPosition, const std::string& killerName) {
    // Repeating the current state changes nothing, so a second call with true neither restarts the
    // timer nor moves the killer position.
    if (on == killer_cam_active_) return;
    killer_cam_active_ = on;
    if (on) {
        killer_cam_timer_ = killer_cam_timer_reset_;
        killer_position_ = killerPosition;
        if (!overlay_) overlay_ = new KillCamHUD(GetViewportID());
        overlay_->setKillCam(killerName);
        overlay_->setWreckedCam(true);
    } else {
        killer_cam_timer_ = -1.0f;
        if (overlay_) {
            overlay_->setWreckedCam(false);
            overlay_->toggleKillCam(false);
        }
    }
}

void KestruneCarCamera::FrameMove(const FrameContext& frame) {
    if (!car_ || !car_->getPhysicModel()) return;
    GameEngine* engine = GameEngine::getGameEngine();
    PhysicEngine* physics = engine != nullptr ? engine->getPhysicEngine() : nullptr;
    if (physics != nullptr && physics->isPaused()) return;
    const float dt = frame.time_step_ms;
    time_since_reset_ += dt;

    const matrix_t& pose = car_->getRenderPose();
    const Point3D forward = pose.getForward();
    const Point3D p = pose.getTrans();
    Point3D flatSide = pose.getSideways();
    flatSide.y = 0.0f;
    flatSide.normalize();
    const float airTime = car_->getMinAirTimeWheels();

    // Distance, eye raise and chase offset follow the car's travel.
    const Point3D v = car_->getLinearVelocity();
    const Point3D lead = travelDirection(v, forward) * kLeadLength;
    // Wrecked means a health of exactly zero. It doubles the distance goal, widens the orbit and
    // narrows the lens further down.
    const bool wrecked = car_health_ == 0.0f;
    smoothDampFloat(distance_, distanceGoal(v) * (wrecked ? 2.0f : 1.0f), distance_velocity_, kDistanceSmoothTime, dt);
    // Uses the stick values smoothed in the previous frame, as this frame's smoothing comes later.
    // While the stick is deflected the eye's extra height fades out.
    const float stickLength = std::sqrt(smoothed_right_x_ * smoothed_right_x_ + smoothed_right_y_ * smoothed_right_y_);
    smoothDampFloat(eye_raise_, stickLength > 0.01f ? 0.0f : kEyeRaise, eye_raise_velocity_, kRaiseSmoothTime, dt);
    if (mode_ == CAM_RESET) eye_raise_ = 0.0f;
    smoothDampPoint3D(chase_offset_, lead * distance_, chase_offset_velocity_, kChaseSmoothTime, dt);
    smoothDampPoint3D(
        target_offset_,
        Point3D(kTargetLead * forward.x, kTargetHeight + kTargetLead * forward.y, kTargetLead * forward.z),
        target_offset_velocity_, kTargetSmoothTime, dt);
    Point3D base = p + target_offset_;
    Point3D eye = base - chase_offset_ + Point3D(0.0f, eye_raise_, 0.0f);

    // Steering shifts the view sideways.
    const float steer = airTime > kLongAirMs ? 0.0f : car_->getSteerInput();
    // The square root makes small steering count for more: steer 0.25 gives a shift of 0.5, steer
    // 1 gives 1. The dead zone avoids a jump around the centre.
    const float shift = std::fabs(steer) < kStickDeadZone
                            ? 0.0f
                            : -kSteeringShiftFactor * (steer < 0.0f ? -1.0f : 1.0f) * std::sqrt(std::fabs(steer));
    smoothDampPoint3D(sideways_shift_, flatSide * shift, sideways_shift_velocity_, kShiftSmoothTime, dt);
    // The eye was computed above from the unshifted base, so only the target moves and the view
    // turns instead of sliding.
    base += sideways_shift_ * 2.0f;
    // The eye of this frame is already fixed, so the restarted offset counts from the next frame.
    // As the offset is subtracted from the base, -forward starts the eye ahead of the car.
    if (mode_ == CAM_RESET) {
        chase_offset_ = -forward;
        chase_offset_velocity_.zero();
    }

    // The right stick orbits the view.
    smoothDampFloat(smoothed_right_x_, right_x_, smoothed_right_x_velocity_, kStickSmoothTime, dt);
    smoothDampFloat(smoothed_right_y_, right_y_, smoothed_right_y_velocity_, kStickSmoothTime, dt);
    const float h = smoothed_right_y_;
    // A negative value swings the target about the eye, a positive one the eye about the target.
    // Full deflection is 0.35 of a half turn, 63 degrees.
    if (h < 0.0f) {
        base = base.rotate(flatSide, eye, h * kPi * kOrbitShare);
    } else if (h > 0.0f) {
        eye = eye.rotate(flatSide, base, h * kPi * kOrbitShare);
    }
    // Turns the eye alone about the vertical through the car: up to 90 degrees either way, or 180
    // when wrecked, which allows a full circle.
    eye_ = p + (eye - p).rotate(kUp, smoothed_right_x_ * kPi * (wrecked ? -1.0f : -0.5f));
    target_ = base;

    // Impact shake and nitro jitter, in the axes the previous frame left.
    const Point3D camUp = camera_matrix_.getUpward();
    const Point3D camForward = camera_matrix_.getForward();
    const Point3D camSide = camera_matrix_.getSideways();
    Point3D goal(0.0f, 0.0f, 0.0f);
    if (shake_time_left_ > 0.0f) {
        float r[3];
        random3(r);
        // Fades the shake linearly: with 250 of 500 ms left the share is 0.5. The goal drops to
        // zero afterwards, and the damping below eases the offset out.
        const float share = shake_duration_ > 0.0f ? shake_time_left_ / shake_duration_ : 0.0f;
        const float a = shake_amplitude_;
        goal = Point3D(share * a * (0.02f * r[0] - 0.01f), share * (a * (r[1] - 0.5f) - 0.5f),
                       share * a * (0.02f * r[2] - 0.01f));
    }
    smoothDampPoint3D(impact_modifier_, goal, impact_velocity_, kImpactSmoothTime, dt);
    const Point3D& m = impact_modifier_;
    target_ += camUp * m.y + camForward * m.x + camSide * m.y;
    eye_ += (camUp * m.z + camForward * m.y + camSide * m.x) * 0.3f;

    nitro_ = nitro_enabled_ ? 1.0f : 0.0f;
    float r[3];
    random3(r);
    const Point3D jitterGoal =
        Point3D(r[0] * 2.0f - 1.0f, r[1] * 2.0f - 1.0f, r[2] * 2.0f - 1.0f) * (kJitterRange * nitro_);
    // Raising the factor to dt / 30 makes the decay independent of the frame rate: 30 ms keeps 0.9
    // of the old jitter, two frames of 15 ms keep about 0.949 each, again 0.9 together.
    const float kept = std::pow(kJitterKeptPer30Ms, std::min(dt, GameCamera::kLongestBlendFrameMs) / 30.0f);
    nitro_jitter_ = nitro_jitter_ * kept + jitterGoal * (1.0f - kept);
    target_ += camUp * nitro_jitter_.y + camForward * nitro_jitter_.x + camSide * nitro_jitter_.y;

    // Never nearer than the distance; clear of the scenery.
    const Point3D away = eye_ - target_;
    // Pushes a too close eye out along its own line of sight; a farther one stays. The zero test
    // protects the normalization. Obstacle clearance follows so that it can still correct the
    // pushed eye.
    if (distance_ > away.mag() && !away.isZero()) eye_ = target_ + away.getNormalized() * distance_;
    if (keep_above_) {
        float ground = FLT_MIN;
        GameCamera::terrainHeight(target_.x, target_.z, ground);
        if (target_.y > ground - kClearanceMargin) pushCameraClearOfObstacles(eye_, kClearanceMargin);
    }
    // Does not accumulate, because target_ is rebuilt from the car's position every frame.
    target_.y += kTargetLift;

    // The killer view, after the wrecked overlay's time.
    if (killer_cam_active_ && killer_cam_timer_ <= 0.0f) {
        // Places the view 10 from the killer on the side where the chase eye is. eye_ and target_
        // keep the chase values, so the getters do not report this view.
        Point3D fromKiller = eye_ - killer_position_;
        fromKiller.normalize();
        LookAt(killer_position_ + fromKiller * kKillerDistance, killer_position_, kUp);
    } else {
        if (killer_cam_timer_ > 0.0f) {
            killer_cam_timer_ -= dt / 1000.0f;
            // The frame in which the timer runs out still shows the chase view; only the overlay
            // switches now, and the killer view starts with the next frame.
            if (killer_cam_timer_ <= 0.0f && overlay_) {
                overlay_->setWreckedCam(false);
                overlay_->toggleKillCam(true);
            }
        }
        LookAt(eye_, target_, kUp);
    }

    // The lens steps with the speed, drops after hits and widens in the air.
    const float speed = v.mag();
    float fov = kBaseFov;
    // Every threshold passed adds 5 degrees: speed 20 passes 8 and 16 and gives 70. Steps beyond
    // the cap still matter, as they offset the shake drop that is subtracted before it.
    for (float step : kFovSpeeds)
        if (speed > step) fov += kFovStep;
    fov -= kShakeFovDrop * std::min(shake_time_left_ / 1000.0f, 1.0f);
    // Rises from 300 ms in the air and is full at 600: 450 ms adds 150 * 15 / 300 = 7.5 degrees.
    if (airTime > kFovAirMs) fov += std::min(airTime - kFovAirMs, kFovAirMs) * kAirFovRise / kFovAirMs;
    fov = std::min(fov, kMaxFov);
    // Added after the cap, so nitro still widens a lens at its limit: (75 + 7.5) * 0.7 = 57.75
    // instead of 52.5.
    if (nitro_enabled_) fov += kNitroFov;
    fov *= kFovFactor;
    if (wrecked) fov *= kWreckedFovFactor;
    smoothDampFloat(fov_goal_, fov, fov_velocity_, nitro_enabled_ ? kFovSmoothNitro : kFovSmooth, dt);
    setFOV(fov_goal_);
    focal_area_ = kFocalArea;

    // Suspension shake.
    if (suspension_shake_input_ > shake_amplitude_) {
        shake_amplitude_ = suspension_shake_input_;
        suspension_shake_input_ = 0.0f;
        shake_time_left_ = shake_duration_ = shake_amplitude_ * 1000.0f;
    }
    // Runs after the input is taken, so a shake accepted in the air or in the first two seconds
    // after a reset is discarded, not postponed.
    if (time_since_reset_ < kSettleMs || airTime > 0.0f) {
        shake_amplitude_ = shake_time_left_ = shake_duration_ = 0.0f;
    } else if (shake_time_left_ > 0.0f) {
        shake_time_left_ -= dt;
        if (shake_time_left_ <= 0.0f) shake_amplitude_ = shake_time_left_ = shake_duration_ = 0.0f;
    }
}
