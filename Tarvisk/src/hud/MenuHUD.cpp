// The menu HUD's life, its screen states, its frame, the pages and popups it
// moves the movie between, the callback table and the menu buttons.
#include "Tarvisk/hud/MenuHUD.h"

#include <algorithm>
#include <cstdio>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "FileIO/TextureLoadDesc.h"
#include "Renderer/Texture.h"
#include "Input/InputMessages.h"
#include "Kernel/Log.h"
#include "Scene/MessageEngine.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/MenuHUDArgs.h"

// Shared by all menu HUDs: construct seeds it from the clock, and createGame steps it to draw a
// level.
uint32_t MenuHUD::random_seed_ = 0;

namespace {

// The keyboard's Return, which confirms as the pad's A does.
constexpr int32_t kReturnKey = 13;
// Escape is kept apart from the pad buttons because it steps back, which no PadButton handled here
// does.
constexpr int32_t kEscapeKey = 27;
// The lobby page's Ready button as the movie's focus names it.
constexpr const char* kReadyButton = "page_lobby.btn_Ready";
// The AI pictures keep two mip levels more than the texture quality would: they are small and must stay sharp.
constexpr int32_t kAIPictureDetailBias = -2;

// True when the message is of either type. The test is a dynamic_cast, so a class derived from one
// of them matches too.
template <class First, class Any>
bool eitherPad(GSMessage* message) {
    return dynamic_cast<First*>(message) != nullptr || dynamic_cast<Any*>(message) != nullptr;
}

}  // namespace

// Null links are replaced by a default MenuHUDLinks, so the rest of the class can use links_
// without testing it.
MenuHUD::MenuHUD(std::unique_ptr<MenuHUDLinks> links)
    : ScaleformHUD(KIND_MENU, kViewport, kRenderStage),
      links_(links ? std::move(links) : std::make_unique<MenuHUDLinks>()) {
    construct(loadDefinition(std::string(kMediaPrefix) + kMenuMovie, "the main menu"),
              loadDefinition(std::string(kMediaPrefix) + kSharedMovie, "the menu's shared pictures"));
}

MenuHUD::MenuHUD(ref_ptr<ScaleformMovieBase> menuMovie, ref_ptr<ScaleformMovieBase> sharedMovie,
                 std::unique_ptr<MenuHUDLinks> links)
    : ScaleformHUD(KIND_MENU, kViewport, kRenderStage),
      links_(links ? std::move(links) : std::make_unique<MenuHUDLinks>()) {
    construct(std::move(menuMovie), std::move(sharedMovie));
}

// Works in a fixed order: the movie, the record around it, the callbacks, then the tech tree that
// is handed both. The state is set before the menu subscribes to messages, so the first button
// already finds it in ROOT. Without a movie the callbacks are left out, but the state, the
// subscription and the pictures are still set up.
void MenuHUD::construct(ref_ptr<ScaleformMovieBase> menuMovie, ref_ptr<ScaleformMovieBase> sharedMovie) {
    shared_movie_def_ = std::move(sharedMovie);
    if (menuMovie) movie_ = menuMovie->createInstance();
    if (movie_) {
        record_ = std::make_unique<MenuHUDMovie>(movie_);
        addMovieCallback("buttonClicked", &MenuHUD::onButtonClicked);
        addMovieCallback("showTeamPopup", &MenuHUD::onShowTeamPopup);
        addMovieCallback("TeamSetup_Confirmation_Click", &MenuHUD::onTeamSetupConfirmationClick);
        addMovieCallback("selectVehiclePrev", &MenuHUD::onSelectVehiclePrev);
        addMovieCallback("selectVehicleNext", &MenuHUD::onSelectVehicleNext);
        addMovieCallback("selectWeaponPrev", &MenuHUD::onSelectWeaponPrev);
        addMovieCallback("selectWeaponNext", &MenuHUD::onSelectWeaponNext);
        addMovieCallback("BuyButtonClick", &MenuHUD::onBuyButtonClick);
        addMovieCallback("setSelectedServer", &MenuHUD::onSetSelectedServer);
        addMovieCallback("SlotSelected", &MenuHUD::onSlotSelected);
        addMovieCallback("sliderChange", &MenuHUD::onSliderMoved);
        addMovieCallback("selectedMapIndex", &MenuHUD::onSelectedMapIndex);
        addMovieCallback("selectedClassIndex", &MenuHUD::onSelectedClassIndex);
        addMovieCallback("PlayerVehicleSelection", &MenuHUD::onPlayerVehicleSelection);
        addMovieCallback("showSteamProfile", &MenuHUD::onShowSteamProfile);
        addMovieCallback("TechTreeOpen", &MenuHUD::onTechTreeOpen);
        addMovieCallback("checkBoxClicked", &MenuHUD::onCheckBoxClicked);
        addMovieCallback("send_chat", &MenuHUD::onSendChat);
        addMovieCallback("TeamListMode", &MenuHUD::onTeamListMode);
        addMovieCallback("cycleTeamList", &MenuHUD::onCycleTeamList);
        addMovieCallback("ReturntoLobby", &MenuHUD::onReturnToLobby);
    } else {
        LOG_WARNING(Log::SCALEFORM, std::string("the menu movie ") + kMenuMovie + " is missing; the menu stays blank");
    }
    tech_tree_ = new TechTreeHUD(movie_, record_.get());
    // The function captures this, so it may be called only while the menu lives.
    tech_tree_->setSaveFunction([this](const GamePlayerDescription& d) { return links_->savePlayerDescription(d); });
    setMenuState(ROOT);
    messages_ = msgAccess();
    if (messages_) messages_->addSubscriber(this);
    KestruneSettings* settings = KestruneSettings::getInstance();
    ai_picture_names_ = getAIAvatarPictures(settings ? settings->getGameConfig() : Settings());
    ai_pictures_ = loadAIPictures(ai_picture_names_);
    // Going through a 64-bit integer lets a large clock value wrap instead of overflowing the
    // conversion: 5000000 gives 5000000000, which is kept as 705032704.
    random_seed_ = static_cast<uint32_t>(static_cast<int64_t>(links_->getCurrentTime() * 1000.0));
}

