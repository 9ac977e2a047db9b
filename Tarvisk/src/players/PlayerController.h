// One source of commands (local input, network peers or the AI) driving
// every registered player of its kind.
#pragma once

#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "Tarvisk/players/GamePlayer.h"

class PlayerControllerManager;

class PlayerController : public Referenced {
public:
    typedef std::vector<ref_ptr<GamePlayer>> PlayerList;

    explicit PlayerController(PlayerControllerManager* manager) : manager_(manager) {}
    PlayerController(const PlayerController&) = delete;
    PlayerController& operator=(const PlayerController&) = delete;

    // The frame time is in milliseconds.
    virtual void update(float frameTime) { (void)frameTime; }
    // The same player is registered once.
    virtual void registerPlayer(ref_ptr<GamePlayer> player);
    virtual void unregisterPlayer(ref_ptr<GamePlayer> player);
    virtual void clearPlayers() { players_.clear(); }
    virtual unsigned getNumPlayers() const { return static_cast<unsigned>(players_.size()); }

    const PlayerList& getRegisteredPlayers() const { return players_; }
    PlayerControllerManager* getManager() const { return manager_; }
    // The manager's host; the engine running for a controller made without a manager.
    const GameHost& host() const;

protected:
    ~PlayerController() override = default;

private:
    PlayerList players_;
    PlayerControllerManager* const manager_;
};
