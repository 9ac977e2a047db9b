// The front-end menu and lobby screen: one movie with its pages (home, games
// list, lobby), its popups and its panels. The main-menu state drives it: it
// calls the operations below and reads the screen state and the one-frame
// event flags each frame to decide what the network layer must do; the HUD
// itself never calls the network layer for lobby requests. The movie is heard
// through its named callbacks, and a game pad's A, Start, Up and Down are
// turned into the callbacks the movie would raise.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Scene/MessageSubscriber.h"
#include "GUI/ScaleformHUD.h"
#include "SwfPlayer.h"
#include "Tarvisk/hud/MenuHUDLinks.h"
#include "Tarvisk/hud/MenuHUDMovie.h"
#include "Tarvisk/events/KestruneTeamplay.h"
#include "Tarvisk/hud/MenuHUDTeamplay.h"
#include "Tarvisk/hud/TechTreeHUD.h"
#include "Tarvisk/players/GamePlayerDescription.h"

class LocalPlayerRaceResults;
class MessageEngine;
class ScaleformMovieBase;
class ScaleformMovieInstance;
class Settings;
class Texture;
struct ConsoleLine;

class MenuHUD : public ScaleformHUD, public KestruneTeamplayListener, public MessageSubscriber {
public:
    static constexpr int kViewport = 0;
    static constexpr int kRenderStage = 1;
    static constexpr const char* kMenuMovie = "hud/frontend_menu.swf";
    static constexpr const char* kSharedMovie = "hud/ingame_shared.swf";
    static constexpr int kSlots = 8;
    static constexpr int kMaxListedGames = 40;
    static constexpr int kTeamRows = 12;
    // The movie's array of the lines its screen shows.
    static constexpr const char* kScreenLines = "root.screen_lines";
    // The movie's pages, each a clip "page_<name>", and the array its lobby list draws its slots from.
    static constexpr const char* kPages[] = {"home", "games_list", "lobby"};
    static constexpr const char* kSlotRows = "root.lobby_slot_rows";
    // The array the games list's page draws its rows from, and how many rows it has.
    static constexpr const char* kGameRows = "root.games_list_rows";
    static constexpr int kShownGameRows = 6;
    // A chat line's words are cut to this many bytes, names to menuargs::kMaxPeerText.
    static constexpr size_t kMaxChatLine = 200;

    enum ScreenState {
        IN_ACTIVE = 0,
        INVALID = 1,
        ROOT = 2,
        GAMES_LIST = 3,
        CREATE_GAME = 4,
        LOBBY_ENTERING = 5,
        LOBBY = 6,
        LOBBY_READY = 7,
    };
    enum EventFlag {
        EVT_TEAM_CHANGED = 0,
        EVT_ROLE_CHANGED = 1,
        EVT_READY_TOGGLED = 2,
        EVT_PLAYER_DATA_CHANGED = 3,
        EVT_CREATE_GAME = 4,
        EVT_JOIN_GAME = 5,
        EVT_LEAVE_LOBBY = 6,
        EVT_REFRESH_LIST = 7,
        EVT_CANCEL_WAITING = 8,
        EVT_POPUP_CONFIRMED = 9,
        EVT_SLOT_CONFLICT = 10,
        EVT_QUICK_MATCH = 11,
        EVT_COUNT = 12,
    };
    enum PadButton { PAD_A, PAD_START, PAD_UP, PAD_DOWN };
    // The typed Escape: leaves the lobby, goes home from the games list, dismisses an error or a notice.
    void onEscape();
    typedef std::vector<swf::Value> Values;
    typedef void (MenuHUD::*Handler)(const std::string& name, const Values& values);
    typedef std::vector<ref_ptr<GamePlayerDescription>> Players;

    // Loads both movies through the resource engine under "media:/".
    explicit MenuHUD(std::unique_ptr<MenuHUDLinks> links = nullptr);
    // With movie definitions already loaded (either may be null).
    MenuHUD(ref_ptr<ScaleformMovieBase> menuMovie, ref_ptr<ScaleformMovieBase> sharedMovie,
            std::unique_ptr<MenuHUDLinks> links = nullptr);

    // The per-frame hook: clears the event flags and runs the lobby's frame.
    void update() override;

