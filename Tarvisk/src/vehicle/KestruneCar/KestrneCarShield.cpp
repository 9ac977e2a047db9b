/*
 * Gives a car an energy shield: a visible mesh or asset, plus a kinematic collision mesh that
 * reports bullet hits. The base class holds the energy, loads the meshes and switches the visual
 * on and off. Physics contacts reach notifyCollide through the listener set in loadCollisionMesh,
 * while updateShield moves the meshes and switches off a shield whose energy is gone. The plasma
 * shield turns hits into fading ripples; the electric one loses energy over time, passes part of
 * the damage to the car and can throw bullets back. Both ignore hits while enabled_ is false.
 */
#include "Tarvisk/vehicle/KestruneCar/KestrneCarShield.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Vehicle/VehicleBase.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Vehicle/VehicleManager.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"
#include "Korvane/components/Shooter.h"

namespace {
// Mesh loading option of the shield meshes.
constexpr uint32_t kShieldMeshLoadFlags = 1;
// Collision mesh cache arguments: convex hulls, no vertex limit, no skin, kept.
constexpr bool kCollisionConvex = true;
constexpr int32_t kCollisionHullVertexLimit = 0;
constexpr float kCollisionSkinWidth = 0.0f;
constexpr bool kCollisionKeep = true;
constexpr const char* kVehicleActorGroup = "ActorGroup_Vehicle";

// A shield reads the frame from its car's host; one made without a car (tests) from the engine running.
float frameTimeMs(const KestruneCar* car) { return (car ? car->host() : GameHost::running()).frame().time_step_ms; }

// Without its material a shield's collision mesh cannot be made, so a missing one is named in the log.
ref_ptr<PhysicMaterial> namedMaterial(const char* name) {
    // A missing physics engine or material manager ends in the same null result and log line as an
    // unknown name.
    PhysicEngine* physics = PhysicEngine::getInstance();
    PhysicMaterialManager* materials = physics ? physics->getPhysicMaterialManager() : nullptr;
    ref_ptr<PhysicMaterial> material = materials ? materials->getMaterial(name) : ref_ptr<PhysicMaterial>();
    if (!material) LOG_ERROR(Log::GAMEPLAY, std::string("the shield's physic material \"") + name + "\" is missing");
    return material;
}

// "media:/" and the relative name, or empty (logged) when the name leaves the media folder.
std::string mediaPath(const std::string& relative, const char* key) {
    // An empty name is not logged here, because the callers read an absent key as an empty string;
    // they test the result for emptiness themselves.
    if (relative.empty() || !IOEngine::isContainedRelativeName(relative)) {
        if (!relative.empty())
            LOG_ERROR(Log::GAMEPLAY,
                      std::string("a shield's \"") + key + "\" is not a path under the media folder: " + relative);
        return std::string();
    }
    return IO_MEDIA_PREFIX + relative;
}

// The pose's rotation with the identity's translation, or the other way round.
matrix_t translationOnly(const matrix_t& pose) {
    // The matrix starts as the identity and takes over only the position, so the pose's rotation
    // is dropped.
    matrix_t m;
    m.setTrans(pose.getTrans());
    return m;
}

float bulletDamage(const Bullet& bullet) {
    const WeaponType* type = bullet.getWeaponType();
    return type ? type->getBulletType().BulletDamageApplied : 0.0f;
}

// -1 marks a bullet without a weapon type; it fails the electric shield's index check, which then
// counts the hit as fully absorbed.
int bulletWeaponClass(const Bullet& bullet) {
    const WeaponType* type = bullet.getWeaponType();
    return type ? WeaponType::getWeaponClassFromID(type->getWeaponID()) : -1;
}

KestruneVehiclePlayer* driverOf(KestruneCar* car) { return car ? car->getGamePlayer() : nullptr; }
}  // namespace

const Point3D PlasmaCarShield::kMeshUniform2(0.37f, 0.56f, 0.98f);

