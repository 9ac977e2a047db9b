/*
 * Follows the turret given to setTarget: every frame the eye goes to the turret's camera pose, the
 * target to a point along the aim, and each gets the offset of its own shake spring. Without a
 * turret the view stays as it was.
 */
#include "Tarvisk/cameras/HWTurretCamera.h"

#include "Asset/AttachedComponents.h"
#include "Tarvisk/vehicle/turrets/Turret.h"

HWTurretCamera::HWTurretCamera() : AbstractCamera("HWTurretCamera") {
    fov_ = kBaseFov;
    near_plane_ = kNear;
    far_plane_ = kDefaultFar;
    camera_matrix_.identity();
}

Point3D HWTurretCamera::getFocalPoint() const { return GameCamera::groundBelow(getPosition()); }

void HWTurretCamera::setTarget(Turret* turret) {
    // Drops a zoom left from the previous turret; FrameMove then takes over the new turret's own
    // lens.
    setFOV(base_fov_);
    turret_ = turret;
}

void HWTurretCamera::applyCameraShake(const Point3D& direction) {
    eye_shake_.kick(direction, kShakeImpulse);
    target_shake_.kick(direction, kShakeImpulse);
}

void HWTurretCamera::FrameMove(const FrameContext& frame) {
    if (turret_ == nullptr) return;
    const float dt = frame.time_step_ms / 1000.0f;
    // A camera component bound to a node of the turret's model sets the lens.
    ref_ptr<AttachedCamera> attached = turret_->getAttachedCamera();
    if (attached && attached->mesh_index_ >= 0) {
        // Applied only on a change, since setting the lens every frame would undo setZoom.
        if (attached->fov_ != base_fov_) {
            base_fov_ = attached->fov_;
            setFOV(base_fov_);
        }
        zoom_range_ = attached->zoom_scale_;
    }
    const matrix_t& pose = turret_->getCameraPose();
    const Point3D p = pose.getTrans();
    Point3D target = p - pose.getSideways() * kLookDistance;
    const Point3D eye = p + calculateCameraShakePos(dt);
    target += calculateCameraShakeTarget(dt);
    LookAt(eye, target);
}
