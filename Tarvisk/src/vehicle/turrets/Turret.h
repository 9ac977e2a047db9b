// A track-side gun mount placed as an asset. A shooter player occupies it and
// turns its head, tilts its gun, pulls the trigger and switches weapons; its
// weapons are the turret weapons built from named head and gun sub-assets of
// its asset. A rail turret slides along a spline, a hover turret lifts off and
// drifts; a kinematic sphere stands for the gun in the physics scene.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Asset/AssetInstance.h"
#include "Asset/AttachedComponents.h"
#include "Asset/AttachedEventNode.h"
#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/TimeStamp.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "Physic/PhysicContact.h"
#include "Physic/PhysicModel.h"
#include "Scene/Path.h"
#include "Tarvisk/players/GamePlayerDescription.h"
#include "Tarvisk/vehicle/turrets/TurretSetupParams.h"
#include "Tarvisk/vehicle/turrets/TurretWeapon.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

// Keeps the aim, trigger, rail and hover state of one gun mount, and answers for its poses,
// weapons, sounds and occupants. Input calls write into shared fields such as the two head angles
// and the side speed, which the getters read back. The weapons sit in one list with a current
// entry beside it, and occupants are listed with their entry times while a separate pointer names
// the one in control. The body's sounds live in a nested, reference-counted object that is handed
// the turret on each update. A static list ties all live turrets together.
class AssetInstance;
class AttachedCamera;
class AttachedEventNode;
class Bullet;
class KestruneTurretGamePlayer;
class Shooter;
class WeaponInstance;

// Takes part in physics twice over: as a collision listener and as a physics model. The destructor
// is protected, so outside code can neither delete a turret directly nor put one on the stack.
// Several getters return references into the object, and these show later changes; copy the value
// if it has to stay as it was.
class Turret : public CollisionListener, public PhysicModel {
public:
    // The values are written out and the width is fixed, so adding a type at the end leaves the
    // existing numbers as they are. The rail and hover calls below exist on every turret whatever
    // its type.
    enum TurretType : int32_t { TT_STATIC = 0, TT_RAIL = 1, TT_HOVER = 2 };

    // The turret body's own sounds: hover engine, lift-off, landing, start-up
    // when a player takes the turret, and bullet impacts on it.
    class TurretSound : public Referenced {
    public:
        static constexpr const char* kGroup = "turret/turret";
        // Spells out kGroup again in full, so a change to the parent path has to be made in both
        // strings.
        static constexpr const char* kStartUpGroup = "turret/turret/start_up";
        static constexpr float kMaxHoverHeight = 200.0f;  // the rpm value saturates here

        TurretSound() = default;
        void init(bool hover);
        // Being nested, this class may read the private members of the turret it is given. The
        // reverse does not hold: Turret reaches the sound's smoothed values only through the
        // getters below.
        void update(Turret* turret);
        void triggerTurretImpactSound(const std::string& eventName, Point3D& position);
        // Starts a new hover from silence of the rpm value: the smoothed rpm goes back to 0 so
        // that smoothing does not carry on from the previous flight. The smoothed load is left as
        // it was.
        void setHoverStartHeight(float height) {
            hover_start_height_ = height;
            smoothed_rpm_ = 0.0f;
        }
        float getSmoothedRpm() const { return smoothed_rpm_; }
        float getSmoothedLoad() const { return smoothed_load_; }
        float getHoverStartHeight() const { return hover_start_height_; }
        const std::map<std::string, sound::FMOD_EventDefinition>& getEvents() const { return events_; }

    protected:
        ~TurretSound() override = default;

    private:
        void updateTurretHoverSound(const std::string& name, Turret* turret);
        void updateTurretHoverStart(const std::string& name, Turret* turret);
        void updateTurretReplaced(const std::string& name, Turret* turret);
        void updatePowerUpTurret(Turret* turret);
        void updatePowerDownTurret(Turret*) {}
        void updateSoundPos(Turret* turret);

        std::map<std::string, sound::FMOD_EventDefinition> events_;
        float smoothed_rpm_ = 0.0f;
        float smoothed_load_ = 0.0f;
        float hover_start_height_ = 0.0f;
    };

