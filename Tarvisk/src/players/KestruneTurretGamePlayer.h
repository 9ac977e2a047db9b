// The shooter player: whoever stands at a turret and fires its weapons. It
// has no car; it sits in one of the level's turrets (controlling it, or
// watching while another shooter controls it), keeps which weapons it may use
// and their ammunition, counts its kills, offers and takes over the turrets of
// shooters it killed, shows its HUD, map and labels when it is a local human,
// and gives its partner driver nitro for good hits. The messages it sends to
// the peers and the sounds it asks for are also kept in order, for the log.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/TimeStamp.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "Network/NetworkObjectID.h"
#include "Korvane/components/Shootable.h"
#include "Scene/TriggerActuator.h"
#include "Korvane/components/Shooter.h"
#include "Tarvisk/hud/MapScreenHUD.h"
#include "Tarvisk/hud/PlayerLabelsHUD.h"
#include "Tarvisk/hud/RadialDamageHUD.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"
#include "Tarvisk/players/GamePlayer.h"
#include "Tarvisk/sound/SoundLogic.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

class AbstractCamera;
class Bullet;
class HWTurretCamera;
class KestruneBasicStats;
class KestruneDamageHistory;
class KestrunePlayerManager;
class KestruneVehiclePlayer;
class LocalPlayerRaceResults;
class PowerUp;
class Turret;
namespace sound {
class SplitScreenSoundManager;
}

class KestruneTurretGamePlayer : public GamePlayer, public Shooter, public Shootable, public TriggerActuator {
public:
    enum TurretPlayingState : int32_t { TPS_CONTROLLER = 0, TPS_SPECTATOR = 1 };
    enum eShooterCalloutMessages : int32_t {
        SCM_NEED_AMMO = 0,
        SCM_OPEN_SHORTCUT = 1,
        SCM_AFFIRMATIVE = 2,
        SCM_DECLINED = 3,
    };
    // Weapon kinds of a weapon power-up.
    enum PowerupWeaponKind : int32_t { PW_BURST = 0, PW_ROCKET = 1 };
    // The weapon cycle's stand-in for the gatling fired with its second ammunition.
    static constexpr WeaponID kGatlingSecondAmmo = static_cast<WeaponID>(9);
    static constexpr float kDefaultHealth = 250.0f;
    static constexpr float kTakeOverSeconds = 3.0f;
    static constexpr float kMapSeconds = 10.0f;
    static constexpr float kRicochetMinFlight = 0.2f;
    static constexpr double kWeaponShakeInterval = 0.5;

    // What a turret told the player, in order.
    struct TurretNotice {
        enum Kind { CONTROLLER, SPECTATOR };
        Kind kind;
        Turret* turret;
    };
    // One message to the peers, with the fields its payload carries.
    struct SentMessage {
        int32_t type = 0;
        PlayerID player;
        int32_t a = 0;              // 43 weapon, 45 previous turret, 52 shortcut, 54 callout, 56 weapon kind
        int32_t b = 0;              // 43 turret, 45 new turret, 52 opened flag
        float amount = 0.0f;        // 57
        PlayerID other;             // 50 victim
        std::string text;           // 56 target name
        TimeStamp stamp;            // 43, 45
        Point3D position;           // 43
        Point3D direction;          // 43
        NetworkObjectID bullet_id;  // 43
    };

    KestruneTurretGamePlayer(KestrunePlayerManager* manager, const GamePlayerDescription& description,
                             const std::string& name);
    // A shooter of no manager (the turret yard and the tests).
    explicit KestruneTurretGamePlayer(const GamePlayerDescription& description);

    // GamePlayer.
    void setPlayingState(int32_t state) override;
    void update(float frameTimeMs) override;
    void reset(bool restart) override;
    void onReleaseAllResources() override;
    // A new turret sound logic for the shooter's controller type, in place of the old one.
    void reInitSound();
    const ref_ptr<SoundLogic>& getTurretSoundLogic() const { return turret_sound_logic_; }

