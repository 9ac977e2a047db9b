// The state under which the front-end menu and the online lobby run. It keeps
// the local player's description, starts races by pushing
// "GameSceneGameState" with the level, event, class and play style, and when
// the race is popped resumes in its lobby on the next level, or on the home
// page after an aborted race. In demo mode a resumed menu pops itself. It
// registers the menu's console commands, which run only in admin mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Korvane/GameHost.h"
#include "Kernel/ref_ptr.h"
#include "Network/KestruneNetwork.h"
#include "EngineCore/GameState.h"
#include "Scene/MessageSubscriber.h"
#include "Tarvisk/players/GamePlayerDescription.h"

class GameEngine;
class MenuHUD;
class Settings;
struct RGBA_float;
class TextConsole;

class MainMenuState : public GameState, public MessageSubscriber {
public:
    static constexpr const char* kDefaultLevelPath = "Lvl1_China_Tier1.level";
    static constexpr const char* kDefaultLevelEvent = "FullBlownClass1";
    static constexpr double kLongCountdownSeconds = 50.0;
    static constexpr double kShortCountdownSeconds = 3.0;
    static constexpr double kStartGraceSeconds = 2.0;
    // The ready timer shows no number while more than this remains.
    static constexpr double kReadyTimerShownSeconds = 60.0;
    static constexpr double kGamesListRefreshSeconds = 5.0;
    // While two players claim one lobby slot, the local player's information goes out again every this many
    // frames, so both sides settle the claim on the latest slot times.
    static constexpr uint32_t kConflictBroadcastFrames = 30;
    // Two peers' game timers agree when their offsets sum to no more than one frame at 30 Hz.
    static constexpr double kTimerToleranceSeconds = 1.0 / 30.0;
    static constexpr int kTeamSlots = 4;
    // The bit of "gameplay_flag" telling that a new Brennic rank waits to be announced.
    static constexpr uint32_t kNewBrennicFlag = 1;
    // The slots of the deployable counts in a description.
    enum DeployableSlot : size_t {
        DT_SNIPER_TIER_2_AMMO = 0,
        DT_SNIPER_TIER_3_AMMO = 1,
        DT_BURST_TIER_2_AMMO = 2,
        DT_BURST_TIER_3_AMMO = 3,
        DT_SEMIGUIDED_MISSILE = 4,
        DT_HOMING_MISSILE = 5,
        DT_ANGEL_FIRE = 6,
        DT_PLASMA_SHIELD = 7,
    };
    // What one pass of the lobby's timer check decides for a peer.
    enum class PeerTimerSync { Measuring, MeasureAgain, Synced };

