/*
 * Maps the keys of a weapon file onto the fields of a bullet type and back, and turns the names
 * among them into loaded resources. Tables pair each plain key with a pointer to member, so
 * reading and writing walk the same lists; the two lists of indexed blocks are handled by hand.
 * ReadSettings fills the fields first and calls the four preload methods afterwards, because those
 * work from the names, the model scale and the list entries just read. What the preloads resolve
 * stays in the bullet type and is left out when settings are written.
 */
#include "Tarvisk/vehicle/weapons/BulletType.h"

#include "Asset/ms3d/M3DBase.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterial.h"
#include "Physic/PhysicMaterialManager.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Texture.h"
#include "ParticleModule/ParticleEffectType.h"
#include "Tarvisk/vehicle/weapons/WeaponSettings.h"

using weapon_settings::kAnySign;
using weapon_settings::kNotNegative;

namespace {
// Ties a key to a float field through a pointer to member, so one constant table serves every
// BulletType object: this->*member picks the field at the moment of use. The sign is the rule
// handed to readFloat along with the value.
struct FloatKey {
    const char* key;
    float BulletType::*member;
    weapon_settings::Sign sign;
};
// Flags have no range to check, so there is no rule here and they go straight through
// Settings::get.
struct BoolKey {
    const char* key;
    bool BulletType::*member;
};
// The int32_t pointer type lets readInt fill the field directly; the writer casts the value to
// int.
struct IntKey {
    const char* key;
    int32_t BulletType::*member;
};
// Names of resources have their own table because they pass through readName, while other strings,
// such as the physic material names in the blocks, are read with plain get.
struct NameKey {
    const char* key;
    std::string BulletType::*member;
};

// A row here is all a float needs to be both read and written; a field without a row is neither.
// The key text is what gets matched in weapon files, so changing its spelling cuts the link to
// files that use it. Velocity, radii, the homing delay and the lifetime take kNotNegative.
// BulletHomingLockOnSeconds takes any sign, since WeaponInstance treats zero or less as "no
// lock-on time needed".
const FloatKey kFloatKeys[] = {
    {"BulletModelOffsetX", &BulletType::BulletModelOffsetX, kAnySign},
    {"BulletModelOffsetY", &BulletType::BulletModelOffsetY, kAnySign},
    {"BulletModelOffsetZ", &BulletType::BulletModelOffsetZ, kAnySign},
    {"BulletHomingDelay", &BulletType::BulletHomingDelay, kNotNegative},
    {"BulletModelScale", &BulletType::BulletModelScale, kAnySign},
    {"BulletSizeX", &BulletType::BulletSizeX, kAnySign},
    {"BulletSizeY", &BulletType::BulletSizeY, kAnySign},
    {"BulletSizeZ", &BulletType::BulletSizeZ, kAnySign},
    {"BulletLifetime", &BulletType::BulletLifetime, kNotNegative},
    {"BulletVelocity", &BulletType::BulletVelocity, kNotNegative},
    {"ImpactParticleRestitution", &BulletType::ImpactParticleRestitution, kAnySign},
    {"ImpactParticleVeloScale", &BulletType::ImpactParticleVeloScale, kAnySign},
    {"BulletDamageFieldRadius", &BulletType::BulletDamageFieldRadius, kNotNegative},
    {"BulletDamageFieldRadialForce", &BulletType::BulletDamageFieldRadialForce, kAnySign},
    {"BulletDamageFieldRadialVelocity", &BulletType::BulletDamageFieldRadialVelocity, kAnySign},
    {"BulletSparseDamageFieldRadius", &BulletType::BulletSparseDamageFieldRadius, kNotNegative},
    {"BulletSparseDamageFieldRadialForce", &BulletType::BulletSparseDamageFieldRadialForce, kAnySign},
    {"BulletSparseDamageFieldRadialVelocity", &BulletType::BulletSparseDamageFieldRadialVelocity, kAnySign},
    {"BulletDamageApplied", &BulletType::BulletDamageApplied, kAnySign},
    {"BulletDamageFacotrAppliedToDestructibleCompound", &BulletType::BulletDamageFacotrAppliedToDestructibleCompound,
     kAnySign},
    {"BulletSparseDamageApplied", &BulletType::BulletSparseDamageApplied, kAnySign},
    {"ForceApplied", &BulletType::ForceApplied, kAnySign},
    {"BulletHomingFactorMax", &BulletType::BulletHomingFactorMax, kAnySign},
    {"BulletHomingAngleNear", &BulletType::BulletHomingAngleNear, kAnySign},
    {"BulletHomingAngleFar", &BulletType::BulletHomingAngleFar, kAnySign},
    {"BulletHomingFactorMin", &BulletType::BulletHomingFactorMin, kAnySign},
    {"BulletHomingLockOnSeconds", &BulletType::BulletHomingLockOnSeconds, kAnySign},
    {"AssistRadius", &BulletType::AssistRadius, kNotNegative},
    {"BulletMass", &BulletType::BulletMass, kAnySign},
    {"BulletAngularDamping", &BulletType::BulletAngularDamping, kAnySign},
    {"BulletLinearDamping", &BulletType::BulletLinearDamping, kAnySign},
    {"GrenadeTriggerRadius", &BulletType::GrenadeTriggerRadius, kNotNegative},
    {"BulletAOEDamageMin", &BulletType::BulletAOEDamageMin, kAnySign},
    {"homing_amp_x_", &BulletType::homing_amp_x_, kAnySign},
    {"homing_amp_y_", &BulletType::homing_amp_y_, kAnySign},
    {"homing_x_freq_", &BulletType::homing_x_freq_, kAnySign},
    {"homing_y_freq_", &BulletType::homing_y_freq_, kAnySign},
    {"hom_damp_t_", &BulletType::hom_damp_t_, kAnySign},
    {"hom_damp_f_", &BulletType::hom_damp_f_, kAnySign},
};
// The same rule as for the floats: add the row and both directions follow. The order of the rows
// decides only the order in which the keys are visited.
const BoolKey kBoolKeys[] = {
    {"BulletUseGravity", &BulletType::BulletUseGravity},
    {"BulletIsGrenade", &BulletType::BulletIsGrenade},
    {"BulletIsSticky", &BulletType::BulletIsSticky},
    {"BulletEnableCCD", &BulletType::BulletEnableCCD},
    {"allows_ricochet_", &BulletType::allows_ricochet_},
    {"UseContactNormal", &BulletType::UseContactNormal},
    {"IsIncreasingHealth", &BulletType::IsIncreasingHealth},
    {"BulletHomingScalesDamage", &BulletType::BulletHomingScalesDamage},
    {"BulletHomingScaledByTargetSpeed", &BulletType::BulletHomingScaledByTargetSpeed},
    {"BulletUseTriggerActor", &BulletType::BulletUseTriggerActor},
    {"use_homing_noise_", &BulletType::use_homing_noise_},
};
// A BulletGuidanceType other than 0 makes WeaponInstance::onFire set the homing factor to 1
// whatever target was found.
const IntKey kIntKeys[] = {
    {"BulletPhysicType", &BulletType::BulletPhysicType},
    {"BulletGuidanceType", &BulletType::BulletGuidanceType},
};
// The four fields start as "NONE". Each is handed to a preload method after reading, so a new name
// here also needs a line there before anything is loaded for it.
const NameKey kNameKeys[] = {
    {"BulletModelFilePath", &BulletType::BulletModelFilePath},
    {"GrenadeParticleFile", &BulletType::GrenadeParticleFile},
    {"BulletFlyParticleEffect", &BulletType::BulletFlyParticleEffect},
    {"BulletOnDieParticleEffect", &BulletType::BulletOnDieParticleEffect},
};

// Gives 0 when there is no physics engine or no material manager. WeaponInstance compares only hit
// materials above 0, so an entry left with id 0 cannot match by physic material.
unsigned materialIdOf(const std::string& name) {
    PhysicEngine* physics = PhysicEngine::getInstance();
    PhysicMaterialManager* materials = physics ? physics->getPhysicMaterialManager() : nullptr;
    return materials ? materials->getMaterialID(name) : 0u;
}

// Returns an empty reference for a name that stands for no resource, a missing resource engine or
// a failed load, so callers have one case to test.
ref_ptr<ManagedTexture2> loadDecalTexture(const std::string& name, bool normalMap) {
    if (weapon_settings::isNoResource(name)) return ref_ptr<ManagedTexture2>();
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return ref_ptr<ManagedTexture2>();
    TextureLoadDesc desc;
    // Normal maps keep their vectors: no block compression.
    desc.uncompressed = normalMap;
    // The name is taken as relative to the media prefix. There is no second attempt with the name
    // as written, unlike for particle effects.
    ref_ptr<Texture> texture = resources->loadTexture(IO_MEDIA_PREFIX + name, desc);
    if (!texture) return ref_ptr<ManagedTexture2>();
    return ref_ptr<ManagedTexture2>(new ManagedTexture2(texture));
}
}  // namespace

