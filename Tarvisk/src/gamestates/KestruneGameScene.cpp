#include "Tarvisk/gamestates/KestruneGameScene.h"

#include "Asset/src/AssetBaseManager.h"
#include "Asset/src/AssetEntity.h"
#include "Tarvisk/events/KestruneDamageHistory.h"
#include "Tarvisk/vehicle/turrets/TurretListener.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"

KestruneGameScene::KestruneGameScene() : damage_history_(new KestruneDamageHistory()) { this_ = this; }

KestruneGameScene::~KestruneGameScene() {
    if (this_ == this) this_ = nullptr;
}

bool KestruneGameScene::setupComponentListeners(AssetEntity* entity) {
    if (!entity) return false;
    entity->ensureComponent<TurretListener>();
    entity->ensureComponent<WeaponConfigComponentListener>();
    return true;
}

void KestruneGameScene::restartLevel() {
    if (TurretManager* manager = TurretManager::getInstance()) manager->onRestartLevel();
}
