/*
 * Turns the chosen play mode into a running event by undoing the player set-up it finds and
 * building a new one. onUpdate polls the two keys and onMessage takes the pads; both ways end in
 * confirm, which runs startDemoEvent once and then asks for the state change. The steps of
 * startDemoEvent pass their results along through the player descriptions: selectLocalPlayer
 * writes the controller type there, and createControllers reads it back to pick a controller.
 * mode_ links the screen to the start sequence, and options_, taken at entry, goes on to the next
 * state.
 */
#include "Tarvisk/gamestates/EventDemoSelectionState.h"

#include "FileIO/ResourceEngine.h"
#include "Input/InputMessages.h"
#include "Input/KeyBind.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/TestCaseEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/cameras/HWTurretCamera.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/EventSound.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/AiVehicleController.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {
constexpr const char* kEventDemoSelectionStateMedia = "media:/";
// Positions of the counts in a player's ammunition block.
enum AmmoSlot : size_t { BURST_T3 = 3, SEMI_GUIDED = 4, HOMING = 5, ANGLE_FIRE = 6, PLASMA_SHIELD = 7 };

// Points into the settings singleton, so callers must not delete it. It is null while there are no
// settings, which the two readers below turn into false or the fallback.
const Settings* eventDemoSelectionStateGameConfig() {
    KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? &settings->getGameConfig() : nullptr;
}

bool eventDemoSelectionStateConfigFlag(const char* key) {
    const Settings* config = eventDemoSelectionStateGameConfig();
    return config && config->getBool(key, false);
}

int configInt(const char* key, int fallback) {
    const Settings* config = eventDemoSelectionStateGameConfig();
    return config ? config->getInt(key, fallback) : fallback;
}
}  // namespace

// A movie that fails to load is logged and left null. The state still works without it, because
// each use of movie_ is guarded and the mode is kept in mode_, not in the movie.
EventDemoSelectionState::EventDemoSelectionState(KestruneGameScene* scene) : EventState(kName, scene) {
    if (ResourceEngine* resources = ResourceEngine::getInstance())
        if (ref_ptr<ScaleformMovieBase> base =
                resources->loadAs<ScaleformMovieBase>(std::string(kEventDemoSelectionStateMedia) + kMovie, true))
            movie_ = base->createInstance();
    if (!movie_)
        LOG_WARNING(Log::GAMEPLAY, std::string("Demo selection: \"") + kMovie + "\" did not load; running without it");
    tab_bind_ = key_bindings_.getBind("TabBind", kTabKey, true);
    space_bind_ = key_bindings_.getBind("SpaceBind", kSpaceKey, true);
}

// onLeave unsubscribes as well; this covers a state that is destroyed without having been left.
EventDemoSelectionState::~EventDemoSelectionState() { unsubscribe(); }

bool EventDemoSelectionState::applyTestCase(const std::string& name) {
    return TestCaseEngine::makePadMessageFromName(name, msgAccess());
}

// The result is a position in the local player list, not a player id: mode 2 makes the fifth local
// player human, mode 3 the second. For -1 startDemoEvent skips the selection, so the controller
// types stay as they were.
int EventDemoSelectionState::humanIndexOfMode(int32_t mode) {
    switch (mode) {
    case 1: return 0;
    case 2: return 4;
    case 3: return 1;
    default: return -1;
    }
}

void EventDemoSelectionState::sendMode() {
    if (movie_) movie_->setNumber("mode", mode_);
}

void EventDemoSelectionState::onEnter(const std::string&, const GameStateOptions& options) {
    takeOptions(options);
    // Subscribed at entry, so the pad confirms at once, as the keyboard does.
    subscribe();
    tab_was_down_ = space_was_down_ = false;
    if (movie_)
        if (ScaleformModule* module = ScaleformModule::getInstance())
            module->playMovie(movie_, 0, ScaleformModule::STAGE_HUD);
    // Each entry starts again at mode 1. The number is sent after playMovie so that the screen and
    // mode_ agree from the start.
    mode_ = 1;
    sendMode();
    const Settings* config = eventDemoSelectionStateGameConfig();
    // The sounds are switched only when the configuration names the "demo" game mode; in other
    // modes whatever is playing goes on.
    if (config && config->getString("game_mode", "") == "demo")
        if (sound::SplitScreenSoundManager* sounds = event_sound::splitScreen(host())) {
            sounds->stopSFX("music_game_over", true);
            sounds->stopSFX("music_splashscreen", true);
            sounds->startSFX("splashscreen", false, false, 0.0f, false);
            sounds->startSFX("music_loading", false, false, 0.0f, false);
        }
    // Player labels stay off while this state is entered; onLeave turns them on again, so the two
    // calls must stay paired.
    if (scene_) scene_->setPlayerLabelsEnabled(false);
}

