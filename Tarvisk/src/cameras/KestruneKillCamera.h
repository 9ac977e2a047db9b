// The view after the player's car is wrecked: the car view takes over the
// chase camera's eye, speed and lens and lets the eye drift to a stop while
// it keeps the wreck in view; the turret view sits above the killer's turret
// and looks past it.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"
#include "Korvane/GameHost.h"
#include "Graphics/cameras/AbstractCamera.h"

class KestruneCar;
class Turret;

class KestruneKillCamera : public AbstractCamera {
public:
    enum KillCameraMode : int32_t { MODE_CAR = 0, MODE_TURRET = 1, MODE_NONE = 2 };

    static constexpr float kEyeDampingBase = 0.92f;  // kept of the eye's speed per 1/30 s
    static constexpr float kTurretFov = 88.0f;

    // The sight is cast in `world`'s physics (the world outlives the camera).
    explicit KestruneKillCamera(const WorldHost& world = GameHost::running());

    void OnTrigger(PhysicTrigger&) override {}
    void OnContact(PhysicContact&) override {}
    void FrameMove(const FrameContext& frame) override;
    void Render() override {}
    Point3D getFocalPoint() const override;
    bool getShadowCorrection(const Point3D&, const Point3D&, ShadowmapSyncEntry&) const override { return false; }
    Point3D getTarget() const override { return target_; }

    // Not owned.
    void setCar(KestruneCar* car) { car_ = car; }
    void setTurret(Turret* turret) { turret_ = turret; }
    // False, mode unchanged, for MODE_NONE or a switch that fails.
    bool setMode(KillCameraMode mode);
    KillCameraMode getMode() const { return mode_; }
    const Point3D& getEyeVelocity() const { return eye_velocity_; }
    float getStartFov() const { return start_fov_; }

    void Initialize(AbstractCamera*, const Point3D&, const Point3D&) {}
    void InitIntroZoom() {}
    void StopIntroZoom() {}
    void setZoom(float) {}
    void resetZoom() {}

protected:
    ~KestruneKillCamera() override = default;

private:
    const WorldHost* world_;
    bool switchToTurretView();
    bool switchToCarView();
    void placeOverTurret(const Point3D& p, const Point3D& forward, const Point3D& side);

    KestruneCar* car_ = nullptr;
    Turret* turret_ = nullptr;
    Point3D turret_position_{0.0f, 0.0f, 0.0f};
    Point3D eye_{0.0f, 0.0f, 0.0f};
    Point3D target_{0.0f, 0.0f, 0.0f};
    Point3D eye_velocity_{0.0f, 0.0f, 0.0f};
    float target_height_ = 0.0f;
    float start_distance_ = 0.0f;
    float view_width_ = 0.0f;
    float start_fov_ = 0.0f;
    KillCameraMode mode_ = MODE_NONE;
};
