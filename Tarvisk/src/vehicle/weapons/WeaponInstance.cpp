/*
 * Runs one weapon: its trigger, heat, homing lock, bullets in flight, area damage, effects and
 * sound loops. A pull that passes the cooldown and heat tests goes to onFire, which creates
 * bullets, and frameMove ages them and sends each that hits or expires through onBulletDestroy for
 * damage and end effects. Bullets are acquired from and released to the WeaponManager, whose clock
 * also supplies the time. setOrientation has to come before a pull, since shots, homing and target
 * rays start from that pose. Impacts noted while bullets update drive the hit sound loop in the
 * next frameMove.
 */
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"

#include <algorithm>
#include <cmath>

#include "Asset/CollisionMesh.h"
#include "Audio/SoundTools.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Physic/PhysicModel.h"
#include "Korvane/ImpactEffectManager.h"
#include "Korvane/components/Shooter.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/Particle.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Tarvisk/players/GamePlayer.h"
#include "Tarvisk/vehicle/weapons/BulletSphereDamageMessage.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"
#include "Tarvisk/vehicle/weapons/WeaponRandom.h"

namespace {
// Added to the bullet's own size along z, so a new bullet starts clear of the weapon's position.
constexpr float kWeaponInstanceMuzzleGap = 2.0f;
// How far the airstrike's aim ray reaches; beyond it nothing is found.
constexpr float kTargetRayLength = 300.0f;
constexpr float kDebugRayLength = 1000.0f;
// Stands in for the hit point when the ray data carries no shape, placing the target far along the
// aim.
constexpr float kNoHitTargetDistance = 10000.0f;
constexpr uint32_t kWeaponInstanceBulletHitEvents = 0x81;
// At the default BulletLifetime of 10 seconds a particle gets 10100, which as milliseconds is one
// percent longer than the bullet lives.
constexpr float kBulletParticleLifeScale = 1010.0f;

// The frame of the weapon's manager; all zero for a weapon made without one.
FrameContext frameOf(const WeaponManager* manager) { return manager ? manager->clock().frame() : FrameContext{}; }

// The clock counts in seconds: 2.5 becomes 2500. Without a manager the time stays 0.
double nowMs(const WeaponManager* manager) { return frameOf(manager).clock * 1000.0; }

float weaponInstanceFrameTimeMs(const WeaponManager* manager) { return frameOf(manager).time_step_ms; }

// The order matters: instance() is asked only once hasInstance() has said yes. The sound methods
// call this before they take the lock or touch an event.
bool weaponInstanceSoundIsUp() {
    return sound::SoundTools::hasInstance() && sound::SoundTools::instance().getFMODIsInitialized() &&
           sound::SoundTools::instance().getEventSystem();
}

// The three query buffers: filled once with empty hits, reused by every query of the main thread.
physx::PxOverlapHit* overlapBuffer(int which) {
    // The arrays are static and so shared by all weapons. A query overwrites the hits of the last
    // one with the same number, which is why overlapActors copies the actors out before it
    // returns.
    static physx::PxOverlapHit buffers[3][WeaponInstance::kOverlapBufferSize];
    return buffers[which];
}

// The rigid dynamic actors a sphere touches, each once, in buffer order; false when the query overflowed.
bool overlapActors(const Point3D& centre, float radius, int buffer, std::vector<physx::PxRigidActor*>& out) {
    // Cleared before anything can fail, so a false result comes with an empty list.
    out.clear();
    physx::PxScene* scene = PhysicEngine::getScene();
    if (!scene) return false;
    physx::PxOverlapBuffer hits(overlapBuffer(buffer), WeaponInstance::kOverlapBufferSize);
    // Static actors are asked for as well and take up room in the buffer; makeEntry sorts them out
    // later.
    const physx::PxQueryFilterData filter(physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC);
    const bool fitted = scene->overlap(physx::PxSphereGeometry(radius),
                                       physx::PxTransform(physx::PxVec3(centre.x, centre.y, centre.z)), hits, filter);
    // A false result alone is no overflow, since a sphere that touches nothing can give one too.
    // Only together with a full buffer does it mean that hits may be missing, and then a partial
    // list would hurt some actors and spare others.
    if (!fitted && hits.getNbTouches() >= WeaponInstance::kOverlapBufferSize) {
        LOG_WARNING(Log::GAMEPLAY, "more than 1000 actors lie in a bullet's damage sphere; it deals no area damage");
        return false;
    }
    for (physx::PxU32 i = 0; i < hits.getNbTouches(); ++i) {
        physx::PxRigidActor* actor = hits.getTouch(i).actor;
        // An actor of several shapes is touched once per shape; it takes its damage once.
        if (!actor || std::find(out.begin(), out.end(), actor) != out.end()) continue;
        out.push_back(actor);
    }
    return true;
}

// Fills one damage record, or returns false for an actor that is not rigid dynamic or has no
// PhysicActor in its userData. The record keeps a plain pointer to the bullet, so the caller has
// to hold the bullet while the record is in use.
bool makeEntry(physx::PxRigidActor* actor, bool fromBounds, const ref_ptr<Bullet>& bullet, float force, float velocity,
               float damage, BulletHitData& entry) {
    if (actor->getConcreteType() != physx::PxConcreteType::eRIGID_DYNAMIC || !actor->userData) return false;
    entry = BulletHitData();
    entry.actor = static_cast<PhysicActor*>(actor->userData);
    entry.bullet = bullet.get();
    entry.damage = damage;
    if (fromBounds) {
        // Enlarging the bounds by 1.01 leaves their centre where it is: from 2 to 4 on an axis
        // gives 3. The centre suits actors whose origin lies off their body.
        const physx::PxBounds3 bounds = actor->getWorldBounds(1.01f);
        entry.position = Point3D(bounds.minimum.x + bounds.maximum.x, bounds.minimum.y + bounds.maximum.y,
                                 bounds.minimum.z + bounds.maximum.z) *
                         0.5f;
    } else {
        const physx::PxVec3 p = actor->getGlobalPose().p;
        entry.position = Point3D(p.x, p.y, p.z);
    }
    // The push points from the bullet to the actor, so targets are driven outwards.
    Point3D n = entry.position - bullet->getPosition();
    n.normalize();
    entry.force = n * force;
    // Half of the configured velocity is used, while the force goes in whole: the default radial
    // velocity of 20 gives 10.
    entry.velocity = n * (velocity * 0.5f);
    return true;
}
}  // namespace