void EventDemoSelectionState::onLeave(const std::string&, const GameStateOptions&) {
    if (scene_) scene_->setPlayerLabelsEnabled(true);
    unsubscribe();
    if (movie_)
        if (ScaleformModule* module = ScaleformModule::getInstance()) module->removeMovie(movie_);
}

void EventDemoSelectionState::onResume(const std::string&, const GameStateOptions&) {
    // confirm returns at once while a transition counts as requested, so without clearing the
    // latch a resumed screen could not be confirmed. subscribe makes up for the unsubscribe in
    // onOverride.
    clearTransitionLatch();
    subscribe();
}

void EventDemoSelectionState::onUpdate(const FrameContext&) {
    // The was-down flags hold the key's result from the previous frame, so a key held over many
    // frames acts once, on its first frame. The mode wraps after the last one: from 3 it is raised
    // to 4, which is above kModes, and becomes 1.
    if (tab_bind_->update(inputAccess()) && !tab_was_down_) {
        if (++mode_ > kModes) mode_ = 1;
        sendMode();
    }
    tab_was_down_ = tab_bind_->update(inputAccess());
    if (space_bind_->update(inputAccess()) && !space_was_down_) confirm();
    space_was_down_ = space_bind_->update(inputAccess());
}

void EventDemoSelectionState::onMessage(GSMessage* message) {
    if (dynamic_cast<MsgXBOXPad_ANY_Button_A_down*>(message) ||
        dynamic_cast<MsgXBOXPad_ANY_Button_Start_down*>(message))
        confirm();
}

void EventDemoSelectionState::confirm() {
    // One start per entry: a second confirmation in the same frame (Space and a pad) changes nothing.
    if (isTransitionRequested()) return;
    // The players, controllers and cameras are in place before the change to the racing state is
    // requested.
    startDemoEvent();
    changeTo("EventPlayingState", options_);
}

// The order matters. Old controllers and turret places go first, then the local player is chosen,
// because createControllers reads the controller type set by that choice. Shooters are put into
// turrets after the turret manager's restart, and the cameras and driver sounds come last, once
// the players are set up.
void EventDemoSelectionState::startDemoEvent() {
    releasePlayers();
    const int human = humanIndexOfMode(mode_);
    if (human >= 0) selectLocalPlayer(human);
    if (TurretManager* turrets = TurretManager::getInstance()) turrets->onRestartLevel();
    applyConfiguredLoadouts();
    createControllers();
    setupViewportCameras();
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    if (!players) return;
    GamePlayerManager::PlayerList list;
    players->getAllPlayersOfClassType(GamePlayerDescription::PC_DRIVER, list);
    for (const ref_ptr<GamePlayer>& p : list)
        if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p)) driver->reInitSound();
}

// Undoes what createControllers builds, so that a driver is not observed twice by the race and no
// controller of an earlier set-up stays in the manager. Drivers are taken out of the race's
// observation and shooters leave their turrets before the controllers are cleared.
void EventDemoSelectionState::releasePlayers() {
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    TarviskRaceTrackManager* race = scene_ ? scene_->getRaceTrackManager() : nullptr;
    if (players)
        for (const ref_ptr<GamePlayer>& p : players->getAllPlayers()) {
            if (p->getPlayerClass() == GamePlayerDescription::PC_DRIVER) {
                if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p); driver && race)
                    race->removeObservedVehicleGameplayer(ref_ptr<RaceTrackDriver>(driver));
            } else if (p->getPlayerClass() == GamePlayerDescription::PC_SHOOTER) {
                if (KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(p))
                    shooter->leaveCurrentTurret();
            }
        }
    if (PlayerControllerManager* controllers = scene_ ? scene_->getPlayerControllerManager() : nullptr)
        controllers->clearControllers();
}

// Makes the local player at this position human, with viewport and controller slot 0, and the
// other local players AI with controller slot -1. Players that are not local keep their type. If
// the list is shorter than the index needs, for example index 4 with three local players, no one
// matches and all of them become AI.
void EventDemoSelectionState::selectLocalPlayer(int index) {
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    if (!players) return;
    GamePlayerManager::PlayerList locals;
    players->getAllLocalPlayers(locals, true);
    const bool fixedAmmo = eventDemoSelectionStateConfigFlag("use_fixed_ammo_amount");
    for (size_t i = 0; i < locals.size(); ++i) {
        GamePlayer& p = *locals[i];
        GamePlayerDescription& d = p.getEditablePlayerDesc();
        if (static_cast<int>(i) == index) {
            p.setViewportSlot(0);
            p.setControllerSlot(0);
            d.controller_type = GamePlayerDescription::CT_HUMAN;
            // The fixed counts are written for the human player alone. A key missing from the
            // configuration falls back to the number given here.
            if (fixedAmmo) {
                d.deployables[ANGLE_FIRE] = static_cast<uint32_t>(configInt("num_anglefires", 10));
                d.deployables[HOMING] = static_cast<uint32_t>(configInt("num_homing_missiles", 5));
                d.deployables[PLASMA_SHIELD] = static_cast<uint32_t>(configInt("num_plasma_shields", 0));
                d.deployables[SEMI_GUIDED] = static_cast<uint32_t>(configInt("num_semiguided_missiles", 0));
                d.deployables[BURST_T3] = static_cast<uint32_t>(configInt("num_burst_t3_missiles", 100));
            }
        } else {
            p.setControllerSlot(-1);
            d.controller_type = GamePlayerDescription::CT_AI;
        }
    }
}

