// The main menu's lobby flow: what the menu movie asks for each frame, the
// lobby's countdown into the race, and the network layer's events.
#include "Kernel/Log.h"
#include "Network/KestruneNetwork.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/Delegate.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/TextConsole.h"
#include "Tarvisk/events/KestruneTelemetry.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/MainMenuState.h"
#include "Tarvisk/hud/MenuHUD.h"

namespace {
// The order of this list is part of its contract: bindNetwork pairs entry k with its own handler
// k, so a delegate added, dropped or moved here needs the same change there. The pointers refer to
// members of the network object and are valid only as long as it is.
std::vector<Delegate*> networkDelegates(KestruneNetwork& n) {
    return {&n.onPlayerListChangedDelegate(),       &n.onGameListChangedDelegate(),   &n.onLobbyJoinedDelegate(),
            &n.onLobbyJoinFailedDelegate(),         &n.onLobbyCreateFailedDelegate(), &n.onQuickmatchNoGamesFound(),
            &n.onJoinedLobbyParamsUpdateDelegate(), &n.onRemotePlayerEntersGame(),    &n.onGotDisconnected(),
            &n.onLobbyAskForJoinDelegate(),         &n.onLobbyCreatedDelegate()};
}
}  // namespace

// Subscribes this state to the network by walking networkDelegates and the handler table side by
// side. Without a network nothing is bound and the menu runs on its own.
void MainMenuState::bindNetwork() {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (!network) return;
    using Handler = void (MainMenuState::*)(const char*, const char*);
    // Must have the same length and order as networkDelegates. The loop below is bounded by the
    // delegate list alone, and since the handlers share one signature, a swapped pair would still
    // compile and answer the wrong event.
    const Handler handlers[] = {&MainMenuState::onPlayerListChanged,
                                &MainMenuState::onGameListChanged,
                                &MainMenuState::onLobbyJoined,
                                &MainMenuState::onLobbyJoinFailed,
                                &MainMenuState::onLobbyCreateFailed,
                                &MainMenuState::onQuickmatchNoGamesFound,
                                &MainMenuState::onJoinedLobbyParamsUpdate,
                                &MainMenuState::onRemotePlayerEntersGame,
                                &MainMenuState::onGotDisconnected,
                                &MainMenuState::onLobbyAskForJoin,
                                &MainMenuState::onLobbyCreated};
    const std::vector<Delegate*> delegates = networkDelegates(*network);
    for (size_t k = 0; k < delegates.size(); ++k) delegates[k]->add(this, handlers[k]);
}

// Removal goes by object, not by handler, and uses the same list as bindNetwork, so whatever was
// bound there is released here.
void MainMenuState::unbindNetwork() {
    if (KestruneNetwork* network = KestruneNetwork::getInstance()) {
        for (Delegate* d : networkDelegates(*network)) d->remove(this);
    }
}

MenuLobbyEntry MainMenuState::menuEntryOfJoinedLobby() const {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    return network ? network->getJoinedLobbyData() : MenuLobbyEntry();
}

// State 2 is what processMenuRequests stores for the LOBBY_READY page and what updateLobby forces
// late in the countdown. Without a description the player counts as not ready.
bool MainMenuState::localReady() const { return local_description_ && local_description_->online_state == 2; }

