/*
 * Holds a loaded race at its start until the start time kept by race_start arrives, then hands
 * over to a play state, or to the unload state when the wait fails. onEnter sets up controllers,
 * cameras and player states; after that onUpdate compares the start time with the clock each frame
 * and derives the title, the countdown and the start from that one difference. An offline key
 * press and clampRaceStartTime act by moving the start time, which the updates then follow.
 * startRace and abortRace are the two exits, and both forward options_ to the next state.
 */
#include "Tarvisk/gamestates/EventCountdownState.h"

#include <charconv>
#include <cmath>

#include "FileIO/IOEngine.h"
#include "Input/InputMessages.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Vehicle/VehicleBase.h"
#include "Scene/EventModule.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"
#include "Tarvisk/cameras/CamSplineFollow.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/cameras/HWTurretCamera.h"
#include "Tarvisk/events/KestruneTelemetry.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/Countdown.h"
#include "Tarvisk/gamestates/EventHUDLinks.h"
#include "Tarvisk/gamestates/EventSound.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/RaceStartLink.h"
#include "Tarvisk/hud/UtilsHUD.h"
#include "Tarvisk/players/AiVehicleController.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/SpectatorGamePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/TurretListener.h"

namespace {

constexpr uint32_t kPlayerBroadcastMessage = 38;
// A player's online state while it races.
constexpr int kRacerOnlineState = 3;

// Taken from race_start, as the start time is, so that the two can be subtracted.
double now() { return race_start::now().seconds; }

bool configFlag(const char* key) {
    bool value = false;
    if (const KestruneSettings* settings = KestruneSettings::getInstance()) settings->getGameConfig().get(key, value);
    return value;
}

// Returns a list of its own, empty without a scene or player manager, so callers can loop over it
// without checks.
GamePlayerManager::PlayerList ofClass(KestruneGameScene* scene, GamePlayerDescription::PlayerClass kind) {
    GamePlayerManager::PlayerList out;
    if (scene && scene->getGamePlayerManager()) scene->getGamePlayerManager()->getAllPlayersOfClassType(kind, out);
    return out;
}

// The press that answers the prompt, as the log names it.
std::string pressName(const GSMessage* message) {
    if (const auto* key = dynamic_cast<const MsgKeyboardUp*>(message)) return "key " + std::to_string(key->key_code_);
    if (const auto* pad = dynamic_cast<const MsgXBOXPad_ANY_Button_A_down*>(message))
        return "pad " + std::to_string(pad->pad_index_) + " A";
    // onMessage lets three message types through, so what is neither key nor pad here is a mouse
    // button.
    return "a mouse button";
}

}  // namespace

EventCountdownState::EventCountdownState(KestruneGameScene* scene, ref_ptr<StartWaitingMovie> waiting)
    : EventState(kName, scene), waiting_(std::move(waiting)) {
    // Registered from construction on, so a player message can refresh the waiting list even
    // before onEnter.
    listen(true);
}

EventCountdownState::~EventCountdownState() {
    // The network holds a plain pointer to this object, so it has to be taken back before the
    // object goes.
    listen(false);
    if (level_flight_) level_flight_->stop();
    if (countdown_flight_) countdown_flight_->stop();
}

void EventCountdownState::listen(bool on) {
    NetworkEntity* network = NetworkEntity::getInstance();
    if (!network) return;
    if (on)
        network->addUserListener(this);
    else
        network->removeUserListener(this);
}

// True for a player who joins a race already under way. Such a player does not wait for the start
// time to run out: a key press leads to startRace instead, and the checks for being late are
// skipped.
bool EventCountdownState::isJoinInProgress() const { return options_.isSet("JoinInProgress", "true"); }

// Seconds until the start, negative once it has passed: a start at 120.0 seen at 117.5 gives 2.5,
// seen at 121.0 it gives -1.0.
double EventCountdownState::getRemaining() const { return race_start::getRaceStartTime().seconds - now(); }

