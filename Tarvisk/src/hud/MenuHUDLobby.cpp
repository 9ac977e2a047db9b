// The menu HUD's games list, current lobby, lobby players, ready tests,
// countdown, chat, audio sliders and the eight lobby slots.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Audio/SoundTools.h"
#include "EngineCore/TextConsole.h"
#include "GUI/ScaleformModule.h"
#include "Renderer/Texture.h"
#include "Renderer/Texture2.h"
#include "Tarvisk/hud/MenuHUD.h"
#include "Tarvisk/hud/MenuHUDArgs.h"

namespace {

swf::Value integer(int32_t v) { return swf::Value::ofInteger(v); }
swf::Value text(const std::string& v) { return swf::Value::ofText(v); }
swf::Value flag(bool v) { return swf::Value::ofFlag(v); }

// A slot is the pair of team and class, so two descriptions with the same pair compete for one
// place in the lobby.
bool sameSlot(const GamePlayerDescription& d, int team, int playerClass) {
    return d.team_id == team && d.player_class == playerClass;
}

// The placeholder the movie takes as the third value of an occupied slot.
constexpr const char* kSlotTag = "SLOT";

}  // namespace

// --- games list and current lobby

void MenuHUD::setGamesList(const std::vector<LobbyDescription>& list) {
    // Stays -1 when the selected lobby is not in the new list. When it is found, the selection
    // takes over the fresh entry, so its level and member count follow the list.
    int index = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].lobby_id_ == selected_lobby_.lobby_id_) {
            selected_lobby_ = list[i];
            index = static_cast<int>(i);
        }
    }
    games_list_ = list;
    if (menu_state_ == GAMES_LIST) {
        // The rows go to the movie before the selected index that refers to them.
        updateServerList();
        setNumber("root.games_list.selected_list_entry", index);
    }
}

void MenuHUD::setGamesListUpdating(bool updating) {
    if (menu_state_ == GAMES_LIST) setNumber("root.games_list.updating_list", updating ? 1 : 0);
}

void MenuHUD::updateServerList() {
    // Only the rows sent to the movie are capped; games_list_ keeps the full list.
    const size_t n = std::min(games_list_.size(), static_cast<size_t>(kMaxListedGames));
    std::vector<MenuHUDMovie::Members> elements;
    for (size_t i = 0; i < n; ++i) {
        const LobbyDescription& e = games_list_[i];
        // Appended, not prefixed: the optimiser warns falsely about a prefixed temporary.
        std::string classText = "C";
        // The level counts from 0 but is shown from 1, so class_level_ 0 reads "C1".
        classText += std::to_string(e.class_level_ + 1);
        elements.push_back({{"first_value", text(menuargs::peerText(e.game_name_))},
                            {"second_value", text(classText)},
                            {"third_value", text(std::to_string(e.member_count_) + "/8")},
                            {"fourth_value", text(e.in_game_ ? "playing" : "in lobby")}});
    }
    // An empty list still gets one row with all four members, so the movie shows a message in
    // place of a game.
    if (n == 0) {
        elements.push_back({{"first_value", text("no games")},
                            {"second_value", text("")},
                            {"third_value", text("")},
                            {"fourth_value", text("")}});
    }
    if (canSend()) record_->setArray("root.games_list.server_list_", elements);
    invoke("root.games_list.onServerListUpdate");
    // Lobby id 0 stands for no selection here. An empty list resets the selection to that state,
    // and the next filled list then selects its first game.
    if (games_list_.empty()) {
        selected_lobby_ = LobbyDescription();
    } else if (selected_lobby_.lobby_id_ == 0) {
        selected_lobby_ = games_list_.front();
    }
}

void MenuHUD::updateLobbyDescription(const LobbyDescription& entry) {
    if (inLobbyStates()) {
        // The comparisons need the old selection, so the differences go to the movie before the
        // last line replaces the whole entry. Outside the lobby states just that replacement
        // happens.
        if (entry.level_id_ != selected_lobby_.level_id_) setLobbyLevel(entry.level_id_);
        if (entry.use_ai_ != selected_lobby_.use_ai_) {
            use_ai_ = entry.use_ai_;
            selected_lobby_.use_ai_ = entry.use_ai_;
            setAICheckbox(entry.use_ai_);
        }
    }
    selected_lobby_ = entry;
}

