/*
 * Runs one driver's car through a race, from picking and loading it to the per-frame chores and
 * the pose and velocity handed to race and recording code. The constructor builds cameras, sound
 * logic, HUDs and stats before there is a car; the createVehicle overloads and setVehicle then
 * bring one in and hook those helpers to it, and removeVehicle takes it away again. update() is
 * the hub of a frame: stats first, then, with a car present, cheats, timers, effects, sound and
 * HUD. The car, the HUDs and the host's engines can be absent at many points, so most steps test
 * for null and quietly do nothing.
 */
#include "Tarvisk/players/KestruneVehiclePlayer.h"

#include <algorithm>
#include <cmath>

#include "Audio/AudioEngine.h"
#include "Audio/SplitScreenSoundManager.h"
#include "FileIO/IOEngine.h"
#include "Input/AbstractController.h"
#include "Input/InputEngine.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Vehicle/DestructibleCompound.h"
#include "FileIO/ResourceEngine.h"
#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "NaturalMotion/AttachedAssetContainer.h"
#include "ParticleModule/ParticleEffectType.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/events/ActuatorRecording.h"
#include "EngineCore/UI3DObject.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/PostEffectViewportLists.h"
#include "Korvane/OutOfBoundsPlane.h"
#include "Korvane/PowerupManager.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/cameras/KestruneKillCamera.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/events/KestruneDamageHistory.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/KillCamHUD.h"
#include "Tarvisk/hud/PlayerLabelsHUD.h"
#include "Tarvisk/hud/RadialDamageHUD.h"
#include "Tarvisk/hud/StatRewardsHUD.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {
// Records of what the car reported kept at most; older ones go first.
constexpr size_t kMaxNotices = 1024;
// The same bound for the log that startSFX and startVoiceOver keep of what they asked to be
// played.
constexpr size_t kMaxSoundRequests = 1024;

const Settings& vehiclePlayerGameConfig() {
    static const Settings empty;
    KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? settings->getGameConfig() : empty;
}

}  // namespace

// A player built without a manager works on the running host. The constructor's body calls this
// too, which is why player_manager_ is set in the initialiser list.
const GameHost& KestruneVehiclePlayer::host() const {
    return player_manager_ ? player_manager_->host() : GameHost::running();
}

// The order matters: readSettings supplies the segment count and rates for the damage ring, the
// sound manager is looked up before the HUD receives it, and the driver's HUD exists before the
// stats and the ring ask it for its movie.
KestruneVehiclePlayer::KestruneVehiclePlayer(KestrunePlayerManager* manager, const GamePlayerDescription& description,
                                             const std::string&)
    : RaceTrackDriver(description), player_manager_(manager) {
    readSettings();
    car_camera_ = new GenericCarCamera(host());
    kill_camera_ = new KestruneKillCamera(host());
    // The debug switch makes the sound logic treat this driver as an AI whatever the controller
    // type is. It is read only from an audio engine with a valid device; otherwise the real type
    // is used.
    bool forceAiSound = false;
    if (AudioEngine* audio = host().audio(); audio && audio->isValidDevice()) {
        split_screen_sound_ = audio->getSplitScreenSoundManager();
        forceAiSound = audio->getSoundDebugSettings().force_ai_sound;
    }
    vehicle_soundlogic_ = new KestruneVehicleSoundlogic(forceAiSound ? GamePlayerDescription::CT_AI
                                                                     : static_cast<int32_t>(getControllerType()));
    // Starting level with the shared index keeps the first update() from taking the difference for
    // a request to change the engine sound.
    engine_sound_index_ = global_engine_sound_index_;
    vehicle_player_hud_ = new VehiclePlayerHUD(getViewportSlot(), ref_ptr<ScaleformMovieInstance>(), host());
    vehicle_player_hud_->setSoundManager(split_screen_sound_);
    killcam_hud_ = new KillCamHUD(getViewportSlot());
    const GamePlayerDescription& d = getPlayerDesc();
    basic_stats_ = new KestruneBasicStats(static_cast<float>(d.score_xp), static_cast<float>(d.score_credits),
                                          static_cast<float>(d.score_team_points),
                                          new StatRewardsHUD(vehicle_player_hud_->getMovie()));
    // Other drivers keep a null label HUD, so each use of it has to be tested.
    if (isHuman()) player_labels_hud_ = new PlayerLabelsHUD(host());
    // Kept so that reset(true) can give back the deployables the driver started with.
    deployables_snapshot_ = d.deployables;
    radial_damage_hud_ =
        new RadialDamageHUD(static_cast<unsigned int>(damage_indicator_segments_), damage_indicator_threshold_,
                            damage_indicator_reduction_rate_, vehicle_player_hud_->getMovie());
    if (KestruneGameScene* scene = KestruneGameScene::getInstance()) damage_history_ = scene->getDamageHistory();
    // The lambda holds a reference to the host and not to this player, so the copy given to the
    // HUD doesn't depend on the player; the host has to outlive both.
    clock_ = [&host = host()] { return host.frame().clock; };
    vehicle_player_hud_->setClock(clock_);
    syncRaceTrackProgress();
}

KestruneVehiclePlayer::KestruneVehiclePlayer(const GamePlayerDescription& description)
    : KestruneVehiclePlayer(nullptr, description, std::string()) {}

// Resources go first, while all members still exist, so that the car no longer reports to a player
// being destroyed. Without a network there is no user listener to take off.
KestruneVehiclePlayer::~KestruneVehiclePlayer() {
    onReleaseAllResources();
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->removeUserListener(this);
}