MenuHUD::~MenuHUD() {
    // The message engine may have gone first at shutdown; only a living one is told.
    if (messages_ && msgAccess() == messages_) messages_->removeSubscriber(this);
    // The teamplay object is looked up again here because it may be gone by now; if it is still
    // there, it must not keep a pointer to a destroyed menu.
    if (KestruneTeamplay* teamplay = KestruneTeamplay::getInstance()) teamplay->removeListener(this);
}

// The count goes up only for handlers that were really registered, so it stays 0 without a movie.
void MenuHUD::addMovieCallback(const std::string& name, Handler handler) {
    if (!movie_ || !handler) return;
    addExternalInterfaceListener(name, this, handler);
    ++callback_count_;
}

// Pad and keyboard input come through here, so they run the same handlers as a click in the movie.
// False means that no movie or no listener was there and nothing ran.
bool MenuHUD::onMovieCallback(const std::string& name, const Values& values) {
    if (!movie_ || movie_->getCallbackListenerCount(name) == 0) return false;
    movie_->dispatchExternalInterface(name, values);
    return true;
}

// A call made while the menu cannot send is dropped, not queued. The menu's own state can
// therefore move on without the movie hearing of it.
void MenuHUD::invoke(const std::string& path, const Values& args) {
    if (canSend()) record_->invoke(path, args);
}

void MenuHUD::setNumber(const std::string& path, double value) {
    if (canSend()) record_->setNumber(path, value);
}

void MenuHUD::transitionTo(const std::string& page) { invoke("root.state_transition_to", {swf::Value::ofText(page)}); }

void MenuHUD::waitingMessage(const std::string& text, const std::string& title) {
    invoke("root.showWaitingMessage", {swf::Value::ofText(text), swf::Value::ofText(title), swf::Value::ofFlag(false)});
}

std::vector<std::string> MenuHUD::describeScreen() const {
    std::vector<std::string> lines;
    if (!record_) return lines;
    lines = record_->describeScreen();
    // Inserting after the first line needs the record to give at least one line; the team line
    // below then follows the state.
    lines.insert(lines.begin() + 1, std::string("state ") + menuScreenStateName(menu_state_));
    // The home page tints the player's panel in the team's colour.
    if (player_desc_ && record_->getPage() == "home") {
        auto channel = [](float c) { return std::clamp(static_cast<int>(c * 255.0f), 0, 255); };
        // Eight characters hold the "#", six hex digits and the terminator. The clamp keeps a
        // channel to two digits: 0.5 becomes 127 and prints as 7f, and 1.2 is held at 255.
        char colour[8];
        std::snprintf(colour, sizeof(colour), "#%02x%02x%02x", channel(player_desc_->color.x),
                      channel(player_desc_->color.y), channel(player_desc_->color.z));
        lines.insert(lines.begin() + 2, "team " + std::to_string(player_desc_->team_id) + " colour " + colour);
    }
    return lines;
}

