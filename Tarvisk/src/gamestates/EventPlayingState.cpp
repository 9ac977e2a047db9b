/*
 * Runs the race itself, from releasing the cars to handing over to the finish, result, pause or
 * unload states. Each update advances the countdown, checks the timeout, passes on driver events
 * and draws the map, while messages bring in pauses and finished drivers. The first finisher's
 * figures go into one shared result, which finishFor() and onResume() turn into options for the
 * next state. Finishing and quitting both stop at a requested transition, so onResume() has to
 * clear that latch before anything else can happen.
 */
#include "Tarvisk/gamestates/EventPlayingState.h"

#include <cfloat>
#include <cmath>
#include <sstream>

#include "Audio/SoundTools.h"
#include "Input/InputMessages.h"
#include "Network/NetworkEntity.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Scene/EventModule.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/TestCaseEngine.h"
#include "EngineCore/UI3DObject.h"
#include "Tarvisk/events/RaceMessages.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/Countdown.h"
#include "Tarvisk/gamestates/EventSound.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/RaceStartLink.h"
#include "Tarvisk/hud/Minimap.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/SpectatorGamePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/TurretListener.h"

namespace {

constexpr int32_t kEventPlayingStateEscape = 27;

// Options are strings, so numbers pass through the stream's default format of six significant
// digits: 83.456789 becomes "83.4568".
std::string eventPlayingStateText(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Gives an empty list when the scene or its player manager is absent, so callers can loop without
// checking either.
GamePlayerManager::PlayerList eventPlayingStateOfClass(KestruneGameScene* scene,
                                                       GamePlayerDescription::PlayerClass kind) {
    GamePlayerManager::PlayerList out;
    if (scene && scene->getGamePlayerManager()) scene->getGamePlayerManager()->getAllPlayersOfClassType(kind, out);
    return out;
}

}  // namespace

// One value for all instances of the state, living until the program ends. onEnter() clears it,
// onRaceFinished() fills it, and finishFor() and onResume() read it.
EventPlayingState::RaceResult& EventPlayingState::result() {
    static RaceResult value;
    return value;
}

EventPlayingState::EventPlayingState(KestruneGameScene* scene)
    : EventState(kName, scene), minimap_(std::make_unique<Minimap>()) {}

// onLeave() removes the listener too; this covers a state destroyed without being left, which
// would leave the network with a dangling pointer.
EventPlayingState::~EventPlayingState() {
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->removeUserListener(this);
}

bool EventPlayingState::applyTestCase(const std::string& name) {
    return TestCaseEngine::makePadMessageFromName(name, msgAccess());
}

// The flag is combined with the controller type, so a call with true still hides the HUD of every
// player that is not human.
void EventPlayingState::showHUDs(bool show) {
    for (const ref_ptr<GamePlayer>& p : eventPlayingStateOfClass(scene_, GamePlayerDescription::PC_SHOOTER))
        if (KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(p))
            shooter->showHUD(show && p->getControllerType() == GamePlayerDescription::CT_HUMAN, true);
    for (const ref_ptr<GamePlayer>& p : eventPlayingStateOfClass(scene_, GamePlayerDescription::PC_DRIVER))
        if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p))
            driver->showHUD(show && p->getControllerType() == GamePlayerDescription::CT_HUMAN);
}

