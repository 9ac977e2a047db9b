// The player car: the drivable, armed vehicle a driver controls and shooters
// fire at. The vehicle base owns its physics model, body shell and attached
// assets; the car adds the game's behaviour on top: its vehicle file, the
// custom physics around each step, drift rewards, lights, damage and health,
// shields, nitro, power-ups and the hop. A car is made by its driver player,
// loaded from a vehicle file and updated by its physic model's callbacks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Vehicle/VehicleBase.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/VehicleWheelParticleUpdater.h"
#include "Korvane/GameHost.h"
#include "Korvane/components/Shootable.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/players/GamePlayerDescription.h"
#include "Tarvisk/powerups/PowerupPicker.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

class AiVehicleConfig;
class Bullet;
class CollisionListener;
class ElectricCarShield;
class GamePlayerManager;
class GamePlayer;
class KestruneHitListener;
class KestruneTurretGamePlayer;
class KestruneVehiclePlayer;
class Light;
class PlasmaCarShield;
class PowerUp;
class Settings;
class SeaWaterLevel;
class Shooter;
class SoundContact;
class VehicleWheelParticleEffect;
class DestructiblePiece;

class KestruneCar : public VehicleBase, public Shootable, public PowerupPicker {
public:
    enum WheelID : int32_t { FRONT_LEFT = 0, FRONT_RIGHT = 1, REAR_LEFT = 2, REAR_RIGHT = 3 };
    enum SideHopType : int32_t { SIDE_HOP = 0, RAMM_BOCK = 1 };

    // Wreck push.
    static constexpr float kWreckRandomPush = 4.0f;
    static constexpr float kWreckSwirlPush = 7.0f;
    static constexpr float kWreckUpwardPush = 7.5f;
    static constexpr float kWreckUpwardScale = 1.2f;
    static constexpr float kWreckLift = 0.3f;
    static constexpr float kWreckSpin = 5.0f;
    static constexpr float kWreckAngularDamping = 10.0f;
    static constexpr float kWreckLinearDamping = 0.3f;
    static constexpr double kKilledByBulletWindowMs = 800.0;
    static constexpr float kHealthRestoreSeconds = 1.05f;
    // Hop.
    static constexpr float kHopSidePush = 7.0f;
    static constexpr float kHopUpPush = 13.0f;
    static constexpr float kHopSpin = 5.0f;
    static constexpr float kHopLift = 0.2f;
    static constexpr float kHopLinearDamping = 0.4f;
    static constexpr float kHopAngularDamping = 5.5f;
    static constexpr double kHopWheelsOffSeconds = 0.2;
    static constexpr double kHopDurationSeconds = 1.4;
    static constexpr float kRamPush = 10.0f;
    // Nitro and shields.
    static constexpr float kNitroConsumptionScale = 6.0f;
    static constexpr float kPlasmaShieldStartEnergy = 75.0f;
    static constexpr float kCheatShieldEnergy = 400.0f;
    static constexpr float kRespawnShieldEnergy = 4.0f;
    // A car is in the air once one whole axle has been off the ground this long (ms).
    static constexpr float kDefaultAirPhysicThreshold = 30.0f;
    // Vehicle files longer than this are refused before they are parsed.
    static constexpr size_t kMaxVehicleFileBytes = 1u << 20;
    static constexpr size_t kMaxIncludes = 32;
    static constexpr size_t kMaxLights = 64;
    static constexpr float kLargestFloat = 3.4028235e38f;

    // The collision damage thresholds and fractions of "collision_damage_desc".
    struct CollisionDamageDesc {
        float velo_low_damage = kLargestFloat;
        float velo_high_damage = kLargestFloat;
        float velo_full_damage = kLargestFloat;
        float impulse_low_damage = kLargestFloat;
        float impulse_high_damage = kLargestFloat;
        float impulse_full_damage = kLargestFloat;
        float impulse_roof_damage = kLargestFloat;
        float damage_low_damage = 0.0f;
        float damage_high_damage = 0.0f;
        float damage_full_damage = 0.0f;
        float damage_roof_damage = 0.0f;
        float damage_roof_per_sec = 0.0f;
        float damage_lost_wheel_per_collision = 0.0f;
    };

