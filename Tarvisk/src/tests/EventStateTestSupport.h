// A game scene on a bare engine for the event-state tests: the engine with
// its frame clock under the test's hand, the scene with its own state stack,
// player and controller managers, and the sound requests of a valid sound
// device recorded. The log is captured; everything goes on every exit path.
#pragma once

#include <gtest/gtest.h>
#include <win32/win32_time.h>

#include <memory>
#include <string>
#include <vector>

#include "Audio/AudioEngine.h"
#include "Audio/SplitScreenSoundManager.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/RaceStartLink.h"
#include "Tarvisk/players/GamePlayer.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/PlayerControllerManager.h"

// A state that records its hooks by name, for the states an event state moves to.
class RecordingState : public GameState {
public:
    RecordingState(const std::string& name, std::vector<std::string>& log) : GameState(name), log_(log) {}
    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    void onEnter(const std::string& from, const GameStateOptions& options) override {
        log_.push_back(getName() + " enter from " + from);
        entered_with_ = options;
    }
    void onUpdate(const FrameContext&) override {}
    void onLeave(const std::string&, const GameStateOptions&) override { log_.push_back(getName() + " leave"); }
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string& from, const GameStateOptions& options) override {
        log_.push_back(getName() + " resume from " + from);
        resumed_with_ = options;
    }
    GameStateOptions entered_with_;
    GameStateOptions resumed_with_;

protected:
    ~RecordingState() override = default;

private:
    std::vector<std::string>& log_;
};

// A player of any class without a car or a turret.
class BarePlayer : public GamePlayer {
public:
    explicit BarePlayer(const GamePlayerDescription& d) : GamePlayer(d) {}
    void update(float frameTime) override { updated_ms_ += frameTime; }
    float updated_ms_ = 0.0f;

protected:
    ~BarePlayer() override = default;
};

// The scene's own state stack, player and controller managers, made and handed to it.
inline void attachSceneManagers(KestruneGameScene& scene, std::unique_ptr<GameStateManager>& states,
                                ref_ptr<KestrunePlayerManager>& players,
                                ref_ptr<PlayerControllerManager>& controllers) {
    states = std::make_unique<GameStateManager>();
    players = ref_ptr<KestrunePlayerManager>(new KestrunePlayerManager());
    controllers = ref_ptr<PlayerControllerManager>(new PlayerControllerManager());
    scene.setGameStateManager(states.get());
    scene.setGamePlayerManager(players.get());
    scene.setPlayerControllerManager(controllers.get());
}

// Taken back from the scene and emptied before it goes, so that nothing it
// still holds points at a manager already gone.
inline void detachSceneManagers(std::unique_ptr<KestruneGameScene>& scene, std::unique_ptr<GameStateManager>& states,
                                ref_ptr<KestrunePlayerManager>& players,
                                ref_ptr<PlayerControllerManager>& controllers) {
    if (scene) {
        scene->setGameStateManager(nullptr);
        scene->setGamePlayerManager(nullptr);
        scene->setPlayerControllerManager(nullptr);
    }
    states.reset();
    if (controllers) controllers->clearControllers();
    controllers = ref_ptr<PlayerControllerManager>();
    if (players) players->removeAllPlayers();
    players = ref_ptr<KestrunePlayerManager>();
    scene.reset();
}

class EventSceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setPerformanceCounterSource([this] { return ticks_; });
        ASSERT_NE(GameEngine::createInstance(), nullptr);
        engine_ = GameEngine::getGameEngine();
        audio_ = engine_->getAudioEngine();
        ASSERT_NE(audio_, nullptr);
        audio_->setValidDevice(true);
        sounds()->getRequestRecord().setRecording(true);
        scene_ = std::make_unique<KestruneGameScene>();
        // The race and its start run on the test's clock.
        race_start::setClock([this] { return now(); });
        scene_->getRaceTrackManager()->setClock([this] { return now(); });
        attachSceneManagers(*scene_, states_, players_, controllers_);
        frame(16.0);
    }
    void TearDown() override {
        detachSceneManagers(scene_, states_, players_, controllers_);
        race_start::setClock({});
        GameEngine::deleteInstance();
        platform::setPerformanceCounterSource({});
    }

    // The engine's clock moved on by one frame of that many milliseconds (at normal game speed).
    void frame(double ms) {
        ticks_ += static_cast<long long>(ms * 1e6);
        engine_->setHwFrameTimeOverride(ms);
        engine_->UpdateGameTimers();
    }
    TimeStamp now() const { return TimeStamp{static_cast<double>(ticks_) * 1e-9}; }
    sound::SplitScreenSoundManager* sounds() const { return audio_->getSplitScreenSoundManager(); }
    // The names of the recorded requests of one call, in order; the record is emptied.
    std::vector<std::string> takeSounds(const std::string& call = "startSFX") {
        std::vector<std::string> names;
        for (const sound::SoundRequest& r : sounds()->getRequestRecord().get())
            if (r.call == call) names.push_back(r.name);
        sounds()->getRequestRecord().clear();
        return names;
    }
    // A player made from a bare description and added to the scene's players.
    ref_ptr<GamePlayer> addPlayer(GamePlayerDescription::PlayerClass kind, GamePlayerDescription::ControllerType type,
                                  uint64_t guid) {
        GamePlayerDescription d;
        d.player_class = kind;
        d.controller_type = type;
        d.player_id.guid_ = guid;
        d.player_name = "player " + std::to_string(guid);
        ref_ptr<GamePlayer> p(new BarePlayer(d));
        players_->addPlayer(p);
        return p;
    }
    RecordingState* addRecordingState(const std::string& name) {
        ref_ptr<RecordingState> s(new RecordingState(name, hooks_));
        states_->addState(ref_ptr<GameState>(s.get()));
        return s.get();
    }

    LogCapture log_;
    GameEngine* engine_ = nullptr;
    AudioEngine* audio_ = nullptr;
    std::unique_ptr<KestruneGameScene> scene_;
    std::unique_ptr<GameStateManager> states_;
    ref_ptr<KestrunePlayerManager> players_;
    ref_ptr<PlayerControllerManager> controllers_;
    std::vector<std::string> hooks_;
    long long ticks_ = 1'000'000'000'000LL;
};