// The shared flag reaches loadAs in both attempts, so a caller gets the same kind of loading
// whichever form of the name succeeds.
ref_ptr<ParticleEffectType> loadWeaponParticleEffect(const std::string& name, bool shared) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return ref_ptr<ParticleEffectType>();
    ref_ptr<ParticleEffectType> type;
    // A name that is not contained skips this attempt and leaves type empty, which is what lets
    // the next line try it as written.
    if (weapon_settings::isContainedName(name))
        type = resources->loadAs<ParticleEffectType>(IO_MEDIA_PREFIX + name, shared);
    // Runs after a skipped or failed first attempt. With "fx/a" the first try is the media prefix
    // plus "fx/a", the second "fx/a" alone; a success in the first keeps the second from running.
    if (!type && weapon_settings::isAllowedAsWritten(name)) type = resources->loadAs<ParticleEffectType>(name, shared);
    return type;
}

// The special members are defaulted here, member by member. A copy therefore shares the model,
// effects, textures and material with its source through the references, while the names, numbers
// and lists are its own.
BulletType::BulletType() = default;
BulletType::BulletType(const BulletType& other) = default;
BulletType& BulletType::operator=(const BulletType& other) = default;
BulletType::~BulletType() = default;

// Replaces the configuration and reloads its resources in one go, so the names and the resolved
// objects agree once it returns.
void BulletType::ReadSettings(Settings& settings) {
    // setSourceName has to run before this, or the readers get an empty file name for their
    // messages.
    const std::string& file = source_name_;
    for (const FloatKey& k : kFloatKeys) weapon_settings::readFloat(settings, file, k.key, this->*k.member, k.sign);
    for (const BoolKey& k : kBoolKeys) settings.get(k.key, this->*k.member);
    for (const IntKey& k : kIntKeys) weapon_settings::readInt(settings, file, k.key, this->*k.member);
    for (const NameKey& k : kNameKeys) weapon_settings::readName(settings, file, k.key, this->*k.member);

    // Without the clear a second read of the same object would append its blocks to those of the
    // first.
    on_die_config_.clear();
    for (const Settings& block : settings.getIndexedSettingsList("BulletOnDieConfig")) {
        // A fresh entry for each block starts from the struct's defaults, such as terrain material
        // -1, so nothing carries over from the block before.
        OnDieConfigEntry entry;
        weapon_settings::readName(block, file, "BulletOnDieParticleEffect", entry.particle_effect_);
        weapon_settings::readInt(block, file, "BulletOnDieTerrainMaterial", entry.terrain_material_);
        block.get("BulletOnDiePhysicMaterial", entry.physic_material_);
        on_die_config_.push_back(entry);
    }
    // Decal lifetimes are in milliseconds, 10000 by default, whereas BulletLifetime is compared
    // with an age in seconds.
    impact_decal_config_.clear();
    for (const Settings& block : settings.getIndexedSettingsList("ImpactDecalConfig")) {
        ImpactDecalConfigEntry entry;
        weapon_settings::readName(block, file, "ImpactDecalDiffuseTexture", entry.diffuse_texture_);
        weapon_settings::readName(block, file, "ImpactDecalNormalTexture", entry.normal_texture_);
        weapon_settings::readFloat(block, file, "ImpactDecalRadius", entry.radius_, kNotNegative);
        weapon_settings::readFloat(block, file, "ImpactDecalLifetime", entry.lifetime_, kNotNegative);
        weapon_settings::readInt(block, file, "ImpactDecalTerrainMaterial", entry.terrain_material_);
        block.get("ImpactDecalPhysicMaterial", entry.physic_material_);
        impact_decal_config_.push_back(entry);
    }
    // These come last because they use what was just read: the model needs its path and scale, the
    // particles and decals their finished lists. They do not depend on one another.
    preloadModel();
    preloadParticles(true);
    preloadImpactDecal();
    preloadMaterial();
}

