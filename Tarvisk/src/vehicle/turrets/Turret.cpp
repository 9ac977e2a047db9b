/*
 * Aims, fires and switches the weapons of a turret whose head and gun are assets attached below
 * one base asset. Callers aim through setShootingDirection or the angle setters and shoot with
 * pullFireTrigger and releaseFireTrigger; update then lets a smoothed aim coast, ends fire that
 * can't go on and refreshes poses, sounds and the physics actor. Weapons are built late, by
 * initWeaponAssets from the names given to setWeaponECFGs, and switchToWeaponIndex picks among
 * them. The firing code shares current_weapon_, which falls back to a placeholder and so is read
 * there without a null test.
 */
#include "Tarvisk/vehicle/turrets/Turret.h"

#include <algorithm>
#include <cmath>

#include "Asset/AssetInstance.h"
#include "Asset/AttachedComponents.h"
#include "Asset/AttachedEventNode.h"
#include "Scene/AbstractEventNode.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTurretPi = 3.1415927f;
constexpr float kAngleEpsilon = 0.0001f;
constexpr float kCoastStep = 0.0001f;         // a smoothed step above this keeps moving after its input stopped
constexpr double kSmoothingRetention = 0.98;  // kept per 30 ms
constexpr float kTurretPerThirtyMs = 0.033333335f;
// Longer frames count as 320 ms in the smoothing, so the retained share doesn't fall below
// 0.98^(320/30), about 0.81.
constexpr float kMaxSmoothingFrameMs = 320.0f;
constexpr int kTurretHomingGuidance = 2;
const Point3D kOwnTeamColor(0.0f, 0.752941f, 0.0f);
const Point3D kOtherTeamColor(1.0f, 0.0f, 0.0f);

// The angle between two vectors as the aiming maths takes it: 0 for a
// degenerate pair, the ends of the cosine clamped.
float angleBetween(const Point3D& a, const Point3D& b) {
    const float lengths = a.mag() * b.mag();
    // The test is on the product of both lengths, which also keeps the division below away from
    // zero.
    if (lengths < kAngleEpsilon) return 0.0f;
    const float c = a.dot(b) / lengths;
    // Rounding can push the cosine of two parallel vectors slightly past 1, where acos would
    // return NaN, so both ends are answered directly.
    if (c >= 1.0f) return 0.0f;
    if (c <= -1.0f) return kTurretPi;
    return std::acos(c);
}

// The type name is compared before the cast because the cast itself checks nothing. A node that
// passes also holds a valid weapon instance, so the visitors of forEachWeaponNode use
// getWeaponInstance() without testing it.
bool isWeaponNode(AbstractEventNode* node) {
    if (!node || node->getTypeName() != FxEvent::kTypeName) return false;
    return static_cast<FxEvent*>(node)->getWeaponInstance().valid();
}

// Every weapon node of the asset's own event-node lists, in list order.
template <typename Visit>
void forEachWeaponNode(AssetInstance* asset, Visit visit) {
    if (!asset) return;
    std::vector<ref_ptr<AttachedEventNode>>* lists = asset->getAttachedEventNodes();
    if (!lists) return;
    for (const ref_ptr<AttachedEventNode>& list : *lists) {
        if (!list) continue;
        for (AbstractEventNode* node : list->getNodes())
            if (isWeaponNode(node)) visit(static_cast<FxEvent*>(node));
    }
}

// Visits direct children only and skips entries without an instance. Callers that need the whole
// tree call themselves again from the visitor.
template <typename Visit>
void forEachAttachedAsset(AssetInstance* asset, Visit visit) {
    if (!asset) return;
    std::vector<AttachedAssetInstance>* attached = asset->getAttachedAssetInstances();
    if (!attached) return;
    for (AttachedAssetInstance& entry : *attached)
        if (entry.instance_) visit(entry.instance_.get());
}

}  // namespace

Turret::Turret(const GameHost& host)
    : PhysicModel(PHYT_Custom, "Turret"),
      host_(host),
      turret_sound_(new TurretSound()),
      default_weapon_(new TurretWeapon()) {
    // The placeholder is current until a real weapon is selected. Its weapon type is tested
    // wherever it matters, so a turret without weapons can still be updated and asked for its
    // state.
    current_weapon_ = default_weapon_;
    live_turrets_.push_back(this);
    physic_actor_size_ = kDefaultPhysicActorSize;
    initPhysicActor(kDefaultPhysicActorSize);
}