KestrneCarShield::KestrneCarShield() = default;

// Referenced starts afresh, so the copy does not take over the other object's reference count. The
// visuals, material and collision mesh are shared handles, not duplicates, and the mesh goes on
// reporting to the shield that was registered as its listener.
KestrneCarShield::KestrneCarShield(const KestrneCarShield& other)
    : CollisionListener(other),
      Referenced(),
      full_shield_energy_(other.full_shield_energy_),
      remaining_shield_energy_(other.remaining_shield_energy_),
      default_shield_energy_(other.default_shield_energy_),
      enabled_(other.enabled_),
      shield_color_(other.shield_color_),
      asset_instance_(other.asset_instance_),
      effect_container_(other.effect_container_),
      physic_material_(other.physic_material_),
      collision_mesh_instance_(other.collision_mesh_instance_),
      shown_(other.shown_) {}

KestrneCarShield& KestrneCarShield::operator=(const KestrneCarShield& other) {
    if (this == &other) return *this;
    full_shield_energy_ = other.full_shield_energy_;
    remaining_shield_energy_ = other.remaining_shield_energy_;
    default_shield_energy_ = other.default_shield_energy_;
    enabled_ = other.enabled_;
    shield_color_ = other.shield_color_;
    asset_instance_ = other.asset_instance_;
    effect_container_ = other.effect_container_;
    physic_material_ = other.physic_material_;
    collision_mesh_instance_ = other.collision_mesh_instance_;
    shown_ = other.shown_;
    return *this;
}

KestrneCarShield::~KestrneCarShield() {
    // Hiding works through the visual handles, so it has to come before they are released below.
    if (enabled_) {
        hide();
        enabled_ = false;
    }
    // A mesh that outlives its shield must not report to it.
    if (collision_mesh_instance_ && collision_mesh_instance_->getCollisionListener() == this) {
        // Reached only when this shield is the registered listener: a copied shield shares the
        // mesh, and its end must leave the other's registration in place.
        collision_mesh_instance_->setCollisionListener(nullptr);
        collision_mesh_instance_->setUserData(nullptr);
    }
    collision_mesh_instance_ = ref_ptr<CollisionMeshInstance>();
    physic_material_ = ref_ptr<PhysicMaterial>();
    effect_container_ = ref_ptr<M3DInstanceEffectContainer>();
    asset_instance_ = ref_ptr<AssetInstance>();
}

// The asset instance takes precedence over the effect container, and it is posed before it is
// switched on so that it does not appear at its old place. The collision mesh is moved even when
// there is nothing to draw.
void KestrneCarShield::show(const matrix_t& pose) {
    if (asset_instance_) {
        asset_instance_->setPose(pose, 0);
        asset_instance_->setEnabled(true, true);
        shown_ = true;
    } else if (effect_container_ && !effect_container_->getInstances().empty()) {
        effect_container_->setPose(pose);
        if (M3DScene* scene = M3DScene::getInstance()) {
            // shown_ prevents a second insertion of the same container. It is set here only when a
            // scene exists, so hide() does not try to remove a container that was not added.
            if (!shown_) scene->addInstanceDynamic(ref_ptr<M3DSceneObject>(effect_container_.get()));
            shown_ = true;
        }
    }
    // The mesh gets the position alone at this point; the next updateShield gives it the rotation
    // as well.
    moveCollisionMesh(translationOnly(pose));
}

// The collision mesh stays where it is. After disableShield the flag enabled_ is false, and
// notifyCollide drops contacts on that ground.
void KestrneCarShield::hide() {
    if (asset_instance_) {
        asset_instance_->setEnabled(false, true);
    } else if (effect_container_ && shown_) {
        if (M3DScene* scene = M3DScene::getInstance())
            scene->removeInstanceDynamic(ref_ptr<M3DSceneObject>(effect_container_.get()));
    }
    shown_ = false;
}

