// The shared, read-only description of one weapon, loaded from a weapon file
// by the weapon manager: firing, overheating and air-strike settings, sound
// events, the projectile and the particle records. Also the identifiers of
// every weapon of the game, grouped into types (families) and classes (tiers).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Referenced.h"
#include "Tarvisk/vehicle/weapons/BulletType.h"
#include "ParticleModule/WeaponParticleParams.h"
#include "ParticleModule/WeaponParticleSystem.h"

// Keeps one weapon's settings as public fields whose defaults stand until something is written to
// them, with a Settings object as the carrier for reading and writing them. The static functions
// work from a WeaponID alone and need no loaded weapon, while the name lookups are called on an
// object, which carries its own table of names. The bullet, sound events and particle parameters
// are held by value, so each object has its own, whereas the particle systems sit behind shared
// pointers and can have several holders.
class Settings;

// The ids run in threes, so id / 3 gives the family and id % 3 the tier counted from 0:
// wID_SNIPER_T2 is 7, family 2 and tier 1. Rule out wID_INVALID before such arithmetic, because -1
// / 3 truncates to 0, the gatling family.
enum WeaponID : int32_t {
    wID_INVALID = -1,
    wID_GATLING_T1 = 0,
    wID_GATLING_T2 = 1,
    wID_GATLING_T3 = 2,
    wID_ROCKET_LAUNCHER_T1 = 3,
    wID_ROCKET_LAUNCHER_T2 = 4,
    wID_ROCKET_LAUNCHER_T3 = 5,
    wID_SNIPER_T1 = 6,
    wID_SNIPER_T2 = 7,
    wID_SNIPER_T3 = 8,
};

class WeaponType : public Referenced {
    friend class WeaponManager;

public:
    // The largest air-strike grid a weapon file may ask for, per side.
    static constexpr int kMaxAirstrikeMatrixSide = 16;

    // Declaring the copy operations suppresses the implicit moves, so std::move on a WeaponType
    // still copies.
    WeaponType(const WeaponType& other);
    WeaponType& operator=(const WeaponType& other);

    void initParticles();

    // The reference points into this object and is valid only while the object lives.
    const std::map<WeaponID, std::string>& getWeaponTypes() const { return weapon_types_; }
    WeaponID getWeaponIDFromName(const std::string& name) const;
    std::string getWeaponNameFromID(WeaponID id) const;
    // Until weapon_id_ is set, this passes wID_INVALID to the static overload.
    int getWeaponClassFromID() const { return getWeaponClassFromID(weapon_id_); }
    static int getWeaponClassFromID(WeaponID id);
    // The result is unsigned, so a test for a negative value can never detect a failed lookup.
    static unsigned getAmmoIdForWeaponId(WeaponID id);
    static unsigned getUnlockableWeaponTypeForWeaponId(WeaponID id);
    static WeaponID getWeaponIDFromUnlockableWeaponType(unsigned type);
    static WeaponID getNextWeaponType(WeaponID id);
    static WeaponID getPreviousWeaponType(WeaponID id);
    static WeaponID getNextWeaponIdInWeaponClass(WeaponID id);
    static WeaponID getPreviousWeaponIdInWeaponClass(WeaponID id);
    static WeaponID getWeaponIdForWeaponTypeAndClass(WeaponID id, int weaponClass);
    static bool areWeaponIDsFromSameWeaponType(WeaponID a, WeaponID b);

    const std::string& getFileName() const { return file_name_; }
    const std::string& getName() const { return name_; }
    WeaponID getWeaponID() const { return weapon_id_; }
    const BulletType& getBulletType() const { return bullet_; }
    // Changes made through this overload reach everyone who holds the same WeaponType.
    BulletType& getBulletType() { return bullet_; }

    std::string file_name_;
    float fire_interval_ = 0.1f;
    std::string name_ = "UNKNOWN WEAPON";
    bool allow_windshield_hit_ = false;
    bool is_automatic_ = true;
    bool is_instant_hit_ = false;
    float overheat_per_shot_ = 0.0f;
    float overheat_cooldown_per_second_ = 0.0f;
    float scattering_ = 0.0f;
    bool overheat_full_block_ = true;
    bool can_raycast_collapsibles_ = false;
    float raycast_collapsible_max_dist_ = 500.0f;
    bool debug_raycast_ = false;
    // Off by default, though the grid below already has usable values: 3 by 2, or 6 cells. At
    // kMaxAirstrikeMatrixSide on both sides it would be 16 * 16 = 256.
    bool airstrike_enable_ = false;
    int32_t airstrike_matrix_depth_ = 3;
    int32_t airstrike_matrix_width_ = 2;
    float airstrike_matrix_spread_ = 2.0f;
    float airstrike_matrix_random_ = 1.0f;
    float airstrike_offset_x_ = 0.0f;
    float airstrike_offset_y_ = 100.0f;
    float airstrike_offset_z_ = 0.0f;