// Turns the menu's event flags and page changes into network calls. The blocks run in a fixed
// order, so a leave request is carried out before a create request seen in the same call.
void MainMenuState::processMenuRequests() {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (!menu_hud_ || !network) return;
    // The join is attempted only when the flag is set, because && stops early; the error therefore
    // means a join was tried and refused.
    if (menu_hud_->getEventFlag(MenuHUD::EVT_JOIN_GAME) &&
        !network->joinLobby(menu_hud_->getCurrentLobby().lobby_id_, false)) {
        showError("unable to join match");
    }
    if (menu_hud_->getEventFlag(MenuHUD::EVT_LEAVE_LOBBY)) {
        menu_hud_->clearPlayerLists();
        ai_players_.clear();
        raced_ai_kept_ = false;
        // publishAiPlayers may have put AI players behind the local one in this data, so it is cut
        // back to the local player before the lobby is left.
        network->setPlayerDescData({local_description_});
        network->leaveLobby();
        if (NetworkEntity* entity = NetworkEntity::getInstance()) entity->unconnectAllPeers();
    }
    if (menu_hud_->getEventFlag(MenuHUD::EVT_CREATE_GAME)) {
        const KestruneSettings* settings = KestruneSettings::getInstance();
        const int laps = settings ? settings->getGameConfig().getInt("num_laps", 1) : 1;
        const std::string name = (settings ? settings->getLocalUsername() : std::string()) + "'s game";
        // updateLobby switches this off in the last part of a countdown, so hosting has to switch
        // it on again or the new lobby would stay closed. The quick match request below does the
        // same.
        network->setAcceptNewPlayers(true);
        LOG_INFO(Log::GAMEPLAY, "MainMenuState: hosting \"" + name + "\" on level " +
                                    std::to_string(menu_hud_->getSelectedLevelIndex()));
        if (!network->createAndJoinLobby(name, uint32_t(menu_hud_->getSelectedLevelIndex()),
                                         uint32_t(menu_hud_->getCreateGameOption()), uint32_t(laps))) {
            showError("unable to host game, please try again..");
        }
    }
    const int page = menu_hud_->getMenuState();
    // True on the change of page, not while the page stays the same. LOBBY_READY is a different
    // page, so going back from it to LOBBY counts as well and sends the changed ready state out.
    const bool becameLobby = page == MenuHUD::LOBBY && menu_hud_->getPreviousMenuState() != MenuHUD::LOBBY;
    // Opening the games list drops the current lobby and its peers, then requests the list at once
    // instead of waiting for the first refresh interval to pass.
    if (page == MenuHUD::GAMES_LIST && menu_hud_->getPreviousMenuState() != MenuHUD::GAMES_LIST) {
        network->leaveLobby();
        if (NetworkEntity* entity = NetworkEntity::getInstance()) entity->unconnectAllPeers();
        games_list_timer_ = 0.0f;
        network->downloadLobbyList("");
    }
    if (becameLobby) {
        if (TextConsole* console = TextConsole::getInstance()) console->clearChat();
    }
    const bool changed = menu_hud_->getEventFlag(MenuHUD::EVT_TEAM_CHANGED) ||
                         menu_hud_->getEventFlag(MenuHUD::EVT_ROLE_CHANGED) ||
                         menu_hud_->getEventFlag(MenuHUD::EVT_READY_TOGGLED) ||
                         menu_hud_->getEventFlag(MenuHUD::EVT_PLAYER_DATA_CHANGED);
    if (changed || becameLobby) {
        // LOBBY gives 1, LOBBY_READY gives 2 and any other page gives 0. It must be set before the
        // broadcast below, since the other players decide from this value whether everyone is
        // ready.
        local_description_->online_state = page == MenuHUD::LOBBY ? 1 : page == MenuHUD::LOBBY_READY ? 2 : 0;
        network->broadcastLocalPlayerInfo(1, 0);
        menu_hud_->updatePlayerData(local_description_);
        // The role fills the lowest place of the colour code and the team the rest: a driver of
        // team 1 gets 2 * 1 + 0 = 2, the other role of that team gets 3.
        const int roleCode = local_description_->player_class == GamePlayerDescription::PC_DRIVER ? 0 : 1;
        if (TextConsole* console = TextConsole::getInstance()) {
            console->setChatColor(chatColorForTeam(2 * int(local_description_->team_id) + roleCode));
        }
    }
    // The flag alone is not enough: the broadcast also waits for a frame that
    // isConflictBroadcastFrame accepts.
    if (menu_hud_->getEventFlag(MenuHUD::EVT_SLOT_CONFLICT) &&
        isConflictBroadcastFrame(engineAccess().getCurrentFrame()))
        network->broadcastLocalPlayerInfo(2, 0);
    if (page == MenuHUD::GAMES_LIST) {
        // Frame time is in milliseconds and the timer in seconds, so a 16 ms frame adds 0.016.
        games_list_timer_ += engineAccess().getCurrentFrameTime() * 0.001f;
        // A refresh by hand restarts the interval too, so the next automatic one comes a full
        // interval later. The updating mark set here is cleared by onGameListChanged.
        if (games_list_timer_ > kGamesListRefreshSeconds || menu_hud_->getEventFlag(MenuHUD::EVT_REFRESH_LIST)) {
            games_list_timer_ = 0.0f;
            network->downloadLobbyList("");
            menu_hud_->setGamesListUpdating(true);
        }
    }
    // Handled here only while the game connection is idle; updateStartSync reacts to the same flag
    // while a lobby is being entered.
    if (menu_hud_->getEventFlag(MenuHUD::EVT_CANCEL_WAITING) &&
        network->getGameConnectionState() == KestruneNetwork::IDLE) {
        network->leaveLobby();
        menu_hud_->leaveToHome();
    }
    if (menu_hud_->getEventFlag(MenuHUD::EVT_QUICK_MATCH)) {
        network->setAcceptNewPlayers(true);
        if (!network->joinBestMatch()) showError("searching best match failed");
    }
}