const char* MenuHUD::menuScreenStateName(int state) {
    // The position in this table is the state's number, so a new state needs its name at the same
    // place, and the range test must end at the last one. Numbers outside the range read as
    // INVALID.
    static const char* kNames[] = {"IN_ACTIVE",   "INVALID",        "ROOT",  "GAMES_LIST",
                                   "CREATE_GAME", "LOBBY_ENTERING", "LOBBY", "LOBBY_READY"};
    return state >= 0 && state <= LOBBY_READY ? kNames[state] : "INVALID";
}

void MenuHUD::setMenuState(int state) {
    // The old state is kept until the next update, which sets it equal to the requested one. Code
    // that looks for a change by comparing the two has to do so before then.
    previous_menu_state_ = menu_state_;
    requested_menu_state_ = state;
    menu_state_ = state;
    if (state == LOBBY_READY && player_desc_) player_desc_->online_state = 2;
    if (state == LOBBY) {
        ready_timer_ = 99;
        setNumber("root.game_lobby.ready_timer.visible", 0);
        if (player_desc_) player_desc_->online_state = 1;
    }
    // The player's online state is already changed at this point: 1 for LOBBY, 2 for LOBBY_READY.
    if (inLobbyStates()) updateLobbySlots();
    // Joining a running game makes the player a spectator. Back at the root that role is turned
    // into driver, so it does not follow the player into the next game.
    if (state == ROOT && player_desc_ && player_desc_->player_class == GamePlayerDescription::PC_SPECTATOR) {
        player_desc_->player_class = GamePlayerDescription::PC_DRIVER;
    }
}

void MenuHUD::update() {
    ScaleformModule* module = ScaleformModule::instance_;
    // The module stays locked for the whole frame, so a path added below must still reach the
    // unlock at the end.
    if (module) module->lock();
    if (canSend()) record_->setText("root.version_number", version_text_);
    previous_menu_state_ = requested_menu_state_;
    // An event raised by a callback lives until this line of the next frame. Whoever waits for one
    // has to read it before update runs again.
    events_.fill(false);
    if (inLobbyStates()) {
        // A lobby page that was not yet on show when entered takes the focus once it is.
        if (ready_focus_pending_) focusReady();
        updateLobby();
    } else {
        // Outside the lobby the pending focus, the glow clock and the online state are reset each
        // frame, so a later lobby starts from zero.
        ready_focus_pending_ = false;
        lobby_time_ = 0.0f;
        if (player_desc_) {
            setSlotChangeTime(*player_desc_, links_->getCurrentTime());
            player_desc_->online_state = 0;
        }
    }
    if (links_->getAction("ChatMessage")) updateChatText();
    showScreen();
    if (module) module->unlock();
}

