/*
 * Runs the main menu before and between races, and hands the chosen race over to the game scene
 * state. onEnter sets up the network and the first showing; activate and deactivate then bracket
 * each stretch in which the menu is in use. While it is active, onUpdate advances the music
 * request, the menu's requests and the lobby. startGame gathers the local, remote and AI racers
 * and pushes the race, and onResume takes up its outcome: the next level in the same lobby, or the
 * home page. The static helpers at the end hold the level lookups and the countdown rules.
 */
#include "Tarvisk/gamestates/MainMenuState.h"

#include <algorithm>
#include <cmath>

#include "Audio/AudioEngine.h"
#include "Audio/JukeboxPlayer.h"
#include "Audio/SplitScreenSoundManager.h"
#include "Audio/SoundTools.h"
#include "FileIO/ResourceEngine.h"
#include "Input/InputEngine.h"
#include "Input/InputMessages.h"
#include "Kernel/Log.h"
#include "Network/KestruneNetwork.h"
#include "Network/NetworkEntity.h"
#include "Renderer/AbstractRenderer.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/NativeChatMessage.h"
#include "EngineCore/TextConsole.h"
#include "EngineCore/UI3DObject.h"
#include "EngineCore/events/JukeboxEvents.h"
#include "Graphics/gfx/VRManager.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/events/KestruneTeamplay.h"
#include "Tarvisk/gamestates/AppStartGameState.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/ValidationAndSyncState.h"
#include "Tarvisk/hud/AlienwareModule.h"
#include "Tarvisk/hud/KestruneHUDManager.h"
#include "Tarvisk/hud/MenuHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

namespace {
// One bit of the mouse message's button mask; onMessage moves a borderless window only while it is
// set.
constexpr uint32_t kDragButtonMask = 4;
// The device lights' colour while the menu shows, packed as alpha, red, green and blue bytes, and its action kind.
constexpr uint32_t kMenuLightColour = 0xFF0000FF;
constexpr int kMenuLightKind = 2;
// The headset's status line at the foot of the screen.
constexpr float kHeadsetStatusX = 2.0f;
// Counted up from the bottom edge: on a screen 1080 high the line is drawn at 1067.
constexpr float kHeadsetStatusRise = 13.0f;
constexpr int kHeadsetStatusSize = 10;

const Settings& gameConfig() {
    // Static because a reference to it is returned and must outlive the call. Without the settings
    // singleton the callers read their defaults from it and need no test of their own.
    static const Settings empty;
    const KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? settings->getGameConfig() : empty;
}

sound::SplitScreenSoundManager* menuSound() {
    AudioEngine* audio = audioAccess();
    // An engine without a valid device counts as no sound at all, so callers need to test only the
    // returned pointer.
    return audio && audio->isValidDevice() ? audio->getSplitScreenSoundManager() : nullptr;
}
}  // namespace

MainMenuState::MainMenuState(GameEngine* engine) : GameState("MainMenuState"), host_(engine) {
    if (const ApplicationSettings* settings = host_.settings()) version_text_ = settings->version_;
}

MainMenuState::~MainMenuState() {
    // Unbound first, so that the network is not released while this menu is still bound to it.
    unbindNetwork();
    KestruneNetwork::releaseInstance();
    // deactivate clears the flag, so this applies only when the state is destroyed while the menu
    // is still active.
    if (subscribed_) {
        if (MessageEngine* messages = host_.messages()) messages->removeSubscriber(this);
    }
}