// Holds the player on the joining message until two stages are passed: every other member is
// connected, then every peer's timer is synchronized. Nothing is remembered between calls; each
// one counts again from the current connections.
void MainMenuState::updateStartSync() {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (!menu_hud_ || !network) return;
    if (menu_hud_->getEventFlag(MenuHUD::EVT_CANCEL_WAITING)) {
        menu_hud_->showHomeWithTeam();
        network->leaveLobby();
    }
    if (network->getJoinedLobbyData().lobby_id_ == 0) return;
    const auto& systems = network->getConnectedSystems();
    const size_t connected = systems.size();
    const size_t members = network->getNumLobbyMembers();
    // The member count includes the local player, so a lobby of 4 needs 3 connections. The test
    // for more than 0 keeps the unsigned subtraction from wrapping to a huge number, which no
    // connection count could reach.
    if (members > 0 && connected < members - 1) {
        menu_hud_->showJoiningMessage("Connecting Players... (" + std::to_string(connected) + "/" +
                                      std::to_string(members - 1) + ")");
        return;
    }
    NetworkEntity* entity = NetworkEntity::getInstance();
    size_t synced = 0;
    for (const auto& system : systems) {
        // A system skipped here still counts in connected but not in synced, so the lobby is not
        // entered until it has a connection.
        if (!system.connection || !entity) continue;
        const uint64_t peer = system.connection->getGUID();
        // Both directions are compared, our offset to the peer and the peer's offset to us.
        // Measuring just waits for a later call, MeasureAgain starts another measurement, and only
        // Synced adds to the count.
        switch (peerTimerSync(system.connection->getGameTimerOffset().seconds,
                              system.connection->getPeerGameTimerOffset().seconds)) {
        case PeerTimerSync::Measuring: break;
        case PeerTimerSync::MeasureAgain: entity->synchronizeTimeWithPeer(peer, true); break;
        case PeerTimerSync::Synced:
            entity->finalizeSyncWithPeer(peer);
            ++synced;
            break;
        }
    }
    // With no connected systems this is 0 == 0, so a lobby without other members is entered
    // directly.
    if (synced == connected) {
        menu_hud_->enterLobby(network->getJoinedLobbyData());
        network->updateJoinedLobbyParams();
    } else {
        menu_hud_->showJoiningMessage("Syncing Game Timers... (" + std::to_string(synced) + "/" +
                                      std::to_string(connected) + ")");
    }
}