    // What the gun sphere last took from a bullet contact.
    struct SphereHit {
        // Both pointers are plain ones, so the record itself keeps neither the bullet nor the
        // shooter alive. They are null until a hit has been recorded.
        Bullet* bullet = nullptr;
        Shooter* shooter = nullptr;
        uint32_t count = 0;
    };

    static constexpr float kDefaultLockAngle = 0.785398f;  // 45 degrees, in radians
    // This factor and its inverse are rounded floats, so an angle taken from degrees to radians
    // and back comes out very close to the input but not always equal. Compare such angles with a
    // tolerance.
    static constexpr float kDegreesToRadians = 0.017453289f;
    static constexpr float kRadiansToDegrees = 57.29579f;
    // All bits set, which is also what a signed -1 becomes when converted to uint32_t. Code that
    // mixes signed and unsigned team numbers has to test for this value before comparing them.
    static constexpr uint32_t kNoTeam = 0xFFFFFFFFu;
    // Larger than the size of any real weapon list, so a plain "index < size" test also rejects
    // the state in which no weapon is chosen.
    static constexpr uint32_t kNoWeaponIndex = 0xFFFFFFFFu;
    static constexpr float kDefaultPhysicActorSize = 2.0f;
    // In metres per second squared, so a frame time in milliseconds must be turned into seconds
    // before the two are multiplied: a 16 ms frame adds 9.81 * 0.016, about 0.157 m/s.
    static constexpr float kGravity = 9.81f;
    static constexpr float kGroundTimeBeforeRest = 5.9f;  // seconds landed before the head's nodes stop
    static constexpr float kSphereRaise = 0.6f;           // the gun sphere sits this far above the asset
    static constexpr float kParkedSphereY = -1000.0f;     // below the world while the turret has no weapon

    // The turret reads the frame and the game's time scale from its listener's host; one made alone asks the
    // engine running.
    explicit Turret(const GameHost& host = GameHost::running());
    // A copy would share the gun sphere that each turret releases: not copyable.
    Turret(const Turret&) = delete;
    Turret& operator=(const Turret&) = delete;

    // CollisionListener.
    void notifyCollide(PhysicContact&) override {}
    void notifyTrigger(PhysicTrigger&) override {}
    // The frame time is in milliseconds, while setAutoHoverTime and kGroundTimeBeforeRest count in
    // seconds. Divide by 1000 before mixing them: 16 ms is 0.016 s.
    virtual void update(float frameTimeMs);
    // PhysicModel.
    void Init() override {}
    // The one callback of the contact and trigger group that is not an empty body here, so gun
    // sphere contacts have to be handled through it and not through notifyCollide.
    void OnContact(PhysicContact& contact) override;
    void OnTriggered(PhysicTrigger&) override {}

    // Aiming (radians).
    void setHeadTurnValue(float angle, bool force);
    void setGunUpDownValue(float angle, bool force);
    void setShootingDirection(const Point3D& direction);
    // Takes degrees but stores radians, so the field can be compared directly with the head angle:
    // 45 is kept as about 0.7854. Passing a value that is already in radians would shrink the
    // limit to almost nothing.
    void setAngleLockHeadTurn(float degrees) { angle_lock_head_turn_ = degrees * kDegreesToRadians; }
    void setAngleLockHeadTilt(float degrees) { angle_lock_head_tilt_ = degrees * kDegreesToRadians; }
    // Converts back to degrees, unlike getHeadTurnValue, which answers in radians. The default
    // lock reads as about 45 here.
    float getAngleLockHeadTurn() const { return angle_lock_head_turn_ * kRadiansToDegrees; }
    float getAngleLockHeadTilt() const { return angle_lock_head_tilt_ * kRadiansToDegrees; }
    void setInitialTurnAngle(float angle);
    void setInitialTiltAngle(float angle);
    float getInitialTurnAngle() const { return initial_turn_angle_; }
    float getInitialTiltAngle() const { return initial_tilt_angle_; }
    void setTurnTiltSmoothingEnabled(bool on) { turn_tilt_smoothing_ = on; }
    // Hands out side_move_speed_ itself, the same field that setSideMoveSpeed writes and
    // getSideMoveSpeed reads. There is no separate smoothed value behind it.
    float& getSmoothedMove() { return side_move_speed_; }
    // A writable reference to the turn angle in radians. A write through it lands in the field at
    // once and skips whatever setHeadTurnValue does, so the poses are not touched by the write
    // itself.
    float& getWeaponHeadTurn() { return weapon_head_turn_; }
    float& getWeaponUpDown() { return weapon_up_down_; }
    float getHeadTurnValue() const { return weapon_head_turn_; }
    float getGunUpDownValue() const { return weapon_up_down_; }
    float getSmoothedTurnStep() const { return smoothed_turn_step_; }
    float getSmoothedTiltStep() const { return smoothed_tilt_step_; }
    void setGunPivotUpShift(const Point3D& offset);
    const Point3D& getGunPivotOffset() const { return gun_pivot_offset_; }
    // Refers to the stored matrix, so it changes under the caller when the aim is worked out
    // again. Copy it to compare the poses of two frames.
    const matrix_t& getAimingPose() const { return aiming_pose_; }
    const matrix_t& getGunPose() const { return gun_pose_; }
    const matrix_t& getCameraPose() const { return camera_pose_; }
    // Replaces only the stored camera matrix; the gun and aiming poses stay as they are.
    void setCameraPose(const matrix_t& pose) { camera_pose_ = pose; }
    matrix_t getMatrix() const;
    matrix_t getAssetInstancePose() const;
    Point3D getGunPosition() const;

