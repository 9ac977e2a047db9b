/*
 * Holds the data of one kind of weapon and moves it between memory and a settings file. Reader and
 * writer objects with the same interface are passed through shared key lists, so loading and
 * saving use the same names; keys with special rules are handled separately in ReadSettings and
 * WriteSettings. Reading ends by rebuilding the bullet particles, while sound definitions are set
 * up by a separate initSound call that needs the values already read. A fixed table answers the
 * questions about weapon ids, classes and cycling order.
 */
#include "Tarvisk/vehicle/weapons/WeaponType.h"

#include "Audio/SoundTools.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Tarvisk/vehicle/weapons/WeaponSettings.h"

using weapon_settings::kAnySign;
using weapon_settings::kNotNegative;

namespace {
// Both directions of the file walk the same list of keys.
struct KeyReader {
    Settings& settings;
    const std::string& file;
    void f(const char* key, float& value, weapon_settings::Sign sign = kAnySign) {
        weapon_settings::readFloat(settings, file, key, value, sign);
    }
    void i(const char* key, int32_t& value, weapon_settings::Sign sign = kAnySign) {
        // The checked reader takes an int reference, so the value passes through a local; on
        // refusal the local still holds the old number and the assignment changes nothing.
        int read = value;
        weapon_settings::readInt(settings, file, key, read, sign);
        value = read;
    }
    // Booleans and strings go straight to the settings, without the range checks and error lines
    // the numbers get.
    void b(const char* key, bool& value) { settings.get(key, value); }
    void s(const char* key, std::string& value) { settings.get(key, value); }
    void colour(const char* prefix, const char* const names[4], float (&value)[4]) {
        // Builds one key per channel, such as "TrailCol1" plus "Red" for "TrailCol1Red". The
        // temporary string lives until the call returns, so the pointer stays valid inside f.
        for (int c = 0; c < 4; ++c) f((std::string(prefix) + names[c]).c_str(), value[c]);
    }
};
// Mirrors the reader's method signatures, including the sign it ignores, so the visitor templates
// compile with either. Sign rules therefore apply on reading and not on writing.
struct KeyWriter {
    Settings& settings;
    void f(const char* key, float& value, weapon_settings::Sign = kAnySign) { settings.set(key, value); }
    void i(const char* key, int32_t& value, weapon_settings::Sign = kAnySign) {
        settings.set(key, static_cast<int>(value));
    }
    void b(const char* key, bool& value) { settings.set(key, value); }
    void s(const char* key, std::string& value) { settings.set(key, value); }
    void colour(const char* prefix, const char* const names[4], float (&value)[4]) {
        for (int c = 0; c < 4; ++c) f((std::string(prefix) + names[c]).c_str(), value[c]);
    }
};

const char* const kColourNames[4] = {"Red", "Green", "Blue", "Alpha"};

// The keys with no rule of their own; "Name", "WeaponID", the reset time and the air-strike grid are read apart.
template <class Visitor>
void visitPlainKeys(WeaponType& t, Visitor& v) {
    // A line added in this list is both read and written. The key text is the file format:
    // renaming it makes existing files fall back to the value already held.
    v.f("FireInterval(seconds)", t.fire_interval_, kNotNegative);
    v.b("IsAutomatic", t.is_automatic_);
    v.b("AllowWindshieldHit", t.allow_windshield_hit_);
    v.b("IsInstantHit", t.is_instant_hit_);
    v.s("SoundPath", t.sound_path_);
    v.s("SoundBulletFire", t.sound_bullet_fire_);
    v.s("SoundBulletFireAI", t.sound_bullet_fire_ai_);
    v.s("SoundCustomProperty", t.sound_custom_property_);
    v.s("SoundBulletFly", t.sound_bullet_fly_);
    v.s("SoundBulletHit", t.sound_bullet_hit_);
    v.s("SoundBulletHitLoop", t.sound_bullet_hit_loop_);
    v.s("SoundBulletHitLoopAI", t.sound_bullet_hit_loop_ai_);
    v.i("SoundBulletHitLoopMaxImpacts", t.sound_bullet_hit_loop_max_impacts_, kNotNegative);
    v.f("SoundBulletHitLoopParamValue", t.sound_bullet_hit_loop_param_value_);
    v.b("SoundUseOnLifetimeOver", t.sound_use_on_lifetime_over_);
    v.s("SoundOverheat", t.sound_overheat_);
    v.s("SoundGroupNameWeaponTransform", t.sound_group_name_weapon_transform_);
    v.s("SoundEventNameWeaponTransform", t.sound_event_name_weapon_transform_);
    v.s("SoundGroupNameWeaponTransformAI", t.sound_group_name_weapon_transform_ai_);
    v.s("SoundEventNameWeaponTransformAI", t.sound_event_name_weapon_transform_ai_);
    v.s("SoundWeaponReload", t.sound_weapon_reload_);
    v.s("SoundWeaponReloadAI", t.sound_weapon_reload_ai_);
    v.s("SoundGroupNameOutOfAmmunition", t.sound_group_name_out_of_ammunition_);
    v.s("SoundEventNameOutOfAmmunition", t.sound_event_name_out_of_ammunition_);
    v.s("SoundEventNameOutOfAmmunitionAI", t.sound_event_name_out_of_ammunition_ai_);
    v.b("UseSoundFirePerBullet", t.use_sound_fire_per_bullet_);
    v.b("UseDopplerEffectForFlyEvent", t.use_doppler_effect_for_fly_event_);
    v.f("OverheatPerShot", t.overheat_per_shot_);
    v.f("OverheatCooldownPerSecond", t.overheat_cooldown_per_second_);
    v.f("Scattering", t.scattering_, kNotNegative);
    v.b("OverheatFullBlock", t.overheat_full_block_);
    v.b("AirstrikeEnable", t.airstrike_enable_);
    v.f("AirstrikeMatrixSpread", t.airstrike_matrix_spread_);
    v.f("AirstrikeMatrixRandom", t.airstrike_matrix_random_, kNotNegative);
    v.f("AirstrikeOffsetX", t.airstrike_offset_x_);
    v.f("AirstrikeOffsetY", t.airstrike_offset_y_);
    v.f("AirstrikeOffsetZ", t.airstrike_offset_z_);
    v.b("CanRaycastCollapsibles", t.can_raycast_collapsibles_);
    v.f("RaycastCollapsibleMaxDist", t.raycast_collapsible_max_dist_);
    v.b("DebugRaycast", t.debug_raycast_);
}

template <class Visitor>
void visitParticleKeys(WeaponType& t, Visitor& v) {
    // As in the plain list, key and field are paired here once for both directions. The
    // not-negative marks cover counts, lifetimes and the directional radius; the other numbers may
    // take either sign.
    MuzzleFlashParams& m = t.muzzle_flash_params_;
    v.b("MuzzleFlashEnabled", m.enabled);
    v.f("MuzzleFlashDirectionalRadius", m.directional_radius, kNotNegative);
    v.f("MuzzleFlashDirectionalLength", m.directional_length);
    v.f("MuzzleFlashColorRed", m.red);
    v.f("MuzzleFlashColorGreen", m.green);
    v.f("MuzzleFlashColorBlue", m.blue);
    v.f("MuzzleFlashColorAlpha", m.alpha);
    v.i("MuzzleFlashLifetimeMax", m.lifetime_max, kNotNegative);
    v.i("MuzzleFlashRadialCount", m.radial_count, kNotNegative);
    v.f("MuzzleFlashRadialLength", m.radial_length);
    v.f("MuzzleFlashRadialWidth", m.radial_width);
    v.f("MuzzleFlashRandom", m.random);
    v.f("MuzzleFlashForwardBias", m.forward_bias);
    v.f("MuzzleFlashSmokeSizeStart", m.smoke_size_start);
    v.f("MuzzleFlashSmokeSizeEnd", m.smoke_size_end);
    v.i("MuzzleFlashSmokeLife", m.smoke_life, kNotNegative);
    v.f("MuzzleFlashSmokeRandom", m.smoke_random);
    v.colour("MuzzleFlashSmokeColor1", kColourNames, m.smoke_colour1);
    v.colour("MuzzleFlashSmokeColor2", kColourNames, m.smoke_colour2);
    v.i("MuzzleFlashSmokeCount", m.smoke_count, kNotNegative);
    v.f("MuzzleFlashSmokeOffset", m.smoke_offset);
    v.f("MuzzleFlashGlow", m.glow);

    // The minimum and maximum lives are each checked for sign on their own, with no comparison
    // between the two.
    BulletTrailParams& r = t.bullet_trail_params_;
    v.b("TrailEnabled", r.enabled);
    v.i("TrailLifeMin", r.life_min, kNotNegative);
    v.i("TrailLifeMax", r.life_max, kNotNegative);
    v.colour("TrailCol1", kColourNames, r.colour1);
    v.colour("TrailCol2", kColourNames, r.colour2);
    v.colour("TrailCol3", kColourNames, r.colour3);
    v.colour("TrailCol4", kColourNames, r.colour4);
    v.f("TrailColor2Time", r.colour2_time);
    v.f("TrailColor3Time", r.colour3_time);
    v.f("TrailSizeStartMin", r.size_start_min);
    v.f("TrailSizeStartMax", r.size_start_max);
    v.f("TrailSizeEndMin", r.size_end_min);
    v.f("TrailSizeEndMax", r.size_end_max);
    v.f("TrailDistanceFactor", r.distance_factor);
    v.f("TrailHeadRotation", r.head_rotation);
    v.f("TrailSineUpDownAmp", r.sine_up_down_amp);
    v.f("TrailSineLeftRightAmp", r.sine_left_right_amp);
    v.f("TrailRandomPos", r.random_pos);
    v.f("TrailRandomVel", r.random_vel);
    v.f("TrailSineSpeed", r.sine_speed);
    v.f("TrailGlowSize", r.glow_size);
    v.f("TrailGlowAlpha", r.glow_alpha);
    v.f("TrailGlow", r.glow);
    v.f("TrailDirectionalWidth", r.directional_width);
    v.i("TrailParticleOrientation", r.particle_orientation);
    v.f("TrailFlameSizeX", r.flame_size_x);
    v.f("TrailFlameDistance", r.flame_distance);
    v.f("TrailFlameTextureFrame", r.flame_texture_frame);
    v.f("TrailFlameSizeY", r.flame_size_y);
    v.i("TrailTextureFrame", r.texture_frame);
}

// One row per id. The type links lead from one group of three ids to another, and the class links
// step round inside a group.
struct WeaponIdRow {
    int cls;
    unsigned ammo;
    unsigned unlockable;
    int next_type;
    int previous_type;
    int next_in_class;
    int previous_in_class;
};
// Rows for -1 to 9; every other value takes the last row.
const WeaponIdRow kWeaponIdRows[] = {
    {-1, 11, 40, 0, 0, 0, 0}, {0, 8, 0, 3, 6, 1, 2},  {1, 2, 1, 3, 6, 2, 0},      {2, 3, 2, 3, 6, 0, 1},
    {0, 10, 20, 9, 0, 4, 5},  {1, 4, 21, 9, 0, 5, 3}, {2, 5, 22, 9, 0, 3, 4},     {0, 9, 10, 0, 9, 7, 8},
    {1, 0, 11, 0, 9, 8, 6},   {2, 1, 12, 0, 9, 6, 7}, {-1, 11, 40, 6, 3, -1, -1}, {-1, 11, 40, 0, 0, -1, -1},
};
// Ids start at -1, so the row index is the id plus one: -1 uses row 0 and 9 uses row 10. The last
// row catches everything else, which lets callers pass an arbitrary id without reading past the
// table.
const WeaponIdRow& rowOf(WeaponID id) {
    const int v = static_cast<int>(id);
    if (v < -1 || v > 9) return kWeaponIdRows[11];
    return kWeaponIdRows[v + 1];
}
}  // namespace