// The counterpart of ReadSettings. Material ids and loaded objects are not written, as a later
// read derives them from the names again. physic_material_name_ has no key, so it is neither read
// nor written.
void BulletType::WriteSettings(Settings& settings) const {
    for (const FloatKey& k : kFloatKeys) settings.set(k.key, this->*k.member);
    for (const BoolKey& k : kBoolKeys) settings.set(k.key, this->*k.member);
    // The cast hands Settings::set a plain int, so the overload chosen does not hang on how
    // int32_t is defined.
    for (const IntKey& k : kIntKeys) settings.set(k.key, static_cast<int>(this->*k.member));
    for (const NameKey& k : kNameKeys) settings.set(k.key, this->*k.member);
    for (size_t i = 0; i < on_die_config_.size(); ++i) {
        const OnDieConfigEntry& entry = on_die_config_[i];
        Settings block;
        block.set("BulletOnDieParticleEffect", entry.particle_effect_);
        block.set("BulletOnDieTerrainMaterial", static_cast<int>(entry.terrain_material_));
        block.set("BulletOnDiePhysicMaterial", entry.physic_material_);
        // The position in the list becomes the block's index: three entries give blocks 0, 1 and
        // 2.
        settings.setIndexedSetting("BulletOnDieConfig", static_cast<int>(i), block);
    }
    for (size_t i = 0; i < impact_decal_config_.size(); ++i) {
        const ImpactDecalConfigEntry& entry = impact_decal_config_[i];
        Settings block;
        block.set("ImpactDecalDiffuseTexture", entry.diffuse_texture_);
        block.set("ImpactDecalNormalTexture", entry.normal_texture_);
        block.set("ImpactDecalRadius", entry.radius_);
        block.set("ImpactDecalLifetime", entry.lifetime_);
        block.set("ImpactDecalTerrainMaterial", static_cast<int>(entry.terrain_material_));
        block.set("ImpactDecalPhysicMaterial", entry.physic_material_);
        settings.setIndexedSetting("ImpactDecalConfig", static_cast<int>(i), block);
    }
}