void EventPlayingState::onEnter(const std::string&, const GameStateOptions& options) {
    takeOptions(options);
    subscribe();
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->addUserListener(this);
    TarviskRaceTrackManager* race = scene_ ? scene_->getRaceTrackManager() : nullptr;
    const GamePlayerManager::PlayerList drivers = eventPlayingStateOfClass(scene_, GamePlayerDescription::PC_DRIVER);
    for (const ref_ptr<GamePlayer>& p : drivers) {
        KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p);
        // Drivers without a car or physics model are passed over; the others still get their start
        // speed.
        if (!driver || !driver->getCar() || !driver->getCar()->getPhysicModel()) continue;
        ref_ptr<VehiclePhysicModel>& model = driver->getCar()->getPhysicModel();
        // The fixed pose is lifted first, then the car gets its speed along its own forward axis.
        // A forward vector of (0, 0, 1) and a start speed of 20 give the velocity (0, 0, 20);
        // without a race manager the speed is 0.
        model->setFixedPose(false);
        const Point3D v = model->getActorPose().getForward() * (race ? race->getVehicleStartSpeed() : 0.0f);
        model->setLinearVelocity(physx::PxVec3(v.x, v.y, v.z));
    }
    music_stopped_ = false;
    // Also resets winner_recorded. If it stayed true, the next race would keep the previous
    // winner, time and best lap.
    result() = RaceResult();
    lead_timer_ = 0.0f;
    lead_interval_ = kLeadInterval;
    showHUDs(true);
    sound::SoundToolsLockScope lock;
    if (sound::SoundTools::hasInstance()) {
        sound::SoundTools::instance().startFadeInCategory("sfx", 0.05f, 0.0);
        sound::SoundTools::instance().setPauseSoundFX(false, false);
    }
    if (AudioEngine* audio = event_sound::validAudio(host())) audio->setDopplerEffectActive(false, true);
    for (const ref_ptr<GamePlayer>& p : drivers)
        if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p)) {
            driver->setTimeTillOver(0.0f, false);
            if (driver->getCar()) driver->getCar()->setIsSoundEnabled(true);
        }
    // Has to be known before the start sounds at the end of this method, which are left out when a
    // spectator is present.
    watched_by_spectators_ = !eventPlayingStateOfClass(scene_, GamePlayerDescription::PC_SPECTATOR).empty();
    if (scene_ && scene_->getGamePlayerManager()) scene_->getGamePlayerManager()->resetTurretPlayerToInitialTurrets();
    showHUDs(true);
    // Uses the start time held by race_start, not the moment this state was entered.
    if (race) race->startRace(race_start::getRaceStartTime());
    minimap_->init(scene_);
    const KestruneSettings* settings = KestruneSettings::getInstance();
    draw_screen_map_ = settings && settings->getGameConfig().getBool(kScreenMapKey, false);
    sound::SplitScreenSoundManager* sounds = event_sound::splitScreen(host());
    if (sounds && !watched_by_spectators_)
        for (const char* name : {"vo_start_go", "go", "go_1"}) sounds->startSFX(name, false, true, 0.0f, false);
}

void EventPlayingState::onUpdate(const FrameContext& frame) {
    if (!scene_) return;
    // The countdown can still be running when the race state begins, so it is advanced here until
    // it reaches zero. The local handle keeps it alive during the call.
    if (ref_ptr<Countdown> countdown = scene_->getCountdownHandle(); countdown && countdown->getTimeLeft() > 0.0f)
        countdown->update(frame.time_step_ms);
    checkRaceTimeout();
    sound::SplitScreenSoundManager* sounds = event_sound::splitScreen(host());
    // Runs once per entry. The flag is set only when a sound manager was there to take the calls,
    // so a manager that appears later still gets them.
    if (!music_stopped_ && sounds) {
        for (const char* name : {"music_loading", "music_epic_00", "music_splashscreen", "music_game_over"})
            sounds->stopSFX(name, false);
        sounds->stopSFX("splashscreen", true);
        music_stopped_ = true;
    }
    notify(frame);
    drawMinimap();
    KestrunePlayerManager* players = scene_->getGamePlayerManager();
    ref_ptr<GamePlayer> local = players ? players->getLocalHumanPlayer() : ref_ptr<GamePlayer>();
    // Only a local spectator is sent away by these checks; drivers and shooters leave through the
    // finish, timeout or pause paths.
    if (local && local->getPlayerClass() == GamePlayerDescription::PC_SPECTATOR) {
        // A spectator of a race that is gone goes back to the lobby; the second check changes nothing more.
        if (!race_start::isOnline()) quit(true);
        if (race_start::getNumNetworkPlayersInState(3) < 1) quit(true);
    }
}