void MenuHUD::showScreen() {
    if (!movie_) return;
    // The screen's lines stay a log beside the picture, which the movie's own pages draw.
    std::vector<ScaleformValue> lines;
    for (const std::string& line : describeScreen()) lines.push_back(ScaleformValue::ofText(line));
    movie_->setScriptArray(kScreenLines, lines);
    if (!record_) return;
    // What the movie's script does on a page change: its page's clip shows, the others hide.
    // Before its first page change the movie shows its home page.
    const std::string page = record_->getPage().empty() ? "home" : record_->getPage();
    // Each clip is set on every frame. A page name that is not in kPages hides them all.
    for (const char* shown : kPages) movie_->setClipVisible(std::string("page_") + shown, page == shown);
    // The lobby's slots as the rows its list draws: class, name, level and ready mark.
    std::vector<ScaleformValue> rows;
    for (int slot = 0; slot < kSlots; ++slot) {
        // Even slots are drivers and odd ones shooters, so slot 5 is the shooter of team 2. A slot
        // whose who is 0 is drawn as open, with no level or ready mark.
        const MenuHUDMovie::Slot& shown = record_->getSlot(slot);
        const bool taken = shown.who != 0;
        rows.push_back(ScaleformValue::ofArray({
            ScaleformValue::ofText(slot % 2 ? "Shooter" : "Driver"),
            ScaleformValue::ofText(taken ? shown.name : "- open -"),
            ScaleformValue::ofText(taken ? std::to_string(shown.level) : ""),
            ScaleformValue::ofText(taken && shown.ready ? "READY" : ""),
        }));
    }
    movie_->setScriptArray(kSlotRows, rows);
    // The games found as the rows its page's list draws: name (the chosen one marked), class, players and state.
    std::vector<ScaleformValue> games;
    for (const LobbyDescription& e : games_list_) {
        // Games beyond the shown rows are left out of the picture but stay in games_list_, where
        // they can still be selected by index.
        if (games.size() >= static_cast<size_t>(kShownGameRows)) break;
        const std::string name = menuargs::peerText(e.game_name_);
        // Id 0 stands for no selection, so a game with that id is not marked even while nothing is
        // chosen.
        const bool chosen = e.lobby_id_ != 0 && e.lobby_id_ == selected_lobby_.lobby_id_;
        std::string shown = chosen ? std::string("> ") : std::string();
        shown += name;
        if (chosen) shown += " <";
        std::string classText = "C";
        // Class levels count from 0 but are shown from 1: level 0 reads "C1".
        classText += std::to_string(e.class_level_ + 1);
        games.push_back(ScaleformValue::ofArray({
            ScaleformValue::ofText(shown),
            ScaleformValue::ofText(classText),
            ScaleformValue::ofText(std::to_string(e.member_count_) + "/8"),
            ScaleformValue::ofText(e.in_game_ ? "playing" : "in lobby"),
        }));
    }
    // One placeholder row keeps the list from being sent empty.
    if (games.empty()) {
        games.push_back(ScaleformValue::ofArray({ScaleformValue::ofText("no games"), ScaleformValue::ofText(""),
                                                 ScaleformValue::ofText(""), ScaleformValue::ofText("")}));
    }
    movie_->setScriptArray(kGameRows, games);
}

void MenuHUD::updateLobby() {
    lobby_time_ += links_->getCurrentFrameTime();
    // The glow starts once the summed frame times pass 5000, and stops when the player is ready or
    // the lobby has no members. The sum goes back to zero outside the lobby.
    const bool glow = lobby_time_ > 5000.0f && menu_state_ != LOBBY_READY && selected_lobby_.member_count_ > 0;
    setNumber("_root.game_lobby.set_ready_glowpulse", glow ? 1 : 0);
    // A spectator is offered a slot as soon as the chosen lobby is no longer in a game. With no
    // free slot the player stays a spectator and this is tried again next frame.
    if (!selected_lobby_.in_game_ && player_desc_ &&
        player_desc_->player_class == GamePlayerDescription::PC_SPECTATOR) {
        const int free = findFreeSlot();
        if (free >= 0) selectSlot(free);
    }
    resolveSlotConflict();
    updateTeamCreationAllowed();
    for (int team = 0; team < 4; ++team) updateTeamDisplay(team);
    setNumber("root.game_lobby.map", selected_lobby_.level_id_);
    setNumber("root.game_lobby.ready", menu_state_ == LOBBY_READY ? 1 : 0);
    // Read after the slot handling above, which may have changed the player's class in this same
    // frame.
    const bool spectator = player_desc_ && player_desc_->player_class == GamePlayerDescription::PC_SPECTATOR;
    invoke("_root.game_lobby.setSpectatorMode", {swf::Value::ofFlag(spectator)});
}

