/*
 * Loads weapon types from files, builds live weapons from them, recycles bullets and finds targets
 * for homing and hit tests. A path is first reduced to its media-relative form, which keys the
 * type cache; a miss reads the file, and the resulting type feeds the weapon instance that joins
 * the live list. Bullets are pooled by weapon name, while shootables sit in an indexed list whose
 * positions serve as ids. The frame step first resets the shared impact values, then moves the
 * weapons, then the types with their particle systems.
 */
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Scene/EntityFactory.h"
#include "Scene/EventModule.h"
#include "Korvane/components/Shootable.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"
#include "Tarvisk/vehicle/weapons/WeaponSettings.h"

ENTITY_FACTORY_REGISTER(WeaponManager)

WeaponManager* WeaponManager::instance_ = nullptr;

namespace {
constexpr int kWeaponManagerRenderStage = 6;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kNoTargetDistance = 1000.0f;

// The weapon file's path below "media:/", so that equal files give equal keys.
std::string relativeToMedia(const std::string& path) {
    // Without a running IO engine the prefix is cut by hand, so "media:/guns/a.cfg" becomes
    // "guns/a.cfg"; a path without the prefix passes through unchanged.
    IOEngine* io = IOEngine::getInstance();
    if (io) return io->getFilePathRelativToPrefix(path, IO_MEDIA_PREFIX);
    return path.compare(0, IO_MEDIA_PREFIX.size(), IO_MEDIA_PREFIX) == 0 ? path.substr(IO_MEDIA_PREFIX.size()) : path;
}

// The distance approximation the homing code has always used: a reciprocal square root and its reciprocal, one
// Newton step each.
float approximateDistance(float squared) {
    uint32_t bits;
    std::memcpy(&bits, &squared, 4);
    // Halving the bits halves the exponent, which gives a first guess at 1/sqrt(squared). For 4
    // the guess is about 0.483, the Newton step makes it 0.4992, and the reciprocal below ends
    // near 2.003 instead of 2. Zero comes out as a tiny positive number, with no division
    // involved.
    uint32_t yb = 0x5F3759DFu - (bits >> 1);
    float y;
    std::memcpy(&y, &yb, 4);
    y = y * (1.5f - 0.5f * squared * y * y);
    uint32_t ybits;
    std::memcpy(&ybits, &y, 4);
    uint32_t rb = 0x7F000000u - ybits;
    float r;
    std::memcpy(&r, &rb, 4);
    return r * (2.0f - y * r);
}
}  // namespace

WeaponManager::WeaponManager(const ClockHost& clock) : clock_(clock) {
    SetRenderStage(kWeaponManagerRenderStage);
    instance_ = this;
    AssetWeaponManager::setInstance(this);
    // Asset scenes name their weapon nodes by type; the module knows the type from here on.
    if (EventModule* events = EventModule::getInstance()) {
        // The module keeps the prototype when it accepts the registration; on refusal it still
        // belongs to this constructor and is deleted here.
        auto* prototype = new FxEvent();
        if (!events->registerNodeType(prototype)) delete prototype;
    }
}

WeaponManager::~WeaponManager() {
    weapon_types_by_name_.clear();
    weapon_type_cache_.clear();
    weapons_.clear();
    // The weapons go while instance_ still points here, so code run by their destruction can still
    // find the manager. Both singletons are cleared only if they still name this object, because a
    // manager created later has already replaced them.
    if (instance_ == this) instance_ = nullptr;
    if (AssetWeaponManager::getInstance() == this) AssetWeaponManager::setInstance(nullptr);
    bullet_pool_.clear();
    shootables_.clear();
}

// Returns a borrowed pointer: the cache and the by-name list hold the references. A failed load is
// not cached, so the next request tries the file again.
WeaponType* WeaponManager::loadWeaponType(const std::string& path) {
    const std::string key = relativeToMedia(path);
    auto cached = weapon_type_cache_.find(key);
    if (cached != weapon_type_cache_.end()) return cached->second.get();
    // Checking after the cache lookup is enough, since a key enters the cache only after passing
    // this test.
    if (!weapon_settings::isContainedName(key)) {
        LOG_ERROR(Log::LOADING, "the weapon file \"" + path + "\" leaves the media storage and is not loaded");
        return nullptr;
    }
    Settings settings;
    if (!settings.load(IO_MEDIA_PREFIX + key)) {
        LOG_ERROR(Log::LOADING, "the weapon file \"" + IO_MEDIA_PREFIX + key + "\" cannot be loaded");
        return nullptr;
    }
    WeaponType* type = loadWeaponType(settings, IO_MEDIA_PREFIX + key);
    // Sound definitions are built from the id, paths and event names in the file, so this has to
    // follow the settings read.
    type->initSound();
    weapon_type_cache_[key] = ref_ptr<WeaponType>(type);
    return type;
}

WeaponType* WeaponManager::loadWeaponType(Settings& settings, const std::string& fileName) {
    ref_ptr<WeaponType> type(new WeaponType());
    type->file_name_ = fileName;
    type->ReadSettings(settings);
    // This reference keeps the type alive after the local ref_ptr ends, which makes the returned
    // raw pointer valid. The entry is a list because several files may carry the same weapon name.
    weapon_types_by_name_[type->name_].push_back(type);
    return type.get();
}

