// The container of the level being played: the scene's own state stack that
// runs the event states, the player and controller managers, the race-track
// and event managers, the race-start countdown, the damage history the
// players share, the level description and the level's sound-scene names,
// and the split-screen viewports. There is one scene at a time, reached
// through getInstance; the game scene state makes and deletes it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Scene/FrameContext.h"
#include "Korvane/GameHost.h"
#include "Korvane/Korvane.h"

class AssetEntity;
class CameraEngine;
class GamePlayer;
class Countdown;
class GameStateManager;
class KestruneDamageHistory;
class KestrunePlayerManager;
class PlayerControllerManager;
class TarviskEventManager;
class TarviskRaceTrackManager;

class KestruneGameScene {
public:
    // The scene, its states, managers and players ask `host` (which outlives the scene) for the engine's parts.
    explicit KestruneGameScene(const GameHost& host = GameHost::running());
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

    // The frame: the scene's own states, then (unless the race is paused) the
    // controllers, the players, the race tracking.
    // The event states, then (unless paused) the controllers and players, with the frame handed down.
    void update(const FrameContext& frame);
    void setPaused(bool paused);
    // Viewports 0 to 3 for 1 to 4 local players; any other number changes nothing.
    void setupViewports(int& players);
    // Lays out a viewport for each local player and hands every human player with the camera engine to `place`;
    // nothing without players or cameras.
    void placeHumanViewportCameras(const std::function<void(CameraEngine&, const ref_ptr<GamePlayer>&)>& place);
    double getCurrentRaceTime() const;

    void addLevelSoundSceneName(const std::string& name) { level_sound_scene_names_.push_back(name); }
    void clearLevelSoundSceneNames() { level_sound_scene_names_.clear(); }
    std::vector<std::string>& getLevelSoundSceneNames() { return level_sound_scene_names_; }
    void gameSceneActive(bool active) { game_scene_active_ = active; }
    bool gameSceneActive() const { return game_scene_active_; }

    ref_ptr<Countdown>& getCountdownHandle() { return countdown_; }
    // Who damaged and killed whom in this event; one history for every player.
    ref_ptr<KestruneDamageHistory> getDamageHistory() const;

    // Not owned: the game scene state sets and releases these three.
    GameStateManager* getGameStateManager() const { return state_manager_; }
    void setGameStateManager(GameStateManager* manager) { state_manager_ = manager; }
    KestrunePlayerManager* getGamePlayerManager() const { return player_manager_; }
    void setGamePlayerManager(KestrunePlayerManager* manager) { player_manager_ = manager; }
    PlayerControllerManager* getPlayerControllerManager() const { return controller_manager_; }
    void setPlayerControllerManager(PlayerControllerManager* manager) { controller_manager_ = manager; }

    const GameHost& host() const { return host_; }

    TarviskRaceTrackManager* getRaceTrackManager() const { return race_track_manager_.get(); }
    TarviskEventManager* getTarviskEventManager() const { return event_manager_; }

    const LevelDescription& getLevelDescription() const { return level_description_; }
    void setLevelDescription(const LevelDescription& description) { level_description_ = description; }
    bool getPlayerLabelsEnabled() const { return player_labels_enabled_; }
    void setPlayerLabelsEnabled(bool enabled) { player_labels_enabled_ = enabled; }
    unsigned getCurrentRaceClassLevel() const { return current_race_class_level_; }
    void setCurrentRaceClassLevel(unsigned level) { current_race_class_level_ = level; }

private:
    static inline KestruneGameScene* this_ = nullptr;

    const GameHost& host_;
    GameStateManager* state_manager_ = nullptr;
    KestrunePlayerManager* player_manager_ = nullptr;
    PlayerControllerManager* controller_manager_ = nullptr;
    ref_ptr<KestruneDamageHistory> damage_history_;
    ref_ptr<Countdown> countdown_;
    ref_ptr<TarviskRaceTrackManager> race_track_manager_;
    TarviskEventManager* event_manager_ = nullptr;
    bool game_scene_active_ = false;
    std::vector<std::string> level_sound_scene_names_;
    bool player_labels_enabled_ = true;
    LevelDescription level_description_;
    unsigned current_race_class_level_ = 0;
};