    // Keyed by id, so an id finds its name directly, but finding an id by name means walking the
    // entries.
    std::map<WeaponID, std::string> weapon_types_;
    std::string sound_path_ = "NONE";

    sound::FMOD_EventDefinition sound_fire_;
    sound::FMOD_EventDefinition sound_fire_ai_;
    sound::FMOD_EventDefinition sound_hit_;
    sound::FMOD_EventDefinition sound_hit_loop_;
    sound::FMOD_EventDefinition sound_hit_loop_ai_;
    sound::FMOD_EventDefinition sound_fly_;
    sound::FMOD_EventDefinition sound_weapon_transform_;
    sound::FMOD_EventDefinition sound_weapon_transform_ai_;
    sound::FMOD_EventDefinition sound_out_of_ammunition_;
    sound::FMOD_EventDefinition sound_out_of_ammunition_ai_;
    sound::FMOD_EventDefinition sound_reload_;
    sound::FMOD_EventDefinition sound_reload_ai_;

    // Some sound names start as "NONE" and others, without an initialiser, start empty, so a check
    // for an unset name has to match the default of its field.
    std::string sound_bullet_fire_ = "NONE";
    std::string sound_bullet_fire_ai_;
    std::string sound_bullet_fly_ = "NONE";
    std::string sound_bullet_hit_ = "NONE";
    std::string sound_bullet_hit_loop_;
    std::string sound_bullet_hit_loop_ai_;
    std::string sound_group_name_weapon_transform_;
    std::string sound_group_name_weapon_transform_ai_;
    std::string sound_event_name_weapon_transform_;
    std::string sound_event_name_weapon_transform_ai_;
    std::string sound_group_name_out_of_ammunition_;
    std::string sound_event_name_out_of_ammunition_;
    std::string sound_event_name_out_of_ammunition_ai_;
    std::string sound_weapon_reload_;
    std::string sound_weapon_reload_ai_;
    std::string sound_custom_property_ = "default";

    double sound_bullet_hit_loop_reset_time_ = 100.0;
    float sound_bullet_hit_loop_param_value_ = 0.9f;
    int32_t sound_bullet_hit_loop_max_impacts_ = 10;
    std::string sound_overheat_ = "NONE";

    WeaponID weapon_id_ = wID_INVALID;

    bool use_sound_fire_per_bullet_ = true;
    bool use_doppler_effect_for_fly_event_ = false;
    bool sound_use_on_lifetime_over_ = true;

    BulletType bullet_;

    BulletParticleParams bullet_particle_params_;
    MuzzleFlashParams muzzle_flash_params_;
    BulletTrailParams bullet_trail_params_;

    // The type's legacy particle systems; each may be missing (no particle engine, or bullet particles off).
    WeaponParticleSystem* getBulletParticles() const { return bullet_particles_.get(); }
    // The pointer is borrowed: get() adds no reference, so it must not be deleted or kept beyond
    // the last shared holder.
    WeaponParticleSystem* getMuzzleFlashes() const { return muzzle_flashes_.get(); }
    WeaponParticleSystem* getTrails() const { return trails_.get(); }

    // Reading and writing the weapon file's keys (the bullet keys included).
    void ReadSettings(Settings& settings);
    void WriteSettings(Settings& settings);

protected:
    // With constructor and destructor protected, outside code other than the friend WeaponManager
    // can neither create a blank type nor hold one as a local variable. The destructor overrides a
    // virtual one, so deleting through a Referenced pointer still destroys the whole object.
    WeaponType();
    ~WeaponType() override;

    void initSound();
    void frameMove();

private:
    void makeOwnParticleSystems();

    // Null until assigned. Copying these pointers alone would leave two weapon types driving the
    // same systems, each system living until its last holder lets go.
    std::shared_ptr<WeaponParticleSystem> bullet_particles_;
    std::shared_ptr<WeaponParticleSystem> muzzle_flashes_;
    std::shared_ptr<WeaponParticleSystem> trails_;
};