void EventCountdownState::refreshWaitingList() {
    if (waiting_ && scene_ && scene_->getGamePlayerManager())
        waiting_->updatePlayerList(scene_->getGamePlayerManager()->getAllPlayers());
}

void EventCountdownState::onEnter(const std::string&, const GameStateOptions& options) {
    music_stopped_ = false;
    countdown_pending_ = true;
    logged_title_.clear();
    // Has to come before isJoinInProgress and the other reads of options_ below.
    takeOptions(options);
    subscribe();
    if (isJoinInProgress()) race_start::requestRaceStartTime();
    // The lobby's countdown overlay has had its say once the race is loaded.
    if (UtilsHUD* utils = event_huds::utilsHud()) utils->toggleCountdown(false);
    listen(true);
    TarviskRaceTrackManager* race = scene_ ? scene_->getRaceTrackManager() : nullptr;
    // Cleared before createControllers, which hands the drivers of this race to the same manager.
    if (race) race->clear();
    BloomPostEffect::sh_light_adjustment_mult_ = 1.0f;
    lateness_ = 0.0;
    createControllers();
    PlayerControllerManager* controllers = scene_ ? scene_->getPlayerControllerManager() : nullptr;
    // Needs the controllers created above, since the path map is loaded into an existing AI
    // vehicle controller.
    if (options_.isSet("ReloadAIPathMap") && !options_.get("AIPathMapFile").empty() && controllers)
        if (ref_ptr<AiVehicleController> ai = controllers->findAiVehicleController(false))
            ai->loadPathMap(IO_MEDIA_PREFIX + options_.get("AIPathMapFile"));
    for (const ref_ptr<GamePlayer>& p : ofClass(scene_, GamePlayerDescription::PC_DRIVER))
        if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p)) {
            driver->setTimeTillOver(0.0f, false);
            driver->showHUD(false);
        }
    for (const ref_ptr<GamePlayer>& p : ofClass(scene_, GamePlayerDescription::PC_SHOOTER))
        if (KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(p)) {
            shooter->showHUD(false, true);
            shooter->showMouseCursor(false);
        }
    for (const ref_ptr<GamePlayer>& p : ofClass(scene_, GamePlayerDescription::PC_SPECTATOR))
        if (auto* spectator = dynamic_cast<SpectatorGamePlayer*>(p.get())) spectator->showHUD(true, false);
    setupWaitingCameras();
    // One lap stays in force when the option is absent, is not a number or does not fit an int.
    // std::stoi reads leading digits, so "3x" still gives 3.
    int laps = 1;
    if (options_.isSet("num_laps")) {
        try {
            laps = std::stoi(options_.get("num_laps"));
        } catch (const std::exception&) {
            LOG_ERROR(Log::NO_NAME, "the option \"num_laps\" is not a number: " + options_.get("num_laps"));
        }
    }
    if (race) race->setNumLaps(laps);
    // Ends a countdown that may still run on the scene's shared handle, so its number does not
    // show during the wait.
    if (scene_ && scene_->getCountdownHandle()) scene_->getCountdownHandle()->stop();
    if (scene_ && scene_->getGamePlayerManager()) {
        GamePlayerManager::PlayerList local;
        scene_->getGamePlayerManager()->getAllLocalPlayers(local, true);
        for (const ref_ptr<GamePlayer>& p : local) {
            // This state is what onUpdate counts as ready when it decides how soon an online race
            // may start.
            p->setPlayingState(GamePlayerDescription::PS_COUNTDOWN);
            // The telemetry below is for human players; local AI players are set to the countdown
            // state but not recorded.
            if (p->getControllerType() != GamePlayerDescription::CT_HUMAN) continue;
            if (p->getPlayerClass() == GamePlayerDescription::PC_DRIVER)
                KestruneTelemetry::recordStartedCarType(p->getPlayerDesc().vehicle_type);
            else
                KestruneTelemetry::recordStartedAs(false);
        }
    }
    if (waiting_) {
        waiting_->setShown(true);
        waiting_->toggleStartList(true);
    }
    refreshWaitingList();
    // A joiner is exempt, because the start of a running race lies in the past by nature.
    if (!isJoinInProgress() && getRemaining() < -kLateLimit) {
        abortRace(false);
        return;
    }
    startWaiting();
}