// One step of the lobby's countdown: it agrees on the start time, prepares the players as the time
// runs down and starts the race. It does nothing outside the two lobby pages.
void MainMenuState::updateLobby() {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (!menu_hud_ || !network) return;
    const int page = menu_hud_->getMenuState();
    if (page != MenuHUD::LOBBY && page != MenuHUD::LOBBY_READY) return;
    if (network->getJoinedLobbyData().lobby_id_ == 0) {
        showError("current lobby not valid");
        network->leaveLobby();
        return;
    }
    // The lobby's race is already running, so a ready player skips the countdown. This is the one
    // place that passes true to startGame; the countdown and onRemotePlayerEntersGame pass false.
    if (network->getJoinedLobbyData().in_game_ && localReady()) {
        startGame(true);
        return;
    }
    const double now = engineAccess().getCurrentTimeReliable().seconds;
    double send = 0.0;
    // send holds a usable time only when the call returns true.
    if (enterGameTimeToSend(menu_hud_->isAnyPlayerReady(), menu_hud_->areAllPlayersReady(), now,
                            network->getEnterGameTime().seconds, send)) {
        network->sendEnterGameTime(TimeStamp{send});
    }
    // The enter time is read again here, not reused from above, so that a change made by the send
    // already counts in this call.
    const double remaining = network->getEnterGameTime().seconds - now;
    // While set, this flag stops the branch below from removing the AI players. It is dropped once
    // AI is switched off or a remote player is present, and the removal can then happen in the
    // same call.
    if (raced_ai_kept_ && (!use_ai_ || !menu_hud_->getRemotePlayers().empty())) raced_ai_kept_ = false;
    if (remaining < kShortCountdownSeconds) {
        // Whoever is not ready by now is made ready. The check keeps the broadcast to one, as
        // localReady holds from the next call on.
        if (!localReady()) {
            local_description_->online_state = 2;
            network->broadcastLocalPlayerInfo(3, 0);
        }
        network->setAcceptNewPlayers(false);
        // Built only while the list is empty, so the AI players are not replaced on every call of
        // the countdown.
        if (ai_players_.empty()) setupAiPlayers();
    } else if (!raced_ai_kept_) {
        removeAiPlayers();
    }
    menu_hud_->setReadyTimer(readyTimerValue(remaining));
    // Stays true with no remote players, so a player alone in the lobby does not wait for anyone.
    bool remotesReady = true;
    for (const auto& remote : menu_hud_->getRemotePlayers()) remotesReady = remotesReady && remote->online_state == 2;
    if (raceStartsNow(remaining, remotesReady)) {
        raced_ai_kept_ = false;
        startGame(false);
    }
}

// Rebuilds both views of the remote players from the connections: the HUD gets the shared
// descriptions, while remote_players_ gets copies that setupAiPlayers later reads to find free
// slots.
void MainMenuState::onPlayerListChanged(const char*, const char*) {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (!network || !menu_hud_) return;
    MenuHUD::Players remotes;
    remote_players_.clear();
    for (const auto& system : network->getConnectedSystems()) {
        for (const auto& d : system.players) {
            if (!d || d->controller_type == GamePlayerDescription::CT_NETWORK) continue;
            remotes.push_back(d);
            remote_players_.push_back(*d);
        }
    }
    menu_hud_->setRemotePlayers(remotes);
    // The change may be the connection the joining stage was waiting for, so the stage is checked
    // again right away.
    if (menu_hud_->getMenuState() == MenuHUD::LOBBY_ENTERING) updateStartSync();
}

void MainMenuState::onGameListChanged(const char*, const char*) {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (!network || !menu_hud_) return;
    std::vector<MenuLobbyEntry> list;
    for (const auto& entry : network->getJoinableLobbies()) list.push_back(entry);
    menu_hud_->setGamesList(list);
    menu_hud_->setGamesListUpdating(false);
}

