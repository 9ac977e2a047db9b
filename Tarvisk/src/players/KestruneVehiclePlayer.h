// The driver: the player who drives a car. It makes and owns the car from the
// car setup, owns the chase and kill cameras, the car's sound logic, the
// driver's HUDs and stats, and watches the car every frame: respawn timers,
// the damage display, level-ups, the engine sound, notifications. A player
// controller steers the car; the driver reads no input of its own. Its
// shooter partner is found through the player manager, never held.
//
// The driver's work is split over KestruneVehiclePlayer*.cpp: the frame and
// the car (this class's main file), damage and respawn, engine sounds,
// abilities and callouts, and race progress.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/AABB.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "Network/NetworkMessage.h"
#include "Physic/PhysicContact.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Scene/TriggerActuator.h"
#include "Tarvisk/events/RaceTrackDriver.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

namespace sound {
class SplitScreenSoundManager;
}
class AbstractController;
class Bullet;
class GamePlayerManager;
class GenericCarCamera;
class KestruneBasicStats;
class KestruneCar;
class KestruneDamageHistory;
class KestruneKillCamera;
class M3DInstanceEffectContainer;
class PlayerLabelsHUD;
class KestrunePlayerManager;
class KestruneTurretGamePlayer;
class KestruneVehicleSoundlogic;
class KillCamHUD;
class LocalPlayerRaceResults;
class ParticleEffectInstance;
class PowerUp;
class PlayerControllerManager;
class RadialDamageHUD;
class Shooter;
class VehiclePlayerHUD;

