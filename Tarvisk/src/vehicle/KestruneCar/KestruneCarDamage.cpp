// How the car takes damage: bullet hits on the chassis, its pieces and near
// its wheels, rated collisions and velocity changes, and the per-second
// damage on the roof or a lost wheel. Hits are recorded as contacts arrive
// and applied once a frame after the step; a death ends in the wreck push.
#include <win32/win32_crt.h>

#include <algorithm>
#include <cmath>

#include "Physic/PhysicModel.h"
#include "Physic/PhysicPose.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Korvane/components/Shooter.h"
#include "ParticleModule/VehicleWheelParticleEffect.h"
#include "Tarvisk/gamestates/KestruneHitListener.h"
#include "Tarvisk/players/GamePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "Tarvisk/vehicle/KestruneCar/KestrneCarShield.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/BulletType.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

// One state serves all cars, so wrecks draw from a common sequence and the result of one depends
// on how many came before. It starts odd and is multiplied by an odd number, so it can never reach
// zero and stick there.
uint32_t KestruneCar::wreck_random_state_ = 5;

namespace {

constexpr uint32_t kWreckRandomMultiplier = 16807u;
constexpr double kWreckRandomScale = 1.0 / 2147483648.0;
// Compared with the up part of a unit direction, so a contact counts as a roof contact within
// about 41 degrees of the car's up axis.
constexpr float kCarDamageRoofDirection = 0.75f;
constexpr float kQuadrantDirection = 0.5f;
constexpr float kSniperWheelReach = 1.2f;
constexpr float kMovingSpeed = 0.01f;
constexpr int32_t kContactActiveState = 4;
// Both contact codes are compared with the whole events value, not tested as bit flags.
constexpr uint32_t kCarDamageBulletContact = 129;
constexpr uint32_t kVelocityChangeContact = 130;
constexpr int32_t kHumanImpactCap = 100;
constexpr int32_t kOtherImpactCap = 1;
constexpr float kDeadPieceHealth = -1.0f;
// Starting point for a maximum that may be negative; damages below it are treated as this value.
constexpr float kLowestWindshieldDamage = -1000.0f;
constexpr float kAssetSpeedScale = 0.01f;
constexpr float kAssetDamageBase = 0.5f;

double carDamageNowSeconds(const ClockHost& clock) { return clock.frame().clock; }

float frameSeconds(const ClockHost& clock) { return clock.frame().time_step_ms * 0.001f; }

Point3D carDamageToPoint(const physx::PxVec3& v) { return Point3D(v.x, v.y, v.z); }

// Result is 0 to 180 degrees, and 0 when either vector has no length. The clamp keeps rounding
// from pushing the cosine past 1, where acos would return NaN.
float angleDegrees(const Point3D& a, const Point3D& b) {
    const float lengths = a.mag() * b.mag();
    if (lengths <= 0.0f) return 0.0f;
    const float c = std::clamp(a.dot(b) / lengths, -1.0f, 1.0f);
    return std::acos(c) * 57.29578f;
}

}  // namespace

// The product wraps at 32 bits and the low 31 bits are scaled to between 0 and 1. From the
// starting state 5, the first draw is 84035 / 2147483648, about 0.00004, and the second about
// 0.658.
float KestruneCar::wreckRandom() {
    wreck_random_state_ *= kWreckRandomMultiplier;
    return static_cast<float>(static_cast<double>(wreck_random_state_ & 0x7fffffffu) * kWreckRandomScale);
}

void KestruneCar::resetWreckRandom() { wreck_random_state_ = 5; }

bool KestruneCar::vehicleIsShielded() const {
    return (plasma_shield_ && plasma_shield_->isEnabled()) || (electric_shield_ && electric_shield_->isEnabled());
}