void EventCountdownState::startWaiting() {
    if (scene_ && scene_->getGamePlayerManager()) {
        GamePlayerManager::PlayerList local;
        scene_->getGamePlayerManager()->getAllLocalPlayers(local, true);
        for (const ref_ptr<GamePlayer>& p : local) p->setPlayingState(GamePlayerDescription::PS_COUNTDOWN);
    }
    refreshWaitingList();
}

bool EventCountdownState::isJoinedRaceRunning() const {
    // In this order, each frame: the lobby still races, somebody races in it, and on this level.
    if (!race_start::isJoinedLobbyInGame()) return false;
    if (race_start::getNumNetworkPlayersInState(kRacerOnlineState) < 1) return false;
    if (!options_.isSet("LevelID")) return true;
    const std::string& text = options_.get("LevelID");
    uint32_t level = 0;
    // Text without leading digits, or a number too large for 32 bits, leaves level at 0 and throws
    // nothing, unlike std::stoi.
    std::from_chars(text.data(), text.data() + text.size(), level);
    return static_cast<int64_t>(level) == race_start::getJoinedLobbyLevel();
}

// True as soon as one player is in the racing state. onUpdate uses it to notice that others have
// started while this state still waits.
bool EventCountdownState::anyPlayerDarure() const {
    if (!scene_ || !scene_->getGamePlayerManager()) return false;
    for (const ref_ptr<GamePlayer>& p : scene_->getGamePlayerManager()->getAllPlayers())
        if (p->getPlayingState() == GamePlayerDescription::PS_RACING) return true;
    return false;
}

// Moves the start earlier, not later. With the clock at 100 and 10 seconds given, a start at 130
// becomes 110, while one at 105 stays. Calling it each frame is therefore harmless: at 100.016 the
// proposal is 110.016, which is past 110 and is not sent.
void EventCountdownState::clampRaceStartTime(double seconds) {
    const double proposal = now() + seconds;
    if (proposal <= race_start::getRaceStartTime().seconds) race_start::sendRaceStartTime(TimeStamp{proposal});
}