// A key absent from the game config takes the second argument. The constructor calls this once, so
// the values hold for the player's whole life unless it is called again.
void KestruneVehiclePlayer::readSettings() {
    const Settings& config = vehiclePlayerGameConfig();
    auto_respawn_track_left_ = config.getFloat("auto_respawn_track_left", 10.0f);
    auto_respawn_wrong_way_ = config.getFloat("auto_respawn_wrong_way", 10.0f);
    auto_respawn_died_ = config.getFloat("auto_respawn_died", 5.0f);
    auto_respawn_died_ai_ = config.getFloat("auto_respawn_died_ai", 2.5f);
    is_vehicle_keyboard_controlled_ = config.getBool("is_vehicle_keyboard_controlled", false);
    minimum_crash_time_ = config.getFloat("minimum_crash_time_", 2.0f);
    about_to_blow_percentage_ = config.getFloat("about_to_blow_percentage_", 20.0f);
    about_to_blow_delta_update_ = config.getFloat("about_to_blow_delta_update_", 5.0f);
    // At least one segment: the count is later cast to unsigned for the damage ring, where -3
    // would turn into a huge number. Both 0 and -3 become 1 here.
    damage_indicator_segments_ = std::max(config.getInt("damage_indicator_segments", 1), 1);
    damage_indicator_threshold_ = config.getFloat("damage_indicator_threshold", 1.0f);
    damage_indicator_reduction_rate_ = config.getFloat("damage_indicator_reduction_rate", 1.0f);
}

// ---------------------------------------------------------------- the car

KestruneVehiclePlayer::CarChoice KestruneVehiclePlayer::chooseCarFile(const Settings& carSetup, const Settings& config,
                                                                      const GamePlayerDescription& description) {
    // Starts from the default file, and each early return below keeps it, so the caller gets a
    // path even when the setup is incomplete. The class and type indices found up to that point
    // are still reported.
    CarChoice choice;
    choice.path = kDefaultVehicleFile;
    const uint32_t v = static_cast<uint32_t>(description.vehicle_type);
    const std::vector<Settings> classes = carSetup.getIndexedSettingsList("CarClass");
    // vehicle_type packs two indices: the last decimal digit is the class, the rest the type. For
    // 12 the class is 2 and the type 1; for 7 the class is 7 and the type 0.
    uint32_t k = v % 10;
    if (classes.empty()) {
        choice.class_index = k;
        return choice;
    }
    // A class digit beyond the list falls back to the first class, but the type part is kept: with
    // three classes, 17 gives class 0 and type 1. Only with an empty list is the digit reported
    // unchecked.
    if (k >= classes.size()) k = 0;
    choice.class_index = k;
    const std::vector<Settings> types = classes[k].getIndexedSettingsList("CarType");
    const uint32_t n = static_cast<uint32_t>(types.size());
    const uint32_t t = v / 10;
    int32_t typeIndex = 0;
    // A type beyond the class's list leaves index 0, so whenever the list has entries the index
    // below is within it.
    if (t < n) {
        typeIndex = static_cast<int32_t>(t);
        // The fifth type stands in for the second when asked for; a class without a fifth keeps the second.
        constexpr uint32_t kAlternative = 4;
        const bool asked = description.reserved_short == 5 || config.isSet("use_alienware");
        if (t == 1 && asked && n > kAlternative) typeIndex = static_cast<int32_t>(kAlternative);
    }
    choice.type_index = typeIndex;
    // Index 0 doesn't exist in an empty list, so this return has to come before the subscript.
    if (types.empty()) return choice;
    const std::vector<std::string> teams = types[static_cast<size_t>(typeIndex)].getStringArray("team");
    if (description.team_id >= teams.size()) return choice;
    const std::string& named = teams[description.team_id];
    // createVehicle appends this name to the media prefix, so a name that leads out of the media
    // storage is refused along with an empty one.
    if (named.empty() || !IOEngine::isContainedRelativeName(named)) {
        LOG_ERROR(Log::GAMEPLAY, "the car setup's vehicle file \"" + named +
                                     "\" is not a name inside the media storage; the default car is taken");
        return choice;
    }
    choice.path = named;
    return choice;
}

// Loads the car the setup names for this player. In contrast to the overload taking a path, a
// failed load still installs the new car: the driver then has a car without a model and the result
// is false. Code that needs the physics model must therefore test for it, not just for a car.
bool KestruneVehiclePlayer::createVehicle(GamePlayerDescription::ControllerType type) {
    getEditablePlayerDesc().controller_type = type;
    static const Settings none;
    KestruneSettings* settings = KestruneSettings::getInstance();
    const CarChoice choice = chooseCarFile(settings ? settings->getCarSetupSettings() : none,
                                           settings ? settings->getGameConfig() : none, getPlayerDesc());
    // The loader takes the driver kind as text; any controller type other than human or network
    // counts as "ai".
    const char* kind = type == GamePlayerDescription::CT_HUMAN     ? "human"
                       : type == GamePlayerDescription::CT_NETWORK ? "network"
                                                                   : "ai";
    // The previous car must stop reporting to this player before vehicle_ is replaced, since
    // detachCar works on vehicle_ and could not reach the old car afterwards.
    detachCar();
    ref_ptr<KestruneCar> car(new KestruneCar(host()));
    car->setGamePlayer(this);
    car->setPlayerManager(player_manager_);
    car->setCarClass(choice.class_index);
    VehicleLoadingConfig config;
    config.physics = true;
    config.load_particles = true;
    const bool loaded = car->loadFromFile(kMediaPrefix + choice.path, config, kind);
    if (!loaded)
        LOG_ERROR(Log::GAMEPLAY, "the car \"" + choice.path + "\" of player \"" + getPlayerName() +
                                     "\" does not load; the driver has a car without a model");
    vehicle_ = car;
    attachCar(car.get());
    return loaded;
}