// The type must not be null, as its settings are read at once. The manager is kept as a plain
// pointer that this object does not own.
WeaponInstance::WeaponInstance(ref_ptr<WeaponType> type, WeaponManager* manager)
    : weapon_type_(std::move(type)), weapon_manager_(manager) {
    initSound();
    target_info_ = TargetInfo();
    homing_factor_ = weapon_type_->bullet_.BulletHomingFactorMax;
}

WeaponInstance::~WeaponInstance() {
    bullets_.clear();
    // onFire gives the flash system this object's address as the muzzle, so the system has to drop
    // it before the object goes.
    if (WeaponParticleSystem* flashes = weapon_type_->getMuzzleFlashes()) flashes->forgetMuzzle(this);
}

void WeaponInstance::setShooter(Shooter* shooter, bool clear) {
    // With clear set, bullets fired for the former shooter vanish without damage or end effects.
    if (clear) clearBullets();
    shooter_ = shooter;
}

// The direction is stored as given. updateHomingFactor brings it to unit length in place when
// there is a manager.
void WeaponInstance::setOrientation(const Point3D& position, const Point3D& direction) {
    position_ = position;
    direction_ = direction;
}

void WeaponInstance::setCrossHairPose(const Point3D& position, const Point3D& direction) {
    cross_hair_position_ = position;
    cross_hair_direction_ = direction;
}

// Returns true when a firing interval begins, which includes a pull while overheated that fires
// nothing. A pull during the cooldown returns false but still marks the trigger as held.
bool WeaponInstance::firePullTrigger() {
    if (fire_cooldown_ > 0.0f) {
        trigger_held_ = true;
        return false;
    }
    // A weapon that is not automatic needs a release between shots, even if the trigger was first
    // pulled during the cooldown.
    if (!weapon_type_->is_automatic_ && trigger_held_) return false;
    if (!overheat_blocked_) {
        onFire();
        updateFireSoundLoop();
        // Capping at 1 makes the exact comparison below dependable. With 0.25 per shot and no
        // cooling in between, the fourth shot reaches 1 and blocks the weapon.
        overheat_ = std::min(overheat_ + weapon_type_->overheat_per_shot_, 1.0f);
        if (overheat_ == 1.0f) overheat_blocked_ = true;
    }
    // The interval is added to what the cooldown fell below zero, not set: -0.004 and an interval
    // of 0.1 give 0.096. Frame times thus do not slow the average rate of fire.
    fire_cooldown_ += weapon_type_->fire_interval_;
    trigger_held_ = true;
    return true;
}

void WeaponInstance::fireReleaseTrigger() {
    stopFireSoundLoop();
    trigger_held_ = false;
}

// Takes milliseconds and works in seconds from there: 16 becomes 0.016.
void WeaponInstance::frameMove(float milliseconds) {
    // Comes before the bullets move, so an impact of this frame reaches the loop one frame later.
    updateOnHitSoundLoop();
    const float dt = milliseconds * 0.001f;
    // Stops counting once it is at or below zero, so an idle weapon carries over less than one
    // frame of credit.
    if (fire_cooldown_ > 0.0f) fire_cooldown_ -= dt;
    if (overheat_ > 0.0f) {
        overheat_ = std::max(overheat_ - weapon_type_->overheat_cooldown_per_second_ * dt, 0.0f);
        // The block lifts only when the heat is gone completely. At a cooling of 0.5 per second an
        // overheated weapon stays silent for two seconds.
        if (overheat_ <= 0.0f) overheat_blocked_ = false;
    }
    updateBullets(dt);
}

