/*
 * Readies a loaded level for the start of a race and then hands over to the countdown. Entering
 * loads and begins the Gameplay trigger scenes, places the players on the grid, resets the dynamic
 * assets and brings the effects volume up from silence. Updates then count down a fixed number of
 * frames, or none if the intro is skipped, before changing state with the same options that came
 * in. The option ResetVehicle, which a restart sets, decides how hard the drivers are reset.
 */
#include "Tarvisk/gamestates/EventIntroState.h"

#include <algorithm>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstanceScene.h"
#include "Audio/SoundTools.h"
#include "Network/NetworkEntity.h"
#include "Vehicle/VehicleBase.h"
#include "Kernel/Log.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/EventNodeScene.h"
#include "Scene/NodeContainer.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Tarvisk/events/TarviskEventManager.h"
#include "Tarvisk/events/SoundNodeLog.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/EventSound.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {
// Empty without the settings, so a comparison with any mode name then fails.
std::string gameMode() {
    std::string mode;
    if (const KestruneSettings* settings = KestruneSettings::getInstance())
        settings->getGameConfig().get("game_mode", mode);
    return mode;
}
}  // namespace

EventIntroState::EventIntroState(KestruneGameScene* scene) : EventState(kName, scene) { setPauseAllowed(false); }

// Orders by guid and then by index: (7, 0), (7, 1), (9, 0). Players with equal ids keep their
// order in the list. The list is taken by value, so the manager's own order is untouched.
std::vector<ref_ptr<GamePlayer>> EventIntroState::sortByPlayerID(std::vector<ref_ptr<GamePlayer>> players) {
    std::stable_sort(players.begin(), players.end(), [](const ref_ptr<GamePlayer>& a, const ref_ptr<GamePlayer>& b) {
        const PlayerID x = a->getPlayerID();
        const PlayerID y = b->getPlayerID();
        return x.guid_ != y.guid_ ? x.guid_ < y.guid_ : x.index_ < y.index_;
    });
    return players;
}

void EventIntroState::onEnter(const std::string&, const GameStateOptions& options) {
    takeOptions(options);
    // Cleared before the lookup, so a value from an earlier entry cannot survive when there are no
    // settings.
    skip_intro_ = false;
    if (const KestruneSettings* settings = KestruneSettings::getInstance())
        settings->getGameConfig().get("skip_intro", skip_intro_);
    subscribe();
    updates_left_ = kUpdates;
    prepareGameplayScenes();
    placePlayersOnStart();
    if (ref_ptr<AssetEntity> assets = host().entityAs<AssetEntity>("AssetEntity"))
        if (AssetInstanceScene* instances = assets->getDefaultInstanceScene()) instances->resetAllDynamicAssets();
    if (scene_) scene_->gameSceneActive(true);

    // The lock is held until onEnter() returns, so it also covers the camera code below.
    sound::SoundToolsLockScope lock;
    AudioEngine* audio = host().audio();
    if (audio) audio->resetCategoryVolumeMap();
    if (sound::SoundTools::hasInstance()) {
        sound::SoundTools& tools = sound::SoundTools::instance();
        // The factor of zero silences the category, so the fade that follows starts from nothing.
        if (FMOD::EventCategory* sfx = tools.getFMODEventCategory("sfx"))
            sfx->setVolume(tools.getSFXVolume(false) * 0.0f);
        // A demo keeps its effects silent.
        if (gameMode() != "demo") tools.startFadeInCategory("sfx", 0.05f, 5000.0);
    }
    if (audio && audio->isValidDevice()) audio->setDopplerEffectActive(false, false);
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    CameraEngine* cameras = host().cameras();
    if (players && cameras && players->getNumLocalPlayers(false) == 0) {
        // Nobody plays here: the free camera looks at the grid.
        cameras->toggleDebugCam(0);
        // Fetched after the toggle, so this is the camera the viewport holds from now on.
        ref_ptr<AbstractCamera> camera = cameras->GetViewportCamera(0);
        TarviskRaceTrackManager* race = scene_->getRaceTrackManager();
        if (camera && race->getNumStartPositions() > 0) {
            const matrix_t start = race->getVehicleStartPose(0);
            // The eye is 30 ahead of the first start position and 10 above it, looking back at the
            // grid.
            camera->LookAt(start.getTrans() + start.getForward() * 30.0f + start.getUpward() * 10.0f, start.getTrans());
        }
    }
}

// With 2 updates left, the second call changes state. The counter then rests at zero and the test
// before it stops later updates from asking for the change again.
void EventIntroState::onUpdate(const FrameContext&) {
    if (skip_intro_) {
        changeTo("EventCountdownState", options_);
        return;
    }
    if (updates_left_ <= 0) return;
    if (--updates_left_ == 0) changeTo("EventCountdownState", options_);
}

void EventIntroState::onLeave(const std::string&, const GameStateOptions&) {
    unsubscribe();
    // Both the skipped and the full intro leave through here, so rendering is on again for
    // whatever follows.
    host().enableRendering();
}