// Loads the new car completely before touching the current one, so on failure the driver keeps the
// car he had and gets false.
bool KestruneVehiclePlayer::createVehicle(const std::string& path, const VehicleLoadingConfig& config,
                                          const std::string& driverKind, uint32_t carClass) {
    ref_ptr<KestruneCar> car(new KestruneCar(host()));
    car->setGamePlayer(this);
    car->setCarClass(carClass);
    car->setPlayerManager(player_manager_);
    if (!car->loadFromFile(path, config, driverKind)) {
        LOG_ERROR(Log::GAMEPLAY, "the car \"" + path + "\" of player \"" + getPlayerName() + "\" does not load");
        // The rejected car must not keep pointing at this player or leave its model behind when
        // the local reference goes.
        car->setGamePlayer(nullptr);
        car->removeVehicleModel();
        return false;
    }
    // Only now, with the new car loaded, is the old one unhooked and its model removed.
    if (vehicle_) {
        detachCar();
        vehicle_->removeVehicleModel();
    }
    vehicle_ = car;
    attachCar(car.get());
    return true;
}

// Makes this player the receiver of the car's collisions and triggers and hands the car to the
// sound logic and both cameras. detachCar undoes the two callbacks and has to run before the car
// or the player is let go.
void KestruneVehiclePlayer::attachCar(KestruneCar* car) {
    car->setCollisionListener(this);
    car->setVehicleTriggerCallback(this);
    if (vehicle_soundlogic_) {
        // The logic is bound to the car before the engine sound is loaded; setVehicle and
        // reInitSound keep the same order.
        vehicle_soundlogic_->init(car, 0);
        loadEngineSound();
    }
    if (car_camera_) car_camera_->setCar(ref_ptr<VehicleBase>(car));
    // Only a human's camera takes over the car's own ranges and fixed views, and only if the car
    // brings some; otherwise the camera keeps what it has.
    if (isHuman() && car_camera_ && !car->getCameraSettings().empty()) {
        car_camera_->setSpeedRanges(car->getCameraSettings());
        car_camera_->setFixedCameras(car->getCameraFixedSettings());
    }
    if (kill_camera_) kill_camera_->setCar(car);
}

// Takes back the callbacks but leaves vehicle_ set, so the caller decides what happens to the car.
// Calling it without a car does nothing.
void KestruneVehiclePlayer::detachCar() {
    if (!vehicle_) return;
    // Cleared only while it is still this player, so a listener that someone else installed on the
    // car since then survives.
    if (vehicle_->getCollisionListener() == this) vehicle_->setCollisionListener(nullptr);
    vehicle_->setVehicleTriggerCallback(nullptr);
}

// Drops the car and also the driver's, kill cam and label HUDs, so code running later has to test
// those too. After this, update() does no more than the stats step.
void KestruneVehiclePlayer::removeVehicle() {
    if (vehicle_) {
        // Needs the car's pointer, so it comes before vehicle_ is emptied.
        if (PowerupManager* powerups = PowerupManager::getInstance()) powerups->removePowerupPicker(vehicle_.get());
        detachCar();
        vehicle_->setGamePlayer(nullptr);
        vehicle_->removeVehicleModel();
    }
    vehicle_ = ref_ptr<KestruneCar>();
    if (car_camera_) car_camera_->setCar(ref_ptr<VehicleBase>());
    if (kill_camera_) {
        kill_camera_->setCar(nullptr);
        kill_camera_->setTurret(nullptr);
    }
    vehicle_player_hud_ = ref_ptr<VehiclePlayerHUD>();
    killcam_hud_ = ref_ptr<KillCamHUD>();
    player_labels_hud_ = ref_ptr<PlayerLabelsHUD>();
}

// Switches to a car made elsewhere, or to none. Passing the current car returns at once, which
// avoids starting its sound logic anew.
void KestruneVehiclePlayer::setVehicle(KestruneCar* car) {
    if (car == vehicle_.get()) return;
    detachCar();
    vehicle_ = car;
    // The cameras are told before the null test below, so that they let go of the old car when
    // there is no new one.
    if (car_camera_) car_camera_->setCar(ref_ptr<VehicleBase>(car));
    if (kill_camera_) kill_camera_->setCar(car);
    if (!car) return;
    if (vehicle_soundlogic_) {
        vehicle_soundlogic_->init(car, 0);
        loadEngineSound();
    }
    car->setCollisionListener(this);
}

// Builds new sound logic for the controller type as it is now, which the logic made in the
// constructor may no longer match, and binds it to the current car if there is one.
void KestruneVehiclePlayer::reInitSound() {
    bool forceAiSound = false;
    if (AudioEngine* audio = host().audio(); audio && audio->isValidDevice())
        forceAiSound = audio->getSoundDebugSettings().force_ai_sound;
    vehicle_soundlogic_ = new KestruneVehicleSoundlogic(forceAiSound ? GamePlayerDescription::CT_AI
                                                                     : static_cast<int32_t>(getControllerType()));
    if (vehicle_) {
        vehicle_soundlogic_->init(vehicle_.get(), 0);
        loadEngineSound();
    }
}

// Covers wheel indices 0 to 3.
void KestruneVehiclePlayer::restoreAllWheels() {
    if (!vehicle_) return;
    for (int32_t i = 0; i < 4; ++i) vehicle_->restoreWheel(i);
}

void KestruneVehiclePlayer::respawnToPose(const matrix_t& pose) {
    if (vehicle_) vehicle_->respawnToPose(pose);
}

// The car is given the same manager as the player. host() goes through the manager as well, so
// later host lookups change with it.
void KestruneVehiclePlayer::setPlayerManager(GamePlayerManager* manager) {
    player_manager_ = manager;
    if (vehicle_) vehicle_->setPlayerManager(manager);
}

// Null when there is no manager or when it is of another kind.
KestrunePlayerManager* KestruneVehiclePlayer::getKestrunePlayerManager() const {
    return dynamic_cast<KestrunePlayerManager*>(player_manager_);
}

