#include "Tarvisk/gamestates/RaceStartLink.h"

#include "Core/Network/NetworkEntity.h"
#include "Engine/GameEngine.h"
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

TimeStamp getRaceStartTime() { return startTime(); }

void sendRaceStartTime(TimeStamp time) {
    if (time.seconds <= startTime().seconds) startTime() = time;
}

void resetRaceStartTime() { startTime() = TimeStamp{kUnset}; }

bool hasRaceStartTime() { return startTime().seconds < kUnset; }

void requestRaceStartTime() {}

bool isOnline() {
    const NetworkEntity* network = NetworkEntity::getInstance();
    return network && network->isPeerConnected();
}

int getNumNetworkPlayersInState(int onlineState) {
    (void)onlineState;
    return 0;
}

void updatePlayerDescData(const std::vector<ref_ptr<GamePlayer>>& players) { (void)players; }

}  // namespace race_start