// Can be called again after the path or the scale has changed.
void BulletType::preloadModel() {
    // Emptied first, so that each early return below means "no model" and not the model of an
    // earlier path.
    model_ = ref_ptr<M3DBase>();
    if (weapon_settings::isNoResource(BulletModelFilePath)) return;
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources || !weapon_settings::isContainedName(BulletModelFilePath)) return;
    ResourceLoaderParams params;
    // The scale goes in as a load parameter. Setting BulletModelScale afterwards does not touch
    // model_ until this method runs again.
    params.floatParams_["scale"] = BulletModelScale;
    params.floatParams_["bake_pose_0_to_vb_"] = 0.0f;
    model_ = resources->loadAs<M3DBase>(IO_MEDIA_PREFIX + BulletModelFilePath, true, &params);
}

// Resolves the effects that are spawned later from on_die_config_, from on_die_effect_ when no
// entry fits, and during flight. Results are assigned even when empty, so a failed load also
// removes the effect held before.
void BulletType::preloadParticles(bool shared) {
    // Tests for a name that stands for no resource before the loader sees it, so "NONE" costs no
    // lookup for the three single effects.
    auto loadNamed = [shared](const std::string& name) {
        return weapon_settings::isNoResource(name) ? ref_ptr<ParticleEffectType>()
                                                   : loadWeaponParticleEffect(name, shared);
    };
    on_die_effect_ = loadNamed(BulletOnDieParticleEffect);
    for (OnDieConfigEntry& entry : on_die_config_) {
        // Every entry tries both forms, "NONE" included.
        entry.effect_type_ = loadWeaponParticleEffect(entry.particle_effect_, shared);
        // An entry without a material name gets id 0 directly and can then match by terrain only.
        entry.physic_material_id_ = entry.physic_material_.empty() ? 0u : materialIdOf(entry.physic_material_);
    }
    fly_effect_ = loadNamed(BulletFlyParticleEffect);
    grenade_effect_ = loadNamed(GrenadeParticleFile);
}

// Needs the list filled by ReadSettings; entries are changed in place and keep their order.
void BulletType::preloadImpactDecal() {
    for (ImpactDecalConfigEntry& entry : impact_decal_config_) {
        // The test stands outside the loader although the loader makes it too: here it leaves
        // diffuse_ as it is, while the loader's empty result would overwrite it.
        if (!weapon_settings::isNoResource(entry.diffuse_texture_))
            entry.diffuse_ = loadDecalTexture(entry.diffuse_texture_, false);
        // The true asks for an uncompressed texture; the diffuse texture above goes without.
        if (!weapon_settings::isNoResource(entry.normal_texture_))
            entry.normal_ = loadDecalTexture(entry.normal_texture_, true);
        entry.physic_material_id_ = materialIdOf(entry.physic_material_);
    }
}

// Fetches the material object itself, not its id as for the list entries. The name is
// "bullet_material" unless other code sets the field, and without an engine or manager the
// reference is emptied.
void BulletType::preloadMaterial() {
    PhysicEngine* physics = PhysicEngine::getInstance();
    PhysicMaterialManager* materials = physics ? physics->getPhysicMaterialManager() : nullptr;
    physic_material_ = materials ? materials->getMaterial(physic_material_name_) : ref_ptr<PhysicMaterial>();
}