void MainMenuState::onEnter(const std::string&, const GameStateOptions& options) {
    LOG_INFO(Log::GAMEPLAY, "MainMenuState: entered");
    const bool demo = AppStartGameState::isDemoMode();
    // In demo mode the menu starts no sound or music of its own; startGame tests the same flag and
    // then has none to stop.
    if (!demo) {
        if (sound::SplitScreenSoundManager* sound = menuSound()) {
            for (const char* name : {"music_splashscreen", "music_epic_00", "splashscreen"}) {
                sound->startSFX(name, false, false, 0.0f, false);
            }
        }
        askForMenuMusic();
    }
    // Made before activate, which fetches the instance to get the local avatar and to publish the
    // player's description.
    if (KestruneNetwork* network = KestruneNetwork::createInstance()) network->setLevelCount(getLevelCount());
    if (NetworkEntity* entity = NetworkEntity::getInstance()) {
        const KestruneSettings* settings = KestruneSettings::getInstance();
        const bool disabled = settings && settings->getGameConfig().getBool("multiplayer_disabled", false);
        if (!disabled && !entity->isNetworkingStarted()) entity->startNetworking(0);
        // The account's statistics, which the menu's volumes and the usage counters read once they arrive.
        entity->getStats().requestCurrentStats();
    }
    options_ = options;
    if (KestruneSettings* settings = KestruneSettings::getInstance()) settings->clearPlayerDescriptions();
    // Has to come before the lines below: it creates the local description that the autostart
    // writes to without a test, and it looks up the menu HUD.
    activate();
    if (menu_hud_) {
        menu_hud_->setVersionText(version_text_);
        menu_hud_->setLevelNames(getLevelShortNames());
    }

    if (options_.isSet("autostart")) {
        std::string style;
        options_.get("PlayStyle", style);
        // Anything but "Shooter", a missing style included, starts a driver. The vehicle class is
        // 1 unless the option is given; atoi turns a text that does not begin with a number into
        // 0.
        if (style != "Shooter") {
            int vehicleClass = 1;
            std::string text;
            if (options_.get("VehicleClass", text)) vehicleClass = std::atoi(text.c_str());
            local_description_->player_class = GamePlayerDescription::PC_DRIVER;
            local_description_->vehicle_type = vehicleClass;
        } else {
            local_description_->player_class = GamePlayerDescription::PC_SHOOTER;
        }
        setupAiPlayers();
        startGame(false);
    }
    // Comes after activate, as joining needs the network instance and, on success, turns the menu
    // HUD's page.
    joinFromInvitation();
    registerConsoleCommands();
}

void MainMenuState::joinFromInvitation() {
    const std::vector<std::string>& words = engineAccess().getSettings().command_line_;
    // Expects the switch as the second word and the lobby number as the third, as in "game
    // +connect_lobby 123". The size is tested first, so that neither index runs past the end.
    if (words.size() <= 2 || words[1] != "+connect_lobby" || invitation_used_) return;
    // Marked as used before the attempt, so an invitation that fails is reported once and not
    // tried again.
    invitation_used_ = true;
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (network && network->joinLobby(parseLobbyId(words[2]), true)) {
        if (menu_hud_) menu_hud_->returnHome();
    } else {
        showError("unable to join lobby from invitation");
    }
}

// Reads a decimal number digit by digit and gives 0 for a word that is empty, too long, too large
// or holds any other character. Twenty digits is the length of the largest 64-bit value,
// 18446744073709551615.
uint64_t MainMenuState::parseLobbyId(const std::string& word) {
    if (word.empty() || word.size() > 20) return 0;
    uint64_t id = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return 0;
        const uint64_t digit = uint64_t(c - '0');
        // Tests for overflow before multiplying. After the digits 1844674407370955161 a 5 is
        // accepted, as (max - 5) / 10 is that same number; a 6 is refused, as (max - 6) / 10 is
        // one less.
        if (id > (UINT64_MAX - digit) / 10) return 0;
        id = id * 10 + digit;
    }
    return id;
}

