// The projectile part of a weapon file: model, speed, lifetime, damage fields,
// homing and guidance, impact decals and end-of-life effects. Held by value in
// every weapon type; its named resources are resolved once after reading, so
// bullets in flight never look anything up by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/ms3d/M3DBase.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicMaterial.h"
#include "Renderer/ManagedTexture2.h"
#include "ParticleModule/ParticleEffectType.h"

// The entries hold resolved resources by reference, so whoever copies them sees the resource classes whole.
class Settings;

struct OnDieConfigEntry {
    std::string particle_effect_;      // "BulletOnDieParticleEffect"
    int32_t terrain_material_ = -1;    // "BulletOnDieTerrainMaterial"; -1 matches no terrain
    uint32_t physic_material_id_ = 0;  // resolved from the name
    std::string physic_material_;      // "BulletOnDiePhysicMaterial"
    ref_ptr<ParticleEffectType> effect_type_;
};

struct ImpactDecalConfigEntry {
    std::string diffuse_texture_;      // "ImpactDecalDiffuseTexture"
    std::string normal_texture_;       // "ImpactDecalNormalTexture"
    float radius_ = 0.1f;              // "ImpactDecalRadius"
    float lifetime_ = 10000.0f;        // "ImpactDecalLifetime", milliseconds
    int32_t terrain_material_ = -1;    // "ImpactDecalTerrainMaterial"
    uint32_t physic_material_id_ = 0;  // resolved from the name
    std::string physic_material_;      // "ImpactDecalPhysicMaterial"
    ref_ptr<ManagedTexture2> diffuse_;
    ref_ptr<ManagedTexture2> normal_;
};

class BulletType {
    friend class WeaponType;

public:
    BulletType();
    BulletType(const BulletType& other);
    BulletType& operator=(const BulletType& other);
    ~BulletType();

    void preloadModel();
    void preloadParticles(bool shared);
    void preloadImpactDecal();
    void preloadMaterial();

    // The file the keys came from, for the error log.
    void setSourceName(const std::string& name) { source_name_ = name; }

    // The keys, named as the weapon file names them.
    float BulletModelOffsetX = 0.0f;
    float BulletModelOffsetY = 0.0f;
    float BulletModelOffsetZ = 0.0f;
    float BulletHomingDelay = 0.0f;
    float BulletModelScale = 0.01f;
    int32_t BulletPhysicType = 0;
    float BulletSizeX = 1.0f;
    float BulletSizeY = 1.0f;
    float BulletSizeZ = 1.0f;
    bool BulletUseGravity = false;
    float BulletLifetime = 10.0f;
    std::string BulletModelFilePath = "NONE";
    float BulletVelocity = 100.0f;
    bool BulletIsGrenade = false;
    bool BulletIsSticky = false;
    bool BulletEnableCCD = false;
    bool allows_ricochet_ = true;
    bool UseContactNormal = true;
    float ImpactParticleRestitution = 0.0f;
    float ImpactParticleVeloScale = 0.0f;
    float BulletDamageFieldRadius = 0.0f;
    float BulletDamageFieldRadialForce = 0.0f;
    float BulletDamageFieldRadialVelocity = 20.0f;
    float BulletSparseDamageFieldRadius = 0.0f;
    float BulletSparseDamageFieldRadialForce = 0.0f;
    float BulletSparseDamageFieldRadialVelocity = 20.0f;
    float BulletDamageApplied = 10.0f;
    float BulletDamageFacotrAppliedToDestructibleCompound = 1.0f;
    float BulletSparseDamageApplied = 0.0f;
    float ForceApplied = 0.0f;
    bool IsIncreasingHealth = false;
    float BulletHomingFactorMax = 0.0f;
    float BulletHomingAngleNear = 0.0f;
    float BulletHomingAngleFar = 0.0f;
    float BulletHomingFactorMin = 0.0f;
    bool BulletHomingScalesDamage = false;
    bool BulletHomingScaledByTargetSpeed = false;
    float BulletHomingLockOnSeconds = 1.0f;
    int32_t BulletGuidanceType = 0;
    float AssistRadius = 0.0f;
    bool BulletUseTriggerActor = false;
    std::string GrenadeParticleFile = "NONE";
    std::string BulletFlyParticleEffect = "NONE";
    std::string BulletOnDieParticleEffect = "NONE";
    float BulletMass = 1.0f;
    float BulletAngularDamping = 0.0f;
    float BulletLinearDamping = 0.0f;
    float GrenadeTriggerRadius = 0.0f;
    float BulletAOEDamageMin = 0.2f;
    bool use_homing_noise_ = true;
    float homing_amp_x_ = 1.0f;
    float homing_amp_y_ = 1.33f;
    float homing_x_freq_ = 1.0f;
    float homing_y_freq_ = 2.6f;
    float hom_damp_t_ = 0.33f;
    float hom_damp_f_ = 3.33f;

    std::string physic_material_name_ = "bullet_material";
    std::vector<OnDieConfigEntry> on_die_config_;
    std::vector<ImpactDecalConfigEntry> impact_decal_config_;

    ref_ptr<M3DBase> model_;
    ref_ptr<ParticleEffectType> on_die_effect_;
    ref_ptr<ParticleEffectType> fly_effect_;
    ref_ptr<ParticleEffectType> grenade_effect_;
    ref_ptr<PhysicMaterial> physic_material_;

protected:
    void ReadSettings(Settings& settings);
    void WriteSettings(Settings& settings) const;

private:
    std::string source_name_;
};

// A particle effect type loaded below "media:/", then, when that gives none, by the name as written (only where
// the name stays inside the media storage).
ref_ptr<ParticleEffectType> loadWeaponParticleEffect(const std::string& name, bool shared);