    // Firing.
    void pullFireTrigger();
    void releaseFireTrigger(bool automatic);
    void setShootingEnabled(bool enabled);
    bool isShooting() const { return shooting_; }
    bool isTriggerPulled() const { return trigger_pulled_; }
    bool hasAmmo();
    bool isAmmoTypeAvaliable(unsigned int ammoIndex) const;
    unsigned int getCurrentWeaponAmmoID() const;
    unsigned int getNextWeaponAmmoID() const;
    int getCurrentMagazineShotsFired() const;
    void setCurrentMagazineShotsFired(int shots);
    float getOverheatFactor() const;
    bool getOverheatBlocked() const;
    float getFireCooldown() const;
    float getFireHoming() const;
    int32_t getHomingFireHomingID() const;
    ref_ptr<Bullet> emitExternalBullet(const Point3D& position, const Point3D& direction, int weaponId,
                                       Shooter* shooter);

    // Weapons.
    void setWeaponECFGs(const std::vector<std::pair<std::string, std::string>>& list);
    const std::vector<std::pair<std::string, std::string>>& getWeaponECFGs() const { return weapon_ecfgs_; }
    WeaponType* getWeaponType() const;
    WeaponID getCurrentWeaponID() const;
    ref_ptr<WeaponInstance> getCurrentWeaponInstance() const;
    std::vector<ref_ptr<WeaponInstance>> getCurrentAllWeaponInstances() const;
    WeaponID getWeaponIdFromWeaponIndex(int index) const;
    // -1 for an identifier no weapon has.
    int getWeaponIndexFromWeaponID(WeaponID id);
    WeaponID switchToWeaponIndex(unsigned int index, unsigned int ammoIndex);
    WeaponID switchToNextWeapon();
    WeaponID switchToPreviousWeapon();
    WeaponID switchToNextWeaponOfWeaponType(WeaponID id);
    WeaponID switchToPreviousWeaponOfWeaponType(WeaponID id);
    unsigned int getCurrentWeaponIndex() const { return current_weapon_index_; }
    const std::vector<ref_ptr<TurretWeapon>>& getWeapons() const { return weapons_; }
    // Empty as long as no weapon has been chosen, so test it before use. It refers to the member
    // itself: copy the ref_ptr if the weapon must stay alive across a switch.
    const ref_ptr<TurretWeapon>& getCurrentWeapon() const { return current_weapon_; }
    bool hasCurrentWeaponType() const;

    static std::vector<ref_ptr<WeaponInstance>> getAllWeaponInstancesInEventNodesOfAsset(AssetInstance* asset);
    static std::vector<ref_ptr<WeaponInstance>> getAllWeaponInstancesInEventNodesOfAsset(AttachedEventNode* node);
    // Hands back plain pointers through out, which give the caller no share in the weapon types'
    // lifetime.
    static void getAllAvailableWeaponTypes(AssetInstance* asset, std::vector<WeaponType*>& out, bool recursive);
    static TurretPartPosition getAttachingMeshFromAsset(ref_ptr<AssetInstance> parent, ref_ptr<AssetInstance> child);
    static ref_ptr<AssetInstance> getAssetInstanceFromBaseName(AssetInstance* asset, const std::string& name);
    static void setShooterInAllWeaponsRecursive(AssetInstance* asset, Shooter* shooter);