GenericCarCamera* KestruneVehiclePlayer::getGenericCarCamera() const { return car_camera_.get(); }
void KestruneVehiclePlayer::setCarCamera(GenericCarCamera* camera) { car_camera_ = camera; }
KestruneKillCamera* KestruneVehiclePlayer::getKillCamera() const { return kill_camera_.get(); }
KestruneVehicleSoundlogic* KestruneVehiclePlayer::getVehicleSoundlogic() const { return vehicle_soundlogic_.get(); }
void KestruneVehiclePlayer::setVehicleSoundlogic(KestruneVehicleSoundlogic* logic) { vehicle_soundlogic_ = logic; }
VehiclePlayerHUD* KestruneVehiclePlayer::getVehiclePlayerHUD() const { return vehicle_player_hud_.get(); }
RadialDamageHUD* KestruneVehiclePlayer::getRadialDamageHUD() const { return radial_damage_hud_.get(); }
KillCamHUD* KestruneVehiclePlayer::getKillCamHUD() const { return killcam_hud_.get(); }

// The HUD keeps its own reference to the sound manager, so both are changed together.
void KestruneVehiclePlayer::setSplitScreenSoundManager(sound::SplitScreenSoundManager* manager) {
    split_screen_sound_ = manager;
    if (vehicle_player_hud_) vehicle_player_hud_->setSoundManager(manager);
}

void KestruneVehiclePlayer::setDamageHistory(const ref_ptr<KestruneDamageHistory>& history) {
    damage_history_ = history;
}

void KestruneVehiclePlayer::setNitroCamFxParticles(const ref_ptr<ParticleEffectInstance>& effect) {
    nitro_cam_fx_particles_ = effect;
}

// The HUD gets the stored clock_, not the parameter, which is already moved from. Both then read
// the same time.
void KestruneVehiclePlayer::setClock(std::function<double()> clock) {
    clock_ = std::move(clock);
    if (vehicle_player_hud_) vehicle_player_hud_->setClock(clock_);
}

// Without a clock the time stands at 0.
double KestruneVehiclePlayer::now() const { return clock_ ? clock_() : 0.0; }

// No car counts as not alive, and so does a health of exactly 0.
bool KestruneVehiclePlayer::carAlive() const { return vehicle_ && vehicle_->getHealth() > 0.0f; }

// The first listed match wins and may be this player itself, whereas partner() leaves itself out.
// A negative team matches nobody.
GamePlayer* KestruneVehiclePlayer::teamPlayer(int team, GamePlayerDescription::PlayerClass playerClass) const {
    if (!player_manager_ || team < 0) return nullptr;
    for (const ref_ptr<GamePlayer>& p : player_manager_->getAllPlayers()) {
        if (p && p->getTeam() == team && p->getPlayerClass() == playerClass) return p.get();
    }
    return nullptr;
}

// The first other listed player of the team and another class; spectators are passed over.
GamePlayer* KestruneVehiclePlayer::partner() const {
    if (!player_manager_) return nullptr;
    for (const ref_ptr<GamePlayer>& p : player_manager_->getAllPlayers()) {
        if (!p || p.get() == this || p->getTeam() != getTeam() || p->getPlayerClass() == getPlayerClass() ||
            p->getPlayerClass() == GamePlayerDescription::PC_SPECTATOR)
            continue;
        return p.get();
    }
    return nullptr;
}

// Without a sound manager nothing is played and nothing recorded. The oldest record is dropped
// before the new one goes in, so the log never exceeds its limit.
void KestruneVehiclePlayer::startSFX(const std::string& name) {
    if (!split_screen_sound_) return;
    split_screen_sound_->startSFX(name, true, false, 0.0f, false);
    if (sound_requests_.size() >= kMaxSoundRequests) sound_requests_.pop_front();
    sound_requests_.push_back(SoundRequest{SoundRequest::SFX, name, 0});
}

// Follows the same rule as startSFX; the record also keeps the priority, which is 0 for effects.
void KestruneVehiclePlayer::startVoiceOver(const std::string& name, int32_t priority) {
    if (!split_screen_sound_) return;
    split_screen_sound_->startVoiceOver(name, priority, true, false, false, false, 0.0f, false,
                                        sound::VoicOverDefinition());
    if (sound_requests_.size() >= kMaxSoundRequests) sound_requests_.pop_front();
    sound_requests_.push_back(SoundRequest{SoundRequest::VOICE_OVER, name, priority});
}

// ---------------------------------------------------------------- lifecycle

void KestruneVehiclePlayer::initialize(Settings&) {
    loadBoostCameraEffect();
    if (vehicle_player_hud_) {
        vehicle_player_hud_->startup();
        // Each driver's HUD is started, but only a human's plays its movie.
        if (isHuman()) vehicle_player_hud_->playMovie(false);
    }
    if (player_labels_hud_) player_labels_hud_->updatePlayerLabelsHud(false);
}

// A plain reset clears the timers and puts the wheels back. A full one also returns the driver to
// the start of a race: deployables from the snapshot, no turret lock, no finish time and no laps.
void KestruneVehiclePlayer::reset(bool full) {
    track_left_timer_ = wrong_way_timer_ = time_dead_ = wheel_shot_time_ = -1.0f;
    drift_amount_ = air_time_ = stuck_time_ = stuck_hint_time_ = top_speed_cooldown_ = 0.0f;
    if (full) {
        getEditablePlayerDesc().deployables = deployables_snapshot_;
        lockReleasedFromTurretGamePlayer(nullptr);
        if (vehicle_player_hud_) vehicle_player_hud_->hideMessageBox();
        finish_time_ = 0.0;
        laps_done_ = 0;
        syncRaceTrackProgress();
    }
    restoreAllWheels();
}

// Stats count only while racing against or with somebody: a lone driver is suppressed even in
// PS_RACING, two listed players are not. The base class takes the state first, so it changes even
// after the stats have been released.
void KestruneVehiclePlayer::setPlayingState(int32_t state) {
    RaceTrackDriver::setPlayingState(state);
    if (!basic_stats_) return;
    const bool record =
        state == GamePlayerDescription::PS_RACING && player_manager_ && player_manager_->getAllPlayers().size() > 1;
    basic_stats_->setSuppressed(!record);
}

