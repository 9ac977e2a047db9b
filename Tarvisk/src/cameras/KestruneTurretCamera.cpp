/*
 * Keeps a pose copied once by Initialize; after that only the shake springs change, and they
 * affect the view only through the offsets that callers fetch.
 */
#include "Tarvisk/cameras/KestruneTurretCamera.h"

#include <algorithm>

namespace {
constexpr float kFov = 40.0f;
constexpr float kNear = 0.3f;
constexpr float kInitializedNear = 0.5f;
}  // namespace

KestruneTurretCamera::KestruneTurretCamera(int gameControllerId)
    : AbstractCamera("KestruneTurretCamera"), game_controller_id_(gameControllerId) {
    fov_ = kFov;
    near_plane_ = kNear;
    far_plane_ = kDefaultFar;
    camera_matrix_.identity();
}

Point3D KestruneTurretCamera::getFocalPoint() const { return GameCamera::groundBelow(getPosition()); }

void KestruneTurretCamera::Initialize(AbstractCamera* from, const Point3D& flag, const Point3D& position) {
    // Without a source camera the current pose and angles stay untouched.
    if (from == nullptr) return;
    matrix_t pose = from->GetCameraMatrix();
    // flag.y works as a switch: 1 takes `position`, 0 keeps the source camera's place. The
    // rotation is copied either way.
    if (flag.y > 0.0f) pose.setTrans(position);
    SetCameraMatrix(pose);
    UpdateDirectionVectors();
    moved_ = false;
    mouse_direction_.zero();
    pitch_ = 0.0f;
    yaw_ = 0.0f;
    near_plane_ = kInitializedNear;
}

void KestruneTurretCamera::applyCameraShake(const Point3D& direction) {
    eye_shake_.kick(direction, kShakeImpulse);
    target_shake_.kick(direction, kShakeImpulse);
}

float KestruneTurretCamera::getCurrentGameTime() const {
    // Never reports less than 33.3 ms: a 16 ms frame returns 33.3, a 50 ms frame 50.
    return std::max(GameCamera::frameTimeMs(), kShortestGameTimeMs);
}