    // Frame and housekeeping.
    void skipUpdate() { skip_update_ = true; }
    void setAssetInstance(ref_ptr<AssetInstance> instance);
    const ref_ptr<AssetInstance>& getAssetInstance() const { return asset_instance_; }
    TurretType getTurretType() const;
    GamePlayerDescription::ControllerType getControllerType() const;
    void onLevelRestart();
    // The non-const overload lets a caller change the parameters in place, and no code of the
    // turret runs when that happens. Anything already derived from the old values stays until it
    // is worked out again.
    TurretSetupParams& getSetupParams() { return setup_params_; }
    const TurretSetupParams& getSetupParams() const { return setup_params_; }
    const TurretAIParams& getTurretAIParams() const { return turret_ai_params_; }
    void setTurretAIParams(const TurretAIParams& params) { turret_ai_params_ = params; }
    const ref_ptr<TurretSound>& getTurretSound() const { return turret_sound_; }
    const Point3D& getSoundPos() const { return sound_pos_; }
    bool getTriggerStartUpSound() const { return trigger_start_up_sound_; }
    void setTriggerStartUpSound(bool on) { trigger_start_up_sound_ = on; }
    void setAllowOutOfAmmoSound(bool on) { allow_out_of_ammo_sound_ = on; }
    bool getAllowOutOfAmmoSound() const { return allow_out_of_ammo_sound_; }
    bool isFireSoundPlaying() const { return fire_sound_playing_; }
    bool isOutOfAmmoSoundPlaying() const { return out_of_ammo_sound_playing_; }
    bool getAttachedAssetsDirty() const { return attached_assets_dirty_; }
    // Equals kNoTeam while no team has been set, so do not use it as an index without testing for
    // that.
    uint32_t getTeamID() const { return team_id_; }
    // Whether the turret's team is the local human player's: never without a team on either side.
    bool isHumanPlayerTeam() const;
    // Static and given both numbers, so the rule can be applied without a turret. A bare
    // comparison would not do: a humanTeam of -1 converts to 0xFFFFFFFF, equals kNoTeam, and two
    // sides without a team would count as allies.
    static bool isSameTeam(uint32_t turretTeam, int32_t humanTeam);
    // The laser colour of the gun's weapon configurations: green for the human's team, else red.
    Point3D getGunSettingsColor() const;

    // Rail movement.
    void setPath(ref_ptr<Path> path);
    const ref_ptr<Path>& getPath() const { return path_; }
    // Stores the one string and nothing else. The path the turret slides along is a separate
    // field, handed over by setPath, so the two can differ for a while.
    void setPathNameAndFileName(const std::string& name) { path_name_ = name; }
    std::string getPathName() const { return path_name_; }
    Point3D getPathDirection() const;
    void move(float input, bool force);
    Point3D testMove(float input);
    float getRailPercentage() const;
    void setInitialRailPos(float way);
    float getInitialRailPos() const { return initial_rail_pos_; }
    // A writable reference to the distance along the rail. Writing it changes the number alone;
    // the write does not move the asset or check the value against the rail length.
    float& getCurrentWayPassed() { return current_way_passed_; }
    float getRailLength() const { return rail_length_; }
    void setSideMoveSpeed(float speed) { side_move_speed_ = speed; }
    float getSideMoveSpeed() const { return side_move_speed_; }
    void setOrientateOnRail(bool on) { orientate_on_rail_ = on; }
    bool getOrientateOnRail() const { return orientate_on_rail_; }
    // Independent of setOrientateOnRail: setting the inversion does not switch the orientation on,
    // and switching the orientation off leaves the inversion stored.
    void setInvertOrientateOnRail(bool on) { invert_orientate_on_rail_ = on; }
    bool getInvertOrientateOnRail() const { return invert_orientate_on_rail_; }