    // One bullet's contacts with the car since the last update.
    struct BulletImpactRecord {
        // The turret player who fired, kept by identity: a shooter who left the game is not reached.
        bool has_shooter = false;
        PlayerID shooter;
        std::vector<float> damages;
        WeaponID weaponId = wID_INVALID;
        Point3D position;
        ref_ptr<Bullet> bullet;
    };

    // The car asks its player's host for the frame, the pads and the sound; one made alone asks the engine running.
    explicit KestruneCar(const GameHost& host = GameHost::running());

    // Construction and loading.
    bool loadFromFile(const std::string& path, const VehicleLoadingConfig& config,
                      const std::string& driverKind) override;
    virtual bool reload(const std::string& path);
    void removeVehicleModel() override;
    void reset() override;
    virtual void respawnToPose(const matrix_t& pose);
    void setRepositioned() override;

    // Driving input.
    void setSteerInput(float v) override;
    void setBrakeInput(float v) override;
    void setMotorInput(float v) override;
    void setHandBrake(float v);

    // Wheels.
    const VehicleWheel& getFrontWheelLeft();
    const VehicleWheel& getFrontWheelRight();
    const VehicleWheel& getRearWheelLeft();
    const VehicleWheel& getRearWheelRight();
    void destroyWheel(int32_t index);
    void restoreWheel(int32_t index);

    // Power-up picker.
    bool allowPicking() override;
    bool claimPickup(PowerUp* powerup) override;
    void onPickup(PowerUp* powerup) override;
    // The shooter of the player's team, when the player manager knows one.
    KestruneTurretGamePlayer* partnerShooter(GamePlayer* player) const;
    matrix_t getPose() override;
    const AABB& getBound() override;
    GamePlayerDescription::ControllerType getControllerType() override;
    GamePlayerDescription::PlayingState getPlayingState() override;
    // The driver's name.
    std::string getPickerName() override;