// Keeps one record per bullet, however many contacts it makes in a step: damages pile up in the
// record while the position is that of the latest contact. The shooter is stored as a player ID
// and looked up again when the hit is applied.
void KestruneCar::recordBulletHit(Bullet* bullet, float damage, const Point3D& position) {
    auto record = std::find_if(bullet_impacts_.begin(), bullet_impacts_.end(),
                               [bullet](const BulletImpactRecord& r) { return r.bullet.get() == bullet; });
    if (record == bullet_impacts_.end()) {
        BulletImpactRecord fresh;
        fresh.bullet = bullet;
        if (Shooter* shooter = bullet->getShooter()) {
            GamePlayer* player = shooter->getGamePlayer();
            if (player && player->getPlayerClass() == GamePlayerDescription::PC_SHOOTER) {
                fresh.has_shooter = true;
                fresh.shooter = player->getPlayerID();
            }
        }
        WeaponType* type = bullet->getWeaponType();
        fresh.weaponId = type ? type->getWeaponID() : wID_INVALID;
        bullet_impacts_.push_back(fresh);
        // The push may move the vector's storage, so the iterator is taken again afterwards.
        record = bullet_impacts_.end() - 1;
    }
    record->damages.push_back(damage);
    record->position = position;
}

// The piece may be null for a hit that belongs to no piece; the bullet is then still recorded,
// counted and tested against the wheels. Health of the car is not touched here, only that of the
// piece.
void KestruneCar::handleBulletImpact(PhysicContact& contact, DestructiblePiece* piece) {
    const BulletHitData* hit = contact.bullet_hit;
    Bullet* bullet = hit ? hit->bullet : nullptr;
    if (!bullet) return;
    // A shield takes the whole hit: nothing is recorded or counted.
    if (vehicleIsShielded()) return;
    float damage = hit->damage;
    WeaponType* type = bullet->getWeaponType();
    // The flag outlives this call: until updateHealthFromBulletImpact has applied a lethal record,
    // later hits are raised to lethal damage too.
    if (piece && piece->getDesc().instant_kill_allowed && type && type->allow_windshield_hit_) windshield_hit_ = true;
    // One more than the remaining health, so the subtraction ends below zero: health 80 gives
    // damage 81 and a result of -1, which passes the lethal test in updateHealthFromBulletImpact.
    if (windshield_hit_) damage = health_ + 1.0f;
    // A healing bullet starts the restore timer and leaves the piece's health alone, but is
    // recorded and counted like other hits.
    if (type && type->getBulletType().IsIncreasingHealth) {
        health_restore_time_ = kHealthRestoreSeconds;
    } else if (piece && piece->getDesc().destruction_allowed_) {
        // Leaving here means a hit on a detached piece costs the car nothing: no record, no count,
        // no wheel test.
        if (piece->getState() == DestructiblePiece::DESTRUCTIBLE_DETACHED) return;
        if (windshield_hit_) piece->setHealth(0.0f);
        const AABB& box = getBound();
        const Point3D centre = (box.GetMin() + box.GetMax()) * 0.5f;
        const Point3D c = piece->getPosition();
        // Angle between the line from the box centre to the piece and the line from the piece to
        // the bullet. The factor is 1 at 90 degrees and falls to 0 at 0 and 180; 60 degrees gives
        // 1 - 30/90, about 0.67.
        const float a = angleDegrees(c - centre, bullet->getPosition() - c);
        const float factor = 1.0f - std::clamp(std::fabs(a - 90.0f) / 90.0f, 0.0f, 1.0f);
        if (health_ <= 0.0f) {
            piece->setHealth(kDeadPieceHealth);
        } else {
            const float scale = type ? type->getBulletType().BulletDamageFacotrAppliedToDestructibleCompound : 1.0f;
            piece->setHealth(piece->getHealth() - health_strength_factor_ * damage * factor * scale);
        }
    }
    recordBulletHit(bullet, damage, bullet->getPosition());
    // The cap follows the current controller, so it is set again at each hit in case control has
    // changed hands.
    max_bullet_impacts_per_time_ =
        getControllerType() == GamePlayerDescription::CT_HUMAN ? kHumanImpactCap : kOtherImpactCap;
    ++bullet_impact_count_;
    // The total count above goes on growing, but at the cap new times are dropped until
    // getBulletImpactsPerTime removes old ones.
    if (static_cast<int32_t>(bullet_impact_times_.size()) < max_bullet_impacts_per_time_) {
        bullet_impact_times_.push_back(carDamageNowSeconds(host_) * 1000.0);
    }
    // Must follow the piece health changes above, as it works on their new values.
    if (destructible_compound_) destructible_compound_->updateDamageStatusOfPieces();
    handleBulletWheelImpact(hit);
}