void MenuHUD::setLobbyLevel(int level) {
    selected_lobby_.level_id_ = level;
    if (inLobbyStates()) setNumber("root.game_lobby.map", level);
}

void MenuHUD::setUseAI(bool useAI) {
    use_ai_ = useAI;
    selected_lobby_.use_ai_ = useAI;
    if (inLobbyStates()) setAICheckbox(useAI);
}

// Looks at the local player first, then the remote members, then the AI players, and the first
// match wins. Without a local player the result is null even if others hold the slot. Unlike
// updateLobbySlots, it does not look at a member's timer offset.
ref_ptr<GamePlayerDescription> MenuHUD::findLobbyEntry(int team, int playerClass) const {
    if (!player_desc_) return nullptr;
    if (sameSlot(*player_desc_, team, playerClass)) return player_desc_;
    for (const auto& member : lobby_members_) {
        if (member && sameSlot(*member, team, playerClass)) return member;
    }
    for (const auto& ai : ai_players_) {
        if (ai && sameSlot(*ai, team, playerClass)) return ai;
    }
    return nullptr;
}

// --- lobby players

void MenuHUD::setRemotePlayers(const Players& remotePlayers) {
    lobby_members_ = remotePlayers;
    if (inLobbyStates()) updateLobbySlots();
}

void MenuHUD::setLobbyAIPlayers(const Players& aiPlayers) {
    ai_players_ = aiPlayers;
    if (inLobbyStates()) updateLobbySlots();
}

void MenuHUD::clearLobbyPlayers() {
    ai_players_.clear();
    lobby_members_.clear();
    if (inLobbyStates()) updateLobbySlots();
}

// An online_state of 2 is what the lobby shows as ready. AI players are not asked, and without a
// local player the answer is false.
bool MenuHUD::isAnyPlayerReady() const {
    if (!player_desc_) return false;
    if (player_desc_->online_state == 2) return true;
    for (const auto& member : lobby_members_) {
        if (member && member->online_state == 2) return true;
    }
    return false;
}

// The local player must be ready too. Null members are skipped, so with no remote players the
// local player alone decides.
bool MenuHUD::areAllPlayersReady() const {
    if (!player_desc_ || player_desc_->online_state != 2) return false;
    for (const auto& member : lobby_members_) {
        if (member && member->online_state != 2) return false;
    }
    return true;
}

void MenuHUD::setVehicle(int carType) {
    if (player_desc_) player_desc_->vehicle_type = carType;
    raise(EVT_PLAYER_DATA_CHANGED);
}

// The movie's toggle and the event come first and happen even without a local player; only the
// class change needs one.
void MenuHUD::setDriverRole(bool driver) {
    setDriverShooterToggler(driver);
    raise(EVT_ROLE_CHANGED);
    if (player_desc_) {
        player_desc_->player_class = driver ? GamePlayerDescription::PC_DRIVER : GamePlayerDescription::PC_SHOOTER;
    }
}

void MenuHUD::setAICheckbox(bool useAI) {
    use_ai_ = useAI;
    if (inLobbyStates()) invoke("root.game_lobby.setAIcheckbox", {flag(useAI)});
}

void MenuHUD::setReadyTimer(int seconds) {
    ready_timer_ = seconds;
    // Any negative time reaches the movie as -1, which MenuHUDMovie treats as no countdown to
    // show.
    invoke("root.game_lobby.setReadyTimer", {integer(seconds < 0 ? -1 : seconds)});
    // The team popup closes in the last seconds. Clearing the flag makes a countdown of 2, 1, 0
    // send the close call once, so it cannot take away another popup.
    if (seconds >= 0 && seconds <= 2 && team_popup_open_) {
        invoke("root.closePopup");
        team_popup_open_ = false;
    }
}

int MenuHUD::readyTimerFor(double remainingSeconds) {
    // Written as a negated test so that NaN also gives -1. From 60 seconds up there is no
    // countdown: 60.0 gives -1, 59.9 gives 59 and -0.5 gives 0.
    if (!(remainingSeconds < 60.0)) return -1;
    return static_cast<int>(std::floor(std::max(remainingSeconds, 0.0)));
}

