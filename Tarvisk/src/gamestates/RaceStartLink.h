// The event states' link to the session's shared race start: the agreed start
// time (the largest double while none is agreed; a proposal only ever lowers
// it), whether the game is online, and the peers' players. Without a session
// the start time is kept here for the local game.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Kernel/TimeStamp.h"
#include "Kernel/ref_ptr.h"

class GamePlayer;

namespace race_start {

constexpr double kUnset = 1.7976931348623157e308;

// The clock the start is agreed on: the engine's reliable time unless replaced
// (an empty function restores it), so a run or a test can keep its own time.
TimeStamp now();
void setClock(std::function<TimeStamp()> clock);

TimeStamp getRaceStartTime();
// Keeps the earlier of the agreed time and the proposal.
void sendRaceStartTime(TimeStamp time);
// Back to no agreed start: a new level or a restarted race.
void resetRaceStartTime();
bool hasRaceStartTime();
void requestRaceStartTime();
// One or more remote systems are connected.
bool isOnline();
int getNumNetworkPlayersInState(int onlineState);
// The lobby this computer joined runs a race; false without one.
bool isJoinedLobbyInGame();
// The level the joined lobby names; -1 without a session.
int64_t getJoinedLobbyLevel();
void updatePlayerDescData(const std::vector<ref_ptr<GamePlayer>>& players);

}  // namespace race_start
