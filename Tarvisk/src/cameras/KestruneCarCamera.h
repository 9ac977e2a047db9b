// A second chase camera for a car, offered to tools: an orbit with the right
// stick, a steering-dependent sideways shift, a speed-stepped field of view,
// random shake after hits and on the suspension, a nitro jitter, and a killer
// view that turns to the car's killer and drives the kill-cam overlay. The
// game's own flow uses the chase view instead.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Graphics/cameras/AbstractCamera.h"

class KillCamHUD;
class VehicleBase;

class KestruneCarCamera : public AbstractCamera {
public:
    // CAM_RESET is not left automatically: FrameMove restarts the chase offset and holds the eye
    // raise at zero every frame until setMode or a reset selects CAM_FOLLOW.
    enum CamMode : int32_t { CAM_FOLLOW = 0, CAM_RESET = 1 };

    static constexpr float kFocalArea = 8.0f;
    static constexpr float kBaseFov = 60.0f;
    static constexpr float kFovStep = 5.0f;
    // Limits the lens before the nitro widening and kFovFactor, so it is not the largest angle in
    // the final view.
    static constexpr float kMaxFov = 75.0f;
    static constexpr float kNitroFov = 7.5f;
    static constexpr float kFovFactor = 0.7f;
    static constexpr float kTargetHeight = 1.1f;
    static constexpr float kEyeRaise = 1.0f;
    static constexpr float kTargetLift = 0.1f;
    static constexpr float kTargetLead = 0.5f;
    static constexpr float kBaseDistance = 4.6f;
    // Distance gained per unit of speed, up to the limit in distanceGoal.
    static constexpr float kDistancePerSpeed = 0.011f;
    static constexpr float kChaseSmoothTime = 400.0f;
    // FrameMove negates this factor, so -1 shifts the target along the car's positive sideways
    // axis for positive steering.
    static constexpr float kSteeringShiftFactor = -1.0f;

    KestruneCarCamera();

    void OnTrigger(PhysicTrigger&) override {}
    void OnContact(PhysicContact&) override {}
    void FrameMove(const FrameContext& frame) override;
    void Render() override {}
    Point3D getFocalPoint() const override { return target_; }
    // Position and target are those of the chase view, even while the killer view is shown.
    Point3D getPosition() const override { return eye_; }
    Point3D getTarget() const override { return target_; }

    // Resets all motion state before taking the car, so health, nitro and mode have to be set
    // again afterwards.
    void setInitialPosition(const ref_ptr<VehicleBase>& car, int unused);
    void resetValues();
    void setLeftStickXY(float x, float y);
    void setRightStickXY(float x, float y);
    void setKillerCam(bool on, const Point3D& killerPosition, const std::string& killerName);
    // Only a value of exactly zero selects the wrecked behaviour, and a reset also stores zero.
    void setCarHealth(float health) { car_health_ = health; }
    void setMode(CamMode mode) { mode_ = mode; }
    CamMode getMode() const { return mode_; }
    // FrameMove rewrites nitro_ from the enabled flag, so the flag decides the jitter.
    void setNitro(float nitro) { nitro_ = nitro; }
    void setNitroEnabled(bool on) { nitro_enabled_ = on; }
    // Holds one pending value; a later call replaces it even if the earlier one was never taken
    // up.
    void setSuspensionShake(float amount) { suspension_shake_input_ = amount; }
    void setKeepCameraAboveAllObjects(bool on) { keep_above_ = on; }
    bool getKeepCameraAboveAllObjects() const { return keep_above_; }
    // Read when the killer camera is switched on, so a change does not affect a running timer.
    // Zero or less shows the killer view without delay.
    void setKillCamTimerResetTime(float seconds) { killer_cam_timer_reset_ = seconds; }
    void blockStickControl(bool blocked) { stick_blocked_ = blocked; }
    const Point3D& getImpactModifier() const { return impact_modifier_; }
    void switchCamera() {}
    void setup_initial() {}
    const ref_ptr<KillCamHUD>& getKillCamOverlay() const { return overlay_; }
    float getDistance() const { return distance_; }
    float getShakeTimeLeft() const { return shake_time_left_; }
    // The three draws of one step of the shared shake generator.
    static void random3(float r[3]);

protected:
    ~KestruneCarCamera() override;

private:
    float stick_left_plus_ = 0.0f;
    float stick_left_minus_ = 0.0f;
    float car_health_ = 0.0f;
    // Raw stick input; FrameMove eases the smoothed pair toward it, and a reset clears both.
    float right_x_ = 0.0f;
    float right_y_ = 0.0f;
    // Offset from the car to the look-at point, smoothed so that pitching of the car reaches the
    // view gently.
    Point3D target_offset_{0.0f, kTargetHeight, 0.0f};
    Point3D target_offset_velocity_{0.0f, 0.0f, 0.0f};
    Point3D nitro_jitter_{0.0f, 0.0f, 0.0f};
    Point3D impact_modifier_{0.0f, 0.0f, 0.0f};
    Point3D impact_velocity_{0.0f, 0.0f, 0.0f};
    float suspension_shake_input_ = 0.0f;
    float shake_amplitude_ = 0.0f;
    float spare_ = 0.0f;
    // Milliseconds left of the shake; divided by shake_duration_ it gives the fading strength.
    // Both are zero when no shake runs.
    float shake_time_left_ = 0.0f;
    float shake_duration_ = 0.0f;
    CamMode mode_ = CAM_FOLLOW;
    bool stick_blocked_ = false;
    float nitro_ = 0.0f;
    float distance_ = 0.0f;
    float distance_velocity_ = 0.0f;
    float eye_raise_ = kEyeRaise;
    float eye_raise_velocity_ = 0.0f;
    // The smoothed angle handed to setFOV, which serves as the start of the next frame's
    // smoothing.
    float fov_goal_ = 50.0f;
    float fov_velocity_ = 0.0f;
    float smoothed_right_x_ = 0.0f;
    float smoothed_right_y_ = 0.0f;
    float smoothed_right_x_velocity_ = 0.0f;
    float smoothed_right_y_velocity_ = 0.0f;
    Point3D eye_{1.0f, 1.0f, 1.0f};
    Point3D target_{0.0f, 0.0f, 0.0f};
    Point3D sideways_shift_{0.0f, 0.0f, 0.0f};
    Point3D sideways_shift_velocity_{0.0f, 0.0f, 0.0f};
    // Points from the eye toward the target base, hence it is subtracted to place the eye behind
    // the car.
    Point3D chase_offset_{1.0f, 1.0f, 1.0f};
    Point3D chase_offset_velocity_{0.0f, 0.0f, 0.0f};
    float time_since_reset_ = 0.0f;
    ref_ptr<VehicleBase> car_;
    bool keep_above_ = true;
    bool killer_cam_active_ = false;
    Point3D killer_position_{0.0f, 0.0f, 0.0f};
    // Seconds until the killer view; zero or below lets it show once the killer camera is active.
    float killer_cam_timer_ = 0.0f;
    float killer_cam_timer_reset_ = -1.0f;
    bool nitro_enabled_ = false;
    // Created when the killer camera is first switched on and reused from then on.
    ref_ptr<KillCamHUD> overlay_;
};