// Can run before the destructor calls it again: the second time detachCar finds no car and the
// references are already empty. The callbacks go first because detachCar needs vehicle_.
void KestruneVehiclePlayer::onReleaseAllResources() {
    detachCar();
    nitro_cam_fx_particles_ = ref_ptr<ParticleEffectInstance>();
    damaged_chassis_ = ref_ptr<M3DInstanceEffectContainer>();
    vehicle_player_hud_ = ref_ptr<VehiclePlayerHUD>();
    player_labels_hud_ = ref_ptr<PlayerLabelsHUD>();
    basic_stats_ = ref_ptr<KestruneBasicStats>();
    killcam_hud_ = ref_ptr<KillCamHUD>();
    // Others may still hold a reference to the car, so it is made to forget this player before the
    // player's own reference goes.
    if (vehicle_) vehicle_->setGamePlayer(nullptr);
    if (car_camera_) car_camera_->setCar(ref_ptr<VehicleBase>());
    vehicle_ = ref_ptr<KestruneCar>();
    car_camera_ = ref_ptr<GenericCarCamera>();
    vehicle_soundlogic_ = ref_ptr<KestruneVehicleSoundlogic>();
    // A kill camera that is still referenced elsewhere must not keep the car or the turret after
    // this.
    if (kill_camera_) {
        kill_camera_->setCar(nullptr);
        kill_camera_->setTurret(nullptr);
    }
    kill_camera_ = ref_ptr<KestruneKillCamera>();
}

// The labels follow the switch even when the driver's HUD is gone. Showing the HUD also closes a
// message box left open.
void KestruneVehiclePlayer::showHUD(bool show) {
    if (player_labels_hud_) player_labels_hud_->hudSetVisible(show);
    if (!vehicle_player_hud_) return;
    vehicle_player_hud_->setVisible(show);
    if (show) vehicle_player_hud_->hideMessageBox();
}

void KestruneVehiclePlayer::setTimeTillOver(float seconds, bool show) {
    if (vehicle_player_hud_) vehicle_player_hud_->setTimeTillOver(seconds, show);
}

// ---------------------------------------------------------------- the frame

void KestruneVehiclePlayer::update(float frameTime) {
    // frameTime is in milliseconds: 16 becomes 0.016 seconds. The steps below differ in what they
    // take, so check whether a step expects frameTime or seconds before adding or moving one.
    const float seconds = frameTime * 0.001f;
    // Runs even without a car, so scores and rank stay current while the driver has none.
    updateStatsAndLevel(frameTime);
    // From here on a car is taken for granted; updateCheats, for one, uses vehicle_ without a
    // test.
    if (!vehicle_) return;
    updateCheats();
    updateTrackLeft(seconds);
    updateWrongWay(seconds);
    updateStuckDetection(frameTime);
    updateDied(seconds);
    updateWheelShot(seconds);
    updatePlayerPosteffects();
    updateItsAboutToBlowNotification();
    topSpeedNotification(seconds);
    // Tested again so that the steps above are free to drop the car.
    if (!vehicle_) return;
    // The plasma shield's energy ran out (a wreck or a respawn is not told as that).
    const bool shieldUp = vehicle_->isPlasmaShieldEnabled();
    if (plasma_shield_up_ && !shieldUp && carAlive() && vehicle_player_hud_)
        vehicle_player_hud_->hudSendShieldDepleted();
    // Stored even when no message was sent. A shield lost together with the car is thus noted here
    // and is not reported late after the respawn.
    plasma_shield_up_ = shieldUp;
    if (radial_damage_hud_) {
        // The driver's HUD loads its movie when the race starts, after the damage ring was made.
        if (vehicle_player_hud_ && radial_damage_hud_->getMovie() != vehicle_player_hud_->getMovie())
            radial_damage_hud_->setMovie(vehicle_player_hud_->getMovie());
        radial_damage_hud_->showDamage(frameTime, getPlayingState() == GamePlayerDescription::PS_RACING && carAlive());
    }
    if (isHuman()) {
        if (!engine_sounds_.empty()) {
            // The shared index works as a request: every human driver compares it with his own
            // copy, loads the next sound once when they differ, and then catches up. With no
            // engine sounds to choose from, the shared index goes back to 0.
            if (global_engine_sound_index_ != engine_sound_index_) {
                if (vehicle_soundlogic_) loadNextEngineSound();
                engine_sound_index_ = global_engine_sound_index_;
            }
        } else {
            global_engine_sound_index_ = 0;
        }
    }
    updateAttachedAssetTrigger();
    if (vehicle_soundlogic_ && vehicle_) vehicle_soundlogic_->update(vehicle_.get());
    // The list is shared by the viewports and holds one car position for each. A negative slot, or
    // one beyond the list, writes nothing.
    const int viewport = getViewportSlot();
    std::vector<Point3D>& bounces = OutOfBoundsPlane::bounce_positions_;
    if (viewport >= 0 && static_cast<size_t>(viewport) < bounces.size())
        bounces[static_cast<size_t>(viewport)] = getActuatorPosition();
    updateCameraParticles();
    updateCameraLookAround();
    updateChassisDamage();
    // Without a race track manager the HUD is given a race time of 0.
    if (vehicle_player_hud_)
        vehicle_player_hud_->update(this, getRaceTrackManager() ? getRaceTrackManager()->getTotalRaceTime() : 0.0);
    // Read before updatePlayerLabels, which depends on it. Without an interface object the last
    // known value stays.
    if (const UI3DObject* ui = host().ui()) ui_on_ = ui->getUIOn();
    updatePlayerLabels();
    // Stops at or just below zero: 0.010 left minus 0.016 gives -0.006, and the test then leaves
    // it alone.
    if (team_m8_help_request_time_ > 0.0f) team_m8_help_request_time_ -= seconds;
}

