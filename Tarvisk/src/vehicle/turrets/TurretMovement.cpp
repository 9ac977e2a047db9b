// The rail and hover movement of a turret, its pose and bounds, and the
// kinematic sphere that stands for its gun in the physics scene.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Asset/AssetInstance.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterial.h"
#include "Physic/PhysicMaterialManager.h"
#include "Vehicle/VehicleManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"

namespace {

// One thirtieth per millisecond. Used as an exponent it makes a lag factor apply once per 30 ms: a
// factor of 0.5 halves a speed in 30 ms and quarters it in 60 ms, whatever the frame rate.
constexpr float kTurretMovementPerThirtyMs = 0.033333335f;
// Caps the filter time after a long stall: a 500 ms frame counts as 320 ms.
constexpr float kMaxFilterFrameMs = 320.0f;
constexpr float kRailSpringRate = 3.75f;
// Heights up to this count as standing on the ground.
constexpr float kLandedHeight = 0.00001f;
constexpr uint32_t kTurretMovementBulletContact = 0x81;
constexpr const char* kSphereMaterial = "turret_material";
constexpr const char* kSphereActorGroup = "ActorGroup_LoadedDynamicalObjects";
constexpr const char* kSphereCollisionGroup = "CollisionGroup_VehicleShield";
constexpr const char* kSphereActorName = "Turret Gun Sphere Actor";

float filterFrameMs(const ClockHost& clock) { return std::min(clock.frame().time_step_ms, kMaxFilterFrameMs); }

uint32_t floatBits(float f) {
    uint32_t bits;
    // Copying the bytes is the defined way to see a float's bits; a pointer cast would break the
    // aliasing rules.
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

float bitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// The cheap length estimate of the drift offset: a bit-level inverse square
// root with one Newton step, then a bit-level reciprocal with one Newton step.
float estimateLength(float squared) {
    // The argument must be above 0, which updateHover checks first. For 4, x comes out near 0.5
    // and the result near 2; it is close but not exact, so it serves for comparing and not for
    // scaling.
    float x = bitsFloat(0x5F3759DFu - (floatBits(squared) >> 1));
    x = x * (1.5f - 0.5f * squared * x * x);
    float y = bitsFloat(0x7F000000u - floatBits(x));
    y = y * (2.0f - y * x);
    return y;
}

}  // namespace

// ---------------------------------------------------------------- rail

void Turret::setPath(ref_ptr<Path> path) {
    path_ = path;
    // A way belongs to the path it was measured on, so a new path starts again at 0. The forced
    // move places the turret even when it stands still; a hover turret is not moved by it.
    current_way_passed_ = 0.0f;
    if (path_)
        move(0.0f, true);
    else
        rail_length_ = 0.0f;
}

void Turret::setInitialRailPos(float way) {
    initial_rail_pos_ = way;
    // initial_rail_pos_ keeps the value as given, while move cuts the current way to the range
    // from 0 to rail_length_. That length has to come from a path set earlier. A position inside
    // an end zone already feels the spring in this first move.
    current_way_passed_ = way;
    if (path_)
        move(0.0f, true);
    else
        rail_length_ = 0.0f;
}

void Turret::move(float input, bool force) {
    if (!path_ || setup_params_.hover_) return;
    const float t = filterFrameMs(host_);
    const float w = current_way_passed_;
    const float length = rail_length_;
    const float zone = setup_params_.rail_end_zone_;
    // 0 stands for not being in an end zone. On a rail of 100 with zones of 5, a way of 98 gives
    // the target 95, a way of 2 the target 5, and a way of 50 leaves 0.
    float target = 0.0f;
    if (w < zone)
        target = zone;
    else if (w > length - zone)
        target = length - zone;

    float speed = side_move_speed_;
    const bool intoZone = (input < 0.0f && w < zone) || (input > 0.0f && w > length - zone);
    // Pushing further into an end zone adds no speed; what is left fades by rail_end_zone_lag_.
    // Pushing out of the zone takes the normal branch below.
    if (intoZone) {
        speed *= std::pow(setup_params_.rail_end_zone_lag_, t * kTurretMovementPerThirtyMs);
    } else if (input != 0.0f || target == 0.0f) {
        // h is the share of the old speed that is kept. With a lag of 0.8, a 30 ms frame, a
        // velocity factor of 2 and full input 1, a turret at rest reaches 0.4, then 0.72, and
        // closes in on 2.
        const float h = std::pow(setup_params_.rail_move_lag_factor_, t * kTurretMovementPerThirtyMs);
        speed = (1.0f - h) * (setup_params_.rail_move_velocity_factor_ * input) + speed * h;
    } else {
        // A damped spring pulls the turret back out of the end zone.
        const float q = (t / 1000.0f) * kRailSpringRate / setup_params_.rail_spring_softness_;
        current_way_passed_ = w + speed * q;
        speed += ((target - w) - speed * setup_params_.rail_spring_damping_) * q;
    }
    side_move_speed_ = speed;
    if (speed != 0.0f || force) {
        // The speed is a distance per call and is added without a frame time. A turret stopped by
        // the limits below keeps its side_move_speed_, which was stored before them.
        float way = current_way_passed_ + speed;
        if (way > length) way = length;
        if (way < 0.0f) way = 0.0f;
        current_way_passed_ = way;
        applyRailPosition();
    }
}

Point3D Turret::testMove(float input) {
    if (!path_ || setup_params_.hover_) return Point3D(0.0f, 0.0f, 0.0f);
    // Predicts the next position with the filter of move but without its end zone cases, and
    // leaves way and speed unchanged. The zero point means no movement, as for a turret without a
    // path.
    const float h = std::pow(setup_params_.rail_move_lag_factor_, filterFrameMs(host_) * kTurretMovementPerThirtyMs);
    const float d = (1.0f - h) * setup_params_.rail_move_velocity_factor_ * input + side_move_speed_ * h;
    if (d == 0.0f) return Point3D(0.0f, 0.0f, 0.0f);
    float way = current_way_passed_ + d;
    if (way > rail_length_) way = rail_length_;
    if (way < 0.0f) way = 0.0f;
    if (path_->isDirty()) path_->bake(Path::PATH_TYPE_SPLINE);
    return path_->getPositionAtAbsoluteWay(way);
}

void Turret::applyRailPosition() {
    if (!path_ || setup_params_.hover_) return;
    if (path_->isDirty()) path_->bake(Path::PATH_TYPE_SPLINE);
    // Starts from the current pose, so a turret that does not orientate on the rail keeps its
    // rotation and changes only its place.
    matrix_t m = getAssetInstancePose();
    m.setTrans(path_->getPositionAtAbsoluteWay(current_way_passed_));
    if (orientate_on_rail_) {
        Point3D dir = path_->getPathDirectionAtAbsoluteWay(current_way_passed_);
        // The rail direction turned by a quarter in the ground plane. For a rail along (0, 0, 1)
        // forward is (1, 0, 0) and sideways (0, 0, -1); the inverted setting flips both.
        Point3D forward(dir.z, 0.0f, -dir.x);
        Point3D sideways = dir * -1.0f;
        if (invert_orientate_on_rail_) {
            forward = forward * -1.0f;
            sideways = dir;
        }
        // Unit rows, so that a sloped rail neither scales nor shears the turret.
        if (forward.magsquared() > 0.0f) forward.normalize();
        if (sideways.magsquared() > 0.0f) sideways.normalize();
        m.setForward(forward);
        m.setUpward(Point3D(0.0f, 1.0f, 0.0f));
        m.setSideways(sideways);
    }
    setPose(m);
    attached_assets_dirty_ = true;
}

void Turret::setPose(const matrix_t& pose) {
    if (asset_instance_) asset_instance_->setPose(pose, 0);
    // pose_ is kept beside the asset's pose because getAABB and the gun sphere fall back on it
    // when there is no asset instance.
    pose_ = pose;
    // The limits in move work with this stored length, so it is refreshed with each new pose, but
    // not from a path that still has to be baked.
    if (path_ && !path_->isDirty()) rail_length_ = path_->getLength();
}

float Turret::getRailPercentage() const {
    // The type is tested before path_ is dereferenced, and a length of 0 is caught before the
    // division. A way of 25 on a rail of 100 gives 0.25.
    if (getTurretType() != TT_RAIL || !(path_->getLength() > 0.0f)) return 0.0f;
    return current_way_passed_ / path_->getLength();
}

Point3D Turret::getPathDirection() const {
    if (!path_) return Point3D(0.0f, 0.0f, 1.0f);
    // Where the turret stands, not a fixed way near the rail's start.
    return path_->getPathDirectionAtAbsoluteWay(current_way_passed_);
}

// ---------------------------------------------------------------- hover

void Turret::setHoverActive(bool on) {
    // Repeating the same state does nothing, so the nodes are triggered once per switch to on.
    // They are switched off in updateHover after the turret has rested on the ground.
    if (on == hover_active_) return;
    hover_active_ = on;
    if (setup_params_.hover_ && on && current_weapon_->head_asset_) current_weapon_->head_asset_->triggerNodes();
}

void Turret::setHoverSideForce(float force) {
    const float limit = setup_params_.hover_max_side_force_;
    // Adds to the current value instead of replacing it: with a limit of 10, a push of 8 followed
    // by one of 5 gives 10. The limit must not be negative, or std::clamp has no defined result.
    hover_side_force_ = std::clamp(hover_side_force_ + force, -limit, limit);
}

void Turret::setHoverForwardForce(float force) {
    const float limit = setup_params_.hover_max_side_force_;
    hover_forward_force_ = std::clamp(hover_forward_force_ + force, -limit, limit);
}

void Turret::setAutoHoverTime(float seconds) {
    // Accepted only on the ground with no time pending, so a trigger during a flight cannot
    // prolong it.
    if (auto_hover_time_ <= 0.0f && hover_distance_ <= 0.0f) auto_hover_time_ = seconds;
}

void Turret::triggerAutoHover() { setAutoHoverTime(setup_params_.auto_hover_duration_); }

void Turret::updateHover(float frameTime) {
    if (!setup_params_.hover_) return;
    const TurretSetupParams& p = setup_params_;
    // Milliseconds become seconds. hover_force_ is used as the vertical speed, and the side and
    // forward forces as drift speeds.
    const float dt = frameTime * 0.001f;
    if (hover_distance_ >= p.hover_max_height_) hover_active_ = false;

    float v = hover_force_;
    if (hover_active_) {
        // The turret climbs only while auto_hover_force_ is greater than kGravity. Once hover is
        // inactive, gravity alone acts until the ground is reached.
        v = p.auto_hover_force_ * dt + v - dt * kGravity;
        attached_assets_dirty_ = true;
    } else if (hover_distance_ > 0.0f) {
        v -= dt * kGravity;
        attached_assets_dirty_ = true;
    }
    if (v < 0.0f && hover_distance_ < p.hover_landing_height_) {
        // The permitted fall speed shrinks with the height, for a soft touchdown: with a landing
        // height of 2 and a landing speed of 4, it is 2 at height 1 and 1 at height 0.5.
        const float limit = p.hover_landing_speed_ * (hover_distance_ / p.hover_landing_height_);
        v = std::min(std::max(v, -limit), limit);
    }
    if (hover_distance_ > 0.0f) {
        attached_assets_dirty_ = true;
        // Drag takes a fixed amount off the drift and stops at zero, so a speed of 0.3 under a
        // drag of 0.5 ends at 0 and does not reverse.
        auto decay = [drag = p.hover_drag_ * dt](float speed) {
            if (speed > 0.0f) return std::max(speed - drag, 0.0f);
            if (speed < 0.0f) return std::min(speed + drag, 0.0f);
            return speed;
        };
        hover_side_force_ = decay(hover_side_force_);
        hover_forward_force_ = decay(hover_forward_force_);
        hover_side_offset_ += hover_side_force_ * dt;
        hover_forward_offset_ += hover_forward_force_ * dt;
    }
    v = std::min(v, p.hover_max_rise_speed_);
    v = std::max(v, -p.hover_max_fall_speed_);
    hover_distance_ += v * dt;

    // The drift stays inside a circle that widens with the height.
    const float radius = hover_distance_ / p.hover_max_height_ * p.hover_radius_factor_;
    const float squared = hover_side_offset_ * hover_side_offset_ + hover_forward_offset_ * hover_forward_offset_;
    // The estimate decides whether the offset is too long; the exact root is taken only when it
    // has to be scaled. The test for a positive square also keeps zero out of the divisions.
    if (squared > 0.0f && estimateLength(squared) > radius && hover_distance_ > 0.0f) {
        const float length = std::sqrt(squared);
        hover_side_offset_ = hover_side_offset_ / length * radius;
        hover_forward_offset_ = hover_forward_offset_ / length * radius;
    }

    if (hover_distance_ <= kLandedHeight) {
        // A positive speed survives although the height is set back to 0, so a weak start can
        // build up over several frames until it clears the landed height.
        v = std::max(v, 0.0f);
        hover_side_offset_ = hover_forward_offset_ = 0.0f;
        hover_distance_ = 0.0f;
        hover_side_force_ = hover_forward_force_ = 0.0f;
        // Counts seconds of unbroken ground contact; the branch below resets it in the air, so a
        // brief touch does not switch the nodes off.
        hover_ground_time_ += dt;
        if (hover_ground_time_ >= kGroundTimeBeforeRest && current_weapon_->head_asset_)
            current_weapon_->head_asset_->deactivateTriggeredNodes();
    } else {
        hover_ground_time_ = 0.0f;
    }
    hover_force_ = v;
}

// ---------------------------------------------------------------- pose and sphere

AABB Turret::getAABB() const {
    if (asset_instance_) return asset_instance_->getBound();
    // Without an asset a small box around the stored position stands in for the bounds.
    return AABB(pose_.getTrans(), 1.0f, 1.0f, 1.0f);
}

void Turret::initPhysicActor(float radius) {
    // The sphere is made once. If there is no physics engine or the creation fails, physic_actor_
    // stays null, and the functions that use the actor check for that.
    if (physic_actor_) return;
    PhysicEngine* physics = host_.physics();
    if (!physics) return;
    const physx::PxMaterial* material = nullptr;
    ref_ptr<PhysicMaterial> turretMaterial;
    if (PhysicMaterialManager* materials = physics->getPhysicMaterialManager()) {
        turretMaterial = materials->getMaterial(kSphereMaterial);
        if (turretMaterial) material = turretMaterial->getPxMaterial();
    }
    physic_actor_ = createSphere(physx::PxVec3(0.0f, 0.0f, 0.0f), radius, physics->getActorGroupID(kSphereActorGroup),
                                 1.0f, 0.0f, material);
    if (!physic_actor_) return;
    // Required by setKinematicTarget in updatePhysicActor, which PhysX accepts for kinematic
    // actors only.
    physic_actor_->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, true);
    physic_actor_->setName(kSphereActorName);
    setActorShapesCollisionGroup(physic_actor_, physics->getCollisionGroupID(kSphereCollisionGroup));
    physx::PxShape* shape = nullptr;
    if (physic_actor_->getShapes(&shape, 1) == 1 && shape) {
        // Wheel rays of the cars pass through the gun.
        physx::PxFilterData query = shape->getQueryFilterData();
        VehicleManager::setupVehicleShapeQueryFilterData(&query);
        shape->setQueryFilterData(query);
    }
    // A bullet in the gun strikes whoever controls the turret: its shooter is the Shootable whose physics model
    // the turret is. The sphere goes with the turret, so the callback never outlives it.
    if (PhysicActor* sphere = static_cast<PhysicActor*>(physic_actor_->userData)) {
        sphere->setHitCallback([this](PhysicActor&, Bullet* bullet) {
            // The controlling player is looked up at the moment of the hit, so a change of player
            // needs no new callback. An unmanned turret ignores the bullet here.
            if (bullet && controlling_player_) controlling_player_->shot(bullet);
        });
    }
}