// Turns pad and keyboard messages into a PadButton or an Escape. The tests form one chain in which
// the first match wins, so a message causes at most one action.
void MenuHUD::onMessage(GSMessage* message) {
    // A menu that is not on screen (a race runs over it) takes no buttons.
    if (!message || !isPlaying() || isMovieHidden()) return;
    // The game's own pad speaks on the first channel, every other controller
    // on the any-pad channel; a controller never speaks on both.
    if (eitherPad<MsgXBOXPad_1_Button_A_down, MsgXBOXPad_ANY_Button_A_down>(message)) {
        onPadButton(PAD_A);
    } else if (eitherPad<MsgXBOXPad_1_Button_Start_down, MsgXBOXPad_ANY_Button_Start_down>(message)) {
        onPadButton(PAD_START);
    } else if (eitherPad<MsgXBOXPad_1_Hat_Up_down, MsgXBOXPad_ANY_Hat_Up_down>(message)) {
        onPadButton(PAD_UP);
    } else if (eitherPad<MsgXBOXPad_1_Hat_Down_down, MsgXBOXPad_ANY_Hat_Down_down>(message)) {
        onPadButton(PAD_DOWN);
    } else if (eitherPad<MsgXBOXPad_1_Left_Stick_Up, MsgXBOXPad_ANY_Left_Stick_Up>(message)) {
        // The stick's nudge, which the keyboard's arrow keys also send.
        onPadButton(PAD_UP);
    } else if (eitherPad<MsgXBOXPad_1_Left_Stick_Down, MsgXBOXPad_ANY_Left_Stick_Down>(message)) {
        onPadButton(PAD_DOWN);
    } else if (const auto* key = dynamic_cast<MsgKeyboardDown*>(message); key && key->key_code_ == kReturnKey) {
        // A movie that shows buttons presses its focused one on the typed Return itself; confirming here too
        // would act twice.
        if (movie_ && !movie_->getFocus().empty()) return;
        onPadButton(PAD_A);
    } else if (const auto* escape = dynamic_cast<MsgKeyboardDown*>(message);
               escape && escape->key_code_ == kEscapeKey) {
        onEscape();
    }
}

void MenuHUD::onEscape() {
    if (!record_) return;
    // Escape steps back, as the page's own back button would: a popup that can be dismissed first.
    if (!record_->getPopups().empty()) {
        // The popup opened last decides. Errors and notifications are dismissed through their Ok
        // button; another kind, such as a waiting message, swallows the key so that the page
        // beneath stays as it is.
        const std::string& kind = record_->getPopups().back().kind;
        if (kind == "error" || kind == "notification") onMovieCallback("buttonClicked", {swf::Value::ofText("btn_Ok")});
        return;
    }
    // With no popup open, Escape leaves the lobby or the games list; in the other states it does
    // nothing.
    if (inLobbyStates()) {
        onMovieCallback("buttonClicked", {swf::Value::ofText("btn_LeaveLobby")});
    } else if (menu_state_ == GAMES_LIST) {
        onMovieCallback("buttonClicked", {swf::Value::ofText("btn_goHome")});
    }
}

void MenuHUD::onPadButton(PadButton button) {
    if (!record_) return;
    const bool confirm = button == PAD_A || button == PAD_START;
    // An open popup takes the confirmation first, as its own button would.
    if (confirm && !record_->getPopups().empty()) {
        // A popup that is neither an error nor a notification also swallows the confirmation.
        // Without the return below, the button would start or join a game behind it.
        const std::string& kind = record_->getPopups().back().kind;
        if (kind == "error" || kind == "notification") {
            onMovieCallback("buttonClicked", {swf::Value::ofText("btn_Ok")});
        }
        return;
    }
    const int step = button == PAD_UP ? -1 : 1;
    switch (menu_state_) {
    case ROOT:
        if (confirm) {
            onMovieCallback("buttonClicked", {swf::Value::ofText("btn_HostGame")});
        } else {
            const int last = getLastLevelIndex();
            int level = selected_lobby_.level_id_ + step;
            // The level wraps at both ends. With last = 2, down from 2 asks for 0 and up from 0
            // asks for 2; the handler then applies the player's own limit.
            level = level < 0 ? last : (level > last ? 0 : level);
            onMovieCallback("selectedMapIndex", {swf::Value::ofInteger(level)});
        }
        break;
    case GAMES_LIST:
        if (confirm) {
            onMovieCallback("buttonClicked", {swf::Value::ofText("btn_Join")});
        } else if (!games_list_.empty()) {
            // Stays 0 when the selected lobby is not in the list, so the first press picks the
            // first game whichever way it goes.
            int index = 0;
            for (size_t i = 0; i < games_list_.size(); ++i) {
                if (games_list_[i].lobby_id_ == selected_lobby_.lobby_id_) index = static_cast<int>(i) + step;
            }
            const int count = static_cast<int>(games_list_.size());
            // The remainder of a negative number is negative in C++, hence the added count. With
            // three games, up from the first gives -1, then 2, the last one.
            index = (index % count + count) % count;
            onMovieCallback("setSelectedServer", {swf::Value::ofInteger(index)});
        }
        break;
    case LOBBY:
    case LOBBY_READY:
        if (confirm) {
            onMovieCallback("buttonClicked", {swf::Value::ofText("btn_Ready")});
        } else {
            onMovieCallback(step < 0 ? "selectVehiclePrev" : "selectVehicleNext", {});
        }
        break;
    default: break;
    }
}