    // Frame update and callbacks.
    void onPrePhysicUpdate() override;
    void onPostPhysicUpdate() override;
    void OnContact(PhysicContact& contact) override;
    void OnTrigger(PhysicTrigger& trigger) override;
    void onVehicleTriggerEntered(VehicleTrigger* trigger, PhysicActor* other) override;
    void calculateWheelAirGroundTimes();
    void updateCustomPhysics();
    void updateCustomOnGroundPhysic();
    void updateCustomOnAirPhysic();
    void updateCustomOnWreckedPhysic();
    // The wreck's smoke: started the first frame the car has no health left, moved with the chassis while it has
    // none, let out to fade once it has health again or the car goes.
    void updateWreckSmoke(bool wrecked);
    static constexpr const char* kWreckSmokeFile = "particle_config/wreck_smoke.pfx";
    const ref_ptr<ParticleEffectInstance>& getWreckSmoke() const { return wreck_smoke_; }
    void updateTerrainTracks();
    void updateDriftingXPLogic();
    void updateParticles(bool updateMesh, float frameTimeMs) override;
    // One mode of the attached mesh particle effect and the pair it is given.
    struct ParticleMode {
        int mode;
        float value;
        float alpha;
    };
    // The modes in the order they are set, from the health in whole percent, the speed over the top speed,
    // the boost, the car class, the five debug buttons (0 or 1), the shield implode and the angle fire.
    static std::vector<ParticleMode> particleModes(int healthPercent, float speedNormed, float nitro, uint32_t carClass,
                                                   const float buttons[5], float implode, float angelfire);
    // Ids 0 to 3 are the wheels; 5 and 6 the front and rear axle, 7 the shorter and 8 the longer axle value; any
    // other id reads 0.
    float getAirTimeWheel(int32_t wheel) const;
    float getGroundTimeWheel(int32_t wheel) const;
    float getAllWheelsAirTime() const { return all_wheels_air_time_; }
    float getAxleAirTime() const { return axle_air_time_; }
    float getAnyWheelGroundTime() const { return any_wheel_ground_time_; }
    float getBothAxlesGroundTime() const { return both_axles_ground_time_; }
    void resetAirTime();
    int getLastKnownPhysicIDUnderWheel(unsigned index) const;
    int getLastKnownPhysicMaterialIDUnderWheel(unsigned index) const;
    int getLastKnownCollisionGroupIDUnderWheel(unsigned index) const;
    int getLastKnownSoundMaterialIDUnderWheel(unsigned index) const;
    float getDownwardImpact() const { return downward_impact_ < 0.0f ? -downward_impact_ : 0.0f; }
    const Point3D& getLinearAcceleration() const { return linear_acceleration_; }
    const Point3D& getDeltaLinearAcceleration() const { return delta_linear_acceleration_; }
    const Point3D& getLocalLinearVelocity() const { return local_linear_velocity_; }
    const Point3D& getLinearVelocityBeforeImpact() const { return linear_velocity_before_impact_; }
    const Point3D& getAngularVelocityBeforeImpact() const { return angular_velocity_before_impact_; }
    void updateAcclerationAndKineticEnergyCalculations();
    void updateImpactCalculations();
    // The chassis' velocities in its own axes: rotation only, a velocity has no position.
    Point3D calcLocalLinearVelocity() const;
    Point3D getLocalAngularVelocity() const;
    void setLocalAngularVelocity(const Point3D& v);

    // Lights and debug displays.
    void createCarLights(const Settings& settings);
    void updateLights();
    void drawTuningDebugHud();
    void debugSuspensionValues();
    float getCorrectedSuspensionTravel(const matrix_t& a, const matrix_t& b, VehicleWheel& first, VehicleWheel& second);
    const std::multimap<int32_t, ref_ptr<Light>>& getLights() const { return lights_; }

    // Damage.
    void handleBulletImpact(PhysicContact& contact, DestructiblePiece* piece);
    void handleBulletWheelImpact(const BulletHitData* hit);
    void addCarDamageFromBullet(Bullet* bullet, float damage, WeaponID weapon);
    void onChassisContact(PhysicContact& contact) override;
    void onWheelContact(PhysicContact&) override {}
    bool onWheelContactModify(VehicleWheel*, Point3D&, Point3D&, float&, float&, physx::PxShape*, unsigned short&,
                              unsigned int) override {
        return true;
    }
    void notifyDestructibleCollide(PhysicContact& contact) override;
    void addCarDamageFromAsset(uint32_t id, const Point3D& localDirection, const Point3D& impulse, bool roof);
    void addCarDamageFromAsset(uint32_t id, float amount);
    void addCarDamageFromVeloChange(const Point3D& velocityChange);
    void setHealth(float health) override;
    void handleAssetCollision(PhysicContact& contact);
    void handleTerrainContact(PhysicContact&) {}
    bool getIfKilledByBullet() const;
    int getBulletImpactsPerTime(float windowMs);
    // Every bullet impact since the car was made, whatever the remembered times' cap; the sparks sound keeps its
    // own window over it, so cars capped at one remembered impact can sound them too.
    uint32_t getBulletImpactCount() const { return bullet_impact_count_; }
    bool vehicleIsShielded() const;
    bool getWindshieldHit() const { return windshield_hit_; }
    bool destroyedByWindshieldHit() const { return windshield_hit_; }
    bool shot(AssetBullet*) override { return false; }
    matrix_t getShootablePose() override;
    Point3D getShootableVelocity() override;
    static Point3D getVelocityOfCollidingActor(const PhysicContact& contact);
    static float getContactNormalFactor(const PhysicContact& contact, const Point3D& direction);
    const CollisionDamageDesc& getCollisionDamageDesc() const { return damage_desc_; }
    const std::vector<std::pair<uint32_t, float>>& getAssetDamages() const { return asset_damages_; }
    size_t getNumPendingBulletRecords() const { return bullet_impacts_.size(); }
    bool hasKiller() const { return has_killer_; }
    const PlayerID& getKillerID() const { return killer_id_; }
    // The wreck push's own generator: state 5 at start, shared by every car.
    static float wreckRandom();
    static void resetWreckRandom();