// Fires without asking about cooldown or heat; firePullTrigger has done that.
void WeaponInstance::onFire() {
    // Runs first because it also normalizes direction_, which the bullet and the flash below use.
    updateHomingFactor(1.0f);
    const BulletType& bullet = weapon_type_->bullet_;
    // Guided bullets home at full strength, so the result of the target search above is
    // overridden.
    if (bullet.BulletGuidanceType != 0) {
        homing_percentage_ = 1.0f;
        homing_factor_ = 1.0f;
        lock_on_count_ = 100.0f;
    }
    if (!weapon_type_->is_instant_hit_) {
        if (weapon_type_->airstrike_enable_) {
            airstrike();
        } else {
            Point3D direction = direction_;
            if (cross_hair_correction_ && shooter_) direction = shooter_->alignBulletDirection(position_, direction_);
            // A shooter can keep the weapon from making bullets itself; emitBulletExternal is then
            // the way to add them. onBulletDestroy asks the same question before it deals area
            // damage.
            if (!(shooter_ && shooter_->disableInternalBulletEmit())) createBullet(position_, direction, true);
        }
    }
    // The flash shows for instant hits and suppressed shots too.
    WeaponParticleSystem* flashes = weapon_type_->getMuzzleFlashes();
    // The parameters belong to the weapon type, not to this instance, so position and direction
    // are written just before they are used.
    MuzzleFlashParams& flash = weapon_type_->muzzle_flash_params_;
    if (flashes && flash.enabled) {
        flash.position = position_;
        flash.direction = direction_;
        flashes->emitMuzzleFlash(flash, this);
    }
}

// Sprite and trail are independent: each needs its system, its enabled flag and a particle to be
// had, and a bullet flies on without either.
void WeaponInstance::startBulletParticles(Bullet& bullet, const Point3D& particleStart, const Point3D& trailStart,
                                          const Point3D& direction) {
    const float life = weapon_type_->bullet_.BulletLifetime * kBulletParticleLifeScale;
    BulletParticleParams& sprite = weapon_type_->bullet_particle_params_;
    if (WeaponParticleSystem* sprites = weapon_type_->getBulletParticles(); sprites && sprite.enabled) {
        sprite.position = particleStart;
        sprite.direction = direction;
        if (Particle* particle = sprites->takeUpdaterParticle(sprite)) {
            particle->lifetime = life;
            bullet.setBulletParticle(particle);
        }
    }
    BulletTrailParams& trail = weapon_type_->bullet_trail_params_;
    if (WeaponParticleSystem* trails = weapon_type_->getTrails(); trails && trail.enabled) {
        // The trail has a start of its own: from createBullet it begins at the weapon's position
        // while the sprite begins where the bullet does.
        trail.position = trailStart;
        trail.direction = direction;
        if (Particle* particle = trails->takePooledParticle(trail)) {
            particle->lifetime = life;
            bullet.setTrailParticle(particle);
        }
    }
}

// Needs a manager, as the bullet comes from it. A bullet that is not primary is set silent, which
// keeps an airstrike from sounding once for each bullet.
void WeaponInstance::createBullet(Point3D position, Point3D direction, bool primary) {
    ref_ptr<Bullet> bullet = weapon_manager_->aquireBullet(shooter_, weapon_type_.get(), this);
    bullet->setSilent(!primary);
    Point3D d = direction;
    const float s = weapon_type_->scattering_;
    // Only shots draw this stream (effects have their own), so the spread never waits for the particle loop.
    if (s > 0.0f) d += ParticleSystemEngine::getRandomVec(-s, s);
    const BulletType& type = weapon_type_->bullet_;
    // With the default BulletSizeZ of 1 the bullet starts 3 units ahead. The vector is not
    // normalized after scattering, so that distance varies slightly with the spread.
    const Point3D start = position + d * (type.BulletSizeZ + kWeaponInstanceMuzzleGap);
    bullet->setModelOffset(type.BulletModelOffsetX, type.BulletModelOffsetY, type.BulletModelOffsetZ);
    // Position and direction have to be set before the particles and the flying effect start.
    bullet->setPosition(start);
    bullet->setDirection(d);
    bullets_.push_back(bullet);
    startBulletParticles(*bullet, start, position, d);
    // The sound comes from the weapon, even when an airstrike starts the bullet far away.
    bullet->playFireSound(position_);
    bullet->startFlyEffect();
    // The shooter is told last, when the bullet is placed and already in the list.
    if (shooter_) shooter_->onBulletEmit(bullet.get());
    bullet_created_ = true;
}

// Takes the pose exactly as given, without scattering or muzzle gap, and skips the cooldown and
// heat tests. It uses the shooter passed in, not shooter_. The bullet also joins bullets_, so
// updateBullets ages and releases it like the others.
ref_ptr<Bullet> WeaponInstance::emitBulletExternal(Point3D position, Point3D direction, Shooter* shooter) {
    ref_ptr<Bullet> bullet = weapon_manager_->aquireBullet(shooter, weapon_type_.get(), this);
    bullet->setSilent(false);
    const BulletType& type = weapon_type_->bullet_;
    bullet->setModelOffset(type.BulletModelOffsetX, type.BulletModelOffsetY, type.BulletModelOffsetZ);
    bullet->setPosition(position);
    bullet->setDirection(direction);
    bullets_.push_back(bullet);
    startBulletParticles(*bullet, position, position, direction);
    bullet->playFireSound(position_);
    bullet->startFlyEffect();
    if (shooter) shooter->onBulletEmit(bullet.get());
    bullet_created_ = true;
    return bullet;
}

