/*
 * Loads a car from its vehicle file, brings it back after a wreck or a move, and answers questions
 * about its wheels, pose and driver. loadFromFile merges the file and its includes into one
 * settings tree, has the vehicle base load first, and then lets each load step read its own keys
 * or a further file they name. reset, respawnToPose and reload work on a car that already exists:
 * the first two share clearMotionState and restoreWreck, while reload runs loadFromFile again and
 * puts the old pose back. The physic model, the shields, the lights and the driving player may
 * each be absent, so the query methods have fallback values for a car without a model or player.
 */
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightScene.h"
#include "Audio/AudioEngine.h"
#include "NaturalMotion/AttachedAssetContainer.h"
#include "ParticleModule/MeshParticleEffect.h"
#include "ParticleModule/VehicleWheelParticleEffect.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/AiVehicleConfig.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCarConsole.h"
#include "Tarvisk/vehicle/KestruneCar/KestrneCarShield.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

int32_t KestruneCar::reload_request_count_ = 0;
int32_t KestruneCar::material_reload_request_count_ = 0;
int32_t KestruneCar::freeze_custom_physics_ = 0;
int32_t KestruneCar::tire_function_display_ = 0;
int32_t KestruneCar::tuning_display_ = 0;
int32_t KestruneCar::drop_a_wheel_ = 0;
int32_t KestruneCar::suspension_chart_ = 0;
bool KestruneCar::console_commands_registered_ = false;
bool KestruneCar::rpm_display_on_ = false;

namespace {

// Takes the place of the member's initial 100 once a car is loaded; a usable value in the vehicle
// file replaces it in turn.
constexpr float kDefaultTopSpeed = 200.0f;

// A value a vehicle file may give: finite and not negative. Anything else is refused, logged, and the value
// stays as it was.
bool readSetting(const Settings& settings, const std::string& key, float& value, const std::string& file) {
    // Reads into a copy, so a refused value never reaches the caller's variable.
    float read = value;
    if (!settings.get(key, read)) return false;
    // The isfinite test also catches NaN, which the comparison alone would let through because NaN
    // < 0 is false. 0 is accepted, -1 is not.
    if (!std::isfinite(read) || read < 0.0f) {
        LOG_ERROR(Log::GAMEPLAY, "vehicle file \"" + file + "\": \"" + key + "\" must be a finite value of 0 or more");
        return false;
    }
    value = read;
    return true;
}

}  // namespace

// Takes names with or without the prefix and returns one form: "cars/a.cfg" and
// "media:/cars/a.cfg" both give "media:/cars/a.cfg". The prefix comes off first so that the
// containment check sees the bare relative name. A caller must test for the empty result before it
// opens the file.
std::string KestruneCar::mediaPath(const std::string& name, const std::string& what) {
    const std::string prefix = IO_MEDIA_PREFIX;
    const std::string rest = name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
    if (rest.empty() || !IOEngine::isContainedRelativeName(rest)) {
        LOG_ERROR(Log::GAMEPLAY, what + " \"" + name + "\" is not a path under the media folder");
        return "";
    }
    return prefix + rest;
}

KestruneCar::KestruneCar(const GameHost& host) : Shootable("KestruneCar"), host_(host) {
    reset();
    max_bullet_impacts_per_time_ = 10;
    setIsSoundEnabled(true);
    wheel_particles_ = new VehicleWheelParticleEffect();
    // The pointer is a raw one, so the car takes its reference by hand; removeVehicleModel gives
    // it back.
    wheel_particles_->ref();
    setInitialHealth(kDefaultInitialHealth);
    // reset above has already filled the health, but from the initial health that held before the
    // line above, so it is filled again.
    resetHealth();
    ensureHomingRegistration();
    registerConsoleCommands();
}

KestruneCar::~KestruneCar() {
    // During destruction this runs the version of this class, even if a subclass overrides it.
    removeVehicleModel();
    releaseLights();
    lights_.clear();
}

void KestruneCar::registerConsoleCommands() {
    // Every car asks: a console made after the first car (or made again) still gets the commands, once.
    if (linkKestruneCarConsoleCommands()) console_commands_registered_ = true;
}