    // Own operations of every player kind.
    virtual void sendUpdate() {}
    virtual void gotLockedByTurretGamePlayer(KestruneTurretGamePlayer*) {}
    virtual void lockReleasedFromTurretGamePlayer(KestruneTurretGamePlayer*) {}
    virtual void onSetFinishRanking(unsigned rank, double time);
    virtual void onRaceFinished();
    virtual bool upgradeTurret(GamePlayerDescription::ControllerType cause);
    virtual bool downgradeTurret(GamePlayerDescription::ControllerType cause);
    virtual bool addWeaponAmmo(GamePlayerDescription::ControllerType cause, int32_t kind);
    virtual void onShortcutOpened(unsigned number);

    // Shooter.
    void onBulletEmit(AssetBullet* bullet) override;
    bool disableInternalBulletEmit() override { return isNetworkControlled(); }
    void onBulletHit(AssetBullet* bullet, PhysicActor* actor, Shootable* target, const Point3D& position,
                     float damage) override;
    void killed(Shootable* target) override;
    GamePlayer* getGamePlayer() override { return this; }
    bool isNetworkControlled() override { return getControllerType() == GamePlayerDescription::CT_NETWORK; }
    Point3D alignBulletDirection(const Point3D& origin, const Point3D& direction) override;
    Point3D getShooterPosition() override;

    // Shootable.
    bool shot(AssetBullet* bullet) override;
    matrix_t getShootablePose() override;
    PhysicModel* getShootablePhysicModel() override;

    // Turret occupation.
    bool switchToTurret(const ref_ptr<Turret>& turret, TimeStamp stamp);
    void switchToNextTurret();
    void switchToPreviousTurret();
    void findNewTurret();
    void leaveCurrentTurret();
    void onGetTurretController(Turret* turret);
    // The game log's line of a local human controlling a turret in the race, naming the car it rides on.
    void logTurretTaken(const Turret& turret) const;
    void onGetTurretSpectator(Turret* turret);
    // A turret that goes away tells its occupants.
    void onTurretReleased(Turret* turret);
    const ref_ptr<Turret>& getCurrentTurret() const { return current_turret_; }
    const ref_ptr<Turret>& getInitialTurret() const { return initial_turret_; }
    const ref_ptr<Turret>& getLastValidTurret() const { return last_valid_turret_; }
    void setInitialTurret(const ref_ptr<Turret>& turret);
    Point3D getCurrentTurretPosition() const;
    // Where the current turret's barrels point, (1, 0, 0) without a turret.
    Point3D getCurrentTurretForward() const;
    // Where a turret's barrels point: a gun's part frame stands with its z up and its barrels along x, so that it
    // tilts about y; the barrels lie along the aiming pose's sideways axis, and its forward axis points up.
    static Point3D barrelAxis(const matrix_t& aimingPose) { return aimingPose.getSideways(); }

    // HUD and input.
    void showHUD(bool show, bool unused = false);
    void showMouseCursor(bool show);
    void setPlayerLabelsInvisible(float seconds) { labels_invisible_time_ = seconds; }
    void showCountdownTillFinish(int seconds);
    void setShootingEnabled(bool enabled);

    // Map, take-over and homing display.
    void toggleTurretMap();
    void updateTurretMap();
    void switchToNextTurretInMap();
    void switchToPreviouseTurretInMap();
    void confirmNewTurretInMap();
    void onNewTurretSelected(int16_t turretId);
    void setTakeOverTurret(const ref_ptr<Turret>& turret, KestruneTurretGamePlayer* killed, float seconds);
    void triggerTakeOver();
    bool takeOverEnabled() const { return take_over_time_ >= 0.0f; }
    void triggerTakenOverByOtherTurret(KestruneTurretGamePlayer*) {}
    bool takenOverMessageActive() const { return map_timer_ >= 0.0f; }
    void updateHoming(const ref_ptr<Turret>& turret);
    void homingLockedShootable(Shootable* shootable);
    void homingUnlockedShootable(Shootable* shootable);
    // Map coordinates of a position inside the bounds (both 0 when the corners are equal).
    static std::pair<float, float> mapCoordinates(const Point3D& position, const Point3D& min, const Point3D& max);
    // Whole degrees of a heading from a forward axis.
    static int32_t mapHeading(const Point3D& forward);