void WeaponInstance::airstrike() {
    // If the ray meets nothing within 300 units, target_info_ keeps the target it had.
    updateTargetInfo(true);
    const Point3D target = target_info_.target;
    const Point3D d = direction_;
    // The two ground axes of the grid, both level: a runs sideways and b back towards the weapon.
    // For a direction of (0, 0, 1) they are (-1, 0, 0) and (0, 0, -1). They are not normalized, so
    // a steep aim shortens them and draws the grid together.
    const Point3D a(-d.z, 0.0f, d.x);
    const Point3D b(-d.x, 0.0f, -d.z);
    const WeaponType& w = *weapon_type_;
    const float spread = w.airstrike_matrix_spread_;
    const float r = w.airstrike_matrix_random_;
    const int depth = w.airstrike_matrix_depth_, width = w.airstrike_matrix_width_;
    bool primary = true;
    for (int i = 0; i < depth; ++i) {
        for (int j = 0; j < width; ++j) {
            const float r1 = weapon_random::range(-r, r);
            const float r2 = weapon_random::range(-r, r);
            // Lays the impact point on the grid around the target and adds the random shift. With
            // depth 3 and spread 10 the rows lie at -15, -5 and 5 along b.
            const Point3D g = target + b * (static_cast<float>(i) * spread) + a * (static_cast<float>(j) * spread) -
                              b * (static_cast<float>(depth) * spread * 0.5f) -
                              a * (static_cast<float>(width) * spread * 0.5f) + b * r1 + a * r2;
            // Each start lies at the same offset from its own impact point, so the bullets come
            // down in parallel before scattering is added.
            const Point3D start =
                g + a * w.airstrike_offset_x_ + Point3D(0.0f, w.airstrike_offset_y_, 0.0f) + b * w.airstrike_offset_z_;
            Point3D direction = g - start;
            direction.normalize();
            // Only the first bullet is primary and heard. A depth or width of 0 creates none.
            createBullet(start, direction, primary);
            primary = false;
        }
    }
}

void WeaponInstance::updateBullets(float seconds) {
    // An override of 0 counts and ends a bullet at its first update; only a negative one falls
    // back to the type's lifetime.
    const float life = bullet_life_override_ >= 0.0f ? bullet_life_override_ : weapon_type_->bullet_.BulletLifetime;
    for (size_t i = 0; i < bullets_.size();) {
        // This reference keeps the bullet alive after it is erased from the list and until it is
        // released.
        ref_ptr<Bullet> bullet = bullets_[i];
        bullet->setAge(bullet->getAge() + seconds);
        bullet->update();
        // The comparison is strict, so a bullet whose age equals its life flies for one more
        // update.
        const bool expired = life < bullet->getAge();
        if (bullet->isHit()) {
            // Times go in as they occur, which keeps the list sorted for getBulletImpactsPerTime.
            impact_times_.push_back(nowMs(weapon_manager_));
            last_hit_position_ = bullet->getHitPosition();
        } else {
            bullet->updateFlySound();
        }
        bullet->setFireSoundPosition(position_);
        // A bullet that ran out without hitting makes its sound where it is, under the setting for
        // ended lifetimes.
        if (expired && !bullet->isHit())
            bullet->playImpactSound(bullet->getPosition(), weapon_type_->sound_use_on_lifetime_over_);
        // Damage and end effects read the bullet, so they come before its release. After the erase
        // the next bullet has moved into slot i, which is why the index stays put.
        if (expired || bullet->isHit()) {
            onBulletDestroy(bullet, false);
            bullets_.erase(bullets_.begin() + static_cast<std::ptrdiff_t>(i));
            weapon_manager_->releaseBullet(bullet);
            continue;
        }
        ++i;
    }
}