void MainMenuState::onLobbyJoined(const char*, const char*) {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (!network) return;
    // A copy, so the error text below can still name the lobby's values after leaveLobby has run.
    const KestruneNetwork::GServerListEntry lobby = network->getJoinedLobbyData();
    // Checked before anything is taken over, so a rejected lobby leaves the level, class, laps and
    // AI choice as they were.
    if (!isLobbyLevelValid(uint32_t(lobby.level_id_), lobby.laps_)) {
        network->leaveLobby();
        showError("lobby has invalid laps and/or level definition (" + std::to_string(lobby.laps_) + " " +
                  std::to_string(lobby.level_id_) + " " + std::to_string(getLevelCount()) + ")");
        return;
    }
    selected_level_ = uint32_t(lobby.level_id_);
    game_class_ = lobby.class_level_;
    if (KestruneSettings* settings = KestruneSettings::getInstance()) {
        // The lobby's laps overwrite the local setting, which is also what processMenuRequests
        // reads when this player hosts a game later.
        settings->getGameConfig().set("num_laps", lobby.laps_);
    }
    use_ai_ = lobby.use_ai_;
    LOG_INFO(Log::GAMEPLAY, "MainMenuState: in the lobby \"" + lobby.name_ + "\"");
    if (menu_hud_) {
        menu_hud_->setUseAi(lobby.use_ai_);
        // With other members the lobby is entered once their connections and timers agree.
        if (network->getNumLobbyMembers() >= 2) {
            menu_hud_->showJoiningMessage("Connecting Players...");
        } else {
            menu_hud_->enterLobby(lobby);
        }
    }
    if (KestruneTelemetry* telemetry = KestruneTelemetry::getInstance()) {
        telemetry->lobbyJoined(int32_t(lobby.class_level_), int32_t(lobby.level_id_), lobby.lobby_id_);
    }
}

void MainMenuState::onLobbyJoinFailed(const char*, const char*) {
    showError("unable to join lobby, game may be already full, try again");
}

void MainMenuState::onLobbyCreateFailed(const char*, const char*) {
    showError("unable to create lobby, there seems to be an error connecting to the steam service");
}

// data is not text here: its bytes are read in place as a lobby entry, so whoever raises this
// delegate must pass the address of a GServerListEntry that lives through the call.
void MainMenuState::onLobbyCreated(const char* data, const char*) {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    KestruneTelemetry* telemetry = KestruneTelemetry::getInstance();
    if (!data || !network || !telemetry || network->getJoinableLobbies().empty()) return;
    const auto& lobby = *reinterpret_cast<const KestruneNetwork::GServerListEntry*>(data);
    telemetry->lobbyHosted(int32_t(lobby.class_level_), int32_t(lobby.level_id_), lobby.lobby_id_);
}

void MainMenuState::onQuickmatchNoGamesFound(const char*, const char*) {
    if (menu_hud_) menu_hud_->goHome();
}

void MainMenuState::onJoinedLobbyParamsUpdate(const char*, const char*) {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (network && menu_hud_) menu_hud_->applyJoinedLobbyParams(network->getJoinedLobbyData());
}

// Another player has gone into the race. A ready player follows; one who is not ready cannot stay
// behind and leaves the lobby. The event is ignored when this game is already starting, so the
// start does not run twice.
void MainMenuState::onRemotePlayerEntersGame(const char*, const char*) {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (!network || network->getGameConnectionState() == KestruneNetwork::STARTING_GAME) return;
    if (localReady()) {
        startGame(false);
    } else {
        network->leaveLobby();
        showError("game has started without being ready");
    }
}

void MainMenuState::onGotDisconnected(const char*, const char*) { showError("disconnected from lobby"); }

void MainMenuState::onLobbyAskForJoin(const char*, const char*) {
    if (menu_hud_) menu_hud_->returnHome();
}
