/*
 * Turns bullet damage into burning and then into an explosion, and undoes both on a reset. The
 * constructor reads the component parameters and records the pose and health that reset later
 * restores. A hit enters through shot, which starts the burn effects, lowers the health and calls
 * explode once it is used up; explode ends by handing itself to the manager, which disables the
 * instance. The object lives on after that, so the same explosive can be reset and shot again.
 */
#include "Korvane/components/Explosive.h"

#include <string>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/CollisionMesh.h"
#include "Korvane/components/AssetWeaponManager.h"
#include "Korvane/components/AssetBullet.h"
#include "Korvane/components/ComponentEffects.h"
#include "Korvane/components/ExplosiveManager.h"
#include "ParticleModule/ParticleEffectInstance.h"

namespace {
matrix_t zeroMatrix() {
    matrix_t m;
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    return m;
}
}  // namespace

Explosive::Explosive(ExplosiveManager* manager, ref_ptr<AssetInstance> instance, const ComponentParamList& params)
    : Shootable(kShootableName), instance_(std::move(instance)), manager_(manager), start_pose_(zeroMatrix()) {
    // The zero covers a definition without a health value; shot then ignores hits, as it needs
    // health above zero.
    health_ = 0.0f;
    AssetComponentListener::getParamValueFromKey(params, "health", health_);
    AssetComponentListener::getParamValueFromKey(params, "burn_rate", burn_rate_);
    start_health_ = health_;
    if (instance_) start_pose_ = instance_->getPose();
    std::string weapon;
    AssetWeaponManager* weapons = manager_ ? manager_->getWeaponManager() : nullptr;
    // The weapon is optional: without a manager, a weapon manager or the parameter the pointer
    // stays null, and explode plays its effects alone.
    if (weapons && AssetComponentListener::getParamValueFromKey(params, "explode_weapon", weapon))
        explode_weapon_ = weapons->createAssetWeapon(weapon);
    if (explode_weapon_) explode_weapon_->setShooter(manager_, false);
}

Explosive::~Explosive() { releaseBurnEffect(); }

ref_ptr<AssetInstance> Explosive::getAssetInstance() const { return instance_; }

matrix_t Explosive::getShootablePose() { return instance_ ? instance_->getPose() : zeroMatrix(); }

// Prefers the matrix of mesh 0, which reset writes separately from the instance pose, and falls
// back to that pose when there is no rendered mesh.
matrix_t Explosive::effectMatrix() const {
    AssetRenderInstance* render = instance_ ? instance_->getRenderInstance() : nullptr;
    if (render && render->getNumMeshes() > 0) return render->getMeshMatrix(0);
    return instance_ ? instance_->getPose() : zeroMatrix();
}

bool Explosive::shot(AssetBullet* bullet) {
    if (health_ <= 0.0f || !bullet) return false;
    // Burns start only while none is held, so a second hit does not stack another set on the
    // first.
    if (burn_effects_.empty() && instance_ && instance_->getAssetBase()) {
        std::vector<AssetParticleDef> burns;
        instance_->getAssetBase()->getParticleEffectDefinition("burn", burns);
        // Every burn is kept, so that none is left running once the explosive goes off or is reset.
        for (const AssetParticleDef& def : burns) {
            if (ref_ptr<ParticleEffectInstance> effect = startComponentEffect(def, effectMatrix(), true))
                burn_effects_.push_back(effect);
        }
    }
    burning_ = true;
    // With 100 health and bullets of 40 damage the health goes 60, 20, -20, and the third hit
    // explodes.
    health_ -= bullet->getDamage();
    if (health_ <= 0.0f) explode();
    return true;
}

// Does not lower the health itself: shot and killAllExplosives bring it to zero or below first,
// which is what keeps later hits out.
void Explosive::explode() {
    if (instance_ && instance_->getAssetBase()) {
        std::vector<AssetParticleDef> explosions;
        instance_->getAssetBase()->getParticleEffectDefinition("explode", explosions);
        for (const AssetParticleDef& def : explosions) {
            if (!def.effect_) continue;
            const matrix_t at = effectMatrix();
            startComponentEffect(def, at, false);
            // The weapon fires once for each definition that has an effect, from that effect's
            // place and along its up direction.
            if (explode_weapon_) {
                explode_weapon_->setOrientation(at.getTrans(), at.getUpward());
                explode_weapon_->firePullTrigger();
            }
        }
    }
    releaseBurnEffect();
    if (manager_) manager_->killMe(this);
}

void Explosive::reset() {
    if (instance_) {
        // Undoes the disabling done by killMe.
        instance_->setEnabled(true, true);
        // The collision mesh goes back first and its pose is copied to the rendered mesh;
        // otherwise mesh 0 would keep its old matrix, which effectMatrix reads.
        if (const ref_ptr<CollisionMeshInstance>& mesh = instance_->getCollisionMesh()) {
            mesh->reset();
            matrix_t pose;
            AssetRenderInstance* render = instance_->getRenderInstance();
            if (mesh->getMeshPose(pose, 0) && render) render->setMeshMatrix(0, 0, pose);
        }
        instance_->setPose(start_pose_, 0);
    }
    health_ = start_health_;
    burning_ = false;
    // A burn that outlived its explosive's reset would burn on an intact asset.
    releaseBurnEffect();
    if (explode_weapon_) explode_weapon_->setShooter(manager_, false);
}

ref_ptr<ParticleEffectInstance> Explosive::getBurnEffect() const {
    return burn_effects_.empty() ? nullptr : burn_effects_.back();
}

void Explosive::releaseBurnEffect() {
    // Each effect is released before the references are dropped, because clearing the vector alone
    // would only give up this object's hold. The emptied vector also lets shot start new burns.
    for (const ref_ptr<ParticleEffectInstance>& effect : burn_effects_) effect->release();
    burn_effects_.clear();
}