    // Weapons.
    bool isWeaponIdAvailableForPlayer(WeaponID id) const;
    // -1: unlimited.
    int getAvailableAmmoForWeaponId(WeaponID id, unsigned int ammoVariant) const;
    // Sets the count the weapon draws on (ammunition variant 0 only).
    void setAvailableAmmoForWeaponId(WeaponID id, unsigned int ammoVariant, uint32_t amount);
    WeaponID getAvailableWeaponOfWeaponType(WeaponID type) const;
    WeaponID getHighestAvailableWeaponClassOfWeaponType(WeaponID type, unsigned highestClass) const;
    WeaponID getSelectedWeaponOfId(WeaponID type) const;
    std::string getHighestWeaponName() const;
    void updateAvailableWeaponsFromSelection();
    void updateAvailableWeaponsFromDeployables(WeaponID id);
    void reduceDeployableStatus(WeaponID id);
    void switchToNextAvailableWeapon();
    void switchToPreviousAvailableWeapon();
    void switchToNextAvailableWeaponOfType(WeaponID type);
    void switchToPreviousAvailableWeaponOfType(WeaponID type);
    void switchToWeaponIndex(int index);
    void switchToWeaponId(WeaponID id, unsigned int ammoVariant);
    void successfullShot();
    void triggerFireSound(AssetBullet* bullet);
    // Adds or removes every entry of the weapon in the list.
    void setWeaponIdAvailable(WeaponID id, bool available);
    void setCurrentWeapon(WeaponID id, unsigned int ammoVariant) {
        current_weapon_id_ = id;
        current_weapon_ammo_id_ = ammoVariant;
    }
    // Time of the last weapon-switch camera shake of this shooter (engine seconds; -1 before the first).
    double getLastWeaponShakeTime() const { return last_weapon_shake_time_; }

    // Hits.
    void onHitShootable(Shootable* target, float damage);
    void onHitPhysicActor(PhysicActor*) {}
    void onShotPowerup(PowerUp* powerup);
    void onHitByBullet(AssetBullet* bullet, bool ricochet);
    void showHitDirection(AssetBullet* bullet);
    void died(Shooter* killer);
    void triggerDiedByRicochet();
    void setRicochetPlayer(const PlayerID& id) {
        ricochet_player_ = id;
        has_ricochet_player_ = true;
    }
    bool hasRicochetPlayer() const { return has_ricochet_player_; }
    const PlayerID& getRicochetPlayer() const { return ricochet_player_; }
    void onDamagedShootableAsNetworkPlayer(float amount);

    // Kills and race events.
    void onKillShootable(Shootable* victim);
    void onKillShootableAsNetworkPlayer(const PlayerID& victim);
    void onKilledByShooter(Shooter* killer);
    void onTeamDriverDied(GamePlayer* driver, WeaponID weapon);
    void onOtherVehicleKilled(KestruneVehiclePlayer* driver);
    void onVehicleKillAssist(KestruneVehiclePlayer* driver);
    void playerIsAboutToBlow(KestruneVehiclePlayer* driver);
    void playerTakesTheLead(KestruneVehiclePlayer* driver);
    void notifyDisconnectedPlayer(const ref_ptr<GamePlayer>& player);
    ref_ptr<LocalPlayerRaceResults> getLocalRaceResults() const;

    // Team callouts.
    void showTeamCommunicationHUD(bool show, int selected);
    void sendTeamCallout(eShooterCalloutMessages value);
    void onDriverCalloutMessage(KestruneVehiclePlayer* driver, int value);
    static const char* calloutText(eShooterCalloutMessages value);

