// A free camera for a game controller: it takes its start pose from another
// camera and stays there, keeping the shake springs of the game's cameras;
// its focal point is the ground below it.
#pragma once

#include "Graphics/cameras/AbstractCamera.h"
#include "Tarvisk/cameras/GameCameraSupport.h"

class KestruneTurretCamera : public AbstractCamera {
public:
    static constexpr float kShakeImpulse = -2.0f;
    static constexpr float kShortestGameTimeMs = 33.3f;

    explicit KestruneTurretCamera(int gameControllerId);
    KestruneTurretCamera(const KestruneTurretCamera&) = default;

    void OnTrigger(PhysicTrigger&) override {}
    void OnContact(PhysicContact&) override {}
    // The view stays where Initialize put it.
    void FrameMove(const FrameContext&) override {}
    void Render() override {}
    Point3D getFocalPoint() const override;

    // The other camera's pose; with flag.y > 0 its position becomes `position`.
    void Initialize(AbstractCamera* from, const Point3D& flag, const Point3D& position);
    void applyCameraShake(const Point3D& direction);
    Point3D calculateCameraShakePos(float dt) { return eye_shake_.step(dt); }
    Point3D calculateCameraShakeTarget(float dt) { return target_shake_.step(dt); }
    void setGameControllerID(int id) { game_controller_id_ = id; }
    void setCurrentTimeMultiplicator(float m) { time_multiplicator_ = m; }
    void setUpdateViewVec(bool on) { update_view_vec_ = on; }
    int getGameControllerID() const { return game_controller_id_; }
    float getCurrentGameTime() const;
    bool hasMoved() const { return moved_; }

protected:
    ~KestruneTurretCamera() override = default;

private:
    int game_controller_id_;
    float time_multiplicator_ = 1.0f;
    bool update_view_vec_ = true;
    Point3D move_{0.0f, 0.0f, 0.0f};
    Point3D mouse_direction_{0.0f, 0.0f, 0.0f};
    float pitch_ = 0.0f;
    float yaw_ = 0.0f;
    bool moved_ = false;
    GameCamera::ShakeSpring eye_shake_{{}, {}, GameCamera::kEyeShakeStiffness};
    GameCamera::ShakeSpring target_shake_{{}, {}, GameCamera::kTargetShakeStiffness};
};