// Does its work in a fixed order: the level's containers are loaded first, then the listener and
// the sound log are attached, and only then do the scenes begin. That way the loaded nodes take
// part in the race and firings made while the scenes begin are logged too.
void EventIntroState::prepareGameplayScenes() {
    EventModule* events = EventModule::getInstance();
    if (!events) return;
    // The level's weapon, weather and sound containers bring their nodes in for the race.
    std::vector<std::string> names = {"Gattling", "RocketLauncherTriggerScene", "Gattling_Ground", "sandstorm["};
    if (scene_) {
        const std::vector<std::string>& sounds = scene_->getLevelSoundSceneNames();
        names.insert(names.end(), sounds.begin(), sounds.end());
    }
    // All nodes are looked up before the first container loads, so loading cannot disturb the
    // search. Names the level does not have are passed over.
    std::vector<AbstractEventNode*> found;
    if (EventNodeScene* level = events->getScene(EventModule::SCENE_LEVEL))
        for (const std::string& name : names)
            if (AbstractEventNode* node = level->getNodeByName(name)) found.push_back(node);
    for (AbstractEventNode* node : found) {
        if (node->getTypeName() != NodeContainer::kTypeName) continue;
        auto* container = dynamic_cast<NodeContainer*>(node);
        // A container that is already loaded is left alone, so a restarted race does not add its
        // scene a second time.
        if (container && !container->getSceneLoaded()) container->loadAndAddScene(false);
    }
    // Every firing of the race's triggers goes to the log with its frame, so a run can be held against the
    // firings it should make.
    // The scene's host outlives the listener: the game scene state clears it before the level goes.
    const ClockHost& clock = host();
    // The listener captures the host and not this state, because it goes on firing after the intro
    // has been left.
    events->setFiringListener(
        [&clock](AbstractEventNode* trigger, TriggerActuatorHolder* holder, EventNodeConnection* only) {
            TriggerActuator* actuator = holder ? holder->getActuator() : nullptr;
            std::string targets;
            for (EventNodeConnection* c : trigger->getOutputConnections()) {
                // When a single connection is given, only its target is listed; otherwise all
                // connected targets are. A line reads like "EventScene: frame 120 Start actuator 3
                // -> Gate Door", with -1 when there is no actuator.
                if ((only && c != only) || !c->getTargetNode()) continue;
                targets += " " + c->getTargetNode()->getName();
            }
            LOG_INFO(Log::GAMEPLAY, "EventScene: frame " + std::to_string(clock.frame().number) + " " +
                                        trigger->getName() + " actuator " +
                                        std::to_string(actuator ? actuator->getActuatorId() : -1) + " ->" + targets);
        });
    // The sound nodes' starts and stops, the music and the recordings go to the log too, for holding the race's
    // mix against them; the module keeps the logger from one race to the next.
    auto* sounds = dynamic_cast<SoundNodeLog*>(events->getNodeManager(SoundNodeLog::kTypeName));
    if (!sounds) {
        sounds = new SoundNodeLog();
        // Once registered, the logger is found again by its type name in the next race. If
        // registration fails it is still owned here and is deleted.
        if (!events->registerNodeManager(sounds)) {
            delete sounds;
            sounds = nullptr;
        }
    }
    // Set for every race, as the logger is kept while the human driver may have changed.
    if (sounds) sounds->setPlayerActuatorId(humanDriverActuator());
    events->prepAllScenes("Gameplay");
    events->beginAllScenes("Gameplay");
    // No challenge of a beginning event is taken yet: its markers show their red rings.
    if (scene_ && scene_->getTarviskEventManager()) scene_->getTarviskEventManager()->resetDonutRingAssets();
}

// Gives the actuator of the first human who drives a vehicle. Humans with another kind of player
// are passed over, and -1 means there is none.
int32_t EventIntroState::humanDriverActuator() const {
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    if (!players) return -1;
    for (const ref_ptr<GamePlayer>& player : players->getAllPlayers()) {
        if (player->getControllerType() != GamePlayerDescription::CT_HUMAN) continue;
        if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(player))
            return driver->getActuatorId();
    }
    return -1;
}

// Hands out grid places and pad slots in the order of the player ids, so neither depends on the
// order of the manager's list.
void EventIntroState::placePlayersOnStart() {
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    if (!players) return;
    const std::vector<ref_ptr<GamePlayer>> sorted = sortByPlayerID(players->getAllPlayers());
    // In a shared session this computer's players take the pad slots the session gave it.
    int slot = 0;
    // A client with index 2 and two human players gives them slots 2 and 3. Outside a session the
    // slots start at 0, and AI players get -1.
    if (NetworkEntity* network = NetworkEntity::getInstance())
        if (network->isPeerConnected()) slot = network->getLocalClientIndex();
    unsigned start = 0;
    const bool hard = options_.isSet("ResetVehicle");
    TarviskRaceTrackManager* race = scene_->getRaceTrackManager();
    for (const ref_ptr<GamePlayer>& player : sorted) {
        const bool human = player->getControllerType() == GamePlayerDescription::CT_HUMAN;
        if (player->getPlayerClass() == GamePlayerDescription::PC_DRIVER) {
            KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(player);
            if (!driver || !driver->getCar()) continue;
            player->setControllerSlot(human ? slot++ : -1);
            driver->getCar()->setIsSoundEnabled(false);
            // The reset comes before the pose is fixed and the car is put on its start pose, so
            // that it cannot undo either.
            driver->reset(hard);
            driver->getCar()->setFixedPose(true);
            // The start counter moves on only for drivers that have a car, so the grid fills
            // without gaps.
            driver->setOnStartPoint(race->getVehicleStartPose(start++));
        } else if (player->getOnlineState() != 0) {
            player->reset(true);
            player->setControllerSlot(human ? slot++ : -1);
        }
    }
    // The turrets are restarted before the turret players are returned to their initial ones.
    if (TurretManager* turrets = TurretManager::getInstance()) turrets->onRestartLevel();
    players->resetTurretPlayerToInitialTurrets();
}