    // Hover movement.
    void setHoverActive(bool on);
    bool getHoverActive() const { return hover_active_; }
    // Adds to the stored force instead of replacing it. Starting from 0, calls with 2 and then 3
    // leave getHoverForce at 5, so repeating a call is not harmless, and a negative value is the
    // way to take force off.
    void setHoverForce(float force) { hover_force_ += force; }
    float getHoverForce() const { return hover_force_; }
    void setHoverSideForce(float force);
    void setHoverForwardForce(float force);
    float getHoverSideForce() const { return hover_side_force_; }
    float getHoverForwardForce() const { return hover_forward_force_; }
    float getHoverSideOffset() const { return hover_side_offset_; }
    float getHoverForwardOffset() const { return hover_forward_offset_; }
    float getHoverGroundTime() const { return hover_ground_time_; }
    void setHoverDistance(float height) { hover_distance_ = height; }
    float getHoverDistance() const { return hover_distance_; }
    void setAutoHoverTime(float seconds);
    float getAutoHoverTime() const { return auto_hover_time_; }
    void triggerAutoHover();

    // Pose and physics sphere.
    void setPose(const matrix_t& pose);
    AABB getAABB() const;
    void initPhysicActor(float radius);
    void updatePhysicActor();
    Point3D getUpdatedPhysicActorPos() const;
    float getDistanceToOutsidePhysicActor(const Point3D& point) const;
    float getPhysicActorSize() const { return physic_actor_size_; }
    // Null until the sphere has been created. The turret releases the actor, so a caller must not
    // release it, nor keep the pointer longer than the turret.
    physx::PxRigidDynamic* getPhysicActor() const { return physic_actor_; }
    const SphereHit& getSphereHit() const { return sphere_hit_; }

    // Occupation.
    bool onTurretEnter(KestruneTurretGamePlayer* player, TimeStamp entryTime);
    bool onTurretLeave(KestruneTurretGamePlayer* player);
    // Refers to the live list. Code that makes players leave while walking through it should walk
    // a copy, since removing an entry invalidates iterators into the vector.
    const std::vector<std::pair<KestruneTurretGamePlayer*, TimeStamp>>& getAllOccupyingPlayers() const {
        return occupying_players_;
    }
    // Looks at the occupant list and not at the controlling player, so the answer does not depend
    // on who has control.
    bool isTurretOccupied() const { return !occupying_players_.empty(); }
    bool isOccupiedBy(const KestruneTurretGamePlayer* player) const;
    // Every turret alive, so that a player who goes away can leave each one still listing him.
    static const std::vector<Turret*>& getLiveTurrets() { return live_turrets_; }
    // Null while nobody is in control, so test it before use.
    KestruneTurretGamePlayer* getControllingPlayer() const { return controlling_player_; }
    void setTurretID(int16_t id) { turret_id_ = id; }
    int16_t getTurretID() const { return turret_id_; }
    void setNextTurretID(int16_t id);
    int16_t getNextTurretID() const { return next_turret_id_; }
    // Looked up through the turret manager on every call, so a released neighbour is never answered.
    Turret* getNextTurret();
    void setPreviousTurretID(int16_t id);
    int16_t getPreviousTurretID() const { return previous_turret_id_; }
    Turret* getPreviousTurret();
    ref_ptr<AttachedCamera> getAttachedCamera() const;
    // No team-logo effect is ever attached; the calls are kept for the shooter logic.
    void enableTeamLogoCelebration() {}
    void enableTeamLogoShot() {}
    // The first index is the team and the second the place on that team's list. The outer list
    // starts out empty, so check its size before indexing by team.
    const std::vector<std::vector<TurretTeamLogoProjection>>& getTeamLogoProjections() const {
        return team_logo_projections_;
    }
    // One list a team of the game settings' "team_settings": the places on the weapons' heads that name its logo.
    void setTeamLogosForTurret();
    // Searches owner and the attached assets it made; an entry it did not make whose definition names the logo
    // is one place.
    static void setTeamLogoFromAttachedMesh(const ref_ptr<AssetInstance>& root, const ref_ptr<AssetInstance>& owner,
                                            const std::string& logo, int team,
                                            std::vector<TurretTeamLogoProjection>& list);
    void setWasKilledAt(const double& at) { was_killed_at_ = at; }
    double getWasKilledAt() const { return was_killed_at_; }
    // The human controller's debug view of the weapon's animations; nothing without a renderer.
    void drawDebugAnimInfo();