// Does nothing until someone has finished. Then t counts down through three ranges: from 0 up it
// is displayed, below 0 it ends the race for a shooter without a driver, and below -3 it ends it
// for any local player.
void EventPlayingState::checkRaceTimeout() {
    TarviskRaceTrackManager* race = scene_->getRaceTrackManager();
    KestrunePlayerManager* players = scene_->getGamePlayerManager();
    if (!race->anyBodyFinshedRace() || !players) return;
    const double t = race->getTimeUntilRaceTimeout();
    ref_ptr<GamePlayer> local = players->getLocalHumanPlayer();
    if (!local) return;
    const bool shooter = local->getPlayerClass() == GamePlayerDescription::PC_SHOOTER;
    // A shooter whose team has no vehicle player has no car left to wait for, so the three extra
    // seconds do not apply.
    if (t < 0.0 && shooter && !players->getVehiclePlayerForTeam(local->getTeam())) finishFor(local.get());
    UI3DObject* ui = host().ui();
    if (t >= 0.0 && ui && ui->getUIOn()) {
        // Rounded up, so a started second still counts: 4.2 shows 5 and 0.3 shows 1, and 0 appears
        // only at exactly zero.
        const int seconds = static_cast<int>(std::ceil(t));
        if (KestruneTurretGamePlayer* s = KestrunePlayerManager::getPlayerAsTurret(local))
            s->showCountdownTillFinish(seconds);
        else if (KestruneVehiclePlayer* d = KestrunePlayerManager::getPlayerAsVehicle(local))
            d->showCountdownTillFinish(seconds);
    }
    if (t < -3.0) finishFor(local.get());
}

// Turns flags on the drivers into calls on every driver and shooter, the driver concerned
// included.
void EventPlayingState::notify(const FrameContext& frame) {
    if (!scene_->getGamePlayerManager()) return;
    lead_timer_ += frame.time_step_ms;
    const GamePlayerManager::PlayerList drivers = eventPlayingStateOfClass(scene_, GamePlayerDescription::PC_DRIVER);
    const GamePlayerManager::PlayerList shooters = eventPlayingStateOfClass(scene_, GamePlayerDescription::PC_SHOOTER);
    // Generic because the two player classes are called through their own pointer types; whatever
    // is called here must exist in both KestruneVehiclePlayer and KestruneTurretGamePlayer.
    auto tellAll = [&](auto call) {
        for (const ref_ptr<GamePlayer>& p : drivers)
            if (KestruneVehiclePlayer* d = KestrunePlayerManager::getPlayerAsVehicle(p)) call(d);
        for (const ref_ptr<GamePlayer>& p : shooters)
            if (KestruneTurretGamePlayer* s = KestrunePlayerManager::getPlayerAsTurret(p)) call(s);
    };
    for (const ref_ptr<GamePlayer>& p : drivers) {
        KestruneVehiclePlayer* d = KestrunePlayerManager::getPlayerAsVehicle(p);
        if (!d) continue;
        // This flag is not cleared here, so the players are told again in each update while it
        // stays set. The lead flag below is cleared after one announcement.
        if (d->getIsAboutToBlow()) tellAll([d](auto* who) { who->playerIsAboutToBlow(d); });
        // A lead waits until the interval since the last announcement has passed.
        if (d->getTakesTheLeadNotification() && lead_timer_ > lead_interval_) {
            lead_timer_ = 0.0f;
            tellAll([d](auto* who) { who->playerTakesTheLead(d); });
            d->setTakesTheLeadNotification(false);
        }
    }
}

// The HUDs come back in onResume(), which recognises "PauseState" as the state it returns from.
void EventPlayingState::pause() {
    showHUDs(false);
    push("PauseState", options_);
}

void EventPlayingState::onMessage(GSMessage* message) {
    if (dynamic_cast<MsgXBOXPad_ANY_Button_Start_down*>(message)) {
        pause();
    } else if (auto* key = dynamic_cast<MsgKeyboardDown*>(message)) {
        if (key->key_code_ == kEventPlayingStateEscape) pause();
    } else if (auto* finished = dynamic_cast<MsgRaceFinished*>(message)) {
        onRaceFinished(finished->getDriver());
    }
}