// Shared by onEnter and onResume, so each step must bear being repeated: the subscription is
// guarded by a flag, the HUD row is made only when absent, and the lists are emptied before use.
void MainMenuState::activate() {
    // The headset shows the menu when one is there.
    VRManager::setActive(VRManager::isPresent());
    if (KestruneSettings* settings = KestruneSettings::getInstance()) settings->clearPlayerDescriptions();
    if (!subscribed_) {
        if (MessageEngine* messages = engineAccess().getMessageEngine()) {
            messages->addSubscriber(this);
            subscribed_ = true;
        }
    }
    // Removed first, so that however the menu was left each event reaches it once.
    unbindNetwork();
    bindNetwork();
    KestruneSettings* settings = KestruneSettings::getInstance();
    KestruneHUDManager* huds = settings ? settings->getHUDManager().get() : nullptr;
    if (huds && !huds->hasHuds(KestruneHUDManager::kLobbyRow)) huds->createHudRow(KestruneHUDManager::kLobbyRow);
    // Keeps the old description alive while the member is replaced, so that its vehicle can be
    // carried over; it is null on the first activation.
    const ref_ptr<GamePlayerDescription> earlier = local_description_;
    local_description_ = createLocalPlayerDescription();
    // The car chosen in this game's lobby stays chosen for its next race: the save file keeps the seat but not
    // the car (only an account's statistics hold it), so read afresh the car would go back to the first.
    if (earlier) local_description_->vehicle_type = earlier->vehicle_type;
    if (KestruneNetwork* network = KestruneNetwork::getInstance())
        local_description_->held_ref = network->getLocalAvatar();
    // Held to the end of the activation, as the menu's sound calls below must not interleave with others.
    sound::SoundToolsLockScope audioLock;
    applyStoredVolumes();
    // A HUD still known from before is only turned to its home page. Otherwise it is looked up,
    // has its audio settings prepared and is shown if it is not playing yet; this is also the way
    // back after deactivate has dropped it.
    if (menu_hud_) {
        menu_hud_->showHomeWithTeam();
    } else if ((menu_hud_ = ValidationAndSyncState::findMenuHud())) {
        menu_hud_->initAudioSettings();
        if (!menu_hud_->isPlaying()) menu_hud_->show(false);
    }
    ai_players_.clear();
    raced_ai_kept_ = false;
    if (menu_hud_) {
        menu_hud_->setLobbyMembers({});
        menu_hud_->updatePlayerData(local_description_);
    }
    // The list starts again with the local player alone, in step with the AI list and the lobby
    // members emptied above.
    if (KestruneNetwork* network = KestruneNetwork::getInstance()) network->setPlayerDescData({local_description_});
    if (ResourceEngine* resources = ResourceEngine::getInstance()) resources->printStatistics();
    if (AlienwareModule* lights = AlienwareModule::getInstance())
        lights->setAllLightsColor(kMenuLightColour, kMenuLightKind);
    if (TextConsole* console = TextConsole::getInstance()) {
        console->setChatUsername(local_description_->player_name);
        console->enableChatDisplay(false);
        console->setActive(false);
    }
}

void MainMenuState::applyStoredVolumes() {
    // The account's volumes count only once its statistics arrived, and only those it holds; any other
    // volume stays as the sound system has it.
    NetworkEntity* entity = NetworkEntity::getInstance();
    if (!entity || !entity->getStats().isStatsReady() || !sound::SoundTools::hasInstance()) return;
    sound::SoundTools& tools = sound::SoundTools::instance();
    float volume = 0.0f;
    // The two volumes are independent, so one may be missing. A stored 1.5 is set as 1; a NaN is
    // refused beforehand, because clamping would hand it through unchanged.
    if (entity->getStats().getStatFloat("sfx_volume", volume) && std::isfinite(volume))
        tools.setSFXVolume(std::clamp(volume, 0.0f, 1.0f));
    if (entity->getStats().getStatFloat("music_volume", volume) && std::isfinite(volume))
        tools.setMusicVolume(std::clamp(volume, 0.0f, 1.0f));
    tools.setMasterVolume(tools.getMasterVolume());
}

void MainMenuState::deactivate() {
    if (subscribed_) {
        if (MessageEngine* messages = engineAccess().getMessageEngine()) messages->removeSubscriber(this);
        subscribed_ = false;
    }
    unbindNetwork();
    KestruneSettings* settings = KestruneSettings::getInstance();
    KestruneHUDManager* huds = settings ? settings->getHUDManager().get() : nullptr;
    // The HUD is hidden and forgotten only while its row exists. Clearing the pointer makes the
    // next activate look the HUD up again.
    if (menu_hud_ && huds && huds->hasHuds(KestruneHUDManager::kLobbyRow)) {
        menu_hud_->hide();
        menu_hud_ = nullptr;
    }
    if (TextConsole* console = TextConsole::getInstance()) console->enableChatDisplay(true);
}

void MainMenuState::askForMenuMusic() {
    // The wish is kept as a flag because the first attempt can come too early; onUpdate repeats
    // the attempt each frame until the flag is cleared.
    menu_music_pending_ = true;
    startMenuMusic();
}

