/*
 * Flies one round from muzzle to impact. Each update moves it along the forward row of its pose,
 * casts a ray over that step and may turn the pose towards a target; steering and reflecting both
 * go through setDirection, and velocity follows from the pose one frame later. Whatever is struck
 * goes to hit, which finds the material, places a decal, tells the struck model and then the
 * peers; hits reported by a peer enter the same method through applyRemoteHit. The flag hit_ lets
 * one impact count once until reflect or reset clears it. Objects are reused, so deactivate and
 * reset drop the links of the last flight.
 */
#include "Tarvisk/vehicle/weapons/Bullet.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Asset/CollisionMesh.h"
#include "Audio/SoundTools.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterial.h"
#include "Physic/PhysicModel.h"
#include "Physic/RigidBodyParticleSystem.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Graphics/AbstractTerrain.h"
#include "Korvane/ImpactEffectManager.h"
#include "Korvane/PowerupManager.h"
#include "Korvane/components/Shootable.h"
#include "Korvane/components/Shooter.h"
#include "ParticleModule/Particle.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/ParticleSystemInstance.h"
#include "ParticleModule/ParticleSystemType.h"
#include "Tarvisk/players/GamePlayer.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"
#include "Tarvisk/vehicle/weapons/WeaponRandom.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

namespace {
constexpr uint32_t kBulletBulletHitEvents = 0x81;
constexpr float kMillisecondsToSeconds = 0.001f;
constexpr float kAimRayLength = 500.0f;
constexpr float kBulletMuzzleGap = 2.0f;  // a bullet starts its length plus this far ahead of the muzzle
// A longer frame counts as this long in the noise spring, which takes one explicit step per call
// and would overshoot on a large one.
constexpr float kSpringFrameCapMs = 320.0f;
// Two unit directions differ by a vector at most 2 long, so a homing factor of 1 permits any turn
// in one call and 0.1 a step of 0.2.
constexpr float kMaxTurnPerFactor = 2.0f;
constexpr float kDecoyRadius = 20.0f;
constexpr float kParticleSweepRadius = 1.0f;
constexpr int32_t kRigidBodyParticles = 3;  // the system kind whose particles are physics bodies
constexpr float kDefaultDecalRadius = 0.1f;
constexpr float kDefaultDecalLifetimeMs = 10000.0f;

// Holds plain pointers and owns no bullet, so each one has to take itself out before it dies. The
// map is built on first use.
std::map<NetworkObjectID, Bullet*>& registry() {
    static std::map<NetworkObjectID, Bullet*> bullets;
    return bullets;
}

// Rounds down rather than towards zero, so negative input wraps as well: -0.25 gives 0.75.
float frac(float x) { return x - std::floor(x); }

bool bulletIsFinite(const Point3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The order matters: the instance is asked for only once it is known to exist, and the event
// system only once FMOD is initialized.
bool bulletSoundIsUp() {
    return sound::SoundTools::hasInstance() && sound::SoundTools::instance().getFMODIsInitialized() &&
           sound::SoundTools::instance().getEventSystem();
}

// An event whose handle was stolen answers its mute query with the invalid-handle code.
bool isValidEvent(FMOD::Event* event) {
    if (!event) return false;
    bool mute = false;
    return event->getMute(&mute) == FMOD_OK;
}

// The cached event while it is valid, else a fresh one of the group (stealing the quietest when none is free).
FMOD::Event* validOrFresh(FMOD::Event* current, FMOD::EventGroup* group, int index, const Point3D& position,
                          unsigned mode) {
    // Keeping a valid event lets a sound go on undisturbed; asking again every frame could take
    // another one each time.
    if (isValidEvent(current)) return current;
    sound::StealEvent steal;
    sound::SoundTools::instance().getEventByIndexStealEventIfQuietest(group, index, position, current, steal, mode);
    // A failed request becomes null, so callers have a single thing to test.
    return steal.invalid_ == 1 ? nullptr : steal.event_;
}
}  // namespace

Bullet::Bullet(Shooter* shooter, WeaponType* weaponType, WeaponInstance* weaponInstance, const ClockHost& clock)
    : clock_(clock), weapon_type_(weaponType), weapon_instance_(weaponInstance), shooter_(shooter) {
    // -1 means no target; update steers at a homing target only for ids of 0 and up.
    homing_target_id_ = weaponInstance ? weaponInstance->getHomingID() : -1;
    // A random start within one lifetime, so bullets fired together do not sway in step.
    noise_phase_ = weapon_random::next() * (weaponType ? weaponType->bullet_.BulletLifetime : 0.0f);
    takeHomingFromWeapon();
}

namespace {
// A legacy particle ends once its age passes its life.
void endParticle(Particle*& particle, float pastLife) {
    // Ages the particle past its life and clears the caller's pointer, so a second call does
    // nothing and a particle that is about to go is not touched again.
    if (!particle) return;
    particle->age = particle->lifetime + pastLife;
    particle = nullptr;
}
}  // namespace

// The id has to leave the registry here, or a later lookup would return a pointer to a destroyed
// bullet.
Bullet::~Bullet() {
    endParticle(bullet_particle_, 10.0f);
    unregisterId();
    fly_effect_ = ref_ptr<ParticleEffectInstance>();
}

// A factor of zero does more than stop the steering: update then skips its whole homing block, the
// test for rigid-body particles included.
void Bullet::takeHomingFromWeapon() {
    // A collapsible target is hit by aim alone: no steering at it.
    if (!weapon_instance_ || weapon_instance_->isTargetCollapsible())
        homing_factor_ = 0.0f;
    else
        homing_factor_ = weapon_instance_->getHomingFactor();
}

// Readies a used bullet for another flight. The pose is left alone, so setPosition and
// setDirection have to supply it. The particle pointers are only forgotten here; stopEffects is
// what ends the particles, and it needs those pointers.
void Bullet::reset(WeaponInstance* weaponInstance, Shooter* shooter) {
    unregisterId();
    age_ = 0.0f;
    silent_ = false;
    hit_ = false;
    previous_position_ = Point3D();
    bullet_particle_ = nullptr;
    trail_particle_ = nullptr;
    shooter_ = shooter;
    weapon_instance_ = weaponInstance;
    // Without a weapon instance the former type stays. After deactivate that is null, and update
    // returns at once.
    if (weaponInstance) weapon_type_ = weaponInstance->getWeaponType().get();
    homing_target_id_ = weaponInstance ? weaponInstance->getHomingID() : -1;
    impact_event_ = nullptr;
    fly_event_ = nullptr;
    fly_sound_started_ = false;
    takeHomingFromWeapon();
}

void Bullet::deactivate() {
    // A pooled bullet names nothing: no peer may reach it through the registry, and no weapon or shooter that
    // went away in the meantime is touched through it.
    unregisterId();
    endParticle(bullet_particle_, 10.0f);
    weapon_instance_ = nullptr;
    shooter_ = nullptr;
    // With no type the update, the fly effect, the decal and the sounds all return early, so a
    // stray call on a pooled bullet does nothing there.
    weapon_type_ = nullptr;
    fly_effect_ = ref_ptr<ParticleEffectInstance>();
}

// Ends what is seen and heard of the flight but leaves id, weapon and shooter in place. The effect
// is told that its life is over before the reference goes, since nothing here could reach it
// afterwards.
void Bullet::stopEffects() {
    endParticle(bullet_particle_, 1.0f);
    endParticle(trail_particle_, 1.0f);
    if (fly_effect_) {
        fly_effect_->setLifeTimeOver();
        fly_effect_ = ref_ptr<ParticleEffectInstance>();
    }
    stopFlySound();
}

// Sets both ends of the last step, so a placement does not look like a path that was flown.
void Bullet::setPosition(const Point3D& position) {
    pose_.setTrans(position);
    previous_position_ = position;
}

// Builds three perpendicular unit rows from one direction of any length but zero. For (0,0,1) the
// cross product with the world's up gives side (-1,0,0), side cross forward gives up (0,1,0), and
// the negated side is stored as (1,0,0). The translation stays as it was.
void Bullet::setDirection(const Point3D& direction) {
    Point3D forward = direction;
    forward.normalize();
    Point3D side = forward.cross(Point3D(0.0f, 1.0f, 0.0f));
    // Straight up or down there is no side to the world's up: the rows are taken from the x axis instead.
    if (side.magsquared() == 0.0f) side = forward.cross(Point3D(1.0f, 0.0f, 0.0f));
    side.normalize();
    Point3D up = side.cross(forward);
    up.normalize();
    pose_.setForward(forward);
    pose_.setUpward(up);
    pose_.setSideways(-side);
}

void Bullet::setModelOffset(float forward, float upward, float sideways) {
    model_offset_[0] = forward;
    model_offset_[1] = upward;
    model_offset_[2] = sideways;
}

// The model offset, counted along the bullet's own axes, shifts only what is drawn. Rays, hits and
// steering use pose_ without it.
matrix_t Bullet::drawnPose() const {
    matrix_t drawn = pose_;
    if (model_offset_[0] != 0.0f || model_offset_[1] != 0.0f || model_offset_[2] != 0.0f) {
        drawn.setTrans(pose_.getTrans() + pose_.getForwardFast() * model_offset_[0] +
                       pose_.getUpwardFast() * model_offset_[1] + pose_.getSidewaysFast() * model_offset_[2]);
    }
    return drawn;
}

void Bullet::startFlyEffect() {
    if (!weapon_type_ || !weapon_type_->bullet_.fly_effect_) return;
    // Only the position is passed on, so the effect starts unrotated; update later gives it the
    // full drawn pose.
    matrix_t pose;
    pose.setTrans(pose_.getTrans());
    ref_ptr<EntityNodeInstance> made = weapon_type_->bullet_.fly_effect_->createInstance(pose, nullptr, nullptr);
    // A node of another kind casts to null, and the instance is let go when the local reference
    // ends.
    fly_effect_ = ref_ptr<ParticleEffectInstance>(dynamic_cast<ParticleEffectInstance*>(made.get()));
    if (!fly_effect_) return;
    fly_effect_->setGlobalPose(pose);
    fly_effect_->setAutoUpdate(true);
}

void Bullet::update() {
    if (!weapon_type_) return;
    const BulletType& type = weapon_type_->bullet_;
    previous_position_ = pose_.getTrans();
    // Taken anew from the pose each frame, so a turn made by steering below shows in the travel of
    // the next frame.
    velocity_ = pose_.getForwardFast() * type.BulletVelocity;
    const float dt = frameTimeMs();
    // At velocity 300 a 20 ms frame gives 300 * 20 * 0.001 = 6 units. The ray below is just as
    // long and starts at the previous position, so the rays of successive frames join without a
    // gap.
    const Point3D displacement = velocity_ * (dt * kMillisecondsToSeconds);
    pose_.setTrans(pose_.getTrans() + displacement);

    // One ray along this frame's travel; a bullet that does not move cannot hit.
    const float travel = dt * type.BulletVelocity * kMillisecondsToSeconds;
    PhysicEngine* physics = PhysicEngine::getInstance();
    if (travel > 0.0f && physics) {
        physx::PxRaycastHit rayHit;
        if (physics->rayCastClosestShape(previous_position_, pose_.getForwardFast(), travel, rayHit)) {
            // A shape with no actor behind it stops nothing: the bullet keeps its full step.
            if (PhysicActor* actor = getPhysicActorFromShape(rayHit.shape)) {
                const Point3D point(rayHit.position.x, rayHit.position.y, rayHit.position.z);
                // Pulls the bullet back from the end of its step to the struck point before hit
                // reads the pose.
                pose_.setTrans(point);
                HitRecord record;
                record.actor = actor;
                record.position = point;
                record.normal = Point3D(rayHit.normal.x, rayHit.normal.y, rayHit.normal.z);
                // The struck model may reflect the bullet within this call. The pose is then
                // already turned and hit_ is false again, but the homing factor is 0, so the block
                // below stays shut.
                hit(record);
            }
        }
    }

    if (homing_factor_ != 0.0f && age_ > type.BulletHomingDelay && !hit_) {
        // A physics particle within reach of the path ahead takes the round; the bullet then steers no more.
        int32_t material = 0;
        // The sweep starts at the position already reached and covers one more step of the same
        // length, since the ray above dealt with the step behind.
        if (PhysicActor* body = particleBodyOnSegment(pose_.getTrans(), displacement, material)) {
            HitRecord record;
            record.actor = body;
            record.material_id = material;
            record.position = pose_.getTrans();
            record.normal = -pose_.getForwardFast();
            hit(record);
            return;
        }
        bool haveTarget = false;
        Point3D target;
        // Type 1 steers at the point the weapon aims at now, so moving the weapon moves the round
        // in flight. The ray starts BulletSizeZ plus 2 ahead of the weapon, and nothing nearer is
        // taken for the aim point.
        if (type.BulletGuidanceType == 1 && weapon_instance_) {
            // Follow the weapon's aim.
            const Point3D aimOrigin = weapon_instance_->getPosition();
            Point3D aim = weapon_instance_->getDirection();
            aim.normalize();
            Point3D point;
            if (physics && physics->rayCastClosestShape(aimOrigin + aim * (type.BulletSizeZ + kBulletMuzzleGap), aim,
                                                        kAimRayLength, point)) {
                target = point;
            } else {
                // When the aim meets nothing, the target is a point on the aim line ahead of the
                // bullet. With the weapon at the origin aiming along z and the bullet at (3,0,4),
                // the dot product is 4 and the distance 5, so the target is (0,0,9) and the bullet
                // closes in on the line.
                const Point3D toPrevious = previous_position_ - aimOrigin;
                target = aimOrigin + aim * toPrevious.dot(aim) + aim * toPrevious.mag();
            }
            haveTarget = true;
        } else if (type.BulletGuidanceType == 2 && homing_target_id_ >= 0 && weapon_instance_ &&
                   weapon_instance_->getWeaponManager()) {
            WeaponManager* manager = weapon_instance_->getWeaponManager();
            // If the target's position cannot be had, haveTarget stays false and the round flies
            // straight on this frame.
            if (manager->getShootablePosition(homing_target_id_, target)) {
                // Marked before the decoy search, so the real target counts as homed at even when
                // a decoy then draws the round away.
                if (Shootable* shootable = manager->getShootable(homing_target_id_))
                    shootable->setIsHomedShotThisFrame(true);
                // A decoy particle near the target draws the bullet off.
                if (ParticleSystemEngine* particles = ParticleSystemEngine::instance_) {
                    // The particle thread adds and removes lookup entries while its loop runs.
                    particles->ThreadFinish();
                    unsigned found = 0;
                    // The first entry of the result is taken however many were found; a null
                    // result leaves the real target.
                    if (Particle** near = particles->getLookupManager()->querySphere(0, target, kDecoyRadius, found))
                        target = near[0]->position;
                }
                haveTarget = true;
            }
        }
        if (haveTarget) steerTowards(target);
    }

    const matrix_t drawn = drawnPose();
    // velocity_ still holds the flight of this frame from before any steering, while the position
    // comes from the drawn pose with the model offset.
    if (bullet_particle_) {
        bullet_particle_->position = drawn.getTrans();
        bullet_particle_->velocity = velocity_;
        bullet_particle_->direction = velocity_;
    }
    if (trail_particle_) trail_particle_->position = drawn.getTrans();
    if (fly_effect_) fly_effect_->setGlobalPose(drawn);
}

// Gives the physics actor behind the first particle near the segment, or null. materialId is
// written only together with a non-null result, so callers have to set it beforehand.
PhysicActor* Bullet::particleBodyOnSegment(const Point3D& start, const Point3D& delta, int32_t& materialId) {
    ParticleSystemEngine* particles = ParticleSystemEngine::instance_;
    if (!particles) return nullptr;
    // The particle thread adds and removes lookup entries while its loop runs.
    particles->ThreadFinish();
    unsigned found = 0;
    Particle** near = particles->getLookupManager()->querySegment(0, start, delta, kParticleSweepRadius, found);
    if (!near) return nullptr;
    // Only the first particle found counts, and only when it is a body of a rigid-particle system.
    const Particle& first = *near[0];
    const auto* updater = dynamic_cast<const ParticleSystemUpdater*>(first.updater);
    if (!updater || !updater->getParticleSystemType()) return nullptr;
    const ParticleSystemType& system = *updater->getParticleSystemType();
    RigidBodyParticleSystem* bodies = system.getRigidBodies();
    // For these systems kind is the slot of the body. Negative values must be turned away before
    // the cast to unsigned, where -1 would become 4294967295.
    if (system.getPhysicsKind() != kRigidBodyParticles || !bodies || first.kind < 0) return nullptr;
    // A body still waiting for the next physics step has no actor yet: nothing to strike this frame.
    PhysicActor* actor = bodies->getSlotActor(static_cast<uint32_t>(first.kind));
    if (actor) materialId = static_cast<int32_t>(bodies->getMaterialID());
    return actor;
}

// Turns the pose a limited step towards the target and, if the type asks for it, adds a smoothed
// sway. It reads weapon_type_ untested, so callers check it first.
void Bullet::steerTowards(const Point3D& target) {
    const BulletType& type = weapon_type_->bullet_;
    const float f = std::clamp(homing_factor_, 0.0f, 1.0f);
    const float t = noise_phase_ + age_;
    // Both values are sawtooths over time, and the freq fields are periods because they divide it.
    // With t = 5 and a period of 4, frac(1.25) = 0.25 and sx = -0.5. sx runs from -1 to 1 but sy
    // only from 0 to 1, so sy pushes to one side of the path.
    const float sx = 2.0f * (frac(t / type.homing_x_freq_) - 0.5f);
    const float sy = frac(t / type.homing_y_freq_);
    const Point3D noise =
        pose_.getSidewaysFast() * (type.homing_amp_x_ * sx) + pose_.getUpwardFast() * (type.homing_amp_y_ * sy);

    const float h = std::min(frameTimeMs(), kSpringFrameCapMs);
    // Step of a damped spring that pulls the sway towards the sawtooth and softens its jumps. A 16
    // ms frame with hom_damp_t_ = 0.28 gives 0.016 * 1.75 / 0.28 = 0.1; from rest with the noise
    // at 1, the velocity becomes 0.1 and the position moves to 0.01 one call later.
    const float e = (h / 1000.0f) * 1.75f / type.hom_damp_t_;
    const float c = type.hom_damp_f_;
    // Both old values are copied first, because the velocity line needs the position from before
    // this step.
    const Point3D p = noise_position_, v = noise_velocity_;
    noise_position_ = p + v * e;
    noise_velocity_ = v + (noise - p - v * c) * e;

    Point3D u = target - pose_.getTrans();
    u.normalize();
    Point3D w = velocity_;
    w.normalize();
    Point3D delta = u - w;
    const float length = delta.mag();
    // The step along the line between the two unit directions is capped at twice the factor, per
    // call. With f = 0.1 and a target at a right angle the gap is 1.41 and the step 0.2, a turn of
    // about 9 degrees; a gap of 0.15 is closed whole.
    const float step = length > kMaxTurnPerFactor * f ? kMaxTurnPerFactor * f : length;
    delta.normalize();
    Point3D a = w + delta * step;
    a.normalize();
    // The sway is added after the limit, so it is not held by it. The sum is no longer of unit
    // length, which setDirection puts right.
    if (type.use_homing_noise_) a += noise_position_;
    setDirection(a);
}

// The one way in for ray hits, particle hits and hits from peers. A second report for a bullet
// that has already hit is dropped, as is one without an actor.
void Bullet::hit(const HitRecord& record) {
    if (hit_ || !record.actor) return;
    // A shooter that emits no bullets of its own gets its hits from its peer.
    if (!record.remote && shooter_ && shooter_->disableInternalBulletEmit()) return;
    // Set before the model is told: reflect clears it during that call, and the test after
    // OnContact relies on seeing the change.
    hit_ = true;
    hit_position_ = record.position;
    hit_normal_ = record.normal;
    // Cleared because the object is reused: an id left from an earlier impact could pick the wrong
    // decal. -1 matches no entry.
    target_velocity_ = Point3D();
    terrain_material_id_ = -1;
    physic_material_id_ = -1;
    hit_actor_index_ = record.actor->getNetworkIndex();
    playImpactSound(record.position, true);

    PhysicModel* model = record.actor->getModel();
    // An actor without a model takes the default branch, which keeps the material id the record
    // brought, as update fills it in for a particle body.
    switch (model ? model->getType() : PHYT_Unknown) {
    case PHYT_Terrain:
        if (AbstractTerrain* terrain = AbstractTerrain::current_terrain_) {
            if (ref_ptr<TerrainRenderMaterial> material = terrain->getMaterial(record.position)) {
                terrain_material_id_ = material->getMaterialID();
                physic_material_id_ = material->getPhysicMaterialId();
            }
        }
        break;
    case PHYT_Static:
    case PHYT_Dynamic:
        if (CollisionMeshInstance* mesh = dynamic_cast<CollisionMeshInstance*>(model)) {
            if (mesh->getBase() && mesh->getBase()->getMaterial())
                physic_material_id_ = static_cast<int32_t>(mesh->getBase()->getMaterial()->getID());
        }
        break;
    case PHYT_Vehicle:
        if (ref_ptr<PhysicMaterial> chassis = VehiclePhysicModel::getChassisPhysicMaterial())
            physic_material_id_ = static_cast<int32_t>(chassis->getID());
        if (VehiclePhysicModel* vehicle = dynamic_cast<VehiclePhysicModel*>(model))
            target_velocity_ = vehicle->getLinearVelocity();
        break;
    default: physic_material_id_ = record.material_id; break;
    }

    if (PowerupManager* powerups = PowerupManager::getInstance()) powerups->detectShotPowerups(this);
    // Has to come before the contact below: reflect turns pose_, and the decal uses it as the
    // direction of impact.
    placeImpactDecal(hit_actor_index_, hit_position_, hit_normal_);

    if (model) {
        // Both structs live on the stack, so a receiver may use the pointers only during OnContact
        // and must copy what it wants to keep.
        BulletHitData data;
        data.actor = record.actor;
        data.bullet = this;
        data.damage = getDamage();
        data.position = record.position;
        data.direct_hit = 1;
        PhysicContact contact;
        contact.own_actor = record.actor;
        contact.events = kBulletBulletHitEvents;
        contact.extra = static_cast<AssetBullet*>(this);
        contact.bullet_hit = &data;
        contact.pair.flags = 1;
        model->OnContact(contact);
        // A bullet the struck object sent back (a car shield) flies on: that was no hit for the peers.
        if (!hit_) return;
    }

    // A hit that came from a peer is not sent out again, or peers would pass the same impact back
    // and forth.
    if (!record.remote) {
        NetworkEntity* network = NetworkEntity::getInstance();
        if (network) {
            BulletHitMessage message(this, clock_.reliableTime(), hit_actor_index_, record.material_id, record.position,
                                     record.normal, record.extra);
            network->sendMessage(message, 0, false, 0, 0);
        }
    }
}

// True means the report was accepted, not that it counted: hit still ignores it when the bullet
// has already struck something.
bool Bullet::applyRemoteHit(const BulletHitMessage& message) {
    const BulletHitMessage::Record& r = message.getRecord();
    // Only the peer that made the bullet reports its hits, and only with values a hit can have.
    if (!registered_ || id_.guid != message.getSenderPeer()) {
        LOG_WARNING(Log::GAMEPLAY, "a bullet hit for a bullet its sender did not fire is refused");
        return false;
    }
    if (!bulletIsFinite(r.position) || !bulletIsFinite(r.normal) || !std::isfinite(r.extra)) {
        LOG_WARNING(Log::GAMEPLAY, "a bullet hit with a position or normal that is not finite is refused");
        return false;
    }
    // The actor travels as its network index; if this peer has none under it, the hit is dropped.
    PhysicActor* actor = findPhysicActorByNetworkIndex(r.actor_index);
    if (!actor) return false;
    HitRecord record;
    record.actor = actor;
    record.material_id = r.material_id;
    record.position = r.position;
    record.normal = r.normal;
    record.extra = r.extra;
    // Lets the hit pass the test for shooters that emit no bullets of their own, and keeps it from
    // being sent on.
    record.remote = true;
    hit(record);
    return true;
}

// Sends the round back at its shooter, or straight back when there is no shooter or its position
// is exactly zero, which counts as unknown. It is meant to run inside the contact call of hit,
// which then sees hit_ cleared and tells the peers nothing.
void Bullet::reflect() {
    Point3D d = -pose_.getForwardFast();
    if (shooter_) {
        const Point3D home = shooter_->getShooterPosition();
        if (home.magsquared() != 0.0f) {
            Point3D toHome = home - pose_.getTrans();
            toHome.normalize();
            d = toHome * d.mag();
        }
    }
    setDirection(d);
    // Moves the start off the struck point along the new direction, 16 units for a 16 ms frame.
    // From the point itself the next ray would begin on the surface the round is leaving.
    const Point3D start = hit_position_ + d * frameTimeMs();
    pose_.setTrans(start);
    previous_position_ = start;
    if (weapon_instance_) {
        matrix_t pose;
        pose.setTrans(hit_position_);
        weapon_instance_->triggerOnDieParticlesForBullet(ref_ptr<Bullet>(this), pose);
    }
    hit_ = false;
    age_ += 0.2f;
    homing_target_id_ = -1;
    // Homing stays off until reset; otherwise the round would turn round towards its old target.
    homing_factor_ = 0.0f;
    noise_position_ = Point3D();
    noise_velocity_ = Point3D();
}

void Bullet::placeImpactDecal(int32_t actorIndex, const Point3D& position, const Point3D& normal) {
    PhysicActor* actor = findPhysicActorByNetworkIndex(actorIndex);
    ImpactEffectManager* impacts = ImpactEffectManager::getInstance();
    if (!actor || !impacts || !weapon_type_) return;
    // Supplies what the decal clings to; the fields set below do not touch that part.
    ImpactEffectDesc desc = impactDescFor(actor);
    desc.type = ImpactEffect::kDecal;
    desc.position = position;
    desc.normal = normal;
    // Defaults for a surface no entry names. The decal is then still placed, with null textures.
    desc.size = kDefaultDecalRadius;
    desc.lifetime = kDefaultDecalLifetimeMs;
    desc.impact_orientation = pose_;
    desc.source_position = weapon_instance_ ? weapon_instance_->getPosition() : position;
    const ImpactDecalConfigEntry* match = nullptr;
    for (const ImpactDecalConfigEntry& entry : weapon_type_->bullet_.impact_decal_config_) {
        // A terrain hit can set both ids, and either may match. The tests for 0 and up keep the -1
        // of an unknown material from matching, above all in the unsigned comparison. With a
        // terrain match in entry 1 and a physics match in entry 3, entry 3 is used.
        const bool byTerrain = terrain_material_id_ >= 0 && terrain_material_id_ == entry.terrain_material_;
        const bool byPhysic =
            physic_material_id_ >= 0 && static_cast<uint32_t>(physic_material_id_) == entry.physic_material_id_;
        // The last matching entry wins.
        if (byTerrain || byPhysic) match = &entry;
    }
    ref_ptr<ManagedTexture2> diffuse, normalMap;
    if (match) {
        desc.size = match->radius_;
        desc.lifetime = match->lifetime_;
        diffuse = match->diffuse_;
        normalMap = match->normal_;
    }
    impacts->placeImpactEffect(ref_ptr<ImpactEffect>(new ImpactDecal(desc, diffuse, normalMap)));
}

// Ties an impact to the collision mesh or vehicle chassis it struck. For terrain, other kinds and
// a null actor the description keeps its defaults.
ImpactEffectDesc impactDescFor(PhysicActor* actor) {
    ImpactEffectDesc desc;
    PhysicModel* model = actor ? actor->getModel() : nullptr;
    if (!model) return desc;
    switch (model->getType()) {
    case PHYT_Static:
    case PHYT_Dynamic:
    case PHYT_Custom:
        if (CollisionMeshInstance* mesh = dynamic_cast<CollisionMeshInstance*>(model)) {
            if (mesh->getNumMeshes() > 0) desc.collision_mesh = ref_ptr<CollisionMeshInstance>(mesh);
        }
        break;
    case PHYT_Vehicle:
        if (VehiclePhysicModel* vehicle = dynamic_cast<VehiclePhysicModel*>(model))
            desc.owner = ref_ptr<M3DInstance>(vehicle->getChassisModel(0));
        break;
    default: break;
    }
    return desc;
}

// Asks first whether the model is itself a Shootable, then searches the manager's list for one
// that owns the model. Without a weapon the global manager is used.
Shootable* Bullet::findShootableForActor(PhysicActor* actor) const {
    if (!actor) return nullptr;
    PhysicModel* model = actor->getModel();
    if (Shootable* own = dynamic_cast<Shootable*>(model)) return own;
    WeaponManager* manager = weapon_instance_ ? weapon_instance_->getWeaponManager() : WeaponManager::getInstance();
    // The null model has to stop here, or it would equal the null of a shootable that has no
    // physics model.
    if (!manager || !model) return nullptr;
    for (unsigned i = 0; i < manager->getNumShootables(); ++i) {
        Shootable* shootable = manager->getShootable(static_cast<int>(i));
        if (shootable && shootable->getShootablePhysicModel() == model) return shootable;
    }
    return nullptr;
}

bool Bullet::isShotByHuman() const {
    GamePlayer* player = shooter_ ? shooter_->getGamePlayer() : nullptr;
    return player && player->getControllerType() == GamePlayerDescription::CT_HUMAN;
}

// A bullet holds one id at a time, and an id belongs to the bullet that took it first: a duplicate
// is refused and the older entry stays.
bool Bullet::registerId(const NetworkObjectID& id) {
    if (registered_) return false;
    if (!registry().emplace(id, this).second) return false;
    id_ = id;
    registered_ = true;
    return true;
}

// Keeps ids apart by peer: a sender can register only under its own GUID, which is also what
// applyRemoteHit compares when a hit comes in.
bool Bullet::registerRemoteId(const NetworkObjectID& id, uint64_t senderPeer) {
    if (id.guid != senderPeer) {
        LOG_WARNING(Log::GAMEPLAY, "a peer's bullet id names another system's GUID and is refused");
        return false;
    }
    return registerId(id);
}

void Bullet::unregisterId() {
    if (!registered_) return;
    auto it = registry().find(id_);
    // Erases the entry only if it is this bullet's own. Calling again is harmless, which the
    // destructor, reset and deactivate rely on.
    if (it != registry().end() && it->second == this) registry().erase(it);
    registered_ = false;
    id_ = NetworkObjectID();
}

// The pointer is borrowed and good only while the bullet stays registered.
Bullet* findBulletById(const NetworkObjectID& id) {
    auto it = registry().find(id);
    return it == registry().end() ? nullptr : it->second;
}

size_t getRegisteredBulletCount() { return registry().size(); }

const std::string& Bullet::getWeaponTypeName() const {
    // Static, so the reference returned for a bullet without a type stays valid after the call.
    static const std::string none;
    return weapon_type_ ? weapon_type_->name_ : none;
}

float Bullet::getDamage() const { return weapon_type_ ? weapon_type_->bullet_.BulletDamageApplied : 0.0f; }

void Bullet::playFireSound(const Point3D& position) {
    if (!weapon_type_ || !weapon_type_->use_sound_fire_per_bullet_ || !bulletSoundIsUp()) return;
    sound::SoundToolsLockScope lock;
    sound::SoundTools& tools = sound::SoundTools::instance();
    // The definition belongs to the weapon type and is shared by its bullets, so it is written
    // under the sound lock.
    sound::FMOD_EventDefinition& def = weapon_type_->sound_fire_;
    def.group_ = tools.getSingleEventGroup(weapon_type_->sound_path_, false, weapon_type_->file_name_);
    def.event_index_ = def.group_ ? tools.getEventIndexByGroupHandle(def.group_, weapon_type_->sound_bullet_fire_) : -1;
    if (!def.group_ || def.event_index_ < 0) return;
    // Cleared before the request, so that after a failure setFireSoundPosition does not move an
    // event from an earlier shot.
    fire_event_ = nullptr;
    sound::StealEvent steal;
    tools.getEventByIndexStealEventIfQuietest(def.group_, def.event_index_, position, nullptr, steal, def.streamed_);
    if (steal.invalid_ == 1 || !steal.event_) return;
    fire_event_ = steal.event_;
    tools.setEvent3DPositionAndVelocityZero(fire_event_, position);
    // A stolen event may still be playing, so it is stopped at once and started afresh, after it
    // has been given its place.
    fire_event_->stop(true);
    fire_event_->start();
}

void Bullet::setFireSoundPosition(const Point3D& position) {
    if (!bulletSoundIsUp()) return;
    sound::SoundToolsLockScope lock;
    if (isValidEvent(fire_event_))
        sound::SoundTools::instance().setEvent3DPositionAndVelocityZero(fire_event_, position);
}

// Meant to be called each frame of the flight, after update, whose position and velocity it passes
// to the event. It does nothing once the bullet has hit.
void Bullet::updateFlySound() {
    if (silent_ || hit_ || !weapon_type_ || !bulletSoundIsUp()) return;
    sound::SoundToolsLockScope lock;
    sound::SoundTools& tools = sound::SoundTools::instance();
    sound::FMOD_EventDefinition& def = weapon_type_->sound_fly_;
    def.group_ = tools.getSingleEventGroup(weapon_type_->sound_path_, false, weapon_type_->file_name_);
    def.event_index_ = def.group_ ? tools.getEventIndexByGroupHandle(def.group_, weapon_type_->sound_bullet_fly_) : -1;
    if (!def.group_ || def.event_index_ == -1) return;
    // If another sound has taken the event, a fresh one comes back; it is not playing, so the
    // state test at the end starts it.
    fly_event_ = validOrFresh(fly_event_, def.group_, def.event_index_, pose_.getTrans(), def.streamed_);
    if (!fly_event_) return;
    const Point3D velocity = weapon_type_->use_doppler_effect_for_fly_event_ ? velocity_ : Point3D();
    tools.setEvent3DPositionAndVelocity(fly_event_, pose_.getTrans(), velocity);
    if (!fly_sound_started_) {
        fly_event_->start();
        fly_sound_started_ = true;
        return;
    }
    // Started again only once it has stopped: property 35 is the one-shot flag, which reads 0 for a loop all along
    // and would start the loop afresh every frame.
    FMOD_EVENT_STATE state = 0;
    if (fly_event_->getState(&state) == FMOD_OK && !(state & FMOD_EVENT_STATE_PLAYING)) fly_event_->start();
}

void Bullet::stopFlySound() {
    if (!bulletSoundIsUp()) return;
    sound::SoundToolsLockScope lock;
    // False lets the event fade out as it was authored instead of cutting it off.
    if (isValidEvent(fly_event_)) fly_event_->stop(false);
}

void Bullet::playImpactSound(const Point3D& position, bool withEffects) {
    // Recorded before the early return, so it is kept for silent bullets too.
    end_with_effects_ = withEffects;
    if (!withEffects || silent_ || !weapon_type_) return;
    // Called before this method takes the sound lock, since stopFlySound takes it for itself.
    stopFlySound();
    if (!bulletSoundIsUp()) return;
    sound::SoundToolsLockScope lock;
    sound::SoundTools& tools = sound::SoundTools::instance();
    sound::FMOD_EventDefinition& def = weapon_type_->sound_hit_;
    tools.getFMODEventDefinition(def, weapon_type_->sound_path_, weapon_type_->sound_bullet_hit_, true,
                                 weapon_type_->file_name_, "default", 4);
    if (!def.group_ || def.event_index_ < 0) return;
    impact_event_ = validOrFresh(impact_event_, def.group_, def.event_index_, position, def.streamed_);
    if (!impact_event_) return;
    float minDistance = def.min_distance_, maxDistance = def.max_distance_;
    // True confines both distances to this event instance, so other events of the same definition
    // keep theirs.
    impact_event_->setPropertyByIndex(17, &minDistance, true);
    impact_event_->setPropertyByIndex(18, &maxDistance, true);
    tools.setEvent3DPositionAndVelocityZero(impact_event_, position);
    impact_event_->stop(true);
    impact_event_->start();
}