// Works by distance from the bullet to each wheel centre, whatever part was struck, so one bullet
// can disable several wheels. With a radius of 0.4 and a distance of 0.45, only a sniper bullet
// reaches, at 0.48.
void KestruneCar::handleBulletWheelImpact(const BulletHitData* hit) {
    Bullet* bullet = hit ? hit->bullet : nullptr;
    if (!bullet || !physic_model_) return;
    const WeaponType* type = bullet->getWeaponType();
    const bool sniper = type && type->getName() == "SNIPER";
    const std::vector<VehicleWheel*>& wheels = physic_model_->getWheels();
    for (size_t i = 0; i < wheels.size(); ++i) {
        if (!wheels[i]) continue;
        const float reach = wheels[i]->getDesc().radius * (sniper ? kSniperWheelReach : 1.0f);
        const float distance = (wheels[i]->world_pose_.getTrans() - bullet->getPosition()).mag();
        if (reach > distance && destructible_compound_) physic_model_->disableWheel(static_cast<int>(i));
    }
}

// Records damage directly, without the shield, piece, counting and wheel steps of
// handleBulletImpact. It still merges into an existing record of the same bullet.
void KestruneCar::addCarDamageFromBullet(Bullet* bullet, float damage, WeaponID) {
    if (!bullet) return;
    recordBulletHit(bullet, damage, bullet->getPosition());
}

// Null when the hit had no shooter, the player can no longer be found, or that player is not a
// Shooter; callers must cope with that.
Shooter* KestruneCar::findShooter(const BulletImpactRecord& record) const {
    if (!record.has_shooter || !player_manager_) return nullptr;
    return dynamic_cast<Shooter*>(player_manager_->getPlayerByID(record.shooter).get());
}

void KestruneCar::creditKiller() {
    if (!has_killer_ || !player_manager_) return;
    // The killer is looked up now: a shooter who has left the game is credited nothing.
    if (Shooter* killer = dynamic_cast<Shooter*>(player_manager_->getPlayerByID(killer_id_).get())) {
        killer->killed(this);
    }
}

void KestruneCar::updateHealthFromBulletImpact() {
    std::vector<BulletImpactRecord> records;
    // Taking the list out first empties it even when the car is already dead, and a hit recorded
    // by a callback during the loop waits for the next call instead of disturbing the iteration.
    records.swap(bullet_impacts_);
    if (health_ <= 0.0f) return;
    const double now = carDamageNowSeconds(host_);
    for (BulletImpactRecord& record : records) {
        if (health_ <= 0.0f) break;
        float v = 0.0f;
        if (windshield_hit_) {
            last_bullet_damage_time_ = now;
            v = kLowestWindshieldDamage;
            for (float d : record.damages) v = std::max(v, d);
            // While the windshield flag is set, a record that would not kill is passed over
            // entirely. With health 80, an earlier record of 30 changes nothing and calls nobody,
            // while the raised one of 81 goes on.
            if (health_ - v >= 0.0f) continue;
        } else {
            last_bullet_damage_time_ = now;
            // Positive damages count by their largest; a heal wins over them.
            for (float d : record.damages) {
                if ((d >= 0.0f && d > v) || (d < 0.0f && d < v)) v = d;
            }
        }
        Shooter* shooter = findShooter(record);
        // The turret player hears of the hit before the health changes; the listeners in
        // onHitByBullet hear of it afterwards.
        if (auto* turretPlayer = dynamic_cast<KestruneTurretGamePlayer*>(shooter))
            turretPlayer->onHitShootable(this, v);
        // Set by each applied hit, lethal or not, and kept afterwards. That is how a later death
        // by collision can be credited to the last shooter; a hit without a shooter leaves the
        // earlier one in place.
        if (record.has_shooter) {
            killer_id_ = record.shooter;
            has_killer_ = true;
            setKiller(shooter);
        }
        // A negative value heals, and setHealth limits the result to the initial health.
        setHealth(health_ - v);
        onHitByBullet(record.bullet, record, v);
        if (windshield_hit_) {
            onDestroyedByBullet(record.bullet, record);
            creditKiller();
            // Cleared only once the kill is done, so the next bullets are rated by their own
            // damage again. Records left in the list are dropped.
            windshield_hit_ = false;
            break;
        }
        if (health_ <= 0.0f) {
            onDestroyedByBullet(record.bullet, record);
            Shooter* killer = has_killer_ && player_manager_
                                  ? dynamic_cast<Shooter*>(player_manager_->getPlayerByID(killer_id_).get())
                                  : nullptr;
            // Either the killer is credited or the car's own player is told of a plain wreck,
            // never both.
            if (killer) {
                killer->killed(this);
            } else if (game_player_) {
                game_player_->onVehicleWrecked();
            }
            break;
        }
    }
}