std::string MenuHUD::buildChatText(const std::vector<ConsoleLine>& lines) {
    std::string result;
    int taken = 0;
    // Walks from the newest line back and puts each one in front of the result, so the last six
    // chat lines come out oldest first.
    for (auto it = lines.rbegin(); it != lines.rend() && taken < 6; ++it) {
        if (!it->chat) continue;
        // The colon splits the speaker's name from the words; a chat line without one is left out
        // and does not use up one of the six places.
        const size_t colon = it->text.find(':');
        if (colon == std::string::npos) continue;
        auto channel = [](float c) {
            // The clamp keeps the value to two hex digits, which with the terminator fill the
            // three characters of the buffer. A channel of 0.5 gives 127 and so "7f".
            const int v = std::clamp(static_cast<int>(c * 255.0f), 0, 255);
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02x", v);
            return std::string(hex);
        };
        const std::string colour = channel(it->colour.r) + channel(it->colour.g) + channel(it->colour.b);
        // The line's name and words are the peer's: markup in them is shown, not obeyed.
        result = "<font color='#" + colour + "'>" + menuargs::peerMarkupText(it->text.substr(0, colon + 1)) +
                 "</font>" + menuargs::peerMarkupText(it->text.substr(colon + 1), kMaxChatLine) + "\n" + result;
        ++taken;
    }
    return result;
}

void MenuHUD::updateChatText() {
    TextConsole* console = TextConsole::getInstance();
    // Without a console the chat text is sent as empty, which clears what the movie showed.
    const std::string chat = console ? buildChatText(console->getLineHistory()) : std::string();
    invoke("root.game_lobby.setChatText", {text(chat)});
}

void MenuHUD::setAudioSliders() {
    // Both volumes are read under one hold of the sound lock. It is released by hand, so a return
    // added between the two calls would leave it locked.
    sound::SoundTools::lock();
    setNumber("root.audio_settings.music_volume", links_->getMusicVolume());
    setNumber("root.audio_settings.soundfx_volume", links_->getSFXVolume());
    sound::SoundTools::unlock();
}

// --- slots

void MenuHUD::updateLobbySlots() {
    // Each pass picks one occupant per slot, in the order local player, remote member, AI player,
    // and then writes the whole slot, so nothing of an earlier occupant stays on show.
    if (!player_desc_) return;
    ScaleformModule* module = ScaleformModule::instance_;
    // The lock, taken when a module exists, covers the whole rewrite up to the matching unlock at
    // the end; a return in between would skip that unlock.
    if (module) module->lock();
    for (int s = 0; s < kSlots; ++s) {
        // Even slots are drivers and odd ones shooters, two to a team: slot 5 is the shooter of
        // team 2.
        const int team = s / 2;
        const int playerClass = s % 2 == 0 ? GamePlayerDescription::PC_DRIVER : GamePlayerDescription::PC_SHOOTER;
        ref_ptr<GamePlayerDescription> occupant;
        if (player_desc_->player_class != GamePlayerDescription::PC_SPECTATOR &&
            sameSlot(*player_desc_, team, playerClass)) {
            occupant = player_desc_;
            // The last decimal digit of the vehicle type is its tier. Type 12 has tier 2, so with
            // a selected class index of 1 the player is moved to another vehicle before the slot
            // is drawn.
            const uint32_t tier = static_cast<uint32_t>(player_desc_->vehicle_type) % 10u;
            if (tier > static_cast<uint32_t>(selected_class_index_)) selectPreviousVehicle(*player_desc_);
        }
        for (size_t i = 0; !occupant && i < lobby_members_.size(); ++i) {
            const auto& member = lobby_members_[i];
            // A member whose timer offset is still 0.0 is not drawn, and resolveSlotConflict
            // passes over such members in the same way.
            if (member && links_->getGameTimerOffset(member->player_id.guid_) != 0.0 &&
                sameSlot(*member, team, playerClass)) {
                occupant = member;
            }
        }
        // A remote member can be AI controlled as well, and then gets an AI picture like the
        // entries of ai_players_.
        bool aiPicture =
            occupant && occupant != player_desc_ && occupant->controller_type == GamePlayerDescription::CT_AI;
        for (size_t i = 0; !occupant && i < ai_players_.size(); ++i) {
            if (ai_players_[i] && sameSlot(*ai_players_[i], team, playerClass)) {
                occupant = ai_players_[i];
                aiPicture = true;
            }
        }
        // The players' own avatars do not travel; the AI players show theirs.
        if (aiPicture && canSend()) {
            // Driver pictures come first and shooter pictures four places later. The shooter of
            // team 2 sits in slot 5, uses picture 6 and fills the image "avatar_player6", as image
            // names count from 1.
            const size_t picture =
                static_cast<size_t>(playerClass == GamePlayerDescription::PC_DRIVER ? team : team + 4);
            record_->overrideImage("avatar_player" + std::to_string(s + 1), ai_picture_names_[picture],
                                   dynamic_cast<Texture2*>(ai_pictures_[picture].get()));
        }
        if (occupant) {
            // The second value tells the movie who sits there: 1 for the local player, 2 for
            // anyone else. The rank counts from 0, so rank 0 is shown as level 1.
            invoke("root.game_lobby.setSlotData", {integer(s), integer(occupant == player_desc_ ? 1 : 2),
                                                   text(kSlotTag), text(menuargs::peerText(occupant->player_name)),
                                                   integer(static_cast<int32_t>(occupant->score_rank) + 1),
                                                   flag(occupant->online_state == 2), integer(100), integer(200)});
            if (playerClass == GamePlayerDescription::PC_DRIVER) {
                invoke("root.game_lobby.setVehicle", {integer(team), integer(occupant->vehicle_type)});
            } else {
                showSlotTurrets(*occupant);
            }
        } else {
            // The 0 marks the slot as empty, and the -1 values below clear the vehicle or turrets
            // of the last occupant.
            invoke("root.game_lobby.setSlotData",
                   {integer(s), integer(0), text(""), text(""), integer(0), flag(false)});
            if (playerClass == GamePlayerDescription::PC_DRIVER) {
                invoke("root.game_lobby.setVehicle", {integer(team), integer(-1)});
            } else {
                invoke("root.game_lobby.setTurrets", {integer(team), integer(-1), integer(-1), integer(-1)});
            }
        }
    }
    setAICheckbox(use_ai_);
    // Sent once all slots and the AI checkbox have been written, so the movie updates from a
    // complete set.
    invoke("root.game_lobby.updateSlots");
    if (canSend()) {
        record_->setText("root.game_lobby.lobby_name", menuargs::peerText(selected_lobby_.game_name_));
        record_->refreshImages();
    }
    if (module) module->unlock();
}