// Writes the type's current values but leaves the cache alone, so a type saved under a new path is
// read from its file when that path is first loaded.
bool WeaponManager::saveWeaponType(WeaponType* type, const std::string& path) {
    if (!type) return false;
    // Only below the media root: a name from a tool or a file may not write elsewhere.
    const std::string relative =
        path.compare(0, IO_MEDIA_PREFIX.size(), IO_MEDIA_PREFIX) == 0 ? path.substr(IO_MEDIA_PREFIX.size()) : path;
    if (relative.empty() || !weapon_settings::isContainedName(relative)) {
        LOG_ERROR(Log::LOADING, "a weapon type is saved only below the media root; \"" + path + "\" is refused");
        return false;
    }
    Settings settings;
    type->WriteSettings(settings);
    IOEngine* io = IOEngine::getInstance();
    const std::string native = io ? io->getNativeFilePath(IO_MEDIA_PREFIX + relative, false) : std::string();
    if (native.empty()) {
        LOG_ERROR(Log::LOADING, "the weapon file \"" + path + "\" has no native path");
        return false;
    }
    return settings.save(native);
}

ref_ptr<WeaponInstance> WeaponManager::createWeapon(const std::string& path) {
    // The cache is keyed by media-relative path, so a path with the prefix misses here and is
    // matched inside loadWeaponType instead.
    auto cached = weapon_type_cache_.find(path);
    ref_ptr<WeaponType> type = cached != weapon_type_cache_.end() ? cached->second : ref_ptr<WeaponType>();
    if (!type) type = ref_ptr<WeaponType>(loadWeaponType(path));
    if (!type) return ref_ptr<WeaponInstance>();
    return createWeapon(type);
}

ref_ptr<WeaponInstance> WeaponManager::createNewWeapon(const std::string& name) {
    ref_ptr<WeaponType> type(new WeaponType());
    type->name_ = name;
    // A type made this way has no file and stays out of the path cache; the by-name list is what
    // brings it into the frame step.
    weapon_types_by_name_[name].push_back(type);
    return createWeapon(type);
}

ref_ptr<WeaponInstance> WeaponManager::createWeapon(ref_ptr<WeaponType> type) {
    ref_ptr<WeaponInstance> weapon(new WeaponInstance(type, this));
    weapon->initSound();
    // The list holds its own reference, so a weapon keeps moving and rendering after the caller
    // drops its handle, until releaseWeapon or clearWeapons.
    weapons_.push_back(weapon);
    return weapon;
}

ref_ptr<AssetWeapon> WeaponManager::createAssetWeapon(const std::string& name) {
    ref_ptr<WeaponInstance> weapon = createWeapon(name);
    return ref_ptr<AssetWeapon>(weapon.get());
}

bool WeaponManager::releaseWeapon(ref_ptr<WeaponInstance> weapon) {
    auto it = std::find(weapons_.begin(), weapons_.end(), weapon);
    if (it == weapons_.end()) return false;
    weapons_.erase(it);
    return true;
}

void WeaponManager::clearWeaponTypes() {
    // Both maps have to go together: the cache alone would leave the old types being moved, the
    // by-name list alone would leave old types being served.
    weapon_type_cache_.clear();
    weapon_types_by_name_.clear();
}

// Takes the most recently returned idle bullet of this weapon name, or makes a new one when none
// is idle.
ref_ptr<Bullet> WeaponManager::aquireBullet(Shooter* shooter, WeaponType* type, WeaponInstance* instance) {
    auto pool = bullet_pool_.find(type->name_);
    if (pool != bullet_pool_.end() && !pool->second.empty()) {
        ref_ptr<Bullet> bullet = pool->second.back();
        pool->second.pop_back();
        bullet->reset(instance, shooter);
        return bullet;
    }
    // Counts bullets made because the pool ran dry; those built ahead by ensureBulletsInPool are
    // not included.
    ++bullets_created_;
    return ref_ptr<Bullet>(new Bullet(shooter, type, instance, clock_));
}

void WeaponManager::releaseBullet(ref_ptr<Bullet> bullet) {
    if (!bullet) return;
    const std::string name = bullet->getWeaponTypeName();
    // Deactivation comes before pooling, so idle bullets wait in the same state as the ones
    // ensureBulletsInPool creates.
    bullet->deactivate();
    bullet_pool_[name].push_back(bullet);
}

void WeaponManager::ensureBulletsInPool(unsigned count, Shooter* shooter, WeaponType* type, WeaponInstance* instance) {
    std::vector<ref_ptr<Bullet>>& pool = bullet_pool_[type->name_];
    // Tops the pool up to count idle bullets: with 3 waiting and a count of 5 it makes 2, and with
    // 5 or more it makes none.
    while (pool.size() < count) {
        ref_ptr<Bullet> bullet(new Bullet(shooter, type, instance, clock_));
        bullet->deactivate();
        pool.push_back(bullet);
    }
}

