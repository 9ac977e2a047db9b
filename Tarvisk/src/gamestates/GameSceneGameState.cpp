/*
 * Takes one level from loading to unloading. Entry sets up physics and collision particles, then
 * loads audio, level, events, races and players and starts the event stack; onUpdate runs the
 * scene until that stack reports its exit, and then pops this state from the root stack with the
 * exit options. Leaving takes it all down again. The scene is owned here through a plain pointer,
 * and a null one turns updates and network callbacks into no-ops. Both directions depend on their
 * order, which the step calls report to a recorder.
 */
#include "Tarvisk/gamestates/GameSceneGameState.h"

#include <utility>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Audio/AudioEngine.h"
#include "Audio/FMODEventPropertyManager.h"
#include "Audio/SoundXMLResourceManager.h"
#include "Audio/SoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Network/NetworkEntity.h"
#include "Physic/PhysicEngine.h"
#include "Graphics/CellObjectStreamer.h"
#include "Scene/EventModule.h"
#include "Scene/MapMarkerEvent.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Graphics/GraphicsEngine.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/UI3DObject.h"
#include "Graphics/cameras/CamBlind.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"
#include "Korvane/Korvane.h"
#include "Korvane/components/AssetAnimController.h"
#include "Korvane/components/AssetCameraListener.h"
#include "Korvane/components/HealthComponentListener.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Tarvisk/events/GameplayEventData.h"
#include "Tarvisk/events/KestruneNetworkMessages.h"
#include "Tarvisk/events/ChallengeRingSwitch.h"
#include "Tarvisk/events/TarviskEventManager.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/events/TarviskRaceTrackReaderWriter.h"
#include "Tarvisk/gamestates/EventHUDLinks.h"
#include "Tarvisk/gamestates/EventStates.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/RaceStartLink.h"
#include "Tarvisk/hud/UtilsHUD.h"
#include "Tarvisk/players/AiVehicleController.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/ai/AiPathInfluenceListener.h"
#include "Tarvisk/powerups/KestrunePowerupListener.h"
#include "Tarvisk/vehicle/turrets/TurretListener.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"

namespace {

// A function-local static is built at its first use, so there is one recorder for the whole
// process, shared by every GameSceneGameState.
std::function<void(const std::string&)>& recorder() {
    static std::function<void(const std::string&)> value;
    return value;
}

// An empty std::function throws when called, so a run without a recorder has to be tested for
// here.
void step(const std::string& line) {
    if (recorder()) recorder()(line);
}

// The level keys that name files: a value that leaves the media storage is refused, logged, and read as empty.
std::string levelFile(const Settings& level, const std::string& key) {
    std::string value;
    // A key that is absent is not a fault and gives an empty name without a log line, unlike a key
    // that is there but has no value.
    if (!level.get(key, value)) return {};
    if (value.empty()) {
        LOG_WARNING(Log::LOADING, "the level key \"" + key + "\" is empty");
        return {};
    }
    if (!Korvane::isLevelPathAllowed(value)) {
        LOG_ERROR(Log::LOADING, "the level key \"" + key + "\" names a file outside the media: " + value);
        return {};
    }
    return value;
}

// The camera shutter and the bloom's light adjustment back to normal.
void resetScreenEffects() {
    // Both values are static and outlive the scene, so an effect cut short by the exit would
    // otherwise carry over into what is drawn next.
    CamShutDownPostEffect::shutdown_value_[0] = 1.0f;
    BloomPostEffect::sh_light_adjustment_mult_ = 1.0f;
}

AudioEngine* validAudio(const SoundHost& host) {
    AudioEngine* audio = host.audio();
    return audio && audio->isValidDevice() ? audio : nullptr;
}

}  // namespace

void GameSceneGameState::setStepRecorder(std::function<void(const std::string&)> recorder_) {
    recorder() = std::move(recorder_);
}

GameSceneGameState::GameSceneGameState(GameEngine* engine) : GameState(kName), host_(engine) {}

GameSceneGameState::~GameSceneGameState() {
    // This covers a state destroyed without onLeave, whose pointer would otherwise stay with the
    // network and the message engine.
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->removeUserListener(this);
    if (MessageEngine* messages = msgAccess()) messages->removeSubscriber(this);
}