// Quiet stops the bullet's own effects and nothing more: no damage, no message, no end effect.
void WeaponInstance::onBulletDestroy(ref_ptr<Bullet> bullet, bool quiet) {
    bullet->stopEffects();
    if (quiet) return;
    const BulletType& type = weapon_type_->bullet_;
    matrix_t pose;
    pose.setTrans(bullet->getHitPosition());
    if (type.UseContactNormal) {
        Point3D up = bullet->getHitNormal();
        // A zero normal would leave makeLookAt without an up vector, so straight up takes its
        // place.
        if (up.magsquared() == 0.0f) up = Point3D(0.0f, 1.0f, 0.0f);
        pose.makeLookAt(bullet->getHitPosition(), up, bullet->getHitPosition() + Point3D(1.0f, 0.0f, 0.0f));
    }
    if (!(shooter_ && shooter_->disableInternalBulletEmit()) && type.BulletDamageFieldRadius > 0.0f) {
        std::vector<BulletHitData> entries;
        // Two zones apply only when the sparse radius is the larger. With radii 3 and 8, actors
        // within 3 take the full values and those between 3 and 8 the sparse ones; with 3 and 2
        // there is one sphere of 3.
        if (type.BulletSparseDamageFieldRadius > type.BulletDamageFieldRadius) {
            gatherDamageFromSphere2(bullet->getHitPosition(), type.BulletDamageFieldRadius,
                                    type.BulletDamageFieldRadialForce, type.BulletDamageFieldRadialVelocity,
                                    type.BulletDamageApplied, type.BulletSparseDamageFieldRadius,
                                    type.BulletSparseDamageFieldRadialForce, type.BulletSparseDamageFieldRadialVelocity,
                                    type.BulletSparseDamageApplied, bullet, entries);
        } else {
            gatherDamageFromSphere(bullet->getHitPosition(), type.BulletDamageFieldRadius,
                                   type.BulletDamageFieldRadialForce, type.BulletDamageFieldRadialVelocity,
                                   type.BulletDamageApplied, bullet, entries);
        }
        // Applied here first, then the same entries go out over the network.
        applyDamage(entries);
        if (NetworkEntity* network = NetworkEntity::getInstance())
            network->sendMessage(BulletSphereDamageMessage(entries), 0, false, 0, 0);
    }
    triggerOnDieParticlesForBullet(bullet, pose);
}

void WeaponInstance::clearBullets() {
    for (ref_ptr<Bullet>& bullet : bullets_) onBulletDestroy(bullet, true);
    bullets_.clear();
}

// One value for the whole sphere, with no falloff towards the edge. A failed query adds nothing to
// out.
void WeaponInstance::gatherDamageFromSphere(const Point3D& centre, float radius, float radialForce,
                                            float radialVelocity, float damage, ref_ptr<Bullet>& bullet,
                                            std::vector<BulletHitData>& out) {
    std::vector<physx::PxRigidActor*> actors;
    if (!overlapActors(centre, radius, 0, actors)) return;
    for (physx::PxRigidActor* actor : actors) {
        BulletHitData entry;
        if (makeEntry(actor, true, bullet, radialForce, radialVelocity, damage, entry)) out.push_back(entry);
    }
}

void WeaponInstance::gatherDamageFromSphere2(const Point3D& centre, float innerRadius, float innerForce,
                                             float innerVelocity, float innerDamage, float outerRadius,
                                             float outerForce, float outerVelocity, float outerDamage,
                                             ref_ptr<Bullet>& bullet, std::vector<BulletHitData>& out) {
    std::vector<physx::PxRigidActor*> inner, outer;
    // Two different buffers keep the second query from overwriting the hits of the first.
    const bool innerOk = overlapActors(centre, innerRadius, 1, inner);
    const bool outerOk = overlapActors(centre, outerRadius, 2, outer);
    // Both lists are needed. Without the inner one, close actors would pass for outer ones and
    // take the sparse values.
    if (!innerOk || !outerOk) return;
    for (physx::PxRigidActor* actor : inner) {
        BulletHitData entry;
        if (makeEntry(actor, false, bullet, innerForce, innerVelocity, innerDamage, entry)) out.push_back(entry);
    }
    // The spheres share a centre and the outer is larger, so equal counts mean that no actor lies
    // only in the outer one.
    if (inner.size() == outer.size()) return;
    for (physx::PxRigidActor* actor : outer) {
        // An actor in the inner sphere is in the outer one too and must not be hit twice.
        if (std::find(inner.begin(), inner.end(), actor) != inner.end()) continue;
        BulletHitData entry;
        if (makeEntry(actor, false, bullet, outerForce, outerVelocity, outerDamage, entry)) out.push_back(entry);
    }
}

void WeaponInstance::applyDamage(std::vector<BulletHitData>& entries) {
    for (BulletHitData& entry : entries) {
        if (!entry.actor || !entry.bullet) continue;
        // The contact points to this copy, so a model that alters the data changes neither what
        // the shooter is told nor the entries sent over the network.
        BulletHitData data = entry;
        PhysicContact contact;
        contact.own_actor = entry.actor;
        contact.events = kWeaponInstanceBulletHitEvents;
        // The contact carries pointers to locals and to the bullet, valid only during the
        // OnContact call.
        contact.extra = static_cast<AssetBullet*>(entry.bullet);
        contact.bullet_hit = &data;
        if (PhysicModel* model = entry.actor->getModel()) model->OnContact(contact);
        // Asks the bullet for its shooter, because the weapon's may have changed since the shot.
        if (Shooter* shooter = entry.bullet->getShooter())
            shooter->onBulletHit(entry.bullet, entry.actor, entry.bullet->findShootableForActor(entry.actor),
                                 entry.position, entry.damage);
    }
}

