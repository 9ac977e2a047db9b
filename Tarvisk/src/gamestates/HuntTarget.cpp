/*
 * Keeps a target car near the hunter by moving it while the camera cannot see it. Each update
 * measures how far the car lies along the camera's up axis, asks isPlacementDue() and, if due,
 * lets place() choose a spot and respawn the car there. The placement time held by EventHunt is
 * shared by all targets and spaces their placements apart.
 */
#include <cmath>

#include "Physic/PhysicEngine.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "EngineCore/GameEngine.h"
#include "Scene/Path.h"
#include "Tarvisk/cameras/SatelliteCamera.h"
#include "Tarvisk/gamestates/EventHuntState.h"
#include "Tarvisk/players/AiVehicleController.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {
constexpr float kBoxEdge = 2.0f;
constexpr float kBehindStart = 50.0f;
constexpr float kBehindStep = 5.0f;
constexpr int kBehindTries = 21;
constexpr float kAheadDistance = 30.0f;
constexpr float kRayLift = 20.0f;
constexpr float kRayLength = 100.0f;
constexpr float kGroundLift = 0.2f;
constexpr float kPlacedSpeed = 8.0f;

bool visible(const AbstractCamera& camera, const Point3D& p) {
    // A box cut by the frustum's edge counts as visible too, so a car partly in view is not moved.
    return camera.AABBInFrustum(AABB(p, kBoxEdge, kBoxEdge, kBoxEdge)) != AbstractCamera::CULL_OUTSIDE;
}
}  // namespace

EventHunt::Target::Target(KestruneVehiclePlayer* player, AiControlledVehicle* vehicle, AiVehicleController* controller)
    : player_(player), vehicle_(vehicle), controller_(controller), identifier_(EventHunt::target_counter_++) {}

KestruneCar* EventHunt::Target::getCar() const { return player_ ? player_->getCar().get() : nullptr; }

bool EventHunt::Target::isPlacementDue(float signedDistance, bool isVisible, double now) {
    // The distance is stored before any early return, so each call compares with the one before.
    // Going from 40 to 42 selects the drifting cooldown; 42 to 41, or no change, the approaching
    // one.
    const float previous = distance_memory_;
    distance_memory_ = std::fabs(signedDistance);
    const double cooldown = distance_memory_ - previous > 0.0f ? kCooldownDrifting : kCooldownApproaching;
    if (isVisible) return false;
    if (now - last_placement_time_ < cooldown) return false;
    return now - EventHunt::last_placement_time_ > kPlacementGap;
}

void EventHunt::Target::markPlaced(double now) {
    last_placement_time_ = now;
    EventHunt::last_placement_time_ = now;
    destroyed_ = false;
}

void EventHunt::Target::update(const SatelliteCamera& camera, const Point3D& hunter, double now,
                               PhysicEngine* physics) {
    KestruneCar* car = getCar();
    if (!car) return;
    const Point3D position = player_->getActuatorPosition();
    const Point3D up = camera.GetCameraMatrix().getUpward();
    const float ahead = up.dot(position - hunter);
    if (isPlacementDue(ahead, visible(camera, position), now)) place(camera, hunter, up, ahead, now, physics);
    if (ref_ptr<VehiclePhysicModel>& model = car->getPhysicModel())
        model->setChassisMaterial(VehiclePhysicModel::getChassisPhysicMaterialWrecked());
}

void EventHunt::Target::place(const SatelliteCamera& camera, const Point3D& hunter, const Point3D& up, float ahead,
                              double now, PhysicEngine* physics) {
    // Keeps the sideways offset at least 1 from the centre line: a draw of 0.75 gives 1.5, then
    // 2.5, and 0.25 gives -2.5.
    float m = 6.0f * EventHunt::drawRandom() - 3.0f;
    m += m > 0.0f ? 1.0f : -1.0f;
    Point3D q;
    Point3D direction;
    const Path* path = camera.getPath().get();
    if (ahead < 0.0f && path) {
        float way = path->getAbsoluteWayFromPoint3D(hunter, -1.0f, 0.0f) + kBehindStart;
        q = path->getPositionAtAbsoluteWay(way);
        // Starts 50 further along the path than the hunter and steps on by 5 while the spot is in
        // view, to 155 at most; that last spot is taken unchecked.
        for (int i = 0; i < kBehindTries && visible(camera, q); ++i) {
            way += kBehindStep;
            q = path->getPositionAtAbsoluteWay(way);
        }
        q = path->getClosestPointOnSpline(q, -1.0f, direction);
        matrix_t pathPose;
        if (controller_ && controller_->calculateClosestPathPose(q, pathPose)) {
            direction = pathPose.getForward();
            q = pathPose.getTrans() + Point3D(direction.z, 0.0f, -direction.x) * m;
        }
    } else {
        const Point3D side(up.z, 0.0f, -up.x);
        q = hunter - up * kAheadDistance + side * m;
        direction = up;
    }
    Point3D ground;
    // The ray starts 20 above the spot and so reaches 80 below it; on a miss the spot keeps its
    // height.
    if (physics &&
        physics->rayCastClosestShape(Point3D(q.x, q.y + kRayLift, q.z), Point3D(0.0f, -1.0f, 0.0f), kRayLength, ground))
        q = ground + Point3D(0.0f, kGroundLift, 0.0f);
    matrix_t pose;
    // The pose looks against the direction while the speed set below runs along it, so the two
    // signs belong together.
    pose.makeLookAt(q, Point3D(0.0f, 1.0f, 0.0f), q - direction);
    KestruneCar* car = getCar();
    car->respawnToPose(pose);
    car->setLinearVelocity(direction * kPlacedSpeed);
    if (controller_) controller_->notifyPlayerRespawned(player_.get());
    markPlaced(now);
}