void KestruneCar::ensureHomingRegistration() {
    // A car made before the level's weapon manager registers once the manager is there.
    WeaponManager* manager = WeaponManager::getInstance();
    // The constructor and each successful load come through here, so the isRegistered test keeps
    // the car from being entered twice. removeVehicleModel takes the entry out again.
    if (manager && !manager->isRegistered(this)) manager->registerHomingShootable(this);
}

// Takes the lights out of the scene but leaves them in lights_; a caller that wants the map empty
// clears it afterwards.
void KestruneCar::releaseLights() {
    if (LightScene* scene = LightScene::getInstance()) {
        for (auto& entry : lights_) {
            if (entry.second) scene->removeLight(entry.second.get());
        }
    }
}

void KestruneCar::removeVehicleModel() {
    if (WeaponManager* manager = WeaponManager::getInstance()) manager->releaseHomingShootable(this);
    updateWreckSmoke(false);
    if (wheel_particles_) {
        wheel_particles_->unref();
        // The null lets a second call, such as the destructor's after an explicit removal, skip
        // the unref; a second unref would give back a reference the car no longer holds.
        wheel_particles_ = nullptr;
    }
    releaseLights();
    VehicleBase::removeVehicleModel();
}

// Fills the tree with the file and then its includes in their listed order. After a false the tree
// may hold only some of them, so the caller must drop it, as loadFromFile does with its local one.
bool KestruneCar::readVehicleFile(const std::string& path, Settings& settings) {
    if (!settings.load(path)) {
        LOG_ERROR(Log::GAMEPLAY, "vehicle file \"" + path + "\" cannot be read");
        return false;
    }
    if (settings.getBoolMap().empty() && settings.getIntMap().empty() && settings.getFloatMap().empty() &&
        settings.getDoubleMap().empty() && settings.getStringMap().empty() && settings.getFloatContainerMap().empty() &&
        settings.getSettingsMap().empty()) {
        // An empty or garbled file still makes a car, of every default: that is worth a line.
        LOG_ERROR(Log::GAMEPLAY, "vehicle file \"" + path + "\" holds no settings; the car takes every default, " +
                                     "a health of " + Log::float2Str(kDefaultInitialHealth) + " among them");
    }
    // The list is taken before anything is merged, so an "includes" key brought in by an included
    // file does not lengthen the loop below.
    includes_ = settings.getStringArray("includes");
    if (includes_.size() > kMaxIncludes) {
        LOG_ERROR(Log::GAMEPLAY,
                  "vehicle file \"" + path + "\" names more than " + std::to_string(kMaxIncludes) + " includes");
        return false;
    }
    // File names are matched as the file system resolves them: without regard to case.
    const auto key = [](std::string name) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::string prefix = IO_MEDIA_PREFIX;
        return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
    };
    // The file itself is the first name seen, so a file that includes itself is refused.
    std::vector<std::string> seen{key(path)};
    for (const std::string& include : includes_) {
        const std::string file = mediaPath(include, "vehicle file \"" + path + "\": include");
        if (file.empty()) return false;
        // Both spellings pass through key: "media:/Cars/A.cfg" and "cars/a.cfg" become
        // "cars/a.cfg" and count as one file. An include listed twice is therefore refused as
        // well, not just one that leads back to the vehicle file.
        if (std::find(seen.begin(), seen.end(), key(file)) != seen.end()) {
            LOG_ERROR(Log::GAMEPLAY, "vehicle file \"" + path + "\": include \"" + include + "\" is a cycle");
            return false;
        }
        seen.push_back(key(file));
        if (!settings.insertSettingsFromFile(file, true)) {
            LOG_ERROR(Log::GAMEPLAY, "vehicle file \"" + path + "\": include \"" + include + "\" cannot be read");
            return false;
        }
    }
    return true;
}