void MenuHUD::showSlotTurrets(const GamePlayerDescription& shooter) {
    invoke("root.game_lobby.setTurrets", {integer(shooter.team_id), integer(shooter.selected_sniper),
                                          integer(shooter.selected_burst), integer(shooter.selected_rocketlauncher)});
}

// AI players do not count, so a player may take a slot one of them holds. Members without a timer
// offset do count, although updateLobbySlots does not draw them.
bool MenuHUD::isSlotTaken(int slot) const {
    const int team = slot / 2;
    const int playerClass = slot % 2 == 0 ? GamePlayerDescription::PC_DRIVER : GamePlayerDescription::PC_SHOOTER;
    if (player_desc_ && sameSlot(*player_desc_, team, playerClass)) return true;
    for (const auto& member : lobby_members_) {
        if (member && sameSlot(*member, team, playerClass)) return true;
    }
    return false;
}

// Gives the lowest free slot, or -1 when all are taken. The local player's own slot counts as
// taken.
int MenuHUD::findFreeSlot() const {
    for (int s = 0; s < kSlots; ++s) {
        if (!isSlotTaken(s)) return s;
    }
    return -1;
}

bool MenuHUD::selectSlot(int slot) {
    // Without a local player there is nobody to move.
    if (!player_desc_ || slot < 0 || slot >= kSlots || isSlotTaken(slot)) return false;
    GamePlayerDescription& me = *player_desc_;
    // The old vehicle or turrets must be cleared while the description still holds the old team
    // and class, which name the place to clear.
    if (me.player_class == GamePlayerDescription::PC_DRIVER) {
        invoke("root.game_lobby.setVehicle", {integer(me.team_id), integer(-1)});
    } else if (me.player_class == GamePlayerDescription::PC_SHOOTER) {
        invoke("root.game_lobby.setTurrets", {integer(me.team_id), integer(-1), integer(-1), integer(-1)});
    }
    const int team = slot / 2;
    const bool driver = slot % 2 == 0;
    const int playerClass = driver ? GamePlayerDescription::PC_DRIVER : GamePlayerDescription::PC_SHOOTER;
    // Both comparisons have to run before the new team and class are stored, or no change would be
    // seen and no event raised.
    if (team != me.team_id) raise(EVT_TEAM_CHANGED);
    if (playerClass != me.player_class) setDriverRole(driver);
    me.team_id = static_cast<uint16_t>(team);
    me.player_class = static_cast<GamePlayerDescription::PlayerClass>(playerClass);
    // resolveSlotConflict later compares this time with those of other members to decide who keeps
    // a contested slot.
    if (events_[EVT_TEAM_CHANGED] || events_[EVT_ROLE_CHANGED]) setSlotChangeTime(me, links_->getCurrentTime());
    return true;
}