    // Power-ups, nitro, shields and the hop.
    void addNitro(float x);
    void setNitroLoad(float x);
    void setNitroConsumptionRate(float rate) { nitro_consumption_rate_ = rate; }
    void enableBoost(float input);
    void loadCarShields(const Settings& settings);
    void updatePowerups();
    void enablePlasmaShield(float value);
    void enableElectricShield();
    void enableDynamicShield(float input);
    void cheatActivateShield();
    bool isPlasmaShieldEnabled() const;
    bool isElectricShieldEnabled() const;
    bool getShieldEnabled() const;
    float getPlasmaShieldPercentage() const;
    float getElectricShieldPercentage() const;
    float getPlasmaShieldEnergy() const;
    void setPlasmaShieldEnergy(float e);
    void setElectricShieldEnergy(float e);
    float getShieldImplodeFactor() const override;
    float getNitroFactor() const override { return nitro_factor_; }
    float getAppliedNitroFactor() const { return nitro_factor_; }
    float getAngelfireFactor() const override { return anglefire_factor_; }
    void enableAnglefire(float value) { anglefire_factor_ = value; }
    void doSideHop(float direction);
    void updateSideHop();
    float getCurrentMPH() const;
    float getReverseFactor() const;
    float getDriftAmount() const;
    float getHealthRestoreFactor() const { return health_restore_time_ > 0.0f ? 1.0f : 0.0f; }
    float getCurrentNitroLoad() const { return nitro_load_; }
    float getAvailableNitro() const { return nitro_load_; }
    float getTimeOnNitro() const { return time_on_nitro_; }
    double getLastSideHopTimeStamp() const { return last_side_hop_time_stamp_; }
    const ref_ptr<PlasmaCarShield>& getPlasmaShield() const { return plasma_shield_; }
    const ref_ptr<ElectricCarShield>& getElectricShield() const { return electric_shield_; }