namespace {
uint32_t wholeNonNegative(float v) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up as 0. The cap on the next line matters because converting a float beyond the range of
    // uint32_t is undefined.
    if (!(v > 0.0f)) return 0;
    return v >= 4.0e9f ? 4000000000u : static_cast<uint32_t>(v);
}
}  // namespace

// The controller of this driver's own slot, or null, which callers take as no input this frame.
AbstractController* KestruneVehiclePlayer::inputController() const {
    InputEngine* input = host().input();
    const int slot = getControllerSlot();
    // The negative test must precede the cast, which would turn -1 into a huge index.
    if (!input || slot < 0 || static_cast<size_t>(slot) >= input->getControllerCount()) return nullptr;
    return input->getController(static_cast<unsigned long>(slot));
}

// A human driver's labels follow the camera of the first viewport while the interface and the scene's labels are on.
void KestruneVehiclePlayer::updatePlayerLabels() {
    if (!isHuman() || !ui_on_ || !player_labels_hud_) return;
    const KestruneGameScene* scene = KestruneGameScene::getInstance();
    // Only a scene that has switched the labels off stops them; with no scene they go on.
    if (scene && !scene->getPlayerLabelsEnabled()) return;
    CameraEngine* cameras = host().cameras();
    AbstractCamera* camera = cameras ? cameras->GetViewportCamera(0).get() : nullptr;
    if (camera) player_labels_hud_->updatePlayerHud(camera);
}

// The effect is optional: if it can't be loaded, that is logged as information and the member
// stays as it was.
void KestruneVehiclePlayer::loadBoostCameraEffect() {
    ResourceEngine* resources = ResourceEngine::getInstance();
    ref_ptr<ParticleEffectType> type =
        resources ? resources->loadAs<ParticleEffectType>(std::string(kMediaPrefix) + kBoostCameraEffectFile, true)
                  : ref_ptr<ParticleEffectType>();
    if (!type) {
        LOG_INFO(Log::GAMEPLAY, std::string("driver: no boost camera effect \"") + kBoostCameraEffectFile + "\"");
        return;
    }
    // The local reference keeps the new instance alive until the member takes its own. An instance
    // of another kind makes the cast, and so the member, null.
    ref_ptr<EntityNodeInstance> made = type->createInstance(matrix_t(), nullptr, nullptr);
    nitro_cam_fx_particles_ = ref_ptr<ParticleEffectInstance>(dynamic_cast<ParticleEffectInstance*>(made.get()));
}

// Fires on every frame while the right trigger is held, not only when it is first pulled.
void KestruneVehiclePlayer::updateAttachedAssetTrigger() {
    AbstractController* controller = inputController();
    if (!controller || !vehicle_ || !controller->isRightTriggerHeld()) return;
    // A car can be without attached assets, in which case the reference is empty.
    if (ref_ptr<AttachedAssetContainer>& attached = vehicle_->getAttachedAssetContainer()) attached->triggerNodes();
}

void KestruneVehiclePlayer::updateChassisDamage() {
    const ref_ptr<VehiclePhysicModel>& model = vehicle_ ? vehicle_->getPhysicModel() : ref_ptr<VehiclePhysicModel>();
    const ref_ptr<M3DInstanceEffectContainer> chassis = model ? model->getChassisModelContainer() : nullptr;
    if (!chassis) return;
    // Health in percent becomes damage from 0 to 1: 100 gives 0, 75 gives 0.25 and 0 gives 1.
    const float damage = 1.0f - static_cast<float>(vehicle_->getHealthAsPercentage()) / 100.0f;
    // Only this step writes the chassis's value, so an unchanged value on the same chassis needs no visit.
    if (chassis == damaged_chassis_ && damage == chassis_damage_) return;
    for (const ref_ptr<M3DInstance>& instance : chassis->getInstances()) instance->setUniform0f(damage);
    // The container hands its own value to its instances when it draws them.
    chassis->getEffectParams().Set(EffectParams::FLOAT_PARAM_2, damage);
    // The chassis is remembered together with the value, so a new car with the same health is
    // still written. Holding a reference also means that no new chassis can turn up at the old
    // one's address and be mistaken for it.
    damaged_chassis_ = chassis;
    chassis_damage_ = damage;
}

namespace {
// True on the frame the button goes down; `held` remembers it between frames.
bool pressedNow(bool down, bool& held) {
    // The edge has to be worked out before the old state is overwritten. Frames of down, down, up,
    // down give true, false, false, true.
    const bool edge = down && !held;
    held = down;
    return edge;
}
}  // namespace

// With restore set, puts the destructible parts back and ignores the button; otherwise pieces are
// broken off by hand.
void KestruneVehiclePlayer::debugCompoundUpdate(bool restore) {
    ref_ptr<DestructibleCompound> compound = vehicle_ ? vehicle_->getDestructableCompound() : nullptr;
    if (restore) {
        if (compound) compound->RestoreCompound();
        return;
    }
    // This debug aid listens to the first controller, whichever slot the driver has.
    InputEngine* input = host().input();
    AbstractController* first = input && input->getControllerCount() > 0 ? input->getController(0) : nullptr;
    if (!first) return;
    // One press breaks off one piece, however long the stick is held in.
    if (pressedNow(first->getLeftStickPress(), debug_compound_button_)) destroyNextDestructablePiece(false);
}

// One wheel for each press of down on the first controller's pad. Without a controller the
// remembered button state stays untouched.
void KestruneVehiclePlayer::debugRemoveWheels() {
    InputEngine* input = host().input();
    AbstractController* first = input && input->getControllerCount() > 0 ? input->getController(0) : nullptr;
    if (first && pressedNow(first->getDPadDown(), debug_wheels_button_)) removeNextWheel();
}