    // --- screen states
    void setMenuState(int state);
    int getMenuState() const { return menu_state_; }
    int getPreviousMenuState() const { return previous_menu_state_; }
    int getLastRequestedMenuState() const { return requested_menu_state_; }
    static const char* menuScreenStateName(int state);
    bool getEventFlag(int flag) const { return flag >= 0 && flag < EVT_COUNT && events_[flag]; }

    // --- pages and popups
    void showSynchronizingMessage(const std::string& text);
    void showJoiningMessage(const std::string& text);
    void showJoiningFromInvitation();
    void enterLobby(const LobbyDescription& entry);
    void showErrorAndGoHome(const std::string& text);
    void closePopupAndShowError(const std::string& text);
    void showError(const std::string& text);
    void closePopupAndReturnHome();
    void returnHomeAndCreateGame();
    void showHomeWithTeam();
    void showNotification(const std::string& text, const std::string& title);
    // The names the main-menu state knows these by.
    void returnHome() { showJoiningFromInvitation(); }
    void goHome() { returnHomeAndCreateGame(); }
    void leaveToHome() { closePopupAndReturnHome(); }

    void setVersionText(const std::string& text) { version_text_ = text; }
    const std::string& getVersionText() const { return version_text_; }
    void setLevelNames(const std::vector<std::string>& names) { level_names_ = names; }
    const std::vector<std::string>& getLevelNames() const { return level_names_; }

    // --- player data
    void updatePlayerData(ref_ptr<GamePlayerDescription> description);
    void updatePlayerData() { updatePlayerData(player_desc_); }
    void refreshPlayerData();
    const ref_ptr<GamePlayerDescription>& getLocalPlayer() const { return player_desc_; }
    // After a race: the summary, then notifications of what became affordable.
    void showCareerUpdate(const ref_ptr<LocalPlayerRaceResults>& results);
    size_t getQueuedMessageCount() const { return message_queue_.size(); }

    // --- games list and current lobby
    void setGamesList(const std::vector<LobbyDescription>& list);
    const std::vector<LobbyDescription>& getGamesList() const { return games_list_; }
    void setGamesListUpdating(bool updating);
    void updateServerList();
    void updateLobbyDescription(const LobbyDescription& entry);
    void applyJoinedLobbyParams(const LobbyDescription& entry) { updateLobbyDescription(entry); }
    const LobbyDescription& getCurrentLobby() const { return selected_lobby_; }
    void setLobbyLevel(int level);
    void setUseAI(bool useAI);
    void setUseAi(bool useAI) { setUseAI(useAI); }
    bool getUseAI() const { return use_ai_; }
    int getSelectedLevelIndex() const { return selected_lobby_.level_id_; }
    void setSelectedLevelIndex(int level) { selected_lobby_.level_id_ = level; }
    int getCreateGameOption() const { return selected_class_index_; }
    void clearCreateGameOption() { selected_class_index_ = 0; }
    void setGameClass(int classLevel) { selected_class_index_ = classLevel; }
    // The count of the game configuration's "Level" list minus one, at least 0.
    int getLastLevelIndex() const;
    static int getLastLevelIndex(const Settings& gameConfig);
    ref_ptr<GamePlayerDescription> findLobbyEntry(int team, int playerClass) const;

    // --- lobby players, loadout, ready timer, chat and audio
    // The AI players of the lobby, as the main-menu state hands them over.
    void setLobbyMembers(const Players& aiPlayers) { setLobbyAIPlayers(aiPlayers); }
    void setLobbyAIPlayers(const Players& aiPlayers);
    // The remote players of the joined lobby.
    void setRemotePlayers(const Players& remotePlayers);
    void clearLobbyPlayers();
    void clearPlayerLists() { clearLobbyPlayers(); }
    const Players& getRemotePlayers() const { return lobby_members_; }
    const Players& getAIPlayers() const { return ai_players_; }
    bool isAnyPlayerReady() const;
    bool areAllPlayersReady() const;
    void setVehicle(int carType);
    void setLocalVehicleClass(int carType) { setVehicle(carType); }
    void setDriverRole(bool driver);
    void setLocalDriverRole(bool driver) { setDriverRole(driver); }
    void setAICheckbox(bool useAI);
    void setReadyTimer(int seconds);
    int getReadyTimer() const { return ready_timer_; }
    // The countdown the lobby shows for the seconds left: none (-1) while a
    // minute or more remains.
    static int readyTimerFor(double remainingSeconds);
    void updateChatText();
    static std::string buildChatText(const std::vector<ConsoleLine>& lines);
    void setAudioSliders();
    void initAudioSettings() { setAudioSliders(); }

