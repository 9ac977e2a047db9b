// The third-person chase view of a car, for the person driving it. Its shape
// follows the car's speed through speed ranges it blends between; the
// car's acceleration stretches it, nitro widens it, the view direction turns
// at a limited rate, hits shake eye and target on damped springs, and the eye
// stays in front of obstacles and above the ground. The speed ranges and the
// fixed views a driver can switch to come from a car's camera settings
// ("SpeedRange[i]" and "FixedCamera[i]").
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "Physic/RaycastManager.h"
#include "Vehicle/VehicleBase.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Tarvisk/cameras/GameCameraSupport.h"

class Settings;

// The values the chase view blends.
struct CameraSettings {
    CameraSettings() = default;
    CameraSettings(float fovValue, float fovAddFromAccl, float distanceValue, float distanceAddFromAccl, float targetUp,
                   float eyeUp)
        : fov(fovValue),
          fov_add_from_accl(fovAddFromAccl),
          distance(distanceValue),
          distance_add_from_accl(distanceAddFromAccl),
          target_up(targetUp),
          eye_up(eyeUp) {}

    float fov = 70.0f;
    float fov_add_from_accl = 0.0f;
    float distance = 5.0f;
    float distance_add_from_accl = 2.0f;
    float speed_vs_forward_lerp = 1.0f;
    float acceleration_smooth = 0.95f;
    float acceleration_cap = 3.0f;
    float acceleration_mult = 1.0f;
    int32_t acceleration_smooth_frames = 0;
    float target_forward = 0.0f;
    float target_up = 1.5f;
    float target_up_from_accl = 0.0f;
    float eye_up = 2.0f;
    float eye_up_from_accl = 0.0f;
    float boost_fov_add = 10.0f;
    float boost_dist_add = 1.0f;
    float boost_fade = 1.0f;
};

// Every field a + (b - a) * t; the frame count adds the truncated difference.
CameraSettings lerpCameraSettings(const CameraSettings& a, const CameraSettings& b, float t);

// One speed band of the chase view: the values it blends to, the seconds
// the blend into it takes, and the speeds it serves (both bounds inclusive).
struct CameraSpeedRange : CameraSettings {
    static constexpr int kMaxAccelerationSmoothFrames = 60;

    CameraSpeedRange() = default;
    CameraSpeedRange(float minSpeed, float maxSpeed, float fadeSeconds, const CameraSettings& settings)
        : CameraSettings(settings), fade(fadeSeconds), min_speed(minSpeed), max_speed(maxSpeed) {}

    float fade = 0.0f;
    float min_speed = 0.0f;
    float max_speed = 0.0f;
};

// A fixed view, in the car's axes.
struct CameraFixed {
    Point3D position{0.0f, 0.0f, 0.0f};
    Point3D view{0.0f, 0.0f, 0.0f};
    float fov = 0.0f;
};

// The numbered list "SpeedRange" replaces the vector's contents. An entry with a value the camera cannot use
// (not finite, a negative distance or speed, a field of view outside 0..180) ends the list there, logged.
bool readCameraSpeedRanges(const Settings& settings, std::vector<CameraSpeedRange>& out);
// The numbered list "FixedCamera" replaces the vector's contents; non-finite entries end the list, logged.
bool readFixedCameras(const Settings& settings, std::vector<CameraFixed>& out);
// The same reader under the name the car's loading has called it by.
inline bool readCameraFixed(const Settings& settings, std::vector<CameraFixed>& out) {
    return readFixedCameras(settings, out);
}

class GenericCarCamera : public AbstractCamera {
public:
    static constexpr int kAccelerationHistory = 60;
    static constexpr float kTurnRate = 7.0f;
    static constexpr float kShakeImpulse = -2.0f;
    // Frames whose yaw jumps further than this take the new direction at once.
    static constexpr float kYawJump = 1.0471976f;

    // The line of sight is cast in `world`'s physics (the world outlives the camera).
    explicit GenericCarCamera(const WorldHost& world = GameHost::running());
    GenericCarCamera(const GenericCarCamera&) = default;

    void OnTrigger(PhysicTrigger&) override {}
    void OnContact(PhysicContact&) override {}
    void FrameMove(const FrameContext& frame) override;
    void Render() override {}
    Point3D getPosition() const override { return eye_; }
    Point3D getTarget() const override { return target_; }
    Point3D getFocalPoint() const override { return target_; }

    void setCar(const ref_ptr<VehicleBase>& car) { car_ = car; }
    // A list the camera's current range index lies outside makes the next frame choose the range afresh.
    void setSpeedRanges(const std::vector<CameraSpeedRange>& ranges) {
        speed_ranges_ = ranges;
        settled_ = false;
    }
    void setFixedCameras(const std::vector<CameraFixed>& cameras) { fixed_cameras_ = cameras; }
    const std::vector<CameraSpeedRange>& getSpeedRanges() const { return speed_ranges_; }
    const std::vector<CameraFixed>& getFixedCameras() const { return fixed_cameras_; }
    void switchToNextFixedCamera();
    int32_t getFixedCameraIndex() const { return fixed_camera_index_; }
    void applyCameraShake(const Point3D& direction);
    void setCameraYRotation(float radians) { yaw_ = radians; }
    void setFixedToForward(float speed);
    Point3D getLinearVelocity() const { return eye_velocity_; }
    const CameraSettings& getCurrentCamSettings() const { return current_settings_; }
    uint32_t getCurrentRangeIndex() const { return current_range_; }
    float getBoostFactor() const { return boost_factor_; }
    const Point3D& getViewDirection() const { return view_direction_; }