bool KestruneCar::loadFromFile(const std::string& path, const VehicleLoadingConfig& config,
                               const std::string& driverKind) {
    StopWatch watch("KestruneCar_loadFromFile", __FILE__, __LINE__);
    // Set before anything can fail, because loadCustomPhysicFromSettings names this path in its
    // log lines.
    settings_path_ = path;
    Settings settings;
    if (!readVehicleFile(path, settings)) return false;
    // Set as soon as the file has been read, so a reload without a path tries this file again even
    // if a later step fails.
    last_loaded_settings_ = path;
    loading_config_ = config;
    // The base goes first: the steps below use physic_model_ without a check and count on this
    // call having succeeded.
    if (!VehicleBase::loadFromSettings(settings, config, driverKind)) return false;
    if (!loadCustomPhysicFromSettings(settings, config, driverKind)) return false;
    // From here on the results are dropped: a car whose destruction, attached asset, camera or
    // wheel particle file is absent or unreadable still loads.
    loadDestruction(settings);
    loadAttachedAssets(settings);
    loadCamera(settings);
    ai_vehicle_config_ = new AiVehicleConfig(settings);
    fillLoadedM3DInstances();
    applyCustomColors(settings);
    loadAOFields();
    const ref_ptr<M3DInstance> chassis(physic_model_->getChassisModel(0));
    loadWheelParticles(settings);
    applyCustomColors(settings);
    createCarLights(settings);
    loadCarShields(settings);
    if (driverKind == "human") physic_model_->enablePxTelemetry();
    // Set anew on each load, so a file without a usable value gives 200 and not the speed of the
    // file loaded before.
    aprox_top_speed_ = kDefaultTopSpeed;
    readSetting(settings, "apriximate_top_speed_", aprox_top_speed_, path);
    ensureHomingRegistration();
    return true;
}

bool KestruneCar::loadCustomPhysicFromSettings(const Settings& settings, const VehicleLoadingConfig&,
                                               const std::string&) {
    StopWatch watch("KestruneCar_loadCustomPhysicFromSettings", __FILE__, __LINE__);
    const std::string& file = settings_path_;
    Settings block;
    if (settings.get("collision_damage_desc", block)) {
        CollisionDamageDesc& d = damage_desc_;
        // Pairs each key with the field it fills. A key that is absent or refused leaves its field
        // as it was, and the other keys are still read.
        const std::pair<const char*, float*> keys[] = {
            {"velo_low_damage", &d.velo_low_damage},
            {"velo_high_damage", &d.velo_high_damage},
            {"velo_full_damage", &d.velo_full_damage},
            {"impulse_low_damage", &d.impulse_low_damage},
            {"impulse_high_damage", &d.impulse_high_damage},
            {"impulse_full_damage", &d.impulse_full_damage},
            {"impulse_roof_damage", &d.impulse_roof_damage},
            {"damage_low_damage", &d.damage_low_damage},
            {"damage_high_damage", &d.damage_high_damage},
            {"damage_full_damage", &d.damage_full_damage},
            {"damage_roof_damage", &d.damage_roof_damage},
            {"damage_roof_per_sec", &d.damage_roof_per_sec},
            {"damage_lost_wheel_per_collision", &d.damage_lost_wheel_per_collision},
        };
        for (const auto& key : keys) readSetting(block, key.first, *key.second, file);
    }
    float health = initial_health_;
    if (readSetting(settings, "initial_health", health, file)) {
        // readSetting lets 0 pass, but a car needs some health, so 0 is refused here and the old
        // initial health stays.
        if (health > 0.0f) {
            // A car at full health stays full; none is left above its new initial health.
            const bool full = health_ >= initial_health_;
            // full has to be worked out before this call changes the value it compares with. A car
            // at 100 of 100 given 150 goes to 150; one at 90 of 100 given 80 comes down to 80.
            setInitialHealth(health);
            if (full || health_ > health) health_ = health;
        } else {
            LOG_ERROR(Log::GAMEPLAY, "vehicle file \"" + file + "\": \"initial_health\" must be above 0");
        }
    }
    // The four drift values go back to their defaults first, so a reload from a file that lacks a
    // key does not keep the value of the earlier file.
    drift_threshold_for_nitro_xp_ = 0.2f;
    drift_min_time_for_nitro_xp_ = 0.0f;
    on_drift_xp_per_second_ = 10.0f;
    on_drift_nitro_per_second_ = 0.1f;
    readSetting(settings, "drift_threshhold_for_nitro_xp", drift_threshold_for_nitro_xp_, file);
    readSetting(settings, "drift_min_time_for_nitro_xp", drift_min_time_for_nitro_xp_, file);
    readSetting(settings, "ondrift_xp_per_second", on_drift_xp_per_second_, file);
    readSetting(settings, "ondrift_nitro_per_second", on_drift_nitro_per_second_, file);
    readSetting(settings, "nitro_consumption_rate", nitro_consumption_rate_, file);
    bool ram = false;
    if (settings.get("use_ramm_bock", ram) && ram) side_hop_type_ = RAMM_BOCK;
    updateParticles(true, host_.frame().time_step_ms);
    return true;
}