Turret::~Turret() {
    // Takes out the entry the constructor added, so that live_turrets_ holds no pointer to a
    // destroyed turret.
    live_turrets_.erase(std::remove(live_turrets_.begin(), live_turrets_.end(), this), live_turrets_.end());
    stopOnHitSoundLoop();
    stopOutOfAmmunitionSound();
    stopFireSoundLoop();
    if (asset_instance_) asset_instance_->removeCollisionListener(this);
    // The occupants hear of the release while the weapons and the physics actor still exist; both
    // go only after this loop.
    for (auto& occupant : occupying_players_) occupant.first->onTurretReleased(this);
    weapons_.clear();
    if (physic_actor_) {
        ReleaseActor(physic_actor_, true);
        physic_actor_ = nullptr;
    }
}

// ---------------------------------------------------------------- aiming

float Turret::stepAngle(float target, float current, float speed, float& smoothedStep) const {
    // Returns the new angle, one frame closer to the target. Smoothing limits the speed and blends
    // with the previous step, which the caller keeps in smoothedStep; turn and tilt need a
    // variable each, or one motion would leak into the other.
    const float frame = host_.frame().time_step_ms;
    if (turn_tilt_smoothing_) {
        // Speed is in angle units per second: at speed 2 a 30 ms frame allows a step of at most
        // 0.06 either way.
        const float limit = frame * 0.001f * speed;
        const float d = std::clamp(target - current, -limit, limit);
        // The retained share depends on frame time, so the aim settles at much the same rate at
        // different frame rates: 30 ms keeps 0.98, and two frames of 15 ms keep about 0.99 each,
        // which multiplies to 0.98 again.
        const double m = std::pow(kSmoothingRetention,
                                  static_cast<double>(std::min(frame, kMaxSmoothingFrameMs) * kTurretPerThirtyMs));
        // From rest, with an allowed step of 0.06 and 0.98 retained, the first step is 0.02 * 0.06
        // = 0.0012 and the second 0.0012 + 0.98 * 0.0012 = 0.002376. The aim thus gathers speed
        // instead of starting at full rate.
        const float step = static_cast<float>((1.0 - m) * d + m * smoothedStep);
        smoothedStep = step;
        return current + step;
    }
    // Without smoothing the speed is not used: the angle covers a share of the remaining distance,
    // a quarter at a multiplier of 0.25 and all of it at 1.
    return current + (target - current) * host_.gameTimeMult();
}

void Turret::applyTurn(float target, bool force) {
    // An unforced call that is already on target leaves rotation and dirty flag alone. The
    // coasting in update passes the current angle as its own target and therefore has to force the
    // step.
    if (target == weapon_head_turn_ && !force) return;
    // The turn lock is only reported; a head turns all the way round.
    weapon_head_turn_ = stepAngle(target, weapon_head_turn_, setup_params_.head_turn_speed_, smoothed_turn_step_);
    head_turn_rotation_ = MatrixRotateZ(weapon_head_turn_);
    // Only marks the attached assets; update moves them once, however often the aim changed before
    // it.
    attached_assets_dirty_ = true;
}

void Turret::applyTilt(float target, bool force) {
    if (target == weapon_up_down_ && !force) return;
    float tilt = stepAngle(target, weapon_up_down_, setup_params_.gun_tilt_speed_, smoothed_tilt_step_);
    // The lock is symmetric around level and applies after the step, so a limit of 0.5 turns a
    // tilt of 0.7 into 0.5 and -0.7 into -0.5. The rotation is built from the limited value.
    if (tilt > angle_lock_head_tilt_)
        tilt = angle_lock_head_tilt_;
    else if (tilt < -angle_lock_head_tilt_)
        tilt = -angle_lock_head_tilt_;
    weapon_up_down_ = tilt;
    gun_tilt_rotation_ = MatrixRotateY(weapon_up_down_);
    attached_assets_dirty_ = true;
}

void Turret::setHeadTurnValue(float angle, bool force) { applyTurn(angle, force); }

void Turret::setGunUpDownValue(float angle, bool force) { applyTilt(angle, force); }

// Splits a world direction into a tilt against the turret's up axis and a turn around it, then
// takes one step towards each. It measures against pose_, which update refreshes, so the angles
// refer to the pose of the last update.
void Turret::setShootingDirection(const Point3D& direction) {
    Point3D d = direction;
    if (d.magsquared() > 0.0f) d.normalize();
    const matrix_t& m = pose_;
    const Point3D& up = m.getUpwardFast();
    // The angle to the up axis is a quarter turn for a level direction, which gives tilt 0.
    // Straight up gives 0 - pi/2 and straight down pi - pi/2, so a positive tilt points the gun
    // downwards.
    applyTilt(angleBetween(d, up) - kHalfPi, false);

    // Removing the part along the up axis leaves the heading in the turret's own plane. A
    // direction exactly along that axis leaves a zero vector, for which angleBetween returns 0,
    // and the turn target becomes 0.
    d = d - up * d.dot(up);
    if (d.magsquared() > 0.0f) d.normalize();
    float turn = angleBetween(d, m.getForwardFast());
    // angleBetween has no sign, so the side decides it: a heading along the sideways axis gives
    // +pi/2, the opposite one -pi/2.
    if (d.dot(m.getSidewaysFast()) < 0.0f) turn = -turn;
    applyTurn(turn, false);
}