void KestruneCar::onHitByBullet(const ref_ptr<Bullet>& bullet, const BulletImpactRecord& record, float damage) {
    if (hit_listener_) hit_listener_->onHitByBullet(this, record.position, damage);
    if (game_player_) game_player_->onVehicleHitByBullet(bullet.get(), findShooter(record), damage);
}

void KestruneCar::onDestroyedByBullet(const ref_ptr<Bullet>&, const BulletImpactRecord& record) {
    // The push comes first, so the player is told of the death when the car is already a wreck.
    wreckPush(record.position, true);
    if (game_player_) {
        Shooter* killer = has_killer_ && player_manager_
                              ? dynamic_cast<Shooter*>(player_manager_->getPlayerByID(killer_id_).get())
                              : nullptr;
        game_player_->onVehicleKilledByBullet(killer, record.weaponId);
    }
}

// Death by collision or steady damage: the same push as for a bullet, but the hit listener gets no
// destroyed-by-bullet call.
void KestruneCar::onWrecked(const Point3D&) {
    wreckPush(Point3D(0.0f, 0.0f, 0.0f), false);
    if (game_player_) game_player_->onVehicleWrecked();
}

void KestruneCar::handleAssetCollision(PhysicContact&) {
    if (hit_listener_) hit_listener_->onAssetCollision(this, Point3D(0.0f, 0.0f, 0.0f), 0.0f);
}

void KestruneCar::wreckPush(const Point3D& bulletPosition, bool byBullet) {
    // The five numbers are drawn even without a chassis actor, so each wreck moves the shared
    // sequence on by the same amount. Separate declarators keep the draws in this order.
    const float r1 = wreckRandom(), r2 = wreckRandom(), r3 = wreckRandom(), r4 = wreckRandom(), r5 = wreckRandom();
    // These four run from -1 to 1, while r5 stays between 0 and 1 so that its part of the push has
    // one direction.
    const float a = (r1 - 0.5f) * 2.0f, b = (r2 - 0.5f) * 2.0f, c = (r3 - 0.5f) * 2.0f, s = r4 * 2.0f - 1.0f;
    physx::PxRigidDynamic* actor = chassisActor();
    if (actor) {
        matrix_t pose = matrixOfPhysicPose(actor->getGlobalPose());
        pose.getTrans() += pose.getUpward() * kWreckLift;
        physic_model_->setActorPose(pose, false);
        // On the ground plane the random part (c, a) and the swirl part (a, -c) are at right
        // angles, and s sets the swirl's side and strength. With a = 0.5, c = -1 and s = 1, x is
        // half the swirl push minus the random push, and z is half the random push plus the swirl
        // push.
        const physx::PxVec3 push(kWreckRandomPush * c + kWreckSwirlPush * s * a,
                                 kWreckRandomPush * b + kWreckUpwardScale * kWreckUpwardPush * r5,
                                 kWreckRandomPush * a - kWreckSwirlPush * s * c);
        // As a velocity change the push ignores mass, so heavy and light cars fly alike.
        actor->addForce(push, physx::PxForceMode::eVELOCITY_CHANGE, true);
        actor->setAngularVelocity(physx::PxVec3(kWreckSpin * c, kWreckSpin * b, kWreckSpin * a), true);
        physic_model_->setWheelSimEnabled(false);
    }
    if (byBullet && hit_listener_) hit_listener_->onDestroyedByBullet(this, bulletPosition);
    if (actor) {
        actor->setAngularDamping(kWreckAngularDamping);
        actor->setLinearDamping(kWreckLinearDamping);
        physic_model_->setSkipUpdatePhysicParameters(true);
    }
    if (destructible_compound_ && physic_model_) {
        for (int i = 0; i < 4; ++i) physic_model_->disableWheel(i);
    }
}