// Records the winner, then looks for the player whose race ends with this finisher. The cases are
// tried in order and the first match wins: a human driver, the human gunner of the finisher's
// team, then a local shooter when no driver is racing any more.
void EventPlayingState::onRaceFinished(GamePlayer* finisher) {
    if (!finisher || !scene_ || !scene_->getGamePlayerManager()) return;
    KestrunePlayerManager* players = scene_->getGamePlayerManager();
    TarviskRaceTrackManager* race = scene_->getRaceTrackManager();
    RaceResult& r = result();
    // Only the first finisher after onEnter() gets in; later ones leave the winner's figures
    // untouched.
    if (!r.winner_recorded) {
        r.total_time = static_cast<float>(scene_->getCurrentRaceTime());
        r.winning_player = finisher->getPlayerName();
        r.winning_team = finisher->getTeam();
        if (auto* driver = dynamic_cast<RaceTrackDriver*>(finisher))
            if (RaceTrackCounter* counter =
                    race->getRaceTrackCounterFromVehicleGamePlayer(ref_ptr<RaceTrackDriver>(driver))) {
                // Starts above any real lap time so that the first lap replaces it: laps of 62.1,
                // 59.8 and 60.4 leave 59.8.
                r.best_lap = FLT_MAX;
                for (float lap : counter->lap_times_) r.best_lap = std::min(r.best_lap, lap);
            }
        r.winner_recorded = true;
    }
    ref_ptr<GamePlayer> local = players->getLocalHumanPlayer();
    if (finisher->getControllerType() == GamePlayerDescription::CT_HUMAN &&
        finisher->getPlayerClass() == GamePlayerDescription::PC_DRIVER) {
        // The car drives on under the AI.
        if (PlayerControllerManager* controllers = scene_->getPlayerControllerManager()) {
            controllers->unregisterVehiclePlayer(ref_ptr<GamePlayer>(finisher));
            controllers->createAiVehicleController(ref_ptr<GamePlayer>(finisher));
        }
        finishFor(finisher);
        // Returning here means that a human gunner in the same car is not handled by the next
        // case.
        return;
    }
    ref_ptr<GamePlayer> gunner = players->getTurretPlayerForTeam(finisher->getTeam());
    if (gunner && gunner->getControllerType() == GamePlayerDescription::CT_HUMAN) {
        finishFor(gunner.get());
        return;
    }
    // Reached when the finisher is no human driver and has no human gunner. One driver still
    // racing is enough to keep the local shooter in the race.
    if (local && local->getPlayerClass() == GamePlayerDescription::PC_SHOOTER &&
        local->getPlayingState() == GamePlayerDescription::PS_RACING) {
        bool driverRacing = false;
        for (const ref_ptr<GamePlayer>& p : eventPlayingStateOfClass(scene_, GamePlayerDescription::PC_DRIVER))
            driverRacing |= p->getPlayingState() == GamePlayerDescription::PS_RACING;
        if (!driverRacing) finishFor(local.get());
    }
}

// The one way into "EventFinishedState". Several callers can ask in the same update, as
// checkRaceTimeout() does for a lone shooter below -3, and the latch lets only the first through.
void EventPlayingState::finishFor(GamePlayer* player) {
    if (!player || isTransitionRequested()) return;
    showHUDs(false);
    const RaceResult& r = result();
    GameStateOptions finish;
    finish.set("TotalTime", eventPlayingStateText(r.total_time));
    finish.set("WinningPlayer", r.winning_player);
    finish.set("BestLap", eventPlayingStateText(r.best_lap));
    // Set before the descriptions are updated, so that they are updated from the ranked state and
    // not from the racing one.
    player->setPlayingState(GamePlayerDescription::PS_RANKED);
    if (scene_->getGamePlayerManager())
        race_start::updatePlayerDescData(scene_->getGamePlayerManager()->getAllPlayers());
    push("EventFinishedState", finish);
}