void KestrneCarShield::moveCollisionMesh(const matrix_t& pose) {
    if (collision_mesh_instance_) collision_mesh_instance_->setPose(&pose, true, true);
}

void KestrneCarShield::enableShield(const matrix_t& pose, float energy) {
    if (!hasVisual()) return;
    // A value no shield can hold fills it to the default, like a small one.
    if (!(energy >= kMinimumEnableEnergy) || !std::isfinite(energy)) energy = default_shield_energy_;
    // A fresh start sets both the fill and the remainder, while a running shield is only ever
    // raised and keeps its old fill. With a fill of 1000 and 400 left, a call with 600 gives 600
    // of 1000, and a call with 300 leaves 400 (taking these amounts to be above the minimum).
    if (!enabled_) {
        full_shield_energy_ = remaining_shield_energy_ = energy;
        show(pose);
    } else {
        remaining_shield_energy_ = std::max(remaining_shield_energy_, energy);
    }
    enabled_ = true;
}

// Resumes with the energy that is left. With none left the shield is marked enabled but nothing is
// shown, and a later updateShield switches it off again.
void KestrneCarShield::enableShield(const matrix_t& pose) {
    if (!hasVisual()) return;
    if (!enabled_ && remaining_shield_energy_ > 0.0f) show(pose);
    enabled_ = true;
}

// Without clearEnergy the remainder survives, so enableShield(pose) can bring the shield back with
// what it had.
void KestrneCarShield::disableShield(bool clearEnergy) {
    hide();
    enabled_ = false;
    if (clearEnergy) remaining_shield_energy_ = 0.0f;
}

void KestrneCarShield::overwriteRemainingShieldEnergy(float energy) {
    if (!std::isfinite(energy)) {
        LOG_ERROR(Log::GAMEPLAY, "a shield energy that is not finite is refused");
        return;
    }
    if (energy > 0.0f && !enabled_) {
        // The pose is not known here, so the shield starts at the identity and is placed by the
        // next updateShield. Going through enableShield also means that an amount below the
        // minimum becomes the default fill.
        enableShield(matrix_t(), energy);
        return;
    }
    // Unlike setRemainingShieldEnergy this is not capped: the fill grows with the new amount.
    // Writing 0 does not hide the shield at once; updateShield does that when it finds the energy
    // gone.
    remaining_shield_energy_ = energy;
    full_shield_energy_ = std::max(full_shield_energy_, energy);
}

// enabled_ alone is not enough, because it stays set from the moment the energy runs out until
// updateShield calls disableShield.
bool KestrneCarShield::isEnabled() { return remaining_shield_energy_ > 0.0f && enabled_; }

float KestrneCarShield::getTimeLeftPercentage() {
    // Avoids a division by zero for a shield without a fill, and the negated test catches NaN too.
    // With a fill of 1000, a remainder of 250 gives 0.25 and a remainder below 0 gives 0.
    if (!(full_shield_energy_ > 0.0f)) return 0.0f;
    // A top-up above the last fill keeps the fill, so the fraction is capped.
    return std::min(std::max(remaining_shield_energy_, 0.0f) / full_shield_energy_, 1.0f);
}

// Capped at the last fill but not limited below, so a negative amount is stored and counts as
// empty. It does not switch the shield on.
void KestrneCarShield::setRemainingShieldEnergy(float energy) {
    if (!std::isfinite(energy)) {
        LOG_ERROR(Log::GAMEPLAY, "a shield energy that is not finite is refused");
        return;
    }
    remaining_shield_energy_ = std::min(energy, full_shield_energy_);
}

void KestrneCarShield::addRemainingShieldEnergy(float energy) {
    if (!std::isfinite(energy)) {
        LOG_ERROR(Log::GAMEPLAY, "a shield energy that is not finite is refused");
        return;
    }
    // With a fill of 1000 and 900 left, adding 300 gives 1000, not 1200. A negative amount drains
    // the shield.
    remaining_shield_energy_ = std::min(remaining_shield_energy_ + energy, full_shield_energy_);
}