    // Sounds.
    void initWeaponSound();
    void updateSound();
    void triggerFireSound();
    void stopFireSoundLoop();
    void stopOnHitSoundLoop();
    void stopLoopedWeaponSounds();
    void stopOutOfAmmunitionSound();
    // The map is const, so operator[] does not compile on it. Use find and allow for a weapon
    // without an entry; at() would throw for one.
    const std::map<WeaponID, sound::FMOD_EventDefinition>& getFireSounds() const { return fire_sounds_; }
    const std::map<WeaponID, sound::FMOD_EventDefinition>& getHitLoopSounds() const { return hit_loop_sounds_; }
    const std::map<WeaponID, sound::FMOD_EventDefinition>& getTransformSounds() const { return transform_sounds_; }
    const std::map<WeaponID, sound::FMOD_EventDefinition>& getOutOfAmmoSounds() const { return out_of_ammo_sounds_; }
    const std::map<WeaponID, sound::FMOD_EventDefinition>& getReloadSounds() const { return reload_sounds_; }

protected:
    ~Turret() override;

private:
    // A reference, bound once in the constructor and never rebound, so the host has to outlive the
    // turret. As the first data member declared in this class it is initialised before the others,
    // whose initialisers may therefore rely on it.
    const GameHost& host_;
    // Aiming.
    float stepAngle(float target, float current, float speed, float& smoothedStep) const;
    void applyTurn(float target, bool force);
    void applyTilt(float target, bool force);
    void updateAimingPose();
    // Weapons.
    void initWeaponAssets();
    void setTurretGunSettings();
    // Returns a signed index, whereas switchToWeaponIndex takes an unsigned one. A negative result
    // passed on unchecked would wrap: -1 becomes 4294967295, the value of kNoWeaponIndex.
    int getNextAvailableWeaponIndex(bool forward);
    WeaponID weaponIdOf(const ref_ptr<WeaponInstance>& instance) const;
    Shooter* controllingShooter() const;
    bool controllerIsHuman() const;
    // Movement.
    void applyRailPosition();
    void updateHover(float frameTimeMs);
    // Occupation, parts and camera.
    bool setControllingPlayer(KestruneTurretGamePlayer* player);
    // Gives its answer in two parts, the player as the result and a time stamp through out, so a
    // caller should look at the pointer before relying on the time.
    KestruneTurretGamePlayer* getEarliestOccupyingPlayer(TimeStamp& out) const;
    void updateAttachedAssets();
    void updateCameraPose();
    void updateTeamLogos() {}
    // Sounds.
    void updateFireSoundLoop();
    void triggerOnHitSoundLoop();
    void updateOnHitSoundLoop(Point3D& position, float value);
    void updateWeaponSoundPosition();
    void updateWeaponTransformSoundPosition();
    void triggerWeaponTransformSound(WeaponID id);
    void triggerOutOfAmmunitionSound();
    void triggerReloadingSound();

    // Inline, so every source file that includes this header shares the one list. It holds plain
    // pointers that keep no turret alive, and a turret must be off it before its memory goes. The
    // vector has no lock: creating or destroying a turret while another thread reads the list
    // would be a data race.
    static inline std::vector<Turret*> live_turrets_;