    // Plain accessors.
    float getTeamM8IssuedHelpRequestTime() const { return team_m8_help_request_time_; }
    float getTimeInTurret() const { return time_in_turret_; }
    float getTimeSinceLastKill() const { return time_since_last_kill_; }
    int32_t getFinishRank() const { return finish_rank_; }
    HWTurretCamera* getCamera() const { return camera_.get(); }
    AbstractCamera* getKillCamera() const;
    const ref_ptr<TurretPlayerHUD>& getTurretPlayerHud() const { return turret_player_hud_; }
    // From which side the shooter is hit, drawn into its HUD movie (every shooter has one; no movie without a HUD).
    RadialDamageHUD* getRadialDamageHUD() const { return radial_damage_hud_.get(); }
    void setTurretPlayerHud(const ref_ptr<TurretPlayerHUD>& hud) { turret_player_hud_ = hud; }
    const ref_ptr<MapScreenHUD>& getMapScreenHud() const { return map_screen_hud_; }
    const ref_ptr<PlayerLabelsHUD>& getPlayerLabelsHud() const { return player_labels_hud_; }
    bool isTurretMapActive() const { return turret_map_active_; }
    float getMapTimer() const { return map_timer_; }
    KestrunePlayerManager* getKestrunePlayerManager() const { return player_manager_; }
    // The manager's host; the engine running for a player made without a manager.
    const GameHost& host() const;
    int32_t getNumKills() const { return num_kills_; }
    float getHoverFuel() const { return hover_fuel_; }
    void setHoverFuel(float fuel) { hover_fuel_ = fuel; }
    float getMaxHoverFuel() const { return max_hover_fuel_; }
    float getDrainSpeed() const { return drain_speed_; }
    float getRefillSpeed() const { return refill_speed_; }
    bool getHoverFlag() const { return hover_flag_; }
    void setHoverFlag(bool on) { hover_flag_ = on; }
    bool isMouseKeyboardControlled() const { return mouse_keyboard_controlled_; }
    float getLongShotDistance() const { return long_shot_distance_; }
    int32_t getDamageIndicatorSegments() const { return damage_indicator_segments_; }
    const std::string& getTakeOverTurretName() const { return take_over_turret_name_; }
    float getTakeOverTime() const { return take_over_time_; }
    const ref_ptr<KestruneBasicStats>& getKestruneBasicStats() const { return basic_stats_; }
    const std::vector<WeaponID>& getAvailableWeaponIdsForPlayer() const { return available_weapon_ids_; }
    WeaponID getCurrentWeaponId() const { return current_weapon_id_; }
    unsigned int getCurrentWeaponAmmoId() const { return current_weapon_ammo_id_; }
    float getZoomFactor() const { return zoom_factor_; }
    void setZoomFactor(float zoom) { zoom_factor_ = zoom; }
    TurretPlayingState getTurretPlayingState() const { return turret_playing_state_; }
    void setTurretPlayingState(TurretPlayingState state) { turret_playing_state_ = state; }
    bool getSpectatorModeEnabled() const { return turret_playing_state_ == TPS_SPECTATOR; }
    int32_t getMultiKillCount() const { return multi_kill_count_; }
    float getMultiKillTimer() const { return multi_kill_timer_; }
    int32_t getTeamCalloutSelection() const { return team_callout_selection_; }
    bool isTeamCalloutHudShown() const { return team_callout_hud_shown_; }
    bool isShootingEnabled() const { return shooting_enabled_; }
    float getLabelsInvisibleTime() const { return labels_invisible_time_; }
    int32_t getHomingTargetId() const { return homing_target_id_; }

    // The shooter takes the running scene's damage history when it is made; this puts another in its place.
    void setDamageHistory(const ref_ptr<KestruneDamageHistory>& history);
    void setSplitScreenSoundManager(sound::SplitScreenSoundManager* manager) { split_screen_sound_ = manager; }