// The events must equal the bullet value exactly, not merely contain it, and the pair must carry
// the bullet flag. Other contacts give null, which both notifyCollide methods take as nothing to
// do.
Bullet* KestrneCarShield::getContactBullet(const PhysicContact& contact) {
    if (contact.events != kBulletContactEvents || !(contact.pair.flags & kBulletContactPairFlag)) return nullptr;
    return contact.bullet_hit ? contact.bullet_hit->bullet : nullptr;
}

// Needs effect_container_ to exist already. It stops at the first mesh that fails and leaves the
// earlier ones in the container, so the caller has to drop the container when this returns false.
bool KestrneCarShield::loadCarShieldMesh(const Settings& block, const std::string& material) {
    const VehicleRenderableDesc desc = VehicleBase::createVehicleRenderableDesc(block);
    ResourceLoaderParams params;
    params.flags_ = kShieldMeshLoadFlags;
    params.stringParams_["default_material"] = material;
    params.floatParams_["scale"] = desc.scale;
    ResourceEngine* resources = ResourceEngine::getInstance();
    for (const VehicleRenderableLodDesc& lod : desc.levels) {
        for (const std::string& path : lod.model_paths) {
            const std::string name = mediaPath(path, "model_path");
            ref_ptr<M3DBase> base =
                (resources && !name.empty()) ? resources->loadAs<M3DBase>(name, true, &params) : ref_ptr<M3DBase>();
            if (!base) {
                LOG_ERROR(Log::GAMEPLAY, "a shield mesh cannot be loaded: " + path);
                return false;
            }
            ref_ptr<M3DInstance> instance = base->createInstance();
            if (!instance) return false;
            // Meshes of all detail levels sit in one container, and these distances tell them
            // apart.
            instance->setLODDistances(lod.near_distance, lod.far_distance);
            instance->setUniform2Override(PlasmaCarShield::kMeshUniform2);
            effect_container_->addInstance(instance);
            effect_container_->setPose(matrix_t());
        }
    }
    return true;
}

// Needs physic_material_ to be set beforehand. Both constructors ignore the result: a shield
// without a collision mesh can still be shown, but it receives no contacts.
bool KestrneCarShield::loadCollisionMesh(const Settings& block) {
    const float scale = block.getFloat("collision_model_scale", 1.0f);
    const std::string path = block.getString("collision_model_path", "");
    // The negated comparison also refuses NaN, which a plain test for 0 or less would let through.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        LOG_ERROR(Log::GAMEPLAY, "a shield's \"collision_model_scale\" must be a positive number");
        return false;
    }
    const std::string name = mediaPath(path, "collision_model_path");
    if (name.empty()) return false;
    ref_ptr<CollisionMeshBase> base = getCachedCollisionMeshBase(
        name, scale, kCollisionConvex, kCollisionHullVertexLimit, kCollisionSkinWidth, kCollisionKeep);
    if (!base) return false;
    PhysicEngine* physics = PhysicEngine::getInstance();
    // The instance is created from this base, so the material and the groups are set on the base
    // first.
    base->setMaterial(physic_material_);
    if (physics) {
        base->setActorGroup(static_cast<int32_t>(physics->getActorGroupID(kVehicleActorGroup)));
        base->setCollisionGroup(static_cast<int32_t>(physics->getCollisionGroupID(kCollisionGroup)));
    }
    const matrix_t identity;
    collision_mesh_instance_ = base->createInstance(&identity, true, PHYT_Dynamic);
    if (!collision_mesh_instance_) return false;
    // The mesh keeps a plain pointer to this shield, which the destructor has to take back.
    collision_mesh_instance_->setCollisionListener(this);
    collision_mesh_instance_->setUserData(this);
    // A kinematic body follows the poses it is given and is not pushed by forces or hits.
    collision_mesh_instance_->setKinematic(true);
    // Wheels never drive on a shield.
    for (physx::PxRigidActor* actor : collision_mesh_instance_->getPxRigidActors()) {
        if (!actor) continue;
        // getShapes fills a buffer supplied by the caller, so the vector is sized from the shape
        // count first.
        std::vector<physx::PxShape*> shapes(actor->getNbShapes());
        actor->getShapes(shapes.data(), static_cast<physx::PxU32>(shapes.size()));
        for (physx::PxShape* shape : shapes) {
            // PhysX returns the filter data by value, so the changed copy has to be written back
            // to the shape.
            physx::PxFilterData data = shape->getQueryFilterData();
            VehicleManager::setupVehicleShapeQueryFilterData(&data);
            shape->setQueryFilterData(data);
        }
    }
    return true;
}