// --- pages and popups

void MenuHUD::showSynchronizingMessage(const std::string& text) {
    // INVALID has no case in onPadButton and createGame refuses it, so the pad cannot start
    // anything while the synchronizing message is up.
    setMenuState(INVALID);
    waitingMessage(text, "Synchronizing");
}

void MenuHUD::showJoiningMessage(const std::string& text) {
    // The check keeps a late progress text from opening a popup once the joining state has been
    // left.
    if (menu_state_ == LOBBY_ENTERING) waitingMessage(text, "Joining");
}

void MenuHUD::showJoiningFromInvitation() {
    transitionTo("home");
    waitingMessage("Joining Lobby From Invitation...", "Joining");
    setMenuState(LOBBY_ENTERING);
}

void MenuHUD::enterLobby(const LobbyDescription& entry) {
    // Before the state: entering it sends the slots with the lobby's name.
    selected_lobby_ = entry;
    setMenuState(LOBBY);
    transitionTo("lobby");
    setNumber("root.game_lobby.ready_timer.visible", 0);
    // Takes away the waiting message that was put up while joining or creating the game.
    invoke("root.closePopup");
    // The lobby's keys start on Ready, as its script would choose: Return readies at once.
    focusReady();
    if (player_desc_) {
        setSlotChangeTime(*player_desc_, links_->getCurrentTime());
        // A game already running is entered as a spectator. updateLobby looks for a free slot once
        // in_game_ is false.
        if (entry.in_game_) player_desc_->player_class = GamePlayerDescription::PC_SPECTATOR;
    }
}

// Pending stays true until the movie accepts the focus. While it is true, update repeats the call
// each lobby frame; leaving the lobby drops it.
void MenuHUD::focusReady() { ready_focus_pending_ = !(movie_ && movie_->setFocus(kReadyButton)); }

void MenuHUD::showErrorAndGoHome(const std::string& text) {
    // Closing comes first, because a close sent after showError would take the error away again.
    // Two calls make room for one popup lying over another.
    invoke("root.closePopup");
    invoke("root.closePopup");
    invoke("root.showError", {swf::Value::ofText(text)});
    transitionTo("home");
    setMenuState(ROOT);
}

void MenuHUD::closePopupAndShowError(const std::string& text) {
    invoke("root.closePopup");
    invoke("root.showError", {swf::Value::ofText(text)});
}

void MenuHUD::showError(const std::string& text) { invoke("root.showError", {swf::Value::ofText(text)}); }

void MenuHUD::closePopupAndReturnHome() {
    setMenuState(ROOT);
    invoke("root.closePopup");
    transitionTo("home");
}

void MenuHUD::returnHomeAndCreateGame() {
    transitionTo("home");
    // createGame works only from ROOT, GAMES_LIST or CREATE_GAME, so the state has to be set
    // before the call or it would return at once.
    setMenuState(ROOT);
    createGame();
}

void MenuHUD::showHomeWithTeam() {
    transitionTo("home");
    if (player_desc_) player_desc_->online_state = 0;
    ai_players_.clear();
    lobby_members_.clear();
    games_list_.clear();
    setAudioSliders();
    if (player_desc_) {
        const int32_t team = player_desc_->team_id;
        // Points 0, an empty name and logo -1 wipe what the last lobby showed for the player's
        // team. Without a description there is no team number, so these calls are skipped.
        invoke("_root.game_lobby.setSessionTeamPoints", {swf::Value::ofInteger(team), swf::Value::ofInteger(0)});
        invoke("_root.game_lobby.setTeamName", {swf::Value::ofInteger(team), swf::Value::ofText("")});
        invoke("_root.game_lobby.setTeamLogo", {swf::Value::ofInteger(team), swf::Value::ofInteger(-1)});
    }
    team_partner_id_ = 0;
    setMenuState(ROOT);
}

void MenuHUD::showNotification(const std::string& text, const std::string& title) {
    // The movie takes the title first, the reverse of this method's parameters.
    invoke("root.showNotification", {swf::Value::ofText(title), swf::Value::ofText(text)});
}