bool KestruneCar::loadDestruction(const Settings& settings) {
    std::string name;
    if (!settings.get("destructible_settings", name)) return false;
    const std::string path = mediaPath(name, "destruction settings");
    Settings destruction;
    // An empty path ends the test before load is called, so a name outside the media folder is
    // never opened. The camera and attached asset steps do the same.
    if (path.empty() || !destruction.load(path)) return false;
    return loadPhysicCompoundFromSettings(destruction);
}

bool KestruneCar::loadCamera(const Settings& settings) {
    std::string name;
    if (!settings.get("camera_settings", name)) return false;
    const std::string path = mediaPath(name, "camera settings");
    Settings camera;
    if (path.empty() || !camera.load(path)) return false;
    // Both lists stay untouched until the file has been read, so an unreadable camera file leaves
    // the car with the settings it had.
    readCameraFixed(camera, camera_fixed_settings_);
    readCameraSpeedRanges(camera, camera_settings_);
    return true;
}

bool KestruneCar::loadAttachedAssets(const Settings& settings) {
    std::string name;
    if (!settings.get("attached_assets_settings", name)) return false;
    const std::string path = mediaPath(name, "attached asset settings");
    Settings attached;
    if (path.empty() || !attached.load(path)) return false;
    return loadAttachedAssetContainer(attached);
}

bool KestruneCar::wheelParticlesSwitchedOn() {
    const char* value = std::getenv("TARVISK_WHEEL_PARTICLES");
    // Just the exact text "0" switches the particles off; an unset variable, an empty one or
    // "false" leaves them on.
    return !value || std::string(value) != "0";
}

bool KestruneCar::loadWheelParticles(const Settings& settings) {
    if (!wheel_particles_) return false;
    // Cleared before any of the early returns, so a reload that names no file, or runs with the
    // switch off, does not keep the particles of the earlier load.
    wheel_particles_->clearParticleSubSystems();
    const std::string name = settings.getString("wheel_particle_file", "");
    if (name.empty()) return false;
    if (!wheelParticlesSwitchedOn()) {
        LOG_INFO(Log::GAMEPLAY, "wheel particles switched off (TARVISK_WHEEL_PARTICLES=0): " + name + " not loaded");
        return false;
    }
    const std::string path = mediaPath(name, "wheel particle file");
    return !path.empty() && wheel_particles_->readBinaryFile(path);
}

// Drops what the car remembers of its motion, so values from before a reset or respawn do not mix
// with those after it. Both callers set the pose first.
void KestruneCar::clearMotionState() {
    const Point3D zero(0.0f, 0.0f, 0.0f);
    linear_velocity_before_impact_ = last_linear_velocity_ = last_linear_acceleration_ = zero;
    local_linear_velocity_ = last_local_acceleration_ = linear_acceleration_ = zero;
    local_acceleration_ = delta_linear_acceleration_ = delta_local_acceleration_ = zero;
    time_on_nitro_ = 0.0f;
    if (physic_model_) {
        for (VehicleWheel* wheel : physic_model_->getWheels()) {
            if (!wheel) continue;
            wheel->time_in_air_ = 0.0f;
            wheel->time_on_ground_ = 0.0f;
        }
    }
    // The nitro load goes too: a respawned car has no nitro even if it was not wrecked.
    applied_gas_ = nitro_load_ = nitro_factor_ = dynamic_shield_factor_ = 0.0f;
}

void KestruneCar::restoreWreck() {
    if (destructible_compound_) destructible_compound_->RestoreCompound();
    if (physic_model_) {
        for (int i = 0; i < 4; ++i) physic_model_->enableWheel(i);
    }
}

