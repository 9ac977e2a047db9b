/*
 * Shows a wreck or a turret, depending on the mode. setCar or setTurret must come before setMode,
 * which takes the start pose and changes the mode only if the switch succeeds. FrameMove then
 * moves the eye, shortens the line of sight at obstacles, lifts the eye off the ground and aims
 * the camera. In the car view eye_ and its velocity carry over between frames; in the turret view
 * the eye is rebuilt every frame.
 */
#include "Tarvisk/cameras/KestruneKillCamera.h"

#include <cmath>

#include "Physic/PhysicEngine.h"
#include "Physic/RaycastManager.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/cameras/GameCameraSupport.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"

namespace {
constexpr float kTurretEyeForward = 1.6f;
constexpr float kTurretEyeSideways = 0.0f;
constexpr float kTurretEyeUp = 2.5f;
// Relative to the turret, like the eye offsets. Taken together the view runs from eye to target by
// -14.6 forward, -13 sideways and -3.5 up, so it looks down across the turret.
constexpr float kTurretTargetForward = -13.0f;
constexpr float kTurretTargetSideways = -13.0f;
constexpr float kTurretTargetUp = -1.0f;
constexpr float kSightMargin = 2.0f;
constexpr float kKillCameraGroundRayHeight = 3.0f;
constexpr float kKillCameraGroundRayLength = 10.0f;
constexpr float kKillCameraGroundClearance = 0.2f;
constexpr float kKillCameraDegreesPerRadian = 57.29577951308232f;
}  // namespace

KestruneKillCamera::KestruneKillCamera(const WorldHost& world) : AbstractCamera("KestruneKillCamera"), world_(&world) {
    camera_matrix_.identity();
}

Point3D KestruneKillCamera::getFocalPoint() const { return GameCamera::groundBelow(getPosition()); }

bool KestruneKillCamera::setMode(KillCameraMode mode) {
    bool switched = false;
    if (mode == MODE_TURRET) {
        switched = switchToTurretView();
    } else if (mode == MODE_CAR) {
        switched = switchToCarView();
    }
    if (switched) mode_ = mode;
    return switched;
}

void KestruneKillCamera::placeOverTurret(const Point3D& p, const Point3D& forward, const Point3D& side) {
    eye_ = p + forward * kTurretEyeForward + side * kTurretEyeSideways + Point3D(0.0f, kTurretEyeUp, 0.0f);
    target_ = p + forward * kTurretTargetForward + side * kTurretTargetSideways + Point3D(0.0f, kTurretTargetUp, 0.0f);
}

bool KestruneKillCamera::switchToTurretView() {
    if (turret_ == nullptr) return false;
    const matrix_t pose = turret_->getMatrix();
    turret_position_ = pose.getTrans();
    placeOverTurret(turret_position_, pose.getForward(), pose.getSideways());
    eye_velocity_ = pose.getSideways();
    setFOV(kTurretFov);
    LookAt(eye_, target_);
    return true;
}

bool KestruneKillCamera::switchToCarView() {
    if (car_ == nullptr || car_->getGamePlayer() == nullptr) return false;
    // The driver's chase camera, as its player hands it out.
    const GenericCarCamera* chase = car_->getGamePlayer()->getCarCamera();
    if (chase == nullptr || chase->getTypeName() != "GenericCarCamera") return true;
    target_height_ = chase->getCurrentCamSettings().target_up;
    // Without a physics model there is no pose to read, so the target keeps its earlier position.
    if (car_->getPhysicModel()) target_ = car_->getActorPose().getTrans() + Point3D(0.0f, target_height_, 0.0f);
    eye_ = chase->getPosition();
    eye_velocity_ = chase->getLinearVelocity();
    start_fov_ = chase->getFOV();
    setFOV(start_fov_);
    start_distance_ = (eye_ - target_).mag();
    // Width seen at the wreck's distance, kept as the reference for FrameMove's lens: distance 10
    // with 60 degrees gives 2 * 10 * tan(30) = 11.55.
    view_width_ = 2.0f * start_distance_ * std::tan(start_fov_ / kKillCameraDegreesPerRadian / 2.0f);
    return true;
}

void KestruneKillCamera::FrameMove(const FrameContext& frame) {
    if (mode_ == MODE_NONE) return;
    const float dt = frame.time_step_ms / 1000.0f;
    if (mode_ == MODE_TURRET) {
        if (turret_ == nullptr) return;
        const matrix_t& aim = turret_->getCameraPose();
        // The position comes from the turret's matrix but the axes from its camera pose, so the
        // view swings with the aim while staying anchored to the turret.
        placeOverTurret(turret_->getMatrix().getTrans(), aim.getForward(), aim.getSideways());
        setFOV(kTurretFov);
    } else if (car_ != nullptr && car_->getPhysicModel()) {
        target_ = car_->getActorPose().getTrans() + Point3D(0.0f, target_height_, 0.0f);
        eye_ += eye_velocity_ * dt;
        // The exponent makes the slowdown independent of the frame rate: a 1/30 s frame keeps 0.92
        // of the speed, a 1/60 s frame about 0.959, and a full second about 0.08.
        eye_velocity_ *= std::pow(kEyeDampingBase, 30.0f * dt);
        // Halfway toward the lens that keeps the wreck's apparent size.
        const float distance = (eye_ - target_).mag();
        // With the width 11.55 from a start at 10 and 60 degrees, an eye now 20 away needs 32.2
        // degrees for the same size; the mean with 60 gives 46.1. The test avoids dividing by
        // zero.
        if (distance > 0.0f)
            setFOV((start_fov_ + 2.0f * std::atan((view_width_ / 2.0f) / distance) * kKillCameraDegreesPerRadian) /
                   2.0f);
    }

    const Point3D sight = eye_ - target_;
    const float length = sight.mag();
    // A zero vector stands in when eye and target coincide, which avoids a division by zero; the
    // ray below is then skipped too.
    const Point3D unit = length > 0.0f ? sight / length : Point3D(0.0f, 0.0f, 0.0f);
    PhysicEngine* physics = world_->physics();
    bool onFace = false;
    // The sight ray ends 2 short of the eye, so a wall just behind the eye does not pull it in.
    if (physics != nullptr && physics->getRaycastManager() != nullptr && length > 2.0f * kSightMargin) {
        // Starts 2 away from the target so that geometry right around it is not hit. For a length
        // of 10 the ray covers 2 to 8; lengths up to 4 would leave nothing to cast.
        RaycastQuery query(target_ + unit * kSightMargin, unit, length - 2.0f * kSightMargin, -1, 1, 2, 0);
        if (physics->getRaycastManager()->doRaycastImmediately(query) && query.hit_ && !query.hit_position_.isZero()) {
            // In the car view this persists: the next frame drifts on from the hit point, not from
            // the old eye.
            eye_ = query.hit_position_;
            onFace = true;
        }
    }
    Point3D ground;
    // Runs after the sight test because a pulled-in eye may lie closer to the ground. It only ever
    // raises the eye, to at least 0.2 above the surface.
    if (GameCamera::closestShape(GameCamera::groundRayStart(eye_, kKillCameraGroundRayHeight, onFace, unit),
                                 Point3D(0.0f, -1.0f, 0.0f), kKillCameraGroundRayLength, ground) &&
        eye_.y < ground.y + kKillCameraGroundClearance)
        eye_.y = ground.y + kKillCameraGroundClearance;
    // The eye drifting from the wreck never ends inside another car or the scenery.
    if (mode_ == MODE_CAR) GameCamera::keepEyeClear(target_, eye_);
    LookAt(eye_, target_);
}