void MenuHUD::acknowledgePopup() {
    invoke("root.closePopup");
    raise(EVT_POPUP_CONFIRMED);
    if (message_queue_.empty()) return;
    // Copied before the pop, as a reference to the front would dangle after it. A queued pair is
    // title then text, so the two are swapped in the call. Each acknowledgement shows one more
    // message until the queue is empty.
    const std::pair<std::string, std::string> next = message_queue_.front();
    message_queue_.pop_front();
    showNotification(next.second, next.first);
}

std::array<std::string, MenuHUD::kSlots> MenuHUD::getAIAvatarPictures(const Settings& gameConfig) {
    std::array<std::string, kSlots> pictures = {
        "terrain/Zezaze_Vodoz0i.png", "terrain/RuduVuz.png",      "terrain/Zudedi.png",  "terrain/ZerezaZivar.png",
        "terrain/RovuDudu.png",       "terrain/RuzivoZidovo.png", "terrain/DodaDuz.png", "terrain/RidiRovared.png"};
    const std::vector<Settings> players = gameConfig.getSetting("ai_config").getIndexedSettingsList("ai_player");
    // The settings replace the whole set or nothing: seven entries keep the built-in names, and
    // from a longer list the first eight count. An entry without "user_pic" becomes empty and
    // later gets the default texture.
    if (players.size() < pictures.size()) return pictures;
    for (size_t i = 0; i < pictures.size(); ++i) pictures[i] = players[i].getString("user_pic", "");
    return pictures;
}

MenuHUD::Pictures MenuHUD::loadAIPictures(const std::array<std::string, kSlots>& names) {
    Pictures pictures;
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return pictures;
    // Small pictures: the lobby's slots draw them a few dozen pixels wide.
    TextureLoadDesc desc;
    desc.detailBias = kAIPictureDetailBias;
    for (size_t i = 0; i < names.size(); ++i) {
        // An entry that names no picture, or one that does not load, shows the default texture.
        ref_ptr<Texture> picture;
        if (!names[i].empty()) picture = resources->loadTexture(IO_MEDIA_PREFIX + names[i], desc);
        pictures[i] = picture ? picture : resources->getDefaultTexture<Texture>();
    }
    return pictures;
}

int MenuHUD::getLastLevelIndex(const Settings& gameConfig) {
    // Counting stops at the first gap: with levels 0, 1 and 3 set, the count is 2 and the last
    // index 1. No level at all gives 0, the same as a single level.
    int count = 0;
    while (gameConfig.isSet(Settings::indexedKey("Level", count))) ++count;
    return count > 0 ? count - 1 : 0;
}

int MenuHUD::getLastLevelIndex() const {
    KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? getLastLevelIndex(settings->getGameConfig()) : 0;
}

// --- buttons and small callbacks

void MenuHUD::onButtonClicked(const std::string& name, const Values& values) {
    // A click whose first value cannot be read as text is ignored. A button name without a branch
    // below still plays the sound but does nothing more.
    std::string button;
    if (!menuargs::readText(name, values, 0, button)) return;
    if (button != "btn_Ready") links_->playSound("main_button");
    if (button == "btn_Driver") {
        setDriverRole(true);
    } else if (button == "btn_Shooter") {
        setDriverRole(false);
    } else if (button == "btn_CreateGame" || button == "btn_HostGame") {
        createGame();
    } else if (button == "btn_Ready") {
        toggleReady();
    } else if (button == "btn_Update_List") {
        raise(EVT_REFRESH_LIST);
    } else if (button == "btn_LeaveLobby") {
        leaveLobby();
    } else if (button == "btn_goHome" || button == "btn_Cancel") {
        transitionTo("home");
        setMenuState(ROOT);
    } else if (button == "btn_OpenMpUI") {
        transitionTo("games_list");
        setMenuState(GAMES_LIST);
    } else if (button == "btn_Exit") {
        // The session is ended before the program is told to quit.
        links_->sendEndSession();
        links_->quit();
    } else if (button == "btn_Join") {
        joinSelectedGame();
    } else if (button == "btn_Cancel_Team") {
        team_popup_open_ = false;
        invoke("root.closePopup");
    } else if (button == "btn_Play") {
        startQuickMatch();
    } else if (button == "btn_Ok") {
        acknowledgePopup();
    } else if (button == "btn_Cancel_Waiting") {
        raise(EVT_CANCEL_WAITING);
    } else if (button == "btn_Invite_Friends") {
        inviteFriends();
    } else if (button == "btn_Forum") {
        links_->openGroupOverlay();
    }
}