bool MenuHUD::hasTeamConflicts() const {
    if (selected_lobby_.in_game_) return false;
    std::vector<const GamePlayerDescription*> players;
    if (player_desc_) players.push_back(player_desc_.get());
    for (const auto& member : lobby_members_) {
        if (member) players.push_back(member.get());
    }
    // Compares each pair of players once. AI players are not in the list, so sharing a slot with
    // one is no conflict.
    for (size_t i = 0; i < players.size(); ++i) {
        for (size_t j = i + 1; j < players.size(); ++j) {
            if (sameSlot(*players[i], players[j]->team_id, players[j]->player_class)) return true;
        }
    }
    return false;
}

// True means the local player may stay or has moved; false means it had to move and no free slot
// could be taken.
bool MenuHUD::resolveSlotConflict() {
    if (selected_lobby_.in_game_) return true;
    if (!player_desc_) return true;
    for (const auto& member : lobby_members_) {
        if (!member || !sameSlot(*member, player_desc_->team_id, player_desc_->player_class)) continue;
        const double offset = links_->getGameTimerOffset(member->player_id.guid_);
        if (offset == 0.0) continue;
        raise(EVT_SLOT_CONFLICT);
        // Subtracting the offset puts the member's time on the local clock. With a member time of
        // 105, an offset of 10 and a local time of 100, 95 is earlier and the local player moves;
        // with a local time of 90 it stays. Equal times also make it move.
        if (getSlotChangeTime(*member) - offset <= getSlotChangeTime(*player_desc_)) {
            const int free = findFreeSlot();
            return free >= 0 && selectSlot(free);
        }
    }
    return true;
}

void MenuHUD::toggleReady() {
    if (menu_state_ == LOBBY) {
        // With two players in one slot the lobby does not become ready and no sound plays, yet the
        // event is still raised.
        if (!hasTeamConflicts()) {
            links_->playSound("set_ready");
            setMenuState(LOBBY_READY);
        }
        raise(EVT_READY_TOGGLED);
    } else if (menu_state_ == LOBBY_READY) {
        links_->playSound("unselect_ready");
        setMenuState(LOBBY);
        raise(EVT_READY_TOGGLED);
    }
}

void MenuHUD::setDriverShooterToggler(bool driver) {
    invoke(driver ? "root.driver_shooter_toggler.handleDriverClick" : "root.driver_shooter_toggler.handleShooterClick",
           {swf::Value()});
}

void MenuHUD::onSlotSelected(const std::string& name, const Values& values) {
    int32_t slot = 0;
    if (!menuargs::readInt(name, values, 0, slot)) return;
    if (menu_state_ != LOBBY_READY) links_->playSound("main_button");
    // The result is ignored: a taken or out of range slot leaves the player in place, though the
    // button sound has already played.
    selectSlot(slot);
}

void MenuHUD::onShowSteamProfile(const std::string& name, const Values& values) {
    int32_t slot = 0;
    if (!menuargs::readInt(name, values, 0, slot)) return;
    // The unsigned cast turns a negative slot into a huge number, so one comparison rejects both
    // ends of the range.
    if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(kSlots)) return;
    const int playerClass = slot % 2 == 0 ? GamePlayerDescription::PC_DRIVER : GamePlayerDescription::PC_SHOOTER;
    ref_ptr<GamePlayerDescription> occupant = findLobbyEntry(slot / 2, playerClass);
    // Empty slots and AI players have no profile to open.
    if (!occupant || occupant->controller_type == GamePlayerDescription::CT_AI) return;
    links_->openProfileOverlay(occupant->player_id.guid_);
}