WeaponType::WeaponType() {
    // These strings are the spellings that the name lookups below accept and return.
    weapon_types_ = {{wID_INVALID, "wID_INVALID"},
                     {wID_GATLING_T1, "wID_GATLING_T1"},
                     {wID_GATLING_T2, "wID_GATLING_T2"},
                     {wID_GATLING_T3, "wID_GATLING_T3"},
                     {wID_ROCKET_LAUNCHER_T1, "wID_ROCKET_LAUNCHER_T1"},
                     {wID_ROCKET_LAUNCHER_T2, "wID_ROCKET_LAUNCHER_T2"},
                     {wID_ROCKET_LAUNCHER_T3, "wID_ROCKET_LAUNCHER_T3"},
                     {wID_SNIPER_T1, "wID_SNIPER_T1"},
                     {wID_SNIPER_T2, "wID_SNIPER_T2"},
                     {wID_SNIPER_T3, "wID_SNIPER_T3"}};
    makeOwnParticleSystems();
}

// Gives the type muzzle flash and trail systems of its own. A system that cannot be created leaves
// a null pointer, so users have to test before use, as frameMove does.
void WeaponType::makeOwnParticleSystems() {
    muzzle_flashes_ = std::make_shared<WeaponParticleSystem>();
    if (!muzzle_flashes_->createMuzzleFlashParticleSystem()) muzzle_flashes_.reset();
    trails_ = std::make_shared<WeaponParticleSystem>();
    if (!trails_->createTrailParticleSystem()) trails_.reset();
}