bool KestrneCarShield::loadCarShieldAssetInstance(const Settings& block) {
    const std::string name = mediaPath(block.getString("ecfg_path", ""), "ecfg_path");
    if (name.empty()) return false;
    AssetEntity* assets = AssetEntity::getInstance();
    ref_ptr<AssetBaseManager> bases = assets ? assets->getAssetBaseManager() : ref_ptr<AssetBaseManager>();
    AssetInstanceScene* scene = assets ? assets->getDefaultInstanceScene() : nullptr;
    if (!bases || !scene) {
        LOG_ERROR(Log::GAMEPLAY, "the electric shield asset needs the asset entity: " + name);
        return false;
    }
    // The definition is loaded before an instance is requested under the same name. The instance
    // is then disabled, so nothing is visible until show() enables it.
    bases->loadAssetDefinition(name, true);
    asset_instance_ = scene->createAssetInstance(name, {}, AssetInstanceDesc());
    if (!asset_instance_) return false;
    asset_instance_->setEnabled(false, true);
    return true;
}

PlasmaCarShield::PlasmaCarShield(KestruneCar* car, const Settings& vehicleSettings) : car_(car) {
    full_shield_energy_ = default_shield_energy_;
    // The fill is set but the remainder is zero, so a new shield holds no energy until it is given
    // some.
    remaining_shield_energy_ = 0.0f;
    effect_container_ = ref_ptr<M3DInstanceEffectContainer>(new M3DInstanceEffectContainer());
    impacts_.reserve(kMaxImpacts + 1);
    Settings block;
    if (!vehicleSettings.get(kModelBlock, block)) return;
    if (!loadCarShieldMesh(block, kDefaultMaterial)) {
        enabled_ = false;
        // The container may hold meshes loaded before the failing one, so it is dropped as a
        // whole.
        effect_container_ = ref_ptr<M3DInstanceEffectContainer>();
    } else {
        physic_material_ = namedMaterial(kPhysicMaterial);
        loadCollisionMesh(block);
    }
    // Fills the list with finished ripples, far away and with no time left. From then on its size
    // stays at kMaxImpacts, as a hit removes the front entry before adding its own at the back.
    const float m = std::numeric_limits<float>::max();
    impacts_.assign(kMaxImpacts, Point4D(m, m, m, 0.0f));
}

PlasmaCarShield::~PlasmaCarShield() { impacts_.clear(); }

void PlasmaCarShield::notifyCollide(PhysicContact& contact) {
    Bullet* bullet = getContactBullet(contact);
    if (!bullet || !enabled_) return;
    // While the oldest ripple is still visible no new one is recorded.
    if (!impacts_.empty() && impacts_.front().w <= kImpactFadedMs) {
        if (impacts_.size() >= kMaxImpacts) impacts_.erase(impacts_.begin());
        ref_ptr<M3DInstance> first = effect_container_ ? effect_container_->getInstance(0) : ref_ptr<M3DInstance>();
        const Point3D origin = first ? first->getPose().getTrans() : Point3D(0.0f, 0.0f, 0.0f);
        // The hit is stored relative to the first mesh, so the ripple travels with the shield. A
        // bullet at (12, 1, 5) on a mesh at (10, 0, 5) is kept as (2, 1, 0), and updateShield
        // draws it at (22, 1, 5) once the pose is at (20, 0, 5).
        const Point3D at = bullet->getPose().getTrans() - origin;
        impacts_.push_back(Point4D(at.x, at.y, at.z, kImpactFadeMs));
    }
    if (physic_material_) bullet->setPhysicMaterialId(static_cast<int32_t>(physic_material_->getID()));
    // The last argument is the absorbed share, as in the electric shield; here the whole damage
    // counts as absorbed.
    if (KestruneVehiclePlayer* driver = driverOf(car_)) driver->notifyShieldProtected(1, bulletDamage(*bullet), 1.0f);
}