    // The steps of a frame, open for tests.
    void updateCameraSettings(float speed, float dt);
    float normalizeAcceleration(float acceleration, float cap, float dt, float smooth, int32_t frames);
    uint32_t getRangeIDFromSpeed(float speed) const;
    Point3D calculateCameraShakePos(float dt);
    Point3D calculateCameraShakeTarget(float dt);
    void setCameraFromFixed(const CameraFixed& fixed);
    // Whether the view direction turns toward the goal at the turn rate this frame. The angle theta between
    // goal and view direction, in degrees, against 7 dt: while 7 dt is below 180, theta / dt > 7 is
    // cos(theta) < cos(7 dt), which needs no arc cosine. Short vectors have the angle 0.
    bool turnsAtTheRate(const Point3D& goal, float dt) {
        if (dt != steps_dt_) setTurnSteps(dt);
        // cos(theta) < limit as dot < limit * lengths, compared squared on each side's sign: no square root.
        const float lengths2 = goal.magsquared() * view_direction_.magsquared();
        if (lengths2 < 0.0001f * 0.0001f || !turn_limit_reachable_) return false;
        const float dot = goal.dot(view_direction_);
        const float limit2 = turn_limit_cos_ * turn_limit_cos_ * lengths2;
        if (turn_limit_cos_ >= 0.0f) return dot < 0.0f || dot * dot < limit2;
        return dot < 0.0f && dot * dot > limit2;
    }

protected:
    ~GenericCarCamera() override;

private:
    const WorldHost* world_;
    // The turn-rate step, its cosine limit and the frame time's reciprocal for a new frame time.
    void setTurnSteps(float dt);
    // The exponent of the acceleration's smoothing for a frame time.
    static float smoothingExponent(float dt);
    // The rows LookAt gives a view along the unit direction `forward` from the eye toward the target.
    struct ViewAxes {
        Point3D sideways, upward, forward;
    };
    static ViewAxes viewAxesAlong(const Point3D& forward);
    // LookAt from the eye toward the target, the axes between them already known.
    void lookAlong(const ViewAxes& axes);

    CameraSettings current_settings_;
    bool range_chosen_ = false;
    // The fade is over and the settings are the current range's.
    bool settled_ = false;
    float fade_left_ = 0.0f;
    float smoothed_acceleration_ = 0.0f;
    float acceleration_history_[kAccelerationHistory] = {};
    int32_t history_index_ = 0;
    std::vector<CameraSpeedRange> speed_ranges_;
    std::vector<CameraFixed> fixed_cameras_;
    uint32_t current_range_ = 0;
    int32_t fixed_camera_index_ = -1;
    ref_ptr<VehicleBase> car_;
    float boost_factor_ = 0.0f;
    float fixed_to_forward_ = 1.0f;
    Point3D target_{0.0f, 0.0f, 0.0f};
    Point3D eye_{0.0f, 0.0f, 0.0f};
    Point3D eye_velocity_{0.0f, 0.0f, 0.0f};
    Point3D follow_direction_{0.0f, 0.0f, 0.0f};
    Point3D previous_velocity_{0.0f, 0.0f, 0.0f};
    Point3D view_direction_{0.0f, 0.0f, 0.0f};
    GameCamera::ShakeSpring eye_shake_{{}, {}, GameCamera::kEyeShakeStiffness};
    GameCamera::ShakeSpring target_shake_{{}, {}, GameCamera::kTargetShakeStiffness};
    float yaw_ = 0.0f;
    float previous_yaw_ = 0.0f;
    GameCamera::CachedPow smoothing_pow_;
    GameCamera::CachedPow eye_damping_pow_;
    GameCamera::CachedPow target_damping_pow_;
    GameCamera::CachedTurn yaw_turn_;
    // For the frame time below: the turn-rate step, and the cosine of the angle (degrees, 7 dt) beyond which
    // the view direction turns at that rate rather than taking its goal at once.
    float steps_dt_ = 0.0f;
    float inverse_dt_ = 0.0f;
    float smoothing_exponent_ = 0.0f;
    // The view's axes of the last sight line.
    ViewAxes axes_{};
    GameCamera::CachedTurn turn_step_;
    float turn_limit_cos_ = 1.0f;
    bool turn_limit_reachable_ = true;
    // The line-of-sight query, the closest hit with its position against static and dynamic objects: one
    // query kept for every frame rather than one made and destroyed each frame.
    RaycastQuery sight_query_;
};