void EventCountdownState::onUpdate(const FrameContext& frame) {
    // After changeTo has been asked for, further updates may still arrive; without this they could
    // start or abort the race a second time.
    if (isTransitionRequested()) return;
    const bool jip = isJoinInProgress();
    if (!jip && anyPlayerDarure()) {
        // Sums, in seconds, the time spent waiting here while somebody already races; onEnter sets
        // it back to zero.
        lateness_ += frame.time_step_ms * 0.001;
        if (lateness_ > kRacingLimit) {
            abortRace(false);
            return;
        }
    }
    // Players who have left count as ready, so they cannot hold up the others. With no players at
    // all the result stays true.
    bool allReady = true;
    if (scene_ && scene_->getGamePlayerManager())
        for (const ref_ptr<GamePlayer>& p : scene_->getGamePlayerManager()->getAllPlayers())
            allReady &= p->getPlayingState() == GamePlayerDescription::PS_COUNTDOWN ||
                        p->getOnlineState() == GamePlayerDescription::OS_LEFT_GAME;
    const bool online = race_start::isOnline();
    if (online && !jip) {
        const NetworkEntity* network = NetworkEntity::getInstance();
        // The player data is passed on at intervals of frames rather than in each one, and only
        // with a connected peer.
        if (frame.number % kDescriptionEveryFrames == 0 && network && network->isPeerConnected() && scene_ &&
            scene_->getGamePlayerManager())
            race_start::updatePlayerDescData(scene_->getGamePlayerManager()->getAllPlayers());
        // While somebody is still loading, the wait is capped by kWaitingCap; once all are ready,
        // kReadyWait applies. As the clamp does not move the start back, a player who stops being
        // ready does not prolong a wait already shortened.
        clampRaceStartTime(allReady ? kReadyWait : kWaitingCap);
    }
    // Read after the clamp, so that a start time moved there can count in this same frame.
    const double remaining = getRemaining();
    std::string title;
    if (jip) {
        if (!isJoinedRaceRunning()) {
            abortRace(true);
            return;
        }
        // Matches onMessage, which ignores a joiner's press until the start time is known.
        title = race_start::hasRaceStartTime() ? "Press a key to spectate" : "Waiting for race information...";
    } else if (!online) {
        title = "Press a key to start";
    } else if (!race_start::hasRaceStartTime()) {
        // A lobby member until the owner's start reaches it.
        title = "Waiting for race information...";
    } else {
        // The cast drops the fraction: 7.9 seconds left reads as 7, and the last second reads as
        // 0.
        title = "Race starts in " + std::to_string(static_cast<long long>(remaining)) + " seconds";
    }
    if (waiting_) waiting_->setListTitle(title);
    // The prompt is a state of the race's start: logged once for each change, beside the stacks' changes.
    if (title != logged_title_) {
        logged_title_ = title;
        LOG_INFO(Log::GAMEPLAY, "EventCountdownState: \"" + title + "\"");
    }
    ref_ptr<Countdown> countdown = scene_ ? scene_->getCountdownHandle() : ref_ptr<Countdown>();
    // Three phases: the list is shown while more than the lead is left, one update switches to the
    // countdown, and the updates after it run the countdown. If the start is already within the
    // lead on the first update, the first phase is skipped.
    if (remaining > kCountdownLead) {
        if (waiting_) waiting_->toggleStartList(true);
    } else if (countdown_pending_) {
        // Cleared at once, so the cameras and the countdown are set up a single time per entry;
        // onEnter sets it again.
        countdown_pending_ = false;
        beginCountdownViews();
        if (level_flight_) level_flight_->showCamOverlayHud(false);
        if (countdown_flight_) countdown_flight_->showCamOverlayHud(false);
        if (waiting_) waiting_->toggleStartList(false);
        if (countdown) {
            // The offset is added because the countdown runs on past the start, whereas remaining
            // reaches zero at it.
            countdown->start(static_cast<float>(remaining + kCountdownOffset));
            // Set before the first update of the countdown, since that update can already play a
            // start sound.
            countdown->setSoundManager(event_sound::splitScreen(host()));
            countdown->update(frame.time_step_ms);
        }
    } else {
        if (countdown) countdown->update(frame.time_step_ms);
        sound::SplitScreenSoundManager* sounds = event_sound::splitScreen(host());
        // The flag is set only when a sound manager was there, so the music is stopped once, and
        // tried again in later frames until that has worked.
        if (sounds && !music_stopped_) {
            for (const char* name : {"music_loading", "music_epic_00", "music_splashscreen", "music_game_over"})
                sounds->stopSFX(name, false);
            sounds->stopSFX("splashscreen", true);
            music_stopped_ = true;
        }
    }
    // Joiners are left out: their remaining time may be negative from the beginning, and they go
    // in by a press.
    if (!jip && remaining <= 0.0) startRace();
}