void KestruneCar::reset() {
    VehicleBase::reset();
    if (physic_model_) {
        matrix_t pose = physic_model_->getActorPose();
        // True only when the car leans past its side, as the upward axis then points below the
        // horizon; a car lying exactly on its side has 0 here and is not turned.
        if (pose.getUpwardFast().y < 0.0f) {
            const Point3D f = pose.getForwardFast();
            pose.setUpward(Point3D(0.0f, 1.0f, 0.0f));
            // The cross product of world up and forward: a forward of (0, 0, 1) gives (1, 0, 0).
            // The old sideways axis belongs to the overturned car and has to change with the
            // upward one, while forward stays and keeps the heading.
            pose.setSideways(Point3D(f.z, 0.0f, -f.x));
            Point3D& position = pose.getTrans();
            // position refers into pose, so setActorPose places the car one unit higher than it
            // lay.
            position.y += 1.0f;
            setActorPose(pose);
        }
    }
    clearMotionState();
    if (electric_shield_) {
        // The order matters: isEnabled also asks for energy above 0, so with the energy emptied
        // first it would answer false and the shield would not be disabled.
        if (electric_shield_->isEnabled()) electric_shield_->disableShield(false);
        electric_shield_->setRemainingShieldEnergy(0.0f);
    }
    resetHealth();
    setKiller(nullptr);
    has_killer_ = false;
    restoreWreck();
    drift_time_ = 0.0f;
}

void KestruneCar::respawnToPose(const matrix_t& pose) {
    // Calls the base's reset and not the car's own, which would restore the health and undo the
    // wreck whatever state the car is in.
    VehicleBase::reset();
    if (physic_model_) {
        setActorPose(pose);
        physic_model_->forceEngineGearChange(1);
    }
    // A car without a player reports CT_UNKNOWN and takes this branch along with the AI cars. Only
    // a human's car touches the effect in the audio engine.
    if (getControllerType() != GamePlayerDescription::CT_HUMAN) {
        doppler_delay_frames_ = 0;
        doppler_effect_ai_ = false;
    } else if (AudioEngine* audio = host_.audio()) {
        if (audio->isValidDevice()) audio->setDopplerEffectActive(false, true);
    }
    clearMotionState();
    if (electric_shield_) electric_shield_->setRemainingShieldEnergy(0.0f);
    // A car that still has health keeps that health, its damage and its killer; only a wreck is
    // made whole.
    if (health_ <= 0.0f) {
        restoreWreck();
        resetHealth();
        setKiller(nullptr);
        has_killer_ = false;
        // Replaces the 0 set above, so a wrecked car comes back with 4 units of energy, or fewer
        // if the shield's last fill was smaller, since the setter never goes above that fill.
        if (electric_shield_) electric_shield_->setRemainingShieldEnergy(kRespawnShieldEnergy);
    }
    respawned_ = true;
}

bool KestruneCar::reload(const std::string& path) {
    attached_asset_container_ = nullptr;
    // The listener goes before the reference: if something else still holds the compound, it no
    // longer reports collisions to this car.
    if (destructible_compound_) destructible_compound_->setCollisionListener(nullptr);
    destructible_compound_ = nullptr;
    particles_attached_ = nullptr;
    if (!path.empty()) last_loaded_settings_ = path;
    matrix_t pose;
    for (int i = 0; i < 16; ++i) pose[i] = 0.0f;
    // Read before the load and set again after it, so the car stays where it stands.
    if (physic_model_) pose = physic_model_->getActorPose();
    // The lights of the last load leave the light scene before the new ones are made.
    releaseLights();
    // releaseLights finds the lights through this map, so it can be emptied only afterwards.
    lights_.clear();
    // loadFromFile gives the "human" kind its telemetry, so the kind has to survive the reload; it
    // is read back from the old model's debug name.
    const std::string driverKind = physic_model_ ? physic_model_->getDbgName() : std::string("human");
    if (!loadFromFile(last_loaded_settings_, loading_config_, driverKind)) return false;
    setActorPose(pose);
    // loadFromFile fills only the car's own lists, so a human player's camera is handed the new
    // ones here. Without any speed ranges the camera keeps all it has, fixed cameras included.
    if (game_player_ && game_player_->getControllerType() == GamePlayerDescription::CT_HUMAN &&
        !camera_settings_.empty()) {
        if (GenericCarCamera* camera = game_player_->getCarCamera()) {
            camera->setSpeedRanges(camera_settings_);
            camera->setFixedCameras(camera_fixed_settings_);
        }
    }
    return true;
}

