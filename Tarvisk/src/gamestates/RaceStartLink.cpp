#include "Tarvisk/gamestates/RaceStartLink.h"

#include "Network/KestruneNetwork.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/players/GamePlayer.h"

namespace race_start {
namespace {
TimeStamp& startTime() {
    static TimeStamp value{kUnset};
    return value;
}
std::function<TimeStamp()>& clock() {
    static std::function<TimeStamp()> value;
    return value;
}
}  // namespace

TimeStamp now() {
    if (clock()) return clock()();
    const GameEngine* engine = GameEngine::getGameEngine();
    return engine ? engine->getCurrentTimeReliable() : TimeStamp{};
}

void setClock(std::function<TimeStamp()> clock_) { clock() = std::move(clock_); }

// The session's layer also holds what the peers agreed: an earlier time a peer
// sent, or the answer a late joiner asked for.
TimeStamp getRaceStartTime() {
    TimeStamp time = startTime();
    if (const KestruneNetwork* network = KestruneNetwork::getInstance();
        network && network->getRaceStartTime().seconds < time.seconds)
        time = network->getRaceStartTime();
    return time;
}

void sendRaceStartTime(TimeStamp time) {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    // A lobby member races by the owner's start alone: one of its own would start it apart from the others.
    if (network && isOnline() && !network->mayProposeEnterGameTime()) return;
    if (time.seconds <= startTime().seconds) startTime() = time;
    // Online the peers hear of it too.
    if (network && isOnline()) network->sendRaceStartTime(time);
}

void resetRaceStartTime() {
    startTime() = TimeStamp{kUnset};
    if (KestruneNetwork* network = KestruneNetwork::getInstance()) network->resetRaceStartTime();
}

bool hasRaceStartTime() { return getRaceStartTime().seconds < kUnset; }

void requestRaceStartTime() {
    if (KestruneNetwork* network = KestruneNetwork::getInstance()) network->requestRaceStartTime();
}

bool isOnline() {
    const NetworkEntity* network = NetworkEntity::getInstance();
    return network && network->isPeerConnected();
}

// Without a session there is nobody to count or to tell.
int getNumNetworkPlayersInState(int onlineState) {
    const KestruneNetwork* network = KestruneNetwork::getInstance();
    return network ? network->getNumNetworkPlayersInState(onlineState) : 0;
}

bool isJoinedLobbyInGame() {
    const KestruneNetwork* network = KestruneNetwork::getInstance();
    return network && network->getJoinedLobbyData().lobby_id_ != 0 && network->getJoinedLobbyData().in_game_;
}

int64_t getJoinedLobbyLevel() {
    const KestruneNetwork* network = KestruneNetwork::getInstance();
    return network ? network->getJoinedLobbyData().level_id_ : -1;
}

void updatePlayerDescData(const std::vector<ref_ptr<GamePlayer>>& players) {
    if (KestruneNetwork* network = KestruneNetwork::getInstance()) network->updatePlayerDescData(players);
}

}  // namespace race_start