    // --- lobby slots and ready state
    void updateLobbySlots();
    bool selectSlot(int slot);
    bool isSlotTaken(int slot) const;
    int findFreeSlot() const;
    bool hasTeamConflicts() const;
    bool resolveSlotConflict();
    void toggleReady();
    void setDriverShooterToggler(bool driver);
    void showSlotTurrets(const GamePlayerDescription& shooter);

    // --- requests
    void createGame();
    void joinSelectedGame();
    void startQuickMatch();
    void leaveLobby();
    void inviteFriends();
    void acknowledgePopup();

    // --- loadout
    void selectNextVehicle(GamePlayerDescription& description) const;
    void selectPreviousVehicle(GamePlayerDescription& description) const;

    // --- team popup and display
    bool updateTeamCreationAllowed();
    void updateTeamDisplay(int team);
    static void resetTeamIdentity(GamePlayerDescription& description);
    ref_ptr<GamePlayerDescription> getTeamPartner() const;
    bool isTeamPopupOpen() const { return team_popup_open_; }
    bool isTeamUpdatePending() const { return team_update_pending_; }

    // --- teams list (replies of the team-play service)
    void onBestTeamRankReply(const Settings& reply, const KestruneTeamplayRequest* request) override;
    void onMyTeamsRankReply(const Settings& reply, const KestruneTeamplayRequest* request) override;
    void onTeamRanksFromToReply(const Settings& reply, const KestruneTeamplayRequest* request) override;
    void onReplyE(const Settings&, const KestruneTeamplayRequest*) override {}
    const std::vector<TeamListEntry>& getStoredTeams() const { return teams_list_; }
    int getTeamsListPage() const { return team_list_page_; }

    // The pictures of the AI players: entries 0 to 3 for the drivers of teams
    // 0 to 3, 4 to 7 for their shooters. The game configuration's "ai_config"
    // names them ("user_pic" of the first eight "ai_player" entries) when it
    // lists eight players or more; the built-in ones otherwise.
    static std::array<std::string, kSlots> getAIAvatarPictures(const Settings& gameConfig);
    const std::array<std::string, kSlots>& getAIAvatarPictures() const { return ai_picture_names_; }
    // The pictures themselves, loaded when the menu is made: an empty name or
    // a picture that does not load gives the resource engine's default
    // texture; without a resource engine every entry stays null.
    typedef std::array<ref_ptr<Texture>, kSlots> Pictures;
    const Pictures& getAIPictures() const { return ai_pictures_; }
    static Pictures loadAIPictures(const std::array<std::string, kSlots>& names);

    // --- the movie
    // Runs every handler registered under the name at once, in registration
    // order (the movie's own callbacks arrive through the movie service);
    // false when the name has none.
    bool onMovieCallback(const std::string& name, const Values& values);
    // Registers one more handler of a callback name; nothing without a movie.
    void addMovieCallback(const std::string& name, Handler handler);
    size_t getCallbackCount() const { return callback_count_; }
    // Pad buttons as the movie's own requests on the page shown.
    void onPadButton(PadButton button);
    // The first pad's A, Start, Up and Down, while the menu is on screen.
    void onMessage(GSMessage* message) override;
    // The movie's record: the calls made and the state it holds; null without a movie.
    const MenuHUDMovie* getMovieRecord() const { return record_.get(); }
    std::vector<std::string> describeScreen() const;
    MenuHUDLinks& getLinks() { return *links_; }
    // The tech screen on the menu's movie; there (without a movie, too) for the menu's whole life.
    TechTreeHUD& getTechTree() { return *tech_tree_; }

    // The process-wide seed the level of a created game is drawn from.
    static uint32_t getRandomSeed() { return random_seed_; }
    static void setRandomSeed(uint32_t seed) { random_seed_ = seed; }

    // The description fields the menu keeps its slot times and team identity in.
    static double getSlotChangeTime(const GamePlayerDescription& d) { return d.reserved_double; }
    static void setSlotChangeTime(GamePlayerDescription& d, double t) { d.reserved_double = t; }
    static int32_t getTeamLogo(const GamePlayerDescription& d) { return d.reserved_short; }
    static void setTeamLogo(GamePlayerDescription& d, int32_t logo) { d.reserved_short = static_cast<int16_t>(logo); }
    static int32_t getSessionTeamPoints(const GamePlayerDescription& d) { return d.reserved_int; }
    static void setSessionTeamPoints(GamePlayerDescription& d, int32_t points) { d.reserved_int = points; }