    ref_ptr<TurretSound> turret_sound_;
    Point3D sound_pos_{0.0f, 0.0f, 0.0f};
    bool trigger_start_up_sound_ = false;
    bool allow_out_of_ammo_sound_ = false;
    bool reloading_sound_triggered_ = false;
    bool fire_sound_playing_ = false;
    float auto_hover_time_ = 0.0f;
    bool turn_tilt_smoothing_ = false;
    bool shooting_ = false;
    // Kept apart from shooting_, so that a held trigger and a gun that is really firing can be
    // told from each other, for instance while shooting is disabled.
    bool trigger_pulled_ = false;
    ref_ptr<AssetInstance> asset_instance_;
    Point3D gun_pivot_offset_{0.0f, 0.0f, 0.0f};
    matrix_t pose_;
    bool orientate_on_rail_ = false;
    bool invert_orientate_on_rail_ = false;
    float smoothed_turn_step_ = 0.0f;
    float smoothed_tilt_step_ = 0.0f;
    float initial_turn_angle_ = 0.0f;
    float initial_tilt_angle_ = 0.0f;
    float initial_rail_pos_ = 0.0f;
    ref_ptr<Path> path_;
    float current_way_passed_ = 0.0f;
    // Starts at 0, so a division of the way passed by this length needs a test for zero first.
    float rail_length_ = 0.0f;
    float side_move_speed_ = 0.0f;
    // Held in radians, although the public setter and getter speak in degrees. Code inside the
    // class must not convert it again.
    float angle_lock_head_turn_ = kDefaultLockAngle;
    float angle_lock_head_tilt_ = kDefaultLockAngle;
    float weapon_head_turn_ = 0.0f;
    float weapon_up_down_ = 0.0f;
    float hover_distance_ = 0.0f;
    float hover_side_offset_ = 0.0f;
    float hover_forward_offset_ = 0.0f;
    float hover_force_ = 0.0f;
    float hover_side_force_ = 0.0f;
    float hover_forward_force_ = 0.0f;
    float hover_ground_time_ = 0.0f;
    bool hover_active_ = false;
    matrix_t camera_pose_;
    matrix_t gun_pose_;
    matrix_t aiming_pose_;
    matrix_t head_turn_rotation_;
    matrix_t gun_tilt_rotation_;
    matrix_t gun_pivot_shift_;
    // Belongs to gun_pivot_shift_ and must be renewed together with it. Multiplied with each other
    // the two must cancel out: a shift of 0.5 against an inverse still made for 0.4 would leave
    // the gun 0.1 off its place even without any tilt.
    matrix_t gun_pivot_shift_inverse_;
    std::string path_name_;
    TurretAIParams turret_ai_params_;
    double was_killed_at_ = 0.0;
    std::map<WeaponID, sound::FMOD_EventDefinition> out_of_ammo_sounds_;
    std::map<WeaponID, sound::FMOD_EventDefinition> fire_sounds_;
    std::map<WeaponID, sound::FMOD_EventDefinition> hit_loop_sounds_;
    std::map<WeaponID, sound::FMOD_EventDefinition> transform_sounds_;
    std::map<WeaponID, sound::FMOD_EventDefinition> reload_sounds_;
    int16_t turret_id_ = 0;
    // Neighbours are kept as numbers and not as pointers, so this field may go on naming a turret
    // that no longer exists without leaving a dangling pointer.
    int16_t next_turret_id_ = 0;
    int16_t previous_turret_id_ = 0;
    bool skip_update_ = false;
    // On from the start, so a new turret can fire without a call to setShootingEnabled.
    bool shooting_enabled_ = true;
    bool out_of_ammo_sound_playing_ = false;
    std::vector<std::pair<std::string, std::string>> weapon_ecfgs_;
    // Describes the same choice as current_weapon_ and has to change together with it. Otherwise
    // getCurrentWeaponIndex and getCurrentWeapon would answer for different weapons.
    uint32_t current_weapon_index_ = kNoWeaponIndex;
    std::vector<ref_ptr<TurretWeapon>> weapons_;
    ref_ptr<TurretWeapon> current_weapon_;
    ref_ptr<TurretWeapon> default_weapon_;
    std::vector<std::vector<TurretTeamLogoProjection>> team_logo_projections_;
    // Starts out true, so that a first look at the flag finds the attached assets in need of a
    // refresh.
    bool attached_assets_dirty_ = true;
    uint32_t team_id_ = kNoTeam;
    TurretSetupParams setup_params_;
    physx::PxRigidDynamic* physic_actor_ = nullptr;
    // A plain pointer beside the occupant list. When a player leaves, both have to be brought up
    // to date, or this one could still name a player who is gone.
    KestruneTurretGamePlayer* controlling_player_ = nullptr;
    // Several players can be listed at once, each with the time of entry, which is what lets the
    // earliest of them be found.
    std::vector<std::pair<KestruneTurretGamePlayer*, TimeStamp>> occupying_players_;
    float physic_actor_size_ = kDefaultPhysicActorSize;
    SphereHit sphere_hit_;
};