void PlasmaCarShield::publishEffectParams() {
    if (!effect_container_) return;
    EffectParams& params = effect_container_->getEffectParams();
    params.Set(EffectParams::FLOAT_PARAM_0, getTimeLeftPercentage());
    // The effect receives the address of the member array, not a copy, so later writes to
    // impact_params_ are seen through the same pointer.
    params.Set(EffectParams::VOID_PARAM_1, static_cast<void*>(impact_params_));
}

void PlasmaCarShield::updateShield(const matrix_t& pose) {
    if (!hasVisual()) return;
    if (effect_container_) effect_container_->setPose(pose);
    if (implode_factor_ > 0.0f) {
        implode_factor_ = std::max(implode_factor_ - kImplodeStep, 0.0f);
        if (implode_factor_ == 0.0f)
            for (Point4D& p : impact_params_) p.w = 0.0f;
    }
    // Tested after the implosion has advanced, so the shield goes off in the very call in which
    // the factor reaches 0. While the factor is above 0, an empty shield is kept for its
    // implosion.
    if (remaining_shield_energy_ <= 0.0f && enabled_ && implode_factor_ <= 0.0f) {
        disableShield(false);
        return;
    }
    const Point3D at = pose.getTrans();
    if (remaining_shield_energy_ > 0.0f && enabled_ && effect_container_ &&
        !effect_container_->getInstances().empty()) {
        const float dt = frameTimeMs(car_);
        for (size_t i = 0; i < impacts_.size() && i < kMaxImpacts; ++i) {
            Point4D& impact = impacts_[i];
            // The time left falls by the frame's milliseconds and stops at 0. It is published as a
            // share of the fade time, so a ripple halfway through its life gives 0.5.
            impact.w = std::max(impact.w - dt, 0.0f);
            impact_params_[i] = Point4D(at.x + impact.x, at.y + impact.y, at.z + impact.z, impact.w / kImpactFadeMs);
        }
        publishEffectParams();
        moveCollisionMesh(pose);
    } else if (implode_factor_ > 0.0f) {
        // During the implosion the ripples share one strength that falls with the factor, and they
        // keep the positions last published.
        for (Point4D& p : impact_params_) p.w = implode_factor_ * kImplodeRippleFactor;
        publishEffectParams();
        moveCollisionMesh(pose);
    }
}

ElectricCarShield::ElectricCarShield(KestruneCar* car, const Settings& vehicleSettings, int carClass) : car_(car) {
    full_shield_energy_ = default_shield_energy_;
    remaining_shield_energy_ = 0.0f;
    // This container gets no meshes, since the asset instance is the visual. It still matters:
    // updateShield moves the collision mesh only while the container exists.
    effect_container_ = ref_ptr<M3DInstanceEffectContainer>(new M3DInstanceEffectContainer());
    Settings block;
    if (!vehicleSettings.get(kModelBlock, block)) return;
    if (loadCarShieldAssetInstance(block)) {
        physic_material_ = namedMaterial(kPhysicMaterial);
        loadCollisionMesh(block);
    } else {
        enabled_ = false;
        effect_container_ = ref_ptr<M3DInstanceEffectContainer>();
    }
    const KestruneSettings* settings = KestruneSettings::getInstance();
    // Without game settings the tier is empty: the absorption list has no entries, so hits are
    // absorbed in full, and the colour and the ricochet limit keep their defaults.
    const Settings tier = settings ? settings->getShieldSettings(carClass) : Settings();
    damage_class_absorbation_ = tier.getIndexedFloatList("DamageClassAbsorbation");
    Point3D colour;
    if (tier.get("Color", colour)) shield_color_ = colour;
    int noRicochet = kNoRicochetClass;
    if (tier.get("DamageClassNoRicochet", noRicochet)) damage_class_no_ricochet_ = noRicochet;
}