    // The movie's callbacks, each reading the arguments it needs from the
    // front of the list and ignoring a call with fewer.
    void onButtonClicked(const std::string& name, const Values& values);
    void onShowTeamPopup(const std::string& name, const Values& values);
    void onTeamSetupConfirmationClick(const std::string& name, const Values& values);
    void onSelectVehiclePrev(const std::string& name, const Values& values);
    void onSelectVehicleNext(const std::string& name, const Values& values);
    void onSelectWeaponPrev(const std::string& name, const Values& values);
    void onSelectWeaponNext(const std::string& name, const Values& values);
    void onBuyButtonClick(const std::string& name, const Values& values);
    void onSetSelectedServer(const std::string& name, const Values& values);
    void onSlotSelected(const std::string& name, const Values& values);
    void onSliderMoved(const std::string& name, const Values& values);
    void onSelectedMapIndex(const std::string& name, const Values& values);
    void onSelectedClassIndex(const std::string& name, const Values& values);
    void onPlayerVehicleSelection(const std::string& name, const Values& values);
    void onShowSteamProfile(const std::string& name, const Values& values);
    void onTechTreeOpen(const std::string& name, const Values& values);
    void onCheckBoxClicked(const std::string& name, const Values& values);
    void onSendChat(const std::string& name, const Values& values);
    void onTeamListMode(const std::string& name, const Values& values);
    void onCycleTeamList(const std::string& name, const Values& values);
    void onReturnToLobby(const std::string& name, const Values& values);

protected:
    ~MenuHUD() override;

private:
    void construct(ref_ptr<ScaleformMovieBase> menuMovie, ref_ptr<ScaleformMovieBase> sharedMovie);
    void raise(int flag) { events_[static_cast<size_t>(flag)] = true; }
    bool inLobbyStates() const { return menu_state_ == LOBBY || menu_state_ == LOBBY_READY; }
    // The movie's focus on the lobby's Ready; tried again each frame until the page shows it.
    void focusReady();
    bool ready_focus_pending_ = false;
    void waitingMessage(const std::string& text, const std::string& title);
    void transitionTo(const std::string& page);
    void invoke(const std::string& path, const Values& args = {});
    void setNumber(const std::string& path, double value);
    void updateLobby();
    // Hands the screen's lines to the movie, which draws them.
    void showScreen();
    void pushPlayerDataObject(bool withProgress);
    void showTeamRow(int row, const TeamListEntry& entry, bool highlight);
    void clearTeamRows();
    void setTeamListPosition(int first, int total);
    uint64_t getTeamKey() const;
    void stepVehicle(GamePlayerDescription& description, int step) const;
    void selectWeapon(int32_t slot, bool next);

    std::unique_ptr<MenuHUDLinks> links_;
    std::unique_ptr<MenuHUDMovie> record_;
    // Declared after the record it sends through, so it goes first.
    ref_ptr<TechTreeHUD> tech_tree_;
    ref_ptr<ScaleformMovieBase> shared_movie_def_;
    size_t callback_count_ = 0;
    std::array<std::string, kSlots> ai_picture_names_;
    Pictures ai_pictures_;

    std::string version_text_;
    std::vector<std::string> level_names_;
    int selected_class_index_ = 0;
    float lobby_time_ = 0.0f;
    std::vector<LobbyDescription> games_list_;
    Players lobby_members_;
    Players ai_players_;
    ref_ptr<GamePlayerDescription> player_desc_;
    int menu_state_ = IN_ACTIVE;
    int previous_menu_state_ = IN_ACTIVE;
    int requested_menu_state_ = IN_ACTIVE;
    std::array<bool, EVT_COUNT> events_{};
    bool use_ai_ = true;
    LobbyDescription selected_lobby_;
    int ready_timer_ = 99;
    std::deque<std::pair<std::string, std::string>> message_queue_;
    std::vector<TeamListEntry> teams_list_;
    int team_list_page_ = 0;
    int total_teams_ = 0;
    bool team_popup_open_ = false;
    bool team_update_pending_ = false;
    uint64_t team_partner_id_ = 0;
    MessageEngine* messages_ = nullptr;

    static uint32_t random_seed_;
};
