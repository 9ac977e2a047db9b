// The container of the level being played, as far as it is built: the
// level's player manager, controller manager and description, and what the
// players of the running event share: its damage history, the switch of the
// players' labels and the race class level. Its set-up makes sure the asset
// entity holds the turret and weapon-configuration listeners before the
// level's assets are made; its restart lets every turret rebuild its weapons.
// There is one scene at a time, reached through getInstance.
#pragma once

#include "Core/Kernel/ref_ptr.h"
#include "Korvane/Korvane.h"

class AssetEntity;
class KestruneDamageHistory;
class KestrunePlayerManager;
class PlayerControllerManager;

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
    // Not owned either.
    PlayerControllerManager* getPlayerControllerManager() const { return controller_manager_; }
    void setPlayerControllerManager(PlayerControllerManager* manager) { controller_manager_ = manager; }
    const LevelDescription& getLevelDescription() const { return level_description_; }
    void setLevelDescription(const LevelDescription& description) { level_description_ = description; }

    // Who damaged and killed whom in this event; one history for every player.
    const ref_ptr<KestruneDamageHistory>& getDamageHistory() const { return damage_history_; }
    bool getPlayerLabelsEnabled() const { return player_labels_enabled_; }
    void setPlayerLabelsEnabled(bool enabled) { player_labels_enabled_ = enabled; }
    unsigned getCurrentRaceClassLevel() const { return current_race_class_level_; }
    void setCurrentRaceClassLevel(unsigned level) { current_race_class_level_ = level; }

private:
    static inline KestruneGameScene* this_ = nullptr;

    KestrunePlayerManager* player_manager_ = nullptr;
    PlayerControllerManager* controller_manager_ = nullptr;
    LevelDescription level_description_;
    ref_ptr<KestruneDamageHistory> damage_history_;
    bool player_labels_enabled_ = true;
    unsigned current_race_class_level_ = 0;
};