void Turret::updatePhysicActor() {
    if (!physic_actor_) return;
    Point3D at(0.0f, kParkedSphereY, 0.0f);
    // Without a weapon instance the sphere goes to the parked height instead of staying at the
    // gun.
    if (current_weapon_->first_weapon_instance_) at = getUpdatedPhysicActorPos();
    physic_actor_->setKinematicTarget(physx::PxTransform(physx::PxVec3(at.x, at.y, at.z)));
}

Point3D Turret::getUpdatedPhysicActorPos() const {
    const Point3D base = asset_instance_ ? asset_instance_->getPose().getTrans() : pose_.getTrans();
    return base + Point3D(0.0f, kSphereRaise, 0.0f);
}

float Turret::getDistanceToOutsidePhysicActor(const Point3D& point) const {
    const Point3D d = point - getUpdatedPhysicActorPos();
    // Tells how far the point lies inside the sphere. With a size of 3, a point 1 away from the
    // centre gives 2, one 4 away gives 0, and the centre gives the full 3.
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return physic_actor_size_;
    return std::clamp(physic_actor_size_ - d.mag(), 0.0f, physic_actor_size_);
}

void Turret::OnContact(PhysicContact& contact) {
    // The events must match exactly; a contact with further bits set is passed over as well.
    if (!physic_actor_ || contact.events != kTurretMovementBulletContact || !contact.bullet_hit) return;
    // Area-damage entries are not the gun's to take.
    if (contact.bullet_hit->direct_hit != 1) return;
    Bullet* bullet = contact.bullet_hit->bullet;
    sphere_hit_.bullet = bullet;
    sphere_hit_.shooter = bullet ? bullet->getShooter() : nullptr;
    // The count rises with each accepted hit, so two hits by the same bullet or shooter can still
    // be told apart. The bullet and its shooter may be null.
    ++sphere_hit_.count;
    if (PhysicActor* sphere = static_cast<PhysicActor*>(physic_actor_->userData)) {
        // The shooter is stored before onBulletHit runs, so it already belongs to this hit.
        sphere->setHitShooter(sphere_hit_.shooter);
        sphere->onBulletHit(bullet);
    }
}