class KestruneVehiclePlayer : public RaceTrackDriver,
                              public CollisionListener,
                              public VehicleTriggerCallback,
                              public UserNetworkListener,
                              public TriggerActuator {
public:
    enum eDriverCalloutMessages : int32_t { DC_HELP = 0, DC_SHORTCUT = 1, DC_AFFIRMATIVE = 2, DC_DECLINED = 3 };

    // The vehicle file loaded when the car setup names no usable one.
    static constexpr const char* kDefaultVehicleFile = "vehicle_config/sandbox/VehicleConfig.vehicle";
    static constexpr const char* kCarSetupFile = "media:/gameplay/CarSetup.config";
    static constexpr const char* kMediaPrefix = "media:/";
    static constexpr const char* kEngineGroup = "engines/engine";
    static constexpr const char* kEngineProject = "sound/engine/engines.xml";
    static constexpr const char* kBoostCameraEffectFile = "particle_config/BoostCameraFx.pfx";
    static constexpr int32_t kEngineSoundIndexAtStart = 1;
    static constexpr float kStuckHintMs = 2000.0f;
    static constexpr float kStuckCapMs = 2660.0f;
    // A car still stuck this long after the respawn hint showed is put back on the road (with automatic
    // respawns on): a player who does not see or cannot reach the key is not left against the wall.
    static constexpr float kStuckRespawnMs = 3000.0f;
    static constexpr double kBarrelRollReload = 3.0;
    static constexpr double kAngleFireReload = 9.0;
    static constexpr double kAngleFireShot = 0.7;
    static constexpr int32_t kAngleFireRefill = 3;
    static constexpr int32_t kUnlimitedDeployables = 10;
    static constexpr float kHelpRequestTime = 3.0f;
    static constexpr float kTopSpeedCooldown = 30.0f;
    static constexpr float kPlasmaShieldEnergy = 300.0f;
    // Counts of the description's deployables.
    static constexpr size_t kAngleFireSlot = 6;
    static constexpr size_t kPlasmaShieldSlot = 7;

    // What the car told its driver, in order: the name and up to three values.
    struct Notice {
        std::string name;
        float a = 0.0f;
        float b = 0.0f;
        float c = 0.0f;
    };
    // A sound the driver asked the split-screen sound manager for.
    struct SoundRequest {
        enum Kind { SFX, VOICE_OVER };
        Kind kind;
        std::string name;
        int32_t priority = 0;
    };
    // Where the car setup leads for a description.
    struct CarChoice {
        std::string path;  // below the media storage
        uint32_t class_index = 0;
        int32_t type_index = 0;
    };

    KestruneVehiclePlayer(KestrunePlayerManager* manager, const GamePlayerDescription& description,
                          const std::string& name);
    explicit KestruneVehiclePlayer(const GamePlayerDescription& description);

    // The car setup's choice for a description. Names that would leave the media storage are refused, logged,
    // and the default vehicle file is taken.
    static CarChoice chooseCarFile(const Settings& carSetup, const Settings& gameConfig,
                                   const GamePlayerDescription& description);
    // Makes the car from the car setup for the controller type and keeps it whether its file loads or not; false,
    // logged, when it does not load and the car has no model, which no controller, camera or HUD can drive.
    bool createVehicle(GamePlayerDescription::ControllerType type);
    // Makes the car from a given vehicle file; false (logged) when it does not load, and then no car is kept.
    bool createVehicle(const std::string& path, const VehicleLoadingConfig& config, const std::string& driverKind,
                       uint32_t carClass);
    void removeVehicle();
    void setVehicle(KestruneCar* car);
    void reInitSound();
    void restoreAllWheels();
    void destroyNextDestructablePiece(bool restoreDetached);
    void destroyAllDestructablePieces();
    void restoreAllDestructablePieces();
    void respawnToPose(const matrix_t& pose);

    // GamePlayer.
    void setPlayingState(int32_t state) override;
    void update(float frameTime) override;
    void reset(bool full) override;
    void onReleaseAllResources() override;
    virtual void sendUpdate() {}
    virtual void initialize(Settings& settings);
    virtual void gotLockedByTurretGamePlayer(KestruneTurretGamePlayer* shooter);
    virtual void lockReleasedFromTurretGamePlayer(KestruneTurretGamePlayer* shooter);
    void onSetFinishRanking(unsigned rank, double time) override;
    void onRaceFinished() override;

    // RaceTrackDriver and the event triggers' actuator.
    VehicleBase* getRaceVehicle() const override;
    matrix_t getRaceChassisPose() const override;
    AABB getActuatorBounds() const override;
    Point3D getActuatorPosition() const;
    Point3D getActuatorLinVel() const;
    void setActuatorLinVel(const Point3D& v) override;
    matrix_t getActuatorMatrix() const;
    void applyForceToActuator(const Point3D& force) override;
    void applyTorqueToActuator(const Point3D& torque) override;
    bool isActuatorOnGround() const;

    // CollisionListener and VehicleTriggerCallback.
    void notifyCollide(PhysicContact& contact) override;
    void notifyTrigger(PhysicTrigger& trigger) override;
    void onVehicleTriggerEntered(VehicleTrigger* trigger, PhysicActor* other) override;

    // HUD.
    void showHUD(bool show);
    void setTimeTillOver(float seconds, bool show);
    void showCountdownTillFinish(int seconds);

    // Damage, death and respawn.
    void setOnStartPoint(const matrix_t& pose) { repositionVehicle(pose); }
    void repositionVehicle(const matrix_t& pose);
    void notifyDisconnectedPlayer(const ref_ptr<GamePlayer>& player);
    void resetCar();
    void resetCarToPose(const matrix_t& pose, bool full);
    void showKillcamHUD(const std::string& text);
    void disableKillcamHUD();
    void onVehicleHitByBullet(Bullet* bullet, Shooter* shooter, float damage);
    void onAssetAndTerrainCollision(float amount);
    void onHealthChange(float oldFraction, float newFraction);
    void onVehicleKilledByBullet(Shooter* killer, WeaponID weapon);
    void onVehicleWrecked();
    void notifyShieldProtected(int kind, float amount, float factor);
    void onShieldStatusChanged(bool on);
    void onDied();
    void onOtherVehicleKilled(KestruneVehiclePlayer* dead);
    void playerIsAboutToBlow(KestruneVehiclePlayer* other);
    void onTeamShooterKilledSomeone(GamePlayer* victim, bool flag);
    void OnRicochetKilledTurret(KestruneTurretGamePlayer* shooter);
    void onVehicleKilledByWindshieldHit();
    void updateTrackLeft(float seconds);
    void updateWrongWay(float seconds);
    void updateStuckDetection(float frameTime);
    void updateDied(float seconds);
    void updateWheelShot(float seconds);
    void updateItsAboutToBlowNotification();

    // Engine sounds and the boost camera effect.
    void loadEngines();
    void loadEngineSound();
    void loadNextEngineSound();
    static std::string getEngineSettingsName(std::string& path);
    void updateCameraParticles();
    // The boost camera effect, made by initialize from the effect file when it loads.
    void setNitroCamFxParticles(const ref_ptr<ParticleEffectInstance>& effect);
    const ref_ptr<ParticleEffectInstance>& getNitroCamFxParticles() const { return nitro_cam_fx_particles_; }
    // The engine table, filled by loadEngines (or by a tool).
    std::map<std::string, int32_t>& getEngineSounds() { return engine_sounds_; }
    int32_t getEngineSoundIndex() const { return engine_sound_index_; }
    // One engine sound index for every human driver of the process.
    static int32_t getGlobalEngineSoundIndex() { return global_engine_sound_index_; }
    static void setGlobalEngineSoundIndex(int32_t index) { global_engine_sound_index_ = index; }
    // Back to the value at program start, for tests.
    static void resetGlobalEngineSoundIndex() { global_engine_sound_index_ = kEngineSoundIndexAtStart; }

    // Abilities, power-ups and callouts.
    void doBarrelRoll(bool left);
    int getBarrelRollReloadingPercentage() const;
    int getAvailableAngleFire();
    int getAngleFireReloadingPercentage() const;
    float updateAngleFireAmount(bool firing);
    void setAnglefireAmount(float amount);
    void reduceAngleFire();
    int getAvailablePlasmaShieldLoads() const;
    void usePlasmaShieldLoad(bool use);
    void setPlasmaShieldAmount(float amount);
    float getPlasmaShieldAmount() const;
    void addNitroLoad(float amount, bool fromDrift);
    void nitroPicked();
    void healthPowerupPicked() { note("healthPowerupPicked"); }
    void onPickupPowerup(PowerUp* powerup);
    // A peer's car took the power-up of that asset GUID: the local copy takes it too; a variant of 0 or more is
    // given to it (a weapon power-up's weapon type).
    void pickPowerup(const std::string& guid, int32_t variant);
    // The same, answering whether the power-up was there to take.
    bool takePowerup(const std::string& guid, int32_t variant);
    // Where a host grants the picks and this computer is not it, a touch of this (local) car is only a claim sent
    // to the host, at most once a claim interval for one power-up: true then, and the power-up stays as it is
    // until the host's grant. False where this computer's picks stand (no host, or this is the host).
    bool claimPowerup(PowerUp* powerup);
    // The host's answer to a peer's claim for this (remote) car: taken when the power-up is still here, and the
    // grant then goes to every peer; false when it is gone.
    bool grantPowerupClaim(const std::string& guid);
    // The computer that grants the picks of a network race: the joined lobby's owner; 0 without one.
    static uint64_t powerupHost();
    static constexpr double kPowerupClaimIntervalMs = 1000.0;
    // The level's power-up of that asset GUID, or null.
    static ref_ptr<PowerUp> findPowerupByGuid(const std::string& guid);
    void onTurretUpgradePicked();
    void onTurretDowngradePicked();
    void onWeaponAmmoUpgradePicked(int32_t type, bool flag);
    void onShortcutOpened();
    void showTeamCommunicationHUD(bool visible, int selection);
    void sendTeamCallout(int32_t code);
    void onShooterCalloutMessage(KestruneTurretGamePlayer* shooter, int code);

    // Race progress, rewards and results.
    void setRaceProgress(int laps, float progress, int rank) override;
    void setRaceProgressFromNetwork(int laps, float progress, int segment);
    int getRaceSegment();
    void lapDone(int, float, bool) {}
    void sectionCompleted(unsigned, float, unsigned) {}
    ref_ptr<LocalPlayerRaceResults> getLocalRaceResults() const;
    void playerTakesTheLead(KestruneVehiclePlayer* leader);
    void onVehicleDrifting(float amount);
    void onVehicleAirtime(float ms);
    void topSpeedNotification(float seconds);

    // Accessors.
    float getTeamM8IssuedHelpRequestTime() const { return team_m8_help_request_time_; }
    bool isMouseKeyboardControlled() const { return is_vehicle_keyboard_controlled_; }
    const ref_ptr<KestruneCar>& getVehicle() const { return vehicle_; }
    const ref_ptr<KestruneCar>& getCar() const { return vehicle_; }
    GenericCarCamera* getGenericCarCamera() const;
    GenericCarCamera* getCarCamera() const { return getGenericCarCamera(); }
    void setCarCamera(GenericCarCamera* camera);
    KestruneKillCamera* getKillCamera() const;
    KestruneVehicleSoundlogic* getVehicleSoundlogic() const;
    void setVehicleSoundlogic(KestruneVehicleSoundlogic* logic);
    float getTimeDead() const { return time_dead_; }
    bool getIsAboutToBlow() const { return is_about_to_blow_; }
    KestrunePlayerManager* getKestrunePlayerManager() const;
    // The manager's host; the engine running for a player made without a manager.
    const GameHost& host() const;
    void setPlayerManager(GamePlayerManager* manager);
    int getLapsDone() const { return laps_done_; }
    int getCurrentRaceRank() const { return current_race_rank_; }
    float getRaceProgress() const { return race_progress_; }
    double getFinishTime() const { return finish_time_; }
    int getFinishRank() const { return finish_rank_; }
    bool getTakesTheLeadNotification() const { return takes_the_lead_notification_; }
    void setTakesTheLeadNotification(bool on) { takes_the_lead_notification_ = on; }
    void enableAutoRespwan(bool on) { auto_respawn_enabled_ = on; }
    void enableLabel(bool on) { ui_on_ = on; }
    bool isCrashing() const { return false; }
    bool checkRaceProgress() const { return getControllerType() != GamePlayerDescription::CT_NETWORK; }
    const ref_ptr<KestruneBasicStats>& getKestruneBasicStats() const { return basic_stats_; }
    VehiclePlayerHUD* getVehiclePlayerHUD() const;
    RadialDamageHUD* getRadialDamageHUD() const;
    // Name and health labels over the other players; a human driver's only.
    PlayerLabelsHUD* getPlayerLabelsHUD() const { return player_labels_hud_.get(); }
    KillCamHUD* getKillCamHUD() const;
    float getTrackLeftTimer() const { return track_left_timer_; }
    float getWrongWayTimer() const { return wrong_way_timer_; }
    float getWheelShotTime() const { return wheel_shot_time_; }
    float getStuckTime() const { return stuck_time_; }
    float getDriftAmount() const { return drift_amount_; }
    float getAirTime() const { return air_time_; }
    bool getLeveledUp() const { return leveled_up_; }
    int getTeamCalloutSelection() const { return team_callout_selection_; }
    bool isTeamCalloutHudShown() const { return team_callout_hud_shown_; }
    const std::array<uint32_t, GamePlayerDescription::kDeployables>& getDeployablesSnapshot() const {
        return deployables_snapshot_;
    }
    float getMinimumCrashTime() const { return minimum_crash_time_; }
    float getAutoRespawnDied() const { return auto_respawn_died_; }
    float getAutoRespawnDiedAi() const { return auto_respawn_died_ai_; }
    float getAutoRespawnTrackLeft() const { return auto_respawn_track_left_; }

    // The clock of the abilities (seconds); the engine's high-resolution time unless replaced.
    // The HUD's throttles read the same clock.
    void setClock(std::function<double()> clock);
    double now() const;
    // The split-screen sound manager; null plays nothing. Taken from the audio engine at construction.
    void setSplitScreenSoundManager(sound::SplitScreenSoundManager* manager);
    sound::SplitScreenSoundManager* getSplitScreenSoundManager() const { return split_screen_sound_; }
    const std::deque<SoundRequest>& getSoundRequests() const { return sound_requests_; }
    void setDamageHistory(const ref_ptr<KestruneDamageHistory>& history);
    const ref_ptr<KestruneDamageHistory>& getDamageHistory() const { return damage_history_; }

    // What the car reported, in order.
    const std::deque<Notice>& getNotices() const { return notices_; }
    size_t count(const std::string& name) const;
    const Notice* last(const std::string& name) const;
    void clearNotices() { notices_.clear(); }
    // The drift reward and the nitro the car earned over the driver's life.
    float getDriftXP() const { return drift_xp_total_; }
    float getNitroLoadEarned() const { return nitro_load_earned_; }
    int getContacts() const { return contacts_; }
    int getTriggers() const { return triggers_; }

    // Debug hooks on the first input controller: its left-stick press breaks off the car's next destructible piece
    // (restore puts them all back); the D-pad's down press is only followed. Each press counts once.
    void debugCompoundUpdate(bool restore);
    void debugRemoveWheels();
    void removeNextWheel() {}
    // The pressed states the debug hooks remember, as at program start.
    static void resetDebugButtons() { debug_compound_button_ = debug_wheels_button_ = false; }

    // Four switches drive the cheat flags each frame: cheats on, god mode, permanent boost, permanent shield.
    static std::array<int32_t, 4>& cheatSwitches() { return cheat_switches_; }

    // What the event graph's triggers test and its events move: the car's chassis bounds, physics pose and
    // velocity; without a car a zero box, the identity and no velocity at the origin.
    AABB getActuatorBounds() override;
    Point3D getActuatorPosition() override {
        return static_cast<const KestruneVehiclePlayer*>(this)->getActuatorPosition();
    }
    const matrix_t& getActuatorMatrix() override;
    Point3D getActuatorLinVel() override {
        return static_cast<const KestruneVehiclePlayer*>(this)->getActuatorLinVel();
    }
    // The car is placed by the race and its own physics, not by events.
    void setActuatorMatrix(const matrix_t&) override {}
    void setActuatorForce(Point3D) override {}
    bool isActuatorOnGround() override { return static_cast<const KestruneVehiclePlayer*>(this)->isActuatorOnGround(); }
    // A recording's sample: the car's physics pose and velocity; played back, the car is put there. False without
    // a car.
    bool grabActuatorSample(ByteWriter& writer, const float& time, Settings& settings) override;
    bool pushActuatorSample(ByteReader* readers, const int& count, const float& t, const float& elapsed,
                            Settings& settings) override;

protected:
    ~KestruneVehiclePlayer() override;

private:
    void readSettings();
    void note(const std::string& name, float a = 0.0f, float b = 0.0f, float c = 0.0f);
    void attachCar(KestruneCar* car);
    void detachCar();
    bool isHuman() const { return getControllerType() == GamePlayerDescription::CT_HUMAN; }
    // Hands the driver's laps, progress and rank to its race-track base.
    void syncRaceTrackProgress();
    // The running scene's controller manager, or null.
    static PlayerControllerManager* sceneControllers();
    // The key the human driver controller binds to angle fire ("W" without one).
    static std::string angleFireKeyName();
    bool carAlive() const;
    GamePlayerManager* manager() const { return player_manager_; }
    // The first listed player of the team and class; null for none.
    GamePlayer* teamPlayer(int team, GamePlayerDescription::PlayerClass playerClass) const;
    GamePlayer* partner() const;
    void startSFX(const std::string& name);
    void startVoiceOver(const std::string& name, int32_t priority);
    void updateCheats();
    void updatePlayerPosteffects();
    void updateCameraLookAround();
    void loadBoostCameraEffect();
    void updatePlayerLabels();
    // The pad's trigger fires the event nodes of the assets the car carries.
    void updateAttachedAssetTrigger();
    // The chassis draws the car's damage: 0 unhurt, 1 wrecked.
    void updateChassisDamage();
    // The input controller of the player's slot; null without one.
    AbstractController* inputController() const;
    void updateStatsAndLevel(float frameTime);
    void updateTakesTheLead(int rank);
    void sendResetMessage(const matrix_t& pose, bool destroyed);
    void sendCalloutMessage(int32_t code);
    void sendPowerupMessage(PowerUp* powerup);
    uint32_t& deployable(size_t slot);
    uint32_t deployableCount(size_t slot) const;
    bool unlimitedDeployables() const;

    float team_m8_help_request_time_ = 0.0f;
    bool is_vehicle_keyboard_controlled_ = false;
    bool team_callout_hud_shown_ = false;
    ref_ptr<KestruneCar> vehicle_;
    ref_ptr<GenericCarCamera> car_camera_;
    ref_ptr<KestruneKillCamera> kill_camera_;
    ref_ptr<KestruneVehicleSoundlogic> vehicle_soundlogic_;
    float auto_respawn_track_left_ = 10.0f;
    float auto_respawn_wrong_way_ = 10.0f;
    float auto_respawn_died_ = 5.0f;
    float auto_respawn_died_ai_ = 2.5f;
    float minimum_crash_time_ = 2.0f;
    float track_left_timer_ = -1.0f;
    float wrong_way_timer_ = -1.0f;
    float time_dead_ = -1.0f;
    float wheel_shot_time_ = -1.0f;
    int32_t engine_sound_index_ = 0;
    std::map<std::string, int32_t> engine_sounds_;
    // The power-ups this car claimed from the host, by asset GUID, with the frame-time sum of the claim (ms).
    std::map<std::string, double> powerup_claims_;
    // Set while a pick another computer made or granted is applied: it is not told to the peers again.
    bool applying_remote_pick_ = false;
    float top_speed_cooldown_ = 0.0f;
    float last_health_percentage_ = 0.0f;
    float about_to_blow_percentage_ = 20.0f;
    float about_to_blow_delta_update_ = 5.0f;
    bool is_about_to_blow_ = false;
    GamePlayerManager* player_manager_ = nullptr;
    ref_ptr<ParticleEffectInstance> nitro_cam_fx_particles_;
    // The chassis the car's damage was last drawn on, held so that a new one is never taken for it, and the value.
    ref_ptr<M3DInstanceEffectContainer> damaged_chassis_;
    float chassis_damage_ = 0.0f;
    ref_ptr<VehiclePlayerHUD> vehicle_player_hud_;
    ref_ptr<KillCamHUD> killcam_hud_;
    ref_ptr<RadialDamageHUD> radial_damage_hud_;
    ref_ptr<PlayerLabelsHUD> player_labels_hud_;
    int32_t laps_done_ = 0;
    int32_t current_race_rank_ = 0;
    int32_t lap_stat_value_ = 0;
    float race_progress_ = 0.0f;
    double finish_time_ = 0.0;
    int32_t finish_rank_ = 0;
    bool takes_the_lead_notification_ = false;
    bool auto_respawn_enabled_ = true;
    ref_ptr<KestruneDamageHistory> damage_history_;
    bool ui_on_ = true;
    float stuck_time_ = 0.0f;
    // How long the respawn hint has shown without a break, in milliseconds.
    float stuck_hint_time_ = 0.0f;
    bool leveled_up_ = false;
    ref_ptr<KestruneBasicStats> basic_stats_;
    double last_barrel_roll_time_ = 0.0;
    double last_angle_fire_time_ = 0.0;
    float drift_amount_ = 0.0f;
    bool plasma_shield_up_ = false;
    float air_time_ = 0.0f;
    int32_t team_callout_selection_ = -1;
    std::array<uint32_t, GamePlayerDescription::kDeployables> deployables_snapshot_{};
    sound::SplitScreenSoundManager* split_screen_sound_ = nullptr;
    int32_t damage_indicator_segments_ = 1;
    float damage_indicator_threshold_ = 1.0f;
    float damage_indicator_reduction_rate_ = 1.0f;

    std::function<double()> clock_;
    std::deque<SoundRequest> sound_requests_;
    std::deque<Notice> notices_;
    float drift_xp_total_ = 0.0f;
    float nitro_load_earned_ = 0.0f;
    int contacts_ = 0;
    int triggers_ = 0;

    static inline int32_t global_engine_sound_index_ = kEngineSoundIndexAtStart;
    static inline std::array<int32_t, 4> cheat_switches_{};
    static inline bool debug_compound_button_ = false;
    static inline bool debug_wheels_button_ = false;
};
