// The container of the level being played, as far as it is built: the
// level's player manager and description. Its set-up makes sure the asset
// entity holds the turret and weapon-configuration listeners before the
// level's assets are made; its restart lets every turret rebuild its weapons.
// There is one scene at a time, reached through getInstance.
#pragma once

#include "Korvane/Korvane.h"

class AssetEntity;
class KestrunePlayerManager;

class KestruneGameScene {
public:
    KestruneGameScene();
    ~KestruneGameScene();
    KestruneGameScene(const KestruneGameScene&) = delete;
    KestruneGameScene& operator=(const KestruneGameScene&) = delete;

    // The scene most recently made; null once it is gone.
    static KestruneGameScene* getInstance() { return this_; }

    // Adds one turret listener and one weapon-configuration listener to the
    // asset entity unless it holds them; false without an asset entity.
    static bool setupComponentListeners(AssetEntity* entity);
    // Resets the event to its start; the vehicles are back on their start poses by then.
    void restartLevel();

    // Not owned: the game scene state sets and deletes it.
    KestrunePlayerManager* getGamePlayerManager() const { return player_manager_; }
    void setGamePlayerManager(KestrunePlayerManager* manager) { player_manager_ = manager; }
    const LevelDescription& getLevelDescription() const { return level_description_; }
    void setLevelDescription(const LevelDescription& description) { level_description_ = description; }

private:
    static inline KestruneGameScene* this_ = nullptr;

    KestrunePlayerManager* player_manager_ = nullptr;
    LevelDescription level_description_;
};