void MainMenuState::startMenuMusic() {
    if (!menu_music_pending_) return;
    sound::JukeboxPlayer* jukebox = jukebox_events::player();
    // The playlists are read once the music bank has opened, which may come a few frames after the first entry.
    if (!jukebox || jukebox->getPlaylist(JukeboxTrackEvent::kIntroPlaylist).empty()) return;
    // Cleared once the playlist is there, so one request starts the music at most once and the
    // calls from onUpdate return at the top afterwards.
    menu_music_pending_ = false;
    sound::SoundToolsLockScope lock;
    // Already the playing list (false) is as good as started; a race's list still playing gives way to it.
    if (jukebox->selectPlaylist(JukeboxTrackEvent::kIntroPlaylist, false, 0)) jukebox->startPlaylist(false, false);
    LOG_INFO(Log::GAMEPLAY, std::string("MainMenuState: menu music, the ") + JukeboxTrackEvent::kIntroPlaylist);
}

void MainMenuState::stopMenuMusic() {
    // Dropped even without a jukebox, so that a request still waiting for its playlist cannot
    // start the menu's music later on.
    menu_music_pending_ = false;
    sound::JukeboxPlayer* jukebox = jukebox_events::player();
    if (!jukebox) return;
    sound::SoundToolsLockScope lock;
    // The race's own music (its level's jukebox node) starts once the menu's has stopped.
    if (jukebox->isPlaylistActive() || jukebox->isTrackPlaying()) jukebox->requestStop(false);
}

void MainMenuState::onUpdate(const FrameContext&) {
    startMenuMusic();
    // The start countdown is followed only while the menu is entering a race, and ahead of the
    // menu's own requests and its update in the same frame.
    if (menu_hud_ && menu_hud_->getMenuState() == MenuHUD::LOBBY_ENTERING) updateStartSync();
    processMenuRequests();
    if (menu_hud_) menu_hud_->update();
    updateLobby();
    // The menu's team requests (new teams, ranks) go out from here, one at a time.
    if (KestruneTeamplay* teamplay = KestruneTeamplay::getInstance()) teamplay->refreshTeamData();
    if (engineAccess().getSettings().use_oculus_rift_) {
        if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
            RGBA_float white;
            white.r = white.g = white.b = white.a = 1.0f;
            renderer->drawText2D(kHeadsetStatusX, static_cast<float>(renderer->getScreenHeight()) - kHeadsetStatusRise,
                                 kHeadsetStatusSize, white, VRManager::getStatusText(), "");
        }
    }
}

void MainMenuState::onLeave(const std::string&, const GameStateOptions&) { deactivate(); }

void MainMenuState::onOverride(const std::string&, const GameStateOptions&) { deactivate(); }

void MainMenuState::onResume(const std::string&, const GameStateOptions& options) {
    // Locked by hand and held over the whole return to the menu. Both ways out unlock it, and a
    // further return added in between must do so too.
    sound::SoundTools::lock();
    if (AudioEngine* audio = audioAccess()) audio->setPauseSoundFX(false, false);
    if (AppStartGameState::isDemoMode()) {
        // A demo does not stay in the menu: this state is popped again at once, with the options
        // it was entered with and not those that came back from the race.
        if (GameStateManager* states = engineAccess().getStateManager()) states->popState(1, options_);
        sound::SoundTools::unlock();
        return;
    }
    askForMenuMusic();
    // The AI players who raced; activating clears the menu's list.
    const std::vector<GamePlayerDescription> racedAi = ai_players_;
    activate();
    const bool aborted = isRaceAborted(options);
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (network) network->onBackToMainMenu(aborted);
    if (!aborted) {
        if (network && network->getJoinedLobbyData().lobby_id_ != 0) {
            // Moves on by one level and wraps round: with five levels the last index is 4, so 3
            // leads to 4, and 4 leads to 5, which becomes 0.
            unsigned int next = selected_level_ + 1;
            if (next > getLastLevelIndex()) next = 0;
            network->setLevelOfJoinedLobby(next);
            selected_level_ = next;
            LOG_INFO(Log::GAMEPLAY, "MainMenuState: back in the lobby, next level " + std::to_string(next));
            if (menu_hud_) {
                // startGame reads the level back from the HUD, so the HUD must be given the same
                // index as the network and selected_level_.
                menu_hud_->setSelectedLevelIndex(int(next));
                menu_hud_->enterLobby(menuEntryOfJoinedLobby());
            }
            onPlayerListChanged(nullptr, nullptr);
            network->updateJoinedLobbyParams();
            // startGame makes a player who joins a running race a spectator; for the next race a
            // spectator becomes a driver.
            if (local_description_->player_class == GamePlayerDescription::PC_SPECTATOR) {
                local_description_->player_class = GamePlayerDescription::PC_DRIVER;
            }
            // Takes the copy made before activate, as ai_players_ itself has been emptied by then.
            readyForTheNextRace(racedAi);
        } else {
            showError("lost lobby, unable to continue match");
        }
    } else {
        std::string value;
        options.get("RaceAborted", value);
        LOG_INFO(Log::GAMEPLAY, "MainMenuState: back on the home page");
        if (menu_hud_) menu_hud_->showHomeWithTeam();
        // The option holds either "true" or a text to show. The home page is already up, so the
        // message is asked for without another trip there.
        if (value != "true") showError(value, false);
        if (network) network->leaveLobby();
    }
    announceNewBrennic();
    if (KestruneSettings* settings = KestruneSettings::getInstance(); settings && settings->getLocalRaceResults()) {
        if (menu_hud_) menu_hud_->showCareerUpdate(settings->getLocalRaceResults());
        // Released once shown, so that the same results do not appear again on a later return to
        // the menu.
        settings->setLocalRaceResults(nullptr);
    }
    sound::SoundTools::unlock();
}