    // Plain accessors.
    SoundContact* getSoundContact() const { return sound_contact_; }
    void setSoundContact(SoundContact* contact) { sound_contact_ = contact; }
    float getSpringDamping() const { return spring_damping_; }
    float getSpringRestitution() const { return spring_restitution_; }
    void setAutoBoostEnabled(bool on) { auto_boost_enabled_ = on; }
    void setBrakingEnabled(bool on) { braking_enabled_ = on; }
    bool getRespawn() const { return respawned_; }
    int32_t getMaxBulletImpactsPerTime() const { return max_bullet_impacts_per_time_; }
    void setMAxBulletImpactsPerTime(int32_t n) { max_bullet_impacts_per_time_ = n; }
    bool getShutDownVehicleEngine() const { return shut_down_vehicle_engine_; }
    void setShutDownVehicleEngine(bool on) {
        shut_down_vehicle_engine_ = on;
        setIsIdle(on);
    }
    VehicleWheelParticleEffect* getWheelParticles() const { return wheel_particles_; }
    // Whether the drive's differential (its type as the vehicle file gives it) turns the wheel of that index:
    // front wheels first, then the rear ones.
    static bool isWheelDrivenByDifferential(uint8_t differential, size_t wheel);
    // What a wheel's particles see it touch (1 terrain, 2 sea water, 0 another model): the sea has no body of its
    // own, so a wheel on the terrain whose contact lies below the water line of a sea (null: none) is in the water.
    static uint32_t wheelTouchedKind(uint32_t contactedModelType, float contactHeight, const SeaWaterLevel* sea);
    // TARVISK_WHEEL_PARTICLES=0 loads no car's wheel particles (runs compared with and without them).
    static bool wheelParticlesSwitchedOn();
    const std::string& getLastLoadedSettings() const { return last_loaded_settings_; }
    const ref_ptr<AiVehicleConfig>& getAiVehicleConfig() const { return ai_vehicle_config_; }
    const std::vector<CameraSpeedRange>& getCameraSettings() const { return camera_settings_; }
    const std::vector<CameraFixed>& getCameraFixedSettings() const { return camera_fixed_settings_; }
    float getDriftAnimationMultiplier() const { return drift_animation_multiplier_; }
    float getAppliedGas() const { return applied_gas_; }
    float getSteerAngle_Raw() const { return steer_angle_raw_; }
    float getDriftDistance() const { return drift_distance_; }
    void resetDriftDistance() { drift_distance_ = 0.0f; }
    float getDriftTime() const { return drift_time_; }
    float getMatBrakeFac() const { return mat_brake_fac_; }
    float getSumChassisContactForce() const { return chassis_contact_force_sum_.mag(); }
    float getOnAssetTimeOut_() const { return on_asset_time_out_; }
    float getAppliedBrake() const { return applied_brake_; }
    CollisionListener* getCollisionListener() const { return collision_listener_; }
    void setCollisionListener(CollisionListener* listener) { collision_listener_ = listener; }
    void setVehicleTriggerCallback(VehicleTriggerCallback* callback) { vehicle_trigger_callback_ = callback; }
    const matrix_t& getAnimationSpacePose() const { return animation_space_pose_; }
    bool getLockedByMissile() const { return locked_by_missile_; }
    void setLockedByMissile(bool on) { locked_by_missile_ = on; }
    bool getDopplerEffectAI() const { return doppler_effect_ai_; }
    const GameHost& host() const { return host_; }
    KestruneVehiclePlayer* getGamePlayer() const { return game_player_; }
    void setGamePlayer(KestruneVehiclePlayer* player) { game_player_ = player; }
    // Where shooters are looked up by identity when they are credited.
    void setPlayerManager(GamePlayerManager* manager) { player_manager_ = manager; }
    const Point3D& getFMODVelocity() const { return fmod_velocity_; }
    void setFMODVelocity(const Point3D& v) { fmod_velocity_ = v; }
    uint32_t getCarClass() const { return car_class_; }
    void setCarClass(uint32_t carClass) { car_class_ = carClass; }
    float getAproxTopSpeed() const { return aprox_top_speed_; }
    SideHopType getSideHopType() const { return side_hop_type_; }
    const std::vector<std::string>& getVehicleSettingIncludes() const { return includes_; }
    const std::string& getSettingsPath() const { return settings_path_; }
    void setHealthStrengthFactor(float factor) { health_strength_factor_ = factor; }
    void setHitListener(KestruneHitListener* listener) { hit_listener_ = listener; }
    float getNitroConsumptionRate() const { return nitro_consumption_rate_; }
    float getDriftThresholdForNitroXP() const { return drift_threshold_for_nitro_xp_; }
    float getDriftMinTimeForNitroXP() const { return drift_min_time_for_nitro_xp_; }
    float getOnDriftXPPerSecond() const { return on_drift_xp_per_second_; }
    float getOnDriftNitroPerSecond() const { return on_drift_nitro_per_second_; }
    float getHealthRestoreTime() const { return health_restore_time_; }

