/*
 * Places the camera after an event by first refreshing the pose to follow and then aiming
 * according to the current mode. The pose comes from the followed player's car, else that player's
 * turret, else the first other player with a usable car. The car view and the viewpoint tour hand
 * over to each other through a shared view timer, while the turret view is entered and left by the
 * pose refresh. The refresh therefore has to run before the mode is looked at.
 */
#include "Tarvisk/cameras/EventFinishedCamera.h"

#include <cmath>

#include "Asset/AttachedComponents.h"
#include "Tarvisk/cameras/GameCameraSupport.h"
#include "Tarvisk/players/GamePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"

namespace {
constexpr float kCarFov = 40.0f;
constexpr float kTurretFov = 30.0f;
constexpr float kTurretLook = 10.0f;
constexpr float kGroundRayHeight = 3.0f;
constexpr float kGroundClearance = 0.1f;
constexpr float kBlockedShare = 0.8f;
constexpr float kTourFovBase = 50.0f;
constexpr float kTourFovPerRootDistance = 0.15f;

// The division by w is skipped when w is 0, which would otherwise give infinities or NaN.
Point3D inPose(const matrix_t& pose, const Point3D& offset) {
    const Point4D p = pose.transform4D(offset);
    return p.w != 0.0f ? Point3D(p.x / p.w, p.y / p.w, p.z / p.w) : Point3D(p.x, p.y, p.z);
}

// The car pose of a driver with a car that has a physics model.
bool carPose(GamePlayer* player, matrix_t& pose) {
    auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player);
    if (driver == nullptr || !driver->getCar() || !driver->getCar()->getPhysicModel()) return false;
    pose = driver->getCar()->getActorPose();
    return true;
}
}  // namespace

EventFinishedCamera::EventFinishedCamera() : AbstractCamera("EventFinishedCamera") { fov_ = kCarFov; }

// When nobody offers a pose, the previous one stays, so the camera keeps looking at the last known
// place.
void EventFinishedCamera::updateFocusPose() {
    if (player_manager_ == nullptr) return;
    ref_ptr<GamePlayer> player = player_manager_->getPlayerByID(followed_player_);
    matrix_t pose;
    if (player && carPose(player.get(), pose)) {
        focus_pose_ = pose;
        // Only the turret mode is replaced, so a running tour is not cut short by the car being
        // found each frame.
        if (mode_ == MODE_TURRET) mode_ = MODE_CAR;
        return;
    }
    auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player.get());
    if (shooter != nullptr && shooter->getCurrentTurret() != nullptr) {
        ref_ptr<AttachedCamera> attached = shooter->getCurrentTurret()->getAttachedCamera();
        if (attached) {
            pose = attached->camera_pose_;
            // The offsets run along the pose's own axes, so the eye point turns with the turret.
            pose.setTrans(pose.getTrans() + pose.getForward() * turret_forward_ + pose.getUpward() * turret_up_ +
                          pose.getSideways() * turret_sideways_);
            focus_pose_ = pose;
            mode_ = MODE_TURRET;
            return;
        }
    }
    for (const ref_ptr<GamePlayer>& other : player_manager_->getAllPlayers()) {
        if (carPose(other.get(), pose)) {
            focus_pose_ = pose;
            return;
        }
    }
}

// The ray ends at the eye itself, so only shapes up to 3 above it count, and an eye high over the
// ground is not pulled down. With the eye at height 1 and a hit at 1.5, it moves to 1.6.
void EventFinishedCamera::keepAboveGround(Point3D& eye) {
    Point3D hit;
    if (GameCamera::closestShape(eye + Point3D(0.0f, kGroundRayHeight, 0.0f), Point3D(0.0f, -1.0f, 0.0f),
                                 kGroundRayHeight, hit))
        eye.y = hit.y + kGroundClearance;
}

void EventFinishedCamera::switchView() {
    if (mode_ == MODE_TOUR) {
        mode_ = MODE_CAR;
    } else if (!viewpoints_.empty()) {
        mode_ = MODE_TOUR;
        // A full timer makes the first tour frame pick a viewpoint at once. Without viewpoints the
        // car view simply starts another period.
        viewpoint_timer_ = viewpoint_hold_time_;
    }
    view_time_ = 0.0f;
}

void EventFinishedCamera::pickViewpoint(const Point3D& lookAhead) {
    float best = 0.0f;
    for (size_t i = 0; i < viewpoints_.size(); ++i) {
        // Squared distances order the same as distances and need no root; on a tie the earlier
        // viewpoint stays.
        const float d = viewpoints_[i].dist2(lookAhead);
        if (i == 0 || d < best) {
            best = d;
            current_viewpoint_ = viewpoints_[i];
        }
    }
}

void EventFinishedCamera::FrameMove(const FrameContext& frame) {
    updateFocusPose();
    const float dt = frame.time_step_ms;
    view_time_ += dt;
    const matrix_t& m = focus_pose_;
    const Point3D focus = inPose(m, focus_offset_);

    if (mode_ == MODE_TURRET) {
        setFOV(kTurretFov);
        Point3D eye = m.getTrans();
        keepAboveGround(eye);
        // The view runs against the pose's forward axis, towards a point 10 units behind its
        // origin.
        LookAt(eye, m.getTrans() - m.getForward() * kTurretLook);
        return;
    }
    if (mode_ == MODE_CAR) {
        setFOV(kCarFov);
        Point3D eye = inPose(m, eye_offset_);
        // The height is settled first, because keepEyeClear searches the line from the focus to
        // the eye it is given.
        keepAboveGround(eye);
        // The eye ahead of the car may stand where another car is: it comes in front of it.
        GameCamera::keepEyeClear(focus, eye);
        LookAt(eye, focus);
        if (view_time_ > switch_time_) switchView();
        return;
    }

    // The viewpoint tour.
    viewpoint_timer_ += dt;
    if (viewpoint_timer_ >= viewpoint_hold_time_) {
        pickViewpoint(focus + m.getForward() * look_ahead_distance_);
        viewpoint_timer_ = 0.0f;
        // The tour can end only when a viewpoint is due. With unblocked views picks fall at about
        // 0, 3.5, 7 and 10.5 s, so it lasts about 10.5 s rather than 10.
        if (view_time_ > switch_time_) switchView();
    }
    const Point3D eye = current_viewpoint_;
    const Point3D toFocus = focus - eye;
    const float distance = toFocus.mag();
    Point3D hit;
    // A hit in the last fifth of the way does not count, as it may be the followed car itself. At
    // distance 50 a hit at 30 blocks the view and one at 45 does not. The distance test also
    // guards the division.
    const bool blocked = distance > 0.0f && GameCamera::closestShape(eye, toFocus / distance, distance, hit) &&
                         hit.dist2(eye) < (kBlockedShare * distance) * (kBlockedShare * distance);
    // One clear frame resets the count, so only an unbroken blockage of over a second gives up the
    // viewpoint.
    blocked_time_ = blocked ? blocked_time_ + dt : 0.0f;
    if (blocked_time_ > kLongestBlockedMs) {
        // The next frame picks a viewpoint anew.
        blocked_time_ = 0.0f;
        viewpoint_timer_ = viewpoint_hold_time_;
    }
    // The view narrows with distance so that a far car does not shrink as much: 50 degrees at
    // distance 0, 20 at 100 and 12.5 at 400.
    setFOV(kTourFovBase / (kTourFovPerRootDistance * std::sqrt(distance) + 1.0f));
    LookAt(eye, focus);
}