void KestruneCar::onChassisContact(PhysicContact& contact) {
    // Handled before the contact flags are cleared, so a velocity change does not wipe what the
    // last real contact found. The extra pointer must refer to a VehicleContactInfo for this code.
    if (contact.events == kVelocityChangeContact && contact.extra) {
        addCarDamageFromVeloChange(static_cast<const VehicleContactInfo*>(contact.extra)->velocity_change);
        return;
    }
    // These two describe the latest contact only; updatePerSecondDamage reads them later to decide
    // on steady damage.
    terrain_contact_ = false;
    roof_contact_ = false;
    if (contact.other_actor) {
        Point3D p(0.0f, 0.0f, 0.0f), impulse(0.0f, 0.0f, 0.0f);
        for (const physx::PxContactPairPoint& point : contact.points) {
            p += carDamageToPoint(point.position);
            impulse += carDamageToPoint(point.impulse);
        }
        Point3D d(0.0f, 0.0f, 0.0f);
        if (!contact.points.empty() && physic_model_) {
            p *= 1.0f / static_cast<float>(contact.points.size());
            const matrix_t& pose = physic_model_->getActorPose();
            const Point3D offset = p - pose.getTrans();
            // Turns the mean contact point into the car's own axes: x sideways, y up, z forward.
            // An offset of (0.3, 0.9, 0.2) has a normalized y of about 0.93, above 0.75, so it is
            // a roof contact.
            d = Point3D(offset.dot(pose.getSidewaysFast()), offset.dot(pose.getUpwardFast()),
                        offset.dot(pose.getForwardFast()));
            // A contact exactly at the car's origin has no direction and stays zero, which matches
            // neither the roof nor a wheel corner.
            if (d.mag() > 0.0f) d.normalize();
            if (d.y > kCarDamageRoofDirection) roof_contact_ = true;
        }
        if (game_player_ && game_player_->getVehicleSoundlogic()) {
            game_player_->getVehicleSoundlogic()->onChassisContact(this, contact);
        }
        const uint32_t type = contact.other_actor->getModelType();
        const uint32_t id = static_cast<uint32_t>(contact.other_actor->getNetworkIndex());
        if (type == PHYT_Terrain || type == PHYT_Static || type == PHYT_Dynamic) {
            terrain_contact_ = type == PHYT_Terrain;
            asset_contact_ = type != PHYT_Terrain;
            addCarDamageFromAsset(id, d, impulse, false);
        }
        // A roof contact is rated a second time with the roof threshold allowed, and the amount
        // adds to the first under the same id.
        if (roof_contact_ && (terrain_contact_ || asset_contact_)) addCarDamageFromAsset(id, d, impulse, true);
    }
    if (getLinearVelocity().mag() > kMovingSpeed && wheel_particles_) {
        wheel_particles_->setContactData(contact, kContactActiveState);
    }
}

void KestruneCar::addCarDamageFromAsset(uint32_t id, const Point3D& d, const Point3D& impulse, bool roof) {
    const CollisionDamageDesc& g = damage_desc_;
    // Only the horizontal impulse counts, so the vertical load of landing or standing does not
    // hurt the car here.
    const float h = std::sqrt(impulse.x * impulse.x + impulse.z * impulse.z);
    float fraction = 0.0f;
    // Thresholds are tested from the most severe down and the first match decides, so their
    // descriptors must be in falling order.
    if (roof && h > g.impulse_roof_damage) {
        fraction = g.damage_roof_damage;
    } else if (h >= g.impulse_full_damage) {
        fraction = g.damage_full_damage;
    } else if (h >= g.impulse_high_damage) {
        fraction = g.damage_high_damage;
        if (std::fabs(d.x) > kQuadrantDirection && std::fabs(d.z) > kQuadrantDirection) {
            // A hit towards a corner costs that wheel: front is 0 for positive x and 1 for
            // negative, rear is 2 and 3. A direction of (-0.7, 0, 0.7) takes wheel 1. Other hits
            // detach a random piece instead.
            destroyWheel(d.x > 0.0f ? (d.z > 0.0f ? 0 : 2) : (d.z > 0.0f ? 1 : 3));
        } else if (destructible_compound_ && !destructible_compound_->getAllDestructiblePieces().empty()) {
            const size_t count = destructible_compound_->getAllDestructiblePieces().size();
            destructible_compound_->DetachPieceNo(static_cast<unsigned>(crt_rand() % count));
        }
    } else if (h >= g.impulse_low_damage) {
        fraction = g.damage_low_damage;
    }
    // Fractions are of the initial health, not of what is left: with 200 initial and a fraction of
    // 0.25, each such hit costs 50 however weak the car is.
    const float amount = initial_health_ * fraction;
    if (health_ > 0.0f && amount > 0.0f) addCarDamageFromAsset(id, amount);
}