void MenuHUD::onSendChat(const std::string& name, const Values& values) {
    std::string text;
    if (!menuargs::readText(name, values, 0, text) || !player_desc_) return;
    links_->writeChat(text);
}

void MenuHUD::onTechTreeOpen(const std::string& name, const Values& values) {
    int32_t page = 0;
    if (!menuargs::readInt(name, values, 0, page) || !player_desc_) return;
    if (page == 0) {
        tech_tree_->showCarTree(player_desc_);
    } else if (page == 1) {
        tech_tree_->showWeaponTree(player_desc_);
    }
}

void MenuHUD::onReturnToLobby(const std::string&, const Values&) {}

// --- creating, joining, quick match and leaving

void MenuHUD::createGame() {
    // The state set at the end of this method is not among these three, so a second press while a
    // game is being created is ignored.
    if (menu_state_ != ROOT && menu_state_ != GAMES_LIST && menu_state_ != CREATE_GAME) return;
    waitingMessage("Creating Game...", "Hosting");
    random_seed_ *= 16807u;
    // The low 31 bits of the seed are scaled to a fraction and give level 0, 1 or 2: 1073741824
    // gives 0.5, then 1.495, so level 1. Float rounding can bring the fraction to exactly 1, and
    // the factor 2.99 still gives 2 then, not 3.
    const float u = static_cast<float>(random_seed_ & 0x7FFFFFFFu) * (1.0f / 2147483648.0f);
    int level = static_cast<int>(u * 2.99f);
    selected_lobby_.level_id_ = level;
    raise(EVT_CREATE_GAME);
    setMenuState(LOBBY_ENTERING);
}

void MenuHUD::joinSelectedGame() {
    // Id 0 means no game is selected. The return comes before the event is raised, so no join is
    // started and the player lands on the list with an error.
    if (selected_lobby_.lobby_id_ == 0) {
        transitionTo("games_list");
        showError("unable to join lobby");
        return;
    }
    if (player_desc_) setSlotChangeTime(*player_desc_, links_->getCurrentTime());
    waitingMessage("Joining Game...", "Joining");
    raise(EVT_JOIN_GAME);
    setMenuState(LOBBY_ENTERING);
}

void MenuHUD::startQuickMatch() {
    raise(EVT_QUICK_MATCH);
    setMenuState(LOBBY_ENTERING);
    waitingMessage("Searching Best Match...", "Quick Match");
}

void MenuHUD::leaveLobby() {
    transitionTo("home");
    setMenuState(ROOT);
    raise(EVT_LEAVE_LOBBY);
}

void MenuHUD::inviteFriends() {
    // The overlay needs both a lobby to invite to and a Steam session; otherwise the button has no
    // effect beyond its sound.
    if (selected_lobby_.lobby_id_ != 0 && links_->isSteamSession())
        links_->openInviteOverlay(selected_lobby_.lobby_id_);
}

void MenuHUD::onSelectedMapIndex(const std::string& name, const Values& values) {
    int32_t level = 0;
    if (!menuargs::readInt(name, values, 0, level)) return;
    if (player_desc_) {
        const int32_t classLevel = static_cast<int32_t>(player_desc_->score_tier);
        // The player's tier caps the level: tier 2 turns a request for 5 into 2, and a negative
        // tier gives 0. Without a description the request is taken as it is.
        selected_lobby_.level_id_ = classLevel < 0 ? 0 : std::min(level, classLevel);
    } else {
        selected_lobby_.level_id_ = level;
    }
}

void MenuHUD::onSelectedClassIndex(const std::string& name, const Values& values) {
    int32_t number = 0;
    if (!menuargs::readInt(name, values, 0, number)) return;
    // The movie counts classes from 1, the menu from 0: 3 is kept as 2.
    selected_class_index_ = number - 1;
}

void MenuHUD::onSetSelectedServer(const std::string& name, const Values& values) {
    int32_t index = 0;
    if (!menuargs::readInt(name, values, 0, index)) return;
    // A negative index clears just the id, which is enough for joining and inviting to see no
    // selection. An index past the end changes nothing.
    if (index < 0) {
        selected_lobby_.lobby_id_ = 0;
    } else if (static_cast<size_t>(index) < games_list_.size()) {
        // The entry is copied whole, so the selection survives when games_list_ is cleared or
        // filled again.
        selected_lobby_ = games_list_[static_cast<size_t>(index)];
    }
}
