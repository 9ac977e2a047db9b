/*
 * Owns the explosives and passes level-wide actions on to them. While enabled, each created
 * component adds one heap object to a single list, which the search, the reset and the mass
 * explosion walk and the release callbacks shrink. An explosive keeps a plain pointer back to the
 * manager and calls killMe through it when it goes off, so the manager must outlive its
 * explosives; the destructor sees to that by deleting them first.
 */
#include "Korvane/components/ExplosiveManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Korvane/components/AssetWeaponManager.h"
#include "Korvane/components/Explosive.h"

ExplosiveManager::ExplosiveManager() : Shooter(kShooterName) {}

ExplosiveManager::~ExplosiveManager() { onReleaseComponentsFromLevel(); }

void ExplosiveManager::onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) {
    std::string weapon;
    if (weapon_manager_ && getParamValueFromKey(params, "explode_weapon", weapon))
        weapon_manager_->loadAssetWeaponType(weapon);
    if (base) base->setStaticCulling(false);
}

bool ExplosiveManager::onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                                         uint32_t version) {
    (void)reader;
    (void)version;
    if (!enabled_) return false;
    // The list holds owning raw pointers, so whatever leaves it must be deleted; the two release
    // methods do this.
    explosives_.push_back(new Explosive(this, ref_ptr<AssetInstance>(instance), params));
    return true;
}

bool ExplosiveManager::onReleaseComponentsFromInstance(AssetInstance* instance) {
    const auto it = std::find_if(explosives_.begin(), explosives_.end(),
                                 [instance](Explosive* e) { return e->getAssetInstance().get() == instance; });
    if (it == explosives_.end()) return false;
    delete *it;
    explosives_.erase(it);
    return true;
}

void ExplosiveManager::onReleaseComponentsFromLevel() {
    for (Explosive* explosive : explosives_) delete explosive;
    explosives_.clear();
}

void ExplosiveManager::onBulletHit(AssetBullet* bullet, PhysicActor* actor, Shootable* target, const Point3D& position,
                                   float damage) {
    (void)bullet;
    (void)actor;
    (void)target;
    (void)position;
    (void)damage;
}

// For an input of 4 the first guess is about 0.483, the Newton step makes it 0.4992, and the
// reciprocal comes out near 2.003 instead of 2. Zero needs no special case: nothing is divided,
// and the result is about 5e-20.
float ExplosiveManager::approximateDistance(float squaredDistance) {
    // Reciprocal square root, then its reciprocal, each with one Newton step: cheap, and about 1 % off.
    constexpr uint32_t kRsqrtMagic = 0x5F3759DFu;
    constexpr uint32_t kReciprocalMagic = 0x7F000000u;
    uint32_t bits = 0;
    std::memcpy(&bits, &squaredDistance, sizeof(bits));
    // Shifting the bits halves the exponent and subtracting them negates it, which gives a first
    // guess at the reciprocal root.
    bits = kRsqrtMagic - (bits >> 1);
    float s = 0.0f;
    std::memcpy(&s, &bits, sizeof(s));
    s = s * (1.5f - 0.5f * squaredDistance * s * s);
    std::memcpy(&bits, &s, sizeof(bits));
    bits = kReciprocalMagic - bits;
    float r = 0.0f;
    std::memcpy(&r, &bits, sizeof(r));
    return r * (2.0f - r * s);
}

void ExplosiveManager::getExplosivesWithinDistance(std::vector<Explosive*>& out, const Point3D& point,
                                                   float radius) const {
    out.clear();
    for (Explosive* explosive : explosives_) {
        const Point3D d = explosive->getShootablePose().getTrans() - point;
        const float q = d.x * d.x + d.y * d.y + d.z * d.z;
        // The estimate can shift the edge: an explosive exactly 2 away is left out at radius 2,
        // because 2.003 is larger.
        if (radius >= approximateDistance(q)) out.push_back(explosive);
    }
}

void ExplosiveManager::resetExplosives() {
    for (Explosive* explosive : explosives_) explosive->reset();
}

void ExplosiveManager::killAllExplosives() {
    for (Explosive* explosive : explosives_) {
        if (explosive->getHealth() <= 0.0f) continue;
        // Health is cleared first because explode leaves it alone; otherwise the explosive would
        // still count as unexploded and could go off again.
        explosive->setHealth(0.0f);
        explosive->explode();
    }
}

void ExplosiveManager::killMe(Explosive* explosive) {
    // Only the instance is disabled: the explosive stays in the list, so resetExplosives can bring
    // it back.
    if (const ref_ptr<AssetInstance> instance = explosive->getAssetInstance()) instance->setEnabled(false, true);
}