// Copying shares the particle systems through their shared pointers; a copy that needs separate
// flashes and trails has to call makeOwnParticleSystems.
WeaponType::WeaponType(const WeaponType& other) = default;
WeaponType& WeaponType::operator=(const WeaponType& other) = default;
WeaponType::~WeaponType() = default;

// Reads in a fixed order because later steps use earlier results. Most absent keys keep the value
// the type already holds, so reading into a used type layers the file over it.
void WeaponType::ReadSettings(Settings& settings) {
    // The name appears in error lines, so a type without a file still gets a readable source.
    const std::string source = file_name_.empty() ? std::string("(in memory)") : file_name_;
    KeyReader reader{settings, source};
    if (!settings.get("Name", name_)) {
        // An empty or garbled file still makes a weapon, of every default: that is worth a line.
        LOG_ERROR(Log::LOADING, "weapon file \"" + source + "\" names no weapon (no \"Name\"); it is \"" + name_ +
                                    "\" with the defaults of every key it lacks");
    }
    visitPlainKeys(*this, reader);
    // A file without these keys resets them, whatever the type held before.
    float resetTime = 100.0f;
    weapon_settings::readFloat(settings, source, "SoundBulletHitLoopResetTime", resetTime, kNotNegative);
    sound_bullet_hit_loop_reset_time_ = resetTime;
    // An absent id turns into -1, which initSound treats as a weapon without sound definitions.
    int id = -1;
    settings.get("WeaponID", id);
    weapon_id_ = static_cast<WeaponID>(id);
    // This has to follow the plain keys, which fill sound_path_. A later save writes the filled-in
    // group, so the key then appears in the file even if it was missing before.
    if (sound_group_name_out_of_ammunition_.empty()) sound_group_name_out_of_ammunition_ = sound_path_;

    // A grid past 16 by 16 would fire hundreds of bullets a shot; such a file keeps the default grid.
    int depth = airstrike_matrix_depth_, width = airstrike_matrix_width_;
    settings.get("AirstrikeMatrixDepth", depth);
    settings.get("AirstrikeMatrixWidth", width);
    if (depth < 0 || width < 0 || depth > kMaxAirstrikeMatrixSide || width > kMaxAirstrikeMatrixSide) {
        LOG_ERROR(Log::LOADING, "weapon file \"" + source + "\": the air-strike grid " + std::to_string(depth) + " x " +
                                    std::to_string(width) + " lies outside 0 to 16 per side; the default " +
                                    std::to_string(airstrike_matrix_depth_) + " x " +
                                    std::to_string(airstrike_matrix_width_) + " is kept");
    } else {
        airstrike_matrix_depth_ = depth;
        airstrike_matrix_width_ = width;
    }

    bullet_.setSourceName(source);
    bullet_.ReadSettings(settings);
    bullet_particle_params_.readSettings(settings);
    visitParticleKeys(*this, reader);
    // Last, because it builds the bullet system from the enabled flag and effect number just read.
    initParticles();
}