void GameSceneGameState::onEnter(const std::string&, const GameStateOptions& options) {
    LoadingDrawModeScope loading(1);
    LOG_INFO(Log::GAMEPLAY, "GameSceneGameState: entered");
    options_ = options;
    // A new level agrees on a new start.
    race_start::resetRaceStartTime();
    // A callback may now come before the level is loaded, which is why both network handlers test
    // scene_ and its player manager first.
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->addUserListener(this);
    if (MessageEngine* messages = msgAccess()) messages->addSubscriber(this);
    host_.disableRendering(true);
    setLoadingInfos();
    step("createScene");
    if (PhysicEngine* physics = host_.physics())
        physics->createScene("materials/physic_materials.xml", "collision_groups.xml");
    // Right after the physic materials exist: the pair table is built over them.
    step("collisionParticles");
    if (ParticleSystemEngine* particles = ParticleSystemEngine::ensureParticleEngine())
        particles->loadCollisionParticleConfig(IO_MEDIA_PREFIX + kCollisionParticleConfig);
    loadGame();
}

void GameSceneGameState::setLoadingInfos() {
    if (UI3DObject* ui = host_.ui()) {
        // The call takes the loading HUD's lock along with the HUD, so the unlock has to follow on
        // every path.
        ui->getLoadingHUDAndLock();
        ui->unlockLoadingHUD();
    }
}

void GameSceneGameState::loadGame() {
    LoadingDrawModeScope loading(1);
    StopWatch watch("GameSceneGameState_loadGame", __FILE__, __LINE__);
    // Without a running engine no scene is made; scene_ stays null and the updates that follow
    // return at once.
    if (!host_.engineRunning()) return;
    if (UI3DObject* ui = host_.ui()) ui->setLoadingProgress(10.0f);
    step("assetEntity");
    host_.addEntityIfMissing<AssetEntity>("AssetEntity");
    NetworkEntity* network = NetworkEntity::getInstance();
    // The table is active for the length of the load and is switched off in the last line of this
    // method. A return added in between would leave it on.
    if (network) network->setPhysicActorTableActive(true);
    if (ref_ptr<AssetEntity> assets = host_.entityAs<AssetEntity>("AssetEntity")) {
        // The entity is added just when missing, so it may already carry these listeners from an
        // earlier load; ensuring them instead of adding them avoids doubles. They are in place
        // before loadLevel runs.
        step("componentListeners");
        assets->ensureComponent<KestrunePowerupListener>();
        assets->ensureComponent<AssetAnimController>();
        assets->ensureComponent<TurretListener>();
        assets->ensureComponent<AssetCameraListener>();
        assets->ensureComponent<WeaponConfigComponentListener>();
        assets->ensureComponent<HealthComponentListener>();
        assets->ensureComponent<AiPathInfluenceListener>();
    }

    std::string levelName = kDefaultLevel;
    // An option that is set but empty replaces the default too. It is then refused below, and the
    // level loads empty instead of falling back to kDefaultLevel.
    if (options_.isSet("Level")) levelName = options_.get("Level");
    Settings level;
    if (levelName.empty() || !Korvane::isLevelPathAllowed(levelName)) {
        LOG_ERROR(Log::LOADING, "the level \"" + levelName + "\" is refused; the level loads empty");
    } else if (!level.load(IO_MEDIA_PREFIX + levelName)) {
        LOG_ERROR(Log::LOADING, "the level file " + levelName + " cannot be read; the level loads empty");
        // Whatever a failed load has read so far is thrown away, so no half-read level is used.
        level = Settings();
    }
    step("level " + levelName);
    setupLevelAudio(level);
    createGameScene();
    unsigned classLevel = 0;
    if (options_.isSet("Class")) {
        // std::stoul throws on text that does not start with a number and on one too large; both
        // end in the catch and leave class level 0. It stops at the first other character, so "3x"
        // gives 3.
        try {
            classLevel = static_cast<unsigned>(std::stoul(options_.get("Class")));
        } catch (const std::exception&) {
            LOG_ERROR(Log::LOADING, "the option \"Class\" is not a number: " + options_.get("Class"));
        }
    }
    scene_->setCurrentRaceClassLevel(classLevel);
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    scene_->setLevelDescription(description);
    // The AssetEntity was added above together with its listeners, so the level load is told not
    // to bring its own.
    level.set("doNotAddAssetEntity", true);
    // Before the level: its weapon manager registers the weapon node type with the module it finds, so the
    // turrets' weapon scenes read on the first load as on every later one.
    Korvane::installEventModule();
    step("loadLevel");
    // A faulty level is logged and not given up: its content is still loaded and the event stack
    // still starts.
    if (!Korvane::loadLevel(level, description))
        LOG_ERROR(Log::LOADING, "the level " + levelName + " loaded with faults (see above)");
    loadLevelContent(level);
    if (network) network->setPhysicActorTableActive(false);
}

