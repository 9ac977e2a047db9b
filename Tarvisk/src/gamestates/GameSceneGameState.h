// The state on the engine's stack that stands for a level being played. On
// entering it builds, in a fixed order, the physics scene, the asset entity
// with its component listeners, the level's audio, the game scene with its own
// state stack and the event states, the level description and the
// engine-level load, then the level's trigger scene, sound scenes, gameplay
// event, race tracks, players and AI path map. Every frame it runs the scene;
// when the scene's stack has exited it pops itself with that stack's exit
// options, and on leaving it tears the level down and returns to one view.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Kernel/ref_ptr.h"
#include "Network/NetworkMessage.h"
#include "EngineCore/GameState.h"
#include "Scene/MessageSubscriber.h"
#include "Korvane/GameHost.h"

class ChallengeRingSwitch;
class GameEngine;
class GameStateManager;
class KestruneGameScene;
class KestrunePlayerManager;
class PlayerControllerManager;
class Settings;

class GameSceneGameState : public GameState, public MessageSubscriber, public UserNetworkListener {
public:
    static constexpr const char* kName = "GameSceneGameState";
    static constexpr const char* kDefaultLevel = "Lvl1_China_Tier2.level";
    // Below the media: which particle effects play where two physic materials touch.
    static constexpr const char* kCollisionParticleConfig = "particle_config/collision_config.cfg";
    static constexpr const char* kPlayerSaveFile = "userdata:/player_save.bin";

    // Answers from `engine`; null: from the engine running (tests, tools).
    explicit GameSceneGameState(GameEngine* engine = nullptr);

    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions&) override {}

    void onMessage(GSMessage*) override {}
    // A player description broadcast (38) updates the network players it names, from their own peer only.
    void onNetworkMessage(NetworkMessage* message) override;
    void onPlayerDisconnected(uint64_t peer) override;

    KestruneGameScene* getGameScene() const { return scene_; }
    const GameStateOptions& getStateOptions() const { return options_; }
    // Each step of the load and the tear-down, as one line; empty: nothing is recorded.
    static void setStepRecorder(std::function<void(const std::string&)> recorder);

protected:
    ~GameSceneGameState() override;

private:
    void logEventStates(const GameStateManager* states, const FrameContext& frame);
    void loadGame();
    void setLoadingInfos();
    void createGameScene();
    void loadLevelContent(const Settings& level);
    void loadRaceTracks(const Settings& level, const std::string& raceName);
    void createPlayers(const Settings& level);
    void setupLevelAudio(const Settings& level);
    void releaseLevelAudio();
    void unloadGame();

    // What the level asks of the engine; the scene and its pieces are handed it.
    EngineGameHost host_;
    GameStateOptions options_;
    KestruneGameScene* scene_ = nullptr;
    std::string level_audio_file_;
    ref_ptr<KestrunePlayerManager> player_manager_;
    ref_ptr<PlayerControllerManager> controller_manager_;
    std::string logged_event_states_;
    // Turns the rings of the level's challenges blue as they are taken, while the level is loaded.
    std::unique_ptr<ChallengeRingSwitch> ring_switch_;
};