ElectricCarShield::~ElectricCarShield() { damage_class_absorbation_.clear(); }

void ElectricCarShield::notifyCollide(PhysicContact& contact) {
    Bullet* bullet = getContactBullet(contact);
    if (!bullet || !enabled_) return;
    // A weapon class outside the list, including -1, keeps this value and is absorbed in full.
    float absorbed = 1.0f;
    const int weaponClass = bulletWeaponClass(*bullet);
    if (weaponClass >= 0 && weaponClass < static_cast<int>(damage_class_absorbation_.size()))
        absorbed = damage_class_absorbation_[weaponClass];
    const float damage = bulletDamage(*bullet);
    if (car_) {
        const WeaponType* type = bullet->getWeaponType();
        // The car takes what the shield lets through: damage of 40 with an absorption of 0.75
        // leaves 10 for the car, while the driver is told of the full 40 and the 0.75.
        car_->addCarDamageFromBullet(bullet, (1.0f - absorbed) * damage, type ? type->getWeaponID() : wID_INVALID);
        if (KestruneVehiclePlayer* driver = driverOf(car_)) driver->notifyShieldProtected(0, damage, absorbed);
    }
    if (physic_material_) bullet->setPhysicMaterialId(static_cast<int32_t>(physic_material_->getID()));
    Shooter* shooter = bullet->getShooter();
    const WeaponType* type = bullet->getWeaponType();
    // The limit itself still ricochets: with a limit of 3, class 3 is thrown back and class 4 is
    // not. The bullet type must allow it too.
    if (!shooter || !type || !type->getBulletType().allows_ricochet_ || weaponClass > damage_class_no_ricochet_) return;
    bullet->reflect();
    // The driver is remembered by the shooter, so a shooter killed by its own returned bullet credits it.
    GamePlayer* shooterPlayer = shooter->getGamePlayer();
    KestruneVehiclePlayer* driver = driverOf(car_);
    if (!shooterPlayer || !driver || shooterPlayer->getPlayerClass() != GamePlayerDescription::PC_SHOOTER) return;
    if (auto* turretPlayer = dynamic_cast<KestruneTurretGamePlayer*>(shooterPlayer))
        turretPlayer->setRicochetPlayer(driver->getPlayerID());
}

void ElectricCarShield::updateShield(const matrix_t& pose) {
    if (!hasVisual()) return;
    if (effect_container_) effect_container_->setPose(pose);
    if (asset_instance_) asset_instance_->setPose(pose, 0);
    if (effect_container_ && collision_mesh_instance_) {
        matrix_t m = pose;
        // A disabled shield's mesh is moved away from the car to a fixed spot, which replaces the
        // whole position and not just the height.
        if (!enabled_) m.setTrans(Point3D(0.0f, kParkedDepth, 0.0f));
        moveCollisionMesh(m);
    }
    // The drain follows the frame time, so it does not depend on the frame rate. The last step can
    // go below 0, which getTimeLeftPercentage clamps.
    if (enabled_) remaining_shield_energy_ -= frameTimeMs(car_) * kEnergyPerMs;
    // Checked after the drain, so the shield goes off in the frame in which it runs empty. Its
    // mesh is parked by the next call, and until then enabled_ keeps hits from counting.
    if (remaining_shield_energy_ <= 0.0f && enabled_) disableShield(false);
}
