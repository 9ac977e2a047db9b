// The shooter's camera: it sits at the camera pose of the turret the shooter
// occupies, looks along the turret's aim, zooms by narrowing its field of
// view and shakes with two damped springs after hits.
#pragma once

#include "Graphics/cameras/AbstractCamera.h"
#include "Tarvisk/cameras/GameCameraSupport.h"

class Turret;

class HWTurretCamera : public AbstractCamera {
public:
    static constexpr float kBaseFov = 40.0f;
    static constexpr float kZoomRange = 35.0f;
    static constexpr float kNear = 0.67f;
    static constexpr float kShakeImpulse = -5.0f;
    static constexpr float kLookDistance = 10.0f;

    HWTurretCamera();
    HWTurretCamera(const HWTurretCamera&) = default;

    void OnTrigger(PhysicTrigger&) override {}
    void OnContact(PhysicContact&) override {}
    void FrameMove(const FrameContext& frame) override;
    void Render() override {}
    Point3D getFocalPoint() const override;
    bool getShadowCorrection(const Point3D&, const Point3D&, ShadowmapSyncEntry&) const override { return false; }

    // The turret is not owned.
    void setTarget(Turret* turret);
    Turret* getTurret() const { return turret_; }
    // z from 0 (none) to 1 (full zoom).
    void setZoom(float z) { setFOV(base_fov_ - zoom_range_ * z); }
    void resetZoom() { setFOV(base_fov_); }
    float getBaseFov() const { return base_fov_; }
    float getZoomRange() const { return zoom_range_; }
    void applyCameraShake(const Point3D& direction);
    Point3D calculateCameraShakePos(float dt) { return eye_shake_.step(dt); }
    Point3D calculateCameraShakeTarget(float dt) { return target_shake_.step(dt); }
    // These leave the view as it is.
    void Initialize(AbstractCamera*, const Point3D&, const Point3D&) {}
    void InitIntroZoom() {}
    void StopIntroZoom() {}

protected:
    ~HWTurretCamera() override = default;

private:
    Turret* turret_ = nullptr;
    float zoom_range_ = kZoomRange;
    float base_fov_ = kBaseFov;
    GameCamera::ShakeSpring eye_shake_{{}, {}, GameCamera::kEyeShakeStiffness};
    GameCamera::ShakeSpring target_shake_{{}, {}, GameCamera::kTargetShakeStiffness};
};