void EventCountdownState::onMessage(GSMessage* message) {
    // Keys and mouse buttons count when released, the pad's A button when pressed.
    const bool press = dynamic_cast<MsgXBOXPad_ANY_Button_A_down*>(message) || dynamic_cast<MsgKeyboardUp*>(message) ||
                       dynamic_cast<MsgMouseUp*>(message);
    if (!press || isTransitionRequested()) return;
    if (isJoinInProgress()) {
        if (!race_start::hasRaceStartTime()) return;
        // The order matters for shooters: this call puts them on the countdown flight, and
        // startRace then moves them to their own camera. The other way round they would enter the
        // race still on the flight.
        beginCountdownViews();
        startRace();
        return;
    }
    // Online the start time is settled in onUpdate, not by a press. Offline, the first press
    // brings the time left down to the lead, so further presses end here and cannot restart the
    // countdown.
    if (race_start::isOnline() || getRemaining() <= kCountdownLead) return;
    race_start::sendRaceStartTime(TimeStamp{now() + kCountdownLead});
    LOG_INFO(Log::GAMEPLAY, "EventCountdownState: " + pressName(message) + ", the race starts in " +
                                std::to_string(static_cast<int>(kCountdownLead)) + " s");
    if (ref_ptr<Countdown> countdown = scene_ ? scene_->getCountdownHandle() : ref_ptr<Countdown>()) {
        // Shows the countdown right away; the next onUpdate switches the views and starts it again
        // from the time then left.
        countdown->start(static_cast<float>(kCountdownLead + kCountdownOffset));
        countdown->update(host().frame().time_step_ms);
    }
}

void EventCountdownState::startRace() {
    if (ref_ptr<Countdown> countdown = scene_ ? scene_->getCountdownHandle() : ref_ptr<Countdown>()) {
        // Takes the last number off the screen. After a 16 ms frame 0.984 s is left, which
        // Countdown turns into 0 and hides, and whole_seconds_ goes from 1 to 0, which has no
        // sound.
        countdown->start(1.0f);
        countdown->update(host().frame().time_step_ms);
    }
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    if (players) {
        GamePlayerManager::PlayerList local;
        players->getAllLocalPlayers(local, true);
        // Leaving the countdown state for the racing state is what anyPlayerDarure looks for.
        for (const ref_ptr<GamePlayer>& p : local) p->setPlayingState(GamePlayerDescription::PS_RACING);
        const NetworkEntity* network = NetworkEntity::getInstance();
        // Passed on at once: the periodic call in onUpdate no longer runs after the change is
        // requested.
        if (network && network->isPeerConnected()) race_start::updatePlayerDescData(players->getAllPlayers());
        GamePlayerManager::PlayerList humans;
        players->getAllHumanPlayersOfClassType(GamePlayerDescription::PC_SHOOTER, humans);
        CameraEngine* cameras = host().cameras();
        for (const ref_ptr<GamePlayer>& p : humans) {
            // The flight is shared by the shooters and may be null when no waiting cameras were
            // set up.
            if (countdown_flight_) countdown_flight_->stop();
            KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(p);
            if (shooter && cameras && shooter->getCamera())
                cameras->SetViewportCamera(p->getViewportSlot(), ref_ptr<AbstractCamera>(shooter->getCamera()));
        }
    }
    std::string next = "EventPlayingState";
    std::string mode;
    const KestruneSettings* settings = KestruneSettings::getInstance();
    if (settings) settings->getGameConfig().get("game_mode", mode);
    // Hunt mode takes precedence over the "demo" game mode; with neither, or without settings, the
    // normal play state follows.
    if (settings && settings->getHuntModeActive())
        next = "EventHunt";
    else if (mode == "demo")
        next = "EventDemoSelectionState";
    changeTo(next, options_);
}

// Undoes the setup of onEnter and asks for the unload state. The controllers are gone afterwards,
// so onUpdate returns right after calling it.
void EventCountdownState::abortRace(bool silent) {
    for (const ref_ptr<GamePlayer>& p : ofClass(scene_, GamePlayerDescription::PC_SHOOTER))
        if (KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(p)) {
            shooter->showHUD(false, true);
            // The cursor was hidden in onEnter and is given back here, as the shooter does not go
            // on to race.
            shooter->showMouseCursor(true);
        }
    releaseControllers();
    if (EventModule* events = EventModule::getInstance()) events->endAllScenes("Gameplay");
    if (TurretListener* turrets = TurretListener::getInstance()) turrets->onReleaseComponentsFromLevel();
    // A silent abort still counts as aborted for the menu, without an error text.
    options_.set("RaceAborted", silent ? "true" : kTooLate);
    changeTo("EventUnloadState", options_);
}