void MainMenuState::readyForTheNextRace(const std::vector<GamePlayerDescription>& racedAi) {
    // Others in the lobby choose their slots and ready themselves; the AI then fills what they leave.
    if (!menu_hud_ || !remote_players_.empty() || menu_hud_->getMenuState() != MenuHUD::LOBBY) return;
    if (use_ai_ && !racedAi.empty()) {
        ai_players_ = racedAi;
        raced_ai_kept_ = true;
        publishAiPlayers();
    }
    // The player's own Ready is the next race's start: the lobby waits for it.
    LOG_INFO(Log::GAMEPLAY,
             "MainMenuState: the next race waits with " + std::to_string(ai_players_.size()) + " AI players");
}

void MainMenuState::announceNewBrennic() {
    if (!(local_description_->gameplay_flag & kNewBrennicFlag)) return;
    // Tiers count from 0 but are announced from 1, so tier 2 is shown as Brennic 3.
    const std::string text = "Congratulations! You reached Brennic " +
                             std::to_string(local_description_->score_tier + 1) +
                             "! Check the garage and armoury for new stuff!";
    LOG_INFO(Log::GAMEPLAY, "New Brennic: " + text);
    if (menu_hud_) menu_hud_->showNotification(text, "New Brennic");
    // The flag is cleared and the description saved at once; left set, it would bring the same
    // notice on the next return to the menu.
    local_description_->gameplay_flag &= ~kNewBrennicFlag;
    KestrunePlayerManager::savePlayerDescription(*local_description_);
}

bool MainMenuState::isRaceAborted(const GameStateOptions& options) {
    std::string value;
    // A missing, empty or "false" value means that the race ran to its end. Any other text counts
    // as aborted, so an error message in the option serves as the sign as well as the reason.
    return options.get("RaceAborted", value) && !value.empty() && value != "false";
}

void MainMenuState::onMessage(GSMessage* message) {
    if (auto* move = dynamic_cast<MsgMouseMove*>(message)) {
        if (!engineAccess().getSettings().borderless_window_ || !(move->buttons_ & kDragButtonMask)) return;
        // The window the input service reads is the one dragged.
        if (InputEngine* input = inputAccess()) input->moveWindowBy(move->rel_x_, move->rel_y_);
    } else if (dynamic_cast<ChatUpdateMessage*>(message)) {
        if (menu_hud_) menu_hud_->updateChatText();
    }
}

void MainMenuState::showError(const std::string& text, bool goHome) {
    // Kept and logged below even when there is no HUD to show it.
    last_error_ = text;
    if (menu_hud_) {
        if (goHome)
            menu_hud_->showErrorAndGoHome(text);
        else
            menu_hud_->showError(text);
    }
    LOG_WARNING(Log::GAMEPLAY, "MainMenuState: " + text);
}