void Turret::setInitialTurnAngle(float angle) {
    initial_turn_angle_ = angle;
    setHeadTurnValue(angle, true);
}

void Turret::setInitialTiltAngle(float angle) {
    initial_tilt_angle_ = angle;
    setGunUpDownValue(angle, true);
}

void Turret::setGunPivotUpShift(const Point3D& offset) {
    // The shift and its inverse are pure translations rebuilt together, since code that undoes the
    // shift needs the exact opposite: an offset of 0.5 upwards pairs with one of 0.5 downwards.
    gun_pivot_offset_ = offset;
    gun_pivot_shift_ = matrix_t();
    gun_pivot_shift_.setTrans(offset);
    gun_pivot_shift_inverse_ = matrix_t();
    gun_pivot_shift_inverse_.setTrans(offset * -1.0f);
}

void Turret::updateAimingPose() {
    // The pivot shift acts first, in the gun's own axes.
    MatrixMultiply(aiming_pose_, gun_pose_, gun_pivot_shift_);
}

matrix_t Turret::getMatrix() const { return asset_instance_ ? asset_instance_->getPose() : pose_; }

// Unlike getMatrix, this does not fall back to the cached pose_: without an asset instance it
// returns a default matrix.
matrix_t Turret::getAssetInstancePose() const { return asset_instance_ ? asset_instance_->getPose() : matrix_t(); }

Point3D Turret::getGunPosition() const {
    // The zero point stands for "no gun", so a caller can't tell it from a gun placed at the world
    // origin.
    if (!current_weapon_ || !current_weapon_->gun_asset_) return Point3D(0.0f, 0.0f, 0.0f);
    return current_weapon_->gun_asset_->getPose().getTrans();
}

// ---------------------------------------------------------------- firing

void Turret::pullFireTrigger() {
    // Recorded before any check, so update can see that the trigger is held even when this call
    // fires nothing. The checks run from reloading through ammunition to the state of the weapon,
    // and a failed one clears shooting_.
    trigger_pulled_ = true;
    if (current_weapon_->isReloading()) {
        shooting_ = false;
        return;
    }
    if (!hasAmmo()) {
        triggerOutOfAmmunitionSound();
        shooting_ = false;
        return;
    }
    // getFireHoming gives 2 for weapons that don't home, so they pass this test at once, while a
    // homing weapon has to reach a full lock of 1.
    if (shooting_enabled_ && getFireHoming() >= 1.0f && !getOverheatBlocked() &&
        current_weapon_->hasBulletsInMagazine() && !current_weapon_->waiteOnPlayAnim()) {
        // Waiting for the next shot is not a stop: shooting_ keeps its value, so held fire is not
        // broken off between two shots.
        if (getFireCooldown() > 0.0f) return;
        if (current_weapon_->gun_asset_) {
            // Receives the old shooting_ value, which tells the weapon whether this pull starts
            // the fire or continues it; the flag is set only afterwards.
            current_weapon_->onPullTrigger(shooting_);
            shooting_ = true;
        }
        WeaponType* type = current_weapon_->weapon_type_;
        for (const ref_ptr<WeaponInstance>& instance : current_weapon_->getWeaponInstances()) {
            if (!instance) continue;
            if (type && !type->use_sound_fire_per_bullet_ && instance->getFireCooldown() <= 0.0f) updateFireSoundLoop();
        }
        return;
    }
    shooting_ = false;
}

void Turret::releaseFireTrigger(bool automatic) {
    trigger_pulled_ = false;
    // Update calls this with automatic set on every frame without shooting, so only a release by
    // the caller sets the flag for the out of ammunition sound again.
    if (!automatic) allow_out_of_ammo_sound_ = true;
    if (shooting_enabled_ && !current_weapon_->isReloading() && !current_weapon_->waiteOnPlayAnim()) {
        if (current_weapon_->gun_asset_) current_weapon_->onReleaseTrigger(shooting_, automatic);
        stopFireSoundLoop();
        shooting_ = false;
        return;
    }
    if (!automatic) stopOutOfAmmunitionSound();
}

void Turret::setShootingEnabled(bool enabled) {
    if (enabled == shooting_enabled_) return;
    // The release must come before the flag changes, because releaseFireTrigger stops the weapon
    // and its sound loop only while shooting is still enabled.
    if (!enabled && shooting_) releaseFireTrigger(false);
    shooting_enabled_ = enabled;
}