// Sums the amounts per collider id, unlike bullet damages, of which one value is picked. Velocity
// changes and per-second damage share id 0.
void KestruneCar::addCarDamageFromAsset(uint32_t id, float amount) {
    for (auto& entry : asset_damages_) {
        if (entry.first == id) {
            entry.second += amount;
            return;
        }
    }
    asset_damages_.emplace_back(id, amount);
}

// Only the size of the change matters, not its direction, so no wheel can be singled out and the
// severe level detaches a random piece.
void KestruneCar::addCarDamageFromVeloChange(const Point3D& velocityChange) {
    const CollisionDamageDesc& g = damage_desc_;
    const float v = velocityChange.mag();
    float fraction = 0.0f;
    if (v >= g.velo_full_damage) {
        fraction = g.damage_full_damage;
    } else if (v >= g.velo_high_damage) {
        fraction = g.damage_high_damage;
        if (destructible_compound_ && !destructible_compound_->getAllDestructiblePieces().empty()) {
            const size_t count = destructible_compound_->getAllDestructiblePieces().size();
            destructible_compound_->DetachPieceNo(static_cast<unsigned>(crt_rand() % count));
        }
    } else if (v >= g.velo_low_damage) {
        fraction = g.damage_low_damage;
    }
    const float amount = initial_health_ * fraction;
    if (health_ > 0.0f && amount > 0.0f) addCarDamageFromAsset(0u, amount);
}

void KestruneCar::updateHealthFromAssetImpact() {
    std::vector<std::pair<uint32_t, float>> damages;
    // Swapped out for the same reason as the bullet records: amounts added by a callback wait for
    // the next call.
    damages.swap(asset_damages_);
    for (const auto& entry : damages) {
        if (health_ <= 0.0f) break;
        setHealth(health_ - entry.second);
        // The player gets the full amount, even where setHealth cut the loss short at zero.
        if (game_player_) game_player_->onAssetAndTerrainCollision(entry.second);
        if (health_ <= 0.0f) {
            // Credits whoever last hit the car with a bullet, if there was one, before the wreck
            // is set off.
            creditKiller();
            onWrecked(getPose().getForward());
            break;
        }
    }
}

void KestruneCar::updatePerSecondDamage() {
    const float t = frameSeconds(host_);
    const float h = initial_health_;
    if (roof_contact_ && damage_desc_.damage_roof_per_sec > 0.0f) {
        // Only queued here; updateHealthFromAssetImpact takes it off. With 200 initial health, a
        // rate of 0.05 and a 16 ms frame, this is 0.16.
        addCarDamageFromAsset(0u, h * damage_desc_.damage_roof_per_sec * t);
    }
    // A lost wheel costs health only while the car is touching something, and at the same rate
    // however many wheels are gone.
    if ((terrain_contact_ || asset_contact_) && physic_model_ && physic_model_->getNumDisabledWheels() > 0 &&
        damage_desc_.damage_lost_wheel_per_collision > 0.0f) {
        addCarDamageFromAsset(0u, h * damage_desc_.damage_lost_wheel_per_collision * t);
    }
}

