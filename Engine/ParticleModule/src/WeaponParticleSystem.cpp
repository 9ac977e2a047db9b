/*
 * Makes one engine-driven particle system with the updater for its effect, and passes emissions on
 * to that updater. Creating a system releases the one held before, and the emitting calls do
 * nothing useful until a creation has succeeded. The emit call has to match the creation call,
 * because the updater's type is not checked.
 */
#include "ParticleModule/WeaponParticleSystem.h"

#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/WeaponParticleUpdaters.h"

namespace {
constexpr unsigned kSystemKind = 7;
constexpr int32_t kWeaponStage = 1;
constexpr int32_t kTrailAndFlashEffect = 0;

// The cast is static: Updater must be the class that the matching create method passed to
// makeSystem.
template <class Updater>
Updater* updaterOf(CParticleSystemOld* system) {
    return system ? static_cast<Updater*>(system->GetParticleUpdater()) : nullptr;
}
}  // namespace

namespace {
// Takes over the updater. Without an engine there is nobody to pass it to, so it is deleted here.
CParticleSystemOld* makeSystem(AbstractParticleUpdaterOld* updater, int32_t capacity, int32_t effect) {
    ParticleSystemEngine* engine = ParticleSystemEngine::ensureParticleEngine();
    if (!engine) {
        delete updater;
        return nullptr;
    }
    CParticleSystemOld* system = engine->createParticleSystem(capacity, kSystemKind, updater, effect, kWeaponStage);
    if (system) system->SetDoSortedFrameMove(true);
    return system;
}
}  // namespace

bool WeaponParticleSystem::createBulletParticleSystem(int32_t effect, int32_t maxParticles) {
    // The old system goes first, so a failed creation leaves the holder empty instead of with the
    // previous effect.
    releaseOldParticleSystem();
    system_ = makeSystem(new BulletParticleUpdater(), maxParticles, effect);
    return system_ != nullptr;
}

bool WeaponParticleSystem::createTrailParticleSystem() {
    releaseOldParticleSystem();
    system_ = makeSystem(new BulletTrailUpdater(), kTrailCapacity, kTrailAndFlashEffect);
    return system_ != nullptr;
}

bool WeaponParticleSystem::createMuzzleFlashParticleSystem() {
    releaseOldParticleSystem();
    system_ = makeSystem(new MuzzleFlashUpdater(), kMuzzleFlashCapacity, kTrailAndFlashEffect);
    return system_ != nullptr;
}

void WeaponParticleSystem::frameMoveWeaponParticles() {
    if (!system_) return;
    system_->deferedFrameMove(true, true);
    system_->deferedRender();
}

void WeaponParticleSystem::releaseOldParticleSystem() {
    if (!system_) return;
    // The engine must drop the system before it is deleted, or it would keep a dangling pointer.
    // With the engine already gone only the deletion remains.
    if (ParticleSystemEngine::instance_) ParticleSystemEngine::instance_->removeParticleSystem(system_);
    delete system_;
    system_ = nullptr;
}

Particle* WeaponParticleSystem::takeUpdaterParticle(const BulletParticleParams& params) {
    BulletParticleUpdater* updater = updaterOf<BulletParticleUpdater>(system_);
    return updater ? updater->emit(params) : nullptr;
}

Particle* WeaponParticleSystem::takePooledParticle(const BulletTrailParams& params) {
    BulletTrailUpdater* updater = updaterOf<BulletTrailUpdater>(system_);
    return updater ? updater->emit(params) : nullptr;
}

void WeaponParticleSystem::emitMuzzleFlash(const MuzzleFlashParams& params, WeaponMuzzle* muzzle) {
    if (MuzzleFlashUpdater* updater = updaterOf<MuzzleFlashUpdater>(system_)) updater->emit(params, muzzle);
}

void WeaponParticleSystem::forgetMuzzle(const WeaponMuzzle* muzzle) {
    MuzzleFlashUpdater* updater = updaterOf<MuzzleFlashUpdater>(system_);
    if (!updater || !muzzle || !ParticleSystemEngine::instance_) return;
    ParticleSystemEngine::instance_->forEachParticleOf(updater, [&](Particle& p) {
        if (p.user_data != muzzle) return;
        // Clearing the pointer keeps later updates from reading the muzzle, and setting the age to
        // the full lifetime marks the particle as expired.
        p.user_data = nullptr;
        p.age = p.lifetime;
    });
}