void KestruneCar::setRepositioned() {
    VehicleBase::setRepositioned();
    // A trail carried on across the jump would join the old place to the new one.
    if (wheel_particles_) wheel_particles_->resetTrails();
}

// This and the three inputs below go straight to the physic model, so a car has to be loaded
// before they are called.
void KestruneCar::setSteerInput(float v) { physic_model_->setSteerInput(v); }
void KestruneCar::setBrakeInput(float v) { physic_model_->setBrakeInput(v); }
void KestruneCar::setMotorInput(float v) { physic_model_->setMotorInput(v); }
void KestruneCar::setHandBrake(float v) { physic_model_->setHandbrakeInput(v); }

const VehicleWheel& KestruneCar::wheelOrDefault(size_t index) {
    if (physic_model_ && index < physic_model_->getWheels().size() && physic_model_->getWheel(index)) {
        return *physic_model_->getWheel(index);
    }
    // Asking for index 3 first makes four slots, of which only the last is filled. The slots hold
    // pointers, so growing the vector does not move wheels that were handed out earlier.
    if (default_wheels_.size() <= index) default_wheels_.resize(index + 1);
    if (!default_wheels_[index]) default_wheels_[index] = std::make_unique<VehicleWheel>(VehicleWheelDesc());
    return *default_wheels_[index];
}

const VehicleWheel& KestruneCar::getFrontWheelLeft() { return wheelOrDefault(FRONT_LEFT); }
const VehicleWheel& KestruneCar::getFrontWheelRight() { return wheelOrDefault(FRONT_RIGHT); }
const VehicleWheel& KestruneCar::getRearWheelLeft() { return wheelOrDefault(REAR_LEFT); }
const VehicleWheel& KestruneCar::getRearWheelRight() { return wheelOrDefault(REAR_RIGHT); }

void KestruneCar::destroyWheel(int32_t index) {
    // A car without a destructible compound keeps its wheels; restoreWheel has no such condition.
    if (destructible_compound_ && physic_model_) physic_model_->disableWheel(index);
}

void KestruneCar::restoreWheel(int32_t index) {
    if (physic_model_) physic_model_->enableWheel(index);
}

matrix_t KestruneCar::getPose() {
    if (physic_model_) return physic_model_->getActorPose();
    matrix_t zero;
    // All zeros and not the identity: without a model a caller gets a matrix whose axes have no
    // length, not a pose at the origin.
    for (int i = 0; i < 16; ++i) zero[i] = 0.0f;
    return zero;
}

const AABB& KestruneCar::getBound() {
    // Static because the method returns a reference, which has to outlast the call.
    static const AABB kNoBound;
    if (physic_model_) {
        if (const ref_ptr<M3DInstanceEffectContainer> chassis = physic_model_->getChassisModelContainer()) {
            // The container outlives this call: the physic model holds it.
            return chassis.get()->getBound();
        }
    }
    return kNoBound;
}

GamePlayerDescription::ControllerType KestruneCar::getControllerType() {
    return game_player_ ? game_player_->getControllerType() : GamePlayerDescription::CT_UNKNOWN;
}

GamePlayerDescription::PlayingState KestruneCar::getPlayingState() {
    return game_player_ ? static_cast<GamePlayerDescription::PlayingState>(game_player_->getPlayingState())
                        : GamePlayerDescription::PS_NONE;
}

std::string KestruneCar::getPickerName() { return game_player_ ? game_player_->getPlayerName() : std::string(); }

// Null as long as there is no model, so callers have to check it.
physx::PxRigidDynamic* KestruneCar::chassisActor() const {
    return physic_model_ ? physic_model_->getNxActorCurrent() : nullptr;
}