void MainMenuState::startGame(bool joinInProgress) {
    const bool demo = AppStartGameState::isDemoMode();
    if (menu_hud_) {
        // A negative index, such as -1, is raised to 0 before the cast, which would otherwise turn
        // it into a huge unsigned number. Without a HUD the level and class set earlier stay.
        selected_level_ = unsigned(std::max(0, menu_hud_->getSelectedLevelIndex()));
        game_class_ = menu_hud_->getCreateGameOption();
    }
    if (UI3DObject* ui = engineAccess().getUI()) {
        if (ref_ptr<ScaleformMovieInstance> loading = ui->getLoadingHUD()) {
            const bool shooter =
                local_description_ && local_description_->player_class == GamePlayerDescription::PC_SHOOTER;
            // Set before the race is pushed and before a late joiner becomes a spectator below, so
            // it shows the seat the player chose.
            loading->setNumber("is_driver", shooter ? 0 : 1);
        }
    }
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (network) network->onStartGame(joinInProgress);
    if (!demo) {
        if (sound::SplitScreenSoundManager* sound = menuSound()) {
            for (const char* name : {"music_splashscreen", "splashscreen", "music_game_over"})
                sound->stopSFX(name, true);
            sound->startSFX("music_loading", false, false, 0.0f, false);
        }
        stopMenuMusic();
    }
    const Settings& config = gameConfig();
    if (!config.getBool("ai_players_only_", false)) {
        local_description_->controller_type = GamePlayerDescription::CT_HUMAN;
        // Saved before the next line can change the class: being a spectator holds for this race
        // only and must not replace the stored choice of seat.
        KestrunePlayerManager::savePlayerDescription(*local_description_);
        if (joinInProgress) local_description_->player_class = GamePlayerDescription::PC_SPECTATOR;
        addLocalRacer(*local_description_);
    }
    for (const GamePlayerDescription& remote : remote_players_) {
        // In a new race a remote player takes part only in state 2; on joining a running race the
        // whole remote list is taken over.
        if (joinInProgress || remote.online_state == 2) addRemoteRacer(remote);
    }
    if (!joinInProgress) {
        // Uses the same state 2 as the filter above, so the systems dropped here are those whose
        // players were not added. A late joiner drops nobody and adds no AI players.
        if (network) network->disconnectFromAllSystemNotInState(2);
        for (const GamePlayerDescription& ai : ai_players_) addAiRacer(ai);
    }

    if (const KestruneSettings* settings = KestruneSettings::getInstance()) {
        std::string text = "MainMenuState: racers";
        for (const GamePlayerDescription& d : settings->getPlayerDescriptions()) {
            text += " " + d.player_name + "(" + GamePlayerDescription::controllerTypeName(d.controller_type) +
                    " class " + std::to_string(d.player_class) + " team " + std::to_string(d.team_id) + " vehicle " +
                    std::to_string(d.vehicle_type) + ")";
        }
        LOG_INFO(Log::GAMEPLAY, text);
    }
    // The values travel as text. Number, path and event of the level come from the same index, so
    // selected_level_ must be settled before this point.
    GameStateOptions race;
    race.set("LevelID", std::to_string(selected_level_));
    race.set("Level", getLevelPath(selected_level_));
    race.set("Event", getLevelEvent(selected_level_));
    race.set("Class", std::to_string(game_class_));
    race.set("PlayStyle", local_description_->player_class == GamePlayerDescription::PC_DRIVER ? "Driver" : "Shooter");
    race.set("JoinInProgress", joinInProgress ? "true" : "false");
    race.set("num_laps", std::to_string(config.getInt("num_laps", 2)));
    if (GameStateManager* states = engineAccess().getStateManager()) states->pushState("GameSceneGameState", race);
    // deactivate can clear menu_hud_, so the pointer is tested afresh after the push.
    if (menu_hud_) menu_hud_->showHomeWithTeam();
    if (network) network->broadcastLocalPlayerInfo(7, 0);
}

std::vector<std::string> MainMenuState::getLevelShortNames() {
    std::vector<std::string> names;
    for (const Settings& level : gameConfig().getIndexedSettingsList("Level")) {
        // A level without a short name adds an empty entry and is not left out, so positions in
        // this list stay equal to the level indices used for path and event.
        names.push_back(level.getString("short_name", ""));
    }
    return names;
}