bool Turret::hasAmmo() {
    // Ammunition is counted by the controlling player, so a turret without one never runs out
    // here.
    if (!controlling_player_) return true;
    // A weapon without a weapon type (the placeholder) has no ammunition to ask for.
    const WeaponID id = getCurrentWeaponID();
    if (id == wID_INVALID) return false;
    const uint32_t n = controlling_player_->getAvailableAmmoForWeaponId(id, current_weapon_->current_ammo_type_);
    // Asking has a side effect: a human player's display shows the out of ammunition notice each
    // time the answer is zero.
    if (n == 0 && controlling_player_->getControllerType() == GamePlayerDescription::CT_HUMAN &&
        controlling_player_->getTurretPlayerHud())
        controlling_player_->getTurretPlayerHud()->showOutOfAmmo();
    return n != 0;
}

bool Turret::isAmmoTypeAvaliable(unsigned int ammoIndex) const {
    return ammoIndex < current_weapon_->ammo_types_.size();
}

unsigned int Turret::getCurrentWeaponAmmoID() const { return current_weapon_->current_ammo_type_; }

unsigned int Turret::getNextWeaponAmmoID() const {
    // Steps round the list: with three ammunition types, 1 leads to 2 and 2 leads back to 0. An
    // empty list gives 0 too.
    const unsigned int next = current_weapon_->current_ammo_type_ + 1;
    return next < current_weapon_->ammo_types_.size() ? next : 0u;
}

int Turret::getCurrentMagazineShotsFired() const { return current_weapon_->current_magazine_shots_fired_; }

void Turret::setCurrentMagazineShotsFired(int shots) { current_weapon_->current_magazine_shots_fired_ = shots; }

float Turret::getOverheatFactor() const {
    // The first weapon instance speaks for the whole weapon in this and the following queries.
    const ref_ptr<WeaponInstance>& instance = current_weapon_->first_weapon_instance_;
    return instance ? instance->getOverheatFactor() : 0.0f;
}

bool Turret::getOverheatBlocked() const {
    const ref_ptr<WeaponInstance>& instance = current_weapon_->first_weapon_instance_;
    return instance ? instance->getOverheatBlocked() : false;
}

float Turret::getFireCooldown() const {
    const ref_ptr<WeaponInstance>& instance = current_weapon_->first_weapon_instance_;
    if (!instance || !instance->getWeaponType()) return 0.0f;
    const float interval = instance->getWeaponType()->fire_interval_;
    if (!(interval > 0.0f)) return 0.0f;
    // Returns the share of the fire interval still to wait, not a time: 50 left of an interval of
    // 200 gives 0.25, and 0 means ready.
    return std::max(instance->getFireCooldown(), 0.0f) / interval;
}

float Turret::getFireHoming() const {
    const ref_ptr<WeaponInstance>& instance = current_weapon_->first_weapon_instance_;
    if (!instance || !instance->getWeaponType()) return 2.0f;
    if (instance->getWeaponType()->bullet_.BulletGuidanceType != kTurretHomingGuidance) return 2.0f;
    return instance->getLockonPercentage();
}

int32_t Turret::getHomingFireHomingID() const {
    const ref_ptr<WeaponInstance>& instance = current_weapon_->first_weapon_instance_;
    if (!instance || !instance->getWeaponType()) return -1;
    if (instance->getWeaponType()->bullet_.BulletGuidanceType != kTurretHomingGuidance) return -1;
    // The target is named only once the lock is complete; until then the result is -1, the same as
    // for a weapon that doesn't home.
    if (getFireHoming() < 1.0f) return -1;
    return instance->getHomingID();
}

ref_ptr<Bullet> Turret::emitExternalBullet(const Point3D& position, const Point3D& direction, int weaponId,
                                           Shooter* shooter) {
    // Searches every weapon, not just the current one, and goes round the trigger, cooldown and
    // ammunition checks of pullFireTrigger. The first instance with the wanted id emits the
    // bullet; with no match the result is a null reference.
    for (const ref_ptr<TurretWeapon>& weapon : weapons_) {
        if (weapon->ammo_types_.empty()) continue;
        // The empty list is skipped first because size() - 1 would wrap round. The index is then
        // held inside the list: index 3 with two ammunition types reads entry 1.
        const size_t entry = std::min<size_t>(weapon->current_ammo_type_, weapon->ammo_types_.size() - 1);
        for (const ref_ptr<WeaponInstance>& instance : weapon->ammo_types_[entry].weapon_instances_)
            if (weaponIdOf(instance) == weaponId) return instance->emitBulletExternal(position, direction, shooter);
    }
    return ref_ptr<Bullet>();
}

// ---------------------------------------------------------------- weapons

WeaponID Turret::weaponIdOf(const ref_ptr<WeaponInstance>& instance) const {
    return instance && instance->getWeaponType() ? instance->getWeaponType()->getWeaponID() : wID_INVALID;
}

