// The holder of one of a weapon type's particle effects: the legacy particle
// system it made, with operations to make, step, emit into and release it.
// A weapon type holds three: bullet sprites, trails and muzzle flashes.
#pragma once

#include <cstdint>

#include "ParticleModule/WeaponParticleParams.h"

class CParticleSystemOld;
class WeaponMuzzle;
struct Particle;

class WeaponParticleSystem {
public:
    static constexpr int32_t kBulletCapacity = 1000;
    static constexpr int32_t kTrailCapacity = 1000;
    static constexpr int32_t kMuzzleFlashCapacity = 300;

    WeaponParticleSystem() = default;
    ~WeaponParticleSystem() { releaseOldParticleSystem(); }
    WeaponParticleSystem(const WeaponParticleSystem&) = delete;
    WeaponParticleSystem& operator=(const WeaponParticleSystem&) = delete;

    // Each makes the particle engine when missing and replaces a system held before. False, holding none, when no
    // particle engine can be had.
    bool createBulletParticleSystem(int32_t effect, int32_t maxParticles);
    bool createTrailParticleSystem();
    bool createMuzzleFlashParticleSystem();

    // Lets the engine move and draw the system at its next particle frame.
    void frameMoveWeaponParticles();
    void releaseOldParticleSystem();

    // Null without a system or at its limit.
    Particle* takeUpdaterParticle(const BulletParticleParams& params);
    // The trail's head; null without a system, at its limit or without an engine.
    Particle* takePooledParticle(const BulletTrailParams& params);
    void emitMuzzleFlash(const MuzzleFlashParams& params, WeaponMuzzle* muzzle);
    // The flashes of a muzzle that is going end now, so none reads it afterwards.
    void forgetMuzzle(const WeaponMuzzle* muzzle);

    CParticleSystemOld* getSystem() const { return system_; }

private:
    CParticleSystemOld* system_ = nullptr;
};