    // What was sent and asked for, in order.
    const std::vector<SentMessage>& getSentMessages() const { return sent_messages_; }
    // Sound requests as "sfx:", "vo:", "stop:", "keyoff:" or "dsp:" followed by the name.
    const std::vector<std::string>& getSoundRequests() const { return sound_requests_; }
    size_t countSound(const std::string& request) const;
    void clearRecords() {
        sent_messages_.clear();
        sound_requests_.clear();
    }
    // The system cursor's display counter as this shooter drove it, and the calls it took.
    static int getCursorCounter() { return cursor_counter_; }
    static unsigned getCursorCalls() { return cursor_calls_; }
    static void resetCursorForTests() {
        cursor_counter_ = 0;
        cursor_calls_ = 0;
    }
    const std::vector<TurretNotice>& getTurretNotices() const { return notices_; }
    const std::vector<std::pair<Shootable*, float>>& getHits() const { return hits_; }
    const std::vector<Shootable*>& getKills() const { return kills_; }
    const std::vector<std::pair<Shootable*, float>>& getShootableHits() const { return shootable_hits_; }

    // A shooter is an actuator of the player channel with no place of its own: a zero box at the origin that
    // events cannot move.
    AABB getActuatorBounds() override { return AABB(Point3D(0.0f, 0.0f, 0.0f), Point3D(0.0f, 0.0f, 0.0f)); }
    Point3D getActuatorPosition() override { return Point3D(0.0f, 0.0f, 0.0f); }
    const matrix_t& getActuatorMatrix() override { return actuator_identity_; }
    Point3D getActuatorLinVel() override { return Point3D(0.0f, 0.0f, 0.0f); }
    void setActuatorLinVel(const Point3D&) override {}
    void applyForceToActuator(const Point3D&) override {}
    void applyTorqueToActuator(const Point3D&) override {}
    void setActuatorMatrix(const matrix_t&) override {}
    void setActuatorForce(Point3D) override {}
    bool isActuatorOnGround() override { return true; }
    // A recording's sample: the current turret's pose, with no velocity; played back, the turret is put there.
    // False without a turret.
    bool grabActuatorSample(ByteWriter& writer, const float& time, Settings& settings) override;
    bool pushActuatorSample(ByteReader* readers, const int& count, const float& t, const float& elapsed,
                            Settings& settings) override;

protected:
    ~KestruneTurretGamePlayer() override;

private:
    matrix_t actuator_identity_;
    struct Cheats {
        bool all_weapons = false;
        bool all_weapons_ai = false;
        bool unlimited_ammo = false;
    };
    // Read every frame, so they come from the settings' flags only; the first-tier cheat is a settings lookup,
    // made where an upgrade or downgrade asks for it.
    Cheats cheats() const;
    static bool onlyFirstTierWeaponsCheat();
    // The running scene's race class level (0 without a scene) and label switch (on without one).
    static unsigned raceClassLevel();
    static bool playerLabelsEnabled();
    bool isLocalHuman() const { return getControllerType() == GamePlayerDescription::CT_HUMAN; }
    bool isRacing() const { return getPlayingState() == GamePlayerDescription::PS_RACING; }
    bool cheatMakesWeaponsAvailable() const;
    bool listHoldsType(WeaponID type) const;
    void removeWeaponsOfType(WeaponID type);
    void readSettings();
    void checkMultiKillEvent(float seconds);
    void onKilledEnemy(GamePlayer* victim);
    void onKilledFriend(GamePlayer* victim);
    void updateStats(float frameTimeMs);
    void updateAmmoGate();
    void announceUpgrade();
    void announceDowngrade();
    bool isHomingWeapon() const;
    void sendMessage(const SentMessage& message, bool onlyWithPeer);
    bool peerConnected() const;
    ref_ptr<GamePlayer> partner() const;
    KestruneVehiclePlayer* partnerDriver() const;
    GamePlayer* playerFromShootable(Shootable* shootable) const;
    static int32_t iconOf(GamePlayer* player);
    void startSFX(const std::string& name, bool newInstance, bool restart);
    void startVoiceOver(const std::string& name, int priority);
    void stopSFX(const std::string& name);
    bool isSoundPlaying(const std::string& name) const;
    void setDSPEffect(const std::string& name, bool on, double resetSeconds);
    void setViewportCamera(AbstractCamera* camera);

