// The asset entity as the game starts a level: the event node module, the
// mesh scene (the model loader the turrets' parts are drawn from), then the
// asset entity with the game's component listeners.
#pragma once

#include <gtest/gtest.h>

#include "Asset/AssetEntity.h"
#include "Asset/ms3d/M3DScene.h"
#include "EngineCore/GameEngine.h"
#include "Korvane/Korvane.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"

inline void installGameAssets(GameEngine& engine, ref_ptr<AssetEntity>& assets) {
    ASSERT_TRUE(Korvane::installEventModule());
    engine.addEntityIfMissing<M3DScene>("M3DScene");
    engine.addEntityIfMissing<AssetEntity>("AssetEntity");
    assets = engine.getEntityAs<AssetEntity>("AssetEntity");
    ASSERT_TRUE(assets);
    ASSERT_TRUE(KestruneGameScene::setupComponentListeners(assets.get()));
}
