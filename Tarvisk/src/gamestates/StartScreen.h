// The state the application start pushes outside demo mode. On entry it makes
// sure the network entity and the console exist, puts the network on the
// RakNet back end when no Steam session runs, asks for the account's
// statistics and starts telemetry, then shows the title screen and waits for
// a key (a pad's A or Start, any key of the keyboard but the console's, or a
// click). It hands over to the synchronisation state two frames after the
// key (at once when the game was started from a lobby invitation or the
// player clicks; without waiting when the demo selection chose the run), with
// the start level and the play style. Brought back to the top with
// "autostart" it returns to the demo selection screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Korvane/GameHost.h"
#include "EngineCore/GameState.h"
#include "Scene/MessageSubscriber.h"

class GameEngine;
class NetworkEntity;

class StartScreen : public GameState, public MessageSubscriber {
public:
    static constexpr const char* kConnectLobbyWord = "+connect_lobby";
    static constexpr const char* kInvalidLevel = "invalid.level";
    // Frames from a key to the hand-over.
    static constexpr int kConfirmFrames = 2;
    // The keyboard's back quote, which opens the console rather than starting the game.
    static constexpr int32_t kConsoleKey = 96;

    // Answers from `engine`; null: from the engine running (tests, tools).
    explicit StartScreen(GameEngine* engine = nullptr);
    ~StartScreen() override;

    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    bool applyTestCase(const std::string& step) override;
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string& name, const GameStateOptions& options) override;
    void onResume(const std::string& name, const GameStateOptions& options) override;
    void onMessage(GSMessage* message) override;

    int getCountdown() const { return countdown_; }
    // The "Path" of the first "World" entry of the world configuration, or "invalid.level".
    static std::string startupLevel();
    // The options handed to the synchronisation state: "startup_level", "PlayStyle" ("Driver" unless the
    // entry options chose another) and, passed on from the entry options, "autostart" and "VehicleClass".
    GameStateOptions handOverOptions() const;
    // Whether the message is a press that leaves the title screen.
    static bool isStartKey(GSMessage* message);

private:
    // What the start screen asks of the engine.
    EngineGameHost host_;
    void confirm();
    void subscribe();
    void unsubscribe();
    bool invitedToLobby() const;

    int countdown_ = 0;
    GameStateOptions entry_options_;
    // The invitation on the command line is acted on once a run; later returns to this screen wait as usual.
    bool invitation_used_ = false;
    // The team-play client was made here, and goes with this state.
    bool owns_teamplay_ = false;
    bool subscribed_ = false;
    // The network entity this screen made when there was none; it lives as long as the screen.
    std::unique_ptr<NetworkEntity> network_;
};
