#include "Tarvisk/powerups/KestrunePowerupListener.h"

#include "Asset/src/AssetBase.h"
#include "Asset/src/AssetInstance.h"
#include "Core/Kernel/Log.h"
#include "Korvane/components/Shooter.h"
#include "Tarvisk/players/GamePlayer.h"
#include "Tarvisk/powerups/WeaponPowerUp.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"

AssetComponentListener* KestrunePowerupListener::createInstance() { return new KestrunePowerupListener(); }

int KestrunePowerupListener::kindForPowerupType(int32_t powerupType) {
    switch (powerupType) {
    case PowerUp::PT_NITRO:
    case PowerUp::PT_SHIELD:
    case PowerUp::PT_SMOKE:
    case PowerUp::PT_TURRET_UPGRADE:
    case PowerUp::PT_TURRET_DOWNGRADE:
    case PowerUp::PT_PROJECTION:
    case PowerUp::PT_WEAPON:
    case PowerUp::PT_HEALTH: return powerupType;
    default: return PowerUp::PT_PLAIN;
    }
}

void KestrunePowerupListener::prepareAssetBase(AssetBase* base) {
    if (!base) return;
    base->setTrigger(true);
    base->setPhysicSyncEnabled(false);
    // The power-up draws the mesh itself.
    base->setRenderingDisabled(true);
}

void KestrunePowerupListener::applyParams(PowerUp& powerup, const ComponentParamList& params,
                                          float defaultRespawnSeconds) {
    Point3D tint(1.0f, 1.0f, 1.0f);
    Point3D tint2(1.0f, 1.0f, 1.0f);
    float scale = 5.0f;
    float respawnSeconds = defaultRespawnSeconds;
    int32_t instantRespawn = 0;
    getParamValueFromKey(params, "tint_color", tint);
    getParamValueFromKey(params, "tint_color_2", tint2);
    getParamValueFromKey(params, "PowerupScale", scale);
    getParamValueFromKey(params, "respawnTime", respawnSeconds);
    getParamValueFromKey(params, "instantRespawn", instantRespawn);
    powerup.setTintColor(tint);
    powerup.setTintColor2(tint2);
    powerup.setScale(scale);
    powerup.respawnTime_ = respawnSeconds * 1000.0f;
    powerup.instantRespawn_ = instantRespawn == 1;
}

bool KestrunePowerupListener::onCreateComponent(AssetInstance* instance, const ComponentParamList& params,
                                                ByteReader& reader, uint32_t version) {
    (void)reader;
    (void)version;
    if (!arePowerUpsEnabled()) return false;
    if (!instance) {
        LOG_ERROR(Log::GAMEPLAY, "a power-up component without asset instance is ignored");
        return false;
    }
    prepareAssetBase(instance->getAssetBase().get());

    int32_t powerupType = PowerUp::PT_PLAIN;
    float duration = kDefaultDuration;
    getParamValueFromKey(params, "PowerupType", powerupType);
    getParamValueFromKey(params, "duration", duration);
    const int kind = kindForPowerupType(powerupType);

    ref_ptr<PowerUp> powerup(kind == PowerUp::PT_WEAPON
                                 ? static_cast<PowerUp*>(new WeaponPowerUp(ref_ptr<AssetInstance>(instance)))
                                 : new PowerUp(ref_ptr<AssetInstance>(instance), kind));
    // Nitro load, shield energy and the share of health restored are what these kinds' picks give.
    if (kind == PowerUp::PT_NITRO || kind == PowerUp::PT_SHIELD || kind == PowerUp::PT_HEALTH)
        powerup->setAmount(duration);
    // A projection is drawn from its atlas cell.
    if (kind == PowerUp::PT_PROJECTION) powerup->impostor_ = true;
    applyParams(*powerup, params, kDefaultRespawnSeconds);
    registerPowerup(instance, powerup);
    if (auto* crate = dynamic_cast<WeaponPowerUp*>(powerup.get())) {
        std::string weapon;
        getParamValueFromKey(params, "user_string_", weapon);
        crate->setWeaponType(weapon);
    }
    return true;
}

ByteWriter KestrunePowerupListener::getComponentInstanceData(const ref_ptr<AssetInstance>& instance) {
    ByteWriter record;
    if (auto* crate = dynamic_cast<WeaponPowerUp*>(getPowerupForAssetInstance(instance).get()))
        record.writeString(crate->getWeaponName());
    return record;
}

void KestrunePowerupListener::onSetCustomParams(AssetInstance* instance, const CustomParams& params) {
    if (!instance) return;
    if (auto* crate = dynamic_cast<WeaponPowerUp*>(getPowerupForAssetInstance(ref_ptr<AssetInstance>(instance)).get()))
        crate->setWeaponType(params.first);
}

bool KestrunePowerupListener::getCustomParams(AssetInstance* instance, CustomParams& params) {
    if (!instance) return false;
    // The crate's weapon name is shown but does not describe the instance.
    if (auto* crate = dynamic_cast<WeaponPowerUp*>(getPowerupForAssetInstance(ref_ptr<AssetInstance>(instance)).get()))
        params.first = crate->getWeaponName();
    return false;
}

void KestrunePowerupListener::updatePowerupFromParams(AssetBase* base, ref_ptr<PowerUp> powerup,
                                                      const ComponentParamList& params) {
    prepareAssetBase(base);
    // The kind stays as it was made, whatever "PowerupType" now says.
    if (powerup) applyParams(*powerup, params, kEditedRespawnSeconds);
}

bool KestrunePowerupListener::checkForBulletCollision(AssetBullet* bullet) {
    // A remote shooter's machine decides its hits and reports them; here they would count twice.
    if (const Bullet* game = dynamic_cast<const Bullet*>(bullet)) {
        Shooter* shooter = game->getShooter();
        const GamePlayer* player = shooter ? shooter->getGamePlayer() : nullptr;
        if (player && player->getPlayerClass() == GamePlayerDescription::PC_SHOOTER &&
            player->getControllerType() == GamePlayerDescription::CT_NETWORK) {
            return false;
        }
    }
    return PowerupListener::checkForBulletCollision(bullet);
}
