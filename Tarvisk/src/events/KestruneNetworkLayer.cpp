// The game's network layer: lobbies, remote systems and their players, and
// the shared times. Built with the game, since it holds the game's player
// descriptions and calls its delegates, telemetry and team play.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

#include <windows.h>

#include "Kernel/Log.h"
#include "Network/KestruneNetwork.h"
#include "Network/NetworkEntity.h"
#include "Network/TurretUpdateMsgData.h"
#include "EngineCore/Delegate.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/TextConsole.h"
#include "Tarvisk/events/KestruneNetworkMessages.h"
#include "Tarvisk/events/KestruneTeamplay.h"
#include "Tarvisk/events/KestruneTelemetry.h"
#include "Tarvisk/players/GamePlayer.h"
#include "Tarvisk/players/GamePlayerDescription.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "Tarvisk/players/VehicleUpdateMessage.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"
#include "Tarvisk/vehicle/weapons/BulletSphereDamageMessage.h"

namespace {

// The leading decimal integer of the text; 0 when there is none.
int32_t leadingInt(const std::string& text) {
    // A failed parse leaves the value untouched, so the 0 set here is the answer for text without
    // a leading number and for a number too large for 32 bits. "12abc" gives 12 and "-3" gives -3,
    // but " 12" gives 0, since from_chars skips no blanks.
    int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The unset value is assigned as it stands, so comparing doubles for equality is exact here. It
// also ranks later than a real time, which lets the "earlier time wins" comparisons below take a
// first time without a special case.
bool isUnset(const TimeStamp& time) { return time.seconds == KestruneNetwork::kUnsetTime; }

// A shared time as the lobby's owner's game timer reads it, which every computer's log can give alike.
void logSharedTime(const char* what, double ownerSeconds) {
    char line[128];
    std::snprintf(line, sizeof line, "KestruneNetwork: the %s is %.6f s on the lobby owner's timer", what,
                  ownerSeconds);
    LOG_INFO(Log::NO_NAME, line);
}

}  // namespace

KestruneNetwork::KestruneNetwork(NetworkEntity* entity) : entity_(entity ? entity : NetworkEntity::getInstance()) {
    // Made before the early return below, so a layer without a network entity still has delegates
    // to invoke.
    for (std::unique_ptr<Delegate>& d : delegates_) d = std::make_unique<Delegate>();
    // The first layer built becomes the shared instance; a later one leaves it in place. The check
    // is a plain function without captures, so it reaches the layer through this_ and answers
    // false once that is null.
    if (!this_) {
        this_ = this;
        instance_check_ = [](uint64_t guid) { return this_ && this_->isConnectedSystem(guid); };
    }
    if (!entity_) {
        LOG_ERROR(Log::NO_NAME, "the game's network layer has no network entity; it stays offline");
        return;
    }
    // The shared times are on the engine's reliable game time unless a clock was given: the tick count it is
    // read from, read when asked rather than at the frame's start. A frame that loads a level lasts seconds, and
    // a time a peer sent meanwhile would be judged against a present that long gone (a start 65 s ahead would
    // look 68 s ahead), and a clock exchange answered in it would be off by as much.
    if (!entity_->hasGameClock() && GameEngine::getGameEngine()) {
        entity_->setGameClock([] { return static_cast<double>(GetTickCount64()) * 0.001; });
    }
    entity_->addLobbyListener(this);
    entity_->addUserListener(this);
    // Passes the entity's frame call on to the layer. It holds a bare reference to its owner, so
    // it must be unsubscribed before the layer is gone, which the destructor does.
    struct FrameHook : NetworkEntitySubscriber {
        explicit FrameHook(KestruneNetwork& owner) : owner_(owner) {}
        void onNetworkFrame() override { owner_.onNetworkFrame(); }
        KestruneNetwork& owner_;
    };
    // The layer owns the hook and the entity is handed just the raw pointer, so frame_hook_ has to
    // live as long as the subscription.
    frame_hook_ = std::make_shared<FrameHook>(*this);
    entity_->addSubscriber(frame_hook_.get());
    registerKestruneNetworkMessages(*entity_);
    local_system_.connection = entity_->getLocalConnection();
    entity_->requestAvatar(entity_->getLocalConnectionGUID());
    linkConsoleCommands(true);
}

KestruneNetwork::~KestruneNetwork() {
    // Undoes the constructor's registrations while the members are still alive. The commands go
    // first and without asking for an entity; the entity itself is not deleted here, since the
    // layer merely points to it.
    linkConsoleCommands(false);
    if (entity_) {
        entity_->removeUserListener(this);
        entity_->removeLobbyListener(this);
        if (frame_hook_) entity_->removeSubscriber(frame_hook_.get());
    }
    // A second layer that is destroyed must not clear the pointer of the one still registered.
    if (this_ == this) {
        this_ = nullptr;
        instance_check_ = nullptr;
    }
}

bool KestruneNetwork::isConnectedSystem(uint64_t guid) const {
    // 0 stands for "nobody" in this layer (lobbyOwner answers it without a lobby), so it must not
    // match a system. The message handlers rely on this: a sender that passed here cannot equal an
    // owner of 0.
    if (guid == 0) return false;
    for (const GConnectedSystem& system : connected_systems_)
        if (system.connection && system.connection->getGUID() == guid) return true;
    return false;
}

const char* KestruneNetwork::getStringFromState(GNetworkState state) {
    switch (state) {
    case IDLE: return "IDLE";
    case DOWNLOADING_GAME_LIST: return "DOWNLOADING_GAME_LIST";
    case JOINING_LOBBY: return "JOINING_LOBBY";
    case CREATING_LOBBY: return "CREATING_LOBBY";
    case STARTING_GAME: return "STARTING_GAME";
    }
    return "INVALID";
}

KestruneNetwork* KestruneNetwork::createInstance() {
    // The constructor stores the new object in this_, so the result of new needs no keeping.
    if (!this_) new KestruneNetwork();
    return this_;
}

// Deleting null does nothing, so releasing twice is harmless; the destructor sets this_ back to
// null, and createInstance can then build a fresh layer.
void KestruneNetwork::releaseInstance() { delete this_; }

bool KestruneNetwork::registerKestruneNetworkMessages(NetworkEntity& entity) {
    // The &= operator does not short-circuit: after one type fails to register, the following ones
    // are still registered, and the result is true just when all of them succeeded.
    bool all = true;
    all &= entity.registerMessageType(new PlayerBroadcastMessage(), true);
    all &= entity.registerMessageType(new TeamUpdateMessage(), true);
    all &= entity.registerMessageType(new RaceStartTimeMessage(), true);
    all &= entity.registerMessageType(new StartGameMessage(), true);
    all &= entity.registerMessageType(new EnterGameTimeMessage(), true);
    all &= entity.registerMessageType(new DropSystemMessage(), true);
    all &= entity.registerMessageType(new RaceStartTimeRequestMessage(), true);
    // What the cars, turrets and bullets tell the peers: unregistered, nothing of a race would leave this
    // computer and each would race the other's cars where they stood on the grid.
    all &= entity.registerMessageType(new VehicleUpdateMessage(), true);
    all &= entity.registerMessageType(new TurretUpdateMessage(), true);
    all &= entity.registerMessageType(new BulletHitMessage(), true);
    all &= entity.registerMessageType(new BulletSphereDamageMessage(), true);
    all &= registerPlayerMessages(entity);
    return all;
}

double KestruneNetwork::offsetError(const NetworkConnection& connection) {
    // An offset of exactly 0 means that no clock exchange has been completed with this peer, so
    // there is no measuring error to allow for.
    if (connection.getGameTimerOffset().seconds == 0.0) return 0.0;
    // The round trip bounds how far the measured offset can be off. It is capped so that a very
    // slow connection cannot widen the windows for shared times without limit.
    return std::min(connection.getGameTimerRoundTrip(), kMostOffsetError);
}

double KestruneNetwork::now() const { return entity_ ? entity_->getGameTime() : 0.0; }

// Forgets everything agreed for one game. The two flags matter as much as the times: a leftover
// unsent flag would concern the old game's time, and a leftover request would let the next race
// accept a start that lies in the past.
void KestruneNetwork::resetTimes() {
    enter_game_time_ = TimeStamp{kUnsetTime};
    enter_game_time_unsent_ = false;
    race_start_time_ = TimeStamp{kUnsetTime};
    race_start_requested_ = false;
}

// Answers 0 without an entity or a joined lobby. mayProposeEnterGameTime reads that as "free to
// propose", while the handlers of the owner's messages then refuse every sender.
uint64_t KestruneNetwork::lobbyOwner() const {
    return entity_ && joined_lobby_.lobby_id_ ? entity_->getLobbyOwner(joined_lobby_.lobby_id_) : 0;
}

bool KestruneNetwork::isLevelAllowed(const LobbyParams& params) const {
    const std::string text = findLobbyParam(params, "level_id");
    const int32_t level = leadingInt(text);
    // The sign is tested before the cast, which would turn -1 into 4294967295. With 5 levels, 0 to
    // 4 pass and 5 does not. Text without a number reads as 0 and so counts as level 0.
    return level >= 0 && uint32_t(level) < level_count_;
}

// Copies lobby data, which is text from outside, into an entry with names cut to a bounded length.
// The fields are written as they are read, so after a false result the entry may hold part of the
// new data; a caller building a new entry must discard it then.
bool KestruneNetwork::fillEntry(GServerListEntry& entry, uint64_t lobbyId, const LobbyParams& params) const {
    entry.lobby_id_ = lobbyId;
    entry.name_ = findLobbyParam(params, "name").substr(0, kMaxNameLength);
    entry.game_name_ = findLobbyParam(params, "game_name").substr(0, kMaxNameLength);
    // Kept for display only: no connection is ever made to an address that lobby data name, since anyone who
    // writes lobby data could point it anywhere; peers are reached through the lobby's members.
    entry.host_ip_ = findLobbyParam(params, "host_ip").substr(0, kMaxNameLength);
    entry.level_id_ = leadingInt(findLobbyParam(params, "level_id"));
    entry.class_level_ = leadingInt(findLobbyParam(params, "class_level"));
    entry.laps_ = leadingInt(findLobbyParam(params, "num_laps"));
    // Both bounds are tested because leadingInt can return negative numbers. The fields set
    // further down keep their former values when this refuses.
    if (entry.class_level_ < 0 || entry.class_level_ > kMaxClassLevel || entry.laps_ < 0 || entry.laps_ > kMaxLaps) {
        LOG_WARNING(Log::NO_NAME,
                    "lobby " + std::to_string(lobbyId) + " gives a class level or lap count out of range");
        return false;
    }
    entry.member_count_ = entity_ ? entity_->getNumLobbyMembers(lobbyId) : 0;
    entry.in_game_ = findLobbyParam(params, "state") == "ingame";
    entry.use_ai_ = leadingInt(findLobbyParam(params, "use_ai")) > 0;
    if (KestruneTelemetry* telemetry = KestruneTelemetry::getInstance()) telemetry->setLevelId(entry.level_id_);
    // A lobby without a name counts as invalid even though its numbers were fine, which keeps
    // nameless lines out of the list.
    return !entry.name_.empty();
}

bool KestruneNetwork::downloadLobbyList(const std::string& filter) {
    (void)filter;
    // One search runs at a time. The answer comes in through onLobbyListResponse, which sets the
    // state back to IDLE.
    if (state_ != IDLE || !entity_) return false;
    entity_->searchOpenLobbies({{"game_version", kGameVersion}});
    state_ = DOWNLOADING_GAME_LIST;
    return true;
}

void KestruneNetwork::onLobbyListResponse(const std::vector<uint64_t>& lobbyIds) {
    // pending_join_ tells what a reply is for: 0 means no join is waiting, 1 that a join waits for
    // one lobby's parameters, 2 that joinBestMatch waits for this list. State and marker are
    // cleared before joinLobby is called, because it refuses a join by lobby data while either is
    // still set.
    if (pending_join_ == 2) {
        state_ = IDLE;
        pending_join_ = 0;
        if (lobbyIds.empty()) {
            onQuickmatchNoGamesFound().invoke(nullptr);
            return;
        }
        // The first lobby is the fallback when none is waiting for players. With lobbies 7 (in
        // game), 9 and 11 (both in "lobby"), 9 is chosen; with 7 alone, 7.
        uint64_t chosen = lobbyIds.front();
        for (uint64_t id : lobbyIds) {
            if (entity_->getSingleLobbyParam(id, "state") == "lobby") {
                chosen = id;
                break;
            }
        }
        // Joined by its data, since a quick match has not filled joinable_lobbies_: joinLobby asks
        // for the parameters first, and onLobbyParamsResponse completes the join.
        joinLobby(chosen, true);
        return;
    }
    // Stored before the parameters are requested below, because onLobbyParamsResponse looks each
    // answering lobby up in this list and takes its place in the display from it.
    lobby_ids_ = lobbyIds;
    bool removed = false;
    for (auto it = joinable_lobbies_.begin(); it != joinable_lobbies_.end();) {
        if (std::find(lobbyIds.begin(), lobbyIds.end(), it->lobby_id_) == lobbyIds.end()) {
            it = joinable_lobbies_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // Listeners hear at once of entries that vanished or of an empty result. Entries that are new
    // or changed are announced one by one as their parameters arrive.
    if (removed || lobbyIds.empty()) onGameListChangedDelegate().invoke(nullptr);
    for (uint64_t id : lobbyIds) entity_->getLobbyParams(id);
    if (state_ == DOWNLOADING_GAME_LIST) state_ = IDLE;
}

void KestruneNetwork::onLobbyParamsResponse(uint64_t lobbyId, const LobbyParams& params) {
    // Data of the joined lobby update joined_lobby_ and leave the public list alone. The level is
    // checked before anything is copied, so a lobby moved to an unknown level keeps its former
    // entry whole.
    if (joined_lobby_.lobby_id_ != 0 && lobbyId == joined_lobby_.lobby_id_) {
        if (!isLevelAllowed(params)) {
            LOG_WARNING(Log::NO_NAME, "the joined lobby names the level \"" + findLobbyParam(params, "level_id") +
                                          "\", which is not one of ours; its new data are ignored");
            return;
        }
        fillEntry(joined_lobby_, lobbyId, params);
        onJoinedLobbyParamsUpdateDelegate().invoke(nullptr);
        return;
    }
    auto at = std::find(lobby_ids_.begin(), lobby_ids_.end(), lobbyId);
    // An answer for a lobby that is not in lobby_ids_ has no place in the list and is dropped. If
    // a join is waiting for parameters, it ends here as failed, so that the layer does not stay
    // waiting.
    if (at == lobby_ids_.end()) {
        if (pending_join_ == 1) {
            pending_join_ = 0;
            state_ = IDLE;
            onLobbyJoinFailedDelegate().invoke(nullptr);
        }
        return;
    }
    // The order of the list follows the search result, not the arrival of the answers. With ids
    // 40, 50, 60, an answer for 60 gets position 2, and one for 40 that comes later gets 0 and
    // stands before it.
    const int32_t position = int32_t(at - lobby_ids_.begin());
    GServerListEntry entry;
    bool valid = fillEntry(entry, lobbyId, params);
    if (valid && !isLevelAllowed(params)) {
        LOG_WARNING(Log::NO_NAME, "lobby " + std::to_string(lobbyId) + " names the level \"" +
                                      findLobbyParam(params, "level_id") + "\", which is not one of ours; not listed");
        valid = false;
    }
    auto existing = std::find_if(joinable_lobbies_.begin(), joinable_lobbies_.end(),
                                 [&](const GServerListEntry& e) { return e.lobby_id_ == lobbyId; });
    if (existing != joinable_lobbies_.end()) {
        entry.list_position_ = existing->list_position_;
        // The set orders by position only, so the refilled entry goes back where it was.
        auto hint = joinable_lobbies_.erase(existing);
        // An entry whose new data are no longer valid has been erased above and is not put back,
        // so the lobby disappears from the list.
        if (valid) joinable_lobbies_.insert(hint, entry);
        onGameListChangedDelegate().invoke(nullptr);
    } else if (valid) {
        entry.list_position_ = position;
        joinable_lobbies_.insert(entry);
        onGameListChangedDelegate().invoke(nullptr);
    }
    // Second half of a join by lobby data. The marker is cleared first, and the join now goes by
    // the list, since the entry was just inserted there; a lobby refused above fails instead.
    if (pending_join_ == 1) {
        state_ = IDLE;
        pending_join_ = 0;
        if (valid) {
            joinLobby(lobbyId, false);
        } else {
            onLobbyJoinFailedDelegate().invoke(nullptr);
        }
    }
}

// Starts a join in one of two ways. By list, the lobby must already be in joinable_lobbies_ and
// the entity is asked at once. By lobby data, its parameters are fetched first and
// onLobbyParamsResponse calls back here for the list way. True means the join is under way; its
// outcome comes through the delegates.
bool KestruneNetwork::joinLobby(uint64_t lobbyId, bool byLobbyData) {
    resetTimes();
    accept_new_players_ = true;
    if ((state_ != IDLE && state_ != DOWNLOADING_GAME_LIST) || !entity_) return false;
    // Peers and lobby of the former session go before a new one is entered. leaveLobby accepts the
    // same states as the check above, so it is not refused for the state here.
    if (!connected_systems_.empty()) entity_->unconnectAllPeers();
    if (joined_lobby_.lobby_id_ != 0) leaveLobby();
    if (!entity_->isNetworkingStarted()) entity_->startNetworking(0);
    if (!byLobbyData) {
        for (const GServerListEntry& entry : joinable_lobbies_) {
            if (entry.lobby_id_ == lobbyId && entity_->joinLobby(lobbyId)) {
                state_ = JOINING_LOBBY;
                return true;
            }
        }
        state_ = IDLE;
        return false;
    }
    if (pending_join_ != 0) return false;
    // Joins by lobby data come from outside (invitations, the command line): the list they add to stays bounded.
    if (std::find(lobby_ids_.begin(), lobby_ids_.end(), lobbyId) == lobby_ids_.end()) {
        if (lobby_ids_.size() >= kMaxLobbyIds) lobby_ids_.erase(lobby_ids_.begin());
        lobby_ids_.push_back(lobbyId);
    }
    // From here the join waits on the reply; pending_join_ blocks a second join by data until
    // then. When the request cannot even be made, no marker is set and the caller learns it from
    // the result.
    if (entity_->getLobbyParams(lobbyId)) {
        pending_join_ = 1;
        return true;
    }
    state_ = IDLE;
    return false;
}

void KestruneNetwork::onLobbyJoinResponse(uint64_t lobbyId, bool success) {
    state_ = IDLE;
    if (!success) {
        onLobbyJoinFailedDelegate().invoke(nullptr);
        return;
    }
    // The entry is copied, so joined_lobby_ stays usable when a later search removes the lobby
    // from the list.
    for (const GServerListEntry& entry : joinable_lobbies_) {
        if (entry.lobby_id_ == lobbyId) {
            joined_lobby_ = entry;
            onLobbyJoinedDelegate().invoke(nullptr);
            return;
        }
    }
    // The join succeeded, but the entry has left the list meanwhile. Without it the level, class
    // and laps are unknown, so the lobby is left again and the join reported as failed.
    if (entity_) entity_->leaveLobby(lobbyId);
    onLobbyJoinFailedDelegate().invoke(nullptr);
}

bool KestruneNetwork::createAndJoinLobby(const std::string& name, uint32_t levelId, uint32_t classLevel,
                                         uint32_t laps) {
    if (state_ != IDLE && state_ != DOWNLOADING_GAME_LIST) return false;
    // Checked before the present lobby is left, so a bad level costs the player nothing.
    if (levelId >= level_count_) {
        LOG_ERROR(Log::NO_NAME, "a lobby on level " + std::to_string(levelId) + " cannot be made: there are " +
                                    std::to_string(level_count_) + " levels");
        return false;
    }
    if (joined_lobby_.lobby_id_ != 0) leaveLobby();
    // Lobby data are text throughout; fillEntry turns the numbers back. The "state" of "lobby" is
    // what joinBestMatch looks for, and "game_version" is what searches filter by, so a lobby
    // without it would not match them.
    const LobbyParams data = {
        {"name", name},
        {"num_laps", std::to_string(laps)},
        {"game_name", name},
        {"level_id", std::to_string(levelId)},
        {"class_level", std::to_string(classLevel)},
        {"use_ai", "1"},
        {"TP0", "0"},
        {"TP1", "0"},
        {"TP2", "0"},
        {"TP3", "0"},
        {"TN0", ""},
        {"TN1", ""},
        {"TN2", ""},
        {"TN3", ""},
        {"UTID0", ""},
        {"UTID1", ""},
        {"UTID2", ""},
        {"UTID3", ""},
        {"game_version", kGameVersion},
        {"state", "lobby"},
    };
    if (entity_ && entity_->hasLobbyBackend()) {
        entity_->createLobby(data, 8);
        state_ = CREATING_LOBBY;
        return true;
    }
    // Offline: a lobby of this computer alone.
    onLobbyCreateResponse(1, true, data);
    // With no backend to answer, both answers are given here, and their order matters: the first
    // puts the entry into the list and sets JOINING_LOBBY, the second finds that entry, makes it
    // the joined lobby and returns the state to IDLE.
    onLobbyJoinResponse(1, true);
    return true;
}

void KestruneNetwork::onLobbyCreateResponse(uint64_t lobbyId, bool success, const LobbyParams& params) {
    if (!success) {
        state_ = IDLE;
        onLobbyCreateFailedDelegate().invoke(nullptr);
        return;
    }
    GServerListEntry entry;
    fillEntry(entry, lobbyId, params);
    entry.list_position_ = 0;
    // A lobby made again under an id already listed (this computer's own offline lobby is always 1) takes the
    // place of the old entry, so joining it finds the new level and class, not the old ones.
    for (auto old = joinable_lobbies_.begin(); old != joinable_lobbies_.end();)
        old = old->lobby_id_ == lobbyId ? joinable_lobbies_.erase(old) : std::next(old);
    // The insert yields a plain iterator rather than a pair, so entries of equal position stand
    // side by side: the new lobby at position 0 does not push out a listed one at 0.
    auto it = joinable_lobbies_.insert(entry);
    if (entity_) entity_->joinLobby(lobbyId);
    state_ = JOINING_LOBBY;
    // The delegate's text argument carries the address of the list's own entry. A listener has to
    // cast it back to GServerListEntry and must not keep it, since the entry can be erased by the
    // next search.
    onLobbyCreatedDelegate().invoke(reinterpret_cast<const char*>(&*it));
}

bool KestruneNetwork::leaveLobby() {
    // Refused while a join, a creation or a game is in progress. Callers that end a game therefore
    // have to set IDLE first, as onBackToMainMenu does.
    if ((state_ != IDLE && state_ != DOWNLOADING_GAME_LIST) || joined_lobby_.lobby_id_ == 0) return false;
    if (entity_) entity_->leaveLobby(joined_lobby_.lobby_id_);
    // An id of 0 is what marks "in no lobby"; the other fields keep their last values. The
    // entity's call above needs the id, so it is cleared after it.
    joined_lobby_.lobby_id_ = 0;
    resetTimes();
    auto& players = local_system_.players;
    // AI racers were added for the lobby being left and would otherwise be announced in the next
    // one. The human players on this computer stay.
    players.erase(std::remove_if(players.begin(), players.end(),
                                 [](const ref_ptr<GamePlayerDescription>& d) {
                                     return d && d->controller_type == GamePlayerDescription::CT_AI;
                                 }),
                  players.end());
    return true;
}

bool KestruneNetwork::joinBestMatch() {
    if ((state_ != IDLE && state_ != DOWNLOADING_GAME_LIST) || pending_join_ != 0 || !entity_) return false;
    if (joined_lobby_.lobby_id_ != 0) leaveLobby();
    entity_->unconnectAllPeers();
    // Set before the state is looked at, so that a search already running serves the quick match
    // as well: its answer is taken for the match, and no second search is sent.
    pending_join_ = 2;
    if (state_ == IDLE) {
        entity_->searchOpenLobbies({{"game_version", kGameVersion}});
        state_ = DOWNLOADING_GAME_LIST;
    }
    return true;
}

void KestruneNetwork::onLobbyAskForJoin(uint64_t lobbyId) {
    if (state_ != IDLE) return;
    onLobbyAskForJoinDelegate().invoke(nullptr);
    if (joined_lobby_.lobby_id_ != 0) leaveLobby();
    // By lobby data, because an invitation can name a lobby that no search has listed.
    joinLobby(lobbyId, true);
}

void KestruneNetwork::onStartGame(bool local) {
    // While this state holds, leaveLobby, joinLobby and the making of a lobby are refused. A local
    // game stops after the reset below: it changes no lobby data and sends nothing.
    state_ = STARTING_GAME;
    resetTimes();
    if (local || !entity_) return;
    if (joined_lobby_.lobby_id_ != 0) {
        entity_->setLobbyParam(joined_lobby_.lobby_id_, "state", "ingame");
        joined_lobby_.in_game_ = true;
    }
    if (!entity_->isNetworkingStarted()) entity_->startNetworking(0);
    // Closes the session: onPlayerJoin answers with this flag, so newcomers are turned away until
    // onBackToMainMenu, joinLobby or setAcceptNewPlayers opens it again.
    accept_new_players_ = false;
    entity_->sendMessage(StartGameMessage(0), 0, false, 0, 0);
}

void KestruneNetwork::onBackToMainMenu(bool leave) {
    resetTimes();
    if (leave) {
        // Must come before leaveLobby, which refuses to act in STARTING_GAME and would leave the
        // player in the lobby.
        state_ = IDLE;
        leaveLobby();
        return;
    }
    if (joined_lobby_.lobby_id_ != 0 && entity_) {
        entity_->setLobbyParam(joined_lobby_.lobby_id_, "state", "lobby");
        joined_lobby_.in_game_ = false;
    }
    if (entity_ && !entity_->isNetworkingStarted()) entity_->startNetworking(0);
    accept_new_players_ = true;
    state_ = IDLE;
}

void KestruneNetwork::setUseAIToLobby(bool useAi) {
    if (joined_lobby_.lobby_id_ == 0 || !entity_) return;
    entity_->setLobbyMemberParam(joined_lobby_.lobby_id_, "use_ai", useAi ? "1" : "0");
    joined_lobby_.use_ai_ = useAi;
}

bool KestruneNetwork::setLevelOfJoinedLobby(uint32_t level) {
    if (joined_lobby_.lobby_id_ == 0 || !entity_) return false;
    if (level >= level_count_) {
        LOG_ERROR(Log::NO_NAME, "the lobby cannot move to level " + std::to_string(level) + ": there are " +
                                    std::to_string(level_count_) + " levels");
        return false;
    }
    // Changes the lobby's data alone. joined_lobby_ takes the new level when the data come back
    // through onLobbyParamsResponse.
    return entity_->setLobbyParam(joined_lobby_.lobby_id_, "level_id", std::to_string(level));
}

void KestruneNetwork::updateJoinedLobbyParams() {
    if (joined_lobby_.lobby_id_ != 0 && entity_) entity_->getLobbyParams(joined_lobby_.lobby_id_);
}

unsigned KestruneNetwork::getNumLobbyMembers() const {
    return joined_lobby_.lobby_id_ && entity_ ? entity_->getNumLobbyMembers(joined_lobby_.lobby_id_) : 0;
}

bool KestruneNetwork::isLocalRaceHost() const { return entity_ && entity_->isHost(0); }

// Systems and players.

int KestruneNetwork::getNumNetworkPlayersInState(int32_t onlineState) const {
    // Counts players of other computers; the local ones are held in local_system_ and are not part
    // of this sum.
    int n = 0;
    for (const GConnectedSystem& system : connected_systems_)
        for (const ref_ptr<GamePlayerDescription>& d : system.players)
            if (d && d->online_state == onlineState) ++n;
    return n;
}

void KestruneNetwork::setAcceptNewPlayers(bool accept) {
    if (entity_ && !entity_->isNetworkingStarted()) entity_->startNetworking(0);
    accept_new_players_ = accept;
}

void KestruneNetwork::sendBroadcast(uint32_t kind, uint64_t target) {
    if (entity_)
        entity_->sendMessage(PlayerBroadcastMessage(int32_t(kind), local_system_.players), 0, false, target, 0);
}

void KestruneNetwork::broadcastLocalPlayerInfo(uint32_t kind, uint64_t target) { sendBroadcast(kind, target); }

void KestruneNetwork::setPlayerDescData(const std::vector<ref_ptr<GamePlayerDescription>>& descriptions) {
    if (!entity_ || !entity_->getLocalConnection()) return;
    local_system_.players.clear();
    for (const ref_ptr<GamePlayerDescription>& d : descriptions) {
        // Network players belong to other computers, which announce them themselves.
        if (!d || d->controller_type == GamePlayerDescription::CT_NETWORK) continue;
        // Peers compare this guid with the sender and refuse the whole broadcast when they differ.
        // The descriptions are shared, not copied, so the caller's objects get the new id too.
        d->player_id.guid_ = entity_->getLocalConnectionGUID();
        // The index counts accepted players, not places in the argument: for a human, a network
        // player and an AI, the human gets 0 and the AI gets 1.
        d->player_id.index_ = uint32_t(local_system_.players.size());
        local_system_.players.push_back(d);
    }
    sendBroadcast(4, 0);
}

void KestruneNetwork::updatePlayerDescData(const std::vector<ref_ptr<GamePlayer>>& players) {
    if (!entity_ || !entity_->getLocalConnection()) return;
    local_system_.players.clear();
    for (const ref_ptr<GamePlayer>& player : players) {
        if (!player || player->getPlayerDesc().controller_type == GamePlayerDescription::CT_NETWORK) continue;
        // Unlike setPlayerDescData this takes a copy, so later changes to a racer's description
        // reach the peers with the next update. The ids are kept as the racers have them.
        local_system_.players.push_back(new GamePlayerDescription(player->getPlayerDesc()));
    }
    sendBroadcast(5, 0);
}

void KestruneNetwork::disconnectFromAllSystemNotInState(int32_t onlineState) {
    if (!entity_) return;
    // The guids are gathered first because cutting a peer can lead to onPlayerDisconnected, which
    // erases from connected_systems_ and would break a loop over it.
    std::vector<uint64_t> dropped;
    for (const GConnectedSystem& system : connected_systems_) {
        // The first player's state decides for the whole computer. A system that has not described
        // any player yet counts as not in the state and is dropped too.
        if (system.players.empty() || !system.players.front() || system.players.front()->online_state != onlineState)
            dropped.push_back(system.connection->getGUID());
    }
    for (uint64_t guid : dropped) {
        entity_->sendMessage(DropSystemMessage(guid), 0, false, 0, 0);
        entity_->unconnectFromPeer(guid);
    }
}

bool KestruneNetwork::onPlayerJoin(uint64_t peer) {
    (void)peer;
    return accept_new_players_;
}

void KestruneNetwork::onPlayerConnected(uint64_t peer) {
    ref_ptr<NetworkConnection> connection = entity_ ? entity_->getConnectionFromGUID(peer) : nullptr;
    if (!connection) return;
    GConnectedSystem system;
    system.connection = connection;
    // Starts the waiting time that dropSilentSystems measures: a peer that sends nothing from now
    // on is dropped after kSilentMemberSeconds.
    system.connected_time = TimeStamp{now()};
    connected_systems_.push_back(system);
    onPlayerListChangedDelegate().invoke(nullptr);
    entity_->requestAvatar(peer);
    sendBroadcast(6, 0);
    if (!isUnset(enter_game_time_) && mayProposeEnterGameTime()) {
        // The newcomer learns the time even within the send interval of the last one.
        const TimeStamp held = enter_game_time_;
        enter_game_time_ = TimeStamp{kUnsetTime};
        sendEnterGameTime(held);
    }
}

void KestruneNetwork::onPlayerDisconnected(uint64_t peer) {
    for (auto it = connected_systems_.begin(); it != connected_systems_.end();) {
        if (it->connection && it->connection->getGUID() == peer) {
            // Others may still hold these shared descriptions after the system is erased, so they
            // are marked as having left first; otherwise such a holder would go on seeing an
            // online player.
            for (ref_ptr<GamePlayerDescription>& d : it->players)
                if (d) d->online_state = GamePlayerDescription::OS_LEFT_GAME;
            it = connected_systems_.erase(it);
        } else {
            ++it;
        }
    }
    onPlayerListChangedDelegate().invoke(nullptr);
}

void KestruneNetwork::onNetworkMessage(NetworkMessage* message) {
    if (!message) return;
    const uint64_t sender = message->getSenderPeer();
    // Any computer can reach the host's port; only those that joined the session speak in it.
    if (!isConnectedSystem(sender)) {
        NetworkEntity::refuse(sender, "outside the session " + std::to_string(message->getTypeId()),
                              "a game message of type " + std::to_string(message->getTypeId()) + " from system " +
                                  std::to_string(sender) + ", which is not in the session, is refused");
        return;
    }
    // Any message from a system in the session, of whatever type, takes it off the list of silent
    // ones.
    for (GConnectedSystem& system : connected_systems_)
        if (system.connection && system.connection->getGUID() == sender) system.last_message_time = TimeStamp{now()};
    // The number picks the handler, and most handlers then check the real class with dynamic_cast,
    // so a message whose number and class disagree is ignored there.
    switch (message->getTypeId()) {
    case 38: onPlayerDescriptions(message); break;
    case 41: onRaceStartTimeMessage(message); break;
    case 47:
        if (isConnectedSystem(sender)) onRemotePlayerEntersGame().invoke(nullptr);
        break;
    case 48: onEnterGameTimeMessage(message); break;
    case 49: onDropMessage(message); break;
    case 53: onRaceStartTimeRequest(message); break;
    case 58: onTeamUpdate(message); break;
    default: break;
    }
}

void KestruneNetwork::onPlayerDescriptions(NetworkMessage* message) {
    auto* broadcast = dynamic_cast<PlayerBroadcastMessage*>(message);
    if (!broadcast) return;
    const uint64_t sender = message->getSenderPeer();
    auto system = std::find_if(connected_systems_.begin(), connected_systems_.end(), [&](const GConnectedSystem& s) {
        return s.connection && s.connection->getGUID() == sender;
    });
    if (system == connected_systems_.end()) {
        NetworkEntity::refuse(
            sender, "descriptions unconnected",
            "player descriptions from peer " + std::to_string(sender) + ", which is not connected, are ignored");
        return;
    }
    const auto& received = broadcast->getDescriptions();
    // Every description must name its sender as owner and hold a class and a team a lobby has.
    for (const ref_ptr<GamePlayerDescription>& d : received) {
        const bool classOk = d->player_class >= GamePlayerDescription::PC_DRIVER &&
                             d->player_class <= GamePlayerDescription::PC_SPECTATOR;
        // One bad description refuses the broadcast as a whole. This loop runs before anything is
        // stored, so the descriptions held from earlier stay unchanged, though they are marked
        // invalid until a good broadcast arrives.
        if (d->player_id.guid_ != sender || !classOk || d->team_id > 3) {
            NetworkEntity::refuse(sender, "descriptions lying",
                                  "player descriptions from peer " + std::to_string(sender) +
                                      " name another owner, class or team; not taken");
            system->player_data_valid = false;
            return;
        }
    }
    // Extra descriptions are cut off and new places start as null. Existing ones are overwritten
    // in place, so others that hold them see the new data. With 2 held and 3 received, two are
    // updated and the third is created.
    system->players.resize(received.size());
    for (size_t i = 0; i < received.size(); ++i) {
        ref_ptr<GamePlayerDescription>& held = system->players[i];
        // Held as the peer describes its own players (human or AI): the lobby lists and readies them by
        // that, and the game makes them network players when it adds them as racers.
        if (held) {
            *held = *received[i];
        } else {
            held = new GamePlayerDescription(*received[i]);
        }
        // Set after the copy, so that the avatar kept for this system stands whatever the received
        // description held.
        held->held_ref = system->avatar;
    }
    system->player_data_valid = true;
    onPlayerListChangedDelegate().invoke(nullptr);
    // Now that this system has players, synchronizeGameTimers no longer skips it. Without force,
    // the systems whose offset is already measured are left alone.
    synchronizeGameTimers(false);
}

// One computer sets the shared times: the lobby's owner, or this one when there is no lobby. The
// race start follows the same rule.
bool KestruneNetwork::mayProposeEnterGameTime() const {
    const uint64_t owner = lobbyOwner();
    return owner == 0 || !entity_ || owner == entity_->getLocalPeer();
}

void KestruneNetwork::sendEnterGameTime(TimeStamp time) {
    // A member's own proposal would be refused by the owner, and the member would leave the lobby alone.
    if (!mayProposeEnterGameTime()) return;
    // The earliest proposal wins: with 120 held, 125 is dropped and 118 taken. An equal time
    // passes, which allows sending it again. Written as a negation so that a time that is not a
    // number is refused as well.
    if (!(time.seconds <= enter_game_time_.seconds)) return;
    if (time.seconds != enter_game_time_.seconds) logSharedTime("enter-game time", time.seconds);
    enter_game_time_ = time;
    if (!entity_) return;
    // Sent both ways for receivers with and without a measured offset. For a time of 130 at 100
    // now, the payload is 130 and 30.
    const TimeAbsoluteRelative payload{time.seconds, time.seconds - now()};
    // When the entity reports the message as not sent, for instance because of the interval, the
    // flag makes onNetworkFrame try again on each frame until it goes out.
    enter_game_time_unsent_ = !entity_->sendMessage(EnterGameTimeMessage(payload), 330, false, 0, 0);
}

void KestruneNetwork::dropSilentSystems() {
    if (!entity_) return;
    const double present = now();
    std::vector<uint64_t> silent;
    // A last message time of 0 means nothing has been received, so a system that spoke once is not
    // dropped here however quiet it becomes. The guids are collected first, since dropping a peer
    // can change connected_systems_.
    for (const GConnectedSystem& system : connected_systems_)
        if (system.connection && system.last_message_time.seconds == 0.0 &&
            present - system.connected_time.seconds > kSilentMemberSeconds)
            silent.push_back(system.connection->getGUID());
    for (uint64_t guid : silent) {
        LOG_WARNING(Log::NO_NAME, "system " + std::to_string(guid) + " sent nothing within " +
                                      std::to_string(static_cast<int>(kSilentMemberSeconds)) +
                                      " s of connecting; it is dropped");
        entity_->unconnectFromPeer(guid);
        // Its connection goes too, and with it its place in the lobby.
        if (NetworkBackendInterface* backend = entity_->getNetworkBackend()) backend->closeConnection(guid);
    }
}

void KestruneNetwork::onNetworkFrame() {
    dropSilentSystems();
    repeatRaceStartTime();
    if (!enter_game_time_unsent_ || !entity_ || isUnset(enter_game_time_)) return;
    // The relative part is worked out afresh for each attempt. A time of 130 first tried at 100
    // gives 30, but at 102 it must give 28, or a receiver without an offset would be 2 s late.
    const TimeAbsoluteRelative payload{enter_game_time_.seconds, enter_game_time_.seconds - now()};
    enter_game_time_unsent_ = !entity_->sendMessage(EnterGameTimeMessage(payload), 330, false, 0, 0);
}

void KestruneNetwork::sendRaceStartTime(TimeStamp time) {
    // As with the enter-game time, the owner takes the race's start from nobody else.
    if (!mayProposeEnterGameTime()) return;
    if (!(time.seconds <= race_start_time_.seconds)) return;
    if (time.seconds != race_start_time_.seconds) logSharedTime("race start time", time.seconds);
    race_start_time_ = time;
    if (entity_) entity_->sendMessage(RaceStartTimeMessage(time), 0, false, 0, 0);
}

// Runs on each frame and leaves the spacing to the interval given to sendMessage. The repeats let
// a member that missed or refused the first message take the time later; one that has it
// recognises the equal value and does nothing.
void KestruneNetwork::repeatRaceStartTime() {
    if (!entity_ || isUnset(race_start_time_) || connected_systems_.empty() || !mayProposeEnterGameTime()) return;
    // Until the start: one sent then still arrives within the member's window, which reaches a little past it.
    if (now() >= race_start_time_.seconds) return;
    // Its own slot, so that the interval leaves the reliable sends alone.
    entity_->sendMessage(RaceStartTimeRepeat(race_start_time_), kRaceStartRepeatMs, false, 0, 1);
}

void KestruneNetwork::requestRaceStartTime() {
    // Remembered because the answer may name a start that has already passed, which
    // onRaceStartTimeMessage refuses unless it was asked for. The question goes out without a
    // single target, and answers from anyone but the owner are ignored there.
    race_start_requested_ = true;
    if (entity_) entity_->sendMessage(RaceStartTimeRequestMessage(0u), 0, false, 0, 0);
}

void KestruneNetwork::synchronizeGameTimers(bool force) {
    if (!entity_) return;
    for (const GConnectedSystem& system : connected_systems_) {
        if (system.players.empty() || !system.connection) continue;
        // An offset of 0 means not yet measured; a measured one is kept unless the caller forces a
        // new exchange.
        if (!force && system.connection->getGameTimerOffset().seconds != 0.0) continue;
        entity_->synchronizeTimeWithPeer(system.connection->getGUID(), false);
    }
}

void KestruneNetwork::onEnterGameTimeMessage(NetworkMessage* message) {
    auto* m = dynamic_cast<EnterGameTimeMessage*>(message);
    const uint64_t sender = message->getSenderPeer();
    if (!m || !entity_ || !isConnectedSystem(sender)) return;
    ref_ptr<NetworkConnection> connection = entity_->getConnectionFromGUID(sender);
    if (!connection) return;
    if (sender != lobbyOwner()) {
        LOG_WARNING(Log::NO_NAME, "an enter-game time from peer " + std::to_string(sender) +
                                      ", which does not own the lobby, is ignored");
        return;
    }
    const double offset = connection->getGameTimerOffset().seconds;
    // The two sides' offsets are about opposite once both are measured, as 400 here and -400
    // there. Equal ones therefore do not count as measured, and the relative time is used instead.
    const bool established = offset != 0.0 && offset != connection->getPeerGameTimerOffset().seconds;
    const double present = now();
    // With an offset of 400 and an absolute time of 530, the local time is 130. Without one, a
    // relative time of 30 received at 100 gives 130 too, late by the time the message travelled.
    const double local = established ? m->getPayload().absolute - offset : present + m->getPayload().relative;
    const double error = established ? offsetError(*connection) : 0.0;
    // The window is widened at both ends by the possible error of the offset, so that a good time
    // near an edge is not refused for a rough measurement. The negated form also refuses a value
    // that is not a number.
    if (!(local >= present + kEarliestProposal - error && local <= present + kLatestEnterGameTime + error)) {
        LOG_WARNING(Log::NO_NAME, "an enter-game time " + std::to_string(local - present) +
                                      " s from now, sent by peer " + std::to_string(sender) + ", is refused");
        return;
    }
    if (local == enter_game_time_.seconds) return;
    if (local < enter_game_time_.seconds) {
        enter_game_time_ = TimeStamp{local};
        logSharedTime("enter-game time", local + offset);
    } else if (established) {
        sendEnterGameTime(enter_game_time_);
    }
}

void KestruneNetwork::onRaceStartTimeMessage(NetworkMessage* message) {
    auto* m = dynamic_cast<RaceStartTimeMessage*>(message);
    const uint64_t sender = message->getSenderPeer();
    if (!m || !entity_ || !isConnectedSystem(sender)) return;
    // A peer without a race start time answers with the unset value, which is never earlier.
    if (isUnset(m->getPayload())) return;
    ref_ptr<NetworkConnection> connection = entity_->getConnectionFromGUID(sender);
    if (!connection) return;
    if (sender != lobbyOwner()) {
        LOG_WARNING(Log::NO_NAME, "a race start time from peer " + std::to_string(sender) +
                                      ", which does not own the lobby, is ignored");
        return;
    }
    const double present = now();
    // Turns the owner's timer into this computer's: 565 there with an offset of 400 is 165 here.
    // There is no relative part to fall back on, so with an unmeasured offset the value is taken
    // as it is and the window below has to judge it.
    const double local = m->getPayload().seconds - connection->getGameTimerOffset().seconds;
    // The time already held, once more (the owner repeats it): nothing to take, nothing to refuse.
    if (local == race_start_time_.seconds) {
        race_start_requested_ = false;
        return;
    }
    const double error = offsetError(*connection);
    // A time that was asked for may lie any distance in the past, since the race can have begun
    // before the question. One that was not asked for must be near or ahead of the present.
    const double earliest =
        race_start_requested_ ? -std::numeric_limits<double>::max() : present + kEarliestProposal - error;
    if (!(local >= earliest && local <= present + kLatestRaceStartTime + error)) {
        LOG_WARNING(Log::NO_NAME, "a race start time " + std::to_string(local - present) +
                                      " s from now, sent by peer " + std::to_string(sender) + " (timer offset " +
                                      std::to_string(connection->getGameTimerOffset().seconds) + " s), is refused");
        return;
    }
    if (local < race_start_time_.seconds) {
        race_start_time_ = TimeStamp{local};
        logSharedTime("race start time", local + connection->getGameTimerOffset().seconds);
    }
    // The question counts as answered even when the time was not earlier than the one held. A
    // refused time returns above and leaves it open, so a later answer can still be taken.
    race_start_requested_ = false;
}

void KestruneNetwork::onRaceStartTimeRequest(NetworkMessage* message) {
    const uint64_t sender = message->getSenderPeer();
    if (!entity_ || !isConnectedSystem(sender)) return;
    // Sent to the asker alone, and also when no time is set; the receiver recognises the unset
    // value and passes over it.
    entity_->sendMessage(RaceStartTimeMessage(race_start_time_), 0, false, sender, 0);
}

void KestruneNetwork::onDropMessage(NetworkMessage* message) {
    auto* m = dynamic_cast<DropSystemMessage*>(message);
    const uint64_t sender = message->getSenderPeer();
    if (!m || !entity_ || !isConnectedSystem(sender)) return;
    // Only the lobby's owner decides who stays.
    if (sender != lobbyOwner()) {
        LOG_WARNING(Log::NO_NAME, "peer " + std::to_string(sender) +
                                      ", which does not own the lobby, cannot drop "
                                      "a system; ignored");
        return;
    }
    const uint64_t dropped = m->getPayload();
    // The named computer leaves the lobby and its peers before its listeners hear of it, so they
    // find the session already closed. The others merely cut their own connection to it.
    if (dropped == entity_->getLocalConnectionGUID()) {
        leaveLobby();
        entity_->unconnectAllPeers();
        onGotDisconnected().invoke(nullptr);
    } else {
        entity_->unconnectFromPeer(dropped);
    }
}

void KestruneNetwork::onTeamUpdate(NetworkMessage* message) {
    auto* m = dynamic_cast<TeamUpdateMessage*>(message);
    const uint64_t sender = message->getSenderPeer();
    if (!m || !isConnectedSystem(sender)) return;
    const uint64_t a = m->getPayload().lower_guid;
    const uint64_t b = m->getPayload().higher_guid;
    // Only one of the two team members may ask for the team's refresh.
    if (sender != a && sender != b) return;
    for (const GConnectedSystem& system : connected_systems_) {
        for (const ref_ptr<GamePlayerDescription>& d : system.players) {
            if (!d) continue;
            // Nothing is fetched when the sender's partner is itself a connected player. For the
            // pair 5 and 9 with 9 sending, a connected player 5 ends the call here.
            if ((d->player_id.guid_ == a && sender == b) || (d->player_id.guid_ == b && sender == a)) return;
        }
    }
    // A team mate could ask again and again; the web service is asked afresh at most once an interval.
    const double t = now();
    for (auto& [pair, last] : team_refreshes_) {
        if (pair != std::make_pair(a, b)) continue;
        if (t - last < kTeamRefreshSeconds) {
            LOG_INFO(Log::NO_NAME, "a team refresh asked again within the interval is left out");
            return;
        }
        // Stamped when the request is made, so further ones within the interval are left out. A
        // request that was left out does not move the stamp, so repeated asking cannot postpone
        // the next refresh.
        last = t;
        if (KestruneTeamplay* teamplay = KestruneTeamplay::getInstance()) teamplay->getTeamData(a, b, true);
        return;
    }
    // Keeps the memory bounded at 16 pairs. The front is the pair that was added first; a refresh
    // does not move a pair back, so this can differ from the one refreshed longest ago.
    if (team_refreshes_.size() >= 16) team_refreshes_.erase(team_refreshes_.begin());
    team_refreshes_.emplace_back(std::make_pair(a, b), t);
    if (KestruneTeamplay* teamplay = KestruneTeamplay::getInstance()) teamplay->getTeamData(a, b, true);
}

// Console commands and the network overlay.

namespace {

// Linking and unlinking share these names; a command linked under another spelling would not be
// found again when the layer goes.
const char* kPrintCommand = "print connections";
const char* kDisconnectCommand = "disconnect player";
const RGBA_float kConsoleGreen{0.0f, 1.0f, 0.0f, 1.0f};

}  // namespace

void KestruneNetwork::linkConsoleCommands(bool link) {
    // The console's commands act on the layer's instance only.
    TextConsole* console = TextConsole::getInstance();
    if (!console) return;
    if (link) {
        // A second layer links nothing, so each command has a single target.
        if (this_ != this) return;
        console->linkCommandToAction(kPrintCommand, "", "prints out every connected system",
                                     Delegate(this, &KestruneNetwork::consolePrintAllConnectedSystem), true);
        console->linkCommandToAction(kDisconnectCommand, "",
                                     "[arg player name] disconnects a specific player from the current session",
                                     Delegate(this, &KestruneNetwork::consoleDisconnectFromPlayer), true);
        return;
    }
    // The console outlives the layer: its commands must not call a layer that is gone.
    for (const char* name : {kPrintCommand, kDisconnectCommand}) {
        std::string arguments;
        ConsoleCommand* command = console->getCommandByName(name, arguments);
        // The console looks up a whole input line and may return a command of another name, hence
        // the comparison. Removing by this pointer leaves actions bound to other objects in place.
        if (command && command->name == name) command->action.remove(this);
    }
}

void KestruneNetwork::consolePrintAllConnectedSystem(const char* arguments, const char* unused) {
    (void)arguments;
    (void)unused;
    TextConsole* console = TextConsole::getInstance();
    if (!console) return;
    if (connected_systems_.empty()) {
        console->writeLine("no connections", kConsoleGreen, false, true);
        return;
    }
    for (const GConnectedSystem& system : connected_systems_) {
        console->writeLine("system " + std::to_string(system.connection->getGUID()), kConsoleGreen, false, true);
        for (const ref_ptr<GamePlayerDescription>& d : system.players)
            if (d) console->writeLine("  player " + d->player_name, kConsoleGreen, false, true);
    }
}

void KestruneNetwork::consoleDisconnectFromPlayer(const char* arguments, const char* unused) {
    (void)unused;
    TextConsole* console = TextConsole::getInstance();
    if (!console) return;
    // Copied into a string of its own: it is still needed for the message after the peer, and with
    // it perhaps the description, is gone.
    const std::string name = arguments ? arguments : "";
    if (name.empty()) {
        console->writeLine("player name missing from arguments", kConsoleGreen, false, false);
        return;
    }
    for (const GConnectedSystem& system : connected_systems_) {
        for (const ref_ptr<GamePlayerDescription>& d : system.players) {
            // Names must match exactly, and the first match ends the search. The whole computer is
            // disconnected, so other players on it, such as its AI racers, go too.
            if (!d || d->player_name != name) continue;
            const uint64_t guid = system.connection->getGUID();
            // Told first, so the dropped computer hears it before the connection closes.
            if (entity_) {
                entity_->sendMessage(DropSystemMessage(guid), 0, false, 0, 0);
                entity_->unconnectFromPeer(guid);
            }
            console->writeLine("kicked player from session " + name, kConsoleGreen, false, false);
            // The loops must not continue after the disconnection, which can erase the system they
            // are standing on.
            return;
        }
    }
    console->writeLine("player not found " + name, kConsoleGreen, false, false);
}

std::vector<std::string> KestruneNetwork::getDebugPrintLines() const {
    const uint64_t local = entity_ ? entity_->getLocalConnectionGUID() : 0;
    std::vector<std::string> lines;
    // Shows the low 32 bits of the guid as a signed number: 4294967301 is printed as 5 and
    // 4294967295 as -1. Peers' guids below are printed in full, so the two forms cannot be
    // compared directly.
    lines.push_back("network state, my guid " + std::to_string(int32_t(uint32_t(local))) + " num connected systems " +
                    std::to_string(connected_systems_.size()));
    for (const GConnectedSystem& system : connected_systems_) {
        const double offset = system.connection->getGameTimerOffset().seconds;
        const double peer = system.connection->getPeerGameTimerOffset().seconds;
        // The offsets are cut to whole seconds and their sum is given in milliseconds, as it would
        // be 0 for two perfect measurements. With 400.25 and -400.125 the line shows 400, -400 and
        // a difference of 125.
        lines.push_back("  system " + std::to_string(system.connection->getGUID()) + " players " +
                        std::to_string(system.players.size()) + " offset: " + std::to_string(int64_t(offset)) + " " +
                        std::to_string(int64_t(peer)) +
                        " diff(ms): " + std::to_string(int64_t((offset + peer) * 1000.0)));
        for (const ref_ptr<GamePlayerDescription>& d : system.players) {
            if (!d) continue;
            lines.push_back("  player ct: " + std::to_string(int32_t(d->controller_type)) + " os " +
                            std::to_string(d->online_state) + " ps " + std::to_string(d->playing_state) + " name " +
                            d->player_name);
        }
    }
    return lines;
}