    // Answers from `engine`; null: from the engine running (tests, tools).
    explicit MainMenuState(GameEngine* engine = nullptr);
    ~MainMenuState() override;

    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    bool applyTestCase(const std::string&) override { return true; }
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string& name, const GameStateOptions& options) override;
    void onResume(const std::string& name, const GameStateOptions& options) override;
    void onMessage(GSMessage* message) override;

    // Builds the racer list and the options and pushes the game scene.
    void startGame(bool joinInProgress);
    void setupAiPlayers();
    void removeAiPlayers();
    void publishAiPlayers();
    ref_ptr<GamePlayerDescription> createLocalPlayerDescription();
    void addLocalRacer(const GamePlayerDescription& description);
    void addAiRacer(const GamePlayerDescription& description);
    void addRemoteRacer(const GamePlayerDescription& description);

    // The level table of the game configuration's "Level" list, read afresh on every call.
    static std::vector<std::string> getLevelShortNames();
    static std::string getLevelPath(unsigned int index);
    static std::string getLevelEvent(unsigned int index);
    static unsigned int getLevelCount();
    static unsigned int getLastLevelIndex();
    // A lobby's level and laps as the menu accepts them: some laps and a level of the table. An empty table
    // accepts no level at all.
    static bool isLobbyLevelValid(unsigned int levelIndex, int laps);

    // "RaceAborted" absent, empty or "false" is a finished race; any other value an aborted one.
    static bool isRaceAborted(const GameStateOptions& options);
    // The number the lobby's ready timer shows: the whole seconds left, never below 0, or -1 while more
    // than a minute remains.
    static int readyTimerValue(double remainingSeconds);
    // The peer is still measuring while either offset is 0; otherwise it is synced when their sum is
    // within the tolerance.
    static PeerTimerSync peerTimerSync(double offsetHere, double offsetReported);
    static RGBA_float chatColorForTeam(int code);
    // Whether a frame of that number re-sends the local player's information during a slot conflict.
    static bool isConflictBroadcastFrame(uint32_t frame) { return frame % kConflictBroadcastFrames == 0; }
    // The enter-game time one lobby pass asks for, given the time already agreed (the largest finite double
    // before any): now + 3 s once everyone is ready, now + 50 s once anyone is, and only when that is earlier
    // than the agreed time, so the countdown never lengthens. False when nothing is to be sent.
    static bool enterGameTimeToSend(bool anyReady, bool allReady, double now, double agreed, double& send);
    // At 0 s the race starts when every remote player is ready; 2 s later it starts in any case.
    static bool raceStartsNow(double remainingSeconds, bool remotesReady);
    // The AI players a lobby of these players gets: shooters first, then drivers, each in the free team
    // slots, at most "num_ai_turrets" and "num_ai_vehicles" and four of a role; odd driver slots take the
    // game class + 10.
    static std::vector<GamePlayerDescription> makeAiPlayers(const Settings& config, const GamePlayerDescription& local,
                                                            const std::vector<GamePlayerDescription>& remotes,
                                                            int32_t gameClass);
    // Of the lobby's players the one with the smallest key (team slot x 4 + role) sets up the AI players.
    static bool setsUpAiPlayers(const GamePlayerDescription& local, const std::vector<GamePlayerDescription>& remotes);
    // A name as a 64-byte field holds it: at most 63 bytes, cut before a split UTF-8 sequence.
    static std::string fitName(const std::string& name);
    static std::string defaultAiName(int slot, GamePlayerDescription::PlayerClass role);

    // What the menu holds of the coming race; the menu movie sets these.
    void setSelectedLevelIndex(unsigned int index) { selected_level_ = index; }
    unsigned int getSelectedLevelIndex() const { return selected_level_; }
    void setGameClass(int32_t gameClass) { game_class_ = gameClass; }
    int32_t getGameClass() const { return game_class_; }
    void setUseAi(bool on) { use_ai_ = on; }
    const ref_ptr<GamePlayerDescription>& getLocalDescription() const { return local_description_; }
    const std::vector<GamePlayerDescription>& getAiPlayers() const { return ai_players_; }
    const std::vector<GamePlayerDescription>& getRemotePlayers() const { return remote_players_; }
    void setRemotePlayers(const std::vector<GamePlayerDescription>& players) { remote_players_ = players; }
    const GameStateOptions& getOptions() const { return options_; }
    const std::string& getVersionText() const { return version_text_; }
    // The last error the menu would show on its home page, empty when none.
    const std::string& getLastError() const { return last_error_; }
    MenuHUD* getMenuHud() const { return menu_hud_; }

    // The console commands, registered once on entry.
    void registerConsoleCommands();
    void cmdSetPlayerXP(const char* arguments, const char*);
    void cmdSetPlayerLevel(const char* arguments, const char*);
    void cmdSetPlayerBrennic(const char* arguments, const char*);
    void cmdSetPlayerCredits(const char* arguments, const char*);
    void cmdSetPlayerRich(const char*, const char*);
    void cmdSetLobbyLevel(const char* arguments, const char*);
    void cmdSavePlayerDescription(const char*, const char*);
    void cmdResetPlayerDescription(const char*, const char*);
    void cmdPrintSteamID(const char*, const char*);
    void cmdPrintGameSettings(const char*, const char*);
    void cmdSet(const char* arguments, const char*);
    void cmdGet(const char* arguments, const char*);

    // The lobby flow: the menu's one-frame requests, the lobby's countdown, and the network layer's events.
    void processMenuRequests();
    // While the lobby is being entered: waits for every member's connection and for every peer's game timer
    // to agree within the tolerance, then enters the lobby.
    void updateStartSync();
    void updateLobby();
    void onPlayerListChanged(const char* data, const char*);
    void onGameListChanged(const char* data, const char*);
    void onLobbyJoined(const char* data, const char*);
    void onLobbyJoinFailed(const char* data, const char*);
    void onLobbyCreateFailed(const char* data, const char*);
    void onLobbyCreated(const char* data, const char*);
    void onQuickmatchNoGamesFound(const char* data, const char*);
    void onJoinedLobbyParamsUpdate(const char* data, const char*);
    void onRemotePlayerEntersGame(const char* data, const char*);
    void onGotDisconnected(const char* data, const char*);
    void onLobbyAskForJoin(const char* data, const char*);

    // The lobby id of an invitation: a plain unsigned decimal number, 0 for anything else.
    static uint64_t parseLobbyId(const std::string& word);

private:
    // What the menu asks of the engine.
    EngineGameHost host_;
    void bindNetwork();
    void unbindNetwork();
    bool localReady() const;
    KestruneNetwork::GServerListEntry menuEntryOfJoinedLobby() const;
    void activate();
    // The account's "sfx_volume" and "music_volume", each when the account holds it.
    void applyStoredVolumes();
    void deactivate();
    // Kept as the last error, shown and logged; the menu goes home with it unless told not to.
    void showError(const std::string& text, bool goHome = true);
    void reply(const std::string& text);
    // The local description as the menu shows it, after a change.
    void refreshPlayerData();
    bool setScoreFromArgument(const char* arguments, uint32_t& field, const char* missing, const char* done);
    void joinFromInvitation();
    void announceNewBrennic();
    // Back in a lobby of this computer's alone after a finished race: the AI players who raced take their
    // slots again and the local player is ready, so the next race starts after the short countdown.
    void readyForTheNextRace(const std::vector<GamePlayerDescription>& racedAi);
    // The menu's music is the music player's intro playlist, asked for on every entry and resume and started
    // as soon as the player has read its playlists; a race stops it for its own.
    void askForMenuMusic();
    void startMenuMusic();
    void stopMenuMusic();

    GameStateOptions options_;
    // Not owned: the HUD manager keeps it. Null until the first activation and after a deactivation that hid it.
    MenuHUD* menu_hud_ = nullptr;
    std::string version_text_;
    float games_list_timer_ = 0.0f;
    ref_ptr<GamePlayerDescription> local_description_;
    std::vector<GamePlayerDescription> ai_players_;
    std::vector<GamePlayerDescription> remote_players_;
    unsigned int selected_level_ = 0;
    int32_t game_class_ = 1;
    bool use_ai_ = true;
    // The AI players who raced, kept in a lobby of this computer's alone until someone else comes in, the
    // lobby's AI is switched off or the next race starts with them.
    bool raced_ai_kept_ = false;
    bool menu_music_pending_ = false;
    // The invitation on the command line is acted on once a run.
    bool invitation_used_ = false;
    bool subscribed_ = false;
    bool commands_registered_ = false;
    std::string last_error_;
};