// Matches players to configured descriptions by player id and copies the whole ammunition block.
// It runs after selectLocalPlayer, so for a matched player the configured counts replace the ones
// written there; a player without a configured entry keeps its own.
void EventDemoSelectionState::applyConfiguredLoadouts() {
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    KestruneSettings* settings = KestruneSettings::getInstance();
    if (!players || !settings) return;
    for (const ref_ptr<GamePlayer>& p : players->getAllPlayers())
        for (const GamePlayerDescription& configured : settings->getPlayerDescriptions())
            if (configured.player_id == p->getPlayerID())
                p->getEditablePlayerDesc().deployables = configured.deployables;
}

// Gives each player a controller by class and controller type. With
// "ai_instead_of_human_controllers" set, a human player gets an AI controller, but its type still
// reads CT_HUMAN, so code that looks for human players continues to find it.
void EventDemoSelectionState::createControllers() {
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    PlayerControllerManager* controllers = scene_ ? scene_->getPlayerControllerManager() : nullptr;
    if (!players || !controllers) return;
    TarviskRaceTrackManager* race = scene_->getRaceTrackManager();
    const bool aiInstead = eventDemoSelectionStateConfigFlag("ai_instead_of_human_controllers");
    const bool skipGates = eventDemoSelectionStateConfigFlag("skip_gates");
    for (const ref_ptr<GamePlayer>& p : players->getAllPlayers()) {
        const GamePlayerDescription::ControllerType kind = p->getControllerType();
        if (p->getPlayerClass() == GamePlayerDescription::PC_DRIVER) {
            if (kind == GamePlayerDescription::CT_HUMAN && !aiInstead)
                controllers->createHumanVehicleController(p);
            else if (kind == GamePlayerDescription::CT_HUMAN || kind == GamePlayerDescription::CT_AI)
                controllers->createAiVehicleController(p);
            else if (kind == GamePlayerDescription::CT_NETWORK)
                controllers->createNetworkVehicleController(p);
            // Drivers are observed by the race whatever their controller type, network drivers
            // included. releasePlayers is the counterpart that removes them.
            if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p); driver && race)
                race->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(driver), false, skipGates);
        } else if (p->getPlayerClass() == GamePlayerDescription::PC_SHOOTER) {
            KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(p);
            if (kind == GamePlayerDescription::CT_HUMAN || kind == GamePlayerDescription::CT_AI) {
                if (kind == GamePlayerDescription::CT_HUMAN && !aiInstead)
                    controllers->createHumanTurretController(p);
                else
                    controllers->createAiTurretController(p);
                // Human and AI shooters are seated in their initial turret here; network shooters
                // get a controller but are not seated by this method.
                if (shooter) shooter->switchToTurret(shooter->getInitialTurret(), TimeStamp{});
            } else if (kind == GamePlayerDescription::CT_NETWORK) {
                controllers->createNetworkTurretController(p);
            }
        }
    }
    // This has to follow the loop, since the AI controller it looks for is created there. Without
    // the option, or without such a controller, no path map is loaded.
    std::string pathMap;
    if (options_.get("AIPathMapFile", pathMap))
        if (ref_ptr<AiVehicleController> ai = controllers->findAiVehicleController(false))
            ai->loadPathMap(kEventDemoSelectionStateMedia + pathMap);
}

void EventDemoSelectionState::setupViewportCameras() {
    if (!scene_) return;
    // The scene hands in the players and the callback picks the camera by player kind: the car
    // camera for a driver, the turret camera for a shooter. A player without a camera leaves its
    // viewport unchanged.
    scene_->placeHumanViewportCameras([](CameraEngine& cameras, const ref_ptr<GamePlayer>& p) {
        if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p)) {
            if (driver->getCarCamera())
                cameras.SetViewportCamera(p->getViewportSlot(), ref_ptr<AbstractCamera>(driver->getCarCamera()));
        } else if (KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(p)) {
            if (shooter->getCamera())
                cameras.SetViewportCamera(p->getViewportSlot(), ref_ptr<AbstractCamera>(shooter->getCamera()));
        }
    });
}

bool registerEventDemoSelectionState(KestruneGameScene* scene, GameStateManager& stack) {
    // The state is passed in a counted reference, so if the stack does not keep it, it is
    // destroyed when that reference goes.
    return stack.addState(ref_ptr<GameState>(new EventDemoSelectionState(scene)));
}