// Runs for a start as well as an abort, so what both exits share is done here rather than in
// startRace or abortRace.
void EventCountdownState::onLeave(const std::string&, const GameStateOptions&) {
    if (waiting_) waiting_->toggleStartList(false);
    unsubscribe();
    enableDriverVehicleSound();
    if (UtilsHUD* utils = event_huds::utilsHud()) utils->resetCountdown();
    if (level_flight_) level_flight_->stop();
    if (countdown_flight_) countdown_flight_->stop();
    listen(false);
}

void EventCountdownState::onOverride(const std::string&, const GameStateOptions&) {
    // While another state lies on top, a press meant for it must not reach onMessage and start the
    // race.
    unsubscribe();
    listen(false);
}

void EventCountdownState::onResume(const std::string&, const GameStateOptions&) {
    // A latch still set would make onUpdate and onMessage return at once, and the race would not
    // start.
    clearTransitionLatch();
    subscribe();
    listen(true);
}

void EventCountdownState::onNetworkMessage(NetworkMessage* message) {
    // Other message types, and null, are ignored; the list is rebuilt from the player manager, not
    // from the message.
    if (message && message->getTypeId() == kPlayerBroadcastMessage) refreshWaitingList();
}

void EventCountdownState::onPlayerDisconnected(uint64_t) { refreshWaitingList(); }

// Chooses a controller for each player by class and controller type, and registers the drivers
// with the track manager. releaseControllers is its counterpart.
void EventCountdownState::createControllers() {
    PlayerControllerManager* controllers = scene_ ? scene_->getPlayerControllerManager() : nullptr;
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    if (!controllers || !players) return;
    const bool aiInstead = configFlag("ai_instead_of_human_controllers");
    const bool skipGates = configFlag("skip_gates");
    TarviskRaceTrackManager* race = scene_->getRaceTrackManager();
    for (const ref_ptr<GamePlayer>& p : players->getAllPlayers()) {
        const GamePlayerDescription::ControllerType type = p->getControllerType();
        switch (p->getPlayerClass()) {
        case GamePlayerDescription::PC_DRIVER:
            // With ai_instead_of_human_controllers set, a human falls through to the next branch
            // and gets an AI controller. Network players keep theirs, and human spectators are not
            // affected.
            if (type == GamePlayerDescription::CT_HUMAN && !aiInstead)
                controllers->createHumanVehicleController(p);
            else if (type == GamePlayerDescription::CT_HUMAN || type == GamePlayerDescription::CT_AI)
                controllers->createAiVehicleController(p);
            else if (type == GamePlayerDescription::CT_NETWORK)
                controllers->createNetworkVehicleController(p);
            // The track manager observes players through the RaceTrackDriver interface, so the
            // cast picks out those that have it.
            if (auto* driver = dynamic_cast<RaceTrackDriver*>(p.get()))
                race->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(driver), false, skipGates);
            break;
        case GamePlayerDescription::PC_SHOOTER:
            if (type == GamePlayerDescription::CT_HUMAN && !aiInstead)
                controllers->createHumanTurretController(p);
            else if (type == GamePlayerDescription::CT_HUMAN || type == GamePlayerDescription::CT_AI)
                controllers->createAiTurretController(p);
            else if (type == GamePlayerDescription::CT_NETWORK)
                controllers->createNetworkTurretController(p);
            break;
        case GamePlayerDescription::PC_SPECTATOR:
            if (type == GamePlayerDescription::CT_HUMAN) controllers->createHumanSpectatorController(p);
            break;
        default: break;
        }
    }
}

