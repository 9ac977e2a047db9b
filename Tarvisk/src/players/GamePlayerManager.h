// The players of the running event in the order they were added, the
// questions the game asks about them, and their frame work.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "Tarvisk/players/GamePlayer.h"

class GamePlayerManager : public Referenced {
public:
    typedef std::vector<ref_ptr<GamePlayer>> PlayerList;

    // The players ask `host` (which outlives the manager) for the engine's parts.
    explicit GamePlayerManager(const GameHost& host = GameHost::running()) : host_(host) {}
    GamePlayerManager(const GamePlayerManager& other);
    GamePlayerManager& operator=(const GamePlayerManager&) = delete;

    // Every player's update, then every player's updatePost. A player removed
    // during a pass is not visited again in it.
    virtual void update(float frameTime);
    virtual void removeAllPlayers();
    const GameHost& host() const { return host_; }

    // Refused when the object or a player with an equal identifier is listed.
    void addPlayer(ref_ptr<GamePlayer> player);
    void removePlayer(const PlayerID& id);
    void resetAllPlayers();

    const PlayerList& getAllPlayers() const { return players_; }
    void getAllHumanPlayers(PlayerList& out) const;
    void getAllLocalPlayers(PlayerList& out, bool includeAi) const;
    void getAllNetworkPlayers(PlayerList& out) const;
    void getAllPlayersOfClassType(GamePlayerDescription::PlayerClass playerClass, PlayerList& out) const;
    void getAllPlayersOfClassTypeAndControllerType(GamePlayerDescription::PlayerClass playerClass,
                                                   GamePlayerDescription::ControllerType type, PlayerList& out) const;
    void getAllHumanPlayersOfClassType(GamePlayerDescription::PlayerClass playerClass, PlayerList& out) const;

    int32_t getNumPlayers() const { return static_cast<int32_t>(players_.size()); }
    uint32_t getNumDrivers() const;
    uint32_t getNumShooters() const;
    uint32_t getNumLocalPlayers(bool includeAi) const;
    uint32_t getNumNetworkPlayers() const;

    ref_ptr<GamePlayer> getLocalHumanPlayer() const;
    ref_ptr<GamePlayer> getPlayerByID(const PlayerID& id) const;
    ref_ptr<GamePlayer> getPlayerFromPlayerID(const PlayerID& id) const { return getPlayerByID(id); }
    ref_ptr<GamePlayer> getPlayerByOrder(uint32_t position) const;
    // Cycling over every listed player, wrapping at both ends.
    ref_ptr<GamePlayer> getNextPlayerByID(const PlayerID& id) const;
    ref_ptr<GamePlayer> getPrevPlayerByID(const PlayerID& id) const;

protected:
    ~GamePlayerManager() override;

private:
    template <class Select>
    void select(PlayerList& out, Select selected) const;
    template <class Select>
    uint32_t count(Select selected) const;
    bool isListed(const GamePlayer* player) const;
    int indexOf(const PlayerID& id) const;

    const GameHost& host_;
    PlayerList players_;
    // Counts removals, so a frame pass knows whether a player may have left the list meanwhile.
    uint64_t removals_ = 0;
};
