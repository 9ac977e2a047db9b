/*
 * Builds one weapon of a turret from the turret, head and gun assets and turns trigger pulls and
 * releases into animation starts and event-node triggers. The constructor looks up the meshes that
 * head and gun hang on, gathers ammunition types from the gun's configurations and then picks the
 * animations. setAmmoType keeps index, first weapon instance, weapon type and node in step; firing
 * goes through that node or, without one, through the whole gun. The shot counter is reset here
 * but not raised, so the code that fires has to raise it for the magazine test and the reload to
 * work.
 */
#include "Tarvisk/vehicle/turrets/TurretWeapon.h"

#include <algorithm>

#include "Asset/AssetInstance.h"
#include "Asset/AttachedComponents.h"
#include "Asset/AttachedEventNode.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Korvane/components/AnimationComponentInstance.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

namespace {

const Point3D kDefaultLaserColor(1.0f, 0.0f, 0.0f);

// Compares with ANIM_PLAYING alone, so an animation that is still stopping already counts as not
// playing, and so does a null one.
bool playing(const AnimationComponentInstance* anim) {
    return anim && anim->getCurrentAnimState() == AnimationComponentInstance::ANIM_PLAYING;
}

void start(AnimationComponentInstance* anim, bool play) {
    if (!anim) return;
    if (play)
        anim->setCurrentAnimState(AnimationComponentInstance::ANIM_PLAYING, true);
    else
        anim->setCurrentAnimState(AnimationComponentInstance::ANIM_STOPPING, false);
}

}  // namespace

std::vector<ref_ptr<WeaponInstance>> weaponInstancesInEventNodes(AttachedEventNode* node) {
    std::vector<ref_ptr<WeaponInstance>> out;
    if (!node) return out;
    for (AbstractEventNode* entry : node->getNodes()) {
        // The cast yields null for a null entry as well as for an event of another kind, so the
        // one test below drops both.
        const FxEvent* weaponNode = dynamic_cast<const FxEvent*>(entry);
        if (!weaponNode) continue;
        ref_ptr<WeaponInstance> weapon = weaponNode->getWeaponInstance();
        if (weapon) out.push_back(weapon);
    }
    return out;
}