// Effects chosen by material come first, the general one only when none was spawned. A bullet that
// hit nothing goes straight to the general effect.
void WeaponInstance::triggerOnDieParticlesForBullet(ref_ptr<Bullet> bullet, matrix_t& pose) {
    const BulletType& type = weapon_type_->bullet_;
    if (!type.on_die_config_.empty() && bullet->isHit()) {
        const int32_t terrain = bullet->getTerrainMaterialId();
        const int32_t physic = bullet->getPhysicMaterialId();
        PhysicEngine* physics = PhysicEngine::getInstance();
        if (physics && physics->getPhysicMaterialManager())
            last_hit_physx_material_ =
                physics->getPhysicMaterialManager()->getMaterialNameFromID(static_cast<unsigned>(physic));
        bool spawned = false;
        // There is no break, so each matching entry spawns its effect. On terrain material 3,
        // entries for 3 and 5 give one effect and two entries for 3 give both.
        for (const OnDieConfigEntry& entry : type.on_die_config_) {
            if (!entry.effect_type_) continue;
            // Asking for 0 or more keeps an entry's default of -1 from matching a bullet that hit
            // no terrain.
            const bool byTerrain = terrain >= 0 && terrain == entry.terrain_material_;
            // Asking for more than 0 keeps entries whose material name gave no id from matching.
            const bool byPhysic = physic > 0 && static_cast<uint32_t>(physic) == entry.physic_material_id_;
            if (!byTerrain && !byPhysic) continue;
            spawnOnDieEffect(entry.effect_type_.get(), *bullet, pose);
            spawned = true;
        }
        if (spawned) return;
    }
    if (type.on_die_effect_) spawnOnDieEffect(type.on_die_effect_.get(), *bullet, pose);
}

void WeaponInstance::spawnOnDieEffect(ParticleEffectType* type, Bullet& bullet, const matrix_t& pose) {
    // This reference holds the new instance until placeParticleEffectOnHitActor has taken its own.
    ref_ptr<EntityNodeInstance> made = type->createInstance(pose, nullptr, nullptr);
    ParticleEffectInstance* instance = dynamic_cast<ParticleEffectInstance*>(made.get());
    if (!instance) return;
    instance->setHumanControlled(bullet.isShotByHuman(), bullet.getEndWithEffects());
    instance->setGlobalPose(pose);
    instance->setEmitterVelocity(bullet.getTargetVelocity() * 3.0f);
    instance->setEmitterImpactData(bullet.getVelocity(), bullet.getHitNormal());
    // The effect runs once and updates itself, since this weapon keeps no reference to it.
    instance->setLoop(false);
    instance->setAutoUpdate(true);
    placeParticleEffectOnHitActor(static_cast<unsigned>(bullet.getHitActorIndex()), instance, pose,
                                  bullet.getHitNormal());
}

void WeaponInstance::placeParticleEffectOnHitActor(unsigned actorIndex, ParticleEffectInstance* instance,
                                                   const matrix_t& pose, const Point3D& normal) {
    // The index was signed at the caller; casting it back restores the same number, -1 included.
    PhysicActor* actor = findPhysicActorByNetworkIndex(static_cast<int32_t>(actorIndex));
    ImpactEffectManager* impacts = ImpactEffectManager::getInstance();
    // Without an actor or an impact manager the effect is not tied to anything and stays at the
    // pose it was given.
    if (!actor || !impacts || !instance) return;
    ImpactEffectDesc desc = impactDescFor(actor);
    desc.type = ImpactEffect::kParticleEffect;
    desc.position = pose.getTrans();
    desc.normal = normal;
    desc.impact_orientation = pose;
    desc.source_position = position_;
    impacts->placeImpactEffect(
        ref_ptr<ImpactEffect>(new ImpactParticleEffect(desc, ref_ptr<ParticleEffectInstance>(instance))));
}

float WeaponInstance::getOverheatFactor() const { return std::clamp(overheat_, 0.0f, 1.0f); }

// Half a second of lock on a target that needs two gives 0.25. A time of zero or less counts as
// locked and also avoids the division.
float WeaponInstance::getLockonPercentage() const {
    const float seconds = weapon_type_->bullet_.BulletHomingLockOnSeconds;
    return seconds <= 0.0f ? 1.0f : lock_on_count_ / seconds;
}

// Sets both ids to -1, so the next call of updateHomingFactor cannot take an old target for one
// that is still held.
void WeaponInstance::resetHoming() {
    homing_id_ = previous_homing_id_ = -1;
    homing_percentage_ = 0.0f;
    homing_factor_ = 0.0f;
    lock_on_count_ = 0.0f;
}