// Ends the gameplay scenes before asking for the unload state. The flag is inverted on its way
// into the options: toLobby true gives RaceAborted "false", and toLobby false gives "true".
void EventPlayingState::quit(bool toLobby) {
    if (isTransitionRequested()) return;
    if (TurretListener* turrets = TurretListener::getInstance()) turrets->onReleaseComponentsFromLevel();
    if (EventModule* events = EventModule::getInstance()) events->endAllScenes("Gameplay");
    options_.set("RaceAborted", toLobby ? "false" : "true");
    changeTo("EventUnloadState", options_);
    showHUDs(false);
}

// Chooses what follows by the name of the state that has just ended. Only a return from the pause
// or the result screen can continue, restart or quit the race; any other name leaves it at the
// renewed subscription.
void EventPlayingState::onResume(const std::string& from, const GameStateOptions& options) {
    // Must come first: with the latch still set from the earlier push, quit() would return without
    // doing anything.
    clearTransitionLatch();
    subscribe();
    // A finished race is not resumed. Its figures, now with the winning team, which finishFor()
    // does not pass, go straight on to the result screen.
    if (from == "EventFinishedState") {
        const RaceResult& r = result();
        options_.set("TotalTime", eventPlayingStateText(r.total_time));
        options_.set("WinningPlayer", r.winning_player);
        options_.set("WinningTeam", std::to_string(r.winning_team));
        options_.set("BestLap", eventPlayingStateText(r.best_lap));
        showHUDs(false);
        push("EventResultState", options_);
        return;
    }
    if (from != "PauseState" && from != "EventResultState") return;
    showHUDs(true);
    // Restart is tested first and wins if both options are set. With neither set, the race goes on
    // with its HUDs shown again.
    if (options.isSet("RestartRace")) {
        if (EventModule* events = EventModule::getInstance()) events->endAllScenes("Gameplay");
        options_.set("ResetVehicle", "active");
        options_.set("ReloadAIPathMap", "true");
        showHUDs(false);
        // A restarted race agrees on a new start.
        race_start::resetRaceStartTime();
        changeTo("EventIntroState", options_);
    } else if (options.isSet("QuitRace")) {
        // Copied into this state's own options, because those are what quit() passes on. "ToLobby"
        // leads to quit(true), any other value to quit(false).
        options_.set("QuitRace", options.get("QuitRace"));
        quit(options.get("QuitRace") == "ToLobby");
    }
}

// Takes back what ties the race to this state: the message subscription, the network listener, the
// observed drivers and the controllers. The first two are released even when there is no scene.
void EventPlayingState::onLeave(const std::string&, const GameStateOptions&) {
    unsubscribe();
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->removeUserListener(this);
    if (!scene_) return;
    for (const ref_ptr<GamePlayer>& p : eventPlayingStateOfClass(scene_, GamePlayerDescription::PC_DRIVER))
        if (auto* driver = dynamic_cast<RaceTrackDriver*>(p.get()))
            scene_->getRaceTrackManager()->removeObservedVehicleGameplayer(ref_ptr<RaceTrackDriver>(driver));
    if (PlayerControllerManager* controllers = scene_->getPlayerControllerManager()) controllers->clearControllers();
}

// Finds the player by the peer's id and tells only the local player, through whichever of the
// three roles it has. An unknown peer or a missing local player ends the call without notice.
void EventPlayingState::onPlayerDisconnected(uint64_t peer) {
    if (!scene_ || !scene_->getGamePlayerManager()) return;
    KestrunePlayerManager* players = scene_->getGamePlayerManager();
    ref_ptr<GamePlayer> gone;
    for (const ref_ptr<GamePlayer>& p : players->getAllPlayers())
        if (p->getGUID() == peer) gone = p;
    ref_ptr<GamePlayer> local = players->getLocalHumanPlayer();
    if (!gone || !local) return;
    if (KestruneTurretGamePlayer* s = KestrunePlayerManager::getPlayerAsTurret(local))
        s->notifyDisconnectedPlayer(gone);
    else if (KestruneVehiclePlayer* d = KestrunePlayerManager::getPlayerAsVehicle(local))
        d->notifyDisconnectedPlayer(gone);
    else if (auto* spectator = dynamic_cast<SpectatorGamePlayer*>(local.get()))
        spectator->notifyDisconnectedPlayer(gone);
}