// Gives the scene a new state stack and new managers. The scene receives plain pointers while this
// object holds the references to the managers, so unloadGame clears the scene's pointers as it
// drops them. The stack has no such reference and is deleted there by hand.
void GameSceneGameState::createGameScene() {
    step("createGameScene");
    if (!scene_) scene_ = new KestruneGameScene(host_);
    GameStateManager* states = new GameStateManager();
    scene_->setGameStateManager(states);
    controller_manager_ = ref_ptr<PlayerControllerManager>(new PlayerControllerManager(host_));
    player_manager_ = ref_ptr<KestrunePlayerManager>(new KestrunePlayerManager(host_));
    scene_->setPlayerControllerManager(controller_manager_.get());
    scene_->setGamePlayerManager(player_manager_.get());
    // The states come last, when the scene they are given already has its stack and its managers.
    for (const ref_ptr<GameState>& state : createEventStates(scene_)) states->addState(state);
}

// Reads what the level refers to beyond its own file, in the order of need: marker type, trigger
// scene, events, races, players, AI path map. A file that is missing or unreadable is logged or
// skipped, and the event stack is started in either case.
void GameSceneGameState::loadLevelContent(const Settings& level) {
    step("loadLevelContent");
    EventModule* events = EventModule::getInstance();
    const std::string trigger = levelFile(level, "trigger_file");
    if (events && scene_) {
        // The level's map markers report to this scene's event catalogue, which finds a challenge's marker and
        // its rings among them.
        events->unregisterNodeType(MapMarkerEvent::kTypeName);
        // The marker type has to be known before the trigger scene below is read, because that
        // scene may contain markers. The type is unregistered first so that it is not left bound
        // to the catalogue of an earlier scene.
        events->registerNodeType(new MapMarkerEvent(scene_->getTarviskEventManager()));
        ring_switch_ = std::make_unique<ChallengeRingSwitch>(scene_->getTarviskEventManager(), msgAccess());
    }
    if (events && !trigger.empty()) {
        step("triggerScene " + trigger);
        if (!events->deserializeScene(IO_MEDIA_PREFIX + trigger, "Global Scene", EventModule::SCENE_LEVEL, true))
            LOG_ERROR(Log::LOADING, "the level's trigger scene " + trigger + " cannot be read");
    }
    if (CellObjectStreamer* streamer = host_.cellStreamer()) streamer->Update(Point3D(1.0f, 1.0f, 1.0f));
    std::string pathMap = levelFile(level, "path_map_file");
    std::string raceName;
    if (scene_) {
        scene_->clearLevelSoundSceneNames();
        for (const std::string& name : level.getStringArray("SoundScene")) scene_->addLevelSoundSceneName(name);
        const std::string eventFile = levelFile(level, "event_file");
        if (!eventFile.empty()) {
            step("events " + eventFile);
            TarviskEventManager* manager = scene_->getTarviskEventManager();
            if (manager->loadTarviskEventFile(IO_MEDIA_PREFIX + eventFile)) {
                // Every event of the chosen name is looked at; the last race event among them names the race.
                for (const ref_ptr<GameplayEvent>& event : manager->getAllEvents()) {
                    if (!event || event->getName() != options_.get("Event")) continue;
                    step("eventAssets " + event->getName());
                    event->loadEventAssets();
                    event->loadEventDecals();
                    const ref_ptr<GameplayEventData>& data = event->getEventData();
                    // The type name is what makes the static_cast below valid, so data of other
                    // event types has to be turned away before it.
                    if (!data || data->getTypeName() != "event_race") continue;
                    const auto* race = static_cast<const RaceEventData*>(data.get());
                    raceName = race->getRaceName();
                    // A race without a path of its own leaves the level's "path_map_file" in
                    // force.
                    if (!race->getAIPath().empty()) pathMap = race->getAIPath();
                }
            }
        }
    }
    loadRaceTracks(level, raceName);
    createPlayers(level);
    // The options are handed to the event stack with setInitial below, so the final path must be
    // in them by then, whether it came from the level or from the race.
    options_.set("AIPathMapFile", pathMap);
    if (controller_manager_) {
        if (ref_ptr<AiVehicleController> ai = controller_manager_->findAiVehicleController(true)) {
            step("pathMap " + pathMap);
            if (pathMap.empty() || !ai->loadPathMap(IO_MEDIA_PREFIX + pathMap))
                LOG_ERROR(Log::LOADING, "the level's AI path map \"" + pathMap + "\" is not loaded");
        }
    }
    Korvane::beginGameScene();
    step("setInitial EventLoadState");
    // Naming the first state is the last step, so that races, players and the path map are there
    // when it runs.
    scene_->getGameStateManager()->setInitial("EventLoadState", options_);
}