Shooter* Turret::controllingShooter() const { return controlling_player_; }

bool Turret::controllerIsHuman() const {
    return controlling_player_ && controlling_player_->getControllerType() == GamePlayerDescription::CT_HUMAN;
}

bool Turret::hasCurrentWeaponType() const { return current_weapon_->weapon_type_ != nullptr; }

WeaponType* Turret::getWeaponType() const { return current_weapon_->weapon_type_; }

WeaponID Turret::getCurrentWeaponID() const {
    return current_weapon_->weapon_type_ ? current_weapon_->weapon_type_->getWeaponID() : wID_INVALID;
}

ref_ptr<WeaponInstance> Turret::getCurrentWeaponInstance() const { return current_weapon_->first_weapon_instance_; }

std::vector<ref_ptr<WeaponInstance>> Turret::getCurrentAllWeaponInstances() const {
    if (current_weapon_->ammo_types_.empty()) return {};
    const size_t entry = std::min<size_t>(current_weapon_->current_ammo_type_, current_weapon_->ammo_types_.size() - 1);
    return current_weapon_->ammo_types_[entry].weapon_instances_;
}

WeaponID Turret::getWeaponIdFromWeaponIndex(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= weapons_.size()) return wID_INVALID;
    return weaponIdOf(weapons_[static_cast<size_t>(index)]->getFirstWeaponInstance());
}

int Turret::getWeaponIndexFromWeaponID(WeaponID id) {
    // The lookup may be the first to need the weapons, so it builds them if none exist. If several
    // weapons share the id, the last one is returned.
    if (weapons_.empty()) initWeaponAssets();
    int found = -1;
    for (size_t i = 0; i < weapons_.size(); ++i)
        if (weaponIdOf(weapons_[i]->getFirstWeaponInstance()) == id) found = static_cast<int>(i);
    return found;
}

void Turret::setWeaponECFGs(const std::vector<std::pair<std::string, std::string>>& list) {
    weapon_ecfgs_ = list;
    current_weapon_index_ = 0;
    if (!list.empty()) {
        // An empty list is what makes the next update build the weapons from the new names. Until
        // then current_weapon_ keeps its reference to the weapon that was selected.
        weapons_.clear();
        setTurretGunSettings();
    }
}