// The right stick turns the chase camera round the car; small deflections leave it straight behind.
void KestruneVehiclePlayer::updateCameraLookAround() {
    AbstractController* controller = inputController();
    if (!car_camera_ || !controller) return;
    const float x = controller->getRightStickX();
    const float y = controller->getRightStickY();
    float yaw = 0.0f;
    // The dead zone uses the sum of both deflections: 0.2 and 0.1 stay below 0.33 and leave the
    // camera straight, 0.2 and 0.2 turn it.
    if (std::fabs(x) + std::fabs(y) > 0.33f) {
        // Measured from the stick direction (0, -1), which means no turn. The angle itself carries
        // no side, so the sign of x adds it: (1, 0) gives about 1.57 and (-1, 0) about -1.57.
        yaw = Point3D(x, y, 0.0f).angleRad(Point3D(0.0f, -1.0f, 0.0f));
        if (x < 0.0f) yaw = -yaw;
    }
    // Set on every frame, so letting go of the stick brings the camera back to 0. A yaw that is
    // not a finite number is treated as no turn.
    if (car_camera_) car_camera_->setCameraYRotation(std::isfinite(yaw) ? yaw : 0.0f);
}

// The stats object is the source of the scores. The player description receives whole-number
// copies, and the rank and tier are derived from its XP.
void KestruneVehiclePlayer::updateStatsAndLevel(float frameTime) {
    if (!basic_stats_) return;
    basic_stats_->update(frameTime);
    GamePlayerDescription& d = getEditablePlayerDesc();
    d.score_xp = wholeNonNegative(basic_stats_->getXP());
    d.score_credits = wholeNonNegative(basic_stats_->getPoints());
    if (KestruneSettings* settings = KestruneSettings::getInstance()) {
        const KestruneLevelSystem& levels = settings->getLevelSystem();
        // score_xp can reach 4000000000, more than an int holds, so it is limited to 2000000000
        // before the cast.
        const int s = levels.getSkillLevelForXP(static_cast<int>(std::min<uint32_t>(d.score_xp, 2000000000u)));
        // Comparing with the stored rank limits the message and the record to the frame of the
        // change. A negative level is ignored.
        if (s >= 0 && static_cast<uint32_t>(s) != d.score_rank) {
            d.score_rank = static_cast<uint32_t>(s);
            const int c = levels.getClassFromSkillLevel(s);
            // A new level need not bring a new class: the HUD gets the class number only when it
            // differs from the stored tier, and -1 otherwise. This must be decided before
            // score_tier is overwritten below.
            const bool newClass = c >= 0 && static_cast<uint32_t>(c) != d.score_tier;
            if (vehicle_player_hud_)
                vehicle_player_hud_->hudSendPlayerLeveledUp(getPlayerName(), 2 * getTeam(), s, newClass ? c : -1);
            basic_stats_->recordLevelUp(static_cast<float>(levels.getXPRequirementForSkillLevel(s)));
            if (newClass) {
                // Sets the lowest flag bit and leaves the others as they are.
                d.gameplay_flag |= 1u;
                d.score_tier = static_cast<uint32_t>(c);
            }
            leveled_up_ = true;
        }
    }
    d.score_team_points = wholeNonNegative(basic_stats_->getTeamPoints());
}

// Switch 0 is the master: while it is 0 the other switches and the plasma shield setting have no
// effect. Expects a car, which update() has checked.
void KestruneVehiclePlayer::updateCheats() {
    KestruneSettings* settings = KestruneSettings::getInstance();
    // Comes before the early return so that the settings also learn when the master switch goes
    // off.
    if (settings) settings->setCheatsActive(cheat_switches_[0] != 0);
    if (cheat_switches_[0] == 0) return;
    if (settings) {
        settings->setGodModeActive(cheat_switches_[1] != 0);
        settings->setPermanentBoostActive(cheat_switches_[2] != 0);
        settings->setPermanentShieldActive(cheat_switches_[3] != 0);
    }
    if (cheat_switches_[1] != 0) {
        // Health is put back to full on each frame, so damage can still land between two updates.
        vehicle_->setHealth(vehicle_->getInitialHealth());
        if (ref_ptr<DestructibleCompound>& compound = vehicle_->getDestructableCompound()) compound->RestoreCompound();
    }
    if (cheat_switches_[2] != 0) vehicle_->setNitroLoad(1.0f);
    if (cheat_switches_[3] != 0) {
        // The shield is switched on only when it is off, while its energy is refilled on each
        // frame.
        if (!vehicle_->isElectricShieldEnabled()) vehicle_->cheatActivateShield();
        vehicle_->setElectricShieldEnergy(1.0f);
    }
    // This cheat comes from the settings instead of a switch, yet it still needs the master
    // switch.
    if (settings && settings->getCheats().getBool("permanent_plasma_shield", false))
        vehicle_->enablePlasmaShield(kPlasmaShieldEnergy);
}

void KestruneVehiclePlayer::updatePlayerPosteffects() {
    const int slot = getControllerSlot();
    TarviskRaceTrackManager* race = getRaceTrackManager();
    // The factors are a shared list indexed by controller slot. With a slot outside the list, or
    // without a race, the old value stays.
    if (slot < 0 || static_cast<size_t>(slot) >= fogPostViewportFactors.size() || !race) return;
    // The factor 3.6 turns metres per second into kilometres per hour, so the limit of 5 lies near
    // 1.39 m/s: 1.3 gives 4.68 and is too slow, 1.4 gives 5.04 and counts.
    const bool fast = vehicle_ && vehicle_->getLinearVelocity().mag() * 3.6f > 5.0f;
    fogPostViewportFactors[static_cast<size_t>(slot)] = race->isRaceStarted() && isHuman() && fast ? 1.0f : 0.0f;
}

// ---------------------------------------------------------------- the actuator

VehicleBase* KestruneVehiclePlayer::getRaceVehicle() const { return vehicle_.get(); }

matrix_t KestruneVehiclePlayer::getRaceChassisPose() const { return getActuatorMatrix(); }