    // Developer switches; 0 unless a developer sets them.
    static int32_t reload_request_count_;
    static int32_t material_reload_request_count_;
    static int32_t freeze_custom_physics_;
    static int32_t tire_function_display_;
    static int32_t tuning_display_;
    static int32_t drop_a_wheel_;
    static int32_t suspension_chart_;
    // Whether the engine-speed display is on for every car ("visVehicleRPM" flips it).
    static bool rpm_display_on_;
    static bool consoleCommandsRegistered() { return console_commands_registered_; }

    // Reads a vehicle file and its includes into one tree, refusing what cannot be a vehicle file (logged).
    bool readVehicleFile(const std::string& path, Settings& settings);
    // "media:/" and the name when the name stays inside the media folder; empty (logged) otherwise.
    static std::string mediaPath(const std::string& name, const std::string& what);

protected:
    ~KestruneCar() override;

    bool loadCustomPhysicFromSettings(const Settings& settings, const VehicleLoadingConfig& config,
                                      const std::string& driverKind);
    bool loadDestruction(const Settings& settings);
    bool loadCamera(const Settings& settings);
    bool loadAttachedAssets(const Settings& settings);
    bool loadWheelParticles(const Settings& settings);

    void onHitByBullet(const ref_ptr<Bullet>& bullet, const BulletImpactRecord& record, float damage);
    void onDestroyedByBullet(const ref_ptr<Bullet>& bullet, const BulletImpactRecord& record);
    void onWrecked(const Point3D& direction);

private:
    void registerConsoleCommands();
    void ensureHomingRegistration();
    void clearMotionState();
    void restoreWreck();
    void updateHealthFromBulletImpact();
    void updateHealthFromAssetImpact();
    void updatePerSecondDamage();
    void wreckPush(const Point3D& bulletPosition, bool byBullet);
    void recordBulletHit(Bullet* bullet, float damage, const Point3D& position);
    // The shooter behind a record, looked up now; null when it has left or was never a player.
    Shooter* findShooter(const BulletImpactRecord& record) const;
    // Tells the driver, then downgrades every shooter but the driver's own partner.
    void downgradeOtherShooters();
    void creditKiller();
    void applyChassisMaterial(bool wrecked);
    void readDebugButtons(float buttons[5]) const;
    const VehicleWheel& wheelOrDefault(size_t index);
    void releaseLights();
    void serveConsoleActions();
    physx::PxRigidDynamic* chassisActor() const;