void EventCountdownState::releaseControllers() {
    if (!scene_) return;
    // Drivers are taken from the track manager before the controllers are cleared, the reverse of
    // the order in which createControllers adds them.
    for (const ref_ptr<GamePlayer>& p : ofClass(scene_, GamePlayerDescription::PC_DRIVER))
        if (auto* driver = dynamic_cast<RaceTrackDriver*>(p.get()))
            scene_->getRaceTrackManager()->removeObservedVehicleGameplayer(ref_ptr<RaceTrackDriver>(driver));
    if (PlayerControllerManager* controllers = scene_->getPlayerControllerManager()) controllers->clearControllers();
}

void EventCountdownState::setupWaitingCameras() {
    if (!scene_) return;
    int one = 1;
    // A single viewport is enough for the wait, as the level flight is the one view shown.
    scene_->setupViewports(one);
    KestrunePlayerManager* players = scene_->getGamePlayerManager();
    if (!players) return;
    GamePlayerManager::PlayerList humans;
    players->getAllHumanPlayers(humans);
    // Without a human player no new flights are made, which is why other methods test both
    // pointers before use.
    if (humans.empty()) return;
    level_flight_ = ref_ptr<CamSplineFollow>(new CamSplineFollow(host()));
    countdown_flight_ = ref_ptr<CamSplineFollow>(new CamSplineFollow(host()));
    const LevelDescription& level = scene_->getLevelDescription();
    level_flight_->loadCamFlightFromFile(IO_MEDIA_PREFIX + level.level_cam_data);
    level_flight_->start(0, 0);
    // Loaded now but not started: beginCountdownViews starts it when a shooter's viewport needs
    // it.
    countdown_flight_->loadCamFlightFromFile(IO_MEDIA_PREFIX + level.countdown_cam_data);
    countdown_flight_->showCamOverlayHud(false);
    if (CameraEngine* cameras = host().cameras()) {
        saved_camera_ = cameras->GetViewportCamera(0);
        // The count lives in the Referenced object, so building a ref_ptr from the raw pointer
        // adds an owner and does not begin a second count.
        cameras->SetViewportCamera(0, ref_ptr<AbstractCamera>(level_flight_.get()));
    }
}

// Gives each player class its view for the countdown: drivers their car camera, shooters the
// countdown flight, spectators their own camera. A driver without a car camera keeps the view it
// has.
void EventCountdownState::beginCountdownViews() {
    if (!scene_) return;
    scene_->placeHumanViewportCameras([this](CameraEngine& cameras, const ref_ptr<GamePlayer>& p) {
        switch (p->getPlayerClass()) {
        case GamePlayerDescription::PC_DRIVER:
            if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p))
                if (driver->getCarCamera())
                    cameras.SetViewportCamera(p->getViewportSlot(), ref_ptr<AbstractCamera>(driver->getCarCamera()));
            break;
        case GamePlayerDescription::PC_SHOOTER:
            if (countdown_flight_) {
                // Shooters share this one flight, so it is set back to its start for each of them.
                countdown_flight_->start(0, 0);
                cameras.SetViewportCamera(p->getViewportSlot(), ref_ptr<AbstractCamera>(countdown_flight_.get()));
            }
            break;
        case GamePlayerDescription::PC_SPECTATOR:
            if (auto* spectator = dynamic_cast<SpectatorGamePlayer*>(p.get())) {
                cameras.SetViewportCamera(p->getViewportSlot(), spectator->getCamera());
                spectator->showHUD(true, false);
            }
            break;
        default: break;
        }
    });
}

// Called from onLeave, so the cars' sound is on whichever way this state ends. Local players
// without a vehicle or a car are passed over.
void EventCountdownState::enableDriverVehicleSound() {
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    if (!players) return;
    GamePlayerManager::PlayerList local;
    players->getAllLocalPlayers(local, true);
    for (const ref_ptr<GamePlayer>& p : local)
        if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p))
            if (driver->getCar()) driver->getCar()->setIsSoundEnabled(true);
}