// Without a car this const version returns a default box, whereas the non-const one further down
// returns an empty box at the origin.
AABB KestruneVehiclePlayer::getActuatorBounds() const {
    if (!vehicle_) return AABB();
    return const_cast<KestruneCar*>(vehicle_.get())->getBound();
}

Point3D KestruneVehiclePlayer::getActuatorPosition() const { return getActuatorMatrix().getTrans(); }

Point3D KestruneVehiclePlayer::getActuatorLinVel() const {
    return vehicle_ ? vehicle_->getLinearVelocity() : Point3D(0.0f, 0.0f, 0.0f);
}

void KestruneVehiclePlayer::setActuatorLinVel(const Point3D& v) {
    // A car whose model did not load has no physics model, so the velocity is dropped.
    if (vehicle_ && vehicle_->getPhysicModel()) vehicle_->setLinearVelocity(v);
}

matrix_t KestruneVehiclePlayer::getActuatorMatrix() const {
    // The pose is asked for only when there is a physics model; a car kept after a failed load
    // gives the default matrix instead.
    if (!vehicle_ || !const_cast<KestruneCar*>(vehicle_.get())->getPhysicModel()) return matrix_t();
    return vehicle_->getActorPose();
}

namespace {
// Null when the car, its physics model or the current actor is absent; force and torque are then
// ignored.
physx::PxRigidDynamic* bodyOf(KestruneCar* car) {
    return car && car->getPhysicModel() ? car->getPhysicModel()->getNxActorCurrent() : nullptr;
}
}  // namespace

// With eVELOCITY_CHANGE, PhysX ignores the mass: a force of (0, 0, 3) adds 3 to the velocity of a
// light or a heavy car alike. The last argument wakes a sleeping body.
void KestruneVehiclePlayer::applyForceToActuator(const Point3D& force) {
    if (physx::PxRigidDynamic* body = bodyOf(vehicle_.get()))
        body->addForce(physx::PxVec3(force.x, force.y, force.z), physx::PxForceMode::eVELOCITY_CHANGE, true);
}

// Here the mode changes the angular velocity directly, without regard to the car's inertia.
void KestruneVehiclePlayer::applyTorqueToActuator(const Point3D& torque) {
    if (physx::PxRigidDynamic* body = bodyOf(vehicle_.get()))
        body->addTorque(physx::PxVec3(torque.x, torque.y, torque.z), physx::PxForceMode::eVELOCITY_CHANGE, true);
}

// Any wheel on the ground counts: the car keeps its ground times per wheel and for all of them together.
bool KestruneVehiclePlayer::isActuatorOnGround() const { return !vehicle_ || vehicle_->getAnyWheelGroundTime() > 0.0f; }

// ---------------------------------------------------------------- what the car reports

void KestruneVehiclePlayer::note(const std::string& name, float a, float b, float c) {
    // The oldest notice makes room first, so count() and last() see only the latest 1024.
    if (notices_.size() >= kMaxNotices) notices_.pop_front();
    notices_.push_back({name, a, b, c});
}

// Counts only notices still kept, so the result for a name can fall as newer notices push old ones
// out.
size_t KestruneVehiclePlayer::count(const std::string& name) const {
    return static_cast<size_t>(
        std::count_if(notices_.begin(), notices_.end(), [&](const Notice& n) { return n.name == name; }));
}

// Searches from the newest back and returns null if the name is not found. The pointer leads into
// the log itself, so don't keep it past further calls of note(), which may drop that entry.
const KestruneVehiclePlayer::Notice* KestruneVehiclePlayer::last(const std::string& name) const {
    for (auto it = notices_.rbegin(); it != notices_.rend(); ++it) {
        if (it->name == name) return &*it;
    }
    return nullptr;
}

// Both kinds of trigger raise the same counter, which doesn't tell them apart.
void KestruneVehiclePlayer::notifyTrigger(PhysicTrigger&) { ++triggers_; }
void KestruneVehiclePlayer::onVehicleTriggerEntered(VehicleTrigger*, PhysicActor*) { ++triggers_; }

const matrix_t& KestruneVehiclePlayer::getActuatorMatrix() {
    // Static because the method returns a reference, which must stay valid after the call.
    static const matrix_t kIdentity;
    if (!vehicle_ || !vehicle_->getPhysicModel()) return kIdentity;
    return vehicle_->getActorPose();
}

// Writes pose and velocity, the same pair that pushActuatorSample blends back. Without a physics
// model it writes nothing and returns false.
bool KestruneVehiclePlayer::grabActuatorSample(ByteWriter& writer, const float&, Settings&) {
    if (!vehicle_ || !vehicle_->getPhysicModel()) return false;
    actuator_sample::write(writer, vehicle_->getActorPose(), vehicle_->getLinearVelocity());
    return true;
}

bool KestruneVehiclePlayer::pushActuatorSample(ByteReader* readers, const int& count, const float& t, const float&,
                                               Settings&) {
    // Tested before any reader is touched, so nothing is consumed when there is no body to move.
    if (!vehicle_ || !vehicle_->getPhysicModel()) return false;
    matrix_t pose;
    Point3D velocity;
    // If the samples can't be blended the car keeps its pose and velocity, since both are set only
    // afterwards.
    if (!actuator_sample::blend(readers, count, t, pose, velocity)) return false;
    vehicle_->setActorPose(pose);
    vehicle_->setLinearVelocity(velocity);
    return true;
}

AABB KestruneVehiclePlayer::getActuatorBounds() {
    // Without a car or a chassis the box is none at the origin: no trigger can hold an unset, inverted box.
    const AABB none(Point3D(0.0f, 0.0f, 0.0f), Point3D(0.0f, 0.0f, 0.0f));
    if (!vehicle_) return none;
    const AABB& chassis = vehicle_->getBound();
    // A minimum above the maximum marks a box that was never filled; comparing x is enough to
    // recognise it.
    if (chassis.GetMin().x > chassis.GetMax().x) return none;
    return chassis;
}