// Searches for a target, moves the lock-on count and derives the homing factor from both. x scales
// the share found by the search. Each call moves the count by one frame time.
void WeaponInstance::updateHomingFactor(float x) {
    const BulletType& type = weapon_type_->bullet_;
    if (weapon_manager_) {
        direction_.normalize();
        Point3D toTarget;
        float distance = 0.0f;
        weapon_manager_->getHomingShootableID(position_, direction_, type.BulletHomingAngleFar, homing_id_,
                                              homing_percentage_, homing_angle_scale_, toTarget, distance);
        homing_factor_ = homing_percentage_ * x * (type.BulletHomingFactorMax - type.BulletHomingFactorMin) +
                         type.BulletHomingFactorMin;
        if (weapon_type_->is_instant_hit_) {
            // Instant hits search again in a cone narrowed by the first result, but not below the
            // near angle: far 10, scale 0.2 and near 3 give 3. This replaces the target and
            // percentage of the first search.
            weapon_manager_->getHomingShootableID(
                position_, direction_,
                std::max(type.BulletHomingAngleFar * homing_angle_scale_, type.BulletHomingAngleNear), homing_id_,
                homing_percentage_, homing_angle_scale_, toTarget, distance);
        }
    }
    const float dt = weaponInstanceFrameTimeMs(weapon_manager_) * 0.001f;
    // The count grows only while the target is the same as in the call before. A change or loss of
    // target runs it down step by step and does not reset it.
    if (homing_id_ >= 0 && homing_id_ == previous_homing_id_)
        lock_on_count_ = std::min(lock_on_count_ + dt, type.BulletHomingLockOnSeconds);
    else
        lock_on_count_ = std::max(lock_on_count_ - dt, 0.0f);
    if (type.BulletHomingLockOnSeconds <= 0.0f) {
        // Without a lock-on time the factor lies between minimum and maximum: 0.2 and 1 with a
        // percentage of 0.5 give 0.6.
        homing_factor_ = (type.BulletHomingFactorMax - type.BulletHomingFactorMin) * (homing_percentage_ * x) +
                         type.BulletHomingFactorMin;
    } else {
        // With a lock-on time it is all or nothing: 0 until the count is full, then the maximum.
        // This replaces the blended factor computed above.
        homing_percentage_ = lock_on_count_ >= type.BulletHomingLockOnSeconds ? 1.0f : 0.0f;
        homing_factor_ = type.BulletHomingFactorMax * homing_percentage_;
    }
    // Has to come after the comparison above, which needs the id of the call before.
    previous_homing_id_ = homing_id_;
}

// The argument is not used. Without physics or a hit, target_info_ stays as it was.
void WeaponInstance::updateTargetInfo(bool) {
    PhysicEngine* physics = PhysicEngine::getInstance();
    if (!physics) return;
    physx::PxRaycastHit hit;
    if (physics->rayCastClosestShape(position_, direction_, kTargetRayLength, hit)) updateTargetInfo(hit);
}

void WeaponInstance::updateTargetInfo(const physx::PxRaycastHit& hit) {
    // Reset first, so no actor or shape pointer of an earlier target survives.
    target_info_ = TargetInfo();
    if (hit.shape) {
        target_info_.target = Point3D(hit.position.x, hit.position.y, hit.position.z);
        target_info_.px_actor = hit.shape->getActor();
        target_info_.px_shape = hit.shape;
        target_info_.actor =
            target_info_.px_actor ? static_cast<PhysicActor*>(target_info_.px_actor->userData) : nullptr;
        // The model type is filled in only for an actor that has a model; otherwise the default of
        // the reset remains.
        if (target_info_.actor && target_info_.actor->getModel())
            target_info_.model_type = target_info_.actor->getModel()->getType();
        target_info_.distance = (target_info_.target - position_).mag();
    } else {
        direction_.normalize();
        target_info_.target = position_ + direction_ * kNoHitTargetDistance;
        target_info_.distance = target_info_.target.mag();
    }
    target_info_.valid = true;
}

// Also trims the list. Times are in order, so everything before the first one inside the window
// goes: at 1000 with a window of 300, an impact at 650 is dropped and one at 700 still counts.
int WeaponInstance::getBulletImpactsPerTime(double windowMs) {
    const double now = nowMs(weapon_manager_);
    auto keep =
        std::find_if(impact_times_.begin(), impact_times_.end(), [&](double t) { return !(now - t > windowMs); });
    impact_times_.erase(impact_times_.begin(), keep);
    return static_cast<int>(impact_times_.size());
}