    float team_m8_help_request_time_ = 0.0f;
    ref_ptr<Turret> initial_turret_;
    ref_ptr<Turret> last_valid_turret_;
    ref_ptr<Turret> current_turret_;
    unsigned int current_weapon_ammo_id_ = 0;
    float time_in_turret_ = 0.0f;
    float time_since_last_kill_ = 1000.0f;
    int32_t finish_rank_ = 0;
    ref_ptr<HWTurretCamera> camera_;
    ref_ptr<TurretPlayerHUD> turret_player_hud_;
    ref_ptr<PlayerLabelsHUD> player_labels_hud_;
    ref_ptr<MapScreenHUD> map_screen_hud_;
    ref_ptr<RadialDamageHUD> radial_damage_hud_;
    bool turret_map_active_ = false;
    bool mouse_cursor_shown_ = true;
    KestrunePlayerManager* player_manager_ = nullptr;
    // The turret whose car was last logged (logTurretTaken); compared, never followed.
    const Turret* logged_turret_ = nullptr;
    // A turret further than this from every car is on none.
    static constexpr float kTurretOnCarMetres = 6.0f;
    int32_t num_kills_ = 0;
    float hover_fuel_ = 100.0f;
    float max_hover_fuel_ = 100.0f;
    float drain_speed_ = 30.0f;
    float refill_speed_ = 10.0f;
    bool hover_flag_ = false;
    bool mouse_keyboard_controlled_ = false;
    bool shooting_enabled_ = true;
    bool ui_on_ = true;
    float map_timer_ = -1.0f;
    std::string take_over_turret_name_;
    bool homing_lock_shown_ = false;
    int32_t homing_target_id_ = -1;
    float take_over_time_ = -1.0f;
    ref_ptr<Turret> take_over_turret_;
    KestruneTurretGamePlayer* taken_over_player_ = nullptr;
    ref_ptr<KestruneBasicStats> basic_stats_;
    ref_ptr<KestruneDamageHistory> damage_history_;
    std::vector<WeaponID> available_weapon_ids_;
    WeaponID current_weapon_id_ = wID_INVALID;
    float zoom_factor_ = 0.0f;
    TurretPlayingState turret_playing_state_ = TPS_CONTROLLER;
    std::array<uint32_t, 11> deployables_snapshot_{};
    bool occupied_sound_played_ = false;
    bool ricochet_hit_ = false;
    PlayerID ricochet_player_;
    bool has_ricochet_player_ = false;
    float long_shot_distance_ = 100.0f;
    bool leveled_up_ = false;
    uint32_t skill_level_ = 0;
    uint32_t class_level_ = 0;
    float multi_kill_timer_ = 0.0f;
    int32_t multi_kill_count_ = 0;
    int32_t team_callout_selection_ = -1;
    sound::SplitScreenSoundManager* split_screen_sound_ = nullptr;
    ref_ptr<SoundLogic> turret_sound_logic_;
    float labels_invisible_time_ = 0.0f;
    bool team_callout_hud_shown_ = false;
    bool out_of_ammo_alert_shown_ = false;
    int32_t damage_indicator_segments_ = 1;
    float damage_indicator_threshold_ = 1.0f;
    float damage_indicator_reduction_rate_ = 1.0f;
    // Each shooter shakes its own camera; one shooter's switch does not hold back another's.
    double last_weapon_shake_time_ = -1.0;

    std::vector<SentMessage> sent_messages_;
    std::vector<std::string> sound_requests_;
    std::vector<TurretNotice> notices_;
    std::vector<std::pair<Shootable*, float>> hits_;
    std::vector<Shootable*> kills_;
    std::vector<std::pair<Shootable*, float>> shootable_hits_;

    static inline int cursor_counter_ = 0;
    static inline unsigned cursor_calls_ = 0;
};