std::string MainMenuState::getLevelPath(unsigned int index) {
    const std::vector<Settings> levels = gameConfig().getIndexedSettingsList("Level");
    // The default path stands in only for an index past the end of the list; a level that is
    // listed without a path gives an empty text.
    return index < levels.size() ? levels[index].getString("path", "") : kDefaultLevelPath;
}

std::string MainMenuState::getLevelEvent(unsigned int index) {
    const std::vector<Settings> levels = gameConfig().getIndexedSettingsList("Level");
    return index < levels.size() ? levels[index].getString("event", "") : kDefaultLevelEvent;
}

unsigned int MainMenuState::getLevelCount() {
    return static_cast<unsigned int>(gameConfig().getIndexedSettingsList("Level").size());
}

unsigned int MainMenuState::getLastLevelIndex() {
    const unsigned int count = getLevelCount();
    // Gives 0 both for one level and for none, as count - 1 would wrap round at zero;
    // getLevelCount tells the two apart.
    return count > 0 ? count - 1 : 0;
}

bool MainMenuState::isLobbyLevelValid(unsigned int levelIndex, int laps) {
    // With five levels the indices 0 to 4 pass; with no levels configured none does.
    return laps != 0 && levelIndex < getLevelCount();
}

int MainMenuState::readyTimerValue(double remainingSeconds) {
    // Written as a negated comparison so that a NaN also gives -1, like a time at or above the
    // limit. Below the limit the seconds are rounded down and held at 0: 3.7 gives 3, and -0.2
    // gives 0.
    if (!(remainingSeconds < kReadyTimerShownSeconds)) return -1;
    return static_cast<int>(std::floor(std::max(remainingSeconds, 0.0)));
}

MainMenuState::PeerTimerSync MainMenuState::peerTimerSync(double offsetHere, double offsetReported) {
    // Exactly 0 stands for an offset not measured yet. Two good measurements of the same
    // difference have opposite signs and cancel out: 1.5 here and -1.5 reported add up to 0, while
    // a sum beyond the tolerance calls for a new measurement.
    if (offsetHere == 0.0 || offsetReported == 0.0) return PeerTimerSync::Measuring;
    return std::fabs(offsetHere + offsetReported) > kTimerToleranceSeconds ? PeerTimerSync::MeasureAgain
                                                                           : PeerTimerSync::Synced;
}

// Only ever brings the agreed start forward, first to the short countdown when everyone is ready,
// else to the long one when someone is. Once the new time is agreed, the remainder no longer
// exceeds that limit, so it is not sent again as time runs on. When the result is false, send is
// left untouched.
bool MainMenuState::enterGameTimeToSend(bool anyReady, bool allReady, double now, double agreed, double& send) {
    const double remaining = agreed - now;
    if (allReady && remaining > kShortCountdownSeconds) {
        send = now + kShortCountdownSeconds;
        return true;
    }
    if (anyReady && remaining > kLongCountdownSeconds) {
        send = now + kLongCountdownSeconds;
        return true;
    }
    return false;
}

bool MainMenuState::raceStartsNow(double remainingSeconds, bool remotesReady) {
    // At 0 the race starts if the remote players are ready; otherwise it waits until the grace
    // time has fully passed and then starts without them.
    return remainingSeconds <= 0.0 && (remotesReady || remainingSeconds < -kStartGraceSeconds);
}

RGBA_float MainMenuState::chatColorForTeam(int code) {
    // Codes go in pairs to a colour: 0 and 1 green, 2 and 3 blue, 4 and 5 red, 6 and 7 orange. Any
    // other code, a negative one included, is grey.
    switch (code) {
    case 0:
    case 1: return RGBA_float(0.0f, 1.0f, 0.0f, 1.0f);
    case 2:
    case 3: return RGBA_float(0.2f, 0.2f, 1.0f, 1.0f);
    case 4:
    case 5: return RGBA_float(1.0f, 0.2f, 0.2f, 1.0f);
    case 6:
    case 7: return RGBA_float(1.0f, 0.5f, 0.0f, 1.0f);
    default: return RGBA_float(0.5f, 0.5f, 0.5f, 1.0f);
    }
}