namespace {
// The turret's head and gun names are definition names: the definition's file
// name without its folder and extension ("assets/turrets/x.xml" is "x").
std::string definitionName(const std::string& fileName) {
    // The folder is cut before the extension is looked for, so a dot in a folder name does no
    // harm: "a.b/gun" gives "gun".
    const size_t slash = fileName.find_last_of("/\\");
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A leading dot is not taken as the start of an extension, so ".xml" stays whole instead of
    // becoming an empty name.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}
}  // namespace

// Searches depth first, the asset itself before its children. The first match wins; the visitor
// can't end the walk, so later children are passed over once something is found.
ref_ptr<AssetInstance> Turret::getAssetInstanceFromBaseName(AssetInstance* asset, const std::string& name) {
    if (!asset) return ref_ptr<AssetInstance>();
    if (definitionName(asset->getBaseFileName()) == name) return ref_ptr<AssetInstance>(asset);
    ref_ptr<AssetInstance> found;
    forEachAttachedAsset(asset, [&](AssetInstance* child) {
        if (!found) found = getAssetInstanceFromBaseName(child, name);
    });
    return found;
}

void Turret::setTeamLogosForTurret() {
    team_logo_projections_.clear();
    const KestruneSettings* settings = KestruneSettings::getInstance();
    const Settings teams = settings ? settings->getGameConfig().getSetting("team_settings") : Settings();
    Settings team;
    for (int n = 0; teams.getIndexedSetting("team", n, team); ++n) {
        const std::string logo = team.getString("logo_ecfg", "");
        std::vector<TurretTeamLogoProjection> list;
        for (const ref_ptr<TurretWeapon>& weapon : weapons_)
            if (weapon) setTeamLogoFromAttachedMesh(asset_instance_, weapon->head_asset_, logo, n + 1, list);
        // A list is added even when no logo was found, which keeps the position tied to the team:
        // entry 0 belongs to team number 1.
        team_logo_projections_.push_back(list);
    }
}

void Turret::setTeamLogoFromAttachedMesh(const ref_ptr<AssetInstance>& root, const ref_ptr<AssetInstance>& owner,
                                         const std::string& logo, int team,
                                         std::vector<TurretTeamLogoProjection>& list) {
    if (!owner || definitionName(owner->getBaseFileName()) == logo) return;
    std::vector<AttachedAssetInstance>* attached = owner->getAttachedAssetInstances();
    if (!attached) return;
    const AssetBase* base = owner->getAssetBase().get();
    const AssetDefinitionFile* definition = base ? base->getAssetDefinition().get() : nullptr;
    for (size_t i = 0; i < attached->size(); ++i) {
        const AttachedAssetInstance& entry = (*attached)[i];
        // An attached asset with its own instance is searched further down; only an entry without
        // an instance can be the logo mesh itself.
        if (entry.instance_) {
            setTeamLogoFromAttachedMesh(root, entry.instance_, logo, team, list);
            continue;
        }
        // The mesh is identified through the definition entry at the same position, so both lists
        // have to keep the same order. Positions beyond the definition have no path to compare and
        // are skipped.
        if (!definition || i >= definition->getAttachedAssets().size()) continue;
        const std::string& name = definition->getAttachedAssets()[i].path_;
        if (name.find(logo) == std::string::npos) continue;
        list.emplace_back(root, owner, static_cast<int>(i), name.find("green") != std::string::npos, team);
    }
}

// Builds all weapons from their head and gun names or none at all. It does nothing once weapons
// exist, so a caller that wants a rebuild has to clear weapons_ first.
void Turret::initWeaponAssets() {
    if (!weapons_.empty() || weapon_ecfgs_.empty()) return;
    for (const auto& pair : weapon_ecfgs_) {
        ref_ptr<AssetInstance> head = getAssetInstanceFromBaseName(asset_instance_.get(), pair.first);
        ref_ptr<AssetInstance> gun = getAssetInstanceFromBaseName(asset_instance_.get(), pair.second);
        if (!head || !gun) {
            // One missing part drops the weapons already made in this loop. As the list is empty
            // again, the next update makes another attempt.
            weapons_.clear();
            break;
        }
        head->raiseFlag(0x1000);
        gun->raiseFlag(0x1000);
        head->raiseFlag(0x4000);
        gun->raiseFlag(0x4000);
        // Heads and guns start disabled, so the parts of several weapons on one base don't show
        // together; the selection below activates one weapon.
        head->setEnabled(false, false);
        gun->setEnabled(false, false);
        weapons_.push_back(ref_ptr<TurretWeapon>(new TurretWeapon(asset_instance_, head, gun)));
    }
    if (current_weapon_index_ < weapons_.size()) {
        switchToWeaponIndex(current_weapon_index_, 0);
        setTurretGunSettings();
    }
    // New weapons must learn who fires them. Without a controlling player the shooter passed down
    // the tree is null.
    if (!weapons_.empty()) setShooterInAllWeaponsRecursive(asset_instance_.get(), controllingShooter());
    initWeaponSound();
    initPhysicActor(1.5f);
    if (!weapons_.empty() && turret_sound_) turret_sound_->setHoverStartHeight(sound_pos_.y);
}

bool Turret::isSameTeam(uint32_t turretTeam, int32_t humanTeam) {
    // A 16-bit "no team" widened is no team either.
    if (turretTeam == kNoTeam || turretTeam == 0xFFFFu) return false;
    // Negative ids are refused before the cast, since -1 would turn into 4294967295 and could be
    // compared like a real team.
    if (humanTeam < 0 || humanTeam == 0xFFFF) return false;
    return turretTeam == static_cast<uint32_t>(humanTeam);
}

bool Turret::isHumanPlayerTeam() const {
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    if (!scene || !scene->getGamePlayerManager()) return false;
    return isSameTeam(team_id_, scene->getGamePlayerManager()->getHumanPlayerTeamId());
}

Point3D Turret::getGunSettingsColor() const { return isHumanPlayerTeam() ? kOwnTeamColor : kOtherTeamColor; }

void Turret::setTurretGunSettings() { current_weapon_->setWeaponConfigEnabled(true, getGunSettingsColor()); }

WeaponID Turret::switchToWeaponIndex(unsigned int index, unsigned int ammoIndex) {
    // The loops are stopped while the old weapon is still current, before anything below replaces
    // it.
    stopOnHitSoundLoop();
    stopFireSoundLoop();
    current_weapon_index_ = index;
    if (current_weapon_->first_weapon_instance_) current_weapon_->first_weapon_instance_->onDeactivate();
    // The placeholder goes in first, so an index outside the list ends with no weapon selected but
    // current_weapon_ still usable.
    current_weapon_ = default_weapon_;
    for (size_t i = 0; i < weapons_.size(); ++i)
        if (i != index) weapons_[i]->onWeaponDeactivate();
    if (index >= weapons_.size()) return wID_INVALID;

    current_weapon_ = weapons_[index];
    current_weapon_->onWeaponActivate(ammoIndex);
    if (current_weapon_->first_weapon_instance_) current_weapon_->first_weapon_instance_->onActivate();
    current_weapon_->setWeaponConfigEnabled(true, getGunSettingsColor());
    updateAttachedAssets();
    if (!current_weapon_->weapon_type_) return wID_INVALID;
    const WeaponID id = current_weapon_->weapon_type_->getWeaponID();
    triggerWeaponTransformSound(id);
    return id;
}

int Turret::getNextAvailableWeaponIndex(bool forward) {
    const int count = static_cast<int>(weapons_.size());
    if (count == 0) return static_cast<int>(current_weapon_index_);
    // Wraps by one step at either end: with three weapons, 3 becomes 0 and -1 becomes 2. It is
    // meant for single steps, not for any larger offset.
    auto wrap = [count](int i) { return i >= count ? 0 : (i < 0 ? count - 1 : i); };
    const int step = forward ? 1 : -1;
    int candidate = wrap(static_cast<int>(current_weapon_index_) + step);
    // Availability is a question to the controlling player, so without one no weapon can be
    // offered and the result is -1.
    if (!controlling_player_) return -1;
    for (int tries = 0; tries <= count; ++tries) {
        const TurretWeapon& weapon = *weapons_[static_cast<size_t>(candidate)];
        if (weapon.ammo_types_.empty()) continue;
        const size_t entry = std::min<size_t>(weapon.current_ammo_type_, weapon.ammo_types_.size() - 1);
        const std::vector<ref_ptr<WeaponInstance>>& instances = weapon.ammo_types_[entry].weapon_instances_;
        if (instances.empty() || !instances.front()) continue;
        if (controlling_player_->isWeaponIdAvailableForPlayer(weaponIdOf(instances.front()))) return candidate;
        candidate = wrap(candidate + step);
    }
    return -1;
}

WeaponID Turret::switchToNextWeapon() {
    return switchToWeaponIndex(static_cast<unsigned int>(getNextAvailableWeaponIndex(true)), 0);
}

WeaponID Turret::switchToPreviousWeapon() {
    return switchToWeaponIndex(static_cast<unsigned int>(getNextAvailableWeaponIndex(false)), 0);
}

WeaponID Turret::switchToNextWeaponOfWeaponType(WeaponID id) {
    const WeaponID current = getCurrentWeaponID();
    WeaponID candidate = id;
    // An id from the current weapon's class means "the next one in this class": the search starts
    // after the current weapon and takes up to four steps to one the player has. Any other id is
    // looked up as given.
    if (controlling_player_ && WeaponType::areWeaponIDsFromSameWeaponType(current, id)) {
        candidate = current;
        for (int i = 0; i < 4; ++i) {
            candidate = WeaponType::getNextWeaponIdInWeaponClass(candidate);
            if (controlling_player_->isWeaponIdAvailableForPlayer(candidate)) break;
        }
    }
    if (candidate == wID_INVALID) return wID_INVALID;
    const int index = getWeaponIndexFromWeaponID(candidate);
    if (index < 0) return wID_INVALID;
    return switchToWeaponIndex(static_cast<unsigned int>(index), 0);
}

WeaponID Turret::switchToPreviousWeaponOfWeaponType(WeaponID id) {
    const WeaponID current = getCurrentWeaponID();
    WeaponID candidate = id;
    if (controlling_player_ && WeaponType::areWeaponIDsFromSameWeaponType(current, id)) {
        candidate = current;
        for (int i = 0; i < 4; ++i) {
            candidate = WeaponType::getPreviousWeaponIdInWeaponClass(candidate);
            if (controlling_player_->isWeaponIdAvailableForPlayer(candidate)) break;
        }
    }
    // Going backwards, a search that ends at the current weapon or finds nothing returns the
    // current id and leaves the weapon active, whereas the forward version answers wID_INVALID on
    // failure.
    if (candidate == wID_INVALID || candidate == current) return current;
    const int index = getWeaponIndexFromWeaponID(candidate);
    if (index < 0) return current;
    return switchToWeaponIndex(static_cast<unsigned int>(index), 0);
}

std::vector<ref_ptr<WeaponInstance>> Turret::getAllWeaponInstancesInEventNodesOfAsset(AssetInstance* asset) {
    return weaponInstancesInEventNodesOfAsset(asset);
}

std::vector<ref_ptr<WeaponInstance>> Turret::getAllWeaponInstancesInEventNodesOfAsset(AttachedEventNode* node) {
    return weaponInstancesInEventNodes(node);
}

void Turret::getAllAvailableWeaponTypes(AssetInstance* asset, std::vector<WeaponType*>& out, bool recursive) {
    // Types are compared by weapon id, so two guns of one kind are listed once. The list is added
    // to, not cleared, which lets the recursion share it; it holds plain pointers that keep
    // nothing alive.
    forEachWeaponNode(asset, [&out](FxEvent* node) {
        WeaponType* type = node->getWeaponInstance()->getWeaponType().get();
        if (!type) return;
        const bool listed = std::any_of(
            out.begin(), out.end(), [type](WeaponType* other) { return other->getWeaponID() == type->getWeaponID(); });
        if (!listed) out.push_back(type);
    });
    if (recursive)
        forEachAttachedAsset(asset, [&out](AssetInstance* child) { getAllAvailableWeaponTypes(child, out, true); });
}

TurretPartPosition Turret::getAttachingMeshFromAsset(ref_ptr<AssetInstance> parent, ref_ptr<AssetInstance> child) {
    return attachingMeshFromAsset(parent, child);
}

void Turret::setShooterInAllWeaponsRecursive(AssetInstance* asset, Shooter* shooter) {
    forEachWeaponNode(asset, [shooter](FxEvent* node) { node->getWeaponInstance()->setShooter(shooter, false); });
    forEachAttachedAsset(asset, [shooter](AssetInstance* child) { setShooterInAllWeaponsRecursive(child, shooter); });
}

// ---------------------------------------------------------------- frame

void Turret::setAssetInstance(ref_ptr<AssetInstance> instance) {
    // The listener leaves the old instance before the new one is stored, otherwise collisions of a
    // replaced asset would still reach this turret.
    if (asset_instance_) asset_instance_->removeCollisionListener(this);
    asset_instance_ = instance;
    if (!asset_instance_) return;
    // Copied at once so that aiming before the first update already uses the right axes.
    pose_ = asset_instance_->getPose();
    asset_instance_->setCollisionListener(this);
    asset_instance_->raiseFlag(0x4000);
}

Turret::TurretType Turret::getTurretType() const {
    // Hovering is tested first, so a hovering turret that also has a path counts as TT_HOVER.
    if (setup_params_.hover_) return TT_HOVER;
    return path_ ? TT_RAIL : TT_STATIC;
}

GamePlayerDescription::ControllerType Turret::getControllerType() const {
    if (!controlling_player_) return GamePlayerDescription::CT_UNKNOWN;
    switch (controlling_player_->getControllerType()) {
    case GamePlayerDescription::CT_HUMAN:
    case GamePlayerDescription::CT_AI:
    case GamePlayerDescription::CT_NETWORK: return controlling_player_->getControllerType();
    default: return GamePlayerDescription::CT_UNKNOWN;
    }
}

void Turret::onLevelRestart() {
    // A turret that never built its weapons leaves that to update. Otherwise the list is cleared
    // first, because initWeaponAssets returns early while it holds anything.
    if (weapons_.empty()) return;
    weapons_.clear();
    initWeaponAssets();
}

void Turret::update(float frameTime) {
    updateTeamLogos();
    // The flag suppresses a single update and resets itself; the team logos have been refreshed by
    // then.
    if (skip_update_) {
        skip_update_ = false;
        return;
    }
    if (weapons_.empty()) initWeaponAssets();

    // Automatic release.
    if (current_weapon_->first_weapon_instance_) {
        const bool emptyMagazine = !current_weapon_->hasBulletsInMagazine();
        // With no fire going on, the release runs every frame and also clears trigger_pulled_.
        // During fire it comes when the magazine is empty, the weapon is blocked by overheating or
        // the trigger has been let go.
        if (!shooting_)
            releaseFireTrigger(true);
        else if (emptyMagazine && current_weapon_->getCurrentWeaponMagazineSize() > 0)
            releaseFireTrigger(true);
        else if (getOverheatBlocked() || !trigger_pulled_ || emptyMagazine)
            releaseFireTrigger(true);
    }

    // A smoothed aim coasts on after its input stopped.
    if (turn_tilt_smoothing_) {
        // With the current angle as target the wanted step is 0, so each call only shrinks the
        // last one: at 30 ms a step of 0.01 becomes 0.0098. It falls below the 0.0001 threshold
        // after about 228 such frames, and the motion ends.
        if (std::fabs(smoothed_turn_step_) > kCoastStep) setHeadTurnValue(weapon_head_turn_, true);
        if (std::fabs(smoothed_tilt_step_) > kCoastStep) setGunUpDownValue(weapon_up_down_, true);
    }

    updateHover(frameTime);
    if (current_weapon_->first_weapon_instance_) current_weapon_->first_weapon_instance_->updateHomingFactor(1.0f);
    // Checked after the coasting above, so the turn and tilt of this frame still reach the
    // attached assets in the same frame.
    if (attached_assets_dirty_) {
        updateAttachedAssets();
        attached_assets_dirty_ = false;
    }
    updateCameraPose();
    updateSound();
    // Taken over after the hover step, so pose_ holds this frame's position for the aiming pose
    // and for setShootingDirection until the next update.
    if (asset_instance_) pose_ = asset_instance_->getPose();
    updateAimingPose();
    if (physic_actor_) updatePhysicActor();
}