// Loads the named race alone when it is found and readable. With an empty name, or a race that
// cannot be fetched, it loads every race in the file. With races A and B in the file, "B" loads
// one race, while "C" logs a warning and loads both.
void GameSceneGameState::loadRaceTracks(const Settings& level, const std::string& raceName) {
    const std::string raceFile = levelFile(level, "race_file");
    if (raceFile.empty()) {
        LOG_ERROR(Log::LOADING, "the level names no race file; no race is loaded");
        return;
    }
    TarviskRaceTrackManager* races = scene_->getRaceTrackManager();
    TarviskRaceTrackReaderWriter reader;
    const std::string path = IO_MEDIA_PREFIX + raceFile;
    auto load = [&](const std::string& blob) {
        // The reader works on the blob's own memory, so the blob must live until deserialize
        // returns. A damaged race is logged and does not stop the ones after it.
        ByteReader bytes(blob.data(), static_cast<uint32_t>(blob.size()), false);
        if (!races->deserialize(bytes)) LOG_ERROR(Log::LOADING, "a race of " + raceFile + " is damaged");
    };
    if (!raceName.empty()) {
        std::vector<std::string> names;
        if (!reader.getAllRacesNamesFromFile(path, names)) {
            LOG_ERROR(Log::LOADING, "the race file " + raceFile + " cannot be read");
            return;
        }
        for (const std::string& name : names) {
            if (name != raceName) continue;
            std::string blob;
            if (reader.getRaceFromFile(path, name, blob)) {
                step("race " + name);
                load(blob);
                return;
            }
            // The name is listed but its race could not be read; searching on is pointless, and
            // control falls through to loading every race.
            break;
        }
        LOG_WARNING(Log::LOADING, "the race \"" + raceName + "\" is not in " + raceFile + "; every race is loaded");
    }
    std::vector<std::string> blobs;
    if (!reader.getAllRacesFromFile(path, blobs)) {
        LOG_ERROR(Log::LOADING, "the race file " + raceFile + " cannot be read");
        return;
    }
    step("races " + std::to_string(blobs.size()));
    for (const std::string& blob : blobs) load(blob);
}

void GameSceneGameState::createPlayers(const Settings&) {
    const KestruneSettings* settings = KestruneSettings::getInstance();
    if (!settings || !player_manager_) return;
    const std::vector<GamePlayerDescription> descriptions = settings->getPlayerDescriptions();
    step("createPlayers " + std::to_string(descriptions.size()));
    player_manager_->createPlayers(descriptions);
}

void GameSceneGameState::setupLevelAudio(const Settings& level) {
    AudioEngine* audio = validAudio(host_);
    if (!audio) return;
    sound::SoundToolsLockScope lock;
    if (sound::FMODEventPropertyManager* properties = audio->getFMODEventPropertyManager()) {
        if (const KestruneSettings* settings = KestruneSettings::getInstance()) {
            // The sets add up over the human players: a driver and a shooter together get both,
            // while a spectator gets the same set as a driver.
            for (const GamePlayerDescription& d : settings->getPlayerDescriptions()) {
                if (d.controller_type != GamePlayerDescription::CT_HUMAN) continue;
                if (d.player_class == GamePlayerDescription::PC_SHOOTER)
                    properties->createCustomProperties("SINGLE_HUMAN_TURRET_PLAYER");
                else if (d.player_class == GamePlayerDescription::PC_DRIVER ||
                         d.player_class == GamePlayerDescription::PC_SPECTATOR)
                    properties->createCustomProperties("SINGLE_HUMAN_VEHICLE_PLAYER");
            }
        }
    }
    // The name is cleared first, so that a level without a "level_audio" key does not make
    // releaseLevelAudio release the file of the level before it.
    level_audio_file_.clear();
    if (level.isSet("level_audio")) {
        level_audio_file_ = levelFile(level, "level_audio");
        if (!level_audio_file_.empty() && audio->getSoundXMLResourceManager() && audio->getUseLevelAudio())
            audio->getSoundXMLResourceManager()->loadFMODProjcetFromXML(level_audio_file_, true, false, false);
    }
}