// Draws the aim ray for debugging and changes nothing in the weapon.
void WeaponInstance::render() {
    if (!weapon_type_->debug_raycast_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    PhysicEngine* physics = PhysicEngine::getInstance();
    if (!primitives || !physics) return;
    const RGBA_float ray(1.0f, 0.2f, 0.2f, 0.4f), mark(1.0f, 1.0f, 0.0f, 0.4f);
    Point3D hit;
    if (physics->rayCastClosestShape(position_, direction_, kDebugRayLength, hit)) {
        primitives->drawLine(position_, hit, ray, 1.0f, false);
        primitives->drawAABB(AABB(hit, 0.3f, 0.3f, 0.3f), mark, false);
    } else {
        // Without a hit the line is drawn 100 units long and not to the full reach of the ray.
        primitives->drawLine(position_, position_ + direction_ * 100.0f, ray, 1.0f, false);
    }
}

// If sound is not up yet, both definitions stay unset, and the group and index tests in the update
// methods then keep the loops silent.
void WeaponInstance::initSound() {
    if (!weaponInstanceSoundIsUp()) return;
    sound::SoundToolsLockScope lock;
    sound::SoundTools& tools = sound::SoundTools::instance();
    // A weapon whose bullets sound one by one needs no fire loop. The hit loop is looked up in
    // either case.
    if (!weapon_type_->use_sound_fire_per_bullet_ && weapon_type_->weapon_id_ != wID_INVALID)
        tools.getFMODEventDefinition(fire_loop_, weapon_type_->sound_path_, weapon_type_->sound_bullet_fire_, true,
                                     "WeaponInstance::initSound", "default", 0);
    tools.getFMODEventDefinition(hit_loop_, weapon_type_->sound_path_, weapon_type_->sound_bullet_hit_loop_, true,
                                 "WeaponInstance::initSound", "default", 0);
}

// Called for each shot; the first of a burst starts the loop and the later ones keep it going at
// the weapon's current position.
void WeaponInstance::updateFireSoundLoop() {
    if (weapon_type_->use_sound_fire_per_bullet_ || !weaponInstanceSoundIsUp()) return;
    sound::SoundToolsLockScope lock;
    if (!fire_loop_.group_ || fire_loop_.event_index_ < 0) return;
    sound::StealEvent steal;
    sound::SoundTools::instance().getEventByIndexStealEventIfQuietest(
        fire_loop_.group_, fire_loop_.event_index_, position_, fire_loop_.event_, steal, fire_loop_.streamed_);
    // The request may yield no event, and then this shot adds nothing to the loop.
    if (steal.invalid_ == 1 || !steal.event_) return;
    fire_loop_.event_ = steal.event_;
    sound::SoundTools::instance().setEvent3DPositionAndVelocityZero(fire_loop_.event_, position_);
    // The first shot of a burst stops what is left of the last one, so the loop begins anew.
    if (!fire_loop_playing_) fire_loop_.event_->stop(false);
    fire_loop_.event_->start();
    fire_loop_playing_ = true;
}

void WeaponInstance::stopFireSoundLoop() {
    if (weapon_type_->use_sound_fire_per_bullet_) return;
    // Cleared before the tests below, so the next shot counts as the first of a burst even if no
    // sound could be stopped.
    fire_loop_playing_ = false;
    if (!weaponInstanceSoundIsUp() || !fire_loop_.event_) return;
    sound::SoundToolsLockScope lock;
    bool mute = false;
    // The mute value is not used. The call only shows whether the event handle still answers, and
    // on an error it is left alone.
    if (fire_loop_.event_->getMute(&mute) != FMOD_OK) return;
    // Releasing the key of "cycle" lets an event with that parameter run on past its sustain point
    // to its own ending. Others are stopped with false, which is not an immediate stop.
    if (FMOD::EventParameter* cycle = sound::SoundTools::instance().getSingleParameter(fire_loop_.event_, "cycle"))
        cycle->keyOff();
    else
        fire_loop_.event_->stop(false);
}

// Ends the loop in the same two ways as the fire loop. The flag goes first, so the next impact
// starts afresh.
void WeaponInstance::stopOnHitSoundLoop() {
    hit_loop_started_ = false;
    if (!weaponInstanceSoundIsUp() || !hit_loop_.event_) return;
    sound::SoundToolsLockScope lock;
    if (FMOD::EventParameter* cycle = sound::SoundTools::instance().getSingleParameter(hit_loop_.event_, "cycle"))
        cycle->keyOff();
    else
        hit_loop_.event_->stop(false);
}

void WeaponInstance::updateOnHitSoundLoop() {
    max_bullet_impacts_per_time_ = weapon_type_->sound_bullet_hit_loop_max_impacts_;
    // Old impacts are let go every frame, with or without sound, so the list never grows.
    const int impacts = getBulletImpactsPerTime(weapon_type_->sound_bullet_hit_loop_reset_time_);
    if (!weaponInstanceSoundIsUp()) return;
    if (impacts <= 0) {
        // The flag makes this happen once when the impacts run dry, not in every quiet frame.
        if (hit_loop_started_) stopOnHitSoundLoop();
        return;
    }
    sound::SoundToolsLockScope lock;
    if (!hit_loop_.group_ || hit_loop_.event_index_ < 0) return;
    sound::SoundTools& tools = sound::SoundTools::instance();
    sound::StealEvent steal;
    // Asks for the event at the place of the latest impact, so the loop follows the hits and not
    // the weapon.
    tools.getEventByIndexStealEventIfQuietest(hit_loop_.group_, hit_loop_.event_index_, last_hit_position_,
                                              hit_loop_.event_, steal, hit_loop_.streamed_);
    if (steal.invalid_ == 1 || !steal.event_) return;
    hit_loop_.event_ = steal.event_;
    // The value set is the fixed one from the weapon type; the counted impacts only decide whether
    // the loop plays.
    if (FMOD::EventParameter* impactsParameter = tools.getSingleParameter(hit_loop_.event_, "num_impacts"))
        impactsParameter->setValue(weapon_type_->sound_bullet_hit_loop_param_value_);
    tools.setEvent3DPositionAndVelocityZero(hit_loop_.event_, last_hit_position_);
    // Only the first frame with impacts stops the event before starting it; later frames just keep
    // it running.
    if (!hit_loop_started_) hit_loop_.event_->stop(false);
    hit_loop_.event_->start();
    hit_loop_started_ = true;
}