void KestruneCar::notifyDestructibleCollide(PhysicContact& contact) {
    if (!destructible_compound_ || !contact.own_actor || !contact.own_actor->getModel()) return;
    // Every wheel piece has the name "wheel": the struck body tells them apart, the name finds the rest.
    DestructiblePiece* piece = nullptr;
    for (DestructiblePiece* p : destructible_compound_->getAllDestructiblePieces()) {
        // The null test keeps a piece without a body from matching an own actor that has none
        // either.
        if (p && p->getActor() && p->getActor() == contact.own_actor->getActor()) piece = p;
    }
    if (!piece) piece = destructible_compound_->getPieceByName(contact.own_actor->getModel()->getName());
    if (!piece || piece->getState() == DestructiblePiece::DESTRUCTIBLE_DETACHED) return;
    if (contact.events == kCarDamageBulletContact) {
        handleBulletImpact(contact, piece);
        return;
    }
    if (!contact.other_actor) return;
    const uint32_t type = contact.other_actor->getModelType();
    // A range test that relies on the order of the enum values; reordering them would change which
    // colliders harm a piece.
    if (type < PHYT_Terrain || type > PHYT_Dynamic || !piece->getDesc().destruction_allowed_) return;
    const float s = (getVelocityOfCollidingActor(contact) - getLinearVelocity()).mag();
    if (health_ <= 0.0f) {
        piece->setHealth(kDeadPieceHealth);
    } else {
        // Speed adds up to 1 on top of a fixed 0.5: at a relative speed of 50 the piece loses 1.0
        // times its damage per asset, and from 100 upwards 1.5 times.
        piece->setHealth(piece->getHealth() -
                         (std::min(s * kAssetSpeedScale, 1.0f) + kAssetDamageBase) * piece->getDesc().damage_per_asset);
    }
    destructible_compound_->updateDamageStatusOfPieces();
}

// Health stays between 0 and the initial value, and the player receives old and new as fractions:
// 150 of 200 with a loss of 300 reports 0.75 and 0.
void KestruneCar::setHealth(float health) {
    const float old = health_;
    health_ = std::clamp(health, 0.0f, initial_health_);
    if (game_player_ && initial_health_ > 0.0f) {
        game_player_->onHealthChange(old / initial_health_, health_ / initial_health_);
    }
}

// Judges by time alone: true while the last applied bullet record, a healing one included, is
// younger than the window. Seconds are turned into milliseconds on both sides.
bool KestruneCar::getIfKilledByBullet() const {
    return last_bullet_damage_time_ * 1000.0 + kKilledByBulletWindowMs > carDamageNowSeconds(host_) * 1000.0;
}

// Counting also prunes: times older than the window are gone for good, so a later call with a
// longer window cannot see them. It also makes room under the cap for new hits.
int KestruneCar::getBulletImpactsPerTime(float windowMs) {
    const double now = carDamageNowSeconds(host_) * 1000.0;
    bullet_impact_times_.erase(std::remove_if(bullet_impact_times_.begin(), bullet_impact_times_.end(),
                                              [&](double t) { return now - t > windowMs; }),
                               bullet_impact_times_.end());
    return static_cast<int>(bullet_impact_times_.size());
}

matrix_t KestruneCar::getShootablePose() { return physic_model_ ? physic_model_->getActorPose() : matrix_t(); }

Point3D KestruneCar::getShootableVelocity() {
    return physic_model_ ? physic_model_->getLinearVelocity() : Point3D(0.0f, 0.0f, 0.0f);
}

Point3D KestruneCar::getVelocityOfCollidingActor(const PhysicContact& contact) {
    physx::PxActor* actor = contact.other_actor ? contact.other_actor->getActor() : nullptr;
    // Only dynamic bodies have a velocity to read. For terrain and static bodies it is zero, so
    // the relative speed in notifyDestructibleCollide is then the car's own.
    if (physx::PxRigidDynamic* body = actor ? actor->is<physx::PxRigidDynamic>() : nullptr) {
        return carDamageToPoint(body->getLinearVelocity());
    }
    return Point3D(0.0f, 0.0f, 0.0f);
}

float KestruneCar::getContactNormalFactor(const PhysicContact& contact, const Point3D& direction) {
    if (contact.points.empty()) return 0.0f;
    Point3D n(0.0f, 0.0f, 0.0f);
    for (const physx::PxContactPairPoint& point : contact.points) n += carDamageToPoint(point.normal);
    // The mean is not normalized again, so normals that disagree weaken the result: (0, 1, 0) and
    // (1, 0, 0) average to (0.5, 0.5, 0), which gives 0.5 against straight up. The absolute value
    // makes the side the normals point to irrelevant.
    n *= 1.0f / static_cast<float>(contact.points.size());
    return std::fabs(direction.dot(n));
}