size_t WeaponManager::getPoolSize(const std::string& weaponName) const {
    auto pool = bullet_pool_.find(weaponName);
    return pool == bullet_pool_.end() ? 0u : pool->second.size();
}

// The id is the position in the list, and registering the same shootable twice returns its first
// id. The pointers are not owned, so a shootable has to be released before it is destroyed.
int WeaponManager::registerHomingShootable(Shootable* shootable) {
    auto it = std::find(shootables_.begin(), shootables_.end(), shootable);
    if (it != shootables_.end()) return static_cast<int>(it - shootables_.begin());
    shootables_.push_back(shootable);
    return static_cast<int>(shootables_.size()) - 1;
}

bool WeaponManager::releaseHomingShootable(Shootable* shootable) {
    bool released = false;
    for (Shootable*& entry : shootables_) {
        if (shootable && entry == shootable) {
            // The slot is emptied, not erased, because erasing would shift the ids of all later
            // shootables.
            entry = nullptr;
            released = true;
        }
    }
    return released;
}

bool WeaponManager::isRegistered(Shootable* shootable) const {
    return shootable && std::find(shootables_.begin(), shootables_.end(), shootable) != shootables_.end();
}

Shootable* WeaponManager::getShootable(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= shootables_.size()) return nullptr;
    return shootables_[static_cast<size_t>(id)];
}

bool WeaponManager::getShootablePosition(int id, Point3D& out) const {
    Shootable* shootable = getShootable(id);
    if (!shootable) return false;
    out = shootable->getShootablePose().getTrans();
    return true;
}

// Picks the living shootable with the smallest angle to the direction, in degrees and strictly
// below maxAngle. If none qualifies, id is -1, toTarget is the direction as passed in and distance
// is 1000.
bool WeaponManager::getHomingShootableID(Point3D origin, Point3D direction, float maxAngle, int& id, float& factor,
                                         float& third, Point3D& toTarget, float& distance) const {
    id = -1;
    factor = 0.0f;
    third = 0.0f;
    toTarget = direction;
    distance = kNoTargetDistance;
    direction.normalize();
    float best = maxAngle;
    for (size_t i = 0; i < shootables_.size(); ++i) {
        Shootable* shootable = shootables_[i];
        if (!shootable || !(shootable->getHealth() > 0.0f)) continue;
        Point3D v = shootable->getShootablePose().getTrans() - origin;
        const float d = v.mag();
        v.normalize();
        const float c = v.dot(direction);
        // Rounding can push the dot product of unit vectors just past 1 or -1, where acos would
        // give NaN, so the ends are handled directly.
        const float angle = c >= 1.0f ? 0.0f : (c <= -1.0f ? 180.0f : std::acos(c) * kDegreesPerRadian);
        if (best > angle) {
            best = angle;
            id = static_cast<int>(i);
            // Aim quality from 0 at the edge to 1 dead ahead: 5 degrees off with a maxAngle of 20
            // gives 0.75. A maxAngle of 0 never gets here, so it never divides.
            factor = 1.0f - angle / maxAngle;
            toTarget = v;
            distance = d;
        }
    }
    return id >= 0;
}

// Finds the nearest shootable strictly within radius; health is not considered here, unlike in the
// homing search. The factor falls from about 1 at the centre to 0 at the rim, so a distance of 2
// in a radius of 8 gives 0.75.
bool WeaponManager::getHitboxShootableID(const Point3D& position, float radius, int& id, float& factor) const {
    id = -1;
    factor = 0.0f;
    float best = radius;
    for (size_t i = 0; i < shootables_.size(); ++i) {
        Shootable* shootable = shootables_[i];
        if (!shootable) continue;
        const float distance = approximateDistance(position.dist2(shootable->getShootablePose().getTrans()));
        if (best > distance) {
            best = distance;
            id = static_cast<int>(i);
            factor = 1.0f - distance / radius;
        }
    }
    return id >= 0;
}

void WeaponManager::resetImpactValues() {
    bullet_impact_reset_time_ = 100.0;
    max_bullet_impacts_per_time_ = 10;
    bullet_impact_param_value_ = 0.9f;
}

void WeaponManager::FrameMove(const FrameContext& frame) { frameMove(frame.time_step_ms); }

void WeaponManager::frameMove(float milliseconds) {
    // Resetting before the weapons move means that whatever a step changes in these values lasts
    // until the next step at most.
    resetImpactValues();
    // Copies: a weapon's frame may create or release weapons.
    for (ref_ptr<WeaponInstance> weapon : std::list<ref_ptr<WeaponInstance>>(weapons_)) weapon->frameMove(milliseconds);
    // Types move after the weapons, so a type loaded during a weapon's frame already takes part in
    // this pass.
    for (auto& [name, types] : weapon_types_by_name_) {
        (void)name;
        for (ref_ptr<WeaponType> type : std::vector<ref_ptr<WeaponType>>(types)) type->frameMove();
    }
}

void WeaponManager::Render() {
    for (ref_ptr<WeaponInstance> weapon : std::list<ref_ptr<WeaponInstance>>(weapons_)) weapon->render();
}