// Joins the lists of the asset's event-node components in order. The order matters because
// setAmmoType takes the front entry as the first weapon instance.
std::vector<ref_ptr<WeaponInstance>> weaponInstancesInEventNodesOfAsset(AssetInstance* asset) {
    std::vector<ref_ptr<WeaponInstance>> out;
    const std::vector<ref_ptr<AttachedEventNode>>* records = asset ? asset->getAttachedEventNodes() : nullptr;
    if (!records) return out;
    for (const ref_ptr<AttachedEventNode>& record : *records) {
        std::vector<ref_ptr<WeaponInstance>> found = weaponInstancesInEventNodes(record.get());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// Searches depth first. If the gun hangs on the head and the head on the turret, the head's entry
// does not match the gun, the recursion enters the head, and the result names the mesh of the
// head. The attachments must form a tree, because a loop would never end the recursion.
TurretPartPosition attachingMeshFromAsset(const ref_ptr<AssetInstance>& parent, const ref_ptr<AssetInstance>& child) {
    const std::vector<AttachedAssetInstance>* entries = parent ? parent->getAttachedAssetInstances() : nullptr;
    if (!entries) return TurretPartPosition();
    for (const AttachedAssetInstance& entry : *entries) {
        if (entry.instance_ == child) {
            TurretPartPosition found;
            // A matching entry ends the search even when it names no pivot mesh, and the result
            // then stays invalid. For the caller one level up an invalid result means "not found
            // here", so it goes on with its next entry.
            if (!child || !entry.pivot_ || entry.pivot_mesh_ == -1) return found;
            found.mesh_index_ = entry.pivot_mesh_;
            found.mesh_instance_ = entry.pivot_;
            found.mesh_name_ = entry.pivot_->getMeshName(entry.pivot_mesh_);
            found.valid_ = true;
            return found;
        }
        TurretPartPosition below = attachingMeshFromAsset(entry.instance_, child);
        if (below.valid_) return below;
    }
    return TurretPartPosition();
}

TurretWeapon::TurretWeapon(const ref_ptr<AssetInstance>& turretAsset, const ref_ptr<AssetInstance>& headAsset,
                           const ref_ptr<AssetInstance>& gunAsset)
    : gun_asset_(gunAsset), head_asset_(headAsset) {
    if (!turretAsset || !headAsset || !gunAsset) {
        // getAmmoType needs a list with at least one entry, so even a weapon without its assets
        // gets an empty one.
        ammo_types_.push_back(WeaponAmmoType());
        return;
    }
    gun_position_ = attachingMeshFromAsset(turretAsset, gunAsset);
    head_position_ = attachingMeshFromAsset(turretAsset, headAsset);
    for (const ref_ptr<AssetComponent>& component : gunAsset->getAllComponents()) {
        if (component && component->getComponentType() == AssetComponent::COMPONENT_ATTACHED_CAMERA) {
            // The component type tested above is what permits the static_cast here and in the
            // other component loops. The first camera wins.
            weapon_camera_ = ref_ptr<AttachedCamera>(static_cast<AttachedCamera*>(component.get()));
            break;
        }
    }
    initWeaponInstances(gunAsset.get());
    initWeaponAnimations(gunAsset.get());
}

// Referenced is constructed anew instead of being copied, so the copy takes over nothing of the
// source's base state.
TurretWeapon::TurretWeapon(const TurretWeapon& other) : Referenced() { *this = other; }

// Members are copied one by one, so a new member must be added here or copies will lose it. Both
// weapons then refer to the same assets, and the plain animation pointers lead to components of
// that shared gun.
TurretWeapon& TurretWeapon::operator=(const TurretWeapon& other) {
    if (this == &other) return *this;
    head_position_ = other.head_position_;
    gun_position_ = other.gun_position_;
    gun_asset_ = other.gun_asset_;
    head_asset_ = other.head_asset_;
    ammo_types_ = other.ammo_types_;
    weapon_configs_ = other.weapon_configs_;
    first_weapon_instance_ = other.first_weapon_instance_;
    weapon_type_ = other.weapon_type_;
    ammo_node_ = other.ammo_node_;
    weapon_camera_ = other.weapon_camera_;
    prewind_anim_ = other.prewind_anim_;
    shoot_anim_ = other.shoot_anim_;
    reload_anim_ = other.reload_anim_;
    current_magazine_shots_fired_ = other.current_magazine_shots_fired_;
    current_ammo_type_ = other.current_ammo_type_;
    return *this;
}

TurretWeapon::~TurretWeapon() = default;

void TurretWeapon::initWeaponConfigs(AssetInstance* gunAsset) {
    for (const ref_ptr<AssetComponent>& component : gunAsset->getAllComponents()) {
        if (component && component->getComponentType() == AssetComponent::COMPONENT_WEAPON_CONFIG)
            weapon_configs_.push_back(
                ref_ptr<WeaponConfigComponent>(static_cast<WeaponConfigComponent*>(component.get())));
    }
}

void TurretWeapon::initWeaponInstances(AssetInstance* gunAsset) {
    initWeaponConfigs(gunAsset);
    for (const ref_ptr<WeaponConfigComponent>& config : weapon_configs_) {
        for (const std::string& path : config->getAttachedEventNodeAmmoTypes()) {
            ref_ptr<AttachedEventNode> node = gunAsset->getAttachedEventNodeByPath(path);
            // A path without a node takes up no index: for paths A, B and C with no node for B, C
            // becomes ammunition type 1, not 2.
            if (!node) continue;
            WeaponAmmoType type;
            type.event_node_ = node;
            type.weapon_instances_ = weaponInstancesInEventNodes(node.get());
            ammo_types_.push_back(type);
        }
    }
    // The fallback leaves event_node_ null, and that null is what makes onPullTrigger and
    // onReleaseTrigger address the whole gun asset instead.
    if (ammo_types_.empty()) {
        WeaponAmmoType fallback;
        fallback.weapon_instances_ = weaponInstancesInEventNodesOfAsset(gunAsset);
        ammo_types_.push_back(fallback);
    }
    // Comes last because setAmmoType ignores an index outside the list; on a list still empty it
    // would select nothing.
    setAmmoType(0);
}

// Picks the animations by identifier; when an identifier occurs twice the later component wins.
// The pointers hold no reference, so they stay valid only while the gun keeps these components.
void TurretWeapon::initWeaponAnimations(AssetInstance* gunAsset) {
    AnimationComponentInstance* first = nullptr;
    for (const ref_ptr<AssetComponent>& component : gunAsset->getAllComponents()) {
        if (!component || component->getComponentType() != AssetComponent::COMPONENT_ANIMATION) continue;
        AnimationComponentInstance* anim = static_cast<AnimationComponentInstance*>(component.get());
        if (!first) first = anim;
        const std::string& identifier = anim->getAnimDesc().identifier_;
        if (identifier == kPrewindAnimName)
            prewind_anim_ = anim;
        else if (identifier == kShootAnimName)
            shoot_anim_ = anim;
        else if (identifier == kReloadAnimName)
            reload_anim_ = anim;
    }
    if (!shoot_anim_) shoot_anim_ = first;
    if (shoot_anim_) shoot_anim_->getAnimDesc().ending_method_ = AnimationComponentInstance::kEndHold;
    // Prewind and reload must come to an end: while prewind plays, onPullTrigger returns before
    // firing, and while reload plays, isReloading stays true. A loop is therefore turned into a
    // single run. The shooting animation keeps its play method, which waiteOnPlayAnim reads.
    for (AnimationComponentInstance* anim : {reload_anim_, prewind_anim_}) {
        if (!anim) continue;
        AnimationComponentInstance::AnimDesc& desc = anim->getAnimDesc();
        desc.ending_method_ = AnimationComponentInstance::kEndHold;
        if (desc.play_method_ == AnimationComponentInstance::PLAY_LOOP)
            desc.play_method_ = AnimationComponentInstance::PLAY_ONCE;
    }
}

// Clamps to the last type: with 2 types, index 5 gives entry 1. The list must not be empty, since
// size 0 minus 1 wraps to the largest unsigned value and the clamp would no longer limit anything.
WeaponAmmoType& TurretWeapon::getAmmoType(unsigned int index) {
    const unsigned int last = static_cast<unsigned int>(ammo_types_.size()) - 1u;
    return ammo_types_[std::min(index, last)];
}

// An index past the end leaves the former selection untouched. A valid one updates all derived
// members together, so code that writes current_ammo_type_ directly leaves the node and weapon
// type behind.
void TurretWeapon::setAmmoType(unsigned int index) {
    if (index >= ammo_types_.size()) return;
    current_ammo_type_ = index;
    const WeaponAmmoType& type = ammo_types_[index];
    first_weapon_instance_ =
        type.weapon_instances_.empty() ? ref_ptr<WeaponInstance>() : type.weapon_instances_.front();
    // weapon_type_ is a plain pointer without a reference of its own, so it has to change together
    // with first_weapon_instance_.
    weapon_type_ = first_weapon_instance_ ? first_weapon_instance_->getWeaponType().get() : nullptr;
    ammo_node_ = type.event_node_;
}

void TurretWeapon::deactivateAllAmmoNodes() {
    for (const WeaponAmmoType& type : ammo_types_)
        if (type.event_node_) type.event_node_->deactivateAllNodes();
}

// The nodes of all types are stopped first, so that none of the previous type runs on. Standalone
// nodes are triggered last because ammo_node_ is only right once setAmmoType has run. The laser
// goes back to the default colour.
void TurretWeapon::onWeaponActivate(unsigned int ammoType) {
    deactivateAllAmmoNodes();
    current_magazine_shots_fired_ = 0;
    if (gun_asset_) gun_asset_->setEnabled(true, false);
    if (head_asset_) head_asset_->setEnabled(true, false);
    setWeaponConfigEnabled(true, kDefaultLaserColor);
    setAmmoType(ammoType);
    if (ammo_node_) ammo_node_->triggerStandaloneNodes();
}

// The shot count is left as it is; the next onWeaponActivate sets it to 0.
void TurretWeapon::onWeaponDeactivate() {
    deactivateAllAmmoNodes();
    if (gun_asset_) gun_asset_->setEnabled(false, false);
    if (head_asset_) head_asset_->setEnabled(false, false);
    setWeaponConfigEnabled(false, kDefaultLaserColor);
}

void TurretWeapon::setAssetsEnabled(bool enable, bool flag) {
    if (gun_asset_) gun_asset_->setEnabled(enable, flag);
    if (head_asset_) head_asset_->setEnabled(enable, flag);
    setWeaponConfigEnabled(enable, kDefaultLaserColor);
}

void TurretWeapon::setWeaponConfigEnabled(bool enable, const Point3D& laserColor) {
    for (const ref_ptr<WeaponConfigComponent>& config : weapon_configs_) {
        config->setEnableRendering(enable);
        config->setLaserColor(laserColor);
    }
}

int TurretWeapon::getCurrentWeaponMagazineSize() const {
    return weapon_configs_.empty() ? -1 : weapon_configs_.front()->getNumberOfShotsBeforeReload();
}

// Only the first configuration counts, and a size of 0 or less means no limit. With size 5, 4
// shots fired gives true and 5 gives false.
bool TurretWeapon::hasBulletsInMagazine() const {
    if (weapon_configs_.empty()) return true;
    const int32_t shots = weapon_configs_.front()->getNumberOfShotsBeforeReload();
    return !(shots > 0 && current_magazine_shots_fired_ >= shots);
}

bool TurretWeapon::isReloading() const { return reloadAnimPlaying(); }

// shootAnimPlaying is false for a null animation, which guards the access after it. A looping
// animation does not hold the turret back.
bool TurretWeapon::waiteOnPlayAnim() const {
    return shootAnimPlaying() && shoot_anim_->getAnimDesc().play_method_ != AnimationComponentInstance::PLAY_LOOP;
}

// The reference points into ammo_types_, so it must not be kept across a change of that list.
std::vector<ref_ptr<WeaponInstance>>& TurretWeapon::getWeaponInstances() {
    return getAmmoType(current_ammo_type_).weapon_instances_;
}

// Wraps around without selecting anything: with 3 types, index 1 is followed by 2, and 2 by 0.
int TurretWeapon::getNextAmmoType() const {
    const uint32_t next = current_ammo_type_ + 1u;
    return next < ammo_types_.size() ? static_cast<int>(next) : 0;
}

bool TurretWeapon::prewindAnimPlaying() const { return playing(prewind_anim_); }
bool TurretWeapon::shootAnimPlaying() const { return playing(shoot_anim_); }
bool TurretWeapon::reloadAnimPlaying() const { return playing(reload_anim_); }
void TurretWeapon::startPrewindAnim(bool play) { start(prewind_anim_, play); }
void TurretWeapon::startShootAnim(bool play) { start(shoot_anim_, play); }
void TurretWeapon::startReloadAnim(bool play) { start(reload_anim_, play); }

// The first pull starts the prewind; later pulls, with alreadyShooting true, wait for it to end
// and then fire. Passing true matters, since false starts the prewind again on each call.
void TurretWeapon::onPullTrigger(bool alreadyShooting) {
    if (!alreadyShooting && hasPrewindAnim()) startPrewindAnim(true);
    if (prewindAnimPlaying()) return;
    if (hasShootAnim()) startShootAnim(true);
    if (ammo_node_)
        ammo_node_->triggerNodes();
    else if (gun_asset_)
        gun_asset_->triggerNodes();
}

void TurretWeapon::onReleaseTrigger(bool wasShooting, bool automatic) {
    (void)automatic;
    // Uses the same choice between node and gun as onPullTrigger, so the nodes that were triggered
    // are the ones stopped.
    if (ammo_node_)
        ammo_node_->deactivateTriggeredNodes();
    else if (gun_asset_)
        gun_asset_->deactivateTriggeredNodes();

    // With a magazine a reload is due once it is used up: of 5 shots, 3 fired is not due, 5 fired
    // is. Without a limit it is due after each release that follows shooting.
    bool reloadDue = false;
    const bool hasConfig = !weapon_configs_.empty();
    const int32_t magazine = hasConfig ? weapon_configs_.front()->getNumberOfShotsBeforeReload() : 0;
    if (hasConfig && magazine > 0 && current_magazine_shots_fired_ >= magazine)
        reloadDue = true;
    else if (wasShooting && (!hasConfig || magazine <= 0))
        reloadDue = true;

    // Read once before any animation is changed. If the prewind is cut short, the reload does not
    // start and the count stays, so a used-up magazine is still due at the next release.
    const bool prewindWasPlaying = prewindAnimPlaying();
    if (reloadDue && hasReloadAnim() && !prewindWasPlaying) {
        startReloadAnim(true);
        current_magazine_shots_fired_ = 0;
    } else if (reloadDue && !hasReloadAnim()) {
        // Without a reload animation nothing would ever refill the magazine: the
        // weapon would stay empty until it is activated again.
        current_magazine_shots_fired_ = 0;
    }
    if (prewindWasPlaying) startPrewindAnim(false);
    if (shootAnimPlaying()) startShootAnim(false);

    // Guided weapons drop their homing state when a reload is due, whether or not a reload
    // animation could start.
    if (reloadDue && first_weapon_instance_ && first_weapon_instance_->getWeaponType() &&
        first_weapon_instance_->getWeaponType()->bullet_.BulletGuidanceType != 0)
        first_weapon_instance_->resetHoming();
}
