// Moves the local spectators' view between the players and the free camera.
// Its keys come from "gameplay/SpectatorConfig.config", read at construction.
#pragma once

#include <map>

#include "Input/KeyBind.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/players/ControllerConfig.h"
#include "Tarvisk/players/PlayerController.h"

class CameraEngine;
class GamePlayerManager;
class SpectatorGamePlayer;

class HumanSpectatorController : public PlayerController {
public:
    static constexpr const char* kConfigFile = "media:/gameplay/SpectatorConfig.config";
    enum Action : size_t { NEXT_PLAYER, PREVIOUS_PLAYER, TOGGLE_FREECAM, ACTION_COUNT };
    static const ControllerAction kActions[ACTION_COUNT];

    explicit HumanSpectatorController(PlayerControllerManager* manager);
    void update(float frameTime) override;
    void readKeybindings();
    void registerPlayer(ref_ptr<GamePlayer> player) override;
    void unregisterPlayer(ref_ptr<GamePlayer> player) override;
    void clearPlayers() override;

    const ref_ptr<KeyBind>& getBind(Action action) const { return config_.getBind(action); }
    // The game's player list the spectators choose from; the game scene's when none is set.
    void setPlayerManager(GamePlayerManager* players) { players_ = players; }
    GamePlayerManager* getPlayerManager() const;
    // The camera engine whose free camera the controller watches; the game engine's when none is set.
    void setCameraEngine(CameraEngine* cameras) { cameras_ = cameras; }
    CameraEngine* getCameraEngine() const;

protected:
    ~HumanSpectatorController() override;

private:
    // The pad's inputs of one frame and the previous frame's, kept per spectator
    // so that one spectator's held button never swallows another's press.
    struct Held {
        bool next = false;
        bool previous = false;
        bool toggle = false;
    };
    void updateControls(SpectatorGamePlayer* spectator);
    // Kept apart from the camera headers (see its file).
    static bool isTextConsoleOpen();
    void updateControlsKeyboard(bool& next, bool& previous, bool& toggle);

    ControllerConfig config_;
    bool key_held_[ACTION_COUNT] = {};
    std::map<const GamePlayer*, Held> held_;
    GamePlayerManager* players_ = nullptr;
    CameraEngine* cameras_ = nullptr;
};
