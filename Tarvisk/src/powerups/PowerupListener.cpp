#include "Tarvisk/powerups/PowerupListener.h"

#include <vector>

#include "Asset/src/AssetBase.h"
#include "Asset/src/AssetInstance.h"
#include "Core/Kernel/Log.h"
#include "Engine/GameEngine.h"
#include "Tarvisk/powerups/PowerupPicker.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

PowerupListener::PowerupListener() {
    PowerupManager* manager = PowerupManager::getOrCreateInstance("PowerupListener::PowerupListener");
    if (!manager) return;
    manager->addShotListener(this);
}

PowerupListener::~PowerupListener() {
    if (PowerupManager* manager = PowerupManager::getInstance()) manager->removeShotListener(this);
    for (auto& entry : powerups_) tree_.remove(entry.second.get());
}

void PowerupListener::onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) {
    (void)base;
    std::string weapon;
    if (weaponManager_ && getParamValueFromKey(params, "explode_weapon", weapon) && !weapon.empty()) {
        if (!weaponManager_->loadWeaponType(weapon))
            LOG_WARNING(Log::GAMEPLAY, ("the power-up's explode weapon '" + weapon + "' does not load").c_str());
    }
}

void PowerupListener::onChangedComponentDefinition(AssetBase* base, const ComponentParamList& params, uint32_t index) {
    (void)index;
    // A copy: the game's re-application may replace entries.
    std::vector<ref_ptr<PowerUp>> matching;
    for (const auto& entry : powerups_) {
        ref_ptr<AssetInstance> instance = entry.second->getTargetRef();
        if (instance && instance->getAssetBase().get() == base) matching.push_back(entry.second);
    }
    for (const ref_ptr<PowerUp>& powerup : matching) updatePowerupFromParams(base, powerup, params);
}

void PowerupListener::updatePowerupFromParams(AssetBase* base, ref_ptr<PowerUp> powerup,
                                              const ComponentParamList& params) {
    (void)base;
    (void)powerup;
    (void)params;
}

bool PowerupListener::onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                                        uint32_t version) {
    (void)reader;
    (void)version;
    if (!enabled_) return false;
    if (!instance) {
        LOG_ERROR(Log::GAMEPLAY, "a power-up component without asset instance is ignored");
        return false;
    }
    if (AssetBase* base = instance->getAssetBase().get()) {
        base->setTrigger(true);
        base->setPhysicSyncEnabled(false);
        // The power-up draws the mesh itself.
        base->setRenderingDisabled(true);
    }

    Point3D tint(1.0f, 1.0f, 1.0f);
    Point3D tint2(1.0f, 1.0f, 1.0f);
    float scale = 5.0f;
    getParamValueFromKey(params, "tint_color", tint);
    getParamValueFromKey(params, "tint_color_2", tint2);
    getParamValueFromKey(params, "PowerupScale", scale);

    ref_ptr<PowerUp> powerup(new PowerUp(ref_ptr<AssetInstance>(instance), PowerUp::PT_PLAIN));
    powerup->setTintColor(tint);
    powerup->setTintColor2(tint2);
    powerup->setScale(scale);
    registerPowerup(instance, powerup);
    return true;
}

void PowerupListener::registerPowerup(AssetInstance* instance, const ref_ptr<PowerUp>& powerup) {
    auto found = powerups_.find(instance->getGUID());
    if (found != powerups_.end()) {
        tree_.remove(found->second.get());
        found->second = powerup;
    } else {
        powerups_.emplace(instance->getGUID(), powerup);
    }
    tree_.insert(powerup.get());
}

void PowerupListener::erasePowerup(std::map<std::string, ref_ptr<PowerUp>>::iterator entry) {
    tree_.remove(entry->second.get());
    powerups_.erase(entry);
}

bool PowerupListener::onReleaseComponentsFromInstance(AssetInstance* instance) {
    if (!instance) return false;
    auto found = powerups_.find(instance->getGUID());
    if (found == powerups_.end()) return false;
    erasePowerup(found);
    return true;
}

void PowerupListener::onReleaseComponentsFromLevel() {
    while (!powerups_.empty()) erasePowerup(powerups_.begin());
}

void PowerupListener::update(float frameTimeMs) {
    for (auto& entry : powerups_) entry.second->update(frameTimeMs);
    PowerupManager* manager = PowerupManager::getInstance();
    if (!manager) return;
    // A copy: a picker may leave while it applies what it took.
    const std::vector<PowerupPicker*> pickers = manager->getPowerupPickers();
    std::vector<PowerUp*> candidates;
    for (PowerupPicker* picker : pickers) {
        if (!picker->allowPicking()) continue;
        candidates.clear();
        tree_.query(picker->getBound(), candidates);
        for (PowerUp* powerup : candidates) {
            if (!powerup->isVisible()) continue;
            powerup->pick(picker);
            picker->onPickup(powerup);
        }
    }
}

bool PowerupListener::checkForBulletCollision(AssetBullet* bullet) {
    const Bullet* game = dynamic_cast<const Bullet*>(bullet);
    if (!game) return false;
    const Point3D b = game->getPosition();
    const float h = kBulletBoxSize * 0.5f;
    AABB box;
    box.Set(Point3D(b.x - h, b.y - h, b.z - h), Point3D(b.x + h, b.y + h, b.z + h));
    std::vector<PowerUp*> candidates;
    tree_.query(box, candidates);
    bool hit = false;
    for (PowerUp* powerup : candidates) {
        if (!powerup->isVisible()) continue;
        Point3D c = powerup->getShootablePose().getTrans();
        c.y += kShotCentreHeight;
        const float dx = c.x - b.x, dy = c.y - b.y, dz = c.z - b.z;
        if (dx * dx + dy * dy + dz * dz < kBulletHitDistance * kBulletHitDistance) {
            powerup->shot(bullet);
            hit = true;
        }
    }
    return hit;
}

void PowerupListener::takeAllPowerUps() {
    for (auto& entry : powerups_) entry.second->shot(nullptr);
}

void PowerupListener::takeAllPowerUpsOfType(int type) {
    for (auto& entry : powerups_)
        if (entry.second->type_ == type) entry.second->shot(nullptr);
}

ref_ptr<PowerUp> PowerupListener::getPowerupForAssetGUID(const std::string& guid) const {
    auto found = powerups_.find(guid);
    return found == powerups_.end() ? ref_ptr<PowerUp>() : found->second;
}

ref_ptr<PowerUp> PowerupListener::getPowerupForAssetInstance(const ref_ptr<AssetInstance>& instance) const {
    return instance ? getPowerupForAssetGUID(instance->getGUID()) : ref_ptr<PowerUp>();
}

void PowerupListener::onRemovePowerupPicker(PowerupPicker* picker) {
    (void)picker;
    // The base power-up keeps nothing that follows a picker; the kinds' effects are dropped by the game.
}