// Writes the same keys ReadSettings takes; those outside the shared lists are set by hand here, so
// a new special key needs a line in both methods.
void WeaponType::WriteSettings(Settings& settings) {
    KeyWriter writer{settings};
    settings.set("Name", name_);
    visitPlainKeys(*this, writer);
    settings.set("SoundBulletHitLoopResetTime", static_cast<float>(sound_bullet_hit_loop_reset_time_));
    settings.set("WeaponID", static_cast<int>(weapon_id_));
    settings.set("AirstrikeMatrixDepth", static_cast<int>(airstrike_matrix_depth_));
    settings.set("AirstrikeMatrixWidth", static_cast<int>(airstrike_matrix_width_));
    bullet_.WriteSettings(settings);
    bullet_particle_params_.writeSettings(settings);
    visitParticleKeys(*this, writer);
}

// Looks up the FMOD event definitions for this type's sounds. It does nothing when the sound tools
// do not exist or the weapon id is invalid, and it holds the sound lock until it returns.
void WeaponType::initSound() {
    if (!sound::SoundTools::hasInstance()) return;
    sound::SoundToolsLockScope lock;
    if (weapon_id_ == wID_INVALID) return;
    sound::SoundTools& tools = sound::SoundTools::instance();
    // The members are references, so the lookup fills this type's own definitions directly and no
    // strings are copied.
    struct Definition {
        sound::FMOD_EventDefinition& def;
        const std::string& group;
        const std::string& event;
    };
    const Definition definitions[] = {
        {sound_fire_, sound_path_, sound_bullet_fire_},
        {sound_fire_ai_, sound_path_, sound_bullet_fire_ai_},
        {sound_hit_, sound_path_, sound_bullet_hit_},
        {sound_hit_loop_, sound_path_, sound_bullet_hit_loop_},
        {sound_hit_loop_ai_, sound_path_, sound_bullet_hit_loop_ai_},
        {sound_fly_, sound_path_, sound_bullet_fly_},
        {sound_weapon_transform_, sound_group_name_weapon_transform_, sound_event_name_weapon_transform_},
        {sound_weapon_transform_ai_, sound_group_name_weapon_transform_ai_, sound_event_name_weapon_transform_ai_},
        {sound_out_of_ammunition_, sound_group_name_out_of_ammunition_, sound_event_name_out_of_ammunition_},
        {sound_out_of_ammunition_ai_, sound_group_name_out_of_ammunition_, sound_event_name_out_of_ammunition_ai_},
        {sound_reload_, sound_path_, sound_weapon_reload_},
        {sound_reload_ai_, sound_path_, sound_weapon_reload_ai_},
    };
    // Both out-of-ammunition rows use the same group, while the weapon transform rows have one
    // group for the player and another for AI.
    for (const Definition& d : definitions)
        tools.getFMODEventDefinition(d.def, d.group, d.event, true, file_name_, sound_custom_property_, 0);
}