// Undoes setupLevelAudio. The project is released under the same conditions it was loaded under,
// while the event groups and sound behaviors are cleared even without a valid sound device, as
// long as the sound tools exist.
void GameSceneGameState::releaseLevelAudio() {
    if (AudioEngine* audio = validAudio(host_)) {
        if (!level_audio_file_.empty() && audio->getSoundXMLResourceManager() && audio->getUseLevelAudio())
            audio->getSoundXMLResourceManager()->releaseFMODProjectFromXML(level_audio_file_, true);
    }
    if (!sound::SoundTools::hasInstance()) return;
    sound::SoundToolsLockScope lock;
    sound::SoundTools& tools = sound::SoundTools::instance();
    // The names are held in a list of their own, so unloading the groups cannot change the list
    // being worked through.
    std::vector<std::string> groups = tools.getUnloadEventGroups();
    tools.unloadEventGroups(groups, true);
    tools.clearSoundBehaviors();
}

// The scene is updated before the stack is looked at, so the log line and the exit test see what
// the states did in this frame.
void GameSceneGameState::onUpdate(const FrameContext& frame) {
    if (!scene_) return;
    scene_->update(frame);
    GameStateManager* states = scene_->getGameStateManager();
    logEventStates(states, frame);
    if (!states || !states->isExit()) return;
    resetScreenEffects();
    // The event stack is done: the root's stack drops this state.
    if (GameStateManager* top = host_.rootStates()) top->popState(1, states->getExitOptions());
}

void GameSceneGameState::logEventStates(const GameStateManager* states, const FrameContext& frame) {
    // The event stack's changes beside the engine stack's, one line per change, bottom first.
    std::string text;
    // The separator goes before each name but the first, giving for example "EventPlayingState >
    // PauseState". A missing stack skips the loop and ends up as "(none)".
    for (int i = 0; states && i < states->getStackSize(); ++i)
        text += (i ? " > " : "") + states->getStateName(static_cast<unsigned>(i));
    if (text.empty()) text = "(none)";
    // Comparing with the text logged last keeps frames without a change out of the log.
    if (text == logged_event_states_) return;
    logged_event_states_ = text;
    // The engine's frame and the loading screen's own frames so far place the change among the run's pictures.
    const UI3DObject* ui = host_.ui();
    const uint64_t loading = ui ? ui->getMainThreadFrames() + ui->getStallFrames() : 0;
    LOG_INFO(Log::GAMEPLAY, "GameSceneGameState: event states " + text + " (frame " + std::to_string(frame.number) +
                                ", loading frames " + std::to_string(loading) + ")");
}

// The message subscription ends before the unload, so no message reaches a scene that is being
// taken apart. The network listener stays until the end; its handlers return once the scene or its
// player manager is gone.
void GameSceneGameState::onLeave(const std::string&, const GameStateOptions&) {
    LoadingDrawModeScope loading(1);
    LOG_INFO(Log::GAMEPLAY, "GameSceneGameState: left");
    logged_event_states_.clear();
    if (MessageEngine* messages = msgAccess()) messages->removeSubscriber(this);
    resetScreenEffects();
    unloadGame();
    // The check belongs after unloadGame, when the level's entities have been removed.
    if (PhysicEngine* physics = host_.physics()) physics->validateEmptyScene();
    if (ResourceEngine* resources = host_.resources()) resources->unloadResources(true);
    // Rendering was switched off in onEnter; it comes back after the level and its resources are
    // released, so no frame is drawn from a level half taken down.
    host_.enableRendering();
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->removeUserListener(this);
}