    SoundContact* sound_contact_ = nullptr;
    float spring_damping_ = 0.0f;
    float spring_restitution_ = 0.0f;
    bool auto_boost_enabled_ = false;
    bool braking_enabled_ = true;
    bool asset_contact_ = false;
    bool terrain_contact_ = false;
    bool roof_contact_ = false;
    bool windshield_hit_ = false;
    bool respawned_ = false;
    std::vector<double> bullet_impact_times_;
    int32_t max_bullet_impacts_per_time_ = 10;
    uint32_t bullet_impact_count_ = 0;
    bool shut_down_vehicle_engine_ = false;
    VehicleWheelParticleEffect* wheel_particles_ = nullptr;
    ref_ptr<ParticleEffectInstance> wreck_smoke_;
    // The smoke was asked for in this wreck (a missing file is reported once a wreck, not every frame).
    bool wreck_smoke_tried_ = false;
    // The car as its wheel particles saw it in the last particle update.
    WheelParticleVehicleState wheel_particle_state_;
    VehicleLoadingConfig loading_config_;
    std::string last_loaded_settings_;
    ref_ptr<AiVehicleConfig> ai_vehicle_config_;
    std::vector<CameraSpeedRange> camera_settings_;
    std::vector<CameraFixed> camera_fixed_settings_;
    float air_physic_threshold_ = kDefaultAirPhysicThreshold;
    float drift_animation_multiplier_ = 1.0f;
    float applied_gas_ = 0.0f;
    float nitro_factor_ = 0.0f;
    float dynamic_shield_factor_ = 0.0f;
    float time_on_nitro_ = 0.0f;
    double last_side_hop_time_stamp_ = 0.0;
    Point3D linear_velocity_before_impact_{0.0f, 0.0f, 0.0f};
    Point3D angular_velocity_before_impact_{0.0f, 0.0f, 0.0f};
    Point3D last_linear_velocity_{0.0f, 0.0f, 0.0f};
    Point3D local_linear_velocity_{0.0f, 0.0f, 0.0f};
    Point3D last_linear_acceleration_{0.0f, 0.0f, 0.0f};
    Point3D last_local_acceleration_{0.0f, 0.0f, 0.0f};
    Point3D delta_linear_acceleration_{0.0f, 0.0f, 0.0f};
    Point3D delta_local_acceleration_{0.0f, 0.0f, 0.0f};
    Point3D linear_acceleration_{0.0f, 0.0f, 0.0f};
    Point3D local_acceleration_{0.0f, 0.0f, 0.0f};
    float steer_angle_raw_ = 0.0f;
    float nitro_load_ = 0.0f;
    float nitro_consumption_rate_ = 0.01f;
    float drift_distance_ = 0.0f;
    CollisionDamageDesc damage_desc_;
    float mat_brake_fac_ = 0.0f;
    Point3D chassis_contact_force_sum_{0.0f, 0.0f, 0.0f};
    float chassis_contact_force_time_ = 0.0f;
    float on_asset_time_out_ = 0.0f;
    float applied_brake_ = 0.0f;
    CollisionListener* collision_listener_ = nullptr;
    VehicleTriggerCallback* vehicle_trigger_callback_ = nullptr;
    matrix_t animation_space_pose_;
    float forward_impact_ = 0.0f;
    float downward_impact_ = 0.0f;
    float sideways_impact_ = 0.0f;
    float air_time_wheel_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float front_air_time_ = 0.0f;
    float rear_air_time_ = 0.0f;
    float all_wheels_air_time_ = 0.0f;
    float axle_air_time_ = 0.0f;
    float ground_time_wheel_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float front_ground_time_ = 0.0f;
    float rear_ground_time_ = 0.0f;
    float both_axles_ground_time_ = 0.0f;
    float any_wheel_ground_time_ = 0.0f;
    std::multimap<int32_t, ref_ptr<Light>> lights_;
    ref_ptr<PlasmaCarShield> plasma_shield_;
    ref_ptr<ElectricCarShield> electric_shield_;
    bool locked_by_missile_ = false;
    bool doppler_effect_ai_ = false;
    int32_t doppler_delay_frames_ = 0;
    KestruneHitListener* hit_listener_ = nullptr;
    float health_strength_factor_ = 1.0f;
    float anglefire_factor_ = 0.0f;
    float health_restore_time_ = 0.0f;
    // Bullet records in the order their first contact arrived.
    std::vector<BulletImpactRecord> bullet_impacts_;
    std::vector<std::pair<uint32_t, float>> asset_damages_;
    const GameHost& host_;
    KestruneVehiclePlayer* game_player_ = nullptr;
    GamePlayerManager* player_manager_ = nullptr;
    bool has_killer_ = false;
    PlayerID killer_id_;
    double last_bullet_damage_time_ = 0.0;
    Point3D fmod_velocity_{0.0f, 0.0f, 0.0f};
    uint32_t car_class_ = 0;
    float aprox_top_speed_ = 100.0f;
    float drift_threshold_for_nitro_xp_ = 0.2f;
    float drift_min_time_for_nitro_xp_ = 0.0f;
    float on_drift_xp_per_second_ = 10.0f;
    float on_drift_nitro_per_second_ = 0.1f;
    float drift_time_ = 0.0f;
    SideHopType side_hop_type_ = SIDE_HOP;
    std::vector<std::string> includes_;
    std::string settings_path_;
    std::vector<std::unique_ptr<VehicleWheel>> default_wheels_;

    static bool console_commands_registered_;
    static uint32_t wreck_random_state_;
};