void WeaponType::initParticles() {
    // Dropping the old system first means that a type read again with particles disabled does not
    // keep its earlier ones.
    bullet_particles_.reset();
    if (!bullet_particle_params_.enabled) return;
    // Effects 7 and 9 draw from one image only.
    if (bullet_particle_params_.effect == 7 || bullet_particle_params_.effect == 9)
        bullet_particle_params_.image_frame = 0;
    bullet_particles_ = std::make_shared<WeaponParticleSystem>();
    if (!bullet_particles_->createBulletParticleSystem(bullet_particle_params_.effect,
                                                       WeaponParticleSystem::kBulletCapacity))
        bullet_particles_.reset();
}

void WeaponType::frameMove() {
    // A null entry stands for a system that is disabled or could not be created, and is skipped.
    for (WeaponParticleSystem* system : {bullet_particles_.get(), muzzle_flashes_.get(), trails_.get()})
        if (system) system->frameMoveWeaponParticles();
}

// Scans the map for an exact, case-sensitive match; an unknown name gives wID_INVALID.
WeaponID WeaponType::getWeaponIDFromName(const std::string& name) const {
    for (const auto& [id, entry] : weapon_types_)
        if (entry == name) return id;
    return wID_INVALID;
}

std::string WeaponType::getWeaponNameFromID(WeaponID id) const {
    auto it = weapon_types_.find(id);
    // An unknown id gets the same text as the invalid one, so turning it back into an id yields
    // wID_INVALID.
    return it == weapon_types_.end() ? std::string("wID_INVALID") : it->second;
}