// Takes the level apart from its users down to what they use: states, controllers, players,
// cameras, level, event scenes and at last the scene object. Moving a step up can leave a later
// one with pointers to deleted objects.
void GameSceneGameState::unloadGame() {
    if (!KestruneSettings::getInstance()) return;
    step("resetToSingleView");
    if (GraphicsEngine* graphics = host_.graphics()) graphics->resetToSingleView();
    if (UtilsHUD* utils = event_huds::utilsHud()) utils->moveToViewport(0, true);
    if (scene_) {
        step("deleteStates");
        // The states hold the plain scene pointer and reach the managers through it, so they are
        // deleted while both still exist. The scene's pointer is cleared right after, so nobody
        // finds the deleted stack through it.
        delete scene_->getGameStateManager();
        scene_->setGameStateManager(nullptr);
        if (controller_manager_) controller_manager_->clearControllers();
        scene_->setPlayerControllerManager(nullptr);
        controller_manager_ = ref_ptr<PlayerControllerManager>();
        step("savePlayer");
        // The file is written from the local player, so this has to come before removeAllPlayers.
        if (player_manager_) player_manager_->saveLocalPlayerDescriptionToFile(kPlayerSaveFile);
        // From here on the network handlers, which are still registered, find no manager and
        // return before they touch players being removed.
        scene_->setGamePlayerManager(nullptr);
        if (player_manager_) player_manager_->removeAllPlayers();
        player_manager_ = ref_ptr<KestrunePlayerManager>();
    }
    // A viewport's camera can hold a car (a spectator's camera holds the car it watches), and a car's turrets and
    // guns keep event nodes in the level's scenes: the cameras let go before the level and its scenes are deleted.
    // The menu draws through viewport 0 again: a blind camera there, none in the others.
    step("releaseCameras");
    if (CameraEngine* cameras = host_.cameras()) {
        cameras->SetViewportCamera(0, ref_ptr<AbstractCamera>(new CamBlind()));
        for (int i = 1; i < 4; ++i) cameras->SetViewportCamera(i, ref_ptr<AbstractCamera>());
    }
    step("unloadLevel");
    Korvane::unloadLevel();
    // The ring switch was built on the scene's event manager, so it goes before the scene does.
    ring_switch_.reset();
    if (EventModule* events = EventModule::getInstance()) {
        step("endScenes");
        events->endAllScenes("");
        events->setFiringListener(nullptr);
        events->clearScenes();
        // Its markers are gone; the catalogue they reported to goes with the scene below.
        events->unregisterNodeType(MapMarkerEvent::kTypeName);
    }
    Korvane::endGameScene();
    step("deleteGameScene");
    delete scene_;
    // A null pointer makes createGameScene build a new scene for the next level; otherwise it
    // would keep using the deleted one.
    scene_ = nullptr;
    if (ResourceEngine* resources = host_.resources()) resources->unloadResources(true);
    step("releaseLevelAudio");
    releaseLevelAudio();
}

// Takes over the descriptions a peer broadcasts. The outer loop covers network players alone, so a
// broadcast cannot change a local player. For example, peer 7 can update a player whose id carries
// guid 7, while a description it sends for guid 9 is logged and skipped.
void GameSceneGameState::onNetworkMessage(NetworkMessage* message) {
    auto* broadcast = dynamic_cast<PlayerBroadcastMessage*>(message);
    if (!broadcast || !scene_ || !scene_->getGamePlayerManager()) return;
    GamePlayerManager::PlayerList network;
    scene_->getGamePlayerManager()->getAllNetworkPlayers(network);
    for (const ref_ptr<GamePlayer>& player : network) {
        for (const ref_ptr<GamePlayerDescription>& received : broadcast->getDescriptions()) {
            if (!received || received->player_id != player->getPlayerID()) continue;
            // A peer speaks only for its own players.
            if (received->player_id.guid_ != broadcast->getSenderPeer()) {
                LOG_WARNING(Log::GAMEPLAY, "a player description from peer " +
                                               std::to_string(broadcast->getSenderPeer()) +
                                               " names another peer's player; ignored");
                continue;
            }
            // The assignment replaces the whole description, so the controller type has to be set
            // after it. Otherwise a player who is CT_HUMAN on the sending machine would count as a
            // human player here as well.
            GamePlayerDescription& d = player->getEditablePlayerDesc();
            d = *received;
            // The player stays driven from its peer, whatever the description says.
            d.controller_type = GamePlayerDescription::CT_NETWORK;
        }
    }
}

// The player is marked and not removed, so the list stays as it is. The loop does not stop at the
// first match, so every player of that peer is marked.
void GameSceneGameState::onPlayerDisconnected(uint64_t peer) {
    if (!scene_ || !scene_->getGamePlayerManager()) return;
    GamePlayerManager::PlayerList network;
    scene_->getGamePlayerManager()->getAllNetworkPlayers(network);
    for (const ref_ptr<GamePlayer>& player : network)
        if (player && player->getGUID() == peer)
            player->getEditablePlayerDesc().online_state = GamePlayerDescription::OS_LEFT_GAME;
}