int WeaponType::getWeaponClassFromID(WeaponID id) { return rowOf(id).cls; }
unsigned WeaponType::getAmmoIdForWeaponId(WeaponID id) { return rowOf(id).ammo; }
unsigned WeaponType::getUnlockableWeaponTypeForWeaponId(WeaponID id) { return rowOf(id).unlockable; }
// Following the next links from 0 gives 3, 9, 6 and then 0 again; the previous links run the same
// ring backwards. Ids 1 and 2 lead to 3 as well, so a type change lands on the first id of the
// next group.
WeaponID WeaponType::getNextWeaponType(WeaponID id) { return static_cast<WeaponID>(rowOf(id).next_type); }
WeaponID WeaponType::getPreviousWeaponType(WeaponID id) { return static_cast<WeaponID>(rowOf(id).previous_type); }
// Steps inside one group of three, as in 3, 4, 5 and back to 3. From -1 it leads to 0, while 9 and
// out-of-range ids give -1.
WeaponID WeaponType::getNextWeaponIdInWeaponClass(WeaponID id) {
    return static_cast<WeaponID>(rowOf(id).next_in_class);
}
WeaponID WeaponType::getPreviousWeaponIdInWeaponClass(WeaponID id) {
    return static_cast<WeaponID>(rowOf(id).previous_in_class);
}

WeaponID WeaponType::getWeaponIDFromUnlockableWeaponType(unsigned type) {
    // The loop covers 0 to 8 because the rows for -1 and 9 share the value 40; asking for 40
    // therefore gives wID_INVALID, and 21 gives id 4.
    for (int v = 0; v <= 8; ++v)
        if (kWeaponIdRows[v + 1].unlockable == type) return static_cast<WeaponID>(v);
    return wID_INVALID;
}

WeaponID WeaponType::getWeaponIdForWeaponTypeAndClass(WeaponID id, int weaponClass) {
    // The walk starts at the next id and may come back to the first: id 0 with class 2 goes
    // through 1 to 2, and id 5 with class 2 goes through 3 and 4 back to 5.
    WeaponID a = getNextWeaponIdInWeaponClass(id);
    // The limit of ten steps ends the loop for a class no member has; the id reached at that point
    // is returned.
    for (int step = 0; step < 10 && getWeaponClassFromID(a) != weaponClass; ++step) a = getNextWeaponIdInWeaponClass(a);
    return a;
}

bool WeaponType::areWeaponIDsFromSameWeaponType(WeaponID a, WeaponID b) {
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    // Tests the groups 0 to 2, 3 to 5 and 6 to 8 with one comparison each: unsigned subtraction
    // wraps, so an id below first becomes huge and fails. Ids 4 and 5 match, 2 and 3 do not, and
    // -1 does not match even itself.
    for (uint32_t first : {0u, 3u, 6u})
        if (ua - first <= 2u && ub - first <= 2u) return true;
    return false;
}
